#include "timeout_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kt/base/text.h"

namespace Wirefeed {

bool ParseDottedAddress(const std::string& text, in_addr* address) {
  const std::vector<std::string> parts = kt::Split(text, '.');
  if (parts.size() != 4) return false;
  std::uint32_t value = 0;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    const auto n = kt::ParseUInt32(part);
    if (!n || *n > 255) return false;
    value = (value << 8) | *n;
  }
  address->s_addr = htonl(value);
  return true;
}

std::string FormatAddress(std::uint32_t address_network_order) {
  const std::uint32_t a = ntohl(address_network_order);
  return kt::Format("%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
}

VhCTimeoutSocket::VhCTimeoutSocket(VhCUdpBroadcastReceiver* receiver) : receiver_(receiver) {}

VhCTimeoutSocket::~VhCTimeoutSocket() { Close(); }

int VhCTimeoutSocket::Create(int port, int socket_type, const std::string& ip_text) {
  Close();
  if (port <= 0 || port > 65535) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!ip_text.empty() && !ParseDottedAddress(ip_text, &address.sin_addr)) return 0;
  fd_ = ::socket(AF_INET, socket_type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return 0;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return 0;
  }
  // Ask the kernel to report its queue drops with every received datagram.
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  kernel_drops_ = 0;
  port_ = port;
  type_ = socket_type;
  ip_text_ = ip_text;
  return 1;
}

int VhCTimeoutSocket::Receive(void* buffer, int size, sockaddr_in* source) {
  if (fd_ < 0 || size < 0) return -1;
  sockaddr_in from{};
  iovec io{buffer, static_cast<std::size_t>(size)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd_, &message, MSG_TRUNC);
  if (n < 0) return -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
      std::uint32_t drops = 0;
      std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
      kernel_drops_ = drops;
    }
  }
  if (n > size) {  // the datagram did not fit: it is gone, and must not be read cut short
    ++truncated_;
    return -1;
  }
  if (source) *source = from;
  return static_cast<int>(n);
}

void VhCTimeoutSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int VhCTimeoutSocket::ReceiveBufferBytes() const {
  if (fd_ < 0) return 0;
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &value, &length) != 0) return 0;
  return value;
}

void VhCTimeoutSocket::RequestReceiveBuffer(int bytes) {
  if (fd_ < 0) return;
  // SO_RCVBUFFORCE passes the system limit where the process may; otherwise take what we get.
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace Wirefeed
