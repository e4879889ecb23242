#include "scenorama/render/frame_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <osg/Camera>
#include <osg/observer_ptr>

#include "scenorama/render/viewer.h"

namespace kt::render {

namespace {

// Post-draw callback of a camera: reads what the camera just drew (its viewport, from the buffer
// it drew into) as RGBA, top row first.
class GrabCallback : public osg::Camera::DrawCallback {
 public:
  void operator()(osg::RenderInfo& render_info) const override {
    const osg::Camera* camera = render_info.getCurrentCamera();
    const osg::Viewport* viewport = camera != nullptr ? camera->getViewport() : nullptr;
    if (viewport == nullptr) return;
    const int width = static_cast<int>(viewport->width());
    const int height = static_cast<int>(viewport->height());
    if (width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height));
    GLint saved_read_buffer = GL_BACK;
    GLint draw_buffer = GL_BACK;
    GLint saved_alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &saved_read_buffer);
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &saved_alignment);
    glReadBuffer(static_cast<GLenum>(draw_buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(viewport->x()), static_cast<GLint>(viewport->y()), width,
                 height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, saved_alignment);
    glReadBuffer(static_cast<GLenum>(saved_read_buffer));
    image_.width = width;
    image_.height = height;
    image_.rgba.resize(bottom_up.size());
    for (int y = 0; y < height; ++y) {
      std::memcpy(image_.rgba.data() + static_cast<std::size_t>(y) * row,
                  bottom_up.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    // Whatever the buffer holds, a picture is opaque (pbuffers have no alpha bits).
    for (std::size_t i = 3; i < image_.rgba.size(); i += 4) image_.rgba[i] = 0xFF;
    grabbed_ = true;
  }
  bool grabbed() const { return grabbed_; }
  ViewImage& image() const { return image_; }

 protected:
  ~GrabCallback() override = default;

 private:
  mutable ViewImage image_;
  mutable bool grabbed_ = false;
};

struct CaptureState {
  bool valid = false;
  unsigned int frame_number = 0;
  std::map<const osgViewer::View*, ViewImage> images;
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
    state = CaptureState();
    std::vector<std::pair<osg::ref_ptr<osg::Camera>, osg::ref_ptr<GrabCallback>>> armed;
    for (unsigned int i = 0; i < viewer->getNumViews(); ++i) {
      osgViewer::View* each = viewer->getView(i);
      osg::Camera* camera = each != nullptr ? each->getCamera() : nullptr;
      if (camera == nullptr) continue;
      osg::ref_ptr<GrabCallback> grab = new GrabCallback;
      camera->addPostDrawCallback(grab.get());
      armed.emplace_back(camera, grab);
    }
    // Only the component ends the viewer: a done flag set inside the library is cleared first.
    if (viewer->done()) viewer->setDone(false);
    viewer->frame(DBL_MAX);
    for (auto& [camera, grab] : armed) {
      camera->removePostDrawCallback(grab.get());
      osgViewer::View* owner = dynamic_cast<osgViewer::View*>(camera->getView());
      if (owner != nullptr && grab->grabbed()) state.images[owner] = std::move(grab->image());
    }
    state.valid = true;
    state.frame_number = current_frame();
  }
  const auto found = state.images.find(view);
  return found != state.images.end() ? &found->second : nullptr;
}

}  // namespace kt::render
