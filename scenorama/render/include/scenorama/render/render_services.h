// What the rendering core needs of the rest of the component, as small interfaces.
//
// The rendering core sits below the component shell, the scene, the instruments, the views and
// the video export. Where it calls into them, it calls through the interfaces here; those parts
// implement them and install themselves (SetRenderHost) or hand themselves over (the overlay
// callback's scene, the frame grab's export). Without an installed host, a default one answers:
// component folder = folder of the running program, no multisampling, no scene loaded, an
// adapter that is neither GeForce nor NVS, and no idle sink to switch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct IUnknown;
namespace osg {
class Camera;
class Node;
}
namespace osgViewer {
class View;
}

namespace scenorama::render {

class FullscreenSource;

// A rectangle in pixels: x, y of the top-left corner (screen coordinates for a window's
// position), width and height.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The window that carries a 3-D view: a window of the headless window system. The rendering
// core only asks for its client rectangle (position on the screen and size); input reaches the
// view through RouteViewInput (viewer.h).
class RenderWindow {
 public:
  virtual ~RenderWindow() = default;
  // The client area in screen coordinates.
  virtual PixelRect GetClientRectOnScreen() const = 0;
  // A title for the native window of a view context (debugging aid only).
  virtual std::string GetRenderWindowTitle() const { return "Kinetra"; }
  // The display's window that shows the window (an X11 window id; 0 when none: a view context
  // is then a top-level window of its own or a pbuffer), and the client area in that window's
  // client coordinates.
  struct NativeParent {
    std::uint64_t window = 0;
    PixelRect rect;
  };
  virtual NativeParent GetNativeParent() const { return {}; }
};

// One 3-D view of a pane of the child frame, as far as the pane view functions need it.
class PaneView {
 public:
  virtual ~PaneView() = default;
  // Sets the view camera's viewport from the parent window and the stored pane rectangle.
  virtual void SetViewportRect() = 0;
  // The view's scene-graph view (may be null).
  virtual osgViewer::View* GetOsgView() = 0;
};

// The instruments' paint manager: the instruments draw their overlay through it.
class OverlayPaintManager {
 public:
  virtual ~OverlayPaintManager() = default;
  // Lays out and updates the instrument overlays of the view (a null view changes nothing).
  virtual void SetTargetWindow(osgViewer::View* view) = 0;
  // The camera being culled while full-screen mode is active, else null (not owned).
  virtual void SetCullCamera(osg::Camera* camera) = 0;
  // Asks every instrument to refresh its drawing.
  virtual void RefreshAll() = 0;
};

// The scene as the overlay callback sees it: it owns the instruments and their paint manager.
class OverlayScene {
 public:
  virtual ~OverlayScene() = default;
  // The paint manager of the scene's instrument collection (never null for a live scene).
  virtual OverlayPaintManager* GetOverlayPaintManager() = 0;
};

// The video export as the frame grab sees it. The buffer holds tightly packed BGR rows,
// bottom row first.
class VideoFrameSink {
 public:
  virtual ~VideoFrameSink() = default;
  virtual bool IsVideoFrameWanted() = 0;
  virtual int VideoFrameWidth() const = 0;
  virtual int VideoFrameHeight() const = 0;
  virtual std::uint8_t* VideoFrameBuffer() = 0;
  virtual std::size_t VideoFrameBufferSize() const = 0;
  virtual void WriteVideoFrame() = 0;
};

// The component's message handler as the capability probe uses it: messages by id with two
// text parameters; "created only" submits a message without showing it at once.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void DisplayWarning(std::int32_t id, const std::string& text,
                              const std::string& parameter, bool created_only) = 0;
  virtual void DisplayError(std::int32_t id, const std::string& text, const std::string& parameter,
                            bool created_only) = 0;
};

// The component around the rendering core: application object, open scene, child frame.
class RenderHost {
 public:
  virtual ~RenderHost() = default;

  // The component's own folder (fonts, data files).
  virtual std::filesystem::path GetComponentDirectory();
  // The application's multisampling flag: view contexts ask for 8 samples when set.
  virtual bool IsMultisamplingEnabled() { return false; }
  // The adapter is a GeForce or NVS model (the probe's lower-case renderer name).
  virtual bool IsGeForceOrNvsAdapter() { return false; }
  // A scene document with a scene is open.
  virtual bool IsSceneLoaded() { return false; }
  // The open scene's current 3-D view (null when none).
  virtual osgViewer::View* GetCurrentSceneView() { return nullptr; }
  // The window that carries the current 3-D view (null when none): the video export measures
  // and records it.
  virtual const RenderWindow* GetCurrentSceneWindow() { return nullptr; }
  // The 3-D views of panes 1 to 4 of the active child frame's splitter (nulls skipped).
  virtual std::vector<PaneView*> GetPaneViews() { return {}; }
  // The instruments' paint manager of the open scene (null when no scene).
  virtual OverlayPaintManager* GetScenePaintManager() { return nullptr; }
  // Unregisters and registers the component's idle sink with the host's idle processing.
  virtual void UnregisterIdleSink() {}
  virtual void RegisterIdleSink() {}
  // Shuts the scene editor down (its views leave the viewer).
  virtual void ShutdownSceneEditor() {}
  // The visualisation setting "MouseSensitivity" as the application holds it (5 until read).
  virtual std::int32_t GetMouseSensitivity() { return 5; }

  // ---- Full-screen mode ----
  // The open scene's active 3-D view as full-screen mode starts from it (null when none).
  virtual FullscreenSource* GetFullscreenSource() { return nullptr; }
  // The root node of the open scene (null when none).
  virtual osg::Node* GetSceneRootNode() { return nullptr; }
  // Runs a command of the scene's child frame (the full-screen toggle, cmd::kFullScreenExtended).
  virtual void RunChildFrameCommand(std::uint32_t /*id*/) {}
  // Offers a key stroke to the host keyboard manager with the modifier flags (4 Shift,
  // 8 Control, 16 Alt) and the keyboard context; true when the manager took it.
  virtual bool TranslateHostKey(std::uint32_t /*virtual_key*/, std::uint32_t /*modifiers*/,
                                IUnknown* /*context*/) {
    return false;
  }
  // The asset manager's cached shader programs must be linked again (contexts went away).
  virtual void RelinkShaderPrograms() {}
};

// The installed host (a default host when none is installed). Not owned.
RenderHost& GetRenderHost();
void SetRenderHost(RenderHost* host);
bool IsRenderHostInstalled();

// Installs a host for the life of a scope and restores the previous one.
class ScopedRenderHost {
 public:
  explicit ScopedRenderHost(RenderHost& host);
  ~ScopedRenderHost();
  ScopedRenderHost(const ScopedRenderHost&) = delete;
  ScopedRenderHost& operator=(const ScopedRenderHost&) = delete;

 private:
  RenderHost* previous_;
};

}  // namespace scenorama::render
