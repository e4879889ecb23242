#include "udp_broadcast_receiver.h"

#include <sys/socket.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// Room asked of the kernel for queued animation datagrams: 100 ms of a 1000-body stream at 1 kHz.
constexpr int kReceiveBufferRequest = 8 * 1024 * 1024;
// The queue between the reader thread and the UI thread.
constexpr std::size_t kDefaultQueueBytes = 64 * 1024 * 1024;

std::size_t& QueueBytes() {
  static std::size_t bytes = 0;
  return bytes;
}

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

}  // namespace

void SetAnimationQueueBytes(std::size_t bytes) { QueueBytes() = bytes; }

std::int32_t VariantCodeFromWireType(std::int32_t wire_code) {
  switch (wire_code) {
    case 1: return VhTInstrumentVariant::kInt8;
    case 2: return VhTInstrumentVariant::kInt16;
    case 3: return VhTInstrumentVariant::kInt32;
    case 4: case 5: return VhTInstrumentVariant::kInt64;
    case 6: return VhTInstrumentVariant::kUInt8;
    case 7: return VhTInstrumentVariant::kUInt16;
    case 8: return VhTInstrumentVariant::kUInt32;
    case 9: case 10: return VhTInstrumentVariant::kUInt64;
    case 11: return VhTInstrumentVariant::kFloat;
    case 13: return VhTInstrumentVariant::kBool;
    default: return VhTInstrumentVariant::kDouble;  // 0, 12 and unknown codes: 8-byte double
  }
}

int VariantCodeSize(std::int32_t variant_code) {
  switch (variant_code) {
    case 0: case 1: case 12: return 1;
    case 2: case 3: return 2;
    case 4: case 5: case 8: case 9: return 4;
    default: return 8;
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
  for (std::uint8_t code : wire_type_codes) {
    type_codes_.push_back(code);
    variant_codes_.push_back(VariantCodeFromWireType(code));
    sizes_.push_back(VariantCodeSize(variant_codes_.back()));
  }
  const std::size_t instruments = type_codes_.size();
  for (Assembly& a : assembly_) {
    // Four floats of padding: the fill reads a body's floats four at a time.
    a.capacity = bodies_ * KTNI_FLOATS_PER_BODY;
    a.floats.resize(static_cast<std::size_t>(a.capacity) + 4);
  }
  assembly_[3].instrument_slots.resize(instruments * KTNI_INSTRUMENT_SLOT_SIZE);
}

VhCUdpBroadcastReceiver::~VhCUdpBroadcastReceiver() {
  queue_.Stop();
  if (!socket_.IsOpen()) return;
  counters_.kernel_drops = queue_.KernelDrops();
  ReportLosses(true);
  const VhTReceiverCounters& c = counters_;
  kt::Logf(kt::LogLevel::kInfo, "Wirefeed",
           "animation receiver on port %d: %llu datagrams, %llu frames; rejected %llu, out of "
           "order %llu, duplicates %llu, incomplete frames %llu, foreign %llu, oversize %llu, "
           "empty %llu, kernel drops %llu, skipped frame numbers %llu",
           socket_.Port(), static_cast<unsigned long long>(c.datagrams),
           static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.rejected),
           static_cast<unsigned long long>(c.out_of_order),
           static_cast<unsigned long long>(c.duplicates),
           static_cast<unsigned long long>(c.incomplete_frames),
           static_cast<unsigned long long>(c.foreign), static_cast<unsigned long long>(c.truncated),
           static_cast<unsigned long long>(c.empty),
           static_cast<unsigned long long>(c.kernel_drops),
           static_cast<unsigned long long>(c.skipped_frame_numbers));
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
  const int restart = restart_;
  restart_ = 0;
  return restart;
}

int VhCUdpBroadcastReceiver::GetSimulationData(VhCSimulationDataFrame* frame) {
  if (!frame) return 0;
  int result = 0;
  VhCDatagramQueue::Datagram d;
  while (queue_.Front(&d)) {
    const bool oversize = d.oversize;
    const bool foreign = expected_source_ != 0 && d.source != expected_source_;
    int parsed = 0;
    if (oversize) {
      ++counters_.truncated;
    } else if (d.length == 0) {  // an empty datagram carries nothing
      ++counters_.empty;
    } else if (foreign) {
      ++counters_.foreign;
    } else {
      parsed = ParseDatagram(d.data, d.length, frame);
    }
    queue_.Pop();
    // An oversize datagram ends the call; it is lost, never read cut short.
    if (oversize) break;
    if (parsed == kCompleted) {
      result = 1;
      break;
    }
  }
  counters_.kernel_drops = queue_.KernelDrops();
  if (counters_.skipped_frame_numbers != reported_lost_) ReportLosses(false);
  return result;
}

void VhCUdpBroadcastReceiver::ReportLosses(bool final) {
  const std::uint64_t lost = counters_.skipped_frame_numbers;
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
           socket_.Port(), text.c_str(), static_cast<unsigned long long>(counters_.kernel_drops),
           static_cast<unsigned long long>(counters_.incomplete_frames));
  kt::host::ApplicationVariables::Instance().Set(kDataLossVariable, text);
}

int VhCUdpBroadcastReceiver::ParseDatagram(const std::uint8_t* data, int length,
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
    ++counters_.frames;
    const std::int64_t number = KTNILoad<std::int32_t>(data);
    if (last_completed_frame_number_ >= 0 && number > last_completed_frame_number_ + 1) {
      counters_.skipped_frame_numbers +=
          static_cast<std::uint64_t>(number - last_completed_frame_number_ - 1);
    }
    last_completed_frame_number_ = number;
  }
  return result;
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

double VhCUdpBroadcastReceiver::FrameTime(double time_stamp, double time_base,
                                          bool has_time_base) {
  if (!has_time_base) return time_stamp;
  if (time_base > largest_time_base_) {
    largest_time_base_ = time_base;
    restart_ = 1;
  }
  return time_stamp - largest_time_base_;
}

void VhCUdpBroadcastReceiver::Abandon(Assembly& a) {
  if (a.float_count > 0 || a.instrument_count > 0) ++counters_.incomplete_frames;
  a.Empty();
}

int VhCUdpBroadcastReceiver::PackedSize(int first, int count) const {
  int bytes = 0;
  for (int i = first; i < first + count; ++i) bytes += sizes_[static_cast<std::size_t>(i)];
  return bytes;
}

int VhCUdpBroadcastReceiver::ReadVersion1To3(const std::uint8_t* data, int length, int version,
                                             VhCSimulationDataFrame* frame) {
  Assembly& a = assembly_[version - 1];
  const bool has_time_base = version > 1;
  const int header_size = has_time_base ? KTNI_ANIMATION_HEADER_SIZE_V2 : KTNI_ANIMATION_HEADER_SIZE_V1;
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
    Fill(frame, a.floats.data(), payload + 4 * count, false, true, time());
    a.Empty();
    return kCompleted;
  }
  // 2. A first fragment starts a new frame.
  if (h.first == 0) Abandon(a);
  // 3. Continue the frame in progress.
  if (a.float_count > 0) {
    if (h.frame_number == a.frame_number && h.time_stamp == a.time_stamp &&
        h.first == a.last + 1 && a.float_count + count <= a.capacity) {
      a.first = h.first;
      a.last = h.last;
      std::memcpy(a.floats.data() + a.float_count, payload, static_cast<std::size_t>(count) * 4);
      a.float_count += count;
      if (a.float_count == a.capacity) {
        // Fragmented frames of these versions carry no instrument values: poses only.
        Fill(frame, a.floats.data(), nullptr, false, false, time());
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
    return kAccepted;
  }
  // 5. Out of order.
  ++counters_.out_of_order;
  if (version < 3) Abandon(a);
  return kRejected;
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
  std::memcpy(a.floats.data() + a.float_count, payload, static_cast<std::size_t>(float_count) * 4);
  a.float_count += float_count;
  const std::uint8_t* value = payload + 4 * float_count;
  for (int k = 0; k < values; ++k) {
    const std::size_t slot = static_cast<std::size_t>(a.instrument_count) * KTNI_INSTRUMENT_SLOT_SIZE;
    const int size = sizes_[static_cast<std::size_t>(a.instrument_count)];
    std::memset(a.instrument_slots.data() + slot, 0, KTNI_INSTRUMENT_SLOT_SIZE);
    std::memcpy(a.instrument_slots.data() + slot, value, static_cast<std::size_t>(size));
    value += size;
    ++a.instrument_count;
  }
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
    Fill(frame, a.floats.data(), a.instrument_slots.data(), true, true, time());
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
      return kRejected;
    }
    store_header();
    if (!AddToAssembly4(a, payload, count, values, payload_bytes)) {
      ++counters_.rejected;
      a.Empty();
      return kRejected;
    }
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

void VhCUdpBroadcastReceiver::Fill(VhCSimulationDataFrame* frame, const float* floats,
                                   const std::uint8_t* values, bool slots, bool with_instruments,
                                   double time) {
  frame->SetTimestamp(time);
  const int instruments = with_instruments ? static_cast<int>(type_codes_.size()) : 0;
  const int needed = bodies_ + instruments;
  if (frame->GetCount() == 0) frame->Reserve(static_cast<std::size_t>(needed));  // one block
  while (static_cast<int>(frame->GetCount()) < needed) frame->EmplaceTail();
  // The samples lie in one block when the frame was filled here first (Reserve above): then
  // they are walked as an array, without an index computation per sample.
  VhCSimulationData* samples = frame->ContiguousRange(0, static_cast<std::size_t>(needed));
  for (int i = 0; i < bodies_; ++i) {
    VhCSimulationData* sample = samples ? samples + i : frame->GetAtIndex(i);
    const float* p = floats + static_cast<std::size_t>(i) * KTNI_FLOATS_PER_BODY;
    VhCSimulationData::MatrixRow* m = sample->GetMatrix4x4();
#if defined(__SSE__)
    // The 12 floats are four columns of three: load each column with the float after it (the
    // next body's, or the padding after the last body), transpose, store the rows. The values
    // are only moved, so every bit stays as it came.
    __m128 c0 = _mm_loadu_ps(p), c1 = _mm_loadu_ps(p + 3), c2 = _mm_loadu_ps(p + 6),
           c3 = _mm_loadu_ps(p + 9);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(m[0], c0);
    _mm_storeu_ps(m[1], c1);
    _mm_storeu_ps(m[2], c2);
    _mm_storeu_ps(m[3], _mm_setzero_ps());  // the bottom row, M[3][3] included, is 0
#else
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = p[3 * c + r];
      m[r][3] = p[9 + r];
    }
    for (int c = 0; c < 4; ++c) m[3][c] = 0.0f;  // the bottom row, M[3][3] included, is 0
#endif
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
    (samples ? samples + bodies_ + k : frame->GetAtIndex(bodies_ + k))->setInstrumentValue(value);
  }
}

}  // namespace Wirefeed
