// Pixels of the controls as they draw themselves: one table of control, state and what must be
// seen where (text, check mark, focus mark, selection colour); a message box laid out for a long
// text; a menu with every item kind; the one text function; and repainting only what changed.
#include "paint/paint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common_dialogs.h"
#include "gallery.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/draw.h"
#include "kt/ui/menu.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"

namespace kt::ui {
namespace {

int Luma(ColorRef c) { return (RedOf(c) * 30 + GreenOf(c) * 59 + BlueOf(c) * 11) / 100; }

// Pixels of the rectangle (canvas pixels) that pass the test.
int Count(const Canvas& canvas, const Rect& r, const std::function<bool(ColorRef)>& test) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += test(canvas.GetPixel(x, y)) ? 1 : 0;
  }
  return n;
}

int Dark(const Canvas& canvas, const Rect& r) {
  return Count(canvas, r, [](ColorRef c) { return Luma(c) < 90; });
}

int Exactly(const Canvas& canvas, const Rect& r, ColorRef color) {
  return Count(canvas, r, [color](ColorRef c) { return c == color; });
}

class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowSystem();
    gallery_ = std::make_unique<gallery::Gallery>();
  }
  void TearDown() override {
    gallery_.reset();
    ResetWindowSystem();
  }

  // The control's rectangle in the gallery's picture.
  Rect Place(Handle control) const {
    const Window* w = Window::FromHandle(control);
    const Point at = gallery_->Root().ScreenToClient(w->ClientToScreen(Point{0, 0}));
    return Rect::FromSize(at.x, at.y, w->GetClientRect().Width(), w->GetClientRect().Height());
  }

  Canvas Paint() {
    Canvas canvas;
    EXPECT_TRUE(PaintWindow(gallery_->Root().GetHandle(), canvas));
    return canvas;
  }

  std::unique_ptr<gallery::Gallery> gallery_;
};

// What a case expects in a part of the control (a rectangle relative to the control).
enum class Expect { kText, kNoDarkText, kColor, kNoColor, kFocusMark };

struct PaintCase {
  const char* sample;
  const char* state;  // "" or "focused", "unfocused", "hot", "checked", "unchecked"
  Expect expect;
  Rect part;  // relative to the control; right/bottom <= 0 count from its far edge
  ColorRef color = 0;
};

Rect Resolve(const Rect& part, const Rect& control) {
  const int right = part.right <= 0 ? control.Width() + part.right : part.right;
  const int bottom = part.bottom <= 0 ? control.Height() + part.bottom : part.bottom;
  return Rect{part.left, part.top, right, bottom}.Offset(control.left, control.top);
}

const ColorRef kHighlight = GetSysColor(COLOR_HIGHLIGHT);

TEST_F(PaintTest, EveryControlKindShowsItsState) {
  const PaintCase cases[] = {
      // Push buttons: the caption, the default and hot borders, the pressed face, grey text.
      {"push/normal", "", Expect::kText, {8, 4, -8, -4}},
      {"push/default", "", Expect::kColor, {1, 1, 2, -1}, paint::kButtonHotBorder},
      {"push/pressed", "", Expect::kColor, {3, 3, 6, 6}, paint::kButtonPressedFace},
      {"push/hot", "", Expect::kColor, {3, 3, 6, 6}, paint::kButtonHotFace},
      {"push/disabled", "", Expect::kNoDarkText, {2, 2, -2, -2}},
      {"push/normal", "focused", Expect::kFocusMark, {3, 3, -3, -3}},
      // Check boxes and radio buttons: the mark in the glyph, the label beside it.
      {"check/checked", "", Expect::kText, {3, 5, 11, 14}},
      {"check/unchecked", "", Expect::kNoDarkText, {2, 5, 12, 14}},
      {"check/indeterminate", "", Expect::kText, {4, 7, 10, 12}},
      {"check/checked", "", Expect::kText, {20, 0, -1, -1}},
      {"check/disabled", "", Expect::kNoDarkText, {0, 0, -1, -1}},
      {"check/unchecked", "focused", Expect::kFocusMark, {15, 0, -1, -1}},
      {"radio/checked", "", Expect::kText, {4, 7, 10, 12}},
      {"radio/unchecked", "", Expect::kNoDarkText, {4, 7, 10, 12}},
      // Edits: text, the selection, the caret while focused, grey when disabled.
      {"edit/normal", "", Expect::kText, {3, 3, -3, -3}},
      {"edit/selected", "", Expect::kColor, {3, 3, 40, -3}, kHighlight},
      {"edit/normal", "unfocused", Expect::kNoColor, {3, 3, -3, -3}, kHighlight},
      {"edit/disabled", "", Expect::kNoDarkText, {2, 2, -2, -2}},
      {"edit/password", "", Expect::kText, {3, 3, 30, -3}},
      {"edit/multiline", "", Expect::kText, {3, 3, 120, 30}},
      // Combo boxes: the selection's text, highlighted while a drop-down list has the focus; the
      // open list's selected row.
      {"combo/dropdownlist", "", Expect::kText, {4, 3, 60, -3}},
      {"combo/dropdownlist", "focused", Expect::kColor, {4, 4, 60, -4}, kHighlight},
      {"combo/disabled", "", Expect::kNoDarkText, {2, 2, -20, -2}},
      // Lists: rows, the selection grey without focus and highlighted with it.
      {"listbox", "", Expect::kText, {3, 3, 80, 18}},
      {"listbox", "unfocused", Expect::kColor, {4, 20, 60, 30}, paint::kInactiveSelection},
      {"listbox", "focused", Expect::kColor, {4, 20, 60, 30}, kHighlight},
      {"listview", "", Expect::kText, {6, 3, 120, 20}},  // header
      {"listview", "focused", Expect::kColor, {30, 48, 150, 60}, kHighlight},
      {"tree", "", Expect::kText, {40, 3, 150, 16}},
      {"tree", "focused", Expect::kColor, {58, 18, 80, 30}, kHighlight},
      {"tree", "unfocused", Expect::kColor, {58, 18, 80, 30}, paint::kInactiveSelection},
      // Tab control, slider, progress, colour well, group box, statics, tooltip.
      {"tab", "", Expect::kText, {4, 2, 200, 20}},
      {"slider", "", Expect::kColor, {60, 8, 100, 28}, paint::kButtonHotBorder},
      {"progress", "", Expect::kColor, {2, 2, 60, -2}, paint::kProgressFill},
      {"progress", "", Expect::kNoColor, {70, 2, -2, -2}, paint::kProgressFill},
      {"colorwell", "", Expect::kColor, {0, 0, -1, -1}, Rgb(200, 0, 29)},
      {"groupbox", "", Expect::kText, {8, 0, 60, 14}},
      {"static/left", "", Expect::kText, {0, 0, -1, -1}},
      {"static/right", "", Expect::kNoDarkText, {0, 0, 40, -1}},
      {"tooltip", "", Expect::kColor, {2, 2, -2, -2}, GetSysColor(COLOR_INFOBK)},
      {"tooltip", "", Expect::kText, {4, 2, -2, -2}},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.state);
    const Handle control = gallery_->Find(c.sample);
    ASSERT_NE(control, 0u);
    const std::string state = c.state;
    if (state == "focused") SetFocus(control);
    if (state == "unfocused") SetFocus(0);
    const Canvas canvas = Paint();
    const Rect area = Resolve(c.part, Place(control));
    switch (c.expect) {
      case Expect::kText:
        EXPECT_GT(Dark(canvas, area), 4);
        break;
      case Expect::kNoDarkText:
        EXPECT_EQ(Dark(canvas, area), 0);
        break;
      case Expect::kColor:
        EXPECT_GT(Exactly(canvas, area, c.color), 3);
        break;
      case Expect::kNoColor:
        EXPECT_EQ(Exactly(canvas, area, c.color), 0);
        break;
      case Expect::kFocusMark: {
        // The dotted mark: every other pixel of a line is the text colour.
        const int dots = Exactly(canvas, {area.left, area.top, area.right, area.top + 1},
                                 GetSysColor(COLOR_WINDOWTEXT)) +
                         Exactly(canvas, {area.left, area.top, area.left + 1, area.bottom},
                                 GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_GT(dots, 4);
        break;
      }
    }
    SetFocus(0);
  }
}

TEST_F(PaintTest, TheOpenListAndTheLabelEditDrawOverTheWindow) {
  auto* combo = dynamic_cast<ComboBox*>(Window::FromHandle(gallery_->Find("combo/open")));
  ASSERT_NE(combo, nullptr);
  combo->ShowDropDown(true);
  ASSERT_TRUE(combo->GetDroppedState());
  EXPECT_EQ(combo->GetRectInParent().Height(), paint::FieldHeight())
      << "the control keeps its field's height; the template's height is the list's";
  const Canvas canvas = Paint();
  const Rect field = Place(combo->GetHandle());
  const int h = paint::ItemHeight();
  // Row 1 ("Gauge") is selected: highlighted below the field.
  EXPECT_GT(Exactly(canvas,
                    {field.left + 4, field.bottom + 1 + h + 2, field.right - 4,
                     field.bottom + 1 + 2 * h - 2},
                    kHighlight),
            20);
  EXPECT_GT(Dark(canvas, {field.left + 4, field.bottom + 2, field.right - 4, field.bottom + h}), 4);
  // A click on a row chooses it and closes the list.
  Window* list = combo->GetDroppedList();
  ASSERT_NE(list, nullptr);
  SimulateMouse(list->GetHandle(), WM_LBUTTONDOWN, {10, 1 + 2 * h + h / 2});
  EXPECT_EQ(combo->GetCurSel(), 2);
  EXPECT_FALSE(combo->GetDroppedState());

  // Label editing: the edit over the label, accepted by Enter.
  auto* tree = dynamic_cast<TreeCtrl*>(Window::FromHandle(gallery_->Find("tree/editing")));
  ASSERT_NE(tree, nullptr);
  Edit* edit = tree->GetEditControl();
  ASSERT_NE(edit, nullptr);
  edit->UserType("Lap 3");
  SimulateKeyStroke(edit->GetHandle(), VK_RETURN);
  EXPECT_EQ(tree->GetEditControl(), nullptr);
  const TreeItem first = tree->GetChildItem(tree->GetRootItem());
  EXPECT_EQ(tree->GetItemText(first), "Track 1") << "the parent did not accept the new label";

  // The focused tab control marks its selected tab.
  auto* tab = dynamic_cast<TabCtrl*>(Window::FromHandle(gallery_->Find("tab")));
  ASSERT_NE(tab, nullptr);
  tab->SetFocus();
  const Canvas focused = Paint();
  const Rect item = tab->GetItemRect(tab->GetCurSel())
                        .Offset(Place(tab->GetHandle()).left, Place(tab->GetHandle()).top);
  EXPECT_GT(Exactly(focused, {item.left, item.top + 3, item.right, item.top + 4},
                    GetSysColor(COLOR_WINDOWTEXT)),
            8);
}

TEST_F(PaintTest, TheOneTextFunctionAlignsWrapsEllipsisesAndUnderlinesMnemonics) {
  Canvas canvas(200, 60, Rgb(255, 255, 255));
  const Size one = MeasureText("Apply");
  Rect calc{0, 0, 200, 60};
  DrawText(canvas, "&Apply", calc, DT_SINGLELINE | DT_CALCRECT, 0);
  EXPECT_EQ(calc.Width(), one.cx) << "the mark takes no room";
  // Right-aligned text ends at the right; centred text is centred.
  Rect right{0, 0, 200, 20};
  DrawText(canvas, "Apply", right, DT_SINGLELINE | DT_RIGHT, 0);
  EXPECT_GT(Dark(canvas, {200 - one.cx, 0, 200, 20}), 5);
  EXPECT_EQ(Dark(canvas, {0, 0, 200 - one.cx - 1, 20}), 0);
  // The mnemonic's underline: a dark row under the "A" below the baseline.
  Canvas mark(100, 30, Rgb(255, 255, 255));
  Rect r{0, 0, 100, 30};
  DrawText(mark, "&Apply", r, DT_SINGLELINE, 0);
  Canvas plain(100, 30, Rgb(255, 255, 255));
  r = {0, 0, 100, 30};
  DrawText(plain, "Apply", r, DT_SINGLELINE, 0);
  const int ascent = GetFontMetrics().ascent;
  const auto ink = [](ColorRef c) { return Luma(c) < 200; };
  EXPECT_GT(Count(mark, {0, ascent, 8, ascent + 4}, ink),
            Count(plain, {0, ascent, 8, ascent + 4}, ink) + 3);
  // Word wrap: two lines in a narrow rectangle; ellipsis: nothing drawn past the right edge.
  const Size wrapped = MeasureText("The following observers", GetGuiFont(), DT_WORDBREAK, 90);
  EXPECT_GE(wrapped.cy, 2 * GetFontMetrics().height);
  Canvas cut(200, 20, Rgb(255, 255, 255));
  Rect narrow{0, 0, 60, 20};
  DrawText(cut, "A long label that is cut", narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP, 0);
  EXPECT_EQ(Dark(cut, {61, 0, 200, 20}), 0);
  EXPECT_EQ(StripMnemonics("No to &All && more"), "No to All & more");
}

TEST_F(PaintTest, AMessageBoxIsLaidOutFromItsText) {
  const std::string text(900, 'x');
  std::string words;
  for (int i = 0; i < 120; ++i) words += "observer ";
  const DialogLayout layout = MessageBoxLayout(words, "Scenorama", MB_YESNOCANCEL | MB_ICONWARNING);
  EXPECT_TRUE(FindTextOverflows(layout).empty());
  const ControlLayout& label = layout.controls.front();
  EXPECT_GE(label.rect.left, 12 + 32) << "the text starts right of the icon";
  EXPECT_LE(layout.rect.Width(), 760) << "a long text wraps, the box does not run off the screen";
  int buttons = 0;
  for (const ControlLayout& c : layout.controls) {
    if (c.class_name != "Button") continue;
    ++buttons;
    EXPECT_GE(c.rect.top, label.rect.bottom) << "the buttons are below the text";
    EXPECT_LE(c.rect.right, layout.rect.Width() - 12);
  }
  EXPECT_EQ(buttons, 3);

  // While the responder answers, the box is a window that shows its text, icon and buttons.
  class Looking : public ScriptedResponder {
   public:
    int OnMessageBox(const MessageBoxRequest& request) override {
      Canvas canvas;
      shown = request.window != 0 && PaintWindow(request.window, canvas);
      if (shown) {
        dark_text = Dark(canvas, {56, 12, canvas.Width() - 12, 40});
        icon = Exactly(canvas, {12, 12, 44, 44}, Rgb(240, 190, 30));
      }
      return IDNO;
    }
    bool shown = false;
    int dark_text = 0;
    int icon = 0;
  } looking;
  ScopedResponder scope(looking);
  Window owner;
  ASSERT_TRUE(owner.Create("Owner", "", WS_VISIBLE, {0, 0, 300, 200}, 0));
  Edit field;
  ASSERT_TRUE(field.Create(WS_VISIBLE, {0, 0, 50, 20}, owner.GetHandle(), 5));
  field.SetFocus();
  EXPECT_EQ(MessageBox(owner.GetHandle(), words, "Scenorama", MB_YESNOCANCEL | MB_ICONWARNING),
            IDNO);
  EXPECT_TRUE(looking.shown);
  EXPECT_GT(looking.dark_text, 50);
  EXPECT_GT(looking.icon, 100);
  EXPECT_EQ(GetFocus(), field.GetHandle()) << "the focus went back where it was";
}

TEST_F(PaintTest, AMenuShowsEveryItemKind) {
  Menu& menu = gallery_->GetMenu();
  PopupMenuWindow popup(menu);
  ASSERT_TRUE(popup.Show(0, 0, 0));
  Canvas canvas;
  ASSERT_TRUE(PaintWindow(popup.GetHandle(), canvas));
  const auto item = [&](int i) { return popup.GetItemRect(i); };
  // Item 0 "&Open...\tCtrl+O": label and accelerator text; no check mark.
  EXPECT_GT(Dark(canvas, {28, item(0).top, 80, item(0).bottom}), 10);
  EXPECT_GT(Dark(canvas, {canvas.Width() - 80, item(0).top, canvas.Width() - 20, item(0).bottom}),
            10);
  EXPECT_EQ(Dark(canvas, {4, item(0).top, 24, item(0).bottom}), 0);
  // Item 1 is the default (bold): more ink than the same text in the normal font.
  EXPECT_GT(MeasureText("Save", BoldFont()).cx, MeasureText("Save").cx);
  // Item 2 is disabled: grey, no black.
  EXPECT_EQ(Dark(canvas, {28, item(2).top, 120, item(2).bottom}), 0);
  EXPECT_GT(Count(canvas, {28, item(2).top, 120, item(2).bottom},
                  [](ColorRef c) { return c == GetSysColor(COLOR_GRAYTEXT) || Luma(c) < 200; }),
            10);
  // Item 3 the separator: a line across its middle.
  const int mid = item(3).top + item(3).Height() / 2;
  EXPECT_GT(Count(canvas, {30, mid, 100, mid + 1}, [](ColorRef c) { return Luma(c) < 230; }), 60);
  // Items 4 (checked) and 5 (radio): marks in the check column.
  EXPECT_GT(Dark(canvas, {4, item(4).top, 24, item(4).bottom}), 5);
  EXPECT_GT(Dark(canvas, {4, item(5).top, 24, item(5).bottom}), 5);
  // Item 7 the sub-menu: the arrow at the right.
  EXPECT_GT(Dark(canvas, {canvas.Width() - 22, item(7).top, canvas.Width() - 2, item(7).bottom}),
            3);
  // The hot item is highlighted; a sub-menu opens beside its item.
  popup.SetHotItem(0);
  ASSERT_TRUE(PaintWindow(popup.GetHandle(), canvas));
  EXPECT_GT(Exactly(canvas, item(0), GetSysColor(COLOR_MENUHILIGHT)), 100);
  PopupMenuWindow* sub = popup.OpenSubMenu(7);
  ASSERT_NE(sub, nullptr);
  EXPECT_GE(sub->GetWindowRect().left, popup.GetWindowRect().right - 4);

  // TrackPopupMenu shows the menu while the responder chooses.
  class Looking : public ScriptedResponder {
   public:
    std::uint32_t OnPopupMenu(const Menu&, const PopupRequest& request) override {
      const Window* w = Window::FromHandle(request.window);
      visible = w != nullptr && w->IsWindowVisible() && w->GetWindowRect().left == request.x;
      return 4;
    }
    bool visible = false;
  } looking;
  ScopedResponder scope(looking);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 40, 50, gallery_->Root().GetHandle()), 4u);
  EXPECT_TRUE(looking.visible);
}

TEST_F(PaintTest, RepaintingAfterOneChangePaintsOnlyThatControl) {
  Canvas full = Paint();
  EXPECT_TRUE(GetUpdateRegion(gallery_->Root().GetHandle()).empty());
  auto* check = dynamic_cast<Button*>(Window::FromHandle(gallery_->Find("check/unchecked")));
  ASSERT_NE(check, nullptr);
  check->SetCheck(BST_CHECKED);
  const Rect place = Place(check->GetHandle());
  const auto region = GetUpdateRegion(gallery_->Root().GetHandle());
  ASSERT_EQ(region.size(), 1u);
  EXPECT_EQ(region[0], place);
  // Everything outside the control keeps a mark colour: nothing there is painted.
  Canvas updated = full;
  updated.FillRect({0, 0, updated.Width(), place.top}, Rgb(255, 0, 255));
  updated.ResetTouchedPixels();
  const auto painted = PaintUpdateRegion(gallery_->Root().GetHandle(), updated);
  EXPECT_EQ(painted.size(), 1u);
  EXPECT_LE(updated.TouchedPixels(),
            static_cast<std::uint64_t>(place.Width() * place.Height()) * 4);
  EXPECT_EQ(updated.GetPixel(place.left, 0), Rgb(255, 0, 255)) << "not repainted";
  const Canvas fresh = Paint();
  for (int y = place.top; y < place.bottom; ++y) {
    for (int x = place.left; x < place.right; ++x) {
      ASSERT_EQ(updated.GetPixel(x, y), fresh.GetPixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_TRUE(GetUpdateRegion(gallery_->Root().GetHandle()).empty()) << "validated";
}

TEST_F(PaintTest, TheColourDialogAndTheFileDialogAreRealDialogs) {
  class Looking : public ScriptedResponder {
   public:
    std::optional<ColorRef> OnChooseColor(const ColorRequest& request) override {
      Window* w = Window::FromHandle(request.window);
      if (w == nullptr) return std::nullopt;
      // The user picks the first basic colour and presses OK.
      auto* grid = dynamic_cast<VHCColorWell*>(w->GetDlgItem(0x2C5));
      if (grid == nullptr) return std::nullopt;
      const Rect cell = grid->GetCellRect(0);
      SimulateMouse(grid->GetHandle(), WM_LBUTTONDOWN, {cell.left + 2, cell.top + 2});
      Canvas canvas;
      PaintWindow(request.window, canvas);
      shown = canvas.Width() > 200;
      if (auto* ok = dynamic_cast<Button*>(w->GetDlgItem(IDOK))) ok->Click();
      return std::nullopt;
    }
    std::optional<std::vector<std::string>> OnFileDialog(
        const FileDialogRequest& request) override {
      Window* w = Window::FromHandle(request.window);
      if (w == nullptr) return std::nullopt;
      files_listed = dynamic_cast<ListCtrl*>(w->GetDlgItem(0x460)) != nullptr;
      if (auto* name = dynamic_cast<Edit*>(w->GetDlgItem(0x480))) name->UserType("scene.xml");
      if (auto* ok = dynamic_cast<Button*>(w->GetDlgItem(IDOK))) ok->Click();
      return std::nullopt;
    }
    bool shown = false;
    bool files_listed = false;
  } user;
  ScopedResponder scope(user);
  ColorDialog colors(Rgb(1, 2, 3));
  ASSERT_EQ(colors.DoModal(), IDOK);
  EXPECT_EQ(colors.GetColor(), Rgb(255, 128, 128)) << "the first basic colour";
  EXPECT_TRUE(user.shown);

  FileDialog save(false, "xml", "", 0, "Scenes (*.xml)|*.xml||");
  save.SetInitialFolder("/tmp");
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_TRUE(user.files_listed);
  EXPECT_EQ(save.GetPathName(), "/tmp/scene.xml");
}

TEST_F(PaintTest, TheFolderDialogIsARealDialog) {
  // A folder tree of its own: base/alpha/inner, base/beta, a file and a hidden folder.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("kt_folder_dialog_" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "alpha" / "inner");
  std::filesystem::create_directories(base / "beta");
  std::filesystem::create_directories(base / ".hidden");
  std::ofstream(base / "file.txt") << "x";

  class User : public ScriptedResponder {
   public:
    std::optional<std::string> OnChooseFolder(const FolderRequest& request) override {
      folder_requests.push_back(request);
      Window* w = Window::FromHandle(request.window);
      if (w == nullptr || steps.empty()) return std::nullopt;
      auto step = std::move(steps.front());
      steps.erase(steps.begin());
      step(*w);
      return std::nullopt;
    }
    std::vector<std::function<void(Window&)>> steps;
  } user;
  ScopedResponder scope(user);

  const auto tree_of = [](Window& w) { return dynamic_cast<TreeCtrl*>(w.GetDlgItem(0x3741)); };
  const auto path_of = [](Window& w) { return dynamic_cast<Edit*>(w.GetDlgItem(0x3744)); };
  const auto find_child = [](TreeCtrl& tree, TreeItem item, const std::string& name) {
    for (const TreeItem child : tree.GetChildren(item)) {
      if (tree.GetItemText(child) == name) return child;
    }
    return TreeItem{0};
  };

  // Opened at the initial folder: the tree shows it selected with its sub-folders (no files, no
  // hidden folders) and the path field names it; the user clicks "alpha", opens it, clicks
  // "inner" and presses OK.
  std::string shown_path;
  std::vector<std::string> listed;
  int ink = 0;
  user.steps.push_back([&](Window& w) {
    TreeCtrl* tree = tree_of(w);
    Edit* path = path_of(w);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(path, nullptr);
    shown_path = path->GetWindowText();
    const TreeItem at = tree->GetSelectedItem();
    ASSERT_NE(at, TreeItem{0});
    EXPECT_EQ(tree->GetItemText(at), base.filename().string());
    tree->Expand(at, TVE_EXPAND);
    for (const TreeItem child : tree->GetChildren(at)) listed.push_back(tree->GetItemText(child));
    const TreeItem alpha = find_child(*tree, at, "alpha");
    ASSERT_NE(alpha, TreeItem{0});
    Rect rect;
    ASSERT_TRUE(tree->GetItemRect(alpha, rect, true));
    SimulateMouse(tree->GetHandle(), WM_LBUTTONDOWN, {rect.left + 3, rect.top + 3});
    SimulateMouse(tree->GetHandle(), WM_LBUTTONUP, {rect.left + 3, rect.top + 3});
    EXPECT_EQ(path->GetWindowText(), (base / "alpha").string());
    tree->Expand(alpha, TVE_EXPAND);
    const TreeItem inner = find_child(*tree, alpha, "inner");
    ASSERT_NE(inner, TreeItem{0});
    ASSERT_TRUE(tree->GetItemRect(inner, rect, true));
    SimulateMouse(tree->GetHandle(), WM_LBUTTONDOWN, {rect.left + 3, rect.top + 3});
    SimulateMouse(tree->GetHandle(), WM_LBUTTONUP, {rect.left + 3, rect.top + 3});
    Canvas canvas;
    PaintWindow(w.GetHandle(), canvas);
    ink = Dark(canvas, tree->GetRectInParent());
    if (auto* ok = dynamic_cast<Button*>(w.GetDlgItem(IDOK))) ok->Click();
  });
  EXPECT_EQ(BrowseForFolder(0, "Choose the project folder", base.string()),
            (base / "alpha" / "inner").string());
  EXPECT_EQ(shown_path, base.string());
  EXPECT_EQ(listed, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_GT(ink, 100) << "the tree's labels are drawn";
  ASSERT_EQ(user.folder_requests.size(), 1u);
  EXPECT_EQ(user.folder_requests[0].title, "Choose the project folder");

  // A typed path: relative to the selected folder; a path that is no folder keeps the dialog
  // open with a message; Cancel cancels.
  bool stayed = false;
  user.steps.push_back([&](Window& w) {
    Edit* path = path_of(w);
    ASSERT_NE(path, nullptr);
    path->UserType((base / "missing").string());
    auto* ok = dynamic_cast<Button*>(w.GetDlgItem(IDOK));
    ASSERT_NE(ok, nullptr);
    ok->Click();
    auto* dialog = dynamic_cast<Dialog*>(&w);
    stayed = dialog != nullptr && !dialog->IsEnded();
    path->UserType("beta");
    ok->Click();
  });
  EXPECT_EQ(BrowseForFolder(0, "Choose", base.string()), (base / "beta").string());
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(user.message_boxes.empty());
  EXPECT_NE(user.message_boxes.back().text.find("missing"), std::string::npos);

  user.steps.push_back([&](Window& w) {
    if (auto* cancel = dynamic_cast<Button*>(w.GetDlgItem(IDCANCEL))) cancel->Click();
  });
  EXPECT_EQ(BrowseForFolder(0, "Choose", base.string()), std::nullopt);
  // Without a user the default (cancel) is taken and the window goes.
  EXPECT_EQ(BrowseForFolder(0, "Choose", base.string()), std::nullopt);
  EXPECT_EQ(user.folder_requests.size(), 4u);
  std::filesystem::remove_all(base);
}

// "Make New Folder": "New Folder" in the selected folder, selected in the tree with its name
// open for typing; Enter renames it (and does not answer the dialog), Escape keeps the name; a
// second one is "New Folder (2)"; a name that is taken is refused with a message.
TEST_F(PaintTest, TheFolderDialogMakesANewFolderNamedInTheTree) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("kt_new_folder_" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "taken");

  class User : public ScriptedResponder {
   public:
    std::optional<std::string> OnChooseFolder(const FolderRequest& request) override {
      if (Window* w = Window::FromHandle(request.window); w != nullptr && step) step(*w);
      return std::nullopt;
    }
    std::function<void(Window&)> step;
  } user;
  ScopedResponder scope(user);

  std::vector<std::string> paths;
  bool ended_by_enter = true;
  user.step = [&](Window& w) {
    auto* tree = dynamic_cast<TreeCtrl*>(w.GetDlgItem(0x3741));
    auto* path = dynamic_cast<Edit*>(w.GetDlgItem(0x3744));
    auto* make = dynamic_cast<Button*>(w.GetDlgItem(0x3746));
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->GetWindowText(), "&Make New Folder");
    const auto type_name = [&](const std::string& name, std::uint32_t key) {
      Edit* label = tree->GetEditControl();
      ASSERT_NE(label, nullptr) << "the new folder's name is open for typing";
      label->UserType(name);
      SimulateKeyStroke(label->GetHandle(), key);
      PumpMessages();
    };
    make->Click();
    EXPECT_TRUE(std::filesystem::is_directory(base / "New Folder"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "New Folder");
    paths.push_back(path->GetWindowText());
    type_name("mine", VK_RETURN);
    ended_by_enter = dynamic_cast<Dialog&>(w).IsEnded();
    EXPECT_TRUE(std::filesystem::is_directory(base / "mine"));
    EXPECT_FALSE(std::filesystem::exists(base / "New Folder"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "mine");
    paths.push_back(path->GetWindowText());
    // Made in the folder typed into the field; Escape keeps its name.
    path->UserType(base.string());
    make->Click();
    type_name("ignored", VK_ESCAPE);
    EXPECT_TRUE(std::filesystem::is_directory(base / "New Folder"));
    // The new folder is the selected one: the next would go into it; the base folder again.
    path->UserType(base.string());
    make->Click();
    EXPECT_TRUE(std::filesystem::is_directory(base / "New Folder (2)"));
    type_name("taken", VK_RETURN);
    EXPECT_TRUE(std::filesystem::is_directory(base / "New Folder (2)")) << "the name is taken";
    paths.push_back(path->GetWindowText());
    if (auto* ok = dynamic_cast<Button*>(w.GetDlgItem(IDOK))) ok->Click();
  };
  EXPECT_EQ(BrowseForFolder(0, "Choose", base.string()), (base / "New Folder (2)").string());
  EXPECT_FALSE(ended_by_enter) << "Enter ended the name, not the dialog";
  EXPECT_EQ(paths, (std::vector<std::string>{(base / "New Folder").string(),
                                             (base / "mine").string(),
                                             (base / "New Folder (2)").string()}));
  ASSERT_FALSE(user.message_boxes.empty());
  EXPECT_NE(user.message_boxes.back().text.find("is there already"), std::string::npos);
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace kt::ui
