/*
 * Builds one window full of sample controls, laid out in rows by a running x and y, and files the
 * ones worth finding under names such as "push/hot". The constructor does most of the work: Add
 * makes a control as a child of root_, keeps it in controls_ and notes its name and handle in
 * samples_, which Find searches. The list control and both trees draw from the shared images_.
 * OpenMenu then drops a combo list and shows a popup made from menu_, which the constructor has
 * filled; CloseMenu takes the popup away.
 */
#include "gallery.h"

#include "kt/ui/draw.h"

namespace kt::ui::gallery {

// The outermost ring of pixels stays fully transparent. The ring at 1 and 14 gets half of each
// channel, so a red of 220 becomes 110 there, and the 12 x 12 middle gets the colour itself.
Bitmap SolidImage(ColorRef color) {
  Bitmap image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool edge = x == 1 || y == 1 || x == 14 || y == 14;
      const bool inside = x >= 1 && y >= 1 && x <= 14 && y <= 14;
      if (!inside) continue;
      // Four bytes a pixel, row by row: the pixel at x 2, y 1 starts at byte (16 + 2) * 4 = 72.
      std::uint8_t* p = image.rgba.data() + (y * 16 + x) * 4;
      p[0] = static_cast<std::uint8_t>(edge ? RedOf(color) / 2 : RedOf(color));
      p[1] = static_cast<std::uint8_t>(edge ? GreenOf(color) / 2 : GreenOf(color));
      p[2] = static_cast<std::uint8_t>(edge ? BlueOf(color) / 2 : BlueOf(color));
      p[3] = 255;
    }
  }
  return image;
}

// Returns a plain pointer for further setup, while controls_ owns the object; null if the window
// could not be made, in which case nothing is recorded. Ids count up from 1000 with the controls
// already kept, so the first is 1000 and the next 1001. The template is defined here and not in
// the header, so it can be used in this file alone.
template <class T>
T* Gallery::Add(const std::string& name, const std::string& cls, const std::string& text,
                std::uint32_t style, const Rect& rect) {
  auto control = std::make_unique<T>();
  const auto id = static_cast<std::uint32_t>(1000 + controls_.size());
  // Window::Create is named outright because control classes such as Edit have a Create of their
  // own with other parameters, which hides the one that takes a class name.
  if (!control->Window::Create(cls, text, style | WS_CHILD | WS_VISIBLE, rect, root_.GetHandle(),
                               id)) {
    return nullptr;
  }
  T* raw = control.get();
  // An empty name, as the headings have, keeps the control out of samples_ and so out of Find's
  // reach, but it is still owned below.
  if (!name.empty()) samples_.push_back({name, raw->GetHandle()});
  controls_.push_back(std::move(control));
  return raw;
}

// Gives the first sample of that name, or 0 if there is none.
Handle Gallery::Find(const std::string& name) const {
  for (const Sample& s : samples_) {
    if (s.name == name) return s.window;
  }
  return 0;
}

Gallery::Gallery() {
  root_.Create("#32770", "Controls", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
               {0, 0, 940, 900}, 0);
  const int row = 30;
  // Push buttons.
  int x = 12;
  int y = 12;
  Add<Static>("", "Static", "Push buttons", 0, Rect::FromSize(x, y, 120, 18));
  y += 22;
  const char* push_states[] = {"normal", "default", "pressed", "hot", "disabled"};
  for (const char* state : push_states) {
    // Wrapped in std::string because == on two char pointers would compare addresses and not the
    // text.
    const std::uint32_t kind = std::string(state) == "default" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    auto* b = Add<Button>(std::string("push/") + state, "Button", std::string("&") + state,
                          kind | WS_TABSTOP, Rect::FromSize(x, y, 90, 26));
    // "hot" gets nothing here: it is a state of the pointer and not of the button, so it is set
    // near the end, once the button can be found by name.
    if (std::string(state) == "pressed") b->SetState(true);
    if (std::string(state) == "disabled") b->EnableWindow(false);
    // 90 wide and a gap of 8; the fifth button starts at 12 + 4 * 98 = 404.
    x += 98;
  }
  // Check boxes and radio buttons.
  x = 12;
  y += 40;
  Add<Static>("", "Static", "Check boxes and radio buttons", 0, Rect::FromSize(x, y, 300, 18));
  y += 22;
  struct Check {
    const char* name;
    std::uint32_t kind;
    int check;
    bool enabled;
  };
  // The third column is the check state: 0 unchecked, 1 checked, 2 indeterminate. State 2 goes
  // with BS_AUTO3STATE, as a plain check box has two states.
  const Check checks[] = {{"check/unchecked", BS_AUTOCHECKBOX, 0, true},
                          {"check/checked", BS_AUTOCHECKBOX, 1, true},
                          {"check/indeterminate", BS_AUTO3STATE, 2, true},
                          {"check/disabled", BS_AUTOCHECKBOX, 1, false},
                          {"radio/unchecked", BS_AUTORADIOBUTTON, 0, true},
                          {"radio/checked", BS_AUTORADIOBUTTON, 1, true},
                          {"radio/disabled", BS_AUTORADIOBUTTON, 1, false}};
  for (const Check& c : checks) {
    // The label is what follows the slash: in "check/indeterminate" the slash is at 5, so the text
    // from 6 on is taken.
    const std::string label = std::string(c.name).substr(std::string(c.name).find('/') + 1);
    auto* b = Add<Button>(c.name, "Button", "&" + label, c.kind | WS_TABSTOP,
                          Rect::FromSize(x, y, 124, 20));
    b->SetCheck(c.check);
    if (!c.enabled) b->EnableWindow(false);
    x += 130;
  }
  // Edits.
  x = 12;
  y += row + 8;
  Add<Static>("", "Static", "Edits", 0, Rect::FromSize(x, y, 120, 18));
  y += 22;
  auto* plain =
      Add<Edit>("edit/normal", "Edit", "Speed", WS_TABSTOP, Rect::FromSize(x, y, 140, 23));
  (void)plain;
  // ES_NOHIDESEL keeps the selection painted without the focus, which ends up in the second tree's
  // label edit.
  auto* selected = Add<Edit>("edit/selected", "Edit", "Selected text", WS_TABSTOP | ES_NOHIDESEL,
                             Rect::FromSize(x + 150, y, 140, 23));
  // The end is exclusive: 0 to 8 covers the word "Selected".
  selected->SetSel(0, 8);
  auto* readonly = Add<Edit>("edit/readonly", "Edit", "Read-only", ES_READONLY,
                             Rect::FromSize(x + 300, y, 140, 23));
  (void)readonly;
  auto* disabled =
      Add<Edit>("edit/disabled", "Edit", "Disabled", 0, Rect::FromSize(x + 450, y, 140, 23));
  disabled->EnableWindow(false);
  Add<Edit>("edit/password", "Edit", "secret", ES_PASSWORD, Rect::FromSize(x + 600, y, 140, 23));
  // At 64 high this field is taller than its row, so it starts 20 above it and ends at y + 44,
  // clear of the next heading at y + 52.
  Add<Edit>("edit/multiline", "Edit",
            "Total number of movable objects in the scene: 3 Movables\nUsed texture memory: 1.5 MB",
            ES_MULTILINE | WS_VSCROLL, Rect::FromSize(x + 750, y - 20, 170, 64));
  // Combo boxes.
  x = 12;
  y += row + 22;
  Add<Static>("", "Static", "Combo boxes", 0, Rect::FromSize(x, y, 120, 18));
  y += 22;
  const char* kinds[] = {"Numeric", "Gauge", "Bar", "LED"};
  // The height of 120 is not that of the field alone; it includes the room for the dropped list.
  auto* list_combo = Add<ComboBox>("combo/dropdownlist", "ComboBox", "",
                                   CBS_DROPDOWNLIST | WS_TABSTOP, Rect::FromSize(x, y, 150, 120));
  auto* focused_combo =
      Add<ComboBox>("combo/focused", "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP,
                    Rect::FromSize(x + 160, y, 150, 120));
  auto* edit_combo = Add<ComboBox>("combo/dropdown", "ComboBox", "", CBS_DROPDOWN | WS_TABSTOP,
                                   Rect::FromSize(x + 320, y, 150, 120));
  auto* disabled_combo = Add<ComboBox>("combo/disabled", "ComboBox", "", CBS_DROPDOWNLIST,
                                       Rect::FromSize(x + 480, y, 150, 120));
  auto* open_combo = Add<ComboBox>("combo/open", "ComboBox", "", CBS_DROPDOWNLIST,
                                   Rect::FromSize(x + 640, y, 150, 120));
  // The strings go in before the choice, since index 1 ("Gauge") must exist when it is selected.
  for (ComboBox* c : {list_combo, focused_combo, edit_combo, disabled_combo, open_combo}) {
    for (const char* k : kinds) c->AddString(k);
    c->SetCurSel(1);
  }
  disabled_combo->EnableWindow(false);
  // Lists, list control, tree (below the open list of the last combo box).
  x = 12;
  y += row + 90;
  Add<Static>("", "Static", "List box, list control, tree", 0, Rect::FromSize(x, y, 300, 18));
  y += 22;
  auto* list = Add<ListBox>("listbox", "ListBox", "", WS_BORDER | WS_VSCROLL,
                            Rect::FromSize(x, y, 160, 130));
  for (const char* k : {"Display 1", "Display 2", "Display 3", "Display 4"}) list->AddString(k);
  list->SetCurSel(1);
  // The order of adding gives the image numbers used below: 0 red, 1 blue, 2 green.
  images_.Add(SolidImage(Rgb(220, 60, 60)));
  images_.Add(SolidImage(Rgb(60, 140, 220)));
  images_.Add(SolidImage(Rgb(60, 180, 90)));
  // Transparent but for a 7 x 7 square in the lower right corner (9 to 15 both ways), so the image
  // beneath shows through elsewhere.
  Bitmap overlay{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  for (int i = 9; i < 16; ++i) {
    for (int j = 9; j < 16; ++j) {
      std::uint8_t* p = overlay.rgba.data() + (i * 16 + j) * 4;
      p[0] = 250;
      p[1] = 200;
      p[2] = 0;
      p[3] = 255;
    }
  }
  const int overlay_index = images_.Add(overlay);
  // Puts the image into overlay slot 1. The tree item later names this slot through
  // IndexToOverlayMask(1), not the image's own index.
  images_.SetOverlayImage(overlay_index, 1);
  auto* report =
      Add<ListCtrl>("listview", "SysListView32", "", LVS_REPORT | WS_BORDER | LVS_SHOWSELALWAYS,
                    Rect::FromSize(x + 170, y, 300, 130));
  report->InsertColumn(0, "Observers", 170);
  report->InsertColumn(1, "Frames", 100, LVCFMT_RIGHT);
  report->SetImageList(&images_, LVSIL_SMALL);
  report->SetExtendedStyle(LVS_EX_GRIDLINES);
  const char* rows[] = {"Driver", "Chase camera", "Top view"};
  // The row number doubles as the image number, and the second column reads 1250, 2500 and 3750. A
  // row must be inserted before its second column can be filled.
  for (int i = 0; i < 3; ++i) {
    report->InsertItem(i, rows[i], i);
    report->SetItemText(i, 1, std::to_string((i + 1) * 1250));
  }
  report->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  auto* tree =
      Add<TreeCtrl>("tree", "SysTreeView32", "",
                    TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_BORDER,
                    Rect::FromSize(x + 480, y, 220, 130));
  tree->SetImageList(&images_);
  const TreeItem movables = tree->InsertItem("Movable Objects", 1, 1);
  const TreeItem car = tree->InsertItem("Car", 0, 0, movables);
  tree->InsertItem("Trailer", 0, 0, movables);
  const TreeItem observers = tree->InsertItem("Observers", 2, 2);
  tree->InsertItem("Driver", 2, 2, observers);
  tree->InsertItem("Static Objects", 1, 1);
  // Expanded after its children are in, as an item without children has nothing to open.
  tree->Expand(movables, TVE_EXPAND);
  tree->SetItemState(car, IndexToOverlayMask(1), TVIS_OVERLAYMASK);
  tree->SelectItem(car);
  tree->SetItemState(observers, TVIS_BOLD, TVIS_BOLD);
  auto* editing = Add<TreeCtrl>("tree/editing", "SysTreeView32", "",
                                TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER,
                                Rect::FromSize(x + 710, y, 210, 130));
  editing->SetImageList(&images_);
  const TreeItem tracks = editing->InsertItem("Tracks", 2, 2);
  const TreeItem track = editing->InsertItem("Track 1", 0, 0, tracks);
  editing->InsertItem("Track 2", 0, 0, tracks);
  editing->Expand(tracks, TVE_EXPAND);
  // Tabs, slider, spin, progress, scroll bars, colour well, group box, statics.
  x = 12;
  y += 140;
  auto* tabs =
      Add<TabCtrl>("tab", "SysTabControl32", "", WS_TABSTOP, Rect::FromSize(x, y, 330, 120));
  for (const char* t : {"&Appearance", "&Range", "&Numeric", "&Color"}) tabs->InsertItem(-1, t);
  tabs->SetCurSel(1);
  auto* slider = Add<SliderCtrl>("slider", "msctls_trackbar32", "", TBS_AUTOTICKS | TBS_BOTH,
                                 Rect::FromSize(x + 340, y, 200, 36));
  slider->SetRange(0, 10);
  slider->SetPos(4);
  auto* slider_off = Add<SliderCtrl>("slider/disabled", "msctls_trackbar32", "", TBS_AUTOTICKS,
                                     Rect::FromSize(x + 340, y + 40, 200, 30));
  slider_off->SetRange(0, 10);
  slider_off->SetPos(7);
  slider_off->EnableWindow(false);
  Add<Edit>("", "Edit", "25", ES_RIGHT, Rect::FromSize(x + 340, y + 80, 60, 23));
  // Style 0 leaves out UDS_AUTOBUDDY and UDS_SETBUDDYINT, so the "25" beside it is the edit's own
  // text; the two merely share an edge at x + 400.
  Add<SpinButtonCtrl>("spin", "msctls_updown32", "", 0, Rect::FromSize(x + 400, y + 80, 17, 23));
  auto* progress = Add<ProgressCtrl>("progress", "msctls_progress32", "", 0,
                                     Rect::FromSize(x + 430, y + 84, 110, 16));
  progress->SetPos(60);
  auto* vbar =
      Add<ScrollBar>("scrollbar", "ScrollBar", "", SBS_VERT, Rect::FromSize(x + 550, y, 17, 120));
  vbar->SetScrollRange(0, 100);
  vbar->SetPageSize(25);
  vbar->SetScrollPos(40);
  auto* hbar =
      Add<ScrollBar>("", "ScrollBar", "", SBS_HORZ, Rect::FromSize(x + 575, y + 103, 150, 17));
  hbar->SetScrollRange(0, 100);
  hbar->SetPageSize(50);
  auto* well =
      Add<VHCColorWell>("colorwell", "VHCColorWell", "", 0, Rect::FromSize(x + 575, y, 100, 96));
  well->SetPalette(
      3, 3,
      {Rgb(18, 24, 32), Rgb(110, 166, 199), Rgb(93, 112, 126), Rgb(0, 7, 96), Rgb(0, 88, 24),
       Rgb(200, 0, 29), Rgb(220, 185, 26), Rgb(53, 29, 43), Rgb(153, 134, 120)},
      true);
  // The sixth of the nine palette colours; the second well is given one that its palette lacks, so
  // both cases are on view.
  well->SetColor(Rgb(200, 0, 29));
  auto* other = Add<VHCColorWell>("colorwell/other", "VHCColorWell", "", 0,
                                  Rect::FromSize(x + 685, y, 100, 96));
  other->SetPalette(
      3, 3,
      {Rgb(18, 24, 32), Rgb(110, 166, 199), Rgb(93, 112, 126), Rgb(0, 7, 96), Rgb(0, 88, 24),
       Rgb(200, 0, 29), Rgb(220, 185, 26), Rgb(53, 29, 43), Rgb(153, 134, 120)},
      true);
  other->SetColor(Rgb(255, 128, 0));
  // The radio buttons are not children of the group box but of root_, like the other controls;
  // they just lie within its rectangle.
  Add<Button>("groupbox", "Button", "Angles", BS_GROUPBOX, Rect::FromSize(x + 795, y, 130, 120));
  Add<Button>("", "Button", "Euler", BS_AUTORADIOBUTTON, Rect::FromSize(x + 805, y + 24, 110, 20))
      ->SetCheck(1);
  Add<Button>("", "Button", "Roll, Pitch, Yaw", BS_AUTORADIOBUTTON,
              Rect::FromSize(x + 805, y + 48, 116, 20));
  y += 130;
  Add<Static>("static/left", "Static", "Left aligned &label", SS_LEFT,
              Rect::FromSize(x, y, 200, 20));
  Add<Static>("static/center", "Static", "Centred", SS_CENTER, Rect::FromSize(x + 210, y, 120, 20));
  Add<Static>("static/right", "Static", "Right", SS_RIGHT, Rect::FromSize(x + 340, y, 100, 20));
  Add<Static>("static/ellipsis", "Static",
              "C:\\Projects\\Experiments\\Test drive\\Scenes\\demo scene with a long name.xml",
              SS_PATHELLIPSIS | SS_LEFTNOWORDWRAP, Rect::FromSize(x + 450, y, 220, 20));
  Add<Static>("static/etched", "Static", "", SS_ETCHEDHORZ, Rect::FromSize(x + 680, y + 9, 240, 2));
  // Made without Add because its Create takes the owning window, so the sample and the ownership
  // are recorded by hand. The handle is read before tip is moved away. The 1 in AddTool and
  // ShowTip is the same tool.
  auto tip = std::make_unique<ToolTipCtrl>();
  tip->Create(&root_);
  tip->AddTool(&root_, "Play the recorded motion", root_.GetClientRect(), 1);
  tip->Activate(true);
  tip->ShowTip(1, {700, 640});
  samples_.push_back({"tooltip", tip->GetHandle()});
  controls_.push_back(std::move(tip));
  // The hot control; the focus is in the label edit of the second tree.
  SetHotWindow(Find("push/hot"));
  editing->EditLabel(track);
  // The menu with every item kind.
  menu_.AppendItem(1, "&Open...\tCtrl+O");
  menu_.AppendItem(2, "&Save\tCtrl+S", MF_DEFAULT);
  menu_.AppendItem(3, "Save &As...", MF_GRAYED);
  menu_.AppendSeparator();
  menu_.AppendItem(4, "&Fog", MF_CHECKED);
  // MF_RADIOCHECK changes the kind of mark and MF_CHECKED turns it on, so both are needed here.
  menu_.AppendItem(5, "&Sunny", MF_CHECKED | MF_RADIOCHECK);
  menu_.AppendItem(6, "&Hazy");
  auto sub = std::make_unique<Menu>();
  sub->AppendItem(7, "&One View");
  sub->AppendItem(8, "&Four Views");
  menu_.AppendPopup("&Layout", std::move(sub));
}

// The hot window is kept outside this object and would otherwise go on naming a button that is
// gone. Destroying the root in the body means that images_ and menu_ still exist while it happens.
Gallery::~Gallery() {
  CloseMenu();
  SetHotWindow(0);
  root_.DestroyWindow();
}

void Gallery::OpenMenu() {
  CloseMenu();
  // The cast gives null if the window is missing or of another kind, and the step is then skipped.
  if (auto* combo = dynamic_cast<ComboBox*>(Window::FromHandle(Find("combo/open")))) {
    combo->ShowDropDown(true);
  }
  popup_ = std::make_unique<PopupMenuWindow>(menu_);
  // Show takes screen coordinates, so the point in the window is converted first.
  const Point at = root_.ClientToScreen(Point{420, 680});
  popup_->Show(at.x, at.y, root_.GetHandle());
  // 7 is a position counted from 0 with the separator included, which is "Layout"; it is not the
  // command id 7 inside that sub-menu.
  popup_->OpenSubMenu(7);
}

// Can be called at any time, also twice in a row. A popup whose window has already ended is just
// released. The combo list dropped by OpenMenu is left open.
void Gallery::CloseMenu() {
  if (popup_ && popup_->IsWindow()) popup_->DestroyWindow();
  popup_.reset();
}

}  // namespace kt::ui::gallery
