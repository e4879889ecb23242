// The cost of one screenshot of the scene window at 1280 x 720 (what kinetra --screenshot does:
// the window painted by the window layer, the pane's picture from the rendering core's grab of a
// frame drawn for it, EncodePng, the file written and moved into place) against a bare frame with
// glReadPixels in a draw callback and libpng's simplified writer. Both draw one frame of the
// same view. Rounds alternate which goes first; reported: the mean of each and their ratio
// (goal: at most 1.3).
//   bench_screenshot [--rounds N]
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include "kt/kernel/screenshot.h"
#include "kt/ui/frame.h"
#include "kt/ui/window.h"
#include "scenorama/render/ui_render_window.h"
#include "scenorama/render/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A scene with some colour in it: a grid of boxes.
osg::ref_ptr<osg::Node> MakeScene() {
  osg::ref_ptr<osg::Group> root = new osg::Group;
  for (int i = 0; i < 100; ++i) {
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::ShapeDrawable> box =
        new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 0.8f));
    box->setColor(osg::Vec4(0.1f * (i % 10), 0.1f * (i / 10), 0.5f, 1.0f));
    geode->addDrawable(box.get());
    osg::ref_ptr<osg::MatrixTransform> place =
        new osg::MatrixTransform(osg::Matrix::translate((i % 10) - 4.5, (i / 10) - 4.5, 0.0));
    place->addChild(geode.get());
    root->addChild(place.get());
  }
  return root;
}

// The bare way: glReadPixels of the frame just drawn, in a post-draw callback.
class BareRead : public osg::Camera::DrawCallback {
 public:
  void operator()(osg::RenderInfo&) const override {
    if (!armed) return;
    pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  mutable bool armed = false;
  mutable std::vector<std::uint8_t> pixels;
};

bool WriteBarePng(const std::vector<std::uint8_t>& pixels, const std::string& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_RGBA;
  // Rows bottom up, as OpenGL reads them: a negative stride (libpng starts at the last row).
  return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), -kWidth * 4, nullptr) !=
         0;
}

double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  scenorama::render::SetOffscreenRendering(true);
  InitViewer();
  CreateSharedGraphicsContext(nullptr);
  // The scene window: a frame with one pane of 1280 x 720 that carries the view.
  kt::ui::FrameWindow frame;
  if (!frame.Create("Frame", "bench", kt::ui::WS_OVERLAPPED | kt::ui::WS_VISIBLE,
                    kt::ui::Rect{0, 0, kWidth, kHeight}, 0)) {
    return 1;
  }
  kt::ui::SurfaceWindow pane;
  if (!pane.Create("Pane", "", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE,
                   kt::ui::Rect{0, 0, kWidth, kHeight}, frame.GetHandle())) {
    return 1;
  }
  scenorama::render::UiRenderWindow render_window(&pane);
  osg::ref_ptr<osgViewer::View> view = CreateOsgView(&render_window, {0, 0, kWidth, kHeight});
  view->setSceneData(MakeScene().get());
  view->getCamera()->setViewMatrixAsLookAt(osg::Vec3(0, -14, 10), osg::Vec3(), osg::Vec3(0, 0, 1));
  view->getCamera()->setClearColor(osg::Vec4(0.8f, 0.9f, 1.0f, 1.0f));
  AddViewToViewer(view.get());
  scenorama::render::SurfaceContextFollower follower;
  follower.Attach(&pane, view.get());
  pane.SetSurfaceListener(&follower);
  osg::ref_ptr<BareRead> bare = new BareRead;
  view->getCamera()->addPostDrawCallback(bare.get());
  RenderFrame();
  if (!IsViewRegistered(view.get())) {
    std::fprintf(stderr, "bench_screenshot: the view has no graphics context\n");
    return 1;
  }

  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string own_file = (folder / "bench_screenshot_own.png").string();
  const std::string bare_file = (folder / "bench_screenshot_bare.png").string();
  std::vector<double> own_us;
  std::vector<double> bare_us;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const auto own = [&] {
      const auto t0 = Clock::now();
      std::string error;
      ok &= kt::kernel::WriteWindowPng(frame.GetHandle(), own_file, &error);
      own_us.push_back(Micros(Clock::now() - t0));
    };
    const auto plain = [&] {
      const auto t0 = Clock::now();
      bare->armed = true;
      GetViewer()->frame();
      bare->armed = false;
      ok &= bare->pixels.size() == static_cast<std::size_t>(kWidth) * kHeight * 4 &&
            WriteBarePng(bare->pixels, bare_file);
      bare_us.push_back(Micros(Clock::now() - t0));
    };
    if (round % 2 == 0) {
      own();
      plain();
    } else {
      plain();
      own();
    }
  }
  const double own_mean = std::accumulate(own_us.begin(), own_us.end(), 0.0) / rounds;
  const double bare_mean = std::accumulate(bare_us.begin(), bare_us.end(), 0.0) / rounds;
  const double ratio = own_mean / bare_mean;
  std::printf("Screenshot of a %dx%d scene window against a bare glReadPixels + PNG write "
              "(%d rounds, one frame drawn by each):\n",
              kWidth, kHeight, rounds);
  std::printf("%12s %12s %8s\n", "own_us", "bare_us", "ratio");
  std::printf("%12.1f %12.1f %8.3f\n", own_mean, bare_mean, ratio);
  std::printf("screenshot_us_1280x720_vs_readpixels_png %.1f %.1f %.3f %s\n", own_mean, bare_mean,
              ratio, ratio <= 1.3 ? "yes" : "no");
  pane.SetSurfaceListener(nullptr);
  RemoveViewFromViewer(view.get());
  view = nullptr;
  ShutdownViewer();
  std::filesystem::remove(own_file);
  std::filesystem::remove(bare_file);
  return ok ? 0 : 1;
}
