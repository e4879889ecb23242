// A non-blocking UDP socket bound to a local port, polled by its owner.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Wirefeed {

class VhCUdpBroadcastReceiver;

// Parses a dotted IPv4 address ("192.168.0.4"); false for anything else (no host names).
bool ParseDottedAddress(const std::string& text, in_addr* address);
// "a.b.c.d" of an address in network byte order.
std::string FormatAddress(std::uint32_t address_network_order);

// Room for the datagrams one system call receives: `capacity` slots, allocated once. Each slot
// has a compact part of `compact_size` bytes in one arena (the datagrams a simulation sends fit
// there, and the arena stays in the cache) and an overflow part up to `slot_size` bytes that
// the kernel writes only for a longer datagram (its pages are never touched otherwise).
class VhCDatagramBatch {
 public:
  VhCDatagramBatch(int capacity, int slot_size, int compact_size = 2048);
  VhCDatagramBatch(const VhCDatagramBatch&) = delete;
  VhCDatagramBatch& operator=(const VhCDatagramBatch&) = delete;

  int Capacity() const { return capacity_; }
  int SlotSize() const { return slot_size_; }
  // Datagram i of the last receive: its bytes (contiguous), its length (at most the slot size),
  // whether it was larger than the slot (then it must not be read), its sender (network order).
  const std::uint8_t* Data(int i);
  int Length(int i) const { return lengths_[static_cast<std::size_t>(i)]; }
  bool Truncated(int i) const { return truncated_[static_cast<std::size_t>(i)] != 0; }
  std::uint32_t Source(int i) const { return sources_[static_cast<std::size_t>(i)].sin_addr.s_addr; }
  // Datagrams the kernel had dropped on the socket before datagram i arrived (a running count).
  std::uint32_t KernelDrops(int i) const { return drops_[static_cast<std::size_t>(i)]; }

 private:
  friend class VhCTimeoutSocket;
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(std::uint32_t))];
  };
  int capacity_;
  int slot_size_;
  int compact_size_;
  int overflow_size_;
  std::vector<std::uint8_t> compact_;
  std::unique_ptr<std::uint8_t[]> overflow_;  // not initialised: untouched until needed
  std::vector<std::uint8_t> joined_;          // a long datagram made contiguous
  std::vector<mmsghdr> headers_;
  std::vector<iovec> io_;  // two per slot
  std::vector<sockaddr_in> sources_;
  std::vector<Control> control_;
  std::vector<int> lengths_;
  std::vector<char> truncated_;
  std::vector<std::uint32_t> drops_;
  std::size_t used_ = 0;  // headers the last receive call filled
};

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
  // Receives every datagram waiting, up to the batch's capacity (and max_count when above 0),
  // in one system call
  // (recvmmsg). The number received, 0 when none waits or on an error. A datagram larger than
  // its slot is marked truncated (and counted by Truncated()).
  int ReceiveBatch(VhCDatagramBatch& batch, int max_count = 0);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  int Port() const { return port_; }
  const std::string& IpText() const { return ip_text_; }
  // The counters may be read on another thread than the one that receives.
  std::uint64_t Truncated() const { return truncated_.load(std::memory_order_relaxed); }
  // Datagrams the kernel dropped for a full receive queue since the socket was created (as the
  // kernel reports them with each received datagram; 0 where it does not).
  std::uint64_t KernelDrops() const { return kernel_drops_.load(std::memory_order_relaxed); }
  // The same count read from the socket now (it also counts drops after the last datagram
  // received); KernelDrops() when the system cannot tell.
  std::uint64_t KernelDropsNow() const;
  // The receive buffer the kernel granted (bytes), 0 when closed.
  int ReceiveBufferBytes() const;
  // Bytes the kernel's receive queue holds now (its accounting), 0 when closed or unknown.
  int QueuedBytes() const;
  // Asks for a receive buffer of at least the given bytes (the kernel may grant less).
  void RequestReceiveBuffer(int bytes);

 private:
  VhCUdpBroadcastReceiver* receiver_;
  int fd_ = -1;
  int port_ = 0;
  int type_ = 0;
  std::string ip_text_;
  std::atomic<std::uint64_t> truncated_{0};
  std::atomic<std::uint64_t> kernel_drops_{0};
};

}  // namespace Wirefeed
