// The animation socket's reader thread and the bounded queue it fills.
//
// The visualisation reads animation datagrams on its one UI thread, between the frames of the
// views; while a view renders or the machine is busy, the kernel's receive queue alone must hold
// the stream, and a 1 kHz stream of a large configuration overflows it within a few hundred
// milliseconds. The queue's thread does nothing but move datagrams from the socket into this
// queue: no parsing, no frames, no calls into the point. Validation, assembly and the frame limit
// of a data step stay with the receiver on the UI thread, which takes the datagrams in the order
// they arrived. It is the component's only thread besides the UI thread, and it lives exactly as
// long as an animation receiver's open socket.
//
// Both threads read the socket, one receive call at a time (an atomic exchange decides who; no
// lock, and neither waits for the other): the UI thread when its data step finds nothing waiting
// (into a batch of its own, from which it takes the datagrams at once), the thread when the UI
// thread has not read for a while or the kernel's queue fills (into the queue, a ring that the
// thread writes and the UI thread reads). The order holds: the UI thread reads the socket only
// when its batch and the ring are empty and the thread holds nothing it read but did not store.
// Without the thread (it could not be started, or it was stopped before the socket closes) the
// UI thread reads the socket whenever nothing else waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Datagrams the kernel had dropped on this socket (for a full receive queue) before this one
    // arrived: a running count, modulo 2^32.
    std::uint32_t kernel_drops = 0;
  };

  // With a consumer, how long the thread lets a stream's datagrams gather in the socket after a
  // pass that moved some, before it reads again (datagram_queue.cpp says why).
  static constexpr long kGatherNanoseconds = 8 * 1000 * 1000;

  // Room for queue_bytes of datagrams (each takes its length plus 16 bytes, rounded up to 8);
  // a datagram longer than max_datagram is queued as oversize without its bytes.
  VhCDatagramQueue(int max_datagram, std::size_t queue_bytes);
  ~VhCDatagramQueue();
  VhCDatagramQueue(const VhCDatagramQueue&) = delete;
  VhCDatagramQueue& operator=(const VhCDatagramQueue&) = delete;

  // The reader thread's consumer: with one set (before Start), the thread hands every batch of
  // datagrams it reads to it instead of the ring, and reads the socket as soon as datagrams wait
  // there (not only when the UI thread is late). The consumer takes datagrams [from, to) of the
  // batch in order (it drops those of other senders itself: ExpectedSource, AddForeign) and
  // returns the first it did not take: `to` when it took them all, less when it has no room.
  // The rest is offered again once the UI thread called MadeRoom, and the socket keeps what
  // follows meanwhile. One call per batch, so that the consumer's fixed costs (a lock, its
  // counts) come once per batch, not once per datagram. pass_end runs after each pass of the
  // thread. Once the thread is stopped, what it read but the consumer did not take goes into the
  // ring, and the UI thread reads on from there (Front).
  using Consumer = std::function<int(VhCDatagramBatch& batch, int from, int to)>;
  void SetConsumer(Consumer consumer, std::function<void()> pass_end) {
    consumer_ = std::move(consumer);
    pass_end_ = std::move(pass_end);
  }
  // The consumer's count of datagrams of other senders it dropped.
  void AddForeign(std::uint64_t count) { foreign_.fetch_add(count, std::memory_order_relaxed); }
  std::uint32_t ExpectedSource() const { return expected_source_.load(std::memory_order_relaxed); }
  // Whether the thread runs and hands the datagrams to the consumer (the UI thread must not
  // call Front meanwhile).
  bool Consuming() const { return Running() && consumer_ != nullptr; }
  // UI thread: the consumer has room again (wakes a thread that waits for it).
  void MadeRoom() {
    if (wants_room_.load(std::memory_order_relaxed) && wants_room_.exchange(false)) Wake();
  }

  // Starts the reader thread on an open socket (which must outlive Stop). False when the thread
  // cannot be started; the UI thread then reads the socket itself.
  bool Start(VhCTimeoutSocket* socket);
  // Ends the reader thread: it leaves off within one receive call (also while a flood keeps the
  // socket full) and is joined. Datagrams queued stay; afterwards Front reads the socket itself.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  // UI thread, once the thread is stopped (the end of a stream at a Stop): moves what the socket
  // holds now into the ring (at most `most` datagrams, as far as the ring has room; those of
  // other senders dropped), and from then on Front takes the ring only: what arrives later (the
  // simulation streams until it answers the stop request) is not read.
  void FreezeSocket(int most);

  // Datagrams from any other sender address (network order) are dropped as they are read and
  // counted (Foreign); 0 accepts every sender.
  void SetExpectedSource(std::uint32_t address) {
    expected_source_.store(address, std::memory_order_relaxed);
  }
  std::uint64_t Foreign() const { return foreign_.load(std::memory_order_relaxed); }

  // UI thread: the oldest datagram; false when none waits. When nothing is queued and the
  // thread neither holds the socket nor datagrams it did not store yet, the datagrams come from
  // the socket itself (one receive call at a time).
  bool Front(Datagram* datagram);
  // UI thread: drops the datagram Front returned.
  void Pop();

  // For tests (the program never calls it): waits until the reader thread has moved into the
  // queue every datagram that had reached the socket before the call (or until the queue is
  // full), so that a read after it sees what a direct read of the socket would have seen.
  void Settle();

  // Datagrams waiting in the queue (and in the UI thread's batch).
  std::size_t QueuedDatagrams() const;
  std::size_t Capacity() const { return capacity_; }
  int BatchCapacity() const { return batch_.Capacity(); }
  // Datagrams the kernel dropped for a full receive queue, as last reported with a datagram.
  std::uint64_t KernelDrops() const { return kernel_drops_.load(std::memory_order_relaxed); }
  // The number of times the thread found this queue full and left datagrams in the socket
  // until the UI thread made room.
  std::uint64_t TimesFull() const { return times_full_.load(std::memory_order_relaxed); }
  // CPU time the reader thread has used (seconds; 0 without the thread). Benchmarks add it to
  // what the UI thread pays.
  double ReaderCpuSeconds() const;

 private:
  // Record header in the ring; its bytes follow (flags: kWrap, kOversize).
  struct Record {
    std::uint32_t length;
    std::uint32_t source;
    std::uint32_t flags;
    std::uint32_t kernel_drops;
  };
  static constexpr std::uint32_t kWrap = 1;
  static constexpr std::uint32_t kOversize = 2;
  // Who reads the socket right now.
  static constexpr int kFree = 0;
  static constexpr int kThread = 1;
  static constexpr int kUiThread = 2;

  static std::size_t RecordSize(std::size_t length) {
    return sizeof(Record) + ((length + 7) & ~static_cast<std::size_t>(7));
  }
  void Run();
  // The thread's loop without a consumer (it reads when the UI thread is late) and with one.
  void RunUnconsumed();
  void RunConsuming();
  // The thread: takes the socket (unless the UI thread reads it right now) and moves what it
  // holds into the ring until the socket is empty, the ring is full, a few receive calls were
  // made or the thread is asked to stop; true when the ring became full.
  bool Pass();
  // Stores the thread's received datagrams not stored yet, as far as the ring has room; true
  // when all.
  bool StoreReceived();
  // Puts thread batch datagram i into the ring; false when there is no room.
  bool Store(int i);
  // Whether the thread should take the socket now: the UI thread has not read it for a while,
  // or the kernel's queue is filling.
  bool UiThreadIsLate() const;
  // UI thread: the next datagram of its own batch (those of other senders dropped), or a new
  // receive call; false when nothing waits (or the socket is the thread's just now).
  bool NextOwnDatagram();
  bool FrontOfRing(Datagram* datagram);
  std::size_t FreeBytes() const;
  void Wake();
  // The thread: answers the settle requests made before its last pass began.
  void AnswerSettle(std::uint64_t before_pass);

  VhCTimeoutSocket* socket_ = nullptr;
  const int max_datagram_;
  const std::size_t capacity_;
  std::uint8_t* ring_ = nullptr;  // capacity_ bytes, mapped
  // Byte counts written (by the thread) and read (by the UI thread), ever (positions modulo
  // capacity_).
  std::atomic<std::uint64_t> tail_{0};
  std::atomic<std::uint64_t> head_{0};
  std::atomic<std::uint64_t> count_{0};
  // The thread's batch: datagrams [stored_, received_) were read but are not in the ring yet
  // (the ring was full); pending_ tells the UI thread so.
  VhCDatagramBatch batch_;
  VhCDatagramBatch* received_in_ = &batch_;  // where [stored_, received_) are (batch_ or, with a
                                             // consumer, ui_batch_)
  int received_ = 0;
  int stored_ = 0;
  std::atomic<bool> pending_{false};
  int moved_ = 0;  // datagrams the thread's last pass received
  // The UI thread's batch: datagrams [ui_taken_, ui_received_) are the next to hand out.
  VhCDatagramBatch ui_batch_;
  int ui_received_ = 0;
  int ui_taken_ = 0;
  bool serving_own_ = false;    // Front handed out a datagram of the UI thread's batch
  bool socket_frozen_ = false;  // FreezeSocket: the socket is read no more
  std::atomic<int> owner_{kFree};
  // When the UI thread last read the socket or looked for datagrams (steady clock,
  // nanoseconds): the thread and the UI thread compare it, so it is the system's clock, not the
  // program's (kt::GetClock).
  std::atomic<std::int64_t> ui_read_ns_{0};
  // Whether the UI thread's last receive call emptied the socket (it took fewer datagrams than
  // its batch holds): then it reads in time, and the thread sleeps until the UI thread would be
  // late (late_timer_fd_) instead of looking every few milliseconds.
  std::atomic<bool> ui_keeps_up_{false};
  // A timer (CLOCK_MONOTONIC, the steady clock's) that fires when the UI thread would be late:
  // the UI thread moves it on as it reads (at most every kRearm, so that it costs the UI thread
  // a system call every few milliseconds at most), the thread sets it before it sleeps.
  int late_timer_fd_ = -1;
  std::int64_t ui_armed_ns_ = 0;  // the UI thread's last move of the timer
  void ArmLateTimer(std::int64_t due_ns);
  std::atomic<std::uint32_t> expected_source_{0};
  std::atomic<std::uint64_t> foreign_{0};
  Consumer consumer_;
  std::function<void()> pass_end_;
  // The consumer takes the datagrams (cleared when the thread stops: the ring takes the rest).
  bool consuming_ = false;

  std::thread thread_;
  int wake_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> wants_room_{false};  // the thread waits for the UI thread to make room
  std::atomic<std::uint64_t> kernel_drops_{0};
  std::atomic<std::uint64_t> times_full_{0};
  std::atomic<double> reader_cpu_at_end_{0.0};
  // Settle requests (tests): numbered; the thread answers each after a pass that began after it.
  std::mutex settle_mutex_;
  std::condition_variable settle_done_cv_;
  std::atomic<std::uint64_t> settle_requested_{0};
  std::uint64_t settle_done_ = 0;  // guarded by settle_mutex_
  bool thread_ended_ = false;      // guarded by settle_mutex_
};

}  // namespace Wirefeed
