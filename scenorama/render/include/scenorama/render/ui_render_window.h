// The bridge between the window system and the views: a window of the window system as the
// window of a 3-D view (its place and size), and its mouse, key and size messages as view input.
#pragma once

#include <osg/observer_ptr>
#include <osgViewer/View>
#include <string>

#include "kt/ui/frame.h"
#include "kt/ui/types.h"
#include "scenorama/render/render_services.h"

namespace kt::ui {
class Window;
}

namespace scenorama::render {

class UiRenderWindow : public RenderWindow {
 public:
  // The window is not owned and must outlive this object.
  explicit UiRenderWindow(const kt::ui::Window* window) : window_(window) {}
  // The client area in screen coordinates; empty when there is no window.
  PixelRect GetClientRectOnScreen() const override;
  std::string GetRenderWindowTitle() const override;
  // The nearest window at or above this one that a presenter shows on the display.
  NativeParent GetNativeParent() const override;

 private:
  const kt::ui::Window* window_;
};

// The listener of a pane's window that keeps the view's graphics context with the pane: a window
// context is moved, resized, shown and hidden with it, a pbuffer is made again at the pane's new
// size; and the window's picture (WM_PRINTCLIENT) is the view's picture as it is drawn now.
class SurfaceContextFollower : public kt::ui::SurfaceListener {
 public:
  // Follows `window` with the context of `view` (neither owned; the view is watched and may go).
  void Attach(const kt::ui::Window* window, osgViewer::View* view);
  void Detach();

  void OnSurfaceResized(kt::ui::Handle window, int width, int height) override;
  void OnSurfaceMoved(kt::ui::Handle window, kt::ui::Point top_left) override;
  void OnSurfaceShown(kt::ui::Handle window, bool shown) override;
  void OnSurfaceDestroyed(kt::ui::Handle window) override;
  bool OnSurfacePrint(kt::ui::Handle window, kt::ui::Canvas& canvas) override;
  // Shows or hides the context as the window is now visible with its parents (a parent that was
  // hidden or shown tells its children nothing).
  void FollowVisibility();

 private:
  void Follow(bool shown);

  const kt::ui::Window* window_ = nullptr;
  osg::observer_ptr<osgViewer::View> view_;
};

// Routes a mouse, wheel, key or size message of the view's window into the view's event queue.
// False for other messages, a null view, or a message the view cannot take.
bool RouteWindowMessage(osgViewer::View* view, const kt::ui::Message& message);

}  // namespace scenorama::render
