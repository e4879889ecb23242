#include "udp_broadcast_receiver.h"

#include <sys/socket.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define WIREFEED_AVX512_FILL 1
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "ktni/ktni_wire.h"

namespace Wirefeed {

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

namespace {

// Room asked of the kernel for queued animation datagrams: at least 400 ms of a 1000-body stream at
// 1 kHz, the time the reader thread may wait for a core on a busy machine before the kernel drops
// datagrams (8 MB was not always enough beside busy processes on the same cores).
constexpr int kReceiveBufferRequest = 32 * 1024 * 1024;
// The queue between the reader thread and the UI thread.
constexpr std::size_t kDefaultQueueBytes = 64 * 1024 * 1024;

std::size_t& QueueBytes() {
  static std::size_t bytes = 0;
  return bytes;
}

std::atomic<bool>& AssemblyOnReaderThread() {
  static std::atomic<bool> on{true};
  return on;
}

// Finished frames held by default (a buffer without a limit): about this many bytes of them.
constexpr std::size_t kDefaultFinishedBytes = std::size_t{1} << 30;
// Finished frame objects kept for reuse once taken (the rest are freed: a backlog after a long
// stall of the UI thread does not stay in memory).
constexpr std::size_t kSpareFinishedFrames = 64;

std::atomic<bool>& SettledReads() {
  static std::atomic<bool> settled{false};
  return settled;
}

// The work of one data step in the receiver: a flood of datagrams that never complete a frame
// (junk, foreign, rejected) must not hold the UI thread.
constexpr double kDefaultStepSeconds = 0.002;
struct StepBudget {
  double seconds = kDefaultStepSeconds;
  int datagrams = 0;
};
StepBudget& Budget() {
  static StepBudget budget;
  return budget;
}
// The budget's clock is read once per this many datagrams.
constexpr std::int64_t kClockEvery = 256;

// Frame numbers that count as skipped between two frames: at most this many beyond what the
// frames' time stamps explain at this frame rate; a larger jump is a new numbering.
constexpr double kMostFramesPerSecond = 100000.0;
constexpr double kSkipSlack = 1000.0;
// The kernel's drops between two readings of its running count (modulo 2^32; a count that went
// back gives none).
std::uint64_t DropsBetween(std::uint32_t before, std::uint32_t after) {
  const std::uint32_t difference = after - before;
  return difference < 0x80000000u ? difference : 0;
}

// A frame up to this many numbers below the last is a late one (reordered on the way), or a
// late copy, not a new numbering.
constexpr std::int64_t kReorderWindow = 64;

// How long datagrams may come without a whole frame before the frames begun are told as lost.
constexpr double kNoFramesSeconds = 1.0;

int ReceiveBufferBytesFor(int bodies, std::size_t instruments) {
  return static_cast<int>((static_cast<std::size_t>(bodies) * 6 + instruments) * 8 + 32);
}

struct Header {
  std::int32_t frame_number;
  std::int16_t first;
  std::int16_t last;
  double time_stamp;
  double time_base;
};

Header ReadHeader(const std::uint8_t* data, bool has_time_base) {
  Header h;
  h.frame_number = KTNILoad<std::int32_t>(data + 0);
  h.first = KTNILoad<std::int16_t>(data + 4);
  h.last = KTNILoad<std::int16_t>(data + 6);
  h.time_stamp = KTNILoad<double>(data + 8);
  h.time_base = has_time_base ? KTNILoad<double>(data + 16) : 0.0;
  return h;
}

#if defined(WIREFEED_AVX512_FILL)
// On processors with AVX-512 (the build targets any x86-64; the choice is made once at run
// time): each body's 12 floats in one masked load (nothing after them is read), put in place with
// one permutation that also zeroes the bottom row, and one store. The same bits as the SSE
// transpose below, in a third of the instructions.
__attribute__((target("avx512f"))) void PutPosesAvx512(VhCSimulationData* samples,
                                                       const std::uint8_t* floats, int bodies) {
  // Row r, column c of the matrix: float 3c + r of the body for c < 3, float 9 + r for c = 3.
  const __m512i index = _mm512_setr_epi32(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, 0, 0, 0, 0);
  constexpr std::size_t kBodyBytes = KTNI_FLOATS_PER_BODY * sizeof(float);
  for (int i = 0; i < bodies; ++i) {
    const __m512 body =
        _mm512_maskz_loadu_ps(0x0FFF, floats + static_cast<std::size_t>(i) * kBodyBytes);
    _mm512_storeu_ps(samples[i].GetMatrix4x4(), _mm512_maskz_permutexvar_ps(0x0FFF, index, body));
  }
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}
#endif

// The poses of `bodies` consecutive samples from their floats as they came (12 a body, four
// columns of three, at any alignment): each sample's rows are the transposed columns and its
// bottom row, M[3][3] included, is 0. The values are only moved, so every bit stays as it came;
// nothing after the last body's floats is read.
void PutPoses(VhCSimulationData* samples, const std::uint8_t* floats, int bodies) {
  constexpr std::size_t kBodyBytes = KTNI_FLOATS_PER_BODY * sizeof(float);
#if defined(WIREFEED_AVX512_FILL)
  if (HasAvx512()) {
    PutPosesAvx512(samples, floats, bodies);
    return;
  }
#endif
  for (int i = 0; i < bodies; ++i) {
    const std::uint8_t* body = floats + static_cast<std::size_t>(i) * kBodyBytes;
    VhCSimulationData::MatrixRow* m = samples[i].GetMatrix4x4();
#if defined(__SSE__)
    const auto* p = reinterpret_cast<const float*>(body);  // read by unaligned loads only
    __m128 c0 = _mm_loadu_ps(p), c1 = _mm_loadu_ps(p + 3), c2 = _mm_loadu_ps(p + 6);
    // The last column from floats 8..11 moved down one lane (its fourth lane is not used).
    const __m128 tail = _mm_loadu_ps(p + 8);
    __m128 c3 = _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(3, 3, 2, 1));
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(m[0], c0);
    _mm_storeu_ps(m[1], c1);
    _mm_storeu_ps(m[2], c2);
    _mm_storeu_ps(m[3], _mm_setzero_ps());
#else
    float p[KTNI_FLOATS_PER_BODY];
    std::memcpy(p, body, sizeof p);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = p[3 * c + r];
      m[r][3] = p[9 + r];
    }
    for (int c = 0; c < 4; ++c) m[3][c] = 0.0f;
#endif
  }
}

// A sample's pose back to its 12 floats as they came (the inverse of PutPoses).
void TakePose(const VhCSimulationData& sample, float* p) {
  const VhCSimulationData::MatrixRow* m = sample.GetMatrix4x4();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) std::memcpy(&p[3 * c + r], &m[r][c], sizeof(float));
    std::memcpy(&p[9 + r], &m[r][3], sizeof(float));
  }
}

}  // namespace

void SetAnimationQueueBytes(std::size_t bytes) { QueueBytes() = bytes; }

void SetSettledAnimationReads(bool settled) { SettledReads() = settled; }

void SetFrameAssemblyOnReaderThread(bool on) { AssemblyOnReaderThread() = on; }

void SetDataStepBudget(double seconds, int datagrams) {
  Budget().seconds = seconds > 0.0 ? seconds : kDefaultStepSeconds;
  Budget().datagrams = datagrams > 0 ? datagrams : 0;
}

std::int32_t VariantCodeFromWireType(std::int32_t wire_code) {
  switch (wire_code) {
    case 1:
      return VhTInstrumentVariant::kInt8;
    case 2:
      return VhTInstrumentVariant::kInt16;
    case 3:
      return VhTInstrumentVariant::kInt32;
    case 4:
    case 5:
      return VhTInstrumentVariant::kInt64;
    case 6:
      return VhTInstrumentVariant::kUInt8;
    case 7:
      return VhTInstrumentVariant::kUInt16;
    case 8:
      return VhTInstrumentVariant::kUInt32;
    case 9:
    case 10:
      return VhTInstrumentVariant::kUInt64;
    case 11:
      return VhTInstrumentVariant::kFloat;
    case 13:
      return VhTInstrumentVariant::kBool;
    default:
      return VhTInstrumentVariant::kDouble;  // 0, 12 and unknown codes: 8-byte double
  }
}

int VariantCodeSize(std::int32_t variant_code) {
  switch (variant_code) {
    case 0:
    case 1:
    case 12:
      return 1;
    case 2:
    case 3:
      return 2;
    case 4:
    case 5:
    case 8:
    case 9:
      return 4;
    default:
      return 8;
  }
}

VhCUdpBroadcastReceiver::VhCUdpBroadcastReceiver(VhCChannelNetwork* channel, int bodies,
                                                 int protocol_version,
                                                 const std::vector<std::uint8_t>& wire_type_codes)
    : channel_(channel),
      socket_(this),
      receive_buffer_size_(ReceiveBufferBytesFor(bodies > 0 ? bodies : 0, wire_type_codes.size())),
      queue_(receive_buffer_size_, QueueBytes() != 0 ? QueueBytes() : kDefaultQueueBytes),
      max_float_index_(bodies > 0 ? bodies * KTNI_FLOATS_PER_BODY - 1 : 0),
      bodies_(bodies > 0 ? bodies : 0),
      version_(protocol_version >= 2 && protocol_version <= 4 ? protocol_version : 1) {
  packed_before_.push_back(0);
  for (std::uint8_t code : wire_type_codes) {
    type_codes_.push_back(code);
    variant_codes_.push_back(VariantCodeFromWireType(code));
    sizes_.push_back(VariantCodeSize(variant_codes_.back()));
    packed_before_.push_back(packed_before_.back() + sizes_.back());
  }
  const std::size_t instruments = type_codes_.size();
  for (Assembly& a : assembly_) {
    a.capacity = bodies_ * KTNI_FLOATS_PER_BODY;
    a.floats.resize(static_cast<std::size_t>(a.capacity));
  }
  assembly_[3].instrument_slots.resize(instruments * KTNI_INSTRUMENT_SLOT_SIZE);
  // 16 frames of the configuration cut into the smallest datagrams (two floats or one value
  // each), and some room for strays.
  const std::int64_t largest_frame =
      static_cast<std::int64_t>(bodies_) * 6 + static_cast<std::int64_t>(instruments);
  step_max_datagrams_ = Budget().datagrams > 0 ? Budget().datagrams : 16 * largest_frame + 1024;
  step_seconds_ = Budget().seconds;
  SetFinishedFrameLimit(0);
}

void VhCUdpBroadcastReceiver::SetFinishedFrameLimit(std::size_t frames) {
  if (frames == 0) {
    const std::size_t frame_bytes =
        (static_cast<std::size_t>(bodies_) + type_codes_.size()) * sizeof(VhCSimulationData) + 128;
    frames = std::max<std::size_t>(1024, kDefaultFinishedBytes / frame_bytes);
  }
  finished_limit_.store(frames, std::memory_order_relaxed);
  queue_.MadeRoom();
}

VhCUdpBroadcastReceiver::~VhCUdpBroadcastReceiver() {
  if (!socket_.IsOpen()) return;
  FinishStream();
  const VhTReceiverCounters& c = Counters();
  kt::Logf(kt::LogLevel::kInfo, "Wirefeed",
           "animation receiver on port %d: %llu datagrams, %llu frames (frame numbers %lld to "
           "%lld); rejected %llu, out of "
           "order %llu, duplicates %llu, incomplete frames %llu, foreign %llu, oversize %llu, "
           "empty %llu, kernel drops %llu, frames lost %llu (left queued at the close %llu), "
           "skipped frame numbers %llu, new numberings %llu, steps ended by their budget %llu",
           socket_.Port(), static_cast<unsigned long long>(c.datagrams),
           static_cast<unsigned long long>(c.frames), static_cast<long long>(first_number_),
           static_cast<long long>(last_number_), static_cast<unsigned long long>(c.rejected),
           static_cast<unsigned long long>(c.out_of_order),
           static_cast<unsigned long long>(c.duplicates),
           static_cast<unsigned long long>(c.incomplete_frames),
           static_cast<unsigned long long>(c.foreign), static_cast<unsigned long long>(c.truncated),
           static_cast<unsigned long long>(c.empty),
           static_cast<unsigned long long>(c.kernel_drops),
           static_cast<unsigned long long>(c.lost_frames),
           static_cast<unsigned long long>(c.left_at_close),
           static_cast<unsigned long long>(c.skipped_frame_numbers),
           static_cast<unsigned long long>(c.new_numberings),
           static_cast<unsigned long long>(c.budget_stops));
}

VhTReceiverCounters VhCUdpBroadcastReceiver::Counters() const {
  VhTReceiverCounters c;
  {
    std::lock_guard<std::mutex> lock(parser_mutex_);
    c = counters_;
    c.foreign = foreign_here_;
  }
  // The reader thread drops datagrams of other senders before they are parsed or queued.
  c.foreign += queue_.Foreign();
  return c;
}

int VhCUdpBroadcastReceiver::Open(int port, const std::string& ip_text) {
  if (receive_buffer_size_ <= 0) return 0;
  // Broadcast datagrams reach only sockets bound to the wildcard address on Linux, so the socket
  // binds to any interface and the card address only selects the expected route.
  (void)ip_text;
  if (!socket_.Create(port, SOCK_DGRAM, std::string())) return 0;
  socket_.RequestReceiveBuffer(kReceiveBufferRequest);
  // A new stream: what was lost in the last one is no longer news.
  kt::host::ApplicationVariables& variables = kt::host::ApplicationVariables::Instance();
  if (const auto shown = variables.Get(kDataLossVariable); shown && !shown->empty()) {
    variables.Set(kDataLossVariable, "");
  }
  if (AssemblyOnReaderThread().load(std::memory_order_relaxed)) {
    // The reader thread assembles the frames as it reads the datagrams; a data step only moves
    // the finished frames into the buffer, so a UI thread that falls behind costs pictures, not
    // frames.
    queue_.SetConsumer([this](VhCDatagramBatch& batch, int from,
                              int to) { return OnReaderBatch(batch, from, to); },
                       nullptr);
  }
  frames_seen_at_ = kt::GetClock().MonotonicSeconds();
  queue_.Start(&socket_);
  const int granted = socket_.ReceiveBufferBytes();
  kt::Logf(kt::LogLevel::kInfo, "Wirefeed", "animation socket on port %d: receive buffer %d bytes",
           port, granted);
  if (granted < kReceiveBufferRequest) {
    // Linux reports twice the usable size; less than the request holds well under 100 ms of a
    // large stream, and a busy data step then loses datagrams in the kernel.
    kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
             "animation socket on port %d: the kernel granted a receive buffer of %d bytes of the "
             "%d asked for (raise net.core.rmem_max)",
             port, granted, kReceiveBufferRequest);
  }
  return 1;
}

int VhCUdpBroadcastReceiver::GetAndClearRestart() {
  int restart = handed_restart_;
  handed_restart_ = 0;
  // While the reader thread parses, a restart travels with its frame (handed_restart_).
  if (queue_.Consuming()) return restart;
  std::lock_guard<std::mutex> lock(parser_mutex_);
  restart |= restart_;
  restart_ = 0;
  return restart;
}

int VhCUdpBroadcastReceiver::OnReaderBatch(VhCDatagramBatch& batch, int from, int to) {
  // One lock for the whole batch (the UI thread takes it rarely: its data steps read only the
  // finished frames and the published counts).
  const std::size_t limit = finished_limit_.load(std::memory_order_relaxed);
  const std::uint32_t expected = queue_.ExpectedSource();
  std::uint64_t foreign = 0;
  int i = from;
  {
    std::lock_guard<std::mutex> lock(parser_mutex_);
    // Poses go into the frame object of the frame being assembled as their datagrams come.
    direct_frame_ = &Building()->frame;
    for (; i < to; ++i) {
      // Datagrams of other senders are dropped before they are parsed.
      if (expected != 0 && batch.Source(i) != expected) {
        ++foreign;
        continue;
      }
      // A datagram completes one frame at most: room for one more is enough.
      if (finished_count_.load(std::memory_order_acquire) >= limit) break;
      VhCDatagramQueue::Datagram d;
      d.oversize = batch.Truncated(i);
      d.data = d.oversize ? nullptr : batch.Data(i);
      d.length = d.oversize ? 0 : batch.Length(i);
      d.source = batch.Source(i);
      d.kernel_drops = batch.KernelDrops(i);
      TakeDatagram(d, nullptr);
    }
    counters_.kernel_drops = queue_.KernelDrops();
    Publish();
  }
  if (foreign != 0) queue_.AddForeign(foreign);
  return i;
}

int VhCUdpBroadcastReceiver::TakeDatagram(const VhCDatagramQueue::Datagram& d,
                                          VhCSimulationDataFrame* frame) {
  current_drops_ = d.kernel_drops;
  if (d.oversize) {
    ++counters_.truncated;
  } else if (d.length == 0) {  // an empty datagram carries nothing
    ++counters_.empty;
  } else if (expected_source_ != 0 && d.source != expected_source_) {
    ++foreign_here_;
  } else {
    return Parse(d.data, d.length, frame);
  }
  return 0;
}

void VhCUdpBroadcastReceiver::Deliver(VhCSimulationDataFrame* frame, const float* floats,
                                      const std::uint8_t* values, bool slots, bool with_instruments,
                                      double time, bool poses) {
  if (frame != nullptr) {
    Fill(frame, floats, values, slots, with_instruments, time, poses);
    return;
  }
  // The reader thread: the frame is filled here and waits, as a data step's frame gets it, for
  // a data step to take it. Its poses were placed as their datagrams came (poses false), or are
  // in the floats.
  Building();
  std::unique_ptr<FinishedFrame> f = std::move(building_);
  const std::size_t samples =
      static_cast<std::size_t>(bodies_) + (with_instruments ? type_codes_.size() : 0);
  // (A frame object taken back from a data step holds the samples of the frame it held.)
  if (poses && f->frame.GetCount() != samples) f->frame.RemoveAll();
  Fill(&f->frame, floats, values, slots, with_instruments, time, poses);
  f->restart = restart_ != 0;
  restart_ = 0;
  finished_frames_.Push(f.release());
  finished_count_.fetch_add(1, std::memory_order_release);
  // The next frame's poses go into the next frame object as they come.
  direct_frame_ = &Building()->frame;
}

VhCUdpBroadcastReceiver::FinishedFrame* VhCUdpBroadcastReceiver::Building() {
  if (!building_) {
    FinishedFrame* f = nullptr;
    FinishedFrame* unused = nullptr;
    if (spare_.Pop(&unused, &f)) {
      spare_count_.fetch_sub(1, std::memory_order_relaxed);
      building_.reset(f);
    } else {
      building_ = std::make_unique<FinishedFrame>();
    }
  }
  return building_.get();
}

bool VhCUdpBroadcastReceiver::TakeFinished(VhCSimulationDataFrame* frame) {
  FinishedFrame* f = nullptr;
  FinishedFrame* freed = nullptr;
  if (!finished_frames_.Pop(&f, &freed)) return false;
  finished_count_.fetch_sub(1, std::memory_order_release);
  VhCSimulationDataFrame& done = f->frame;
  const std::size_t samples = done.GetCount();
  frame->SetTimestampExact(done.GetTimestamp());
  if (!frame->SharesStorage() &&
      (frame->GetCount() == 0 ||
       (frame->GetCount() == samples && frame->ContiguousRange(0, samples) != nullptr))) {
    // The samples change places: the frame object goes back to the reader thread with the
    // frame's (empty, or of the same shape, to be overwritten).
    frame->SwapElements(done);
  } else {
    // A frame of another shape keeps its storage (of its own): the samples are copied into it.
    PrepareFrame(frame, samples > static_cast<std::size_t>(bodies_));
    for (std::size_t i = 0; i < samples; ++i) {
      *frame->GetAtIndex(static_cast<std::int32_t>(i)) =
          *done.GetAtIndex(static_cast<std::int32_t>(i));
    }
  }
  if (f->restart) handed_restart_ = 1;
  // (freed was read at the Pop before: the reader thread may reuse it.)
  if (spare_count_.load(std::memory_order_relaxed) < kSpareFinishedFrames) {
    spare_count_.fetch_add(1, std::memory_order_relaxed);
    spare_.Push(freed);
  } else {
    delete freed;
  }
  queue_.MadeRoom();
  return true;
}

void VhCUdpBroadcastReceiver::BeginDataStep() {
  in_step_ = true;
  step_datagrams_ = 0;
  step_deadline_ = kt::GetClock().MonotonicSeconds() + step_seconds_;
}

int VhCUdpBroadcastReceiver::GetSimulationData(VhCSimulationDataFrame* frame) {
  if (!frame) return 0;
  stopped_at_budget_ = false;
  // The frames the reader thread finished come first (also once it stopped: they came before
  // what is left in the queue and the socket).
  int result = TakeFinished(frame) ? 1 : 0;
  if (result == 0 && queue_.Consuming()) {
    if (SettledReads().load(std::memory_order_relaxed)) {
      // (Tests:) what reached the socket is assembled after this.
      queue_.Settle();
      result = TakeFinished(frame) ? 1 : 0;
    }
  } else if (result == 0) {
    result = ParseOnUiThread(frame);
  }
  ReportLossesIfChanged();
  return result;
}

void VhCUdpBroadcastReceiver::ReportLossesIfChanged() {
  // (Without the parser's lock: the reader thread must never wait for the UI thread.)
  const std::uint64_t lost = seen_lost_.load(std::memory_order_relaxed);
  const std::uint64_t skipped = seen_skipped_.load(std::memory_order_relaxed);
  const std::uint64_t frames = seen_frames_.load(std::memory_order_relaxed);
  const std::uint64_t begun = seen_begun_.load(std::memory_order_relaxed);
  // Datagrams of the stream come, but no frame completes (the network loses or reorders them):
  // once that has gone on for a second the frames begun since the last whole one are lost, and
  // the user is warned once.
  const double now = kt::GetClock().MonotonicSeconds();
  if (frames != frames_seen_ || begun == 0) {
    frames_seen_ = frames;
    frames_seen_at_ = now;
    warned_no_frames_ = false;
  }
  std::uint64_t pending = 0;
  if (begun > 0 && now - frames_seen_at_ >= kNoFramesSeconds) {
    pending = begun;
    if (!warned_no_frames_) {
      warned_no_frames_ = true;
      kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
               "animation receiver on port %d: datagrams of the stream arrive, but no frame came "
               "whole for %.1f s (%llu frames begun and not finished): the network loses or "
               "reorders them",
               socket_.Port(), now - frames_seen_at_, static_cast<unsigned long long>(begun));
    }
  }
  // (ReportLosses tells at most once a second; it is not called more often, as it takes the
  // parser's lock.)
  const bool lost_changed =
      lost + pending != reported_lost_ && (reported_lost_ == 0 || now - last_report_ >= 1.0);
  const bool skipped_changed = skipped != reported_skipped_ && reported_skipped_ == 0;
  if (lost_changed || skipped_changed) ReportLosses(false, pending);
}

int VhCUdpBroadcastReceiver::ParseOnUiThread(VhCSimulationDataFrame* frame) {
  std::lock_guard<std::mutex> lock(parser_mutex_);
  // What the reader thread (stopped now) placed of an unfinished frame goes back into the
  // assembly first.
  EndCall();
  if (!in_step_) {
    step_datagrams_ = 0;
    step_deadline_ = kt::GetClock().MonotonicSeconds() + step_seconds_;
  }
  // Poses go into the frame's samples as their datagrams come (one pass over them, not a copy
  // and a pass at the end); a frame that this call leaves unfinished is taken back below.
  BeginCall(frame);
  // Tests read what they sent at once; how long that takes depends on the machine, so their
  // steps are bounded by the count of datagrams only.
  const bool settled = SettledReads().load(std::memory_order_relaxed);
  int result = 0;
  VhCDatagramQueue::Datagram d;
  while (true) {
    if (step_datagrams_ >= step_max_datagrams_ ||
        (step_datagrams_ > 0 && step_datagrams_ % kClockEvery == 0 && !settled &&
         kt::GetClock().MonotonicSeconds() >= step_deadline_)) {
      // The rest waits for the next data step (in the queue or the socket), so that datagrams
      // that complete nothing cannot hold the UI thread.
      stopped_at_budget_ = true;
      ++counters_.budget_stops;
      break;
    }
    if (!queue_.Front(&d)) {
      if (!settled || !queue_.Running()) break;
      // (Tests:) the thread may have held the socket; what it read is in the queue after this.
      queue_.Settle();
      if (!queue_.Front(&d)) break;
    }
    ++step_datagrams_;
    const bool oversize = d.oversize;
    const int parsed = TakeDatagram(d, frame);
    queue_.Pop();
    // An oversize datagram ends the call; it is lost, never read cut short.
    if (oversize) break;
    if (parsed == kCompleted) {
      result = 1;
      break;
    }
  }
  EndCall();
  counters_.kernel_drops = queue_.KernelDrops();
  Publish();
  return result;
}

std::uint64_t VhCUdpBroadcastReceiver::FramesDroppedWhole(std::uint64_t drops) const {
  const auto per_frame =
      static_cast<std::uint64_t>(datagrams_per_frame_ > 0 ? datagrams_per_frame_ : 1);
  return (drops + per_frame - 1) / per_frame;
}

void VhCUdpBroadcastReceiver::AccountFrame(std::int64_t number, double time_stamp, int datagrams) {
  if (datagrams > 0) datagrams_per_frame_ = datagrams;
  stream_datagrams_ += static_cast<std::uint64_t>(datagrams > 0 ? datagrams : 1);
  const bool new_time_base = new_time_base_;
  new_time_base_ = false;
  std::int64_t advance = 0;  // how far the numbering moved on (0: a new numbering)
  if (last_number_ >= 0) {
    if (number == last_number_ && !new_time_base) return;  // a copy of the last frame
    const std::int64_t below = last_number_ - 1 - number;  // bit of the window below the last
    if (number < last_number_ && below < kReorderWindow && !new_time_base &&
        time_stamp <= last_stamp_) {
      const std::uint64_t bit = std::uint64_t{1} << below;
      if ((seen_below_ & bit) == 0) {
        // A late frame (reordered on the way): it was counted as skipped, and it came.
        seen_below_ |= bit;
        if (counters_.skipped_frame_numbers > 0) --counters_.skipped_frame_numbers;
      }
      return;  // else a late copy of a frame that came (or a restart that repeats its numbers)
    }
    const std::uint64_t whole = FramesDroppedWhole(DropsBetween(drops_at_last_, current_drops_));
    const std::uint64_t incomplete = counters_.incomplete_frames - incomplete_at_last_;
    const std::int64_t gap = number - last_number_ - 1;
    const bool same_numbering =
        !new_time_base && number > last_number_ && time_stamp >= last_stamp_ &&
        static_cast<double>(gap) <= kSkipSlack + kMostFramesPerSecond * (time_stamp - last_stamp_);
    if (same_numbering) {
      // Numbers missing between the two frames: as many as were left incomplete or dropped by
      // the kernel are lost; the rest the simulation did not send (or the network lost them).
      const std::uint64_t missing = static_cast<std::uint64_t>(gap);
      const std::uint64_t lost = std::min(missing, incomplete + whole);
      counters_.lost_frames += lost;
      counters_.skipped_frame_numbers += missing - lost;
      advance = gap + 1;
    } else {
      ++counters_.new_numberings;
      counters_.lost_frames += whole;
    }
  } else {
    first_number_ = number;
  }
  // The window of the numbers below the new last: the old last came.
  if (advance > 0 && advance <= kReorderWindow) {
    seen_below_ = (advance < 64 ? seen_below_ << advance : 0) | (std::uint64_t{1} << (advance - 1));
  } else {
    seen_below_ = 0;
  }
  last_number_ = number;
  last_stamp_ = time_stamp;
  drops_at_last_ = current_drops_;
  incomplete_at_last_ = counters_.incomplete_frames;
}

void VhCUdpBroadcastReceiver::StopReaderAtTheEnd() {
  queue_.Stop();
  // (A few data steps' worth, at most 16 384 datagrams: a second of a 500-body stream at 1 kHz,
  // more than the socket holds of a stream whose reader thread keeps up. A flood that keeps the
  // socket full cannot hold the Stop: reading 65 536 junk datagrams took 50 ms of the UI
  // thread's work, a Stop of 110 ms on a core shared with a busy process.)
  queue_.FreezeSocket(static_cast<int>(std::min<std::int64_t>(4 * step_max_datagrams_, 1 << 14)));
  // The socket is read no more: what the kernel drops from now on came after the Stop (the
  // simulation streams until it answers the stop request), however long moving the frames that
  // came before it takes.
  drops_at_freeze_ = socket_.KernelDropsNow();
  frozen_ = true;
}

void VhCUdpBroadcastReceiver::FinishStream(bool count_frames_left) {
  if (finished_) return;
  finished_ = true;
  queue_.Stop();
  // From here on the UI thread is the only one. Frames the reader thread finished that no data
  // step took never reached the buffer: lost (unless the caller took every frame that came
  // before the end).
  std::uint64_t left = 0;
  for (FinishedFrame *f = nullptr, *freed = nullptr; finished_frames_.Pop(&f, &freed);) {
    delete freed;
    ++left;
  }
  finished_count_ = 0;
  if (count_frames_left) {
    counters_.left_at_close += left;
    counters_.lost_frames += left;
  }
  // Complete frames still queued (in the queue or the socket) never reached the buffer: they
  // are lost. Only counted, within a few steps' budget. Not when the caller took every frame
  // that came before the stream's end: what is queued now came after it.
  SimulationDataPoints::VhCSimulationDataFrame scratch;
  counting_left_ = true;
  in_step_ = false;
  const double end = kt::GetClock().MonotonicSeconds() + 2 * step_seconds_;
  for (int call = 0; count_frames_left && call < 100000; ++call) {
    if (GetSimulationData(&scratch) == 0 &&
        (!stopped_at_budget_ || kt::GetClock().MonotonicSeconds() >= end)) {
      break;
    }
  }
  counting_left_ = false;
  std::unique_lock<std::mutex> lock(parser_mutex_);
  counters_.kernel_drops = std::max<std::uint64_t>(
      queue_.KernelDrops(), frozen_ ? drops_at_freeze_ : socket_.KernelDropsNow());
  // What the kernel dropped after the last completed frame comes with no later datagram: its
  // count is read from the socket. Of those drops, the stream's share of all datagrams that
  // came are taken as its frames' (a flood of other datagrams fills the socket too).
  const std::uint32_t now_drops = static_cast<std::uint32_t>(counters_.kernel_drops);
  const std::uint64_t drops = DropsBetween(drops_at_last_, now_drops);
  const std::uint64_t all = counters_.datagrams + counters_.empty + counters_.truncated +
                            foreign_here_ + queue_.Foreign();
  std::uint64_t stream_drops = drops;
  if (all > stream_datagrams_ && all > 0) {
    stream_drops = static_cast<std::uint64_t>(
        std::ceil(static_cast<double>(drops) * static_cast<double>(stream_datagrams_) /
                  static_cast<double>(all)));
  }
  counters_.lost_frames += FramesDroppedWhole(stream_drops);
  drops_at_last_ = now_drops;
  // Frames that began to arrive after the last whole frame and never completed (the network
  // lost or reordered their datagrams): lost; also the one in progress when the stream ended,
  // unless the steps had caught up at a Stop (then it was cut by the Stop, not lost).
  if (count_frames_left) {
    for (Assembly& a : assembly_) Abandon(a);
  }
  counters_.lost_frames += counters_.incomplete_frames - incomplete_at_last_;
  incomplete_at_last_ = counters_.incomplete_frames;
  Publish();
  lock.unlock();
  ReportLosses(true);
}

void VhCUdpBroadcastReceiver::ReportLosses(bool final, std::uint64_t pending) {
  // The counts as the parser last published them, without its lock: the UI thread never waits
  // for the reader thread (which holds the lock while it parses a batch).
  const std::uint64_t lost = seen_lost_.load(std::memory_order_relaxed) + pending;
  const std::uint64_t skipped = seen_skipped_.load(std::memory_order_relaxed);
  if (skipped != reported_skipped_ && (reported_skipped_ == 0 || final)) {
    // Not an alarm: a simulation may pace its frames and send every n-th number.
    kt::Logf(kt::LogLevel::kInfo, "Wirefeed",
             "animation receiver on port %d: %llu frame numbers skipped between the frames that "
             "came (frames the simulation did not send, or lost before they reached this "
             "computer)",
             socket_.Port(), static_cast<unsigned long long>(skipped));
    reported_skipped_ = skipped;
  }
  if (lost == 0) return;
  if (first_loss_time_.empty()) {
    const kt::SystemTime t = kt::GetClock().LocalTime();
    first_loss_time_ = kt::Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
  }
  const double now = kt::GetClock().MonotonicSeconds();
  if (lost == reported_lost_ || (!final && reported_lost_ != 0 && now - last_report_ < 1.0)) return;
  reported_lost_ = lost;
  last_report_ = now;
  const std::string text = kt::Format(
      "%llu frames lost since %s", static_cast<unsigned long long>(lost), first_loss_time_.c_str());
  kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
           "animation receiver on port %d: %s (kernel drops %llu, incomplete frames %llu)",
           socket_.Port(), text.c_str(),
           static_cast<unsigned long long>(seen_drops_.load(std::memory_order_relaxed)),
           static_cast<unsigned long long>(seen_incomplete_.load(std::memory_order_relaxed)));
  kt::host::ApplicationVariables::Instance().Set(kDataLossVariable, text);
}

int VhCUdpBroadcastReceiver::Parse(const std::uint8_t* data, int length,
                                   VhCSimulationDataFrame* frame) {
  ++counters_.datagrams;
  const int header_size = version_ == 4   ? KTNI_ANIMATION_HEADER_SIZE_V4
                          : version_ == 1 ? KTNI_ANIMATION_HEADER_SIZE_V1
                                          : KTNI_ANIMATION_HEADER_SIZE_V2;
  if (last_header_size_ == header_size && length >= header_size &&
      std::memcmp(data, last_header_, static_cast<std::size_t>(header_size)) == 0) {
    ++counters_.duplicates;  // counted only; the reader decides as for any datagram
  }
  const int result = version_ == 4 ? ReadVersion4(data, length, frame)
                                   : ReadVersion1To3(data, length, version_, frame);
  if (result != kRejected) {
    std::memcpy(last_header_, data, static_cast<std::size_t>(header_size));
    last_header_size_ = header_size;
  }
  if (result == kCompleted) {
    if (counting_left_) {
      ++counters_.left_at_close;
      ++counters_.lost_frames;
    } else {
      ++counters_.frames;
    }
    AccountFrame(KTNILoad<std::int32_t>(data), KTNILoad<double>(data + 8), completed_datagrams_);
  }
  Publish();
  return result;
}

void VhCUdpBroadcastReceiver::Publish() {
  seen_lost_.store(counters_.lost_frames, std::memory_order_relaxed);
  seen_skipped_.store(counters_.skipped_frame_numbers, std::memory_order_relaxed);
  seen_frames_.store(counters_.frames, std::memory_order_relaxed);
  seen_begun_.store(counters_.incomplete_frames - incomplete_at_last_, std::memory_order_relaxed);
  seen_incomplete_.store(counters_.incomplete_frames, std::memory_order_relaxed);
  seen_drops_.store(counters_.kernel_drops, std::memory_order_relaxed);
}

bool VhCUdpBroadcastReceiver::TimesAreFinite(double time_stamp, double time_base,
                                             bool has_time_base) const {
  if (!std::isfinite(time_stamp)) return false;
  if (!has_time_base) return true;
  if (!std::isfinite(time_base)) return false;
  // The frame time subtracts the largest time base; the difference must not overflow either.
  const double base = time_base > largest_time_base_ ? time_base : largest_time_base_;
  return std::isfinite(time_stamp - base);
}

double VhCUdpBroadcastReceiver::FrameTime(double time_stamp, double time_base, bool has_time_base) {
  if (!has_time_base) return time_stamp;
  if (time_base > largest_time_base_) {
    largest_time_base_ = time_base;
    restart_ = 1;
    new_time_base_ = true;
  }
  return time_stamp - largest_time_base_;
}

void VhCUdpBroadcastReceiver::Abandon(Assembly& a) {
  // (A frame counted already when one of its datagrams came out of order is not counted again.)
  if ((a.float_count > 0 || a.instrument_count > 0) && !a.counted) {
    ++counters_.incomplete_frames;
  }
  a.Empty();
}

void VhCUdpBroadcastReceiver::NotePartial(const Assembly& a, std::int64_t number) {
  // A datagram of a frame that is not being assembled: that frame began to arrive (its first
  // datagram was lost or came late) and cannot complete. It is counted with the frames left
  // incomplete, once; not a late copy of a frame that came, nor the frame in progress (counted
  // when it is abandoned).
  if (last_number_ >= 0 && number <= last_number_) return;
  if (number == last_partial_number_) return;
  if ((a.float_count > 0 || a.instrument_count > 0) && number == a.frame_number) return;
  last_partial_number_ = number;
  ++counters_.incomplete_frames;
}

int VhCUdpBroadcastReceiver::PackedSize(int first, int count) const {
  // Callers keep [first, first + count) within the instruments.
  return packed_before_[static_cast<std::size_t>(first + count)] -
         packed_before_[static_cast<std::size_t>(first)];
}

int VhCUdpBroadcastReceiver::ReadVersion1To3(const std::uint8_t* data, int length, int version,
                                             VhCSimulationDataFrame* frame) {
  Assembly& a = assembly_[version - 1];
  const bool has_time_base = version > 1;
  const int header_size =
      has_time_base ? KTNI_ANIMATION_HEADER_SIZE_V2 : KTNI_ANIMATION_HEADER_SIZE_V1;
  if (length < header_size) {
    ++counters_.rejected;
    Abandon(a);
    return kRejected;
  }
  const Header h = ReadHeader(data, has_time_base);
  const int count = h.last - h.first + 1;
  if (h.frame_number < 0 || h.first < 0 || h.last < h.first || h.last > max_float_index_ ||
      length < header_size + 4 * count || (has_time_base && !(h.time_base >= 0.0)) ||
      !TimesAreFinite(h.time_stamp, h.time_base, has_time_base)) {
    ++counters_.rejected;
    Abandon(a);
    return kRejected;
  }
  // The time base moves only with a frame that completes: a stray datagram that passes the
  // header checks but belongs to no frame must not shift the time of every later frame.
  const auto time = [&] { return FrameTime(h.time_stamp, h.time_base, has_time_base); };
  const std::uint8_t* payload = data + header_size;
  const int instruments = static_cast<int>(type_codes_.size());

  // 1. A whole frame in one datagram: floats, then the packed instrument values.
  if (h.first == 0 && h.last == max_float_index_) {
    const int needed = header_size + 4 * count + PackedSize(0, instruments);
    if (length < needed) {  // announces values it does not hold
      ++counters_.rejected;
      return kRejected;
    }
    std::memcpy(a.floats.data(), payload, static_cast<std::size_t>(count) * 4);
    Deliver(frame, a.floats.data(), payload + 4 * count, false, true, time());
    a.Empty();
    completed_datagrams_ = 1;
    return kCompleted;
  }
  // 2. A first fragment starts a new frame.
  if (h.first == 0) Abandon(a);
  // 3. Continue the frame in progress.
  if (a.float_count > 0) {
    if (h.frame_number == a.frame_number && h.time_stamp == a.time_stamp && h.first == a.last + 1 &&
        a.float_count + count <= a.capacity) {
      a.first = h.first;
      a.last = h.last;
      std::memcpy(a.floats.data() + a.float_count, payload, static_cast<std::size_t>(count) * 4);
      a.float_count += count;
      ++a.datagrams;
      if (a.float_count == a.capacity) {
        // Fragmented frames of these versions carry no instrument values: poses only.
        Deliver(frame, a.floats.data(), nullptr, false, false, time());
        completed_datagrams_ = a.datagrams;
        a.Empty();
        return kCompleted;
      }
      return kAccepted;
    }
  } else if (h.first == 0) {
    // 4. Start a frame.
    a.frame_number = h.frame_number;
    a.first = h.first;
    a.last = h.last;
    a.time_stamp = h.time_stamp;
    a.time_base = h.time_base;
    std::memcpy(a.floats.data(), payload, static_cast<std::size_t>(count) * 4);
    a.float_count = count;
    a.datagrams = 1;
    a.counted = h.frame_number == last_partial_number_;
    return kAccepted;
  }
  // 5. Out of order.
  ++counters_.out_of_order;
  NotePartial(a, h.frame_number);
  if (version < 3) Abandon(a);
  return kRejected;
}

void VhCUdpBroadcastReceiver::PlaceDirect(Assembly& a, const std::uint8_t* payload, int count) {
  constexpr int kPer = KTNI_FLOATS_PER_BODY;
  int at = a.float_count;  // the bodies before at / kPer are placed already
  const int end = at + count;
  const std::uint8_t* source = payload;
  // The rest of a body an earlier datagram began: completed in the floats, then placed.
  if (at % kPer != 0) {
    const int take = std::min(end, (at / kPer + 1) * kPer) - at;
    std::memcpy(a.floats.data() + at, source, static_cast<std::size_t>(take) * sizeof(float));
    source += static_cast<std::size_t>(take) * sizeof(float);
    at += take;
    if (at % kPer == 0) {
      PutPoses(a.direct + (at / kPer - 1),
               reinterpret_cast<const std::uint8_t*>(a.floats.data() + (at - kPer)), 1);
    }
  }
  const int whole = (end - at) / kPer;
  if (whole > 0) {
    PutPoses(a.direct + at / kPer, source, whole);
    source += static_cast<std::size_t>(whole) * kPer * sizeof(float);
    at += whole * kPer;
  }
  // The start of a body the next datagram completes.
  if (at < end) {
    std::memcpy(a.floats.data() + at, source, static_cast<std::size_t>(end - at) * sizeof(float));
  }
}

void VhCUdpBroadcastReceiver::EndCall() {
  // The next call may bring another frame object: what this one holds of an unfinished frame
  // goes back into the assembly.
  Spill(assembly_[3]);
  direct_frame_ = nullptr;
}

void VhCUdpBroadcastReceiver::Spill(Assembly& a) {
  if (a.direct == nullptr) return;
  for (int b = 0; b < a.float_count / KTNI_FLOATS_PER_BODY; ++b) {
    TakePose(a.direct[b], a.floats.data() + static_cast<std::size_t>(b) * KTNI_FLOATS_PER_BODY);
  }
  a.direct = nullptr;
}

bool VhCUdpBroadcastReceiver::AddToAssembly4(Assembly& a, const std::uint8_t* payload,
                                             int float_count, int values, int payload_bytes) {
  const int instruments = static_cast<int>(type_codes_.size());
  if (float_count < 0 || values < 0 || a.float_count + float_count > a.capacity ||
      a.instrument_count + values > instruments) {
    return false;
  }
  const int value_bytes = PackedSize(a.instrument_count, values);
  if (4 * float_count + value_bytes > payload_bytes) return false;
  if (a.float_count == 0 && float_count > 0 && direct_frame_ != nullptr) {
    a.direct = PrepareFrame(direct_frame_, true);  // null when its samples are not one block
  }
  if (a.direct != nullptr) {
    PlaceDirect(a, payload, float_count);
  } else {
    std::memcpy(a.floats.data() + a.float_count, payload,
                static_cast<std::size_t>(float_count) * 4);
  }
  a.float_count += float_count;
  const std::uint8_t* value = payload + 4 * float_count;
  for (int k = 0; k < values; ++k) {
    const std::size_t slot =
        static_cast<std::size_t>(a.instrument_count) * KTNI_INSTRUMENT_SLOT_SIZE;
    const int size = sizes_[static_cast<std::size_t>(a.instrument_count)];
    std::memset(a.instrument_slots.data() + slot, 0, KTNI_INSTRUMENT_SLOT_SIZE);
    std::memcpy(a.instrument_slots.data() + slot, value, static_cast<std::size_t>(size));
    value += size;
    ++a.instrument_count;
  }
  ++a.datagrams;
  return true;
}

int VhCUdpBroadcastReceiver::ReadVersion4(const std::uint8_t* data, int length,
                                          VhCSimulationDataFrame* frame) {
  Assembly& a = assembly_[3];
  if (length < KTNI_ANIMATION_HEADER_SIZE_V4) {
    ++counters_.rejected;
    Abandon(a);
    return kRejected;
  }
  const Header h = ReadHeader(data, true);
  const std::int16_t offset24 = KTNILoad<std::int16_t>(data + 24);
  const int instruments = static_cast<int>(type_codes_.size());
  const int values = instruments > 0 ? KTNILoad<std::int16_t>(data + 26) : 0;
  const int count = h.last - h.first + 1;
  if (h.frame_number < 0 || h.first < 0 || h.last > max_float_index_ || !(h.time_base >= 0.0) ||
      count < 0 || values < 0 || !TimesAreFinite(h.time_stamp, h.time_base, true)) {
    ++counters_.rejected;
    Abandon(a);
    return kRejected;
  }
  // The time base moves only with a frame that completes (see the older versions' reader).
  const auto time = [&] { return FrameTime(h.time_stamp, h.time_base, true); };
  const std::uint8_t* payload = data + KTNI_ANIMATION_HEADER_SIZE_V4;
  const int payload_bytes = length - KTNI_ANIMATION_HEADER_SIZE_V4;
  const auto store_header = [&] {
    a.frame_number = h.frame_number;
    a.first = h.first;
    a.last = h.last;
    a.time_stamp = h.time_stamp;
    a.time_base = h.time_base;
  };
  const auto complete = [&] {
    // Poses placed as their datagrams came are in the frame already.
    Deliver(frame, a.floats.data(), a.instrument_slots.data(), true, true, time(),
            a.direct == nullptr);
    completed_datagrams_ = a.datagrams;
    a.Empty();
    return kCompleted;
  };

  // 1. A whole frame in one datagram.
  if (h.first == 0 && h.last == max_float_index_ &&
      (instruments == 0 || (offset24 == 0 && values == instruments))) {
    Abandon(a);
    store_header();
    if (!AddToAssembly4(a, payload, count, values, payload_bytes)) {
      ++counters_.rejected;
      a.Empty();
      return kRejected;
    }
    return complete();
  }
  // 2. A first fragment starts a new frame.
  if (h.first == 0) Abandon(a);
  // 3. No frame in progress: only a first fragment may start one.
  if (a.float_count == 0) {
    if (h.first != 0) {
      ++counters_.out_of_order;
      NotePartial(a, h.frame_number);
      return kRejected;
    }
    store_header();
    if (!AddToAssembly4(a, payload, count, values, payload_bytes)) {
      ++counters_.rejected;
      a.Empty();
      return kRejected;
    }
    a.counted = h.frame_number == last_partial_number_;
    return kAccepted;
  }
  // 4. Continue the frame in progress. Instrument-only datagrams all carry the same float
  // indices; their offset 24 (the values the frame's earlier instrument-only datagrams carried)
  // tells a duplicate or a reordered one from the next one, so values never land in the wrong
  // slots.
  const bool instrument_only = count == 0;
  if (h.frame_number != a.frame_number || h.time_stamp != a.time_stamp || h.first != a.last + 1 ||
      (instrument_only && offset24 != a.instrument_only_count)) {
    ++counters_.out_of_order;
    NotePartial(a, h.frame_number);
    return kRejected;  // the frame in progress stays
  }
  if (!AddToAssembly4(a, payload, count, values, payload_bytes)) {
    ++counters_.rejected;
    return kRejected;
  }
  if (instrument_only) a.instrument_only_count += values;
  store_header();
  if (a.float_count == a.capacity && a.instrument_count == instruments) {
    return complete();
  }
  return kAccepted;
}

VhCSimulationData* VhCUdpBroadcastReceiver::PrepareFrame(VhCSimulationDataFrame* frame,
                                                         bool with_instruments) const {
  const int instruments = with_instruments ? static_cast<int>(type_codes_.size()) : 0;
  const int needed = bodies_ + instruments;
  // Samples shared with another frame are that frame's too: the frame takes its own first.
  if (frame->SharesStorage()) frame->Unshare();
  if (frame->GetCount() == 0) frame->Reserve(static_cast<std::size_t>(needed));  // one block
  while (static_cast<int>(frame->GetCount()) < needed) frame->EmplaceTail();
  // The samples lie in one block when the frame was filled here first (Reserve above): then
  // they are walked as an array, without an index computation per sample.
  return frame->ContiguousRange(0, static_cast<std::size_t>(needed));
}

void VhCUdpBroadcastReceiver::Fill(VhCSimulationDataFrame* frame, const float* floats,
                                   const std::uint8_t* values, bool slots, bool with_instruments,
                                   double time, bool poses) {
  frame->SetTimestamp(time);
  const int instruments = with_instruments ? static_cast<int>(type_codes_.size()) : 0;
  VhCSimulationData* samples = PrepareFrame(frame, with_instruments);
  const int bodies = bodies_;  // (the stores below could alias a member: read it once)
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(floats);
  if (poses && samples) {
    PutPoses(samples, bytes, bodies);
  } else if (poses) {
    for (int i = 0; i < bodies; ++i) {
      PutPoses(frame->GetAtIndex(i),
               bytes + static_cast<std::size_t>(i) * KTNI_FLOATS_PER_BODY * sizeof(float), 1);
    }
  }
  const std::uint8_t* packed = values;
  for (int k = 0; k < instruments; ++k) {
    VhTInstrumentVariant value;
    value.type = variant_codes_[static_cast<std::size_t>(k)];
    const int size = sizes_[static_cast<std::size_t>(k)];
    const std::uint8_t* source =
        slots ? values + static_cast<std::size_t>(k) * KTNI_INSTRUMENT_SLOT_SIZE : packed;
    std::memcpy(value.value, source, static_cast<std::size_t>(size));
    packed += size;
    VhCSimulationData* sample = samples ? samples + bodies + k : frame->GetAtIndex(bodies + k);
    if (samples) {
      // What setInstrumentValue does, without a call into the library per value: the variant
      // takes the sample's payload (getInstrumentValue reads it from there).
      static_assert(sizeof(VhTInstrumentVariant) <= sizeof(float[4][4]));
      sample->setStreamType(SimulationDataPoints::SDP_STREAM_INSTRUMENT);
      std::memcpy(sample->GetMatrix4x4(), &value, sizeof value);
    } else {
      sample->setInstrumentValue(value);
    }
  }
}

}  // namespace Wirefeed
