#include "scenorama/render/frame_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <osg/Camera>
#include <osg/observer_ptr>

#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace scenorama::render {

namespace {

// Post-draw callback of a camera: reads what the camera just drew (its viewport, from the buffer
// it drew into) as RGBA into its picture, top row first; then runs the callback it stands in
// front of. The picture's memory is kept from one capture to the next.
class GrabCallback : public osg::Camera::DrawCallback {
 public:
  GrabCallback(osg::Camera::DrawCallback* next, ViewImage* image) : next_(next), image_(image) {}
  osg::Camera::DrawCallback* next() const { return next_.get(); }
  bool grabbed() const { return grabbed_; }
  void operator()(osg::RenderInfo& render_info) const override {
    Grab(render_info);
    if (next_.valid()) (*next_)(render_info);
  }

 protected:
  ~GrabCallback() override = default;

 private:
  void Grab(osg::RenderInfo& render_info) const {
    const osg::Camera* camera = render_info.getCurrentCamera();
    const osg::Viewport* viewport = camera != nullptr ? camera->getViewport() : nullptr;
    if (viewport == nullptr) return;
    const int width = static_cast<int>(viewport->width());
    const int height = static_cast<int>(viewport->height());
    if (width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t>& rgba = image_->rgba;
    rgba.resize(row * static_cast<std::size_t>(height));
    scenorama::render::ReadDrawnPixels(static_cast<int>(viewport->x()),
                                       static_cast<int>(viewport->y()), width, height, GL_RGBA,
                                       rgba.data());
    // OpenGL reads the bottom row first: the rows change places. A picture is opaque whatever
    // the buffer holds (pbuffers have no alpha bits).
    for (int y = 0; y < height / 2; ++y) {
      std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                       rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                       rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    }
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
    image_->width = width;
    image_->height = height;
    grabbed_ = true;
  }

  osg::ref_ptr<osg::Camera::DrawCallback> next_;
  ViewImage* image_;
  mutable bool grabbed_ = false;
};

struct CaptureState {
  bool valid = false;
  unsigned int frame_number = 0;
  // The views' pictures of the last capture; `taken` marks the ones that frame drew.
  std::map<const osgViewer::View*, ViewImage> images;
  std::map<const osgViewer::View*, bool> taken;
};

CaptureState& Captures() {
  static CaptureState state;
  return state;
}

}  // namespace

void ClearViewImages() { Captures() = CaptureState(); }

const ViewImage* CaptureViewImage(osgViewer::View* view) {
  osgViewer::CompositeViewer* viewer = GetViewer();
  if (view == nullptr || viewer == nullptr || !IsViewerReady() || !IsRenderingEnabled() ||
      !IsViewRegistered(view)) {
    return nullptr;
  }
  CaptureState& state = Captures();
  const auto current_frame = [viewer] {
    const osg::FrameStamp* stamp = viewer->getViewerFrameStamp();
    return stamp != nullptr ? stamp->getFrameNumber() : 0u;
  };
  if (!state.valid || state.frame_number != current_frame()) {
    state.valid = false;
    state.taken.clear();
    std::map<const osgViewer::View*, ViewImage> kept;
    std::vector<std::tuple<osg::ref_ptr<osg::Camera>, osg::ref_ptr<GrabCallback>,
                           const osgViewer::View*>>
        armed;
    for (unsigned int i = 0; i < viewer->getNumViews(); ++i) {
      osgViewer::View* each = viewer->getView(i);
      osg::Camera* camera = each != nullptr ? each->getCamera() : nullptr;
      if (camera == nullptr) continue;
      // The picture's memory of the last capture is used again (views that left are dropped).
      ViewImage& image = kept[each];
      if (const auto old = state.images.find(each); old != state.images.end()) {
        image = std::move(old->second);
      }
      // In front of any post-draw callback the camera has (which it runs after its read).
      osg::ref_ptr<GrabCallback> grab = new GrabCallback(camera->getPostDrawCallback(), &image);
      camera->setPostDrawCallback(grab.get());
      armed.emplace_back(camera, grab, each);
    }
    state.images = std::move(kept);
    // Only the component ends the viewer: a done flag set inside the library is cleared first.
    if (viewer->done()) viewer->setDone(false);
    viewer->frame(DBL_MAX);
    for (auto& [camera, grab, owner] : armed) {
      if (camera->getPostDrawCallback() == grab.get()) camera->setPostDrawCallback(grab->next());
      state.taken[owner] = grab->grabbed();
    }
    state.valid = true;
    state.frame_number = current_frame();
  }
  const auto taken = state.taken.find(view);
  if (taken == state.taken.end() || !taken->second) return nullptr;
  return &state.images[view];
}

}  // namespace scenorama::render
