// Test doubles for the rendering core: a graphics context that needs no display, a renderer that
// counts frames, and a render host that records what the viewer asked of it.
#pragma once

#include <osg/Camera>
#include <osg/GraphicsContext>
#include <osg/GraphicsThread>
#include <osg/State>
#include <osgViewer/View>

#include <array>
#include <cstdint>
#include <string>

#include "kt/base/dynlib.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/render/render_services.h"

namespace scenorama::render::testing {

// A context without OpenGL: realises and becomes current without a display.
class StubContext : public osg::GraphicsContext {
 public:
  StubContext(int width, int height) {
    osg::ref_ptr<Traits> traits = new Traits;
    traits->width = width;
    traits->height = height;
    _traits = traits;
    setState(new osg::State);
    getState()->setGraphicsContext(this);
    getState()->setContextID(osg::GraphicsContext::createNewContextID());
  }
  bool valid() const override { return true; }
  bool realizeImplementation() override { return realized_ = true; }
  bool isRealizedImplementation() const override { return realized_; }
  void closeImplementation() override { realized_ = false; }
  bool makeCurrentImplementation() override { return true; }
  bool makeContextCurrentImplementation(osg::GraphicsContext*) override { return true; }
  bool releaseContextImplementation() override { return true; }
  void bindPBufferToTextureImplementation(GLenum) override {}
  void swapBuffersImplementation() override { ++swaps_; }
  int swaps() const { return swaps_; }

 private:
  bool realized_ = false;
  int swaps_ = 0;
};

// A camera renderer that only counts how often it ran.
class CountingRenderer : public osg::GraphicsOperation {
 public:
  CountingRenderer() : osg::GraphicsOperation("CountingRenderer", false) {}
  void operator()(osg::GraphicsContext*) override { ++count; }
  int count = 0;
};

// A view on a stub context whose frames are counted.
inline osg::ref_ptr<osgViewer::View> MakeStubView(int width, int height,
                                                  CountingRenderer** renderer = nullptr) {
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  osg::Camera* camera = view->getCamera();
  camera->setGraphicsContext(new StubContext(width, height));
  camera->setViewport(0, 0, width, height);
  auto* counting = new CountingRenderer;
  camera->setRenderer(counting);
  if (renderer != nullptr) *renderer = counting;
  return view;
}

class PaneViewStub : public PaneView {
 public:
  explicit PaneViewStub(osgViewer::View* view) : view_(view) {}
  void SetViewportRect() override { ++viewport_calls; }
  osgViewer::View* GetOsgView() override { return view_.get(); }
  int viewport_calls = 0;

 private:
  osg::ref_ptr<osgViewer::View> view_;
};

class PaintManagerStub : public OverlayPaintManager {
 public:
  void SetTargetWindow(osgViewer::View* view) override {
    ++target_calls;
    last_view = view;
  }
  void SetCullCamera(osg::Camera* camera) override {
    ++camera_calls;
    last_camera = camera;
  }
  void RefreshAll() override { ++refresh_calls; }
  int target_calls = 0;
  int camera_calls = 0;
  int refresh_calls = 0;
  osgViewer::View* last_view = nullptr;
  osg::Camera* last_camera = nullptr;
};

class HostStub : public RenderHost {
 public:
  bool IsGeForceOrNvsAdapter() override { return geforce; }
  bool IsSceneLoaded() override { return scene_loaded; }
  osgViewer::View* GetCurrentSceneView() override { return current_view; }
  std::vector<PaneView*> GetPaneViews() override { return panes; }
  OverlayPaintManager* GetScenePaintManager() override { return paint_manager; }
  void UnregisterIdleSink() override { ++unregister_calls; }
  void RegisterIdleSink() override { ++register_calls; }
  void ShutdownSceneEditor() override { ++editor_shutdowns; }
  std::int32_t GetMouseSensitivity() override { return mouse_sensitivity; }

  bool geforce = false;
  std::int32_t mouse_sensitivity = 5;
  bool scene_loaded = false;
  osgViewer::View* current_view = nullptr;
  std::vector<PaneView*> panes;
  OverlayPaintManager* paint_manager = nullptr;
  int unregister_calls = 0;
  int register_calls = 0;
  int editor_shutdowns = 0;
};

// Dialog templates, their initial data and strings from the component's resource library (in
// the application's resource chain, loaded once), as the component reads them. False with the
// reason when the library cannot be loaded. Tests reset the source with SetResourceSource({}).
inline bool UseComponentResources(std::string* error) {
  auto& chain = kt::res::ApplicationResources();
  if (!chain.FindModuleByName("ScenoramaRCU_Eng") &&
      chain.LoadModule("ScenoramaRCU_Eng.dll", kt::ExecutableFolder(), error) == nullptr) {
    return false;
  }
  kt::ui::ResourceSource source;
  source.dialog = [&chain](std::uint32_t id) { return chain.FindDialog(kt::res::ResourceId(id)); };
  source.dialog_init = [&chain](std::uint32_t id) {
    return chain.FindDialogInit(kt::res::ResourceId(id));
  };
  source.string = [&chain](std::uint32_t id) { return chain.LoadString(id); };
  kt::ui::SetResourceSource(source);
  return true;
}

// Reads the pixel at the centre of the camera's picture after it was drawn.
class CentrePixel : public osg::Camera::DrawCallback {
 public:
  void operator()(osg::RenderInfo& info) const override {
    const osg::Viewport* viewport = info.getCurrentCamera()->getViewport();
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    glReadBuffer(static_cast<GLenum>(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(viewport->width() / 2),
                 static_cast<GLint>(viewport->height() / 2), 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                 rgb.data());
    ++draws;
  }
  mutable std::array<std::uint8_t, 3> rgb{};
  mutable int draws = 0;
};

}  // namespace scenorama::render::testing
