/*
 * Runs nested modal loops by calling an installed turn function until a condition holds, the
 * window is gone or a quit is posted. RunModalLoop disables the window's owners meanwhile and
 * RunPopupLoop leaves them enabled; both share RunLoop. Without a turn function they return false
 * at once.
 */
#include "kt/ui/modal.h"

#include <vector>

#include "kt/base/log.h"
#include "kt/ui/window.h"
#include "internal.h"

namespace kt::ui {

namespace {

std::function<void()>& Turn() {
  static auto* turn = new std::function<void()>();
  return *turn;
}

int g_depth = 0;

DefaultAnswerListener& Listener() {
  static auto* listener = new DefaultAnswerListener();
  return *listener;
}

}  // namespace

void SetModalLoop(std::function<void()> turn) { Turn() = std::move(turn); }

bool HasModalLoop() { return static_cast<bool>(Turn()); }

int ModalLoopDepth() { return g_depth; }

void SetDefaultAnswerListener(DefaultAnswerListener listener) { Listener() = std::move(listener); }

void ReportDefaultAnswer(const std::string& question, const std::string& answer) {
  kt::Log(kt::LogLevel::kInfo, "answer", question + ": no answer given, " + answer);
  // Calls a copy, so the listener may replace itself while running.
  if (const DefaultAnswerListener listener = Listener()) listener(question, answer);
}

namespace {

bool RunLoop(Handle window, const std::function<bool()>& done, bool disable_owners) {
  if (!HasModalLoop()) return false;
  // The owners are disabled while the user answers this window.
  std::vector<Handle> disabled;
  if (const Window* w = disable_owners ? Window::FromHandle(window) : nullptr) {
    for (Handle owner = w->GetOwnerHandle(); owner != 0;) {
      Window* o = Window::FromHandle(owner);
      if (o == nullptr) break;
      Window* top = o->GetTopLevelParent();
      if (top == nullptr) break;
      // Only owners enabled now are recorded, so one that an outer loop disabled stays disabled
      // when this loop ends.
      if (top->IsWindowEnabled()) {
        top->EnableWindow(false);
        disabled.push_back(top->GetHandle());
      }
      owner = top->GetOwnerHandle();
    }
  }
  ++g_depth;
  // Only a posted quit turns this false; a vanished window or a removed turn function still counts
  // as ended.
  bool ended = true;
  while (!(done && done())) {
    if (window != 0 && !IsWindow(window)) break;
    if (IsQuitPosted()) {
      ended = false;
      break;
    }
    const std::function<void()> turn = Turn();  // a turn may replace the loop
    if (!turn) break;
    turn();
  }
  --g_depth;
  for (auto it = disabled.rbegin(); it != disabled.rend(); ++it) {
    // Looked up again by handle, because an owner may have been destroyed during the loop.
    if (Window* o = Window::FromHandle(*it)) o->EnableWindow(true);
  }
  return ended;
}

}  // namespace

bool RunModalLoop(Handle window, const std::function<bool()>& done) {
  return RunLoop(window, done, true);
}

bool RunPopupLoop(Handle window, const std::function<bool()>& done) {
  return RunLoop(window, done, false);
}

}  // namespace kt::ui
