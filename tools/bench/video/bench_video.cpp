// The video export's cost per frame at 1280 x 720: a whole export (recording dialog, replay step,
// render, grab, Motion JPEG, AVI write) per iteration of 50 frames, against a bare loop that
// renders the same view and reads, compresses and writes each frame itself. Both run on the real
// clock, as a user's export does, after a warm-up that realises the context and compiles the
// shaders. BM_ExportAgainstBare runs both in each iteration and reports their ratio (the goal is
// at most 1.3). Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <vector>

#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/render/video_export.h"
#include "scenorama/render/viewer.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 50;

class Window : public scenorama::render::RenderWindow {
 public:
  scenorama::render::PixelRect GetClientRectOnScreen() const override {
    return {0, 0, kWidth, kHeight};
  }
};

// A data point without time stamps and enough frames.
class Controller : public scenorama::render::VideoReplayController {
 public:
  int GetFrameBufferSize() override { return 1000; }
  bool HasActiveDataPoint() override { return true; }
  bool CurrentDataPointHasTimestamps() override { return false; }
  bool ShowFrameAtIndex(int) override { return true; }
  bool ShowFrameAtIndexClamped(int) override { return true; }
  int GetCurrentFrameIndex() override { return 1; }
  bool GetCurrentFrameTime(double& time) override {
    time = 0.0;
    return true;
  }
  void StartScaledReplay(double, double) override {}
  void SetReplayClockTime(double) override {}
  int Step() override { return 1; }
  void EndReplayMode() override {}
  void SetReplaySpeed(double) override {}
};

class Services : public scenorama::render::VideoExportServices {
 public:
  scenorama::render::VideoReplayController* GetReplayController() override { return &controller; }
  Controller controller;
};

// Render, read back, compress and write: the least an export of these frames must do.
class BareGrab : public osg::Camera::DrawCallback {
 public:
  explicit BareGrab(std::FILE* out) : out_(out), pixels_(kWidth * kHeight * 3) {}
  void operator()(osg::RenderInfo&) const override {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, pixels_.data());
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;  // NOLINT(runtime/int): the library's type
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = pixels_.data() + (kHeight - 1 - info.next_scanline) * kWidth * 3;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fwrite(buffer, 1, size, out_);
    std::free(buffer);
  }

 private:
  std::FILE* out_;
  mutable std::vector<std::uint8_t> pixels_;
};

struct Fixture {
  Fixture() {
    // The recording dialog's template comes from the resource library.
    auto& chain = kt::res::ApplicationResources();
    std::string error;
    if (!chain.FindModuleByName("ScenoramaRCU_Eng")) {
      chain.LoadModule("ScenoramaRCU_Eng.dll", kt::ExecutableFolder(), &error);
    }
    kt::ui::ResourceSource source;
    source.dialog = [&chain](std::uint32_t id) { return chain.FindDialog(kt::res::ResourceId(id)); };
    source.dialog_init = [&chain](std::uint32_t id) {
      return chain.FindDialogInit(kt::res::ResourceId(id));
    };
    source.string = [&chain](std::uint32_t id) { return chain.LoadString(id); };
    kt::ui::SetResourceSource(source);
    scenorama::render::SetOffscreenRendering(true);
    InitViewer();
    CreateSharedGraphicsContext(&window);
    view = CreateOsgView(&window, {0, 0, kWidth, kHeight});
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    for (int i = 0; i < 50; ++i) {
      geode->addDrawable(new osg::ShapeDrawable(
          new osg::Sphere(osg::Vec3f(static_cast<float>(i % 10) - 4.5f, 0.0f,
                                     static_cast<float>(i / 10) - 2.0f),
                          0.4f)));
    }
    view->setSceneData(geode.get());
    view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -12, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
    AddViewToViewer(view.get());
    scenorama::render::SetVideoExportServices(&services);
    // The first frames realise the context and compile the shaders, and the driver's first read
    // back prepares its pixel transfer (seconds with Mesa's software rasteriser): not part of
    // either loop.
    std::FILE* sink = std::fopen("/dev/null", "wb");
    view->getCamera()->setFinalDrawCallback(new BareGrab(sink));
    for (int i = 0; i < 5; ++i) ::RenderFrame();
    view->getCamera()->setFinalDrawCallback(nullptr);
    std::fclose(sink);
  }
  ~Fixture() {
    scenorama::render::SetVideoExportServices(nullptr);
    view = nullptr;
    ShutdownViewer();
  }
  Window window;
  osg::ref_ptr<osgViewer::View> view;
  Services services;
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

std::filesystem::path OutputFile(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".avi");
}

// One export of kFrames frames; false when it failed.
bool ExportOnce(Fixture& f, const std::filesystem::path& file) {
  kt::ui::ScriptedResponder responder;  // nobody presses Stop
  kt::ui::ScopedResponder scoped_responder(responder);
  InstallReadPixelCallback(f.view.get());
  const int result = RunVideoRecording({f.view.get(), &f.window}, file.string(), 25, 40, 1,
                                       kFrames, kt::video::kCodecMotionJpeg, 1.0);
  return result == 0 && GetVideoFramesWritten() == kFrames;
}

void BM_ExportFrames(benchmark::State& state) {
  Fixture& f = Shared();
  const std::filesystem::path file = OutputFile("kt-bench-export");
  for (auto _ : state) {
    if (!ExportOnce(f, file)) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  std::filesystem::remove(file);
}

void BareOnce(Fixture& f, std::FILE* out) {
  f.view->getCamera()->setFinalDrawCallback(new BareGrab(out));
  for (int i = 0; i < kFrames; ++i) RenderFrame();
  f.view->getCamera()->setFinalDrawCallback(nullptr);
}

void BM_BareFrames(benchmark::State& state) {
  Fixture& f = Shared();
  const std::filesystem::path file = OutputFile("kt-bench-bare");
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  for (auto _ : state) BareOnce(f, out);
  std::fclose(out);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

double g_export_ms = 0.0;
double g_bare_ms = 0.0;

// Both loops in each iteration, so that the load of the machine weighs on both alike.
void BM_ExportAgainstBare(benchmark::State& state) {
  Fixture& f = Shared();
  const std::filesystem::path export_file = OutputFile("kt-bench-export");
  const std::filesystem::path bare_file = OutputFile("kt-bench-bare");
  std::FILE* out = std::fopen(bare_file.string().c_str(), "wb");
  double export_seconds = 0.0;
  double bare_seconds = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!ExportOnce(f, export_file)) state.SkipWithError("export failed");
    const auto t1 = Clock::now();
    BareOnce(f, out);
    const auto t2 = Clock::now();
    export_seconds += std::chrono::duration<double>(t1 - t0).count();
    bare_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  std::fclose(out);
  std::filesystem::remove(export_file);
  std::filesystem::remove(bare_file);
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["export_ms_per_frame"] = 1000.0 * export_seconds / frames;
  state.counters["bare_ms_per_frame"] = 1000.0 * bare_seconds / frames;
  state.counters["ratio"] = bare_seconds > 0.0 ? export_seconds / bare_seconds : 0.0;
  g_export_ms = 1000.0 * export_seconds / frames;
  g_bare_ms = 1000.0 * bare_seconds / frames;
}

BENCHMARK(BM_ExportFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAgainstBare)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

}  // namespace

// The last lines are "name value baseline ratio goal-met" (milliseconds per frame).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bare_ms > 0.0) {
    const double ratio = g_export_ms / g_bare_ms;
    std::printf("\nname value baseline ratio goal-met\n");
    std::printf("video_export_ms_per_frame_1280x720 %.2f %.2f %.3f %s\n", g_export_ms, g_bare_ms,
                ratio, ratio <= 1.3 ? "yes" : "no");
  }
  return 0;
}
