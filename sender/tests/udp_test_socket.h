// A plain UDP socket on the loopback interface for tests: bound to an ephemeral port, reads
// without waiting.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kt/base/free_port.h"

namespace ktni_test {

class UdpTestSocket {
 public:
  explicit UdpTestSocket(const char* address = "127.0.0.1", int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = ::inet_addr(address);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    socklen_t n = sizeof(a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~UdpTestSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  UdpTestSocket(const UdpTestSocket&) = delete;
  UdpTestSocket& operator=(const UdpTestSocket&) = delete;

  bool bound() const { return bound_; }
  int fd() const { return fd_; }
  int port() const { return port_; }

  // A port that was free a moment ago, leased against the other test processes.
  static int FreePort() { return kt::FreeUdpPort(); }

  bool SendTo(const std::vector<std::uint8_t>& data, int port,
              const char* address = "127.0.0.1") const {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = ::inet_addr(address);
    return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a)) ==
           static_cast<ssize_t>(data.size());
  }

  // The next datagram, waiting at most timeoutMs (0: only what is already there).
  std::optional<std::vector<std::uint8_t>> Receive(int timeoutMs = 0) const {
    pollfd p = {fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(65536);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }

  std::vector<std::vector<std::uint8_t>> ReceiveAll() const {
    std::vector<std::vector<std::uint8_t>> out;
    while (auto d = Receive(0)) out.push_back(*d);
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
};

}  // namespace ktni_test
