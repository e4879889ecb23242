// Frame buffer figures: appending frames of 100 poses and 50 instrument values to an unlimited
// buffer (frames per second, and the bytes each frame costs as measured from the allocator,
// against the raw payload of 64 bytes per sample), and the time lookup over 100,000 frames
// (sequential replay and random jumps).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "feedcore/simulation_data_frames.h"

// ---- allocation counting: every operator new of the process goes through here

namespace {
std::atomic<std::uint64_t> g_allocated_bytes{0};  // requested
std::atomic<std::uint64_t> g_usable_bytes{0};     // as the allocator handed them out
std::atomic<std::uint64_t> g_allocations{0};

void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  g_allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  g_usable_bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhTFrameHandle;
using SimulationDataPoints::VhTInstrumentVariant;

constexpr int kPoses = 100;
constexpr int kInstruments = 50;
constexpr int kSamples = kPoses + kInstruments;
constexpr double kRawBytesPerFrame = kSamples * 64.0;
constexpr int kFramesPerRound = 1000;
constexpr std::uint32_t kLookupFrames = 100000;
constexpr double kFrameStep = 0.001;  // seconds between frames of the lookup buffer

// Appends one frame the way a network data point fills it.
void AppendFrame(VhCSimulationDataFrames& buffer, int n, bool reserve) {
  std::uint32_t id = 0;
  int appendable = 0;
  VhTFrameHandle frame = buffer.GetNewFrameObject(id, appendable, nullptr);
  if (reserve) frame->Reserve(kSamples);
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int i = 0; i < kPoses; ++i) {
    m[0][3] = static_cast<float>(i + n);
    frame->EmplaceTail().SetMatrix4x4(m);
  }
  for (int i = 0; i < kInstruments; ++i) {
    frame->EmplaceTail().setInstrumentValue(VhTInstrumentVariant::FromDouble(i * 0.5 + n));
  }
  frame->SetTimestamp(n * 0.01);
  if (appendable) buffer.Append(std::move(frame), id);
}

struct Footprint {
  double requested_per_frame;
  double usable_per_frame;
  double allocations_per_frame;
};

// Allocator bytes that stay allocated per appended frame.
Footprint MeasureAppend(bool reserve, int frames) {
  auto buffer = std::make_unique<VhCSimulationDataFrames>(0);
  const std::uint64_t bytes0 = g_allocated_bytes.load();
  const std::uint64_t usable0 = g_usable_bytes.load();
  const std::uint64_t count0 = g_allocations.load();
  for (int n = 0; n < frames; ++n) AppendFrame(*buffer, n, reserve);
  Footprint f{};
  f.requested_per_frame = static_cast<double>(g_allocated_bytes.load() - bytes0) / frames;
  f.usable_per_frame = static_cast<double>(g_usable_bytes.load() - usable0) / frames;
  f.allocations_per_frame = static_cast<double>(g_allocations.load() - count0) / frames;
  return f;
}

void BM_AppendFrames(benchmark::State& state) {
  const bool reserve = state.range(0) != 0;
  std::uint64_t bytes = 0;
  std::uint64_t allocations = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto buffer = std::make_unique<VhCSimulationDataFrames>(0);
    const std::uint64_t bytes0 = g_allocated_bytes.load();
    const std::uint64_t count0 = g_allocations.load();
    state.ResumeTiming();
    for (int n = 0; n < kFramesPerRound; ++n) AppendFrame(*buffer, n, reserve);
    state.PauseTiming();
    bytes += g_allocated_bytes.load() - bytes0;
    allocations += g_allocations.load() - count0;
    frames += kFramesPerRound;
    buffer.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["raw/frame"] = kRawBytesPerFrame;
  state.counters["overhead"] =
      static_cast<double>(bytes) / static_cast<double>(frames) / kRawBytesPerFrame;
}
BENCHMARK(BM_AppendFrames)->Arg(1)->Arg(0)->ArgName("reserve")->Unit(benchmark::kMicrosecond);

// A buffer of 100,000 time-stamped frames, 1 ms apart (one sample each: the lookup does not
// look into the samples).
VhCSimulationDataFrames& LookupBuffer() {
  static VhCSimulationDataFrames* buffer = [] {
    auto* b = new VhCSimulationDataFrames(0);
    for (std::uint32_t n = 0; n < kLookupFrames; ++n) {
      std::uint32_t id = 0;
      int appendable = 0;
      VhTFrameHandle frame = b->GetNewFrameObject(id, appendable, nullptr);
      frame->EmplaceTail();
      frame->SetTimestamp(n * kFrameStep);
      b->Append(std::move(frame), id);
    }
    b->SetTimestampSupport(1);
    b->SetRepeat(1);
    return b;
  }();
  return *buffer;
}

// Replay at normal speed: every lookup is one frame later than the one before, wrapping at the
// end of the buffer.
void BM_GetAtTimeSequential(benchmark::State& state) {
  VhCSimulationDataFrames& buffer = LookupBuffer();
  buffer.PrepareForTimeSyncReplay(1, 0);
  const double speed = static_cast<double>(state.range(0));
  double t = 0.0;
  for (auto _ : state) {
    t += kFrameStep * speed;
    benchmark::DoNotOptimize(buffer.GetAtTime(t, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAtTimeSequential)->Arg(1)->Arg(10)->ArgName("speed");

// The user drags the replay slider: every lookup jumps to a random time.
void BM_GetAtTimeRandom(benchmark::State& state) {
  VhCSimulationDataFrames& buffer = LookupBuffer();
  buffer.PrepareForTimeSyncReplay(1, 0);
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> time(0.0, buffer.ComputeLatestTime());
  std::vector<double> times(4096);
  for (double& t : times) t = time(random);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.GetAtTime(times[i++ & 4095], 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAtTimeRandom)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Memory per frame, measured once outside the timed loops.
  const Footprint reserved = MeasureAppend(true, 2000);
  const Footprint grown = MeasureAppend(false, 2000);
  std::printf("\nframe of %d poses + %d instrument values, raw payload %.0f bytes\n", kPoses,
              kInstruments, kRawBytesPerFrame);
  std::printf(
      "  with Reserve:    %.0f bytes requested, %.0f bytes from the allocator, "
      "%.2f allocations per frame\n",
      reserved.requested_per_frame, reserved.usable_per_frame, reserved.allocations_per_frame);
  std::printf(
      "  without Reserve: %.0f bytes requested, %.0f bytes from the allocator, "
      "%.2f allocations per frame\n",
      grown.requested_per_frame, grown.usable_per_frame, grown.allocations_per_frame);
  // name value baseline ratio goal-met (goal: at most 25% above the raw payload)
  const double ratio = reserved.usable_per_frame / kRawBytesPerFrame;
  std::printf("bytes_per_frame %.0f %.0f %.3f %s\n", reserved.usable_per_frame, kRawBytesPerFrame,
              ratio, ratio <= 1.25 ? "yes" : "no");

  // Handing a recording on (the auto-update track taking the live buffer at a stop): 60,000
  // frames (60 s at 1 kHz) shared against a deep copy of the same buffer. The frames hold 150
  // samples here; the share's cost does not grow with them, the copy's does (a 500-body frame
  // holds 560).
  constexpr int kHandOverFrames = 60000;
  VhCSimulationDataFrames live(0);
  for (int n = 0; n < kHandOverFrames; ++n) AppendFrame(live, n, true);
  const auto time_ms = [](auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  VhCSimulationDataFrames copied;
  const double copy_ms = time_ms([&] { copied = live; });
  copied.ResetBuffer();
  VhCSimulationDataFrames shared;
  const std::uint64_t share_bytes0 = g_usable_bytes.load();
  const std::uint64_t share_count0 = g_allocations.load();
  const double share_ms = time_ms([&] { shared.ShareFramesOf(live); });
  std::printf("\nhand-over of %d frames: shared in %.1f ms (%.0f bytes, %.2f allocations per "
              "frame), copied in %.1f ms\n",
              kHandOverFrames, share_ms,
              static_cast<double>(g_usable_bytes.load() - share_bytes0) / kHandOverFrames,
              static_cast<double>(g_allocations.load() - share_count0) / kHandOverFrames, copy_ms);
  // name value baseline ratio goal-met (goal: the 60 s recording handed on within 50 ms)
  std::printf("hand_over_60000_frames_ms %.1f %.1f %.3f %s\n", share_ms, copy_ms,
              share_ms / copy_ms, share_ms <= 50.0 ? "yes" : "no");
  return 0;
}
