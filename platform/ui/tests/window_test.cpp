/*
 * Tests the window layer itself: creation and destruction, z-order, message delivery, timers,
 * focus, geometry, help requests, frames and hit testing. Most tests create small window trees,
 * act on them and compare the messages or state that recording subclasses collected. Sent messages
 * arrive at once, while posted ones and timers need a pump, and timers also need the fake clock to
 * be moved on. Several tests depend on the difference between a C++ window object and the window
 * behind its handle, whose lifetimes need not match.
 */
#include <string>
#include <vector>

#include "kt/ui/native.h"
#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// A window that records the messages it gets.
class Recorder : public Window {
 public:
  // The log may be shared by several recorders, to compare the order of messages across windows.
  // Without one, only the recorder's own list of ids is filled.
  explicit Recorder(std::vector<std::string>* log = nullptr, std::string name = {})
      : log_(log), name_(std::move(name)) {}
  LResult WindowProc(const Message& msg) override {
    // Logs these three messages as name:id:wparam; timer 1 of "w" gives "w:275:1", since WM_TIMER
    // is 275.
    if (log_ && (msg.id == WM_DESTROY || msg.id == WM_TIMER || msg.id == WM_USER)) {
      log_->push_back(name_ + ":" + std::to_string(msg.id) + ":" + std::to_string(msg.wparam));
    }
    // Recorded before the base class acts, so messages that its handling causes come later in the
    // list.
    messages.push_back(msg.id);
    return Window::WindowProc(msg);
  }
  // Returning true consumes the message before it is dispatched. Key-up is let through even while
  // consume_key is set.
  bool PreTranslateMessage(Message& msg) override { return consume_key && msg.id == WM_KEYDOWN; }
  std::vector<MsgId> messages;
  bool consume_key = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

int Count(const std::vector<MsgId>& v, MsgId id) {
  return static_cast<int>(std::count(v.begin(), v.end(), id));
}

TEST_F(UiTest, MainWindowIsFoundByClassNameAndDestroyedWithItsChildren) {
  // Declared before the recorders that point to it, so it is destroyed after them.
  std::vector<std::string> log;
  Recorder main(&log, "main");
  Recorder child(&log, "child");
  Recorder grandchild(&log, "grandchild");
  ASSERT_TRUE(main.Create("Varnholt_Kinetra_WndClass", "Kinetra", WS_OVERLAPPED | WS_VISIBLE,
                          {0, 0, 800, 600}, 0));
  ASSERT_TRUE(
      child.Create("Pane", "", WS_CHILD | WS_VISIBLE, {10, 10, 110, 60}, main.GetHandle(), 2));
  ASSERT_TRUE(grandchild.Create("Leaf", "", WS_CHILD, {1, 1, 5, 5}, child.GetHandle(), 7));

  EXPECT_EQ(FindWindow("Varnholt_Kinetra_WndClass"), main.GetHandle());
  // Class names are matched without regard to case.
  EXPECT_EQ(FindWindow("varnholt_kinetra_wndclass"), main.GetHandle());
  EXPECT_EQ(FindWindow("Pane"), 0u) << "only top-level windows are found";
  EXPECT_EQ(FindWindowEx(main.GetHandle(), 0, "Pane"), child.GetHandle());
  EXPECT_EQ(main.GetDlgItem(2), &child);
  EXPECT_TRUE(main.IsChild(grandchild.GetHandle()));
  EXPECT_FALSE(grandchild.IsWindowVisible()) << "hidden itself";
  // Offsets add up along the parents: (10,10) plus (1,1) gives (11,11), and {1,1,5,5} is 4 by 4,
  // since rectangles hold edges and not sizes.
  EXPECT_EQ(grandchild.GetWindowRect(), Rect::FromSize(11, 11, 4, 4));

  // Saved beforehand, so the handle itself can still be tested after its window is gone.
  Handle child_handle = child.GetHandle();
  EXPECT_TRUE(main.DestroyWindow());
  EXPECT_FALSE(IsWindow(child_handle));
  EXPECT_FALSE(grandchild.IsWindow());
  // WM_DESTROY (2) reaches the parent before its children, so a parent can still use them in its
  // handler.
  EXPECT_EQ(log, (std::vector<std::string>{"main:2:0", "child:2:0", "grandchild:2:0"}));
  EXPECT_EQ(FindWindow("Varnholt_Kinetra_WndClass"), 0u);
}

TEST_F(UiTest, ChildObjectDestroyedFirstLeavesParentConsistent) {
  Window parent;
  ASSERT_TRUE(parent.Create("P", "", WS_VISIBLE, {0, 0, 10, 10}, 0));
  {
    // Leaving this block runs the child's destructor, which must destroy its window and take it
    // off the parent's list; otherwise the parent would keep a dead handle.
    Window child;
    ASSERT_TRUE(child.Create("C", "", WS_CHILD, {0, 0, 1, 1}, parent.GetHandle(), 1));
    EXPECT_EQ(parent.GetChildren().size(), 1u);
  }
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_TRUE(parent.DestroyWindow());
}

TEST_F(UiTest, ZOrderAndRelations) {
  Window parent, a, b, c;
  parent.Create("P", "", WS_VISIBLE, {0, 0, 100, 100}, 0);
  a.Create("A", "", WS_CHILD, {}, parent.GetHandle(), 1);
  b.Create("B", "", WS_CHILD, {}, parent.GetHandle(), 2);
  c.Create("C", "", WS_CHILD, {}, parent.GetHandle(), 3);
  // GW_CHILD gives the topmost child. New siblings go below the existing ones, so the order starts
  // as a, b, c.
  EXPECT_EQ(GetWindow(parent.GetHandle(), GW_CHILD), a.GetHandle());
  EXPECT_EQ(GetWindow(a.GetHandle(), GW_HWNDNEXT), b.GetHandle());
  c.BringWindowToTop();
  EXPECT_EQ(parent.GetChildren(),
            (std::vector<Handle>{c.GetHandle(), a.GetHandle(), b.GetHandle()}));
  // The four zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the order changes, from
  // c, a, b to c, b, a.
  a.SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(b.GetHandle(), GW_HWNDLAST), a.GetHandle());
  EXPECT_EQ(GetParent(b.GetHandle()), parent.GetHandle());
}

TEST_F(UiTest, SendIsImmediatePostWaitsForThePump) {
  Recorder w;
  w.Create("W", "", WS_VISIBLE, {}, 0);
  // Drops the messages that creation caused, so the counts start from here.
  w.messages.clear();
  w.SendMessage(WM_USER, 1);
  EXPECT_EQ(Count(w.messages, WM_USER), 1);
  EXPECT_TRUE(w.PostMessage(WM_USER, 2));
  EXPECT_EQ(Count(w.messages, WM_USER), 1);
  EXPECT_EQ(PendingMessageCount(), 1u);
  // The return value is the number of messages handled.
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(Count(w.messages, WM_USER), 2);
  EXPECT_FALSE(PostMessage(0xDEAD, WM_USER)) << "no such window";
}

TEST_F(UiTest, PreTranslateSeesPostedMessagesOfDescendantsFirst) {
  Recorder parent;
  Recorder child;
  parent.Create("P", "", WS_VISIBLE, {0, 0, 100, 100}, 0);
  child.Create("C", "", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, parent.GetHandle(), 1);
  parent.consume_key = true;
  child.messages.clear();
  // The stroke is aimed at the child, but its ancestors may look at queued messages first. The
  // parent takes the key-down, and the key-up still arrives.
  SimulateKeyStroke(child.GetHandle(), VK_TAB);
  EXPECT_EQ(Count(child.messages, WM_KEYDOWN), 0) << "consumed by the parent";
  EXPECT_EQ(Count(child.messages, WM_KEYUP), 1);
}

TEST_F(UiTest, TimersFireWhenThePumpRunsAfterTheClockAdvanced) {
  std::vector<std::string> log;
  Recorder w(&log, "w");
  w.Create("W", "", WS_VISIBLE, {}, 0);
  EXPECT_EQ(w.SetTimer(1, 250), 1u);
  PumpMessages();
  EXPECT_TRUE(log.empty());
  // One millisecond short of the 250 period nothing may fire; the next step reaches it exactly.
  clock_.AdvanceMilliseconds(249);
  PumpMessages();
  EXPECT_TRUE(log.empty());
  clock_.AdvanceMilliseconds(1);
  PumpMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"w:275:1"}));
  clock_.AdvanceMilliseconds(1000);  // four periods, one message (timer messages coalesce)
  PumpMessages();
  EXPECT_EQ(log.size(), 2u);
  ASSERT_TRUE(NextTimerDue().has_value());
  EXPECT_TRUE(w.KillTimer(1));
  // Killing a timer that no longer exists reports false.
  EXPECT_FALSE(w.KillTimer(1));
  clock_.AdvanceMilliseconds(1000);
  PumpMessages();
  EXPECT_EQ(log.size(), 2u);
  w.SetTimer(2, 10);
  w.DestroyWindow();
  EXPECT_FALSE(NextTimerDue().has_value()) << "timers die with their window";
}

TEST_F(UiTest, RunMessageLoopEndsAtQuitAndCallsIdle) {
  Recorder w;
  w.Create("W", "", WS_VISIBLE, {}, 0);
  int idle_calls = 0;
  w.PostMessage(WM_USER);
  // Idle calls are counted from 0, and returning true asks for another one. Quitting at count 2
  // therefore means three calls, and the value given to PostQuitMessage becomes the loop's result.
  int code = RunMessageLoop([&](int count) {
    ++idle_calls;
    if (count == 2) PostQuitMessage(7);
    return true;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(idle_calls, 3);
  EXPECT_EQ(Count(w.messages, WM_USER), 1);
}

TEST_F(UiTest, AutoDeleteWindowsAreDeletedAfterDestruction) {
  // Static, because a local struct cannot use the automatic variables of its function. It is set
  // to 0 below, so a repeated run does not start from the old count.
  static int destroyed = 0;
  struct Counted : Window {
    ~Counted() override { ++destroyed; }
  };
  destroyed = 0;
  RegisterWindowClass("Counted", [] { return std::unique_ptr<Window>(new Counted()); });
  Window parent;
  parent.Create("P", "", WS_VISIBLE, {0, 0, 10, 10}, 0);
  // w does not own the object: a window made through the class factory is deleted once its window
  // is destroyed. Destroying the parent does that here, so w must not be used afterwards.
  Window* w = CreateWindowOfClass("counted", "x", WS_CHILD, {}, parent.GetHandle(), 5);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(dynamic_cast<Counted*>(w), nullptr);
  parent.DestroyWindow();
  EXPECT_EQ(destroyed, 1);
  // A parent handle that names no window makes creation fail.
  EXPECT_EQ(CreateWindowOfClass("Counted", "", WS_CHILD, {}, 0xBAD, 1), nullptr);
}

TEST_F(UiTest, AWindowMayDestroyItselfInsideAHandler) {
  struct SelfDestroying : Window {
    LResult WindowProc(const Message& msg) override {
      if (msg.id == WM_USER) {
        // From here on no member may be touched and the base class may not be called, so the
        // handler returns a constant.
        DestroyWindow();  // auto-delete: the object is gone after this
        return 5;
      }
      return Window::WindowProc(msg);
    }
  };
  RegisterWindowClass("SelfDestroying",
                      [] { return std::unique_ptr<Window>(new SelfDestroying()); });
  Window* w = CreateWindowOfClass("SelfDestroying", "", WS_VISIBLE, {}, 0);
  // Taken while the object exists: w dangles after the message, so the handle is used to send and
  // to check.
  Handle h = w->GetHandle();
  EXPECT_EQ(SendMessage(h, WM_USER), 5);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(UiTest, MoveSizeAndShowSendTheirMessages) {
  Recorder parent;
  Recorder child;
  parent.Create("P", "", WS_VISIBLE, {0, 0, 400, 300}, 0);
  child.Create("C", "", WS_CHILD, {0, 0, 50, 50}, parent.GetHandle(), 1);
  child.messages.clear();
  // {0,0,50,50} and {10,20,60,70} are both 50 by 50, so this is a move without a size change.
  child.MoveWindow({10, 20, 60, 70});
  EXPECT_EQ(Count(child.messages, WM_MOVE), 1);
  EXPECT_EQ(Count(child.messages, WM_SIZE), 0) << "same size";
  child.ShowWindow(SW_SHOWMAXIMIZED);
  EXPECT_EQ(child.GetRectInParent(), (Rect{0, 0, 400, 300}));
  EXPECT_TRUE(child.IsZoomed());
  EXPECT_TRUE(child.IsWindowVisible());
  // Restoring brings back the rectangle from before maximising. The two WM_SIZE messages come from
  // maximising and restoring.
  child.ShowWindow(SW_SHOWNORMAL);
  EXPECT_EQ(child.GetRectInParent(), (Rect{10, 20, 60, 70}));
  EXPECT_EQ(Count(child.messages, WM_SIZE), 2);
}

TEST_F(UiTest, KeyStateAndFocus) {
  SetKeyDown(VK_CONTROL, true);
  SetKeyDown(VK_LSHIFT, true);
  // A pressed key sets the top bit of the result, which makes the signed value negative.
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0) << "either shift key";
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  Recorder a, b;
  a.Create("A", "", WS_VISIBLE, {}, 0);
  b.Create("B", "", WS_VISIBLE, {}, 0);
  a.SetFocus();
  b.SetFocus();
  EXPECT_EQ(GetFocus(), b.GetHandle());
  EXPECT_EQ(Count(a.messages, WM_KILLFOCUS), 1);
  b.DestroyWindow();
  // Destroying the focused window leaves no focus at all; it does not go back to a.
  EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(UiTest, DumpShowsTheTreeWithStates) {
  Window main;
  main.Create("Main", "Title", WS_VISIBLE, {0, 0, 200, 100}, 0);
  Button check;
  check.Create("Fog", WS_VISIBLE | BS_AUTOCHECKBOX, {5, 5, 80, 20}, main.GetHandle(), 6583);
  check.SetCheck(BST_CHECKED);
  Edit edit;
  edit.Create(ES_READONLY, {5, 30, 80, 50}, main.GetHandle(), 6280);
  edit.EnableWindow(false);
  // Each level is indented by two blanks, and rectangles are printed as left, top, right, bottom.
  // The edit is "hidden" because it was created without WS_VISIBLE.
  EXPECT_EQ(DumpWindowTree(main.GetHandle()),
            "Main \"Title\" visible (0,0,200,100)\n"
            "  Button #6583 \"Fog\" visible (5,5,80,20) checked\n"
            "  Edit #6280 \"\" hidden disabled (5,30,80,50) readonly\n");
}

// Collects what a surface window reports. It claims only mouse moves as handled, but records every
// input message it is offered.
class InputListener : public SurfaceListener {
 public:
  void OnSurfaceResized(Handle, int w, int h) override { sizes.push_back({w, h}); }
  void OnSurfaceMoved(Handle, Point p) override { moves.push_back(p); }
  bool OnSurfaceInput(Handle, const Message& msg) override {
    inputs.push_back(msg.id);
    return msg.id == WM_MOUSEMOVE;
  }
  void OnSurfaceDestroyed(Handle) override { destroyed = true; }
  std::vector<Size> sizes;
  std::vector<Point> moves;
  std::vector<MsgId> inputs;
  bool destroyed = false;
};

class RecordingSurface : public SurfaceWindow {
 public:
  LResult WindowProc(const Message& msg) override {
    seen.push_back(msg.id);
    return SurfaceWindow::WindowProc(msg);
  }
  std::vector<MsgId> seen;
};

TEST_F(UiTest, SurfaceWindowReportsGeometryAndForwardsInput) {
  Window frame;
  frame.Create("Frame", "", WS_VISIBLE, {0, 0, 800, 600}, 0);
  RecordingSurface surface;
  InputListener listener;
  // Set before Create, so the listener also gets the initial size, 400 by 300, which is checked
  // below as the first entry.
  surface.SetSurfaceListener(&listener);
  ASSERT_TRUE(
      surface.Create("View", "", WS_CHILD | WS_VISIBLE, {0, 0, 400, 300}, frame.GetHandle(), 1));
  surface.MoveWindow({100, 50, 500, 350});
  EXPECT_EQ(listener.sizes.front(), (Size{400, 300}));
  EXPECT_EQ(listener.moves.back(), (Point{100, 50}));
  SimulateMouse(surface.GetHandle(), WM_LBUTTONDOWN, {10, 20});
  SimulateMouse(surface.GetHandle(), WM_MOUSEMOVE, {11, 21});
  SimulateKeyStroke(surface.GetHandle(), VK_TAB);
  EXPECT_EQ(listener.inputs,
            (std::vector<MsgId>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN, WM_KEYUP}));
  surface.DestroyWindow();
  EXPECT_TRUE(listener.destroyed);
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

TEST_F(UiTest, PlacementAndMouseTracking) {
  Window frame;
  frame.Create("Frame", "", WS_VISIBLE, {0, 0, 800, 600}, 0);
  Window child;
  child.Create("Child", "", WS_CHILD | WS_VISIBLE, {10, 10, 110, 60}, frame.GetHandle(), 1);
  child.ShowWindow(SW_SHOWMAXIMIZED);
  Window::Placement p = child.GetWindowPlacement();
  EXPECT_EQ(p.show_command, SW_SHOWMAXIMIZED);
  // While maximised, the placement still holds the rectangle to restore to, not the one on screen.
  EXPECT_EQ(p.normal, (Rect{10, 10, 110, 60}));
  p.show_command = SW_SHOWNORMAL;
  p.normal = {5, 5, 55, 55};
  // Changes the show state and the normal rectangle in one call, so the child leaves the maximised
  // state straight into its new place.
  EXPECT_TRUE(child.SetWindowPlacement(p));
  EXPECT_FALSE(child.IsZoomed());
  EXPECT_EQ(child.GetRectInParent(), (Rect{5, 5, 55, 55}));

  EXPECT_FALSE(SimulateMouseHover(child.GetHandle(), {1, 1})) << "not tracked";
  // Hover and leave are requested together but used up separately: the hover ends only its own
  // request, and the leave still works once after it.
  EXPECT_TRUE(TrackMouseEvent(child.GetHandle(), TME_HOVER | TME_LEAVE, 1));
  EXPECT_TRUE(SimulateMouseHover(child.GetHandle(), {1, 1}));
  EXPECT_FALSE(IsTrackingMouse(child.GetHandle(), TME_HOVER)) << "one hover per request";
  EXPECT_TRUE(SimulateMouseLeave(child.GetHandle()));
  EXPECT_FALSE(SimulateMouseLeave(child.GetHandle()));
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

// Stands in for a dialog that is asked for help on one of its controls and remembers which.
class HelpParent : public Window {
 public:
  LResult OnHelpMessage(const Message& msg) {
    // For WM_HELP, lparam carries a pointer to a HelpInfo.
    asked = reinterpret_cast<const HelpInfo*>(msg.lparam)->control_id;
    return 1;
  }
  const MessageMap& GetMessageMap() const override {
    // Built once on first use and chained to the base map, so messages other than WM_HELP keep
    // their usual handlers.
    static const MessageMap map =
        MessageMap(&Window::GetMessageMap()).On(WM_HELP, &HelpParent::OnHelpMessage);
    return map;
  }
  std::uint32_t asked = 0;
};

TEST_F(UiTest, F1AsksTheParentForHelp) {
  HelpParent dialog;
  dialog.Create("#32770", "", WS_VISIBLE, {0, 0, 100, 100}, 0);
  Edit edit;
  edit.Create(WS_VISIBLE, {0, 0, 10, 10}, dialog.GetHandle(), 6279);
  // The edit does not deal with F1 itself; its parent receives WM_HELP with the edit's control id.
  SimulateKeyStroke(edit.GetHandle(), VK_F1);
  EXPECT_EQ(dialog.asked, 6279u);
}

// Creates its client view from the context passed to CreateFrame, so the caller chooses the view
// and not the frame.
class ClientFrame : public FrameWindow {
 public:
  bool OnCreateClient() override {
    const CreateContext* context = GetCreateContext();
    // Returning false makes CreateFrame fail, and the frame's window does not survive.
    if (!context) return false;
    View* view = context->new_view();
    // The empty rectangle is enough, as the frame stretches its client over the whole client area.
    return view->Create(context->view_class, "", WS_CHILD | WS_VISIBLE, {}, GetHandle(), 1);
  }
};

TEST_F(UiTest, FrameBuildsItsClientFromTheCreationContext) {
  View view;
  CreateContext context{"SceneView", [&] { return &view; }};
  ClientFrame frame;
  ASSERT_TRUE(frame.CreateFrame("ChildFrame", "Scene", WS_VISIBLE, {0, 0, 640, 480}, 0, &context));
  EXPECT_EQ(view.GetParentFrame(), &frame);
  EXPECT_EQ(view.GetRectInParent(), (Rect{0, 0, 640, 480})) << "the client fills the frame";
  // The context is available only while the frame is being created; afterwards the pointer is
  // null, so handlers must not count on it.
  EXPECT_EQ(frame.GetCreateContext(), nullptr);
  ClientFrame without;
  EXPECT_FALSE(without.CreateFrame("ChildFrame", "", WS_VISIBLE, {}, 0));
  EXPECT_FALSE(without.IsWindow());
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

TEST_F(UiTest, ChildrenOfADestructedParentNoLongerReachIt) {
  struct Child : Window {
    LResult WindowProc(const Message& msg) override {
      // Samples the parent during WM_DESTROY, the moment when the parent's C++ object is already
      // being destructed.
      if (msg.id == WM_DESTROY) parent_seen = GetParent() != nullptr;
      return Window::WindowProc(msg);
    }
    // Starts as true, so the test also fails if WM_DESTROY never arrives.
    bool parent_seen = true;
  };
  // Declared outside the block so that it outlives the parent, whose destructor takes the child's
  // window with it.
  Child child;
  {
    Window parent;
    parent.Create("P", "", WS_VISIBLE, {0, 0, 10, 10}, 0);
    child.Create("C", "", WS_CHILD, {}, parent.GetHandle(), 1);
  }
  EXPECT_FALSE(child.IsWindow());
  EXPECT_FALSE(child.parent_seen);
}

// A pane docked in a main window holds a dialog whose buttons sit inside a group box made before
// them (first in z-order): the mouse goes through the group box to the buttons, and to the
// dialog where no button is.
TEST_F(UiTest, MouseGoesThroughAGroupBoxToTheControlsInsideIt) {
  Window main;
  Window pane;
  Button group;
  Button first;
  Button last;
  Static label;
  ASSERT_TRUE(main.Create("Frame", "Main", WS_OVERLAPPED | WS_VISIBLE, {100, 50, 900, 650}, 0));
  ASSERT_TRUE(pane.Create("#32770", "Player", WS_CHILD | WS_VISIBLE, {500, 80, 800, 200},
                          main.GetHandle(), 0));
  // Its rectangle covers both buttons, so a plain topmost-first search would stop here and the
  // buttons would get no mouse input.
  ASSERT_TRUE(group.Create("Player", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, {6, 30, 290, 80},
                           pane.GetHandle(), 0xFFFF));
  ASSERT_TRUE(first.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {14, 47, 41, 73},
                           pane.GetHandle(), 1));
  ASSERT_TRUE(last.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {240, 47, 267, 73},
                          pane.GetHandle(), 2));
  ASSERT_TRUE(label.Create("Frame", WS_CHILD | WS_VISIBLE, {6, 90, 60, 102}, pane.GetHandle(), 3));
  struct Case {
    // Written as the pane's origin (500,80) plus a point in the pane. in_window is the same point
    // relative to the window that is hit: (20,50) less the first button's corner (14,47) is (6,3).
    Point in_main;
    Handle expected;
    Point in_window;
  };
  const Case cases[] = {
      {{500 + 20, 80 + 50}, first.GetHandle(), {6, 3}},
      {{500 + 266, 80 + 72}, last.GetHandle(), {26, 25}},
      {{500 + 100, 80 + 60}, pane.GetHandle(), {100, 60}},  // inside the box, between buttons
      {{500 + 8, 80 + 31}, pane.GetHandle(), {8, 31}},      // on the box's frame
      {{500 + 10, 80 + 95}, label.GetHandle(), {4, 5}},
      {{20, 20}, main.GetHandle(), {20, 20}},
  };
  for (const Case& c : cases) {
    Point at;
    EXPECT_EQ(WindowFromClientPoint(main.GetHandle(), c.in_main, &at), c.expected)
        << c.in_main.x << "," << c.in_main.y;
    EXPECT_EQ(at, c.in_window) << c.in_main.x << "," << c.in_main.y;
    // The same point by way of the screen, which adds the position of main, must find the same
    // window.
    EXPECT_EQ(WindowFromScreenPoint(main.ClientToScreen(c.in_main)), c.expected)
        << c.in_main.x << "," << c.in_main.y;
  }
  // A group box alone in its parent gives the parent.
  first.ShowWindow(SW_HIDE);
  // A hidden button no longer takes the mouse, so the point that hit it before now belongs to the
  // pane.
  EXPECT_EQ(WindowFromClientPoint(main.GetHandle(), {500 + 20, 80 + 50}), pane.GetHandle());
}

}  // namespace
}  // namespace kt::ui
