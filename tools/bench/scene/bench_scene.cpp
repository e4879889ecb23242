// Posing movable bodies, against a baseline measured in the same run:
//
// For N = 100, 1000 and 10000 bodies, one frame: every body takes its pose sample
// (VhC3DMovableBody::SetFrameFromSample: the transposition into the row-vector matrix, (3, 3)
// forced to 1, centre matrix x frame matrix, the node's setMatrix), against a bare loop that
// transposes the same samples and calls setMatrix on N osg::MatrixTransforms. Each side runs
// in rounds that alternate which goes first; the figure is the fastest round of each.
//
// A second baseline, reported without a goal: the bare loop that also multiplies by the centre
// matrix, as every body must.
//
// The last lines are "name value baseline ratio goal-met" (goal: ratio <= 1.5).
//   bench_scene [--rounds N] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_options.h"
#include "kt/attributemodel/model.h"
#include "kt/host/host.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"

namespace {

using Clock = std::chrono::steady_clock;

using Host = kt::bench::HostModel;

// One body's pose sample as a frame holds it: four rows of four floats.
struct Sample {
  float m[4][4];
  const float* operator[](std::size_t row) const { return m[row]; }
};

std::vector<Sample> Samples(int n, int frame) {
  std::vector<Sample> samples(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = 0.01f * static_cast<float>(i + frame);
    const float c = std::cos(a);
    const float s = std::sin(a);
    samples[static_cast<std::size_t>(i)] = {{{c, -s, 0, static_cast<float>(i)},
                                             {s, c, 0, static_cast<float>(frame)},
                                             {0, 0, 1, 0.5f},
                                             {0, 0, 0, 0}}};
  }
  return samples;
}

struct Scene {
  explicit Scene(int n) {
    root = new osg::Group;
    box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f)));
    bodies = new VhCMovableBodies(nullptr, root.get(), "bodies");
    for (int i = 0; i < n; ++i) {
      auto* body = new VhC3DMovableBody(nullptr, bodies, "Body" + std::to_string(i), "",
                                        osg::Matrixd::identity(), 1, box.get(), "");
      body->ConnectToStream(i, "");
      list.push_back(body);
      osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
      transform->setDataVariance(osg::Object::DYNAMIC);
      transform->addChild(box.get());
      bare_root->addChild(transform.get());
      bare.push_back(transform.get());
    }
  }
  ~Scene() { bodies->Release(); }
  osg::ref_ptr<osg::Group> root;
  osg::ref_ptr<osg::Group> bare_root = new osg::Group;
  osg::ref_ptr<osg::Geode> box;
  VhCMovableBodies* bodies = nullptr;
  std::vector<VhC3DMovableBody*> list;
  std::vector<osg::MatrixTransform*> bare;
};

// The body takes the sample where the frame holds it, as the bare loop reads it (a copy into a
// local array first would only add the copy's stores and stall the loads after them).
template <typename Samples>
void PoseBodies(Scene& scene, const Samples& samples) {
  for (std::size_t i = 0; i < scene.list.size(); ++i) {
    scene.list[i]->SetFrameFromSample(samples[i].m);
  }
}

template <typename Samples>
void PoseBare(Scene& scene, const Samples& samples) {
  for (std::size_t i = 0; i < scene.bare.size(); ++i) {
    const auto& s = samples[i];
    osg::Matrixd m;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c)
        m(r, c) = s[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
    }
    scene.bare[i]->setMatrix(m);
  }
}

// The bare loop with the product every body needs: the centre matrix (the default quarter turn
// about X) times the transposed sample.
template <typename Samples>
void PoseBareWithCentre(Scene& scene, const Samples& samples, const osg::Matrixd& centre) {
  for (std::size_t i = 0; i < scene.bare.size(); ++i) {
    const auto& s = samples[i];
    osg::Matrixd m;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c)
        m(r, c) = s[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
    }
    scene.bare[i]->setMatrix(centre * m);
  }
}

double NanosPerBody(Clock::duration d, int n, int frames) {
  return std::chrono::duration<double, std::nano>(d).count() / (static_cast<double>(n) * frames);
}

void BM_PoseMovableBodies(benchmark::State& state) {
  Host host;
  Scene scene(static_cast<int>(state.range(0)));
  const auto samples = Samples(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) PoseBodies(scene, samples);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PoseMovableBodies)->Arg(1000);

void BM_BareSetMatrix(benchmark::State& state) {
  Host host;
  Scene scene(static_cast<int>(state.range(0)));
  const auto samples = Samples(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) PoseBare(scene, samples);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSetMatrix)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 9);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  std::printf("name value baseline ratio goal-met\n");
  for (const int n : {100, 1000, 10000}) {
    Host host;
    Scene scene(n);
    const int frames = std::max(10, 200000 / n);
    std::vector<std::vector<Sample>> sequence;
    for (int f = 0; f < 8; ++f) sequence.push_back(Samples(n, f));
    const osg::Matrixd centre = scene.list.front()->GetCenterMatrix();
    // Sides: 0 the bodies, 1 the bare loop, 2 the bare loop with the centre product; the order
    // turns with every round.
    Clock::duration best[3] = {Clock::duration::max(), Clock::duration::max(),
                               Clock::duration::max()};
    for (int round = 0; round < rounds; ++round) {
      for (int step = 0; step < 3; ++step) {
        const int side = (step + round) % 3;
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < frames; ++f) {
          const auto& samples = sequence[static_cast<std::size_t>(f % 8)];
          if (side == 0) {
            PoseBodies(scene, samples);
          } else if (side == 1) {
            PoseBare(scene, samples);
          } else {
            PoseBareWithCentre(scene, samples, centre);
          }
        }
        best[side] = std::min(best[side], Clock::now() - start);
      }
    }
    const double value = NanosPerBody(best[0], n, frames);
    const double baseline = NanosPerBody(best[1], n, frames);
    const double with_centre = NanosPerBody(best[2], n, frames);
    const double ratio = value / baseline;
    std::printf("pose_ns_per_body_%d_vs_bare_set_matrix %.1f %.1f %.3f %s\n", n, value, baseline,
                ratio, ratio <= 1.5 ? "yes" : "no");
    std::printf("pose_ns_per_body_%d_vs_bare_centre_product %.1f %.1f %.3f -\n", n, value,
                with_centre, value / with_centre);
  }
  return 0;
}
