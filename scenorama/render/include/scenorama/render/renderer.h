// The renderer of every view, the overlay cull callback of the instruments, the frame grab of
// the video export and the user data that links scene-graph nodes and views to their owners.
#pragma once

#include <mutex>
#include <osg/Camera>
#include <osg/NodeCallback>
#include <osg/Referenced>
#include <osgViewer/Renderer>

#include "scenorama/render/render_services.h"

namespace scenorama::render {
// Reads a rectangle of the frame just drawn, from the current context's draw buffer (the back
// buffer of a double-buffered context, not swapped yet), rows packed without padding; the read
// buffer and pack alignment are restored. `format` is a GL pixel format of unsigned bytes.
void ReadDrawnPixels(int x, int y, int width, int height, unsigned int format, void* pixels);
}  // namespace scenorama::render

// The view renderer: the library's single-threaded cull and draw, with draw serialisation (when
// the display settings ask for it) under this class's own process-wide lock instead of the
// library's.
class VhCOsgKinRenderer : public osgViewer::Renderer {
 public:
  explicit VhCOsgKinRenderer(osg::Camera* camera);
  void cull_draw() override;
  // Releases the OpenGL objects of the last pictures only when no other context shares the
  // state's context id (those objects are the scene's, which the other contexts draw with).
  void releaseGLObjects(osg::State* state = nullptr) const override;
  // The process-wide lock that serialises the draws of all view renderers.
  static std::mutex& DrawSerializer();

 protected:
  ~VhCOsgKinRenderer() override = default;
};

// Cull callback on the scene's overlay branch: hands every culled view to the instruments'
// paint manager and records the culled camera while full-screen mode is on.
class VhCOsgOverlayRenderer : public osg::NodeCallback {
 public:
  VhCOsgOverlayRenderer() = default;
  // Remembers the scene and takes the paint manager of its instruments.
  void SetScene(scenorama::render::OverlayScene* scene);
  void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

  scenorama::render::OverlayScene* GetScene() const { return m_scene; }
  scenorama::render::OverlayPaintManager* GetOverlayOwner() const { return m_overlayOwner; }

 protected:
  ~VhCOsgOverlayRenderer() override = default;

 private:
  scenorama::render::OverlayScene* m_scene = nullptr;
  scenorama::render::OverlayPaintManager* m_overlayOwner = nullptr;
};

// Final draw callback of a view's camera: reads the frame just drawn (the buffer the camera drew
// into, before the swap) as BGR rows, bottom row first, into the video export's buffer.
class VhCOsgReadPixelCallback : public osg::Camera::DrawCallback {
 public:
  explicit VhCOsgReadPixelCallback(scenorama::render::VideoFrameSink* sink = nullptr)
      : sink_(sink) {}
  void SetSink(scenorama::render::VideoFrameSink* sink) { sink_ = sink; }
  void operator()(osg::RenderInfo& render_info) const override;

 protected:
  ~VhCOsgReadPixelCallback() override = default;

 private:
  scenorama::render::VideoFrameSink* sink_;
};

// User data on a scene-graph node or view that points back at the program object owning it
// (a body, a body group or a 3-D view window). The owner is not owned.
class VhCOsgUserData : public osg::Referenced {
 public:
  VhCOsgUserData() = default;
  explicit VhCOsgUserData(void* owner) : m_owner(owner) {}

  void* GetOwner() const { return m_owner; }
  template <typename T>
  T* GetOwnerAs() const {
    return static_cast<T*>(m_owner);
  }
  void SetOwner(void* owner) { m_owner = owner; }

 protected:
  ~VhCOsgUserData() override { m_owner = nullptr; }

 private:
  void* m_owner = nullptr;
};
