// A UDP port that is free on every local address now. For tests and tools that must name a port
// before the socket that uses it exists.
//
// Tests run in parallel processes, and between the pick and the bind another socket could take
// the same port. Two guards: the port is picked outside the kernel's range for sockets bound to
// port 0 (ip_local_port_range), so that no socket bound without a port (a sender's, a relay's)
// can be given it; and it is leased: a lock file per port in the temporary folder, held by the
// picking process until it ends (at most the newest 512 leases of a process), so that no other
// pick hands it out while that process lives. Only a socket bound to that very number by a
// program outside these picks can still collide; callers retry where that matters.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <string>

namespace kt {
namespace free_port_detail {

// The port on the address the kernel gives for port 0, or 0.
inline std::uint16_t KernelPort(in_addr_t address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  socklen_t size = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : 0;
}

// The kernel's range for sockets bound to port 0 (the usual one when it cannot be read).
inline void EphemeralRange(int& low, int& high) {
  low = 32768;
  high = 60999;
  std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
  int l = 0, h = 0;
  if (file >> l >> h && l > 0 && h >= l && h <= 65535) {
    low = l;
    high = h;
  }
}

// A candidate outside the kernel's range: below it from 10000 on, or above it; 0 when the range
// leaves no room (then the kernel's own choice is taken).
inline std::uint16_t CandidatePort() {
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  int low = 0, high = 0;
  EphemeralRange(low, high);
  const int below = low - 10000;  // ports 10000 .. low - 1
  const int above = 65535 - high;  // ports high + 1 .. 65535
  if (below <= 0 && above <= 0) return 0;
  const int room_below = std::max(below, 0);
  const int pick = std::uniform_int_distribution<int>(0, room_below + std::max(above, 0) - 1)(random);
  return static_cast<std::uint16_t>(pick < room_below ? 10000 + pick
                                                      : high + 1 + (pick - room_below));
}

// Whether the port can be bound on every address.
inline bool FreeEverywhere(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Leases the port for this process. False when another live process holds it; true also when
// no lease can be kept (no writable temporary folder): the pick then works as before.
inline bool Lease(std::uint16_t port) {
  static std::deque<int> leases;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kt-udp-ports-" +
      std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/" + std::to_string(port);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  leases.push_back(fd);
  if (leases.size() > 512) {
    ::close(leases.front());
    leases.pop_front();
  }
  return true;
}

}  // namespace free_port_detail

inline std::uint16_t FreeUdpPort(const char* address = "127.0.0.1") {
  in_addr a{};
  if (::inet_pton(AF_INET, address, &a) != 1) a.s_addr = htonl(INADDR_LOOPBACK);
  std::uint16_t port = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    port = free_port_detail::CandidatePort();
    if (port == 0) port = free_port_detail::KernelPort(a.s_addr);
    if (port == 0) return 0;
    if (free_port_detail::FreeEverywhere(port) && free_port_detail::Lease(port)) return port;
  }
  return port;
}

}  // namespace kt
