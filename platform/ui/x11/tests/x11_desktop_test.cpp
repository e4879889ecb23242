// The window layer on a real X server (Xvfb in the tests) with a user at it: every top-level
// window is an X11 window of its kind, painted from the layer's canvas, and real X input (XTest)
// clicks, types, tabs, chooses menu items, answers message boxes, copies to the clipboard and
// drags between windows. The user's steps run inside the modal loops, one step per turn, each
// waiting on the state of the windows (bounded), never on the time.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "kt/ui/canvas.h"
#include "kt/ui/clipboard.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/input.h"
#include "kt/ui/menu.h"
#include "kt/ui/modal.h"
#include "kt/ui/native.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "kt/ui/x11_presenter.h"

// Last: the X11 headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "kt/testing/x_input.h"

namespace kt::ui {
namespace {

constexpr std::uint32_t kDialogId = 9301;
constexpr std::uint32_t kNameEdit = 1001;
constexpr std::uint32_t kFogCheck = 1002;
constexpr std::uint32_t kNoteEdit = 1003;
constexpr int kMaxTurns = 3000;

DialogLayout TestLayout() {
  DialogLayout layout;
  layout.id = kDialogId;
  layout.caption = "Atmosphere";
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  layout.rect = {0, 0, 320, 170};
  layout.Add(-1, "Static", "&Name:", WS_VISIBLE, {10, 14, 70, 30});
  layout.Add(kNameEdit, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, {80, 10, 300, 32});
  layout.Add(kFogCheck, "Button", "&Fog", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
             {80, 44, 200, 64});
  layout.Add(kNoteEdit, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER, {80, 74, 300, 96});
  layout.Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
             {120, 126, 200, 152});
  layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP, {210, 126, 300, 152});
  return layout;
}

// A top-level window of the program ("the main window").
class MainWindow : public Window {};

// A drop target that records what was dropped.
class RecordingDropTarget : public DropTarget {
 public:
  std::uint32_t OnDragEnter(Handle, const DataObject&, std::uint32_t, Point) override {
    ++enters;
    return DROPEFFECT_COPY;
  }
  std::uint32_t OnDragOver(Handle, const DataObject&, std::uint32_t, Point) override {
    return DROPEFFECT_COPY;
  }
  void OnDragLeave(Handle) override { ++leaves; }
  bool OnDrop(Handle window, const DataObject& data, std::uint32_t, Point point) override {
    dropped_on = window;
    at = point;
    if (auto bytes = data.Get(CF_TEXT)) text.assign(bytes->begin(), bytes->end());
    return true;
  }
  int enters = 0;
  int leaves = 0;
  Handle dropped_on = 0;
  Point at;
  std::string text;
};

// The parent of a tree that starts a drag of the item's text when the tree says so.
class DragSourceWindow : public Window {
 public:
  std::uint32_t effect = 99;
  bool OnNotify(WParam wparam, LParam lparam, LResult* result) override {
    const auto* header = reinterpret_cast<const NotifyHeader*>(lparam);
    if (header->code == TVN_BEGINDRAG) {
      const auto* note = reinterpret_cast<const TreeViewNotify*>(lparam);
      auto* tree = dynamic_cast<TreeCtrl*>(Window::FromHandle(header->from));
      const std::string text = tree->GetItemText(note->new_item.item);
      DataObject data;
      data.Set(CF_TEXT, Bytes(text.begin(), text.end()));
      effect = DoDragDrop(data, DROPEFFECT_COPY);
      return true;
    }
    return Window::OnNotify(wparam, lparam, result);
  }
};

// A pane of the main window that counts the clicks of its buttons.
class ClickCountingPane : public Window {
 public:
  bool OnCommand(WParam wparam, LParam lparam) override {
    if (HiWord(static_cast<std::uint32_t>(wparam)) == BN_CLICKED) {
      clicked.push_back(LoWord(static_cast<std::uint32_t>(wparam)));
    }
    return Window::OnCommand(wparam, lparam);
  }
  std::vector<std::uint32_t> clicked;
};

// A button that asks for the hover message when the mouse moves on it, as image buttons do to
// light up, and counts the hover messages it gets.
class HoverButton : public Button {
 public:
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_MOUSEMOVE && !IsTrackingMouse(GetHandle(), TME_HOVER) && hovers == 0) {
      TrackMouseEvent(GetHandle(), TME_HOVER | TME_LEAVE, 1);
    }
    if (msg.id == WM_MOUSEHOVER) ++hovers;
    return Button::WindowProc(msg);
  }
  int hovers = 0;
};

// A pane of the main window with a context menu, as the navigator has: a right press shows it at
// once, and so does a context-menu request (Shift+F10, or the release of a right click); it counts
// the menus shown and keeps the commands chosen.
class ContextMenuPane : public Window {
 public:
  LResult WindowProc(const Message& msg) override {
    if (msg.id == WM_RBUTTONDOWN) {
      ShowMenu(ClientToScreen(Point{XOf(msg.lparam), YOf(msg.lparam)}));
      return 0;
    }
    if (msg.id == WM_CONTEXTMENU) {
      ShowMenu({XOf(msg.lparam), YOf(msg.lparam)});
      return 0;
    }
    return Window::WindowProc(msg);
  }
  void ShowMenu(Point screen) {
    ++menus_shown;
    Menu menu;
    menu.AppendItem(401, "&Visible");
    menu.AppendSeparator();
    menu.AppendItem(402, "&Properties...");
    chosen.push_back(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, GetHandle()));
  }
  int menus_shown = 0;
  std::vector<std::uint32_t> chosen;
};

class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    ClearRegisteredDialogLayouts();
    RegisterDialogLayout(TestLayout());
    std::string error;
    presenter_ = X11Presenter::Open("", &error);
    ASSERT_NE(presenter_, nullptr) << error;
    presenter_->ShowTopLevelWindows(true);
    probe_ = XOpenDisplay(nullptr);
    ASSERT_NE(probe_, nullptr);
    ASSERT_TRUE(kt::testing::HasXTest(probe_));
    kt::testing::FocusUnderPointer(probe_);
    SetModalLoop([this] { Turn(); });
    ASSERT_TRUE(main_.Create("KtTestMain", "Main window", WS_OVERLAPPED | WS_VISIBLE,
                             Rect{20, 20, 620, 420}, 0));
    SetMainWindow(main_.GetHandle());
    ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(main_.GetHandle()); }));
  }
  void TearDown() override {
    // The steps left when the last window ended (key releases) still run: no key stays down.
    if (HasModalLoop()) RunScript();
    SetModalLoop(nullptr);
    steps_.clear();
    presenter_.reset();
    if (probe_ != nullptr) XCloseDisplay(probe_);
    ResetWindowSystem();
    ClearRegisteredDialogLayouts();
  }

  // One turn of the loop a user's program runs: the display's events, the messages, the
  // pictures, then the next step of the user's script.
  void Turn() {
    ++turns_;
    XSync(probe_, False);
    presenter_->Poll();
    PumpMessages();
    presenter_->Update();
    if (turns_ > kMaxTurns) {
      failed_ = "the script did not finish";
      steps_.clear();
      EndEverything();
      return;
    }
    if (steps_.empty()) return;
    std::function<bool()> step = steps_.front();
    const std::size_t before = steps_.size();
    if (step() && steps_.size() == before) steps_.pop_front();
    kt::SleepMs(1);
  }
  // Ends the modal windows that the script left (a failed script).
  void EndEverything() {
    for (Handle h : TopLevelWindows()) {
      if (auto* dialog = dynamic_cast<Dialog*>(Window::FromHandle(h))) dialog->EndDialog(IDCANCEL);
      if (dynamic_cast<PopupMenuWindow*>(Window::FromHandle(h)) != nullptr) DismissPopupMenu(h);
    }
    if (GetCapture() != 0) SendMessage(GetCapture(), WM_CANCELMODE);
  }
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < kMaxTurns; ++i) {
      Turn();
      if (done()) return true;
    }
    return false;
  }
  void RunScript() {
    RunModalLoop(0, [&] { return steps_.empty(); });
  }

  // ---- The user's steps ----
  void Then(std::function<bool()> step) { steps_.push_back(std::move(step)); }
  // Waits until the condition holds.
  void WaitUntil(std::function<bool()> condition) { Then(std::move(condition)); }
  // Runs the action, then waits until the messages it caused were handled.
  void Do(std::function<void()> action) {
    Then([action] {
      action();
      return true;
    });
    Then([] { return !HasPendingMessages(); });
    Then([] { return !HasPendingMessages(); });
  }
  void MoveTo(Point screen) {
    Do([this, screen] { kt::testing::FakeMotion(probe_, screen.x, screen.y); });
  }
  void Press(unsigned int button, bool down) {
    Do([this, button, down] { kt::testing::FakeButton(probe_, button, down); });
  }
  void ClickAt(Point screen, unsigned int button = 1) {
    MoveTo(screen);
    Press(button, true);
    Press(button, false);
  }
  // A click on the middle of a control of a window, wherever it is on the screen then.
  void ClickControl(std::function<Window*()> find) {
    Do([this, find] {
      Window* w = find();
      ASSERT_NE(w, nullptr);
      const Rect r = w->GetWindowRect();
      kt::testing::FakeMotion(probe_, r.left + r.Width() / 2, r.top + r.Height() / 2);
    });
    Press(1, true);
    Press(1, false);
  }
  KeyCode CodeOf(KeySym keysym) {
    KeyCode code = XKeysymToKeycode(probe_, keysym);
    if (code != 0) return code;
    // A key the keyboard map lacks (é on a US map): put it on a key without symbols.
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(probe_, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(probe_, static_cast<KeyCode>(min_code),
                                      max_code - min_code + 1, &per_code);
    for (int c = max_code; c >= min_code; --c) {
      bool empty = true;
      for (int i = 0; i < per_code; ++i) {
        if (map[(c - min_code) * per_code + i] != NoSymbol) empty = false;
      }
      if (empty) {
        code = static_cast<KeyCode>(c);
        break;
      }
    }
    XFree(map);
    KeySym symbols[2] = {keysym, keysym};
    XChangeKeyboardMapping(probe_, code, 2, symbols, 1);
    XSync(probe_, False);
    return code;
  }
  void Key(KeySym keysym, bool down) {
    const KeyCode code = CodeOf(keysym);
    Do([this, code, down] { XTestFakeKeyEvent(probe_, code, down, CurrentTime); });
  }
  void Stroke(KeySym keysym) {
    Key(keysym, true);
    Key(keysym, false);
  }
  void StrokeWith(KeySym modifier, KeySym keysym) {
    Key(modifier, true);
    Stroke(keysym);
    Key(modifier, false);
  }
  // Keeps the text typed into the test dialog's note field, then Escape cancels the dialog.
  void ReadNoteAndEscape(Dialog& dialog, std::string* typed) {
    Then([&dialog, typed] {
      *typed = dialog.GetDlgItemText(kNoteEdit);
      return true;
    });
    Stroke(XK_Escape);
  }

  // ---- What the display shows ----
  ::Window Native(Handle window) {
    return static_cast<::Window>(presenter_->NativeWindowOf(window));
  }

  // The pixels of the X11 window equal the layer's own paint of the window.
  ::testing::AssertionResult ShowsTheCanvas(Handle window) {
    const ::Window xid = Native(window);
    if (xid == 0) return ::testing::AssertionFailure() << "no X11 window";
    Canvas canvas;
    {
      ScopedDisplayPaint display_paint;
      PaintWindow(window, canvas);
    }
    XImage* image = XGetImage(probe_, xid, 0, 0, static_cast<unsigned int>(canvas.Width()),
                              static_cast<unsigned int>(canvas.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) return ::testing::AssertionFailure() << "no image";
    int differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const ColorRef want = canvas.GetPixel(x, y);
        const ColorRef got = Rgb((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        if (got != want) {
          if (differing++ == 0) {
            first_x = x;
            first_y = y;
          }
        }
      }
    }
    XDestroyImage(image);
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first_x << "," << first_y;
  }
  std::string WindowType(::Window xid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(probe_, xid, XInternAtom(probe_, "_NET_WM_WINDOW_TYPE", False), 0, 1,
                           False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      char* text = XGetAtomName(probe_, *reinterpret_cast<Atom*>(data));
      name = text;
      XFree(text);
    }
    if (data != nullptr) XFree(data);
    return name;
  }
  XWindowAttributes Attributes(::Window xid) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(probe_, xid, &attributes);
    return attributes;
  }
  bool ExistsOnServer(::Window xid) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &children, &count);
    bool found = false;
    for (unsigned int i = 0; i < count; ++i) found = found || children[i] == xid;
    if (children != nullptr) XFree(children);
    return found;
  }

  std::unique_ptr<X11Presenter> presenter_;
  Display* probe_ = nullptr;
  MainWindow main_;
  std::deque<std::function<bool()>> steps_;
  int turns_ = 0;
  std::string failed_;
};

// A key and a button an earlier test left held are let go, and named; nothing is held after.
TEST_F(X11DesktopTest, InputLeftHeldByAnEarlierTestIsLetGo) {
  kt::testing::FakeKey(probe_, XK_Shift_L, true);
  kt::testing::FakeButton(probe_, 1, true);
  XSync(probe_, False);
  const std::string released = kt::testing::ReleaseHeldInput(probe_);
  EXPECT_NE(released.find("Button1"), std::string::npos) << released;
  EXPECT_NE(released.find("key " + std::to_string(XKeysymToKeycode(probe_, XK_Shift_L))),
            std::string::npos)
      << released;
  EXPECT_EQ(kt::testing::ReleaseHeldInput(probe_), "");
}

TEST_F(X11DesktopTest, EveryTopLevelWindowIsAnX11WindowOfItsKind) {
  const ::Window main_xid = Native(main_.GetHandle());
  ASSERT_NE(main_xid, 0u);
  EXPECT_EQ(WindowType(main_xid), "_NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_FALSE(Attributes(main_xid).override_redirect);
  EXPECT_EQ(Attributes(main_xid).x, 20);
  EXPECT_EQ(Attributes(main_xid).width, 600);
  char* name = nullptr;
  ASSERT_NE(XFetchName(probe_, main_xid, &name), 0);
  EXPECT_STREQ(name, "Main window");
  XFree(name);

  // A modeless dialog owned by the main window: a dialog, transient for the main window.
  Dialog dialog(kDialogId, &main_);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.MoveWindow(Rect::FromSize(100, 90, 320, 170));
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(dialog.GetHandle()); }));
  const ::Window xid = Native(dialog.GetHandle());
  EXPECT_EQ(WindowType(xid), "_NET_WM_WINDOW_TYPE_DIALOG");
  ::Window owner = 0;
  ASSERT_NE(XGetTransientForHint(probe_, xid, &owner), 0);
  EXPECT_EQ(owner, main_xid);
  EXPECT_EQ(Attributes(xid).x, 100);
  EXPECT_EQ(Attributes(xid).y, 90);
  EXPECT_EQ(Attributes(xid).width, 320);
  EXPECT_TRUE(ShowsTheCanvas(dialog.GetHandle()));

  // A change of a control is damage: the pixels follow.
  dialog.CheckDlgButton(kFogCheck, BST_CHECKED);
  dialog.SetDlgItemText(kNameEdit, "Haze");
  ASSERT_TRUE(RunUntil([&] { return GetUpdateRegion(dialog.GetHandle()).empty(); }));
  EXPECT_TRUE(ShowsTheCanvas(dialog.GetHandle()));

  // Moved, sized, titled, hidden and destroyed as the layer says.
  dialog.SetWindowText("Atmosphere (changed)");
  dialog.MoveWindow(Rect::FromSize(150, 120, 340, 180));
  ASSERT_TRUE(RunUntil([&] { return Attributes(xid).width == 340; }));
  EXPECT_EQ(Attributes(xid).x, 150);
  ASSERT_NE(XFetchName(probe_, xid, &name), 0);
  EXPECT_STREQ(name, "Atmosphere (changed)");
  XFree(name);
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(dialog.GetHandle()); }));
  EXPECT_TRUE(ShowsTheCanvas(dialog.GetHandle()));
  dialog.ShowWindow(SW_HIDE);
  ASSERT_TRUE(RunUntil([&] { return Attributes(xid).map_state == IsUnmapped; }));
  dialog.DestroyWindow();
  ASSERT_TRUE(RunUntil([&] { return !ExistsOnServer(xid); }));

  // A popup menu and a tooltip-like list are override-redirect.
  Menu menu;
  menu.AppendItem(100, "First");
  PopupMenuWindow popup(menu);
  ASSERT_TRUE(popup.Show(200, 200, main_.GetHandle()));
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(popup.GetHandle()); }));
  const ::Window popup_xid = Native(popup.GetHandle());
  EXPECT_EQ(WindowType(popup_xid), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
  EXPECT_TRUE(Attributes(popup_xid).override_redirect);
  EXPECT_TRUE(ShowsTheCanvas(popup.GetHandle()));
}

TEST_F(X11DesktopTest, AModalDialogIsAnsweredWithTheMouseAndTheKeyboard) {
  Dialog dialog(kDialogId, &main_);
  const auto control = [&dialog](std::uint32_t id) {
    return [&dialog, id] { return dialog.GetDlgItem(id); };
  };
  bool owner_disabled = false;
  WaitUntil([&] { return dialog.IsWindow() && presenter_->IsOnScreen(dialog.GetHandle()); });
  Then([&] {
    owner_disabled = !main_.IsWindowEnabled();
    EXPECT_TRUE(ShowsTheCanvas(dialog.GetHandle()));
    return true;
  });
  // Click into the name field and type, with one non-ASCII letter.
  ClickControl(control(kNameEdit));
  Stroke(XK_H);
  Stroke(XK_a);
  Stroke(XK_z);
  Stroke(XK_eacute);
  // Tab to the check box, Space checks it; Shift+Tab goes back to the name field.
  Stroke(XK_Tab);
  Then([&] {
    EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(kFogCheck));
    return true;
  });
  Stroke(XK_space);
  StrokeWith(XK_Shift_L, XK_Tab);
  Then([&] {
    EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(kNameEdit));
    return true;
  });
  // Alt+F (the mnemonic of "&Fog") clicks the check box again: unchecked.
  StrokeWith(XK_Alt_L, XK_f);
  Then([&] {
    EXPECT_EQ(dialog.IsDlgButtonChecked(kFogCheck), BST_UNCHECKED);
    return true;
  });
  // A click with the mouse checks it; the pixels show it.
  ClickControl(control(kFogCheck));
  WaitUntil([&] { return GetUpdateRegion(dialog.GetHandle()).empty(); });
  Then([&] {
    EXPECT_EQ(dialog.IsDlgButtonChecked(kFogCheck), BST_CHECKED);
    EXPECT_TRUE(ShowsTheCanvas(dialog.GetHandle()));
    return true;
  });
  // Alt+N (the label "&Name:") gives the focus to the field after it; Tab, type, Enter: the
  // default button.
  StrokeWith(XK_Alt_L, XK_n);
  Then([&] {
    EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(kNameEdit));
    return true;
  });
  Stroke(XK_Tab);
  Stroke(XK_Tab);
  Stroke(XK_x);
  Stroke(XK_Return);

  EXPECT_EQ(dialog.DoModal(), IDOK) << failed_;
  EXPECT_TRUE(owner_disabled) << "the owner is disabled while the dialog runs";
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_TRUE(failed_.empty()) << failed_;
}

TEST_F(X11DesktopTest, TheTypedTextArrivesAsUtf8AndEscapeCancels) {
  Dialog dialog(kDialogId, &main_);
  std::string typed;
  WaitUntil([&] { return dialog.IsWindow() && presenter_->IsOnScreen(dialog.GetHandle()); });
  ClickControl([&] { return dialog.GetDlgItem(kNoteEdit); });
  Stroke(XK_a);
  Stroke(XK_eacute);
  Stroke(XK_udiaeresis);
  Stroke(XK_BackSpace);
  Stroke(XK_b);
  ReadNoteAndEscape(dialog, &typed);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL) << failed_;
  EXPECT_EQ(typed,
            "a\xC3\xA9"
            "b");
  EXPECT_TRUE(failed_.empty()) << failed_;
}

// The user pressed on the check box, and while the program was busy let go and clicked into the
// edit: the events read together. The check box's click is done (it lets go of the mouse) before
// the second press finds its window, so the press reaches the edit under the pointer, which takes
// the keyboard.
TEST_F(X11DesktopTest, AClickThatFollowsQuicklyReachesTheControlUnderThePointer) {
  Dialog dialog(kDialogId, &main_);
  std::string typed;
  WaitUntil([&] { return dialog.IsWindow() && presenter_->IsOnScreen(dialog.GetHandle()); });
  const auto centre_of = [&](std::uint32_t id) {
    const Rect r = dialog.GetDlgItem(id)->GetWindowRect();
    return Point{r.left + 10, r.top + r.Height() / 2};
  };
  Then([&] {
    const Point check = centre_of(kFogCheck);
    kt::testing::FakeMotion(probe_, check.x, check.y);
    return true;
  });
  Press(1, true);
  WaitUntil([&] { return GetCapture() == dialog.GetDlgItemHandle(kFogCheck); });
  Do([&] {
    const Point edit = centre_of(kNoteEdit);
    kt::testing::FakeButton(probe_, 1, false);
    kt::testing::FakeMotion(probe_, edit.x, edit.y);
    kt::testing::FakeButton(probe_, 1, true);
    kt::testing::FakeButton(probe_, 1, false);
    XSync(probe_, False);
  });
  Then([&] {
    EXPECT_EQ(dialog.IsDlgButtonChecked(kFogCheck), BST_CHECKED);
    EXPECT_EQ(GetFocus(), dialog.GetDlgItemHandle(kNoteEdit));
    return true;
  });
  Stroke(XK_b);
  ReadNoteAndEscape(dialog, &typed);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL) << failed_;
  EXPECT_EQ(typed, "b");
  EXPECT_TRUE(failed_.empty()) << failed_;
}

TEST_F(X11DesktopTest, AMessageBoxIsAnsweredByClickingItsButton) {
  Handle box = 0;
  bool owner_disabled = false;
  WaitUntil([&] {
    for (Handle h : TopLevelWindows()) {
      const Window* w = Window::FromHandle(h);
      if (w != nullptr && w->GetWindowText() == "Kinetra" && presenter_->IsOnScreen(h)) box = h;
    }
    return box != 0;
  });
  Then([&] {
    owner_disabled = !main_.IsWindowEnabled();
    EXPECT_EQ(WindowType(Native(box)), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(ShowsTheCanvas(box));
    return true;
  });
  ClickControl([&] { return Window::FromHandle(box)->GetDlgItem(IDNO); });
  const int answer = MessageBox(main_.GetHandle(), "Stop the data and quit?", "Kinetra", MB_YESNO);
  EXPECT_EQ(answer, IDNO) << failed_;
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

// A box asked without an owner while a field of the main window has the focus (which it keeps
// while the box is asked): the main window waits for the box, and the box has the keyboard
// without a window manager to give it, so "n" answers No and types nothing into the field.
TEST_F(X11DesktopTest, AMessageBoxWithoutAnOwnerHasTheKeyboardAndItsLetterAnswers) {
  Edit field;
  ASSERT_TRUE(field.Create(WS_VISIBLE, {10, 10, 110, 30}, main_.GetHandle(), 77));
  field.SetFocus();
  Handle box = 0;
  bool owner_disabled = false;
  WaitUntil([&] {
    for (Handle h : TopLevelWindows()) {
      const Window* w = Window::FromHandle(h);
      if (w != nullptr && w->GetWindowText() == "Kinetra" && presenter_->IsOnScreen(h)) box = h;
    }
    return box != 0;
  });
  Then([&] {
    owner_disabled = !main_.IsWindowEnabled();
    return true;
  });
  WaitUntil([&] { return kt::testing::HasKeyboardFocus(probe_, Native(box)); });
  Stroke(XK_n);
  const int answer = MessageBox(0, "Stop the data and quit?", "Kinetra", MB_YESNO);
  EXPECT_EQ(answer, IDNO) << failed_;
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_EQ(field.GetWindowText(), "");
  EXPECT_EQ(GetFocus(), field.GetHandle());
}

TEST_F(X11DesktopTest, AButtonInsideAGroupBoxOfADockedPaneTakesTheMouse) {
  // A player's pane docked at the main window's right: its buttons sit inside a group box that
  // was made before them.
  ClickCountingPane pane;
  Button group;
  HoverButton first;
  Button next;
  ASSERT_TRUE(
      pane.Create("#32770", "", WS_CHILD | WS_VISIBLE, {300, 60, 590, 200}, main_.GetHandle(), 0));
  ASSERT_TRUE(group.Create("Player", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, {6, 30, 280, 90},
                           pane.GetHandle(), 0xFFFF));
  ASSERT_TRUE(first.Create("|<", WS_CHILD | WS_VISIBLE, {14, 48, 44, 74}, pane.GetHandle(), 31));
  ASSERT_TRUE(next.Create(">", WS_CHILD | WS_VISIBLE, {50, 48, 80, 74}, pane.GetHandle(), 32));
  Handle hot_over_first = 0;
  MoveTo(first.GetWindowRect().Center());
  Then([&] {
    hot_over_first = GetHotWindow();
    return true;
  });
  // The pointer rests on it: it gets the hover message it asked for, once.
  WaitUntil([&] { return first.hovers > 0; });
  ClickControl([&] { return &first; });
  ClickControl([&] { return &next; });
  // Between the buttons, inside the box: the pane itself.
  ClickAt({next.GetWindowRect().right + 20, next.GetWindowRect().top + 5});
  RunScript();
  EXPECT_TRUE(failed_.empty()) << failed_;
  EXPECT_EQ(hot_over_first, first.GetHandle());
  EXPECT_EQ(first.hovers, 1);
  EXPECT_EQ(pane.clicked, (std::vector<std::uint32_t>{31, 32}));
}

TEST_F(X11DesktopTest, APopupMenuItemIsChosenWithTheMouse) {
  Menu menu;
  menu.AppendItem(201, "&Open");
  menu.AppendSeparator();
  auto sub = std::make_unique<Menu>();
  sub->AppendItem(301, "Fog");
  sub->AppendItem(302, "Haze");
  menu.AppendPopup("&Atmosphere", std::move(sub));
  menu.AppendItem(203, "&Close");
  // The first menu: over the sub-menu's item, then onto "Haze" in the sub-menu, click.
  PopupMenuWindow* root = nullptr;
  WaitUntil([&] {
    for (Handle h : TopLevelWindows()) {
      auto* p = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(h));
      if (p != nullptr && &p->GetMenu() == &menu && presenter_->IsOnScreen(h)) root = p;
    }
    return root != nullptr;
  });
  Then([&] {
    EXPECT_EQ(GetCapture(), root->GetHandle());
    EXPECT_TRUE(ShowsTheCanvas(root->GetHandle()));
    const Rect item = root->ClientToScreen(root->GetItemRect(2));
    kt::testing::FakeMotion(probe_, item.left + 20, item.top + item.Height() / 2);
    return true;
  });
  WaitUntil([&] {
    return root->GetOpenSubMenu() != nullptr &&
           presenter_->IsOnScreen(root->GetOpenSubMenu()->GetHandle());
  });
  Then([&] {
    PopupMenuWindow* opened = root->GetOpenSubMenu();
    const Rect item = opened->ClientToScreen(opened->GetItemRect(1));
    kt::testing::FakeMotion(probe_, item.left + 20, item.top + item.Height() / 2);
    return true;
  });
  Press(1, true);
  Press(1, false);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, main_.GetHandle()), 302u) << failed_;
  RunScript();

  // The second time: a click outside the menus dismisses them (no command).
  ClickAt({500, 380});
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, main_.GetHandle()), 0u) << failed_;
  RunScript();

  // The third with the keyboard: Down (Open), Down (past the separator to Atmosphere), Right
  // opens the sub-menu on Fog, Down to Haze, Enter chooses it.
  Stroke(XK_Down);
  Stroke(XK_Down);
  Stroke(XK_Right);
  Stroke(XK_Down);
  Stroke(XK_Return);

  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, main_.GetHandle()), 302u) << failed_;
  RunScript();

  // The fourth: the pointer jumps onto "Atmosphere" and clicks at once (no rest on the item): the
  // click opens the sub-menu and closes nothing; a click on "Fog" chooses it.
  root = nullptr;
  WaitUntil([&] {
    for (Handle h : TopLevelWindows()) {
      auto* p = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(h));
      if (p != nullptr && &p->GetMenu() == &menu && presenter_->IsOnScreen(h)) root = p;
    }
    return root != nullptr;
  });
  Do([&] {
    const Rect item = root->ClientToScreen(root->GetItemRect(2));
    kt::testing::FakeMotion(probe_, item.left + 30, item.top + item.Height() / 2);
    kt::testing::FakeButton(probe_, 1, true);
    kt::testing::FakeButton(probe_, 1, false);
  });
  WaitUntil([&] {
    return root->GetOpenSubMenu() != nullptr &&
           presenter_->IsOnScreen(root->GetOpenSubMenu()->GetHandle());
  });
  Then([&] {
    EXPECT_FALSE(IsPopupMenuDone(root->GetHandle())) << "the click closed nothing";
    PopupMenuWindow* opened = root->GetOpenSubMenu();
    const Rect item = opened->ClientToScreen(opened->GetItemRect(0));
    kt::testing::FakeMotion(probe_, item.left + 20, item.top + item.Height() / 2);
    return true;
  });
  Press(1, true);
  Press(1, false);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, main_.GetHandle()), 301u) << failed_;
  EXPECT_TRUE(failed_.empty()) << failed_;
}

// The screen is the display's; a window manager's move of a dialog owned by the main window
// leaves the dialog at the screen point it was moved to (a top-level window's place is a screen
// point, not one of its owner's), so its combo box's list opens right below the field.
TEST_F(X11DesktopTest, AWindowManagersMoveLeavesAnOwnedDialogAtItsScreenPlace) {
  EXPECT_EQ(GetScreenSize(), (Size{DisplayWidth(probe_, DefaultScreen(probe_)),
                                   DisplayHeight(probe_, DefaultScreen(probe_))}));
  Dialog dialog(kDialogId, &main_);
  ASSERT_TRUE(dialog.CreateModeless());
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(dialog.GetHandle()); }));
  const ::Window xid = Native(dialog.GetHandle());
  // A window manager's synthetic ConfigureNotify: the dialog's frame moved to 300, 250.
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.send_event = True;
  event.xconfigure.event = xid;
  event.xconfigure.window = xid;
  event.xconfigure.x = 300;
  event.xconfigure.y = 250;
  event.xconfigure.width = dialog.GetWindowRect().Width();
  event.xconfigure.height = dialog.GetWindowRect().Height();
  XSendEvent(probe_, xid, False, StructureNotifyMask, &event);
  XSync(probe_, False);
  ASSERT_TRUE(RunUntil([&] {
    return dialog.GetWindowRect().TopLeft() == Point{300, 250};
  })) << ToString(dialog.GetWindowRect());
  for (int i = 0; i < 5; ++i) presenter_->Poll();
  EXPECT_EQ(dialog.GetWindowRect().TopLeft(), (Point{300, 250}));
  dialog.DestroyWindow();
}

// A right click whose press and release the program reads together (a quick click, or a busy
// program): the press opens the menu, which has the mouse before the release is looked at, so the
// release opens no second menu under the first, and a click on an item chooses it and closes the
// menu.
TEST_F(X11DesktopTest, AQuickRightClickOpensOneContextMenuWhoseItemIsChosenWithTheMouse) {
  ContextMenuPane pane;
  ASSERT_TRUE(pane.Create("KtContextPane", "", WS_CHILD | WS_VISIBLE, Rect{10, 10, 300, 300},
                          main_.GetHandle()));
  ASSERT_TRUE(RunUntil([&] { return GetUpdateRegion(main_.GetHandle()).empty(); }));
  const Point at = pane.ClientToScreen(Point{60, 50});
  MoveTo(at);
  Do([this] {
    kt::testing::FakeButton(probe_, 3, true);
    kt::testing::FakeButton(probe_, 3, false);
    XSync(probe_, False);
  });
  PopupMenuWindow* shown = nullptr;
  WaitUntil([&] {
    for (Handle h : TopLevelWindows()) {
      auto* p = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(h));
      if (p != nullptr && presenter_->IsOnScreen(h)) shown = p;
    }
    return shown != nullptr;
  });
  // The release came and went: still one menu.
  Then([] { return !HasPendingMessages(); });
  Then([&] {
    EXPECT_EQ(pane.menus_shown, 1);
    const Rect item = shown->ClientToScreen(shown->GetItemRect(2));
    kt::testing::FakeMotion(probe_, item.left + 20, item.top + item.Height() / 2);
    return true;
  });
  Press(1, true);
  Press(1, false);
  WaitUntil([&] { return !pane.chosen.empty(); });
  RunScript();
  EXPECT_TRUE(failed_.empty()) << failed_;
  EXPECT_EQ(pane.menus_shown, 1);
  EXPECT_EQ(pane.chosen, (std::vector<std::uint32_t>{402}));
  for (Handle h : TopLevelWindows()) {
    EXPECT_EQ(dynamic_cast<PopupMenuWindow*>(Window::FromHandle(h)), nullptr) << "a menu is left";
  }
  EXPECT_EQ(GetCapture(), 0u);
}

// A combo box's list opened with a click on the field, its second entry chosen with a click: the
// list goes and the field shows the choice; the control kept the keyboard.
TEST_F(X11DesktopTest, AComboBoxEntryIsChosenWithTheMouse) {
  constexpr std::uint32_t kCodecs = 1201;
  ComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                           Rect{40, 40, 240, 160}, main_.GetHandle(), kCodecs));
  combo.AddString("Uncompressed");
  combo.AddString("Motion JPEG");
  ASSERT_TRUE(RunUntil([&] { return GetUpdateRegion(main_.GetHandle()).empty(); }));
  ClickControl([&] { return &combo; });
  WaitUntil([&] {
    const Window* list = combo.GetDroppedList();
    return list != nullptr && presenter_->IsOnScreen(list->GetHandle());
  });
  Then([&] {
    EXPECT_EQ(WindowType(Native(combo.GetDroppedList()->GetHandle())), "_NET_WM_WINDOW_TYPE_COMBO");
    const Rect list = combo.GetDroppedList()->GetWindowRect();
    const int row = combo.GetDroppedList()->GetClientRect().Height() / 2;
    kt::testing::FakeMotion(probe_, list.left + 20, list.top + 1 + row + row / 2);
    return true;
  });
  Press(1, true);
  Press(1, false);
  WaitUntil([&] { return !combo.GetDroppedState(); });
  RunScript();
  EXPECT_TRUE(failed_.empty()) << failed_;
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.GetWindowText(), "Motion JPEG");
  EXPECT_EQ(GetFocus(), combo.GetHandle());
}

TEST_F(X11DesktopTest, TextIsCopiedToTheDisplaysClipboardAndPastedBack) {
  Dialog dialog(kDialogId, &main_);
  ASSERT_TRUE(dialog.CreateModeless());
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(dialog.GetHandle()); }));
  dialog.SetDlgItemText(kNameEdit, "caf\xC3\xA9");
  dialog.GetDlgItem(kNameEdit)->SetFocus();
  // Ctrl+A, Ctrl+C: the program owns the CLIPBOARD selection.
  StrokeWith(XK_Control_L, XK_a);
  StrokeWith(XK_Control_L, XK_c);
  RunScript();
  const Atom clipboard = XInternAtom(probe_, "CLIPBOARD", False);
  EXPECT_EQ(XGetSelectionOwner(probe_, clipboard) != 0, true);
  // Another program (the probe) asks for it as UTF-8.
  const Atom utf8 = XInternAtom(probe_, "UTF8_STRING", False);
  const Atom property = XInternAtom(probe_, "PROBE_PASTE", False);
  const ::Window requestor =
      XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(probe_, clipboard, utf8, property, requestor, CurrentTime);
  XEvent event{};
  ASSERT_TRUE(RunUntil(
      [&] { return XCheckTypedWindowEvent(probe_, requestor, SelectionNotify, &event) != 0; }));
  ASSERT_EQ(event.xselection.property, property);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(probe_, requestor, property, 0, 1024, True, AnyPropertyType, &type,
                               &format, &count, &after, &data),
            Success);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "caf\xC3\xA9");
  XFree(data);
  XDestroyWindow(probe_, requestor);

  // Pasted into the other field: Ctrl+V.
  ClickControl([&] { return dialog.GetDlgItem(kNoteEdit); });
  StrokeWith(XK_Control_L, XK_v);
  RunScript();
  EXPECT_EQ(dialog.GetDlgItemText(kNoteEdit), "caf\xC3\xA9");
  EXPECT_TRUE(failed_.empty()) << failed_;
}

TEST_F(X11DesktopTest, AnItemIsDraggedFromOneWindowAndDroppedOnAnother) {
  DragSourceWindow source;
  ASSERT_TRUE(source.Create("KtTestSource", "Navigator", WS_OVERLAPPED | WS_VISIBLE,
                            Rect{700, 40, 900, 240}, 0));
  TreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 200, 200}, source.GetHandle(), 77));
  const TreeItem body = tree.InsertItem("Body 1");
  RecordingDropTarget target;
  ASSERT_TRUE(RegisterDropTarget(main_.GetHandle(), &target));
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(source.GetHandle()); }));

  Rect item_rect;
  ASSERT_TRUE(tree.GetItemRect(body, item_rect, true));
  const Rect item = tree.ClientToScreen(item_rect);
  MoveTo({item.left + 5, item.top + item.Height() / 2});
  Press(1, true);
  MoveTo({item.left + 15, item.top + item.Height() / 2 + 6});
  MoveTo({300, 200});
  MoveTo({310, 210});
  Press(1, false);
  RunScript();
  EXPECT_EQ(source.effect, DROPEFFECT_COPY) << failed_;
  EXPECT_EQ(target.dropped_on, main_.GetHandle());
  EXPECT_EQ(target.text, "Body 1");
  EXPECT_EQ(target.at, main_.ScreenToClient(Point{310, 210}));
  EXPECT_GE(target.enters, 1);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_TRUE(failed_.empty()) << failed_;
}

// A top-level window whose picture is an X11 window of its own (a full-screen view's graphics
// context, made by the rendering side) gets no window of the presenter: one would lie over the
// picture, painted in the window's background.
TEST_F(X11DesktopTest, AWindowShownByAnX11WindowOfItsOwnGetsNoOther) {
  const auto own_window = [this] {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window xid =
        XCreateWindow(probe_, DefaultRootWindow(probe_), 0, 0, 300, 200, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(probe_, xid);
    XSync(probe_, False);
    return xid;
  };
  const auto topmost = [this] {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &children, &count);
    ::Window top = 0;
    for (unsigned int i = 0; i < count; ++i) {
      if (Attributes(children[i]).map_state == IsViewable) top = children[i];
    }
    if (children != nullptr) XFree(children);
    return top;
  };
  // Its X11 window is known before the presenter sees the window.
  MainWindow full;
  ASSERT_TRUE(full.Create("KtTestFull", "", WS_POPUP | WS_VISIBLE, Rect{0, 0, 300, 200}, 0));
  const ::Window picture = own_window();
  SetNativeWindow(full.GetHandle(), picture);
  for (int i = 0; i < 5; ++i) Turn();
  EXPECT_EQ(presenter_->NativeWindowOf(full.GetHandle()), 0u);
  EXPECT_EQ(GetNativeWindow(full.GetHandle()), picture);
  EXPECT_EQ(topmost(), picture);

  // Its X11 window comes after the presenter showed the window: the presenter's goes.
  MainWindow later;
  ASSERT_TRUE(later.Create("KtTestFull", "", WS_POPUP | WS_VISIBLE, Rect{0, 0, 300, 200}, 0));
  ASSERT_TRUE(RunUntil([&] { return presenter_->IsOnScreen(later.GetHandle()); }));
  const ::Window shown = Native(later.GetHandle());
  const ::Window later_picture = own_window();
  SetNativeWindow(later.GetHandle(), later_picture);
  ASSERT_TRUE(RunUntil([&] { return !ExistsOnServer(shown); }));
  EXPECT_EQ(GetNativeWindow(later.GetHandle()), later_picture);
  EXPECT_EQ(topmost(), later_picture);
  // The other windows are shown as before.
  EXPECT_TRUE(presenter_->IsOnScreen(main_.GetHandle()));
  XDestroyWindow(probe_, picture);
  XDestroyWindow(probe_, later_picture);
  XSync(probe_, False);
}

// Without a user (no modal loop), questions take their defaults at once, also with a display.
TEST_F(X11DesktopTest, WithoutAUserTheDefaultsAreTaken) {
  SetModalLoop(nullptr);
  EXPECT_EQ(MessageBox(main_.GetHandle(), "Quit?", "Kinetra", MB_YESNO | MB_DEFBUTTON2), IDNO);
  Dialog dialog(kDialogId, &main_);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  Menu menu;
  menu.AppendItem(201, "&Open");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, main_.GetHandle()), 0u);
  // A scripted answer is used before a user is asked.
  SetModalLoop([this] { Turn(); });
  ScriptedResponder responder;
  ScopedResponder scope(responder);
  responder.QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBox(main_.GetHandle(), "Quit?", "Kinetra", MB_YESNO), IDYES);
}

}  // namespace
}  // namespace kt::ui
