// Rendering figures of the component's viewer, each against a baseline measured in the same run:
//
// 1. RenderFrame (the component's composite viewer with its renderer, one pane view) against a
//    bare single-threaded osgViewer::Viewer on the same scene graph, 1, 100 and 1000 moving
//    bodies, 256 x 256 pbuffers. Under Mesa's llvmpipe the context created second in a process
//    renders faster than the first, so each measurement is a round with two fresh viewers built
//    in one order, the rounds alternate the order, and frames of the two interleave (the one
//    that goes first alternates too). Reported: the mean ratio over all rounds, its spread, and
//    the mean of each order.
// 2. Four pane views of a window (2 x 2 panes of 256 x 256, each pane a context of its own, as
//    the splitter's panes have) against one view of the same window (512 x 512), 100 and 1000
//    bodies, with the time split into cull, draw and the rest of the frame (viewer traversals,
//    context switches and swaps), and the CPU time of the process (every thread, the software
//    rasteriser's too). For reference: one view of a single pane's size, and the four panes
//    drawn into one context of the window's size (a viewport each). Each layout is measured
//    with fresh contexts in every round, the layouts' order rotating; the figures are each
//    layout's fastest round, the one least disturbed by other work on a shared machine.
//    A reference pair draws the same bodies as one instanced draw per view (InstancedBodies:
//    the same picture from one draw call instead of one per body), one view against four
//    panes, to tell the per-draw cost of the driver from its per-vertex and per-triangle work.
// 3. The frame grab of the video export at 640 x 480 and 1280 x 720 against a bare
//    glReadPixels of the same pixels into the same buffer, interleaved; the figure compares the
//    fastest round of each.
// 4. The scene window's four panes (the component's viewer with four pane views of 636 x 355, the
//    panes of kinetra's 1280 x 720 window, a context each sharing the shared context) against a
//    bare osgViewer::CompositeViewer drawing the same four views of the same scene into contexts
//    of the same kind and size, 100 and 1000 bodies; rounds and order as in 1. Goal: 1.10.
//    Figure 2 (four panes against one view) has no goal: under a software rasteriser every view
//    repeats almost all of a view's cost; --windows draws into X11 windows on the display instead
//    of EGL pbuffers, to measure it on a graphics card.
//
// The last lines are "name value baseline ratio goal-met" (goal-met "-" where no goal is set).
// Google Benchmark runs the standalone figures first (BM_RenderFrame, BM_BareViewer); they are
// informative only, since they depend on the order in which contexts were created.
//   bench_render [--rounds N] [--frames N] [--only frame,panes,four,grab] [--bodies 100|1000]
//                [--layouts one_window,four_panes,...] [--windows] [Google Benchmark options]
// --bodies keeps one body count in every figure, --layouts narrows the four-pane figures (for
// profiling one layout); a ratio whose one-view layout was left out reads inf.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Program>
#include <osg/Shader>
#include <osg/ShapeDrawable>
#include <osg/Stats>
#include <osgViewer/Viewer>
#include <string>
#include <vector>

#include "bench_options.h"
#include "scenorama/render/graphics_context.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 256;
constexpr int kWarmUpFrames = 20;
constexpr const char* kNoContext = "no graphics context (run under a display, e.g. scripts/with-display)";

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// CPU time of the whole process so far (all threads), in microseconds.
double ProcessCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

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

// The same bodies drawn as one instanced draw of the shared box: each body's transform is three
// rows of a uniform array that a vertex shader applies, with the fixed-function headlight's
// ambient and diffuse terms (the boxes have no specular part), so a view costs one draw call
// instead of one per body and the picture is the same (under llvmpipe all but a handful of
// edge pixels). A reference for what batching would save, not a way the component draws: it
// has no per-body culling, picking, visibility or materials.
struct InstancedBodies {
  explicit InstancedBodies(const Bodies& bodies) {
    const int n = static_cast<int>(bodies.bodies.size());
    osg::ref_ptr<osg::ShapeDrawable> box = new osg::ShapeDrawable(new osg::Box(osg::Vec3f(), 0.5f));
    box->setUseDisplayList(false);
    box->setUseVertexBufferObjects(true);
    for (unsigned int i = 0; i < box->getNumPrimitiveSets(); ++i) {
      box->getPrimitiveSet(i)->setNumInstances(n);
    }
    const float half = static_cast<float>(bodies.spread) / 2.0f + 1.0f;
    box->setInitialBound(osg::BoundingBox(-half, -half, -2.0f, half, half, 2.0f));
    rows = new osg::Uniform(osg::Uniform::FLOAT_VEC4, "body_rows", 3 * n);
    const std::string vertex =
        "#version 150 compatibility\n"
        "uniform vec4 body_rows[" + std::to_string(3 * n) + "];\n"
        "void main() {\n"
        "  int b = 3 * gl_InstanceID;\n"
        "  vec4 r0 = body_rows[b], r1 = body_rows[b + 1], r2 = body_rows[b + 2];\n"
        "  vec4 world = vec4(dot(r0, gl_Vertex), dot(r1, gl_Vertex), dot(r2, gl_Vertex), 1.0);\n"
        "  vec3 n = vec3(dot(r0.xyz, gl_Normal), dot(r1.xyz, gl_Normal), dot(r2.xyz, gl_Normal));\n"
        "  n = normalize(gl_NormalMatrix * n);\n"
        "  float d = max(dot(n, normalize(gl_LightSource[0].position.xyz)), 0.0);\n"
        "  gl_FrontColor = gl_FrontLightModelProduct.sceneColor +\n"
        "                  gl_FrontLightProduct[0].ambient + d * gl_FrontLightProduct[0].diffuse;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * world;\n"
        "}\n";
    const char* fragment =
        "#version 150 compatibility\n"
        "void main() { gl_FragColor = gl_Color; }\n";
    osg::ref_ptr<osg::Program> program = new osg::Program;
    program->addShader(new osg::Shader(osg::Shader::VERTEX, vertex));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, fragment));
    root = new osg::Geode;
    root->addDrawable(box.get());
    root->getOrCreateStateSet()->setAttributeAndModes(program.get());
    root->getOrCreateStateSet()->addUniform(rows.get());
    Sync(bodies);
  }
  // Copies the bodies' transforms into the uniform array (rows of the OpenGL matrix).
  void Sync(const Bodies& bodies) {
    for (std::size_t i = 0; i < bodies.bodies.size(); ++i) {
      const osg::Matrixd& m = bodies.bodies[i]->getMatrix();
      for (unsigned int r = 0; r < 3; ++r) {
        rows->setElement(static_cast<unsigned int>(3 * i + r),
                         osg::Vec4f(static_cast<float>(m(0, r)), static_cast<float>(m(1, r)),
                                    static_cast<float>(m(2, r)), static_cast<float>(m(3, r))));
      }
    }
  }
  osg::ref_ptr<osg::Geode> root;
  osg::ref_ptr<osg::Uniform> rows;
};

// Contexts of the views: EGL pbuffers (Mesa's surfaceless platform, no display needed) or, with
// --windows, undecorated X11 windows on the display (a GPU's driver, see docs/performance.md).
bool g_windows = false;
// The one number of bodies measured (1, 100 or 1000; 0: every one).
int g_bodies = 0;

// The component's viewer with `views` pane views on one scene, as the idle loop renders it.
struct OwnViewer {
  OwnViewer(osg::Node* scene, const Bodies& bodies, int views = 1, int size = kSize,
            bool one_context = false, int height = 0) {
    if (height <= 0) height = size;
    scenorama::render::SetOffscreenRendering(!g_windows);
    InitViewer();
    CreateSharedGraphicsContext(nullptr);
    ok = true;
    osg::ref_ptr<osg::GraphicsContext> common;
    if (one_context) {
      scenorama::render::ContextRequest request;
      request.rect = {0, 0, 2 * size, 2 * size};
      request.pbuffer = true;
      request.surfaceless = !g_windows;
      request.shared_context = GetSharedGraphicsContext();
      common = scenorama::render::CreateContext(request);
    }
    for (int i = 0; i < views && ok; ++i) {
      osg::ref_ptr<osgViewer::View> view = CreateOsgView(nullptr, {0, 0, size, height});
      if (one_context) {
        view->getCamera()->setGraphicsContext(common.get());
        view->getCamera()->setViewport((i % 2) * size, (i / 2) * size, size, size);
      }
      ok = view->getCamera()->getGraphicsContext() != nullptr;
      bodies.Aim(view->getCamera());
      view->setSceneData(scene);
      view->getCamera()->getStats()->collectStats("rendering", true);
      AddViewToViewer(view.get());
      this->views.push_back(view);
    }
    if (!ok) return;
    for (int i = 0; i < kWarmUpFrames; ++i) RenderFrame();  // realise, compile, warm up
  }
  ~OwnViewer() { ShutdownViewer(); }
  OwnViewer(const OwnViewer&) = delete;
  OwnViewer& operator=(const OwnViewer&) = delete;

  // Cull and draw time of the frame just rendered, summed over the views, in microseconds.
  void AddCullDraw(double& cull_us, double& draw_us) const {
    for (const osg::ref_ptr<osgViewer::View>& view : views) {
      const unsigned int frame = view->getFrameStamp()->getFrameNumber();
      osg::Stats* stats = view->getCamera()->getStats();
      double value = 0.0;
      if (stats->getAttribute(frame, "Cull traversal time taken", value)) cull_us += value * 1e6;
      if (stats->getAttribute(frame, "Draw traversal time taken", value)) draw_us += value * 1e6;
    }
  }

  std::vector<osg::ref_ptr<osgViewer::View>> views;
  bool ok = false;
};

// A bare single-threaded library viewer on a pbuffer of the same size.
struct BareViewer {
  BareViewer(osg::Node* scene, const Bodies& bodies) {
    viewer = new osgViewer::Viewer;
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    scenorama::render::ContextRequest request;
    request.rect = {0, 0, kSize, kSize};
    request.pbuffer = true;
    osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
    ok = context.valid();
    if (!ok) return;
    viewer->getCamera()->setGraphicsContext(context.get());
    viewer->getCamera()->setViewport(0, 0, kSize, kSize);
    viewer->getCamera()->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    bodies.Aim(viewer->getCamera());
    viewer->setSceneData(scene);
    for (int i = 0; i < kWarmUpFrames; ++i) viewer->frame();
  }
  osg::ref_ptr<osgViewer::Viewer> viewer;
  bool ok = false;
};

// A bare library composite viewer: `views` plain views of the scene, each on a context of its
// own of the given size sharing one context (as the component's pane views do), the cameras
// set as the component sets them (viewport, no near/far computation, the bodies in sight).
struct BareComposite {
  BareComposite(osg::Node* scene, const Bodies& bodies, int views, int width, int height) {
    viewer = new osgViewer::CompositeViewer;
    viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    scenorama::render::ContextRequest shared_request;
    shared_request.rect = {0, 0, 1, 1};
    shared_request.pbuffer = true;
    shared_request.surfaceless = !g_windows;
    shared = scenorama::render::CreateContext(shared_request);
    ok = shared.valid();
    for (int i = 0; i < views && ok; ++i) {
      scenorama::render::ContextRequest request;
      request.rect = {0, 0, width, height};
      request.pbuffer = !g_windows;
      request.surfaceless = !g_windows;
      request.double_buffer = true;
      request.shared_context = shared.get();
      osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
      ok = context.valid();
      if (!ok) break;
      osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
      osg::Camera* camera = view->getCamera();
      camera->setGraphicsContext(context.get());
      camera->setViewport(0, 0, width, height);
      camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
      bodies.Aim(camera);
      view->setSceneData(scene);
      viewer->addView(view.get());
    }
    if (!ok) return;
    for (int i = 0; i < kWarmUpFrames; ++i) viewer->frame();
  }
  ~BareComposite() {
    // The bare viewer closes its contexts; the shared one last.
    viewer = nullptr;
    if (shared.valid()) shared->close();
  }
  BareComposite(const BareComposite&) = delete;
  BareComposite& operator=(const BareComposite&) = delete;
  osg::ref_ptr<osgViewer::CompositeViewer> viewer;
  osg::ref_ptr<osg::GraphicsContext> shared;
  bool ok = false;
};

// ---- Standalone figures (Google Benchmark) ------------------------------------------------------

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

BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareViewer)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- Summary figures ----------------------------------------------------------------------------

struct Spread {
  double mean = 0.0;
  double min = 0.0;
  double max = 0.0;
  double stddev = 0.0;
};

Spread SpreadOf(const std::vector<double>& values) {
  Spread s;
  if (values.empty()) return s;
  s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  s.min = *std::min_element(values.begin(), values.end());
  s.max = *std::max_element(values.begin(), values.end());
  double sum = 0.0;
  for (double v : values) sum += (v - s.mean) * (v - s.mean);
  s.stddev = values.size() > 1 ? std::sqrt(sum / static_cast<double>(values.size() - 1)) : 0.0;
  return s;
}

// A summary line. The ratio is the mean of the rounds' ratios, which is not always
// value / baseline (the means of the rounds' times).
struct Line {
  std::string name;
  double value;
  double baseline;
  double ratio;
  double goal;  // the ratio must not exceed it; 0: no goal
};
std::vector<Line> g_lines;

void AddLine(std::string name, double value, double baseline, double ratio, double goal) {
  g_lines.push_back({std::move(name), value, baseline, ratio, goal});
}

// One round: two fresh viewers built in the given order, `frames` interleaved frames each.
struct RoundTimes {
  double own_us = 0.0;
  double bare_us = 0.0;
  bool ok = false;
};

// One round: the component's viewer and a bare one built fresh in the given order (each by its
// maker, over the round's bodies), then `frames` frames of each, interleaved, the one that goes
// first alternating. A bare viewer has `ok` and a `viewer` with frame().
template <typename Bare>
RoundTimes InterleavedRound(int body_count, bool own_first, int frames,
                            const std::function<std::unique_ptr<OwnViewer>(Bodies&)>& make_own,
                            const std::function<std::unique_ptr<Bare>(Bodies&)>& make_bare) {
  Bodies bodies(body_count);
  std::unique_ptr<OwnViewer> own;
  std::unique_ptr<Bare> bare;
  if (own_first) {
    own = make_own(bodies);
    bare = make_bare(bodies);
  } else {
    bare = make_bare(bodies);
    own = make_own(bodies);
  }
  RoundTimes times;
  if (!own->ok || !bare->ok) return times;
  Clock::duration own_total{};
  Clock::duration bare_total{};
  for (int i = 0; i < frames; ++i) {
    const auto own_frame = [&] {
      bodies.Move();
      const auto t0 = Clock::now();
      RenderFrame();
      own_total += Clock::now() - t0;
    };
    const auto bare_frame = [&] {
      bodies.Move();
      const auto t0 = Clock::now();
      bare->viewer->frame();
      bare_total += Clock::now() - t0;
    };
    if (i % 2 == 0) {
      own_frame();
      bare_frame();
    } else {
      bare_frame();
      own_frame();
    }
  }
  // The component's viewer goes first: ShutdownViewer releases the process-wide state.
  own.reset();
  bare.reset();
  times.own_us = Micros(own_total) / frames;
  times.bare_us = Micros(bare_total) / frames;
  times.ok = true;
  return times;
}

// Rounds of a comparison at each body count, printed with the ratio's spread and the mean of
// each order, and one summary line per body count (the mean ratio over the rounds).
bool CompareInRounds(const std::vector<int>& body_counts, int rounds,
                     const std::function<RoundTimes(int, bool)>& measure,
                     const std::function<std::string(int)>& line_name, double goal) {
  std::printf("%8s %12s %12s %12s %12s %8s %8s %8s %8s\n", "bodies", "own_us", "bare_us",
              "own_first", "bare_first", "mean", "min", "max", "stddev");
  for (int body_count : body_counts) {
    if (g_bodies != 0 && body_count != g_bodies) continue;
    std::vector<double> ratios, own_first, bare_first, own_us, bare_us;
    for (int r = 0; r < rounds; ++r) {
      const bool first = r % 2 == 0;
      const RoundTimes t = measure(body_count, first);
      if (!t.ok) {
        std::fprintf(stderr, "%s\n", kNoContext);
        return false;
      }
      const double ratio = t.own_us / t.bare_us;
      ratios.push_back(ratio);
      (first ? own_first : bare_first).push_back(ratio);
      own_us.push_back(t.own_us);
      bare_us.push_back(t.bare_us);
    }
    const Spread all = SpreadOf(ratios);
    std::printf("%8d %12.1f %12.1f %12.3f %12.3f %8.3f %8.3f %8.3f %8.3f\n", body_count,
                SpreadOf(own_us).mean, SpreadOf(bare_us).mean, SpreadOf(own_first).mean,
                SpreadOf(bare_first).mean, all.mean, all.min, all.max, all.stddev);
    AddLine(line_name(body_count), SpreadOf(own_us).mean, SpreadOf(bare_us).mean, all.mean, goal);
  }
  return true;
}

bool RenderFrameAgainstBareViewer(int rounds, int frames) {
  std::printf(
      "\nRenderFrame against a bare viewer: %d rounds of %d interleaved frames, "
      "fresh contexts, the order of construction alternating\n",
      rounds, frames);
  const auto measure = [frames](int body_count, bool own_first) {
    return InterleavedRound<BareViewer>(
        body_count, own_first, frames,
        [](Bodies& b) { return std::make_unique<OwnViewer>(b.root.get(), b); },
        [](Bodies& b) { return std::make_unique<BareViewer>(b.root.get(), b); });
  };
  // Goal: at most 10% above the bare viewer.
  return CompareInRounds(
      {1, 100, 1000}, rounds, measure,
      [](int bodies) { return "render_frame_us_" + std::to_string(bodies) + "_bodies"; }, 1.10);
}

// The layouts compared: four panes of a window against one view of the same window (the
// window's whole client area: twice a pane's width and height) and, for reference, against one
// view of a single pane's size.
struct Layout {
  const char* name;
  int views;
  int size;          // each view's width and height
  bool one_context;  // all views draw into one context of the window's size, a quadrant each
  bool instanced;    // the bodies as one instanced draw (a reference, see InstancedBodies)
  int compare_to;    // the layout of one view that the ratio compares against (-1: none)
};

constexpr Layout kLayouts[] = {
    {"one_pane", 1, kSize, false, false, -1},
    {"one_window", 1, 2 * kSize, false, false, -1},
    {"four_panes", 4, kSize, false, false, 1},
    {"four_panes_one_context", 4, kSize, true, false, 1},
    {"one_window_instanced", 1, 2 * kSize, false, true, -1},
    {"four_panes_instanced", 4, kSize, false, true, 4},
};

struct LayoutTimes {
  double frame_us = 0.0;
  double cpu_us = 0.0;  // CPU time of the process (every thread, the rasteriser's too)
  double cull_us = 0.0;
  double draw_us = 0.0;
};

bool MeasureLayout(const Layout& layout, int body_count, int frames, LayoutTimes& times) {
  Bodies bodies(body_count);
  std::unique_ptr<InstancedBodies> instanced;
  if (layout.instanced) instanced = std::make_unique<InstancedBodies>(bodies);
  OwnViewer own(instanced ? static_cast<osg::Node*>(instanced->root.get()) : bodies.root.get(),
                bodies, layout.views, layout.size, layout.one_context);
  if (!own.ok) return false;
  double cull = 0.0, draw = 0.0;
  Clock::duration total{};
  double cpu = 0.0;
  for (int i = 0; i < frames; ++i) {
    bodies.Move();
    if (instanced) instanced->Sync(bodies);
    const double c0 = ProcessCpuMicros();
    const auto t0 = Clock::now();
    RenderFrame();
    total += Clock::now() - t0;
    cpu += ProcessCpuMicros() - c0;
    own.AddCullDraw(cull, draw);
  }
  times.frame_us = Micros(total) / frames;
  times.cpu_us = cpu / frames;
  times.cull_us = cull / frames;
  times.draw_us = draw / frames;
  return true;
}

// The layouts measured (names of kLayouts, comma-separated; empty: all); a layout left out
// reports zeros.
std::string g_layouts;

bool LayoutWanted(const Layout& layout) {
  return g_layouts.empty() ||
         ("," + g_layouts + ",").find("," + std::string(layout.name) + ",") != std::string::npos;
}

bool FourViewsAgainstOne(int rounds, int frames) {
  std::printf("\nFour pane views (%dx%d each) against one view: %d rounds of %d frames, the "
              "order of the layouts rotating; each layout's fastest round\n",
              kSize, kSize, rounds, frames);
  std::printf("%8s %24s %10s %10s %10s %10s %10s %10s\n", "bodies", "layout", "frame_us",
              "cull_us", "draw_us", "rest_us", "cpu_us", "slowest");
  constexpr int kCount = static_cast<int>(std::size(kLayouts));
  for (int body_count : {100, 1000}) {
    if (g_bodies != 0 && body_count != g_bodies) continue;
    LayoutTimes best[kCount];
    double slowest[kCount] = {};
    double best_cpu[kCount] = {};
    std::vector<double> ratios[kCount];  // each round's ratio to one view of the window
    for (int r = 0; r < rounds; ++r) {
      LayoutTimes round[kCount];
      for (int k = 0; k < kCount; ++k) {
        const int which = (k + r) % kCount;
        if (!LayoutWanted(kLayouts[which])) continue;
        if (!MeasureLayout(kLayouts[which], body_count, frames, round[which])) {
          std::fprintf(stderr, "%s\n", kNoContext);
          return false;
        }
      }
      for (int k = 0; k < kCount; ++k) {
        if (r == 0 || round[k].frame_us < best[k].frame_us) best[k] = round[k];
        slowest[k] = std::max(slowest[k], round[k].frame_us);
        if (r == 0 || round[k].cpu_us < best_cpu[k]) best_cpu[k] = round[k].cpu_us;
        const int base = kLayouts[k].compare_to;
        if (base >= 0) ratios[k].push_back(round[k].frame_us / round[base].frame_us);
      }
    }
    for (int k = 0; k < kCount; ++k) {
      std::printf("%8d %24s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", body_count,
                  kLayouts[k].name, best[k].frame_us, best[k].cull_us, best[k].draw_us,
                  best[k].frame_us - best[k].cull_us - best[k].draw_us, best_cpu[k], slowest[k]);
    }
    for (int k = 0; k < kCount; ++k) {
      const int base = kLayouts[k].compare_to;
      if (base < 0) continue;
      const Spread s = SpreadOf(ratios[k]);
      std::printf("%8d %24s vs %s: fastest %.3f, rounds mean %.3f min %.3f max %.3f\n",
                  body_count, kLayouts[k].name, kLayouts[base].name,
                  best[k].frame_us / best[base].frame_us, s.mean, s.min, s.max);
    }
    const std::string bodies = std::to_string(body_count) + "_bodies";
    // No goal: a software rasteriser repeats almost all of a view's cost in every view (see
    // docs/performance.md for the command that measures it on a graphics card).
    AddLine("four_views_us_" + bodies + "_vs_one_view", best[2].frame_us, best[1].frame_us,
            best[2].frame_us / best[1].frame_us, 0.0);
    AddLine("four_views_one_context_us_" + bodies + "_vs_one_view", best[3].frame_us,
            best[1].frame_us, best[3].frame_us / best[1].frame_us, 0.0);
    AddLine("four_views_us_" + bodies + "_vs_one_pane_sized_view", best[2].frame_us,
            best[0].frame_us, best[2].frame_us / best[0].frame_us, 0.0);
    AddLine("four_views_instanced_us_" + bodies + "_vs_one_view_instanced", best[5].frame_us,
            best[4].frame_us, best[5].frame_us / best[4].frame_us, 0.0);
  }
  return true;
}

// The panes of the scene window: kinetra's window is 1280 x 720, the splitter's border and bars
// leave each of the four panes 636 x 355 pixels.
constexpr int kPaneWidth = 636;
constexpr int kPaneHeight = 355;

bool FourPanesAgainstBareComposite(int rounds, int frames) {
  std::printf(
      "\nThe scene window's four panes (%dx%d each, a context each) against a bare "
      "composite viewer drawing the same four views into contexts of the same kind and "
      "size: %d rounds of %d interleaved frames, the order of construction alternating\n",
      kPaneWidth, kPaneHeight, rounds, frames);
  const auto measure = [frames](int body_count, bool own_first) {
    return InterleavedRound<BareComposite>(
        body_count, own_first, frames,
        [](Bodies& b) {
          return std::make_unique<OwnViewer>(b.root.get(), b, 4, kPaneWidth, false, kPaneHeight);
        },
        [](Bodies& b) {
          return std::make_unique<BareComposite>(b.root.get(), b, 4, kPaneWidth, kPaneHeight);
        });
  };
  // Goal: the four panes at most 10% above the bare composite viewer.
  return CompareInRounds(
      {100, 1000}, rounds, measure,
      [](int bodies) {
        return "four_panes_us_" + std::to_string(bodies) + "_bodies_vs_bare_composite_viewer";
      },
      1.10);
}

// A frame-grab sink over a buffer of the frame's size.
class GrabSink : public scenorama::render::VideoFrameSink {
 public:
  GrabSink(int width, int height)
      : width_(width), height_(height), buffer_(static_cast<std::size_t>(width) * height * 3) {}
  bool IsVideoFrameWanted() override { return true; }
  int VideoFrameWidth() const override { return width_; }
  int VideoFrameHeight() const override { return height_; }
  std::uint8_t* VideoFrameBuffer() override { return buffer_.data(); }
  std::size_t VideoFrameBufferSize() const override { return buffer_.size(); }
  void WriteVideoFrame() override { ++writes; }
  int writes = 0;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> buffer_;
};

bool FrameGrabAgainstReadPixels(int rounds, int reads) {
  std::printf("\nFrame grab against a bare glReadPixels (BGR into the same buffer): %d rounds "
              "of %d reads each, interleaved\n",
              rounds, reads);
  std::printf("%10s %12s %12s %8s %8s %8s %12s %12s %8s\n", "size", "grab_us", "read_us", "mean",
              "min", "max", "grab_best", "read_best", "best");
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1280, 720}}) {
    scenorama::render::ContextRequest request;
    request.rect = {0, 0, width, height};
    request.pbuffer = true;
    osg::ref_ptr<osg::GraphicsContext> context = scenorama::render::CreateContext(request);
    if (!context.valid() || !context->realize() || !context->makeCurrent()) {
      std::fprintf(stderr, "%s\n", kNoContext);
      return false;
    }
    // Something drawn into the back buffer, finished before the reads start.
    glDrawBuffer(GL_BACK);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();

    GrabSink sink(width, height);
    osg::ref_ptr<VhCOsgReadPixelCallback> grab = new VhCOsgReadPixelCallback(&sink);
    osg::RenderInfo render_info(context->getState(), nullptr);
    std::vector<double> ratios;
    double grab_total = 0.0, read_total = 0.0;
    double grab_best = 0.0, read_best = 0.0;  // the fastest round of each
    for (int r = 0; r < rounds; ++r) {
      Clock::duration grab_time{};
      Clock::duration read_time{};
      for (int i = 0; i < reads; ++i) {
        const auto grab_once = [&] {
          const auto t0 = Clock::now();
          (*grab)(render_info);
          grab_time += Clock::now() - t0;
        };
        const auto read_once = [&] {
          const auto t0 = Clock::now();
          glReadBuffer(GL_BACK);
          glPixelStorei(GL_PACK_ALIGNMENT, 1);
          glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, sink.VideoFrameBuffer());
          read_time += Clock::now() - t0;
        };
        if ((r + i) % 2 == 0) {
          grab_once();
          read_once();
        } else {
          read_once();
          grab_once();
        }
      }
      ratios.push_back(Micros(grab_time) / Micros(read_time));
      grab_total += Micros(grab_time) / reads;
      read_total += Micros(read_time) / reads;
      grab_best = r == 0 ? Micros(grab_time) / reads : std::min(grab_best, Micros(grab_time) / reads);
      read_best = r == 0 ? Micros(read_time) / reads : std::min(read_best, Micros(read_time) / reads);
    }
    context->releaseContext();
    context->close();
    const Spread s = SpreadOf(ratios);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::printf("%10s %12.1f %12.1f %8.3f %8.3f %8.3f %12.1f %12.1f %8.3f\n", size.c_str(),
                grab_total / rounds, read_total / rounds, s.mean, s.min, s.max, grab_best,
                read_best, grab_best / read_best);
    // Goal: the fastest grab at most 1.3 times the fastest bare read.
    AddLine("frame_grab_us_" + size + "_vs_glreadpixels", grab_best, read_best,
            grab_best / read_best, 1.3);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = kt::bench::TakeIntOption(argc, argv, "--rounds", 6);
  const int frames = kt::bench::TakeIntOption(argc, argv, "--frames", 300);
  const std::string only = kt::bench::TakeTextOption(argc, argv, "--only", "frame,panes,four,grab");
  g_windows = kt::bench::TakeFlagOption(argc, argv, "--windows");
  g_layouts = kt::bench::TakeTextOption(argc, argv, "--layouts", "");
  g_bodies = kt::bench::TakeIntOption(argc, argv, "--bodies", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto wanted = [&only](const char* part) { return only.find(part) != std::string::npos; };
  const bool ok =
      (!wanted("frame") || RenderFrameAgainstBareViewer(rounds, frames)) &&
      (!wanted("panes") || FourPanesAgainstBareComposite(rounds, frames / 2)) &&
      (!wanted("four") || FourViewsAgainstOne(rounds, frames / 2)) &&
      (!wanted("grab") || FrameGrabAgainstReadPixels(rounds, std::max(10, frames / 10)));

  std::printf("\nname value baseline ratio goal-met\n");
  for (const Line& line : g_lines) {
    std::printf("%s %.1f %.1f %.3f %s\n", line.name.c_str(), line.value, line.baseline,
                line.ratio, line.goal <= 0 ? "-" : (line.ratio <= line.goal ? "yes" : "no"));
  }
  return ok ? 0 : 1;
}
