// Placement writes of automation clients, against a baseline measured in the same run:
//
// For N = 10000 movable bodies, each write `PositionX` through the body's automation object
// (IKtMovableObject::put_PositionX: the range check, the body's setter, the copy of the model's
// "position" tuple with the element set and its SetValue, the host selection of the body),
// against the body's own setter plus the same model write done directly. A second baseline,
// reported without a goal, adds the host selection to the direct path. Each side runs in rounds
// that alternate which goes first; the figure is the fastest round of each, in the thread's CPU
// time (a machine shared with builds preempts the wall clock, not the work).
//
// The last lines are "name value baseline ratio goal-met" (goal: ratio <= 2).
//   bench_automation [--rounds N] [--bodies N] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_options.h"
#include "kt/attributemodel/model.h"
#include "kt/host/host.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/automation/scene_objects.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"

namespace {

// The calling thread's CPU time.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec));
  }
};

using Host = kt::bench::HostModel;

struct Scene {
  explicit Scene(int n) {
    root = new osg::Group;
    box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f)));
    bodies = new VhCMovableBodies(nullptr, root.get(), "bodies");
    for (int i = 0; i < n; ++i) {
      auto* body = new VhC3DMovableBody(nullptr, bodies, "Body" + std::to_string(i), "",
                                        osg::Matrixd::identity(), 1, box.get(), "");
      list.push_back(body);
      auto object = VhIKtMovableObjectImpl::Create();
      object->SetBody(body);
      objects.push_back(object);
    }
  }
  ~Scene() {
    objects.clear();
    bodies->Release();
  }
  osg::ref_ptr<osg::Group> root;
  osg::ref_ptr<osg::Geode> box;
  VhCMovableBodies* bodies = nullptr;
  std::vector<VhC3DMovableBody*> list;
  std::vector<kt::com::ComPtr<VhIKtMovableObjectImpl>> objects;
};

double Value(int i, int pass) { return 0.25 * static_cast<double>((i + pass) % 97); }

void WriteThroughObjects(Scene& scene, int pass) {
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    scene.objects[i]->put_PositionX(Value(static_cast<int>(i), pass));
  }
}

// The body's setter and the model write the automation object makes, done directly.
void WriteDirect(Scene& scene, int pass, IAttributeModel* select_in) {
  for (std::size_t i = 0; i < scene.list.size(); ++i) {
    VhC3DMovableBody* body = scene.list[i];
    const float v = static_cast<float>(Value(static_cast<int>(i), pass));
    body->SetCenterTranslationX(v);
    kt::com::ComPtr<IModelObject> object = body->GetModelObject();
    kt::com::ComPtr<IModelAttribute> attribute =
        scenorama::access::GetAttribute(object.Get(), "position");
    osg::Vec3f tuple = VhCSafeArrayValue(scenorama::access::GetValue(attribute.Get())).GetFloat3();
    tuple[0] = v;
    scenorama::access::SetValue(
        attribute.Get(),
        kt::com::Variant(kt::com::SafeArray::FromFloats({tuple[0], tuple[1], tuple[2]})));
    if (select_in != nullptr) scenorama::access::SelectObjects(select_in, {body->GetId()});
  }
}

double NanosPerWrite(Clock::duration d, std::size_t n, int passes) {
  return std::chrono::duration<double, std::nano>(d).count() /
         (static_cast<double>(n) * passes);
}

void BM_PlacementThroughObject(benchmark::State& state) {
  Host host;
  Scene scene(static_cast<int>(state.range(0)));
  int pass = 0;
  for (auto _ : state) WriteThroughObjects(scene, ++pass);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlacementThroughObject)->Arg(1000);

void BM_PlacementDirect(benchmark::State& state) {
  Host host;
  Scene scene(static_cast<int>(state.range(0)));
  int pass = 0;
  for (auto _ : state) WriteDirect(scene, ++pass, nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlacementDirect)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 7);
  const int n = kt::bench::TakeIntOption(argc, argv, "--bodies", 10000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  Host host;
  Scene scene(n);
  const int passes = 3;
  // Sides: 0 through the objects, 1 direct, 2 direct with the selection; the order turns with
  // every round.
  Clock::duration best[3] = {Clock::duration::max(), Clock::duration::max(),
                             Clock::duration::max()};
  int pass = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < 3; ++step) {
      const int side = (step + round) % 3;
      const Clock::time_point start = Clock::now();
      for (int p = 0; p < passes; ++p) {
        ++pass;
        if (side == 0) {
          WriteThroughObjects(scene, pass);
        } else {
          WriteDirect(scene, pass, side == 2 ? host.model.Get() : nullptr);
        }
      }
      best[side] = std::min(best[side], Clock::now() - start);
    }
  }
  const double value = NanosPerWrite(best[0], scene.list.size(), passes);
  const double direct = NanosPerWrite(best[1], scene.list.size(), passes);
  const double with_selection = NanosPerWrite(best[2], scene.list.size(), passes);
  std::printf("name value baseline ratio goal-met\n");
  std::printf("placement_ns_per_write_%d_bodies_vs_setter_and_model_write %.1f %.1f %.3f %s\n", n,
              value, direct, value / direct, value / direct <= 2.0 ? "yes" : "no");
  std::printf("placement_ns_per_write_%d_bodies_vs_direct_with_selection %.1f %.1f %.3f -\n", n,
              value, with_selection, value / with_selection);
  return 0;
}
