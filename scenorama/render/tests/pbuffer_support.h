// What the display tests that draw into pbuffer views share (run under a display, e.g. xvfb-run
// with Mesa): the display check, a window of a fixed size for the view contexts, the frame grab
// that the read-pixel callback fills, and the rendering core's set-up on pbuffers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"

namespace scenorama::render::testing {

inline bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// A view window of a fixed size at the top-left corner of the screen.
class FixedRenderWindow final : public RenderWindow {
 public:
  FixedRenderWindow(int width, int height) : width_(width), height_(height) {}
  PixelRect GetClientRectOnScreen() const override { return {0, 0, width_, height_}; }

 private:
  int width_;
  int height_;
};

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// The frames a view's read-pixel callback grabs: tightly packed BGR rows, bottom row first.
class FrameGrab final : public VideoFrameSink {
  // (First: the buffer's size depends on them.)
  int width_;
  int height_;

 public:
  FrameGrab(int width, int height)
      : width_(width), height_(height), buffer(static_cast<std::size_t>(width * height * 3), 0) {}
  bool IsVideoFrameWanted() override { return true; }
  int VideoFrameWidth() const override { return width_; }
  int VideoFrameHeight() const override { return height_; }
  std::uint8_t* VideoFrameBuffer() override { return buffer.data(); }
  std::size_t VideoFrameBufferSize() const override { return buffer.size(); }
  void WriteVideoFrame() override { ++frames; }

  // Column x of row y counted from the bottom.
  Rgb Pixel(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {buffer[i + 2], buffer[i + 1], buffer[i]};
  }
  // Mean brightness (0-255) and the number of distinct grey levels of the frame.
  double Mean() const {
    double sum = 0;
    for (std::uint8_t v : buffer) sum += v;
    return sum / static_cast<double>(buffer.size());
  }
  std::size_t Levels() const {
    std::array<bool, 256> seen{};
    for (std::uint8_t v : buffer) seen[v] = true;
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
  }

  std::vector<std::uint8_t> buffer;
  int frames = 0;
};

// The rendering core on pbuffers: no camera manipulator, offscreen contexts, the viewer and the
// shared context. Start after the test's own set-up; Stop (also when Start never ran) undoes it.
class PbufferRendering {
 public:
  PbufferRendering(int width, int height) : window_(width, height) {}
  void Start() {
    SetCameraManipulatorFactory({});
    SetOffscreenRendering(true);
    InitViewer();
    CreateSharedGraphicsContext(&window_);
    started_ = true;
  }
  void Stop() {
    if (!started_) return;
    ShutdownViewer();
    SetOffscreenRendering(false);
    started_ = false;
  }
  // The window the views' contexts are made for.
  const RenderWindow* window() const { return &window_; }

 private:
  FixedRenderWindow window_;
  bool started_ = false;
};

}  // namespace scenorama::render::testing
