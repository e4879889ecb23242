#include "scenorama/render/renderer.h"

#include <GL/gl.h>

#include <mutex>
#include <osg/ContextData>
#include <osg/DisplaySettings>
#include <osgUtil/CullVisitor>
#include <osgUtil/SceneView>
#include <osgViewer/View>

#include "kt/base/log.h"
#include "scenorama/render/fullscreen_state.h"

namespace scenorama::render {

void ReadDrawnPixels(int x, int y, int width, int height, unsigned int format, void* pixels) {
  GLint saved_read_buffer = GL_BACK;
  GLint draw_buffer = GL_BACK;
  GLint saved_alignment = 4;
  glGetIntegerv(GL_READ_BUFFER, &saved_read_buffer);
  glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &saved_alignment);
  glReadBuffer(static_cast<GLenum>(draw_buffer));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, static_cast<GLenum>(format), GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_PACK_ALIGNMENT, saved_alignment);
  glReadBuffer(static_cast<GLenum>(saved_read_buffer));
}

}  // namespace scenorama::render

namespace {

// The draw-serialising lock of all view renderers, created at load time.
std::mutex g_draw_serializer;

// The library's vertex-array state remembers the arrays it handed to GL last and skips the
// pointer call when the next array is the same object (the same address and change count).
// Geometry rebuilt between two pictures (the instruments rebuild theirs while a view is culled,
// a body takes a new model) frees arrays; a new array can then take a freed one's address, the
// state takes it for the one it handed over already, and GL draws from the freed memory: wrong
// pictures, or a crash in the driver. Every picture therefore starts with no array remembered.
void ForgetDispatchedArrays(osgUtil::SceneView* scene_view) {
  osg::State* state = scene_view != nullptr ? scene_view->getState() : nullptr;
  if (state != nullptr && state->getCurrentVertexArrayState() != nullptr) {
    state->disableAllVertexArrays();
  }
}

}  // namespace

VhCOsgKinRenderer::VhCOsgKinRenderer(osg::Camera* camera) : osgViewer::Renderer(camera) {}

std::mutex& VhCOsgKinRenderer::DrawSerializer() { return g_draw_serializer; }

void VhCOsgKinRenderer::releaseGLObjects(osg::State* state) const {
  // The objects of the last pictures are the scene's, which every context of a shared id still
  // draws with: released only with the last context of the id.
  if (state != nullptr) {
    const osg::ContextData* data = osg::getContextData(state->getContextID());
    if (data != nullptr && data->getNumContexts() > 1) return;
  }
  osgViewer::Renderer::releaseGLObjects(state);
}

void VhCOsgKinRenderer::cull_draw() {
  bool serialize = _serializeDraw;
  osgUtil::SceneView* scene_view = _sceneView[0].get();
  if (scene_view != nullptr && scene_view->getDisplaySettings() != nullptr) {
    serialize = scene_view->getDisplaySettings()->getSerializeDrawDispatch();
  }
  // The library's step serialises under the library's lock when its flag is set: the flag is
  // cleared for the step, so that this class's lock is the only one.
  const bool library_flag = _serializeDraw;
  _serializeDraw = false;
  if (serialize) {
    std::lock_guard<std::mutex> lock(g_draw_serializer);
    ForgetDispatchedArrays(scene_view);
    osgViewer::Renderer::cull_draw();
  } else {
    ForgetDispatchedArrays(scene_view);
    osgViewer::Renderer::cull_draw();
  }
  _serializeDraw = library_flag;
}

void VhCOsgOverlayRenderer::SetScene(scenorama::render::OverlayScene* scene) {
  m_scene = scene;
  m_overlayOwner = scene != nullptr ? scene->GetOverlayPaintManager() : nullptr;
}

void VhCOsgOverlayRenderer::operator()(osg::Node* node, osg::NodeVisitor* nv) {
  if (m_scene != nullptr && nv != nullptr &&
      nv->getVisitorType() == osg::NodeVisitor::CULL_VISITOR) {
    osgUtil::CullVisitor* cv = nv->asCullVisitor();
    osg::Camera* camera = cv != nullptr ? cv->getCurrentCamera() : nullptr;
    osgViewer::View* view =
        camera != nullptr ? dynamic_cast<osgViewer::View*>(camera->getView()) : nullptr;
    scenorama::render::FullscreenState& fullscreen = scenorama::render::GetFullscreenState();
    osg::Camera* recorded = fullscreen.active ? camera : nullptr;
    fullscreen.recorded_camera = recorded;
    if (m_overlayOwner != nullptr) {
      m_overlayOwner->SetCullCamera(recorded);
      m_overlayOwner->SetTargetWindow(view);
    }
  }
  traverse(node, nv);
}

void VhCOsgReadPixelCallback::operator()(osg::RenderInfo& /*render_info*/) const {
  if (sink_ == nullptr || !sink_->IsVideoFrameWanted()) return;
  const int width = sink_->VideoFrameWidth();
  const int height = sink_->VideoFrameHeight();
  std::uint8_t* buffer = sink_->VideoFrameBuffer();
  if (width <= 0 || height <= 0 || buffer == nullptr) return;
  const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (sink_->VideoFrameBufferSize() < needed) {
    kt::Logf(kt::LogLevel::kError, "render",
             "video frame buffer of %zu bytes is too small for %dx%d pixels",
             sink_->VideoFrameBufferSize(), width, height);
    return;
  }
  scenorama::render::ReadDrawnPixels(0, 0, width, height, GL_BGR, buffer);
  sink_->WriteVideoFrame();
}
