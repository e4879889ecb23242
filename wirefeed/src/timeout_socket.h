// A non-blocking UDP socket bound to a local port, polled by its owner.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace Wirefeed {

class VhCUdpBroadcastReceiver;

// Parses a dotted IPv4 address ("192.168.0.4"); false for anything else (no host names).
bool ParseDottedAddress(const std::string& text, in_addr* address);
// "a.b.c.d" of an address in network byte order.
std::string FormatAddress(std::uint32_t address_network_order);

class VhCTimeoutSocket {
 public:
  explicit VhCTimeoutSocket(VhCUdpBroadcastReceiver* receiver = nullptr);
  virtual ~VhCTimeoutSocket();
  VhCTimeoutSocket(const VhCTimeoutSocket&) = delete;
  VhCTimeoutSocket& operator=(const VhCTimeoutSocket&) = delete;

  // Creates an IPv4 socket of the type (SOCK_DGRAM) bound to port at ip_text (any interface when
  // empty). The port is bound exclusively (no address reuse), so a second bind of a port in use
  // fails. 1 on success; on failure the socket is closed and 0 returned.
  int Create(int port, int socket_type, const std::string& ip_text);
  // Waits with a zero time-out; when a datagram is ready, receives it. Returns its length, or -1
  // when nothing is waiting, on an error, and for a datagram larger than size (it is consumed
  // and dropped; Truncated() counts them). Sets *source (network order) when given.
  int Receive(void* buffer, int size, sockaddr_in* source = nullptr);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  int Port() const { return port_; }
  const std::string& IpText() const { return ip_text_; }
  std::uint64_t Truncated() const { return truncated_; }
  // Datagrams the kernel dropped for a full receive queue since the socket was created (as the
  // kernel reports them with each received datagram; 0 where it does not).
  std::uint64_t KernelDrops() const { return kernel_drops_; }
  // The receive buffer the kernel granted (bytes), 0 when closed.
  int ReceiveBufferBytes() const;
  // Asks for a receive buffer of at least the given bytes (the kernel may grant less).
  void RequestReceiveBuffer(int bytes);

 private:
  VhCUdpBroadcastReceiver* receiver_;
  int fd_ = -1;
  int port_ = 0;
  int type_ = 0;
  std::string ip_text_;
  std::uint64_t truncated_ = 0;
  std::uint64_t kernel_drops_ = 0;
};

}  // namespace Wirefeed
