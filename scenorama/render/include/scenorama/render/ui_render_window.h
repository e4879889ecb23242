// The bridge between the window system and the views: a window of the window system as the
// window of a 3-D view (its place and size), and its mouse, key and size messages as view input.
#pragma once

#include <osgViewer/View>
#include <string>

#include "kt/ui/types.h"
#include "scenorama/render/render_services.h"

namespace kt::ui {
class Window;
}

namespace kt::render {

class UiRenderWindow : public RenderWindow {
 public:
  // The window is not owned and must outlive this object.
  explicit UiRenderWindow(const kt::ui::Window* window) : window_(window) {}
  // The client area in screen coordinates; empty when there is no window.
  PixelRect GetClientRectOnScreen() const override;
  std::string GetRenderWindowTitle() const override;

 private:
  const kt::ui::Window* window_;
};

// Routes a mouse, wheel, key or size message of the view's window into the view's event queue.
// False for other messages, a null view, or a message the view cannot take.
bool RouteWindowMessage(osgViewer::View* view, const kt::ui::Message& message);

}  // namespace kt::render
