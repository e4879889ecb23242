// The gallery: one window with every control kind of the layer in the states the system's
// dialogs use, a popup menu open over it. The pixel tests read it, and kt_ui_gallery writes it
// as the picture in docs/ui-layer.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/menu.h"

namespace kt::ui::gallery {

// One control of the gallery in one state: what a pixel test looks for in it.
struct Sample {
  std::string name;   // "push/default", "check/indeterminate", ...
  Handle window = 0;  // the control
};

class Gallery {
 public:
  // Builds the window (not shown anywhere; painted on request).
  Gallery();
  ~Gallery();
  Window& Root() { return root_; }
  const std::vector<Sample>& Samples() const { return samples_; }
  Handle Find(const std::string& name) const;
  // The popup menu with every item kind, open over the window.
  void OpenMenu();
  void CloseMenu();
  Menu& GetMenu() { return menu_; }

 private:
  template <class T>
  T* Add(const std::string& name, const std::string& cls, const std::string& text,
         std::uint32_t style, const Rect& rect);
  Window root_;
  std::vector<std::unique_ptr<Window>> controls_;
  std::vector<Sample> samples_;
  ImageList images_{16, 16};
  Menu menu_;
  std::unique_ptr<PopupMenuWindow> popup_;
};

// A 16 x 16 image of one colour with a darker frame (the gallery's list and tree images).
Bitmap SolidImage(ColorRef color);

}  // namespace kt::ui::gallery
