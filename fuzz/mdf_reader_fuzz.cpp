// Feeds arbitrary bytes to the motion data file reader: it must refuse or read them without a
// crash, a hang or an allocation the bytes do not pay for. The heap the read takes at its peak
// is measured (the sanitizer's allocation hooks) and must stay within what the format allows
// per input byte; with a memory limit, within the limit.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "feedcore/simulation_data_frames.h"
#include "mdf_format.h"

namespace {

// Heap bytes an input byte may cost: a one-byte "no data" sample is a whole sample in memory
// (68 bytes), which is the most any byte of the format becomes.
constexpr std::uint64_t kBytesPerInputByte = 72;
// Bookkeeping that does not grow with the input.
constexpr std::uint64_t kFixedBytes = 64 * 1024;

bool g_counting = false;
std::int64_t g_live = 0;
std::int64_t g_peak = 0;

void OnMalloc(const volatile void* p, std::size_t size) {
  if (!g_counting || p == nullptr) return;
  g_live += static_cast<std::int64_t>(size);
  g_peak = std::max(g_peak, g_live);
}
void OnFree(const volatile void* p) {
  if (!g_counting || p == nullptr) return;
  g_live -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

const bool g_hooked = (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), true);

// Reads the bytes into a frame buffer; the heap it took at the peak.
std::int64_t ReadInto(const std::string& bytes, std::uint64_t limit, bool& read,
                      std::uint32_t& frames, Reelfeed::MdfHeader& header) {
  std::istringstream in(bytes);
  g_live = 0;
  g_peak = 0;
  g_counting = true;
  {
    SimulationDataPoints::VhCSimulationDataFrames buffer;
    Reelfeed::MdfBufferSink sink(buffer);
    Reelfeed::MdfReadOptions options;
    options.memory_limit = limit;
    const Reelfeed::MdfReadResult result =
        Reelfeed::ReadMdf(in, bytes.size(), header, &sink, options);
    read = result.Read();
    if (!read && result.error.empty()) __builtin_trap();
    frames = buffer.GetCount();
  }
  g_counting = false;
  return g_peak;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)g_hooked;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool read = false;
  std::uint32_t frames = 0;
  Reelfeed::MdfHeader header;
  // Without a limit: within what the format allows per byte.
  const std::int64_t peak = ReadInto(bytes, 0, read, frames, header);
  const bool read_whole = read;
  if (read && frames != header.frame_count) __builtin_trap();
  if (static_cast<std::uint64_t>(peak) > kBytesPerInputByte * size + kFixedBytes) __builtin_trap();
  // With a limit well below that: the frames stay within it (the names and the read block come
  // on top, each at most a few times the input).
  const std::uint64_t limit = 4 * size + 1024;
  const std::int64_t limited = ReadInto(bytes, limit, read, frames, header);
  if (static_cast<std::uint64_t>(limited) > limit + 10 * size + kFixedBytes) __builtin_trap();
  // The check-only read agrees.
  std::istringstream in(bytes);
  Reelfeed::MdfHeader checked;
  std::string error;
  const bool valid = Reelfeed::ReadMdf(in, size, checked, {}, error);
  if (valid != read_whole || (!valid && error.empty())) __builtin_trap();
  return 0;
}
