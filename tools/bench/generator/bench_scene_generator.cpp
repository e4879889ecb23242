// The scene generator in scenes of 1,000 and 10,000 static bodies:
//
// - add: AddObjectToScene of a new body under a new id (the id check, the body with its model
//   from the asset manager's cache, its data-model object), measured over 200 adds into the full
//   scene; the bodies are deleted again between rounds;
// - lookup: SetObjectParent of a body onto the top of its collection where it already is (the
//   lookup by id of child and parent, nothing moves), for 1,000 bodies spread evenly over the
//   scene, each looked up once per round.
//
// The caches are evicted before each timed loop, as the rendering of a frame does between two
// calls of a script; so both scene sizes are measured cold. Each figure is the fastest of several
// rounds, in nanoseconds per call. The last lines are
// "name value baseline ratio goal-met": value the 10,000-body scene, baseline the 1,000-body
// scene, goal: ratio <= 2 (the time per call grows at most twice for ten times the bodies).
//   bench_scene_generator [--rounds N] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_options.h"
#include "kt/attributemodel/model.h"
#include "kt/host/host.h"
#include "kt/host/object_library.h"
#include "scenorama/access/object_library.h"
#include "scenorama/automation/scene_generator.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/component_kinds.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/ports.h"
#include "scenorama/ui/navigator_install.h"

namespace {

using Clock = std::chrono::steady_clock;

// A demo model (shared through the asset manager's cache).
constexpr char kModel[] = "%Customer_Objects%\\sign.wrl";

// The stand-in host, the demo object libraries and a scene document of the component's kinds.
struct Host {
  Host() {
    (void)GetScenoramaApp();
    CoCreateInstance(kt::host::CLSID_ObjectLibraryPaths, nullptr, CLSCTX_ALL, IUnknown::kIid,
                     library.PutVoid());
    source = std::make_unique<scenorama::access::ScopedObjectLibraryServiceSource>(
        [this] { return library; });
    SetSceneKinds(std::make_shared<VhCComponentSceneKinds>());
    scenorama::scene::InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    document = std::make_unique<VhCScenoramaDocument>();
    SetSceneGeneratorDocumentSource([this] { return document.get(); });
    generator = VHIVisualization_SceneGeneratorImpl::Create();
  }
  ~Host() {
    generator.Reset();
    SetSceneGeneratorDocumentSource({});
    document.reset();
    scenorama::shell::SetSceneFactory({});
    SetSceneKinds(nullptr);
    VhCOsgAssetManager::DestroyInstance();
    source.reset();
    library.Reset();
  }
  HRESULT Add(const std::string& id, float x) {
    const SAFEARRAY position = SAFEARRAY::FromFloats({x, 0, 0});
    const SAFEARRAY rotation = SAFEARRAY::FromFloats({0, 0, 0});
    return generator->AddObjectToScene(id, kModel, &position, &rotation, 0);
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) Add("Body" + std::to_string(i), static_cast<float>(i));
  }

  kt::bench::HostModel host_model;  // first made, last gone
  kt::com::ComPtr<IUnknown> library;
  std::unique_ptr<scenorama::access::ScopedObjectLibraryServiceSource> source;
  std::unique_ptr<VhCScenoramaDocument> document;
  kt::com::ComPtr<VHIVisualization_SceneGeneratorImpl> generator;
};

// Evicts the caches, as a frame of rendering does between two calls of a script.
void EvictCaches() {
  static std::vector<unsigned char> buffer(64u << 20);
  for (std::size_t i = 0; i < buffer.size(); i += 64)
    buffer[i] = static_cast<unsigned char>(buffer[i] + 1);
  benchmark::DoNotOptimize(buffer.data());
}

double NanosPerCall(Clock::duration d, int calls) {
  return std::chrono::duration<double, std::nano>(d).count() / calls;
}

struct Figures {
  double add = 0.0;
  double lookup = 0.0;
};

Figures Measure(int n, int rounds) {
  Host host;
  host.Fill(n);
  constexpr int kAdds = 200;
  constexpr int kLookups = 1000;
  std::vector<std::string> ids;
  for (int k = 0; k < kLookups; ++k) ids.push_back("Body" + std::to_string(k * (n / kLookups)));
  Clock::duration best_add = Clock::duration::max();
  Clock::duration best_lookup = Clock::duration::max();
  for (int round = 0; round < rounds; ++round) {
    EvictCaches();
    Clock::time_point start = Clock::now();
    for (int k = 0; k < kAdds; ++k) {
      host.Add("Extra" + std::to_string(round) + "_" + std::to_string(k), 0.5f);
    }
    best_add = std::min(best_add, Clock::now() - start);
    for (int k = 0; k < kAdds; ++k) {
      host.generator->DeleteObject("Extra" + std::to_string(round) + "_" + std::to_string(k));
    }
    EvictCaches();
    start = Clock::now();
    for (const std::string& id : ids) host.generator->SetObjectParent(id, "-1", 0);
    best_lookup = std::min(best_lookup, Clock::now() - start);
  }
  return {NanosPerCall(best_add, kAdds), NanosPerCall(best_lookup, kLookups)};
}

void BM_AddObjectToScene(benchmark::State& state) {
  Host host;
  host.Fill(static_cast<int>(state.range(0)));
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = "Extra" + std::to_string(k++);
    state.ResumeTiming();
    host.Add(id, 0.5f);
  }
}
BENCHMARK(BM_AddObjectToScene)->Arg(1000)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  const Figures small = Measure(1000, rounds);
  const Figures large = Measure(10000, rounds);
  std::printf("name value baseline ratio goal-met\n");
  const struct {
    const char* name;
    double value;
    double baseline;
  } lines[] = {{"generator_add_ns_per_call_10000_vs_1000", large.add, small.add},
               {"generator_lookup_by_id_ns_per_call_10000_vs_1000", large.lookup, small.lookup}};
  for (const auto& line : lines) {
    const double ratio = line.value / line.baseline;
    std::printf("%s %.0f %.0f %.2f %s\n", line.name, line.value, line.baseline, ratio,
                ratio <= 2.0 ? "yes" : "no");
  }
  return 0;
}
