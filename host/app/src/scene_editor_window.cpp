/*
 * Hosts the component's scene editor in a child window with two panes and turns mouse and key
 * input into calls on IVisualization_SceneEditor. Open sets editor_ and Close clears it, so a null
 * editor_ means closed and the input handlers decline. Pane messages pass through OnPaneInput
 * first; what it declines goes to the pane's base class. A button press records its hit and view,
 * and the following moves and release act on that record, not on what lies under the mouse by
 * then.
 */
#include "scene_editor_window.h"

#include <cstdio>

#include "kt/com/ptr.h"
#include "kt/ui/responder.h"
#include "terminal.h"

namespace kt::app {
namespace {

constexpr std::uint32_t kVkInsert = 0x2D;
constexpr std::uint32_t kVkDelete = 0x2E;
constexpr std::uint32_t kVkEscape = 0x1B;
// Hit kinds of IVisualization_SceneEditor::PickObject.
constexpr std::int32_t kHitStatic = 1;
constexpr std::int32_t kHitMovable = 2;
constexpr std::int32_t kHitMarkerMove = 3;
constexpr std::int32_t kHitMarkerRotate = 4;
constexpr std::int32_t kHitDragger = 5;

}  // namespace

kt::ui::LResult SceneEditorPane::WindowProc(const kt::ui::Message& msg) {
  // Returning 0 ends the message here; the base class sees only what the owner declined.
  if (owner_ != nullptr && owner_->OnPaneInput(selector_, msg)) return 0;
  return kt::ui::SurfaceWindow::WindowProc(msg);
}

SceneEditorWindow::~SceneEditorWindow() { Close(); }

void SceneEditorWindow::Report(const std::string& text) const {
  if (quiet_) return;
  Terminal::Instance().Progress("scene editor: " + text);
}

bool SceneEditorWindow::Open(std::string* problem) {
  kt::com::ComPtr<IVisualization_SceneEditor> editor;
  if (FAILED(CoCreateInstance(kt::host::CLSID_Visualization_SceneEditor, nullptr, CLSCTX_ALL,
                              IVisualization_SceneEditor::kIid, editor.PutVoid())) ||
      !editor) {
    *problem = "the components offer no scene editor";
    return false;
  }
  // Both results start at 0 because the calls' return codes are not checked: a value left
  // untouched counts as no open scene.
  std::int32_t loaded = 0;
  editor->IsSceneLoaded(&loaded);
  std::uint32_t frame = 0;
  editor->GetFrameWindow(&frame);
  if (loaded == 0 || frame == 0) {
    *problem = "no scene is open";
    return false;
  }
  if (FAILED(editor->InitializeScene())) {
    *problem = "the editor scene could not be set up";
    return false;
  }
  kt::ui::Window* frame_window = kt::ui::Window::FromHandle(frame);
  const kt::ui::Rect client = frame_window->GetClientRect();
  if (!Create("SceneEditor", "Scene editor", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, client,
              frame)) {
    *problem = "the editor window could not be created";
    // InitializeScene has already succeeded and editor_ is still null, so Close would not undo it;
    // it must be shut down here.
    editor->ShutdownEditor();
    return false;
  }
  // The selectors 1 (edit) and 0 (overview) are also the view numbers ResizeView gets; the last
  // argument of each Create below is a separate number.
  edit_ = std::make_unique<SceneEditorPane>(this, 1);
  overview_ = std::make_unique<SceneEditorPane>(this, 0);
  const kt::ui::Rect none = kt::ui::Rect::FromSize(0, 0, 1, 1);
  edit_->Create("SceneEditorEditView", "", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, none,
                GetHandle(), 1);
  overview_->Create("SceneEditorOverview", "", kt::ui::WS_CHILD | kt::ui::WS_VISIBLE, none,
                    GetHandle(), 2);
  // With editor_ still null this only moves the pane windows; ResizeView must not run before
  // CreateViews.
  Layout(client.Width(), client.Height());
  editor_ = editor;
  editor->SetEditorWindow(GetHandle());
  editor->ShowEditorWindow(1);
  editor->CreateViews(edit_->GetHandle(), overview_->GetHandle());
  editor->ActivateViews();
  Redraw();
  Report("opened");
  return true;
}

void SceneEditorWindow::Close() {
  if (!editor_) return;
  kt::com::ComPtr<IVisualization_SceneEditor> editor = editor_;
  // The member is cleared before the teardown, so input or a resize arriving meanwhile finds no
  // editor, and a second Close returns at once. The local pointer keeps the object for the calls
  // below, which finish before the windows go.
  editor_.Reset();
  editor->RemoveEditView();
  editor->RemoveOverviewView();
  editor->ShowEditorWindow(0);
  editor->ShutdownEditor();
  if (IsWindow()) DestroyWindow();
  edit_.reset();
  overview_.reset();
  Report("closed");
}

void SceneEditorWindow::Layout(int width, int height) {
  if (!edit_ || !overview_ || width <= 0 || height <= 0) return;
  // The overview is square where it can be: a third of the width at most.
  const int side = std::max(1, std::min(width / 3, height));
  // At 900 by 400, side is 300 and the edit pane 600 wide; at 900 by 200 the height limits side to
  // 200, leaving 700. The lower bound of 1 keeps a pane from getting an empty size.
  const int edit_width = std::max(1, width - side);
  edit_->MoveWindow(kt::ui::Rect::FromSize(0, 0, edit_width, height));
  overview_->MoveWindow(kt::ui::Rect::FromSize(edit_width, 0, side, side));
  if (editor_) {
    editor_->ResizeView(1, edit_width, height);
    editor_->ResizeView(0, side, side);
  }
}

kt::ui::LResult SceneEditorWindow::WindowProc(const kt::ui::Message& msg) {
  if (msg.id == kt::ui::WM_SIZE) {
    const int width = static_cast<int>(kt::ui::LoWord(static_cast<kt::ui::WParam>(msg.lparam)));
    const int height = static_cast<int>(kt::ui::HiWord(static_cast<kt::ui::WParam>(msg.lparam)));
    // The frame forwards its own size: the window takes the frame's client area.
    const kt::ui::Rect own = GetClientRect();
    // On a mismatch the window is only resized; the panes are laid out by a WM_SIZE whose size
    // matches the window's own.
    if (own.Width() != width || own.Height() != height) {
      MoveWindow(kt::ui::Rect::FromSize(0, 0, width, height));
      return 0;
    }
    Layout(width, height);
    Redraw();
    return 0;
  }
  if (msg.id == kt::ui::WM_KEYDOWN && OnKey(static_cast<std::uint32_t>(msg.wparam))) return 0;
  return kt::ui::Window::WindowProc(msg);
}

void SceneEditorWindow::Redraw() {
  if (editor_) editor_->RenderFrame();
}

bool SceneEditorWindow::OnKey(std::uint32_t key) {
  if (!editor_) return false;
  // Letters work in either case: 't' (116) becomes 116 - 97 + 65 = 84, 'T'.
  const std::uint32_t upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  switch (upper) {
    case 'T':
    case 'R':
    case 'S': {
      const std::int32_t mode = upper == 'T' ? 1 : upper == 'R' ? 2 : 3;
      editor_->SetDragMode(mode);
      Report(std::string("drag mode ") + (mode == 1 ? "translate" : mode == 2 ? "rotate" : "scale"));
      break;
    }
    case kVkEscape:
      editor_->SetDragMode(0);
      Report("drag mode none");
      break;
    case 'U':
      // Flipped first, so the call and the message follow the new state. Navigation in OnPaneInput
      // also reads the flag as the pan mode to return to.
      uniform_ = !uniform_;
      uniform_ ? editor_->EnableUniformScaling() : editor_->DisableUniformScaling();
      Report(uniform_ ? "uniform scaling (pan) on" : "uniform scaling (pan) off");
      break;
    case 'O':
      editor_->ResetOverview();
      break;
    case 'Z':
      editor_->ZoomOverviewToSelection();
      break;
    case kVkInsert: {
      kt::ui::FileDialogRequest request;
      request.open = true;
      request.owner = GetHandle();
      request.title = "Insert model";
      request.filter = "Models (*.dae;*.wrl)|*.dae;*.wrl||";
      const auto chosen = kt::ui::GetResponder().OnFileDialog(request);
      // A cancelled dialog still counts as a key taken: the switch is left, and the window
      // redraws.
      if (!chosen || chosen->empty()) break;
      std::string id;
      const HRESULT hr =
          editor_->InsertObject(chosen->front(), last_x_, last_y_, hover_view_ == 1 ? 1 : 0, 50, &id);
      if (FAILED(hr)) {
        Report("\"" + chosen->front() + "\" was not inserted");
      } else if (id.empty()) {
        Report("\"" + chosen->front() + "\" made no body");
      } else {
        Report("inserted " + id);
        // Bodies picked before the insertion are forgotten here, so a later Delete does not remove
        // them.
        selected_.clear();
      }
      break;
    }
    case kVkDelete:
      // Loops over a copy, so a change to selected_ during RemoveObject cannot upset the
      // iteration.
      for (const std::string& id : std::set<std::string>(selected_)) {
        editor_->RemoveObject(id);
        Report("removed " + id);
      }
      selected_.clear();
      break;
    default:
      return false;
  }
  Redraw();
  return true;
}

bool SceneEditorWindow::OnPaneInput(std::int32_t selector, const kt::ui::Message& msg) {
  if (!editor_) return false;
  const int x = kt::ui::XOf(msg.lparam);
  const int y = kt::ui::YOf(msg.lparam);
  // Picking, dragging and navigation number the overview 2, while its selector is 0; hover_view_
  // keeps the selector, drag_view_ this number.
  const std::int32_t view = selector == 1 ? 1 : 2;
  switch (msg.id) {
    case kt::ui::WM_LBUTTONDOWN: {
      hover_view_ = selector;
      kt::ui::SetFocus(GetHandle());
      // Capture keeps the moves and the release coming to the pressed pane when the mouse leaves
      // it.
      kt::ui::SetCapture(selector == 1 ? edit_->GetHandle() : overview_->GetHandle());
      std::string id;
      editor_->PickObject(view, x, y, &press_hit_, &id);
      press_id_ = id;
      drag_view_ = view;
      moved_ = false;
      press_x_ = last_x_ = x;
      press_y_ = last_y_ = y;
      if (press_hit_ == kHitDragger) {
        drag_ = Drag::kDragger;
        editor_->MouseButtonDown(view, x, y);
      } else if (press_hit_ == kHitMarkerMove) {
        drag_ = Drag::kMoveMarker;
      } else if (press_hit_ == kHitMarkerRotate) {
        drag_ = Drag::kRotateMarker;
      } else {
        drag_ = Drag::kNavigate;
      }
      return true;
    }
    case kt::ui::WM_MOUSEMOVE: {
      hover_view_ = selector;
      if (drag_ == Drag::kNone) {
        // Tracked without a button too, because Insert places the model at the last mouse
        // position.
        last_x_ = x;
        last_y_ = y;
        return true;
      }
      // Previous minus current: a move from x = 100 to 110 gives dx = -10.
      const int dx = last_x_ - x;
      const int dy = last_y_ - y;
      // Stays set until the next press, so a drag that returns to its starting pixel is still no
      // click.
      if (x != press_x_ || y != press_y_) moved_ = true;
      switch (drag_) {
        case Drag::kDragger:
          editor_->DragMouse(drag_view_, x, y);
          break;
        case Drag::kMoveMarker:
          editor_->MoveOverviewCamera(dx, dy);
          break;
        case Drag::kRotateMarker: {
          // The point in the overview's window coordinates, y from the bottom.
          const kt::ui::Rect rect = overview_->GetClientRect();
          // In a pane 300 high, y = 40 from the top becomes 260 from the bottom.
          editor_->RotateOverviewCamera(x, rect.Height() - y, 0, 0);
          break;
        }
        case Drag::kNavigate: {
          const bool pan = (msg.wparam & kt::ui::MK_SHIFT) != 0;
          // Shift decides pan mode for this one step, and uniform_ decides it between steps. With
          // Shift held and uniform_ off, pan is enabled, the view navigates, and pan is disabled
          // again; when both agree, nothing is switched.
          if (drag_view_ == 1 && pan != uniform_) {
            pan ? editor_->EnablePanMode() : editor_->DisablePanMode();
          }
          editor_->Navigate(drag_view_, dx, dy);
          if (drag_view_ == 1 && pan != uniform_) {
            uniform_ ? editor_->EnablePanMode() : editor_->DisablePanMode();
          }
          break;
        }
        case Drag::kNone:
          break;
      }
      last_x_ = x;
      last_y_ = y;
      Redraw();
      return true;
    }
    case kt::ui::WM_LBUTTONUP: {
      kt::ui::ReleaseCapture();
      if (drag_ == Drag::kDragger) {
        // Closes the MouseButtonDown sent at the press; only a dragger press sends one.
        editor_->MouseButtonUp(drag_view_, x, y);
        Report("placement written");
      } else if (!moved_ && (press_hit_ == kHitStatic || press_hit_ == kHitMovable)) {
        editor_->ToggleSelection(press_id_);
        // erase returns 0 when the id was not in the set, so it is inserted instead; the set thus
        // flips along with ToggleSelection.
        if (selected_.erase(press_id_) == 0) selected_.insert(press_id_);
        Report((selected_.count(press_id_) != 0 ? "selected " : "deselected ") + press_id_);
      } else if (!moved_ && drag_view_ == 2 && press_hit_ < 0) {
        // A click on empty ground of the overview: the edit camera goes there.
        editor_->LookAt("", x, y);
      }
      drag_ = Drag::kNone;
      Redraw();
      return true;
    }
    case kt::ui::WM_MOUSEWHEEL: {
      // The high word is signed: 0xFF88 reads as -120, not 65416, and so zooms out.
      const int delta = static_cast<std::int16_t>(kt::ui::HiWord(msg.wparam));
      float zoom = 1.0f;
      editor_->GetOverviewZoom(&zoom);
      // Equal steps each way cancel out: 1.0 goes to 1.25 and back to 1.0.
      zoom = delta > 0 ? zoom * 1.25f : zoom / 1.25f;
      editor_->SetOverviewZoom(0, 0, zoom);
      Redraw();
      return true;
    }
    case kt::ui::WM_KEYDOWN:
      return OnKey(static_cast<std::uint32_t>(msg.wparam));
    default:
      return false;
  }
}

}  // namespace kt::app
