// The video export's cost per frame at 1280 x 720: a whole export (recording dialog, replay step,
// render, grab, Motion JPEG, AVI write) per iteration of 20 frames, against a bare loop that
// renders the same view and reads, compresses and writes each frame itself. Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <osg/Geode>
#include <osg/ShapeDrawable>
#include <vector>

#include "kt/base/clock.h"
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
constexpr int kFrames = 20;

class Window : public kt::render::RenderWindow {
 public:
  kt::render::PixelRect GetClientRectOnScreen() const override { return {0, 0, kWidth, kHeight}; }
};

// A data point without time stamps and enough frames.
class Controller : public kt::render::VideoReplayController {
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

class Services : public kt::render::VideoExportServices {
 public:
  kt::render::VideoReplayController* GetReplayController() override { return &controller; }
  Controller controller;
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
    kt::render::SetOffscreenRendering(true);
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
    kt::render::SetVideoExportServices(&services);
  }
  ~Fixture() {
    kt::render::SetVideoExportServices(nullptr);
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

void BM_ExportFrames(benchmark::State& state) {
  Fixture& f = Shared();
  kt::FakeClock clock;  // the recording dialog's timers run at once
  kt::ScopedClock scoped_clock(clock);
  kt::ui::ScriptedResponder responder;  // nobody presses Stop
  kt::ui::ScopedResponder scoped_responder(responder);
  const std::filesystem::path file = OutputFile("kt-bench-export");
  for (auto _ : state) {
    InstallReadPixelCallback(f.view.get());
    const int result = RunVideoRecording({f.view.get(), &f.window}, file.string(), 25, 40, 1,
                                         kFrames, kt::video::kCodecMotionJpeg, 1.0);
    if (result != 0 || GetVideoFramesWritten() != kFrames) state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  std::filesystem::remove(file);
}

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

void BM_BareFrames(benchmark::State& state) {
  Fixture& f = Shared();
  const std::filesystem::path file = OutputFile("kt-bench-bare");
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  f.view->getCamera()->setFinalDrawCallback(new BareGrab(out));
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) RenderFrame();
  }
  f.view->getCamera()->setFinalDrawCallback(nullptr);
  std::fclose(out);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_ExportFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
