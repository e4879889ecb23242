// The stand-in host's scene editor window: a window of its own inside the component's scene
// child frame, with two panes whose 3-D views the component renders (the edit view on the left,
// the top-down overview on the right), driven through the component's IVisualization_SceneEditor.
//
// Mouse and keys (docs/host.md): in the edit view a drag walks (with Shift: pans), a click picks
// and toggles a body's selection, a press on the active dragger drags it; in the overview a drag
// pans, the marker's body moves the edit camera, its red handle turns it, a click selects; the
// wheel zooms the overview; T, R and S put the translate, rotate and scale dragger on the
// selection, Esc removes it, U toggles uniform scaling; Insert drops a model file chosen through
// the responder where the mouse was last; Delete removes the bodies selected with the editor.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "kt/com/ptr.h"
#include "kt/host/scene_editor.h"
#include "kt/ui/frame.h"
#include "kt/ui/window.h"

namespace kt::app {

class SceneEditorWindow;

// One pane: its input goes to the editor window.
class SceneEditorPane final : public kt::ui::SurfaceWindow {
 public:
  SceneEditorPane(SceneEditorWindow* owner, std::int32_t selector)
      : owner_(owner), selector_(selector) {}
  kt::ui::LResult WindowProc(const kt::ui::Message& msg) override;

 private:
  SceneEditorWindow* owner_;
  std::int32_t selector_;
};

class SceneEditorWindow final : public kt::ui::Window {
 public:
  explicit SceneEditorWindow(bool quiet) : quiet_(quiet) {}
  ~SceneEditorWindow() override;

  // Creates the editor object, sets the editor scene up and shows the window in the scene's
  // child frame with both views. False (with the reason) when no scene is open or the component
  // offers no editor.
  bool Open(std::string* problem);
  // Removes the views, gives the frame its panes back and shuts the editor down.
  void Close();
  bool IsOpen() const { return editor_ != nullptr; }
  IVisualization_SceneEditor* Editor() const { return editor_.Get(); }

  // Input of a pane (window pixels, y from the top); true when it was taken.
  bool OnPaneInput(std::int32_t selector, const kt::ui::Message& msg);
  kt::ui::LResult WindowProc(const kt::ui::Message& msg) override;

 private:
  enum class Drag { kNone, kNavigate, kDragger, kMoveMarker, kRotateMarker };
  void Layout(int width, int height);
  bool OnKey(std::uint32_t key);
  void Redraw();
  void Report(const std::string& text) const;

  bool quiet_;
  kt::com::ComPtr<IVisualization_SceneEditor> editor_;
  std::unique_ptr<SceneEditorPane> edit_;
  std::unique_ptr<SceneEditorPane> overview_;
  Drag drag_ = Drag::kNone;
  std::int32_t drag_view_ = 1;
  std::int32_t press_hit_ = -1;
  std::string press_id_;
  bool moved_ = false;
  int last_x_ = 0;
  int last_y_ = 0;
  int press_x_ = 0;
  int press_y_ = 0;
  std::int32_t hover_view_ = 1;
  bool uniform_ = false;
  std::set<std::string> selected_;
};

}  // namespace kt::app
