#include "datagram_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "kt/base/log.h"

namespace Wirefeed {
namespace {

// Datagrams one system call of the thread takes at most.
constexpr int kMaxBatch = 256;
// The batch's slots hold the largest datagram of the configuration; their long parts are
// touched only by long datagrams (see VhCDatagramBatch).
constexpr int kBatchBytes = 16 * 1024 * 1024;

int BatchCapacityFor(int slot_size) {
  const int capacity = kBatchBytes / (slot_size > 0 ? slot_size : 1);
  return std::clamp(capacity, 1, kMaxBatch);
}

}  // namespace

VhCDatagramQueue::VhCDatagramQueue(int max_datagram, std::size_t queue_bytes)
    : max_datagram_(max_datagram > 0 ? max_datagram : 1),
      // Room for at least a few of the largest datagrams, in whole records of 8 bytes.
      capacity_(
          (std::max(queue_bytes, 4 * RecordSize(static_cast<std::size_t>(max_datagram_))) + 7) &
          ~static_cast<std::size_t>(7)),
      ring_(new std::uint8_t[capacity_]),  // not initialised: pages are touched as they fill
      batch_(BatchCapacityFor(max_datagram_), max_datagram_) {}

VhCDatagramQueue::~VhCDatagramQueue() { Stop(); }

bool VhCDatagramQueue::Start(VhCTimeoutSocket* socket) {
  Stop();
  socket_ = socket;
  if (socket_ == nullptr || !socket_->IsOpen()) return false;
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return false;
  stop_ = false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& error) {
    kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
             "animation socket on port %d: no reader thread (%s); the socket is read between "
             "the frames of the views only",
             socket_->Port(), error.what());
    ::close(wake_fd_);
    wake_fd_ = -1;
    return false;
  }
  return true;
}

void VhCDatagramQueue::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    thread_.join();
  }
  if (wake_fd_ >= 0) {
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
}

void VhCDatagramQueue::Wake() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void VhCDatagramQueue::Run() {
  bool full = false;
  while (!stop_.load()) {
    // While the queue is full the socket is left alone: the kernel's queue holds the stream
    // until the UI thread makes room (and wakes the thread).
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {full ? -1 : socket_->Handle(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t value = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &value, sizeof value);
    }
    if (stop_.load()) break;
    {
      std::lock_guard<std::mutex> lock(pass_mutex_);
      full = Pass();
    }
    if (full) {
      wants_room_ = true;
      // Room made between the pass and the flag: go on at once.
      if (FreeBytes() >= capacity_ / 4 && wants_room_.exchange(false)) full = false;
    }
  }
}

bool VhCDatagramQueue::Pass() {
  bool full = false;
  const std::size_t largest = RecordSize(static_cast<std::size_t>(max_datagram_));
  while (true) {
    while (stored_ < received_) {
      if (!Store(stored_)) {
        full = true;
        break;
      }
      ++stored_;
    }
    if (full) break;
    // Only as many as surely fit (a datagram can be the largest of the configuration), so
    // that whatever is read is stored and the socket keeps the rest.
    const std::size_t room = FreeBytes() / largest;
    if (room < 2) {  // one more for a wrap at the ring's end
      full = true;
      break;
    }
    const int n = static_cast<int>(
        std::min<std::size_t>(room - 1, static_cast<std::size_t>(batch_.Capacity())));
    received_ = socket_->ReceiveBatch(batch_, n);
    stored_ = 0;
    kernel_drops_.store(socket_->KernelDrops(), std::memory_order_relaxed);
    if (received_ <= 0) {
      received_ = 0;
      break;
    }
  }
  if (full) times_full_.fetch_add(1, std::memory_order_relaxed);
  return full;
}

std::size_t VhCDatagramQueue::FreeBytes() const {
  return capacity_ - static_cast<std::size_t>(tail_.load(std::memory_order_relaxed) -
                                              head_.load(std::memory_order_acquire));
}

bool VhCDatagramQueue::Store(int i) {
  const bool oversize = batch_.Truncated(i);
  const std::size_t length = oversize ? 0 : static_cast<std::size_t>(batch_.Length(i));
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
      std::memcpy(ring_.get() + pos, &wrap, sizeof wrap);
    }
    tail += skip;
    pos = 0;
  }
  const Record record{static_cast<std::uint32_t>(length), batch_.Source(i),
                      oversize ? kOversize : 0, 0};
  std::memcpy(ring_.get() + pos, &record, sizeof record);
  if (length > 0) std::memcpy(ring_.get() + pos + sizeof record, batch_.Data(i), length);
  tail_.store(tail + need, std::memory_order_release);
  count_.fetch_add(1, std::memory_order_release);
  return true;
}

bool VhCDatagramQueue::Front(Datagram* datagram) {
  if (count_.load(std::memory_order_acquire) == 0) {
    // Empty: whatever reached the socket is read here, as the thread would (one pass at a
    // time, so the datagrams keep their order; a pass of the thread in progress is waited for).
    if (socket_ != nullptr && socket_->IsOpen()) {
      std::lock_guard<std::mutex> lock(pass_mutex_);
      Pass();
    }
    if (count_.load(std::memory_order_acquire) == 0) return false;
  }
  std::uint64_t head = head_.load(std::memory_order_relaxed);
  std::size_t pos = static_cast<std::size_t>(head % capacity_);
  const std::size_t to_end = capacity_ - pos;
  Record record;
  if (to_end >= sizeof record) std::memcpy(&record, ring_.get() + pos, sizeof record);
  if (to_end < sizeof record || (record.flags & kWrap) != 0) {
    head += to_end;
    head_.store(head, std::memory_order_release);
    pos = 0;
    std::memcpy(&record, ring_.get(), sizeof record);
  }
  datagram->data = ring_.get() + pos + sizeof record;
  datagram->length = static_cast<int>(record.length);
  datagram->source = record.source;
  datagram->oversize = (record.flags & kOversize) != 0;
  return true;
}

void VhCDatagramQueue::Pop() {
  if (count_.load(std::memory_order_acquire) == 0) return;
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  Record record;
  std::memcpy(&record, ring_.get() + head % capacity_, sizeof record);
  head_.store(head + RecordSize(record.length), std::memory_order_release);
  count_.fetch_sub(1, std::memory_order_acq_rel);
  if (wants_room_.load() && FreeBytes() >= capacity_ / 4 && wants_room_.exchange(false)) Wake();
}

std::size_t VhCDatagramQueue::QueuedDatagrams() const {
  return static_cast<std::size_t>(count_.load(std::memory_order_acquire));
}

}  // namespace Wirefeed
