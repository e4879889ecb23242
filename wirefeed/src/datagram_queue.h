// The animation socket's reader thread and the bounded queue it fills.
//
// The visualisation reads animation datagrams on its one UI thread, between the frames of the
// views; while a view renders or the machine is busy, the kernel's receive queue alone must hold
// the stream, and a 1 kHz stream of a large configuration overflows it within a few hundred
// milliseconds. The queue's thread does nothing but move datagrams from the socket into this
// queue as they arrive: no parsing, no frames, no calls into the point. Validation, assembly and
// the frame limit of a data step stay with the receiver on the UI thread, which takes the
// datagrams from the queue in the order they arrived. It is the component's only thread besides
// the UI thread, and it lives exactly as long as an animation receiver's open socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "timeout_socket.h"

namespace Wirefeed {

class VhCDatagramQueue {
 public:
  // One datagram taken from the queue (valid until Pop).
  struct Datagram {
    const std::uint8_t* data = nullptr;
    int length = 0;
    std::uint32_t source = 0;  // sender address, network order
    bool oversize = false;     // larger than max_datagram: dropped, its bytes are not here
  };

  // Room for queue_bytes of datagrams (each takes its length plus 16 bytes, rounded up to 8);
  // a datagram longer than max_datagram is queued as oversize without its bytes.
  VhCDatagramQueue(int max_datagram, std::size_t queue_bytes);
  ~VhCDatagramQueue();
  VhCDatagramQueue(const VhCDatagramQueue&) = delete;
  VhCDatagramQueue& operator=(const VhCDatagramQueue&) = delete;

  // Starts the reader thread on an open socket (which must outlive Stop). False when the thread
  // cannot be started; the queue then reads the socket itself when asked (as the thread would).
  bool Start(VhCTimeoutSocket* socket);
  // Ends the reader thread (waits for it). Datagrams queued stay.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // UI thread: the oldest datagram. When the queue is empty, the caller reads what waits in the
  // socket itself (one pass at a time: the thread's or the caller's, so the order holds), so a
  // caller sees what a direct read of the socket would have seen. False when nothing waits.
  bool Front(Datagram* datagram);
  // UI thread: drops the datagram Front returned.
  void Pop();

  // Datagrams waiting in the queue.
  std::size_t QueuedDatagrams() const;
  std::size_t Capacity() const { return capacity_; }
  int BatchCapacity() const { return batch_.Capacity(); }
  // Datagrams the kernel dropped for a full receive queue (the socket's count, as the thread
  // last saw it), and the number of times the thread found this queue full and left datagrams
  // in the socket until the UI thread made room.
  std::uint64_t KernelDrops() const { return kernel_drops_.load(std::memory_order_relaxed); }
  std::uint64_t TimesFull() const { return times_full_.load(std::memory_order_relaxed); }

 private:
  // Record header in the ring; its bytes follow (flags: kWrap, kOversize).
  struct Record {
    std::uint32_t length;
    std::uint32_t source;
    std::uint32_t flags;
    std::uint32_t reserved;
  };
  static constexpr std::uint32_t kWrap = 1;
  static constexpr std::uint32_t kOversize = 2;

  static std::size_t RecordSize(std::size_t length) {
    return sizeof(Record) + ((length + 7) & ~static_cast<std::size_t>(7));
  }
  void Run();
  // Moves what the socket holds into the queue until the socket is empty or the queue full;
  // true when the queue became full.
  bool Pass();
  // Puts batch datagram i into the ring; false when there is no room.
  bool Store(int i);
  std::size_t FreeBytes() const;
  void Wake();

  VhCTimeoutSocket* socket_ = nullptr;
  const int max_datagram_;
  const std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> ring_;
  // Byte counts written and read, ever (positions modulo capacity_).
  std::atomic<std::uint64_t> tail_{0};
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> count_{0};
  // The thread's batch: datagrams [stored_, received_) were read but are not in the ring yet.
  VhCDatagramBatch batch_;
  int received_ = 0;
  int stored_ = 0;

  std::thread thread_;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> wants_room_{false};  // the thread waits for the UI thread to make room
  // Held for a pass (reading the socket and storing what it gave): by the thread, or by the UI
  // thread when it finds the queue empty. The batch and the ring's tail belong to its holder.
  std::mutex pass_mutex_;
  std::atomic<std::uint64_t> kernel_drops_{0};
  std::atomic<std::uint64_t> times_full_{0};
};

}  // namespace Wirefeed
