#include "datagram_queue.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "kt/base/cpu_time.h"
#include "kt/base/log.h"

namespace Wirefeed {
namespace {

// Datagrams one system call of the thread takes at most.
constexpr int kMaxBatch = 256;
// The UI thread's receive calls take fewer: it parses what it received right away, and the
// kernel's copy into a batch that is still in the cache costs far less (measured on a virtual
// machine: a drain of 272 datagrams of 1472 bytes into 256 slots of 2 KB took about 95 ns a
// datagram more than into 64 slots, which the arena's 128 KB keep in the core's cache).
constexpr int kMaxUiBatch = 64;
// The batch's slots hold the largest datagram of the configuration; their long parts are
// touched only by long datagrams (see VhCDatagramBatch).
constexpr int kBatchBytes = 16 * 1024 * 1024;

// How often the thread looks at the socket, and how long the UI thread may leave it unread
// before the thread takes it: the kernel's queue holds far more than a stream sends meanwhile
// (and a queue that fills faster, a flood, is taken as soon as it is a quarter full).
constexpr long kCheckNanoseconds = 10 * 1000 * 1000;
constexpr std::int64_t kUiLateNanoseconds = 15 * 1000 * 1000;
// After a pass of at least kBusyPass datagrams the thread looks again after 1 ms.
constexpr int kBusyPass = 64;
constexpr long kBusyCheckNanoseconds = 1000 * 1000;
// Receive calls of one pass of the thread (up to 256 datagrams each).
constexpr int kPassCalls = 8;
// While the UI thread reads in time the thread does not look at all: it sleeps until the UI
// thread would be late. The UI thread moves that time on as it reads, at most this often (a
// wake-up of the thread costs far more than the UI thread's system call on a virtual machine).
constexpr std::int64_t kRearmNanoseconds = 5 * 1000 * 1000;
// With a consumer the thread reads as soon as datagrams wait; after a pass that moved some it
// lets a few milliseconds' datagrams gather (kGatherNanoseconds) before it reads again (one sleep,
// without looking at the socket meanwhile): on a virtual machine a thread's sleep and wake-up cost
// it 60-160 us of CPU time, more than reading a hundred datagrams, so a stream is read in few
// large batches. The kernel's queue holds far more than a stream sends meanwhile (100 ms and
// more of 1 kHz x 1000 bodies); a pass that did not empty the socket (a flood, a backlog) is
// followed by the next one at once.
// After a pass that found nothing the thread looks again after the same time, and only after
// kQuietPasses of those (about 100 ms without a datagram) waits for the socket itself: a stream
// whose datagrams come in bursts (a frame every millisecond or every few) wakes the thread once per
// gathering time, not once for the first datagram of every burst and again to read the rest.
constexpr int kQuietPasses = 12;
// While the consumer has no room the thread looks again at least this often.
constexpr long kRoomCheckNanoseconds = 10 * 1000 * 1000;

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int BatchCapacityFor(int slot_size, int most) {
  const int capacity = kBatchBytes / (slot_size > 0 ? slot_size : 1);
  return std::clamp(capacity, 1, most);
}

}  // namespace

VhCDatagramQueue::VhCDatagramQueue(int max_datagram, std::size_t queue_bytes)
    : max_datagram_(max_datagram > 0 ? max_datagram : 1),
      // Room for at least a few of the largest datagrams, in whole records of 8 bytes.
      capacity_(
          (std::max(queue_bytes, 4 * RecordSize(static_cast<std::size_t>(max_datagram_))) + 7) &
          ~static_cast<std::size_t>(7)),
      batch_(BatchCapacityFor(max_datagram_, kMaxBatch), max_datagram_),
      ui_batch_(BatchCapacityFor(max_datagram_, kMaxUiBatch), max_datagram_) {
  // Pages are touched as the ring fills, on huge pages where the system gives them: the first
  // lap of a 64 MB ring takes 32 page faults instead of 16384 (on a virtual machine a fault
  // costs tens of microseconds of the reader thread).
  void* memory =
      ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  ::madvise(memory, capacity_, MADV_HUGEPAGE);
  ring_ = static_cast<std::uint8_t*>(memory);
}

VhCDatagramQueue::~VhCDatagramQueue() {
  Stop();
  ::munmap(ring_, capacity_);
}

bool VhCDatagramQueue::Start(VhCTimeoutSocket* socket) {
  Stop();
  socket_ = socket;
  if (socket_ == nullptr || !socket_->IsOpen()) return false;
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return false;
  // Without the timer the thread looks every few milliseconds whatever the UI thread does.
  late_timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  stop_ = false;
  owner_ = kFree;
  consuming_ = consumer_ != nullptr;
  ui_read_ns_ = SteadyNanoseconds();
  ui_keeps_up_ = false;
  ui_armed_ns_ = 0;
  {
    std::lock_guard<std::mutex> lock(settle_mutex_);
    thread_ended_ = false;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
             "animation socket on port %d: no reader thread (%s); the socket is read between "
             "the frames of the views only",
             socket_->Port(), error.what());
    ::close(wake_fd_);
    wake_fd_ = -1;
    if (late_timer_fd_ >= 0) ::close(late_timer_fd_);
    late_timer_fd_ = -1;
    consuming_ = false;
    return false;
  }
  return true;
}

void VhCDatagramQueue::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    thread_.join();
    // From here on the UI thread is the only reader; what the thread read but did not store
    // goes into the ring first (as far as it has room; the rest when the UI thread made room).
    stop_ = false;
    wants_room_ = false;
    owner_ = kFree;
    consuming_ = false;
    StoreReceived();
  }
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
  if (late_timer_fd_ >= 0) {
    ::close(late_timer_fd_);
    late_timer_fd_ = -1;
  }
}

void VhCDatagramQueue::ArmLateTimer(std::int64_t due_ns) {
  if (late_timer_fd_ < 0) return;
  itimerspec due{};
  due.it_value.tv_sec = static_cast<time_t>(due_ns / 1000000000);
  due.it_value.tv_nsec = static_cast<long>(due_ns % 1000000000);
  if (due.it_value.tv_sec == 0 && due.it_value.tv_nsec == 0) due.it_value.tv_nsec = 1;  // 0 disarms
  ::timerfd_settime(late_timer_fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void VhCDatagramQueue::Wake() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

double VhCDatagramQueue::ReaderCpuSeconds() const {
  if (!thread_.joinable()) return reader_cpu_at_end_.load(std::memory_order_relaxed);
  clockid_t clock{};
  if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0) {
    return 0.0;
  }
  return kt::CpuClockSeconds(clock);
}

// ---- the thread

void VhCDatagramQueue::RunConsuming() {
  bool full = false;
  std::uint64_t answered = 0;
  int quiet_passes = kQuietPasses;
  while (!stop_.load(std::memory_order_acquire)) {
    // A stop, a settle request or room made by the UI thread wake the thread at once. While the
    // consumer has no room the thread waits for room only (and looks again now and then); after
    // a pass that moved datagrams, and for a while after one, it sleeps for the gathering time;
    // after a busy pass it goes on at once; after a while without datagrams it waits for the
    // socket.
    quiet_passes = moved_ > 0 ? 0 : std::min(quiet_passes + 1, kQuietPasses);
    const std::uint64_t requested = settle_requested_.load(std::memory_order_acquire);
    // (A pass that took as many as its calls take did not empty the socket.)
    const bool busy = !full && moved_ >= kPassCalls * ui_batch_.Capacity();
    if (!busy && requested <= answered) {
      pollfd waits[2] = {{wake_fd_, POLLIN, 0}, {socket_->Handle(), POLLIN, 0}};
      const timespec room_check{0, kRoomCheckNanoseconds};
      const timespec gather{0, kGatherNanoseconds};
      const bool gathering = !full && quiet_passes < kQuietPasses;
      const nfds_t count = full || gathering ? 1 : 2;
      const timespec* timeout = full ? &room_check : gathering ? &gather : nullptr;
      if (::ppoll(waits, count, timeout, nullptr) < 0 && errno != EINTR) break;
      if ((waits[0].revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &value, sizeof value);
      }
      if (stop_.load(std::memory_order_acquire)) break;
    }
    // Settle requests made before this pass are answered by it.
    const std::uint64_t settle = settle_requested_.load(std::memory_order_acquire);
    const bool asked = settle > answered;
    moved_ = 0;
    wants_room_ = false;
    full = Pass();
    if (full) wants_room_ = true;
    if (pass_end_) pass_end_();
    // A settle is answered once a pass emptied the socket (or the consumer has no room): a pass
    // that took as many as its calls take goes on at once and answers after the next one.
    const bool emptied = full || moved_ < kPassCalls * ui_batch_.Capacity();
    if (asked && emptied) {
      answered = settle;
      AnswerSettle(settle);
    }
  }
}

void VhCDatagramQueue::Run() {
  if (consuming_) {
    RunConsuming();
  } else {
    RunUnconsumed();
  }
  reader_cpu_at_end_.store(kt::ThreadCpuSeconds(), std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(settle_mutex_);
  thread_ended_ = true;
  settle_done_cv_.notify_all();
}

void VhCDatagramQueue::RunUnconsumed() {
  bool full = false;
  std::uint64_t answered = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    // The thread looks at the socket every few milliseconds (a stop, a settle request and room
    // made in a full ring wake it at once; after a pass that moved many datagrams, a flood or a
    // UI thread that comes late, it looks again soon); while the ring is full it waits for room.
    // While the UI thread reads in time and empties the socket, the thread sleeps until the UI
    // thread would be late (the timer, which the UI thread moves on as it reads).
    pollfd waits[2] = {{wake_fd_, POLLIN, 0}, {late_timer_fd_, POLLIN, 0}};
    const timespec check{0, moved_ >= kBusyPass ? kBusyCheckNanoseconds : kCheckNanoseconds};
    const timespec* timeout = full ? nullptr : &check;
    // (Once the UI thread is late, the thread looks every few milliseconds again.)
    const std::int64_t late_at = ui_read_ns_.load(std::memory_order_relaxed) + kUiLateNanoseconds;
    if (!full && moved_ < kBusyPass && late_timer_fd_ >= 0 &&
        ui_keeps_up_.load(std::memory_order_relaxed) && late_at > SteadyNanoseconds()) {
      ArmLateTimer(late_at);
      timeout = nullptr;
    }
    const nfds_t count = !full && late_timer_fd_ >= 0 ? 2 : 1;
    if (::ppoll(waits, count, timeout, nullptr) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if ((waits[i].revents & POLLIN) != 0) {
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(waits[i].fd, &value, sizeof value);
      }
    }
    if (stop_.load(std::memory_order_acquire)) break;
    moved_ = 0;
    // Settle requests made before this pass are answered by it.
    const std::uint64_t settle = settle_requested_.load(std::memory_order_acquire);
    const bool asked = settle > answered;
    if (!asked && !full && !UiThreadIsLate()) continue;
    full = Pass();
    if (full) {
      wants_room_ = true;
      // Room made between the pass and the flag: go on at once.
      if (FreeBytes() >= capacity_ / 4 && wants_room_.exchange(false)) full = false;
    }
    if (asked) {
      answered = settle;
      AnswerSettle(settle);
    }
  }
}

bool VhCDatagramQueue::UiThreadIsLate() const {
  const std::int64_t now = SteadyNanoseconds();
  if (now - ui_read_ns_.load(std::memory_order_relaxed) > kUiLateNanoseconds) {
    pollfd p{socket_->Handle(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // The kernel's queue fills faster than the UI thread reads it (a flood, a small buffer).
  return socket_->QueuedBytes() > socket_->ReceiveBufferBytes() / 4;
}

void VhCDatagramQueue::AnswerSettle(std::uint64_t before_pass) {
  std::lock_guard<std::mutex> lock(settle_mutex_);
  if (before_pass > settle_done_) settle_done_ = before_pass;
  settle_done_cv_.notify_all();
}

void VhCDatagramQueue::Settle() {
  if (!Running()) return;
  const std::uint64_t ticket = settle_requested_.fetch_add(1, std::memory_order_acq_rel) + 1;
  Wake();
  std::unique_lock<std::mutex> lock(settle_mutex_);
  settle_done_cv_.wait(lock, [&] { return settle_done_ >= ticket || thread_ended_; });
}

bool VhCDatagramQueue::Pass() {
  int expected = kFree;
  if (!owner_.compare_exchange_strong(expected, kThread, std::memory_order_acq_rel)) {
    return false;  // the UI thread reads the socket right now
  }
  bool full = false;
  const std::size_t largest = RecordSize(static_cast<std::size_t>(max_datagram_));
  // The thread leaves off when asked to stop, also while a flood keeps the socket full, and
  // after a few receive calls, so that the UI thread may read in between.
  // A call that took fewer datagrams than it asked for emptied the socket: the pass ends once
  // they are stored, without another call to find the socket empty (a system call costs about
  // a microsecond on a virtual machine; what arrives meanwhile waits for the next pass).
  bool emptied = false;
  for (int calls = 0; !stop_.load(std::memory_order_relaxed); ++calls) {
    if (!StoreReceived()) {
      full = true;
      break;
    }
    if (calls == kPassCalls || emptied) break;
    // Only as many as surely fit (a datagram can be the largest of the configuration), so
    // that whatever is read is stored and the socket keeps the rest.
    // (A consumer takes what was read, or keeps it pending until it has room.)
    // A consumer parses what was read at once: the UI thread's smaller batch, which stays in the
    // core's cache (the UI thread does not read the socket meanwhile).
    VhCDatagramBatch& batch = consuming_ ? ui_batch_ : batch_;
    const std::size_t room =
        consuming_ ? static_cast<std::size_t>(batch.Capacity()) + 1 : FreeBytes() / largest;
    if (room < 2) {  // one more for a wrap at the ring's end
      full = true;
      break;
    }
    const int n = static_cast<int>(
        std::min<std::size_t>(room - 1, static_cast<std::size_t>(batch.Capacity())));
    received_in_ = &batch;
    received_ = socket_->ReceiveBatch(batch, n);
    stored_ = 0;
    kernel_drops_.store(socket_->KernelDrops(), std::memory_order_relaxed);
    if (received_ <= 0) {
      received_ = 0;
      break;
    }
    moved_ += received_;
    emptied = received_ < n;
  }
  owner_.store(kFree, std::memory_order_release);
  if (full) times_full_.fetch_add(1, std::memory_order_relaxed);
  return full;
}

bool VhCDatagramQueue::StoreReceived() {
  if (consuming_ && stored_ < received_) {
    // The consumer takes the batch in one call (as far as it has room).
    stored_ = consumer_(*received_in_, stored_, received_);
    const bool all = stored_ >= received_;
    pending_.store(!all, std::memory_order_release);
    return all;
  }
  while (stored_ < received_) {
    if (!Store(stored_)) {
      pending_.store(true, std::memory_order_release);
      return false;
    }
    ++stored_;
  }
  pending_.store(false, std::memory_order_release);
  return true;
}

std::size_t VhCDatagramQueue::FreeBytes() const {
  return capacity_ - static_cast<std::size_t>(tail_.load(std::memory_order_relaxed) -
                                              head_.load(std::memory_order_acquire));
}

bool VhCDatagramQueue::Store(int i) {
  VhCDatagramBatch& batch = *received_in_;
  // Datagrams of another sender are dropped here, before they take room or the UI thread's time.
  const std::uint32_t expected = expected_source_.load(std::memory_order_relaxed);
  if (expected != 0 && batch.Source(i) != expected) {
    foreign_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  const bool oversize = batch.Truncated(i);
  const std::size_t length = oversize ? 0 : static_cast<std::size_t>(batch.Length(i));
  const std::size_t need = RecordSize(length);
  std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  std::size_t pos = static_cast<std::size_t>(tail % capacity_);
  const std::size_t to_end = capacity_ - pos;
  // A record does not wrap: the rest of the ring is skipped (marked when a header fits).
  const std::size_t skip = to_end < need ? to_end : 0;
  if (FreeBytes() < need + skip) return false;
  if (skip != 0) {
    if (skip >= sizeof(Record)) {
      const Record wrap{0, 0, kWrap, 0};
      std::memcpy(ring_ + pos, &wrap, sizeof wrap);
    }
    tail += skip;
    pos = 0;
  }
  const Record record{static_cast<std::uint32_t>(length), batch.Source(i), oversize ? kOversize : 0,
                      batch.KernelDrops(i)};
  std::memcpy(ring_ + pos, &record, sizeof record);
  if (length > 0) std::memcpy(ring_ + pos + sizeof record, batch.Data(i), length);
  tail_.store(tail + need, std::memory_order_release);
  count_.fetch_add(1, std::memory_order_release);
  return true;
}

// ---- the UI thread

void VhCDatagramQueue::FreezeSocket(int most) {
  if (Running() || socket_ == nullptr || !socket_->IsOpen()) {
    socket_frozen_ = true;
    return;
  }
  const std::size_t largest = RecordSize(static_cast<std::size_t>(max_datagram_));
  int taken = 0;
  while (taken < most && StoreReceived()) {
    const std::size_t room = FreeBytes() / largest;
    if (room < 2) break;
    const int n = static_cast<int>(
        std::min<std::size_t>({room - 1, static_cast<std::size_t>(batch_.Capacity()),
                               static_cast<std::size_t>(most - taken)}));
    received_in_ = &batch_;
    received_ = socket_->ReceiveBatch(batch_, n);
    stored_ = 0;
    kernel_drops_.store(socket_->KernelDrops(), std::memory_order_relaxed);
    if (received_ <= 0) {
      received_ = 0;
      break;
    }
    taken += received_;
  }
  StoreReceived();
  socket_frozen_ = true;
}

bool VhCDatagramQueue::NextOwnDatagram() {
  const std::uint32_t expected = expected_source_.load(std::memory_order_relaxed);
  while (true) {
    // Datagrams of another sender are dropped here too.
    while (ui_taken_ < ui_received_ && expected != 0 && ui_batch_.Source(ui_taken_) != expected) {
      foreign_.fetch_add(1, std::memory_order_relaxed);
      ++ui_taken_;
    }
    if (ui_taken_ < ui_received_) return true;
    if (count_.load(std::memory_order_acquire) > 0) return false;  // the ring comes first
    if (socket_frozen_) return false;
    const std::int64_t now = SteadyNanoseconds();
    ui_read_ns_.store(now, std::memory_order_relaxed);
    if (socket_ == nullptr || !socket_->IsOpen()) return false;
    if (Running()) {
      // The thread sleeps until the UI thread would be late; this read moves that time on, as
      // long as the UI thread's reads empty the socket. After a full batch (a flood, a queue
      // that grows) it leaves the timer, which wakes the thread within 15 ms, and the thread
      // looks every 10 ms again (and takes the socket when the kernel's queue fills).
      if (late_timer_fd_ >= 0 && ui_keeps_up_.load(std::memory_order_relaxed) &&
          now - ui_armed_ns_ >= kRearmNanoseconds) {
        ArmLateTimer(now + kUiLateNanoseconds);
        ui_armed_ns_ = now;
      }
      // What the thread read comes before what the socket holds: while it holds datagrams it
      // could not store, or reads right now, the UI thread takes them from the ring after it
      // (and does not wait).
      if (pending_.load(std::memory_order_acquire)) return false;
      int owner = kFree;
      if (!owner_.compare_exchange_strong(owner, kUiThread, std::memory_order_acq_rel)) {
        return false;
      }
      // The thread may have stored datagrams between the look and the exchange.
      if (count_.load(std::memory_order_acquire) > 0 || pending_.load(std::memory_order_acquire)) {
        owner_.store(kFree, std::memory_order_release);
        return false;
      }
    } else if (stored_ < received_) {
      // What the stopped thread read but could not store comes first.
      StoreReceived();
      return false;
    }
    ui_received_ = socket_->ReceiveBatch(ui_batch_);
    ui_taken_ = 0;
    // Fewer than the batch holds: the socket is empty now, the UI thread reads in time.
    ui_keeps_up_.store(ui_received_ < ui_batch_.Capacity(), std::memory_order_relaxed);
    if (Running()) owner_.store(kFree, std::memory_order_release);
    kernel_drops_.store(socket_->KernelDrops(), std::memory_order_relaxed);
    if (ui_received_ <= 0) {
      ui_received_ = 0;
      return false;
    }
  }
}

bool VhCDatagramQueue::Front(Datagram* datagram) {
  serving_own_ = false;
  // The UI thread's own batch first (it was read when the ring was empty), then the ring, then
  // the socket.
  if (ui_taken_ >= ui_received_ && count_.load(std::memory_order_acquire) > 0) {
    return FrontOfRing(datagram);
  }
  if (!NextOwnDatagram()) {
    return count_.load(std::memory_order_acquire) > 0 && FrontOfRing(datagram);
  }
  serving_own_ = true;
  datagram->oversize = ui_batch_.Truncated(ui_taken_);
  datagram->data = datagram->oversize ? nullptr : ui_batch_.Data(ui_taken_);
  datagram->length = datagram->oversize ? 0 : ui_batch_.Length(ui_taken_);
  datagram->source = ui_batch_.Source(ui_taken_);
  datagram->kernel_drops = ui_batch_.KernelDrops(ui_taken_);
  return true;
}

bool VhCDatagramQueue::FrontOfRing(Datagram* datagram) {
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  std::size_t pos = static_cast<std::size_t>(head % capacity_);
  const std::size_t to_end = capacity_ - pos;
  Record record;
  if (to_end >= sizeof record) std::memcpy(&record, ring_ + pos, sizeof record);
  if (to_end < sizeof record || (record.flags & kWrap) != 0) {
    head += to_end;
    head_.store(head, std::memory_order_release);
    pos = 0;
    std::memcpy(&record, ring_, sizeof record);
  }
  datagram->data = ring_ + pos + sizeof record;
  datagram->length = static_cast<int>(record.length);
  datagram->source = record.source;
  datagram->oversize = (record.flags & kOversize) != 0;
  datagram->kernel_drops = record.kernel_drops;
  return true;
}

void VhCDatagramQueue::Pop() {
  if (serving_own_) {
    serving_own_ = false;
    if (ui_taken_ < ui_received_) ++ui_taken_;
    return;
  }
  if (count_.load(std::memory_order_acquire) == 0) return;
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  Record record;
  std::memcpy(&record, ring_ + head % capacity_, sizeof record);
  head_.store(head + RecordSize(record.length), std::memory_order_release);
  count_.fetch_sub(1, std::memory_order_acq_rel);
  if (wants_room_.load() && FreeBytes() >= capacity_ / 4 && wants_room_.exchange(false)) Wake();
}

std::size_t VhCDatagramQueue::QueuedDatagrams() const {
  return static_cast<std::size_t>(count_.load(std::memory_order_acquire)) +
         static_cast<std::size_t>(ui_received_ - ui_taken_);
}

}  // namespace Wirefeed
