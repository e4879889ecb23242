#include "kt/ui/native.h"

#include <map>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

namespace {

std::map<Handle, std::uint64_t>& NativeWindows() {
  static std::map<Handle, std::uint64_t> windows;
  return windows;
}

}  // namespace

void SetNativeWindow(Handle window, std::uint64_t native) {
  if (native == 0) {
    NativeWindows().erase(window);
  } else {
    NativeWindows()[window] = native;
  }
}

std::uint64_t GetNativeWindow(Handle window) {
  // A handle whose window is gone has no native window any more.
  if (!IsWindow(window)) return 0;
  const auto found = NativeWindows().find(window);
  return found != NativeWindows().end() ? found->second : 0;
}

NativePlacement FindNativePlacement(Handle window) {
  const Window* start = Window::FromHandle(window);
  if (start == nullptr) return {};
  Rect client = start->GetClientRect();
  for (const Window* at = start; at != nullptr; at = at->GetParent()) {
    if (const std::uint64_t native = GetNativeWindow(at->GetHandle())) return {native, client};
    // Into the parent's client coordinates (a top-level window ends the search).
    if ((at->GetStyle() & WS_CHILD) == 0) break;
    const Rect place = at->GetRectInParent();
    client = Rect::FromSize(client.left + place.left, client.top + place.top, client.Width(),
                            client.Height());
  }
  return {};
}

namespace {

// A group box only frames the controls inside it: the mouse passes through it to the window
// below (a sibling made after it, else its parent), as it does through a transparent hit test.
bool IsTransparentToMouse(const Window& window) {
  return window.GetClassName() == "Button" && (window.GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
}

}  // namespace

Handle WindowFromClientPoint(Handle root, Point point, Point* in_window) {
  const Window* at = Window::FromHandle(root);
  if (at == nullptr || !at->GetClientRect().Contains(point)) return 0;
  for (;;) {
    const Window* inner = nullptr;
    // Children in z-order, topmost first: the first visible one under the point wins.
    for (Handle child : at->GetChildren()) {
      const Window* w = Window::FromHandle(child);
      if (w == nullptr || (w->GetStyle() & WS_VISIBLE) == 0 || IsTransparentToMouse(*w)) {
        continue;
      }
      if (w->GetRectInParent().Contains(point)) {
        inner = w;
        break;
      }
    }
    if (inner == nullptr) break;
    const Rect place = inner->GetRectInParent();
    point = {point.x - place.left, point.y - place.top};
    at = inner;
  }
  if (in_window != nullptr) *in_window = point;
  return at->GetHandle();
}

Handle WindowFromScreenPoint(Point screen, Point* in_window) {
  const std::vector<Handle> tops = TopLevelWindows();
  for (auto it = tops.begin(); it != tops.end(); ++it) {  // topmost first
    const Window* top = Window::FromHandle(*it);
    if (top == nullptr || !top->IsWindowVisible() || top->GetClassName() == "KtDragTracker") {
      continue;
    }
    const Point at = top->ScreenToClient(screen);
    if (!top->GetClientRect().Contains(at)) continue;
    return WindowFromClientPoint(*it, at, in_window);
  }
  return 0;
}

}  // namespace kt::ui
