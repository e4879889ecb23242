/*
 * Links a kt::ui window with the OSG view drawn for it. Geometry goes one way:
 * SurfaceContextFollower receives the window's notifications and passes them through Follow, which
 * wraps the window in a temporary UiRenderWindow and has FitViewContext fit the view to it. Input
 * goes another way: RouteWindowMessage turns a message into a ViewInputEvent for RouteViewInput.
 * The follower does nothing until Attach has given it a window and a view, and nothing again after
 * Detach or once the view is gone.
 */
#include "scenorama/render/ui_render_window.h"

#include <osgGA/GUIEventAdapter>

#include "kt/ui/canvas.h"
#include "kt/ui/native.h"
#include "kt/ui/window.h"
#include "scenorama/render/frame_capture.h"
#include "scenorama/render/viewer.h"

namespace scenorama::render {

namespace {

// Maps a virtual key to the OSG key symbol. Zero means there is no mapping, and RouteWindowMessage
// then reports the message as not handled.
int KeyOf(std::uint32_t vk) {
  using Key = osgGA::GUIEventAdapter::KeySymbol;
  switch (vk) {
    case kt::ui::VK_BACK:
      return Key::KEY_BackSpace;
    case kt::ui::VK_TAB:
      return Key::KEY_Tab;
    case kt::ui::VK_RETURN:
      return Key::KEY_Return;
    case kt::ui::VK_SHIFT:
      return Key::KEY_Shift_L;
    case kt::ui::VK_LSHIFT:
      return Key::KEY_Shift_L;
    case kt::ui::VK_RSHIFT:
      return Key::KEY_Shift_R;
    case kt::ui::VK_CONTROL:
      return Key::KEY_Control_L;
    case kt::ui::VK_MENU:
      return Key::KEY_Alt_L;
    case kt::ui::VK_ESCAPE:
      return Key::KEY_Escape;
    case kt::ui::VK_SPACE:
      return Key::KEY_Space;
    case kt::ui::VK_PRIOR:
      return Key::KEY_Page_Up;
    case kt::ui::VK_NEXT:
      return Key::KEY_Page_Down;
    case kt::ui::VK_END:
      return Key::KEY_End;
    case kt::ui::VK_HOME:
      return Key::KEY_Home;
    case kt::ui::VK_LEFT:
      return Key::KEY_Left;
    case kt::ui::VK_UP:
      return Key::KEY_Up;
    case kt::ui::VK_RIGHT:
      return Key::KEY_Right;
    case kt::ui::VK_DOWN:
      return Key::KEY_Down;
    case kt::ui::VK_DELETE:
      return Key::KEY_Delete;
    default:
      break;
  }
  // Virtual keys carry letters in upper case, the OSG symbols are lower case: 'A' (65) becomes 'a'
  // (97). The shift state is not looked at here.
  if (vk >= 'A' && vk <= 'Z') return static_cast<int>(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return static_cast<int>(vk);
  // F1 to F12 are consecutive in both numberings, so the offset carries over: VK_F1 + 4 gives
  // KEY_F1 + 4, which is F5.
  if (vk >= kt::ui::VK_F1 && vk <= kt::ui::VK_F1 + 11) {
    return Key::KEY_F1 + static_cast<int>(vk - kt::ui::VK_F1);
  }
  return 0;
}

}  // namespace

PixelRect UiRenderWindow::GetClientRectOnScreen() const {
  if (window_ == nullptr || !window_->IsWindow()) return {};
  const kt::ui::Rect r = window_->ClientToScreen(window_->GetClientRect());
  return {r.left, r.top, r.Width(), r.Height()};
}

RenderWindow::NativeParent UiRenderWindow::GetNativeParent() const {
  if (window_ == nullptr || !window_->IsWindow()) return {};
  const kt::ui::NativePlacement placement = kt::ui::FindNativePlacement(window_->GetHandle());
  // Without a native window the result is a default NativeParent, the same answer as for a null or
  // destroyed window.
  if (placement.native == 0) return {};
  const kt::ui::Rect& r = placement.client;
  return {placement.native, {r.left, r.top, r.Width(), r.Height()}};
}

std::string UiRenderWindow::GetRenderWindowTitle() const {
  return window_ != nullptr ? window_->GetWindowText() : std::string("Kinetra");
}

// Stores the pair without fitting anything; the context is first fitted by the next notification
// or a call of FollowVisibility.
void SurfaceContextFollower::Attach(const kt::ui::Window* window, osgViewer::View* view) {
  window_ = window;
  view_ = view;
}

void SurfaceContextFollower::Detach() {
  window_ = nullptr;
  view_ = nullptr;
}

void SurfaceContextFollower::Follow(bool shown) {
  // The lock yields a counted reference, so the view cannot be deleted while FitViewContext works
  // on it. The wrapper below lives on the stack and ends with this call.
  osg::ref_ptr<osgViewer::View> view;
  if (window_ == nullptr || !view_.lock(view) || !window_->IsWindow()) return;
  const UiRenderWindow window(window_);
  FitViewContext(view.get(), &window, shown);
}

// The size in the notification is ignored, as is the position in OnSurfaceMoved: the geometry is
// read afresh from the window.
void SurfaceContextFollower::OnSurfaceResized(kt::ui::Handle, int, int) {
  Follow(window_ != nullptr && window_->IsWindowVisible());
}

void SurfaceContextFollower::OnSurfaceMoved(kt::ui::Handle, kt::ui::Point) {
  Follow(window_ != nullptr && window_->IsWindowVisible());
}

void SurfaceContextFollower::OnSurfaceShown(kt::ui::Handle, bool shown) {
  // The message comes before the window's style changes: its own flag is what it will be.
  const kt::ui::Window* parent = window_ != nullptr ? window_->GetParent() : nullptr;
  // A surface shown inside a hidden parent stays invisible, so the parent is asked too. A window
  // without a parent counts as having a visible one.
  Follow(shown && (parent == nullptr || parent->IsWindowVisible()));
}

void SurfaceContextFollower::OnSurfaceDestroyed(kt::ui::Handle) { Detach(); }

void SurfaceContextFollower::FollowVisibility() {
  Follow(window_ != nullptr && window_->IsWindowVisible());
}

// Paints the captured view at the canvas origin in the image's own size, without scaling. False
// means that nothing was painted.
bool SurfaceContextFollower::OnSurfacePrint(kt::ui::Handle, kt::ui::Canvas& canvas) {
  osg::ref_ptr<osgViewer::View> view;
  if (!view_.lock(view)) return false;
  const ViewImage* image = CaptureViewImage(view.get());
  if (image == nullptr) return false;
  canvas.CopyImage(0, 0, image->width, image->height, image->rgba.data());
  return true;
}

bool RouteWindowMessage(osgViewer::View* view, const kt::ui::Message& message) {
  using Kind = ViewInputEvent::Kind;
  ViewInputEvent event;
  // Filled before the message kind is known. In key and size messages lparam holds other data, so
  // x and y mean nothing in those events.
  event.x = kt::ui::XOf(message.lparam);
  event.y = kt::ui::YOf(message.lparam);
  switch (message.id) {
    case kt::ui::WM_MOUSEMOVE:
      event.kind = Kind::kMouseMove;
      break;
    case kt::ui::WM_LBUTTONDOWN:
      event.kind = Kind::kButtonPress;
      event.button = 1;
      break;
    case kt::ui::WM_MBUTTONDOWN:
      event.kind = Kind::kButtonPress;
      event.button = 2;
      break;
    case kt::ui::WM_RBUTTONDOWN:
      event.kind = Kind::kButtonPress;
      event.button = 3;
      break;
    case kt::ui::WM_LBUTTONUP:
      event.kind = Kind::kButtonRelease;
      event.button = 1;
      break;
    case kt::ui::WM_MBUTTONUP:
      event.kind = Kind::kButtonRelease;
      event.button = 2;
      break;
    case kt::ui::WM_RBUTTONUP:
      event.kind = Kind::kButtonRelease;
      event.button = 3;
      break;
    case kt::ui::WM_LBUTTONDBLCLK:
      event.kind = Kind::kDoubleClick;
      event.button = 1;
      break;
    case kt::ui::WM_RBUTTONDBLCLK:
      event.kind = Kind::kDoubleClick;
      event.button = 3;
      break;
    case kt::ui::WM_MOUSEWHEEL:
      event.kind = Kind::kWheel;
      // HiWord gives the bits without a sign; the cast restores it, so that 0xFF88 becomes -120
      // and not 65416.
      event.wheel_delta = static_cast<std::int16_t>(kt::ui::HiWord(message.wparam));
      break;
    case kt::ui::WM_KEYDOWN:
    case kt::ui::WM_KEYUP:
      event.kind = message.id == kt::ui::WM_KEYDOWN ? Kind::kKeyDown : Kind::kKeyUp;
      event.key = KeyOf(static_cast<std::uint32_t>(message.wparam));
      if (event.key == 0) return false;
      break;
    case kt::ui::WM_SIZE:
      event.kind = Kind::kResize;
      // The client size is packed into lparam, width low and height high: 0x02580320 is 800 x 600.
      event.width = static_cast<int>(kt::ui::LoWord(static_cast<std::uint64_t>(message.lparam)));
      event.height = static_cast<int>(kt::ui::HiWord(static_cast<std::uint64_t>(message.lparam)));
      break;
    default:
      return false;
  }
  return RouteViewInput(view, event);
}

}  // namespace scenorama::render
