/*
 * Opens a non-blocking IPv4 socket and reads datagrams from it, singly or many per system call,
 * without ever waiting. A batch owns its buffers and the message headers that point into them; the
 * socket lends these headers to the kernel, then records each datagram's length, truncation mark
 * and drop count in the batch for its accessors. Both receive paths feed the same truncation and
 * kernel drop counters. Create must succeed before anything can be received, and a closed socket
 * answers with empty results or the last known drop count.
 */
#include "timeout_socket.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    // Admits digits only, so signs and spaces are refused here whatever the number parser would
    // accept.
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

VhCDatagramBatch::VhCDatagramBatch(int capacity, int slot_size, int compact_size)
    : capacity_(capacity > 0 ? capacity : 1), slot_size_(slot_size > 0 ? slot_size : 1) {
  // A compact size of 0 or less, or one not below the slot size, makes the whole slot compact with
  // no overflow part. With slots of 65536 and a compact size of 2048, the overflow part is 63488
  // bytes.
  compact_size_ = compact_size > 0 && compact_size < slot_size_ ? compact_size : slot_size_;
  overflow_size_ = slot_size_ - compact_size_;
  const auto n = static_cast<std::size_t>(capacity_);
  compact_.resize(n * static_cast<std::size_t>(compact_size_));
  if (overflow_size_ > 0) {
    overflow_.reset(new std::uint8_t[n * static_cast<std::size_t>(overflow_size_)]);
    joined_.resize(static_cast<std::size_t>(slot_size_));
  }
  headers_.resize(n);
  io_.resize(2 * n);
  sources_.resize(n);
  control_.resize(n);
  lengths_.resize(n);
  truncated_.resize(n);
  drops_.resize(n);
  // The headers keep raw pointers into these arrays, so none of them may be resized after this
  // loop.
  for (std::size_t i = 0; i < n; ++i) {
    io_[2 * i].iov_base = compact_.data() + i * static_cast<std::size_t>(compact_size_);
    io_[2 * i].iov_len = static_cast<std::size_t>(compact_size_);
    io_[2 * i + 1].iov_base =
        overflow_size_ > 0 ? overflow_.get() + i * static_cast<std::size_t>(overflow_size_) : nullptr;
    io_[2 * i + 1].iov_len = static_cast<std::size_t>(overflow_size_);
    msghdr& m = headers_[i].msg_hdr;
    m.msg_name = &sources_[i];
    m.msg_iov = &io_[2 * i];
    m.msg_iovlen = overflow_size_ > 0 ? 2 : 1;
    m.msg_control = control_[i].bytes;
    m.msg_namelen = sizeof(sockaddr_in);
    m.msg_controllen = sizeof control_[i].bytes;
    m.msg_flags = 0;
  }
}

// The index is not checked. Long datagrams share one joining buffer, so a pointer returned for one
// holds its bytes only until the next long one is requested; short ones are returned in place.
const std::uint8_t* VhCDatagramBatch::Data(int i) {
  const auto k = static_cast<std::size_t>(i);
  const std::uint8_t* compact = compact_.data() + k * static_cast<std::size_t>(compact_size_);
  if (lengths_[k] <= compact_size_) return compact;
  // A datagram longer than the compact part: join its two parts.
  std::memcpy(joined_.data(), compact, static_cast<std::size_t>(compact_size_));
  std::memcpy(joined_.data() + compact_size_, overflow_.get() + k * static_cast<std::size_t>(overflow_size_),
              static_cast<std::size_t>(lengths_[k] - compact_size_));
  return joined_.data();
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
  // The kernel counts drops per socket, so a new socket starts again from zero.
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
  // With MSG_TRUNC the result is the datagram's real length: 3000 bytes arriving for a 2048-byte
  // buffer give 3000, which the size test below catches. An empty datagram gives 0, distinct from
  // the -1 of a failure.
  const ssize_t n = ::recvmsg(fd_, &message, MSG_TRUNC);
  if (n < 0) return -1;
  // Read before the size test, so a datagram that is then refused still updates the drop count.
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

int VhCTimeoutSocket::ReceiveBatch(VhCDatagramBatch& batch, int max_count) {
  if (fd_ < 0) return 0;
  // With a capacity of 64, a max_count of 10 gives 10, while 0 or 100 gives 64.
  const int count = max_count > 0 && max_count < batch.capacity_ ? max_count : batch.capacity_;
  const std::size_t n = static_cast<std::size_t>(count);
  // The kernel changed the headers of the datagrams it filled last time; the others are as
  // they were set.
  for (std::size_t i = 0; i < batch.used_; ++i) {
    msghdr& m = batch.headers_[i].msg_hdr;
    m.msg_namelen = sizeof(sockaddr_in);
    m.msg_controllen = sizeof batch.control_[i].bytes;
    m.msg_flags = 0;
  }
  // Cleared before the call, so a receive that brings nothing leaves no headers to restore next
  // time.
  batch.used_ = 0;
  // MSG_TRUNC: each length is the datagram's real one, so one larger than its slot is seen.
  const int received =
      ::recvmmsg(fd_, batch.headers_.data(), static_cast<unsigned>(n), MSG_DONTWAIT | MSG_TRUNC, nullptr);
  if (received <= 0) return 0;
  batch.used_ = static_cast<std::size_t>(received);
  for (std::size_t i = 0; i < static_cast<std::size_t>(received); ++i) {
    msghdr& m = batch.headers_[i].msg_hdr;
    // The kernel reports its drop count with a datagram only when there were drops (the count
    // as it stood when the datagram was queued; none reported: none so far).
    batch.drops_[i] = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t drops = 0;
        std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
        kernel_drops_ = drops;
        batch.drops_[i] = drops;
      }
    }
    const unsigned length = batch.headers_[i].msg_len;
    const bool cut = length > static_cast<unsigned>(batch.slot_size_) || (m.msg_flags & MSG_TRUNC) != 0;
    batch.truncated_[i] = cut ? 1 : 0;
    // Capping the length at the slot size keeps the copy in Data() within the overflow part and
    // the joining buffer.
    batch.lengths_[i] = cut ? batch.slot_size_ : static_cast<int>(length);
    if (cut) ++truncated_;
  }
  return received;
}

void VhCTimeoutSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Marks the socket closed, so a repeated Close cannot close a descriptor number the system has
    // since given to something else. The port and address text stay readable.
    fd_ = -1;
  }
}

std::uint64_t VhCTimeoutSocket::KernelDropsNow() const {
  if (fd_ < 0) return KernelDrops();
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof info;
  // The kernel returns the length it filled in. The drop count is the ninth 32-bit value, so fewer
  // than 36 bytes means it was not supplied, and the count from received datagrams is used
  // instead.
  if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
      length < static_cast<socklen_t>((SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t))) {
    return KernelDrops();
  }
  return info[SK_MEMINFO_DROPS];
}

// This is buffer memory charged to the socket, including the kernel's own overhead, so it exceeds
// the sum of the waiting payloads.
int VhCTimeoutSocket::QueuedBytes() const {
  if (fd_ < 0) return 0;
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof info;
  if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, info, &length) != 0) return 0;
  return static_cast<int>(info[SK_MEMINFO_RMEM_ALLOC]);
}

// Linux doubles a requested size to allow for its overhead and reports the doubled value, so a
// granted request of 1000000 reads back as 2000000.
int VhCTimeoutSocket::ReceiveBufferBytes() const {
  if (fd_ < 0) return 0;
  int value = 0;
  socklen_t length = sizeof value;
  if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &value, &length) != 0) return 0;
  return value;
}

// Applies to the open socket only, so it has to be repeated after each Create. Failure is not
// reported; ReceiveBufferBytes() shows what was granted.
void VhCTimeoutSocket::RequestReceiveBuffer(int bytes) {
  if (fd_ < 0) return;
  // SO_RCVBUFFORCE passes the system limit where the process may; otherwise take what we get.
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace Wirefeed
