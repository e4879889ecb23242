// Frame time of RenderFrame (the component's composite viewer with its renderer) for 1, 100 and
// 1000 moving bodies, against a bare single-threaded osgViewer::Viewer that renders the same
// scene graph in the same process. Both draw into 256 x 256 pbuffers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgViewer/Viewer>
#include <string>

#include "scenorama/render/graphics_context.h"
#include "scenorama/render/viewer.h"

namespace {

constexpr int kSize = 256;

// N bodies on a grid, each a MatrixTransform over one shared box.
struct Bodies {
  explicit Bodies(int n) {
    root = new osg::Group;
    osg::ref_ptr<osg::Geode> box = new osg::Geode;
    box->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f)));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
      osg::ref_ptr<osg::MatrixTransform> body = new osg::MatrixTransform;
      body->addChild(box.get());
      bodies.push_back(body);
      origins.emplace_back(static_cast<float>(i % side) - side / 2.0f,
                           static_cast<float>(i / side) - side / 2.0f, 0.0f);
      root->addChild(body.get());
    }
    spread = static_cast<double>(side);
  }
  // Moves every body a little, as a data step does.
  void Move() {
    step += 0.01;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      bodies[i]->setMatrix(
          osg::Matrixd::rotate(step + static_cast<double>(i), osg::Vec3d(0, 0, 1)) *
          osg::Matrixd::translate(origins[i] + osg::Vec3f(0, 0, std::sin(step))));
    }
  }
  void Aim(osg::Camera* camera) const {
    camera->setViewMatrixAsLookAt(osg::Vec3d(0, -1.5 * spread - 3, spread + 2), osg::Vec3d(),
                                  osg::Vec3d(0, 0, 1));
    camera->setProjectionMatrixAsPerspective(60.0, 1.0, 0.1, 1000.0);
  }
  osg::ref_ptr<osg::Group> root;
  std::vector<osg::ref_ptr<osg::MatrixTransform>> bodies;
  std::vector<osg::Vec3f> origins;
  double spread = 1.0;
  double step = 0.0;
};

// The component's viewer with one pane view, as the idle loop renders it.
struct OwnViewer {
  explicit OwnViewer(osg::Node* scene, const Bodies& bodies) {
    kt::render::SetOffscreenRendering(true);
    InitViewer();
    CreateSharedGraphicsContext(nullptr);
    view = CreateOsgView(nullptr, {0, 0, kSize, kSize});
    ok = view->getCamera()->getGraphicsContext() != nullptr;
    if (!ok) return;
    bodies.Aim(view->getCamera());
    view->setSceneData(scene);
    AddViewToViewer(view.get());
    for (int i = 0; i < 20; ++i) RenderFrame();  // realise, compile, warm up
  }
  ~OwnViewer() { ShutdownViewer(); }
  osg::ref_ptr<osgViewer::View> view;
  bool ok = false;
};

// A bare single-threaded library viewer on a pbuffer of the same size.
struct BareViewer {
  explicit BareViewer(osg::Node* scene, const Bodies& bodies) {
    viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    kt::render::ContextRequest request;
    request.rect = {0, 0, kSize, kSize};
    request.pbuffer = true;
    osg::ref_ptr<osg::GraphicsContext> context = kt::render::CreateContext(request);
    ok = context.valid();
    if (!ok) return;
    viewer->getCamera()->setGraphicsContext(context.get());
    viewer->getCamera()->setViewport(0, 0, kSize, kSize);
    viewer->getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    bodies.Aim(viewer->getCamera());
    viewer->setSceneData(scene);
    for (int i = 0; i < 20; ++i) viewer->frame();
  }
  osg::ref_ptr<osgViewer::Viewer> viewer;
  bool ok = false;
};

constexpr const char* kNoContext = "no graphics context (run under a display, e.g. xvfb-run)";

void BM_RenderFrame(benchmark::State& state) {
  Bodies bodies(static_cast<int>(state.range(0)));
  OwnViewer own(bodies.root.get(), bodies);
  if (!own.ok) return state.SkipWithError(kNoContext);
  for (auto _ : state) {
    bodies.Move();
    RenderFrame();
  }
}

void BM_BareViewer(benchmark::State& state) {
  Bodies bodies(static_cast<int>(state.range(0)));
  BareViewer bare(bodies.root.get(), bodies);
  if (!bare.ok) return state.SkipWithError(kNoContext);
  for (auto _ : state) {
    bodies.Move();
    bare.viewer->frame();
  }
}

// Both viewers render the same scene graph, frame by frame in turn, so that the load of the
// machine falls on both alike; the counters give each one's mean frame time and their ratio.
void BM_Ratio(benchmark::State& state) {
  Bodies bodies(static_cast<int>(state.range(0)));
  BareViewer bare(bodies.root.get(), bodies);
  OwnViewer own(bodies.root.get(), bodies);
  if (!own.ok || !bare.ok) return state.SkipWithError(kNoContext);
  using Clock = std::chrono::steady_clock;
  double own_s = 0.0, bare_s = 0.0;
  for (auto _ : state) {
    bodies.Move();
    const auto t0 = Clock::now();
    RenderFrame();
    const auto t1 = Clock::now();
    bodies.Move();
    const auto t2 = Clock::now();
    bare.viewer->frame();
    const auto t3 = Clock::now();
    own_s += std::chrono::duration<double>(t1 - t0).count();
    bare_s += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["own_us"] = own_s / n * 1e6;
  state.counters["bare_us"] = bare_s / n * 1e6;
  state.counters["ratio"] = bare_s > 0 ? own_s / bare_s : 0.0;
}

BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareViewer)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratio)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keeps the real time per iteration of each run for the ratio lines.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      const auto counter = [&run](const char* name) {
        auto it = run.counters.find(name);
        return it != run.counters.end() ? static_cast<double>(it->second) : 0.0;
      };
      if (run.benchmark_name().rfind("BM_Ratio/", 0) == 0) {
        const std::string rest = run.benchmark_name().substr(9);
        ratios[std::stoi(rest.substr(0, rest.find('/')))] = {counter("own_us"), counter("bare_us")};
      }
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
  }
  std::map<int, std::pair<double, double>> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // name value baseline ratio goal-met (goal: RenderFrame at most 10% above the bare viewer)
  std::printf("\n");
  for (const auto& [bodies, times] : reporter.ratios) {
    const auto [own, bare] = times;
    if (bare <= 0) continue;
    const double ratio = own / bare;
    std::printf("render_frame_us_%d_bodies %.1f %.1f %.3f %s\n", bodies, own, bare, ratio,
                ratio <= 1.10 ? "yes" : "no");
  }
  return 0;
}
