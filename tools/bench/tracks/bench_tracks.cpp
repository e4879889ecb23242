// Scrubbing recorded tracks: the user drags the replay slider, and every single replay step asks
// the track manager for the tracks' frames at a random time (AppendTrackFramesForStep: the
// replay table is rebuilt, every buffer's cursor goes back to its oldest frame, then each track
// looks its frame up). Ten tracks of a million frames 1 ms apart, against a bare binary search
// (std::lower_bound) on the same stamps of every track.
//   bench_tracks [google benchmark options]
// Prints at the end: name value baseline ratio goal-met (goal: at most twice the bare search).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "feedcore/simulation_data_frames.h"
#include "feedcore/simulation_data_tracker.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "reelfeed.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/scene.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/navigator_install.h"

namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataFrames;
using SimulationDataPoints::VhCSimulationDataTracker;

constexpr int kTracks = 10;
constexpr std::uint32_t kFrames = 1000000;
constexpr double kStep = 0.001;

std::unique_ptr<VhCSimulationDataFrames> Buffer() {
  auto buffer = std::make_unique<VhCSimulationDataFrames>(0);
  for (std::uint32_t n = 0; n < kFrames; ++n) {
    auto frame = std::make_unique<VhCSimulationDataFrame>();
    frame->SetTimestamp(n * kStep);
    std::uint32_t id = 0;
    buffer->Append(std::move(frame), id);
  }
  buffer->SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
  buffer->SetTimestampSupport(1);
  return buffer;
}

// A stand-in host with a scene document, a manager with ten simulation tracks and a live point
// whose buffer is track safe.
struct Setup {
  kt::com::ComPtr<IAttributeModel> model;
  std::unique_ptr<VhCScenoramaDocument> document;
  std::unique_ptr<VhCTrackManager> manager;
  std::unique_ptr<Reelfeed::VhCReelfeed> live;
  std::vector<std::vector<double>> stamps;
  double give_id_ms = 0.0;  // all tracks' SetFrameBuffer

  Setup() {
    kt::host::ResetHost();
    GetScenoramaMessageHandler()->Initialize(nullptr);
    CLSID clsid{};
    if (CLSIDFromProgID("Varnholt.AttributeModel", &clsid) != S_OK ||
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IAttributeModel::kIid, model.PutVoid()) !=
            S_OK) {
      std::fprintf(stderr, "no attribute model\n");
      std::exit(1);
    }
    kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    kt::host::PublishDataPointBufferSettings()->GetBufferSettings(settings.Put());
    settings->put_MaxTracks(kTracks);
    (void)GetScenoramaApp();
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    document = std::make_unique<VhCScenoramaDocument>();
    manager = std::make_unique<VhCTrackManager>(document.get(), nullptr, 2000000000, nullptr);
    for (int k = 0; k < kTracks; ++k) {
      std::int32_t index = -1;
      std::int32_t error = 0;
      VhCTrack* track =
          manager->CreateTrack("T" + std::to_string(k), "", 0.0, 0, false, index, 1, 0, error);
      if (track == nullptr) {
        std::fprintf(stderr, "track %d not made (%d)\n", k, error);
        std::exit(1);
      }
      std::unique_ptr<VhCSimulationDataFrames> buffer = Buffer();
      // A buffer that becomes a track's gives its frames the track's id: timed for the record.
      const auto start = std::chrono::steady_clock::now();
      track->SetFrameBuffer(std::move(buffer));
      give_id_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count();
      std::vector<double> s;
      s.reserve(kFrames);
      for (const auto* frame : track->GetFrameBuffer()->GetFrameList()) {
        s.push_back(frame->GetTimestamp());
      }
      stamps.push_back(std::move(s));
    }
    live = std::make_unique<Reelfeed::VhCReelfeed>();
  }
};

Setup& TheSetup() {
  static Setup* setup = new Setup;
  return *setup;
}

// A live point whose buffer says "track safe" (the step checks the replayed buffer's safety).
class SafePoint : public Reelfeed::VhCReelfeed {
 public:
  SafePoint() {
    auto frame = std::make_unique<VhCSimulationDataFrame>();
    frame->SetTimestamp(0.0);
    std::uint32_t id = 0;
    GetFrameBuffer()->Append(std::move(frame), id);
    GetFrameBuffer()->SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
  }
};

// 4096 random times over the tracks (the benchmark plays them over and over, as a slider dragged
// back and forth over the tracks); other seeds and counts give other times.
std::vector<double> RandomTimes(std::uint32_t seed = 12345, std::size_t n = 4096) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> time(0.0, (kFrames - 1) * kStep);
  std::vector<double> times(n);
  for (double& t : times) t = time(random);
  return times;
}

double g_step_ns = 0.0;
double g_search_ns = 0.0;

void BM_ScrubStep(benchmark::State& state) {
  Setup& setup = TheSetup();
  static SafePoint point;
  const std::vector<double> times = RandomTimes();
  VhCSimulationDataFrame live;
  VhCSimulationDataTracker list;
  std::size_t i = 0;
  for (auto _ : state) {
    list.RemoveAll();
    list.AddTail(&live);
    setup.manager->AppendTrackFramesForStep(&point, times[i++ & 4095], list);
    benchmark::DoNotOptimize(list.GetCount());
  }
  if (list.GetCount() != kTracks + 1) state.SkipWithError("not every track delivered");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubStep)->Unit(benchmark::kMicrosecond);

void BM_BareSearch(benchmark::State& state) {
  Setup& setup = TheSetup();
  const std::vector<double> times = RandomTimes();
  std::size_t i = 0;
  for (auto _ : state) {
    const double t = times[i++ & 4095];
    for (const std::vector<double>& s : setup.stamps) {
      benchmark::DoNotOptimize(std::lower_bound(s.begin(), s.end(), t));
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSearch)->Unit(benchmark::kMicrosecond);

// The time per call of step and of search over the same times in the same order; which of the
// two goes first alternates with the round (each runs with its own data as warm as the other's).
std::pair<double, double> MeasureNs(const std::vector<double>& times, int round,
                                    const std::function<void(double)>& step,
                                    const std::function<void(double)>& search) {
  using Clock = std::chrono::steady_clock;
  const auto run = [&times](const std::function<void(double)>& call) {
    const auto start = Clock::now();
    for (double t : times) call(t);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
           static_cast<double>(times.size());
  };
  if (round % 2 == 0) {
    const double step_ns = run(step);
    return {step_ns, run(search)};
  }
  const double search_ns = run(search);
  return {run(step), search_ns};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Setup& setup = TheSetup();
  SafePoint point;
  VhCSimulationDataFrame live;
  VhCSimulationDataTracker list;
  std::size_t sink = 0;
  const auto step = [&](double t) {
    list.RemoveAll();
    list.AddTail(&live);
    setup.manager->AppendTrackFramesForStep(&point, t, list);
  };
  const auto search = [&](double t) {
    for (const std::vector<double>& s : setup.stamps) {
      sink += static_cast<std::size_t>(std::lower_bound(s.begin(), s.end(), t) - s.begin());
    }
  };
  // Rounds of the two over the same random times in the same order (the host is shared: the
  // medians are reported). The replayed times: the benchmark's 4096 times five
  // times over (a slider dragged back and forth). Fresh times: 20000 times no round used
  // before, so nearly every frame found is found for the first time.
  constexpr int kRounds = 7;
  std::vector<double> replayed;
  for (int n = 0; n < 5; ++n) {
    const std::vector<double> times = RandomTimes();
    replayed.insert(replayed.end(), times.begin(), times.end());
  }
  std::vector<double> steps, searches, fresh_steps, fresh_searches;
  for (int round = 0; round < kRounds; ++round) {
    auto [step_ns, search_ns] = MeasureNs(replayed, round, step, search);
    steps.push_back(step_ns);
    searches.push_back(search_ns);
    std::tie(step_ns, search_ns) = MeasureNs(RandomTimes(1000 + round, 20000), round, step, search);
    fresh_steps.push_back(step_ns);
    fresh_searches.push_back(search_ns);
  }
  benchmark::DoNotOptimize(sink);
  const auto print_rounds = [](const char* name, const std::vector<double>& a,
                               const std::vector<double>& b) {
    std::printf("%s (step / search ns):", name);
    for (std::size_t n = 0; n < a.size(); ++n) std::printf(" %.0f/%.0f", a[n], b[n]);
    std::printf("\n");
  };
  print_rounds("replayed times", steps, searches);
  print_rounds("fresh times", fresh_steps, fresh_searches);
  std::printf("a track's buffer taken over (the track id into its %u frames): %.1f ms\n", kFrames,
              setup.give_id_ms / kTracks);
  g_step_ns = Median(steps);
  g_search_ns = Median(searches);
  const double ratio = g_step_ns / g_search_ns;
  const double fresh_ratio = Median(fresh_steps) / Median(fresh_searches);
  // name value baseline ratio goal-met (goal: at most twice the bare search)
  std::printf("name value baseline ratio goal-met\n");
  std::printf("scrub_step_ns %.0f %.0f %.2f %s\n", g_step_ns, g_search_ns, ratio,
              ratio <= 2.0 ? "yes" : "no");
  std::printf("scrub_step_fresh_times_ns %.0f %.0f %.2f %s\n", Median(fresh_steps),
              Median(fresh_searches), fresh_ratio, fresh_ratio <= 2.0 ? "yes" : "no");
  return 0;
}
