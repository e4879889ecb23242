/*
 * Drives the modal and data-exchange services of the UI library without a user: message boxes,
 * file and folder choosers, clipboard, drag and drop, and menus and toolbars built from resources.
 * The fixture installs a scripted responder; a test queues answers on it, calls the service, then
 * checks both the result and the requests the responder recorded. Two tests install a modal loop
 * instead, so a message box becomes a live dialog that has to be ended by messages or key strokes.
 * Queues, registrations and key state are shared state, so the order of the calls inside a test
 * matters.
 */
#include <string>
#include <vector>

#include "kt/ui/modal.h"
#include "ui_test_support.h"

namespace kt::ui {
namespace {

using testing::UiTest;

// Rows with nothing queued expect the box's default button: MB_YESNO alone gives IDYES, and adding
// MB_DEFBUTTON2 moves the default to the second button, IDNO.
TEST_F(UiTest, MessageBoxAnswersComeFromTheResponder) {
  struct Case {
    std::uint32_t flags;
    std::optional<int> queued;
    int expected;
  };
  const std::vector<Case> cases = {
      {MB_OK, std::nullopt, IDOK},
      {MB_YESNO | MB_ICONQUESTION, std::nullopt, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, std::nullopt, IDNO},
      {MB_YESNO, IDNO, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, std::nullopt, IDCANCEL},
      {MB_OK, IDYES, IDOK},  // not a button of the box: the default
      {MB_OKCANCEL, IDCANCEL, IDCANCEL},
  };
  // All rows use the same responder, so each queued answer must be used up by its own box. The
  // IDYES queued for the MB_OK box does not fit, yet it must not stay behind, or the following
  // MB_OKCANCEL row would meet it before its own IDCANCEL.
  for (const auto& c : cases) {
    if (c.queued) responder_.QueueMessageBoxAnswer(*c.queued);
    EXPECT_EQ(MessageBox(0, "Question?", "Kinetra", c.flags), c.expected) << c.flags;
  }
  // Fatal on a mismatch, because the next line indexes the first record.
  ASSERT_EQ(responder_.message_boxes.size(), cases.size());
  EXPECT_EQ(responder_.message_boxes[0].caption, "Kinetra");

  SetResponder(nullptr);  // the default responder answers with the default button
  EXPECT_EQ(MessageBox(0, "x", "y", MB_YESNO), IDYES);
  // Puts the fixture's responder back, so the fixture ends with the responder it installed.
  SetResponder(&responder_);
}

// A user at the display closes a box or presses Escape: a box with Cancel answers Cancel, one with
// OK alone answers OK, and a question without Cancel (Yes/No) stays until one of its own buttons
// is pressed; leaving it never takes its default answer.
TEST_F(UiTest, EscapeAndTheCloseBoxNeverAnswerAQuestionWithItsDefault) {
  struct Case {
    std::uint32_t flags;
    MsgId leave;   // WM_CLOSE (the close box) or WM_KEYDOWN (Escape)
    // IDNO is also the marker for Abort/Retry/Ignore, which has no No button: that row is expected
    // to end with IDIGNORE.
    int expected;  // the answer; IDNO: the box stayed until "No" was pressed
  };
  const std::vector<Case> cases = {
      {MB_YESNO | MB_ICONQUESTION, WM_CLOSE, IDNO},
      {MB_YESNO | MB_ICONQUESTION, WM_KEYDOWN, IDNO},
      {MB_ABORTRETRYIGNORE, WM_CLOSE, IDNO},
      {MB_OK, WM_CLOSE, IDOK},
      {MB_OK, WM_KEYDOWN, IDOK},
      {MB_OKCANCEL, WM_KEYDOWN, IDCANCEL},
      {MB_YESNOCANCEL, WM_CLOSE, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", message " << c.leave);
    // The loop body runs once a turn while the box is open. Turn 1 tries to leave the box, turns 2
    // and 3 only pump, and turn 4 presses a real button. A box that leaving closes never gets to
    // turn 4, so pressed stays false.
    int turns = 0;
    bool pressed = false;
    SetModalLoop([&] {
      const Handle box = responder_.message_boxes.back().window;
      // The recorded handle is turned back into the dialog object, as PressButton is a method of
      // Dialog and not a message.
      auto* dialog = dynamic_cast<Dialog*>(Window::FromHandle(box));
      ASSERT_NE(dialog, nullptr);
      if (++turns == 1) {
        if (c.leave == WM_CLOSE) {
          SendMessage(box, WM_CLOSE);
        } else {
          // Posted rather than sent, so the key goes through the PumpMessages call below, the
          // route on which keys can be translated before a window procedure gets them.
          PostMessage(box, WM_KEYDOWN, VK_ESCAPE);
        }
      } else if (turns == 4) {
        // Still there after leaving it: the user presses a button of its own.
        pressed = true;
        dialog->PressButton((c.flags & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDNO);
      }
      PumpMessages();
    });
    const int answer = MessageBox(0, "Stop the data and quit?", "Kinetra", c.flags);
    // The loop captures this iteration's locals by reference, so it must be removed before they go
    // out of scope.
    SetModalLoop(nullptr);
    if (c.expected == IDNO) {
      // pressed shows that the box outlived the attempt to leave it. The answer alone could not,
      // since a box that closed itself with No would also return IDNO.
      EXPECT_TRUE(pressed);
      EXPECT_EQ(answer, (c.flags & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDNO);
    } else {
      EXPECT_FALSE(pressed);
      EXPECT_EQ(answer, c.expected);
    }
  }
}

// A user at the display answers a box with the underlined letter of a button alone ("n": No) or
// with Alt; a letter no button has leaves the box open. The keys go to the box's window, while
// the focus stays in the field of the owner that asked.
TEST_F(UiTest, AMessageBoxIsAnsweredByTheLetterOfItsButton) {
  Window owner;
  ASSERT_TRUE(owner.Create("Owner", "", WS_VISIBLE, {0, 0, 300, 200}, 0));
  // Holds the focus during the question, so a letter that leaked past the box would show up as
  // text in this field.
  Edit field;
  ASSERT_TRUE(field.Create(WS_VISIBLE, {0, 0, 50, 20}, owner.GetHandle(), 5));
  struct Case {
    std::uint32_t flags;
    std::vector<std::uint32_t> keys;  // pressed one a turn, into the focused window
    bool alt;
    int expected;
  };
  const std::vector<Case> cases = {
      {MB_YESNO | MB_ICONQUESTION, {'N'}, false, IDNO},
      {MB_YESNO | MB_ICONQUESTION, {'Y'}, false, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {'Y'}, false, IDYES},
      {MB_YESNO | MB_ICONQUESTION, {'N'}, true, IDNO},
      {MB_YESNO | MB_ICONQUESTION, {'Q', 'N'}, false, IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", keys " << c.keys.size());
    std::size_t next = 0;
    int turns = 0;
    bool open_after_first = false;
    SetModalLoop([&] {
      // Pumping comes first, so whatever the previous turn's key left in the queue is handled
      // before the box's state is looked at.
      PumpMessages();
      // Bounds the loop: without it, a key that fails to answer would leave MessageBox waiting
      // forever instead of failing the test.
      if (++turns > 50) {
        // No answer from the keys: the box ends with an answer no case expects.
        if (auto* box =
                dynamic_cast<Dialog*>(Window::FromHandle(responder_.message_boxes.back().window))) {
          box->EndDialog(IDABORT);
        }
      }
      // next is 1 once the first key has gone in and the second has not. For {'Q', 'N'} this
      // samples the box after Q and before N, so it must still be open.
      if (next == 1) open_after_first = IsWindow(responder_.message_boxes.back().window);
      // The keys go to the box (its window has the keyboard; the focus stays where it was).
      const Handle box = responder_.message_boxes.back().window;
      // The pump or EndDialog above may already have closed the box, so a key is sent only while
      // its window exists.
      if (next < c.keys.size() && IsWindow(box)) {
        // Alt is held just around the stroke. The key state is global, and leaving it down would
        // turn the plain letters of later rows into Alt combinations.
        if (c.alt) SetKeyDown(VK_MENU, true);
        SimulateKeyStroke(box, c.keys[next++]);
        if (c.alt) SetKeyDown(VK_MENU, false);
      }
    });
    // Done before each question, because the box is meant to be answered while the focus is in the
    // owner's field.
    field.SetFocus();
    const int answer = MessageBox(owner.GetHandle(), "Stop the data and quit?", "Kinetra", c.flags);
    SetModalLoop(nullptr);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(field.GetWindowText(), "") << "the letter typed nothing into the field";
    if (c.keys.size() > 1) {
      EXPECT_TRUE(open_after_first) << "a letter no button has";
    }
  }
}

TEST_F(UiTest, FileAndFolderChoices) {
  // The queued path has no extension on purpose: with the default "avi", "/tmp/run" becomes
  // "/tmp/run.avi", and the name and extension getters must reflect the completed path.
  responder_.QueueFileChoice(std::vector<std::string>{"/tmp/run"});
  FileDialog save(false, "avi", "*.avi", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "Avi files (*.avi)|*.avi||");
  EXPECT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(save.GetPathName(), "/tmp/run.avi") << "default extension added";
  EXPECT_EQ(save.GetFileName(), "run.avi");
  EXPECT_EQ(save.GetFileExt(), "avi");
  EXPECT_EQ(responder_.file_dialogs[0].filter, "Avi files (*.avi)|*.avi||");
  EXPECT_FALSE(responder_.file_dialogs[0].open);

  FileDialog open(true, "*.xml");
  EXPECT_EQ(open.DoModal(), IDCANCEL) << "nothing queued: cancelled";
  EXPECT_EQ(open.GetPathName(), "");

  // One queued folder serves one call. The second BrowseForFolder finds the queue empty and
  // returns nullopt, which means cancelled.
  responder_.QueueFolderChoice(std::string("/data/objects"));
  EXPECT_EQ(BrowseForFolder(0, "Choose"), "/data/objects");
  EXPECT_EQ(BrowseForFolder(0, "Choose"), std::nullopt);
}

TEST_F(UiTest, ClipboardFormatsAndRoundTrip) {
  ClipFormat info = RegisterClipboardFormat("Varnholt Visualisation SimulationDataInfo");
  ClipFormat track = RegisterClipboardFormat("Varnholt Visualisation MovableToTrack");
  // Registered formats start at 0xC000, as in Win32, which keeps them apart from predefined ones
  // such as CF_TEXT.
  EXPECT_GE(info, 0xC000u);
  EXPECT_NE(info, track);
  // Names are compared without regard to case, so registering the lower-case spelling returns the
  // existing id instead of a new one.
  EXPECT_EQ(RegisterClipboardFormat("varnholt visualisation simulationdatainfo"), info);
  EXPECT_EQ(GetClipboardFormatName(track), "Varnholt Visualisation MovableToTrack");
  // An empty name is refused with 0, which is not a valid format.
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);

  DataObject data;
  // The bytes include 0 and 255 to show that the data is kept by length, not cut at a zero as a
  // string would be.
  data.Set(info, {1, 2, 3, 0, 255});
  data.CopyToClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(info));
  EXPECT_FALSE(IsClipboardFormatAvailable(track));
  EXPECT_EQ(GetClipboardData(info), (Bytes{1, 2, 3, 0, 255}));
  EXPECT_EQ(DataObject::FromClipboard().Get(info), (Bytes{1, 2, 3, 0, 255}));
  EmptyClipboard();
  // An emptied clipboard yields nullopt, which callers can tell from a format that is present with
  // no bytes.
  EXPECT_EQ(GetClipboardData(info), std::nullopt);
}

// A drop target that accepts one format for copying only and logs its callbacks in order. Tests
// compare the log to see which steps of a drag took place.
class Target : public DropTarget {
 public:
  explicit Target(ClipFormat format) : format_(format) {}
  std::uint32_t OnDragEnter(Handle, const DataObject& data, std::uint32_t, Point p) override {
    events.push_back("enter");
    // Stored on entry only; the points of later callbacks are ignored.
    last_point = p;
    return data.Has(format_) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  std::uint32_t OnDragOver(Handle, const DataObject& data, std::uint32_t, Point) override {
    events.push_back("over");
    return data.Has(format_) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  }
  void OnDragLeave(Handle) override { events.push_back("leave"); }
  bool OnDrop(Handle, const DataObject& data, std::uint32_t, Point) override {
    events.push_back("drop");
    // Falls back to empty bytes when the format is absent, so received is overwritten at every
    // drop.
    received = data.Get(format_).value_or(Bytes{});
    return true;
  }
  std::vector<std::string> events;
  Bytes received;
  Point last_point;

 private:
  ClipFormat format_;
};

TEST_F(UiTest, DragAndDropRoundTrip) {
  ClipFormat format = RegisterClipboardFormat("Varnholt Visualisation MovableToTrack");
  Window tree;
  tree.Create("SysTreeView32", "", WS_VISIBLE, {100, 100, 300, 400}, 0);
  Window item_area;
  item_area.Create("Static", "", WS_CHILD | WS_VISIBLE, {10, 10, 50, 50}, tree.GetHandle(), 1);
  Target target(format);
  // The registration takes a pointer to the local target. It is revoked at the end of the test,
  // while target still exists.
  ASSERT_TRUE(RegisterDropTarget(tree.GetHandle(), &target));

  DataObject payload;
  payload.Set(format, {7, 8, 9});
  // item_area has no target of its own, so the drag goes to its parent. The point is converted on
  // the way: (5,5) inside a child placed at (10,10) becomes (15,15) in the tree.
  EXPECT_EQ(SimulateDragDrop(payload, item_area.GetHandle(), {5, 5}), DROPEFFECT_COPY);
  EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "over", "drop"}));
  EXPECT_EQ(target.received, (Bytes{7, 8, 9}));
  EXPECT_EQ(target.last_point, (Point{15, 15})) << "in the target's client coordinates";

  target.events.clear();
  DataObject other;
  other.Set(CF_TEXT, {'x'});
  // The target returns DROPEFFECT_NONE on entry for text, so there is no "over" and the drag ends
  // with "leave" instead of "drop".
  EXPECT_EQ(SimulateDragDrop(other, tree.GetHandle(), {1, 1}), DROPEFFECT_NONE);
  EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "leave"}));

  target.events.clear();
  // DoDragDrop has no mouse to follow here, so this callback decides where the payload lands: the
  // tree, at (3,4).
  SetDropResponder([&](const DataObject&) {
    return std::optional<DropChoice>(DropChoice{tree.GetHandle(), {3, 4}, 0});
  });
  // The result is what the source allows and the target offers in common: copy or move against
  // copy gives copy. Below, move alone against copy leaves nothing.
  EXPECT_EQ(DoDragDrop(payload, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_COPY);
  EXPECT_EQ(target.events.back(), "drop");
  EXPECT_EQ(SimulateDragDrop(payload, tree.GetHandle(), {1, 1}, DROPEFFECT_MOVE), DROPEFFECT_NONE)
      << "the target offers copy only";

  EXPECT_TRUE(RevokeDropTarget(tree.GetHandle()));
  EXPECT_EQ(SimulateDragDrop(payload, tree.GetHandle(), {1, 1}), DROPEFFECT_NONE);
}

TEST_F(UiTest, MenusAndToolbarsFromResourceTemplates) {
  res::MenuTemplate menu;
  menu.id = 6202;
  res::MenuItem view;
  view.text = "__VIEW__";
  view.flags = res::kMenuPopup;
  view.children.push_back({0, "", res::kMenuSeparator, {}});
  view.children.push_back({38963, "Simulation Observers", 0, {}});
  res::MenuItem body;
  body.text = "__MOVABLEBODY__";
  body.flags = res::kMenuPopup;
  body.children.push_back({38954, "Visible", 0, {}});
  body.children.push_back({38955, "&Fly to Object", res::kMenuGrayed, {}});
  menu.items = {view, body};
  res::ToolbarTemplate toolbar;
  toolbar.id = 6669;
  // Command 0 takes up a button but no image. The three entries give three buttons, yet the last
  // one has image index 1, not 2.
  toolbar.commands = {38714, 0, 38715};
  res::MenuTemplate* menu_ptr = &menu;
  // The callbacks refer to the local templates and answer known ids only; any other id yields null
  // or nullopt, which the loaders must pass on as "not found". The fixture's destructor clears the
  // source again.
  SetResourceSource({nullptr, nullptr,
                     [&](std::uint32_t id) { return id == 6202 ? menu_ptr : nullptr; },
                     [&](std::uint32_t id) { return id == 6669 ? &toolbar : nullptr; },
                     [](std::uint32_t id) -> std::optional<std::string> {
                       if (id == 6211) return std::string("Views");
                       return std::nullopt;
                     }});
  auto loaded = LoadMenu(6202);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->Dump(),
            "__VIEW__\n"
            "  ----\n"
            "  Simulation Observers [38963]\n"
            "__MOVABLEBODY__\n"
            "  Visible [38954]\n"
            "  &Fly to Object [38955] grayed\n");
  EXPECT_FALSE(LoadMenu(1).has_value());
  auto bar = LoadToolBar(6669);
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ(bar->buttons.size(), 3u);
  EXPECT_EQ(bar->buttons[2].image, 1);
  EXPECT_EQ(LoadString(6211), "Views");
  EXPECT_EQ(LoadString(1), std::nullopt);
}

}  // namespace
}  // namespace kt::ui

namespace kt::ui {
namespace {

TEST_F(UiTest, AnswersFromCommandLineTexts) {
  ScriptedResponder answers;
  std::string error;
  // Keys are matched without regard to case and blanks around "=" are allowed. A message box
  // answer may be a word or a number (2 is IDCANCEL), "|" separates several files, and "cancel"
  // stands for a cancelled dialog. Answers of one kind are used in the order given.
  EXPECT_TRUE(answers.LoadAnswers({"messagebox=no", "MessageBox = 2", "file=/a.xml|/b.xml",
                                   "file=cancel", "folder=/data", "popup=38955"},
                                  &error))
      << error;
  // Takes the place of the fixture's responder until the end of this test.
  ScopedResponder scope(answers);
  EXPECT_EQ(MessageBox(0, "?", "", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(0, "?", "", MB_OKCANCEL), IDCANCEL);
  FileDialog open(true, "", "", OFN_ALLOWMULTISELECT);
  EXPECT_EQ(open.DoModal(), IDOK);
  EXPECT_EQ(open.GetPathNames(), (std::vector<std::string>{"/a.xml", "/b.xml"}));
  EXPECT_EQ(FileDialog(true).DoModal(), IDCANCEL);
  EXPECT_EQ(BrowseForFolder(0, ""), "/data");
  Menu menu;
  menu.AppendItem(38955, "&Fly to Object");
  // With TPM_RETURNCMD the chosen command is the return value, so the test can check it directly.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0), 38955u);

  // Each text fails for its own reason: unknown word, non-numeric command, no "=", unknown key,
  // empty value. The error must quote the text, so a user can find it among several.
  for (const char* bad : {"messagebox=maybe", "popup=x", "nonsense", "mouse=1", "file="}) {
    EXPECT_FALSE(answers.LoadAnswers({bad}, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kt::ui
