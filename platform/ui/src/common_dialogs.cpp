// The layer's own dialogs: message boxes laid out from their text, the colour dialog and the
// file dialog. Each is a real window while the responder answers it, so screenshots show it and
// a user on a display can answer it with its buttons.
#include "common_dialogs.h"

#include <algorithm>
#include <filesystem>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/draw.h"
#include "kt/ui/responder.h"

namespace kt::ui {

namespace {

// Pixel measures shared by the layouts below. Two buttons at the right edge take 2 * (80 + 8) - 8
// = 168 pixels plus the margin of 12, which is how the colour and folder dialogs place OK to the
// left of Cancel.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;

// The & marks the key that picks the button. An id outside the list gives an empty caption, which
// MessageBoxLayout still lays out at the common button width.
const char* ButtonText(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    case IDNO:
      return "&No";
    default:
      return "";
  }
}

// The icon of a message box: a static whose picture is the standard icon.
class MessageIcon : public Static {
 public:
  // Takes the icon bits of the message box flags, already masked with 0xF0 by
  // MessageBoxWindow::OnInitDialog.
  explicit MessageIcon(std::uint32_t icon) : icon_(icon) {}
  void PaintClient(Canvas& canvas) override { DrawMessageIcon(canvas, 0, 0, icon_); }

 private:
  std::uint32_t icon_;
};

}  // namespace

// Measures first and places afterwards: the buttons and the wrapped text give the width, the text
// or the icon gives the height, and the row of buttons goes below. The icon itself is not part of
// the layout; only its space is kept free here, and OnInitDialog puts it there.
DialogLayout MessageBoxLayout(const std::string& text, const std::string& caption,
                              std::uint32_t flags) {
  const bool icon = (flags & 0xF0) != 0;
  // With an icon the text starts at 12 + 32 + 12 = 56, without one at 12.
  const int text_left = kMargin + (icon ? kIconSize + kMargin : 0);
  const std::vector<int> buttons = MessageBoxButtons(flags);
  const int button_height = GetFontMetrics().height + 10;
  int button_width = kButtonWidth;
  // The buttons share one width: that of the widest caption plus 24, but at least 80. Three
  // buttons of 80 then take 3 * 80 + 2 * 8 = 256 pixels.
  for (int id : buttons) button_width = std::max(button_width, MeasureText(ButtonText(id)).cx + 24);
  const int buttons_width = static_cast<int>(buttons.size()) * button_width +
                            (static_cast<int>(buttons.size()) - 1) * kButtonGap;
  // The text wraps at a width that keeps the box from growing too tall: wider for long texts.
  int wrap = 360;
  Size size = MeasureText(text, GetGuiFont(), DT_WORDBREAK | DT_NOPREFIX, wrap);
  // Tries the widths 360, 480, 600 and 720 and stops at the first that keeps the text within
  // twelve line heights. At 720 it stops in either case, and a longer text makes the box taller.
  while (size.cy > GetFontMetrics().height * 12 && wrap < 720) {
    wrap += 120;
    size = MeasureText(text, GetGuiFont(), DT_WORDBREAK | DT_NOPREFIX, wrap);
  }
  const int caption_width = MeasureText(caption, BoldFont()).cx + 80;
  // The widest need wins. A text 300 pixels wide beside an icon asks for 56 + 300 + 12 = 368, two
  // buttons of 80 ask for 168 + 24 = 192, and no box is narrower than 200.
  const int width =
      std::max({text_left + size.cx + kMargin, buttons_width + 2 * kMargin, caption_width, 200});
  // A text lower than the icon is centred against it: at a height of 16 it starts at 12 + (32 -
  // 16) / 2 = 20. The body then ends at the icon's lower edge, 44, and not at the text's, 36.
  const int text_top = kMargin + (icon && size.cy < kIconSize ? (kIconSize - size.cy) / 2 : 0);
  const int body = std::max(text_top + size.cy, icon ? kMargin + kIconSize : 0);
  const int buttons_top = body + kMargin + 6;
  DialogLayout layout;
  layout.caption = caption;
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  layout.rect = {0, 0, width, buttons_top + button_height + kMargin};
  // SS_NOPREFIX matches the DT_NOPREFIX of the measurement: an ampersand in the text is shown as
  // it is, and the drawn text has the measured width.
  layout.Add(0xFFFF, "Static", text, WS_VISIBLE | SS_NOPREFIX,
             Rect::FromSize(text_left, text_top, width - text_left - kMargin, size.cy + 2));
  const int default_id = MessageBoxDefault(flags);
  int x = (width - buttons_width) / 2;
  for (int id : buttons) {
    layout.Add(id, "Button", ButtonText(id),
               WS_VISIBLE | WS_TABSTOP | (id == default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
               Rect::FromSize(x, buttons_top, button_width, button_height));
    x += button_width + kButtonGap;
  }
  return layout;
}

MessageBoxWindow::MessageBoxWindow(const std::string& text, const std::string& caption,
                                   std::uint32_t flags)
    : flags_(flags) {
  SetTemplate(MessageBoxLayout(text, caption, flags));
}

bool MessageBoxWindow::OnInitDialog() {
  if (flags_ & 0xF0) {
    // Made here and not in the layout, because it needs this dialog's handle as its parent and its
    // own class to paint the picture. It is set to delete itself, so the dialog keeps no pointer
    // to it. It fills the space that MessageBoxLayout left at the margin.
    auto* icon = new MessageIcon(flags_ & 0xF0);
    icon->SetAutoDelete(true);
    icon->Window::Create("Static", "", WS_CHILD | WS_VISIBLE | SS_ICON,
                         Rect::FromSize(kMargin, kMargin, kIconSize, kIconSize), GetHandle(),
                         0xFFFE);
  }
  // The focus stays where it was (the caller's control keeps it while the box is asked).
  return false;
}

// A call with info set only asks whether the command has a handler, so it is answered with true
// and must have no effect. The other dialogs in here keep the same rule in their own OnCmdMsg.
bool MessageBoxWindow::OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) {
  const auto buttons = MessageBoxButtons(flags_);
  const auto offers = [&](std::uint32_t button) {
    return std::find(buttons.begin(), buttons.end(), static_cast<int>(button)) != buttons.end();
  };
  if (code == CN_COMMAND && offers(id)) {
    // The button's id is the result of the box, so a press on Yes ends it with IDYES. A box that
    // offers Cancel is also handled here when Escape sends IDCANCEL.
    if (!info) EndDialog(id);
    return true;
  }
  // Escape and the close box of a box without Cancel: a box with OK ends with OK; a question
  // (Yes and No, Abort, Retry and Ignore) waits for one of its own buttons, so that leaving it
  // never counts as its default answer.
  if (code == CN_COMMAND && id == IDCANCEL) {
    if (!info && offers(IDOK)) EndDialog(IDOK);
    // True even when the box stays open: passed on, the command would reach the base dialog's own
    // handling of Cancel.
    return true;
  }
  return Dialog::OnCmdMsg(id, code, extra, info);
}

// ---- Colour dialog ----------------------------------------------------------------------------

namespace {

// The 48 basic colours, 8 columns by 6 rows.
const std::vector<ColorRef>& BasicColors() {
  // Built once on the first call. The grid in ColorChooser is set to 8 by 6 cells, so the number
  // of entries must stay 48 unless its SetPalette call and the cell sizes change too.
  static const std::vector<ColorRef> colors = {
      Rgb(255, 128, 128), Rgb(255, 255, 128), Rgb(128, 255, 128), Rgb(0, 255, 128),
      Rgb(128, 255, 255), Rgb(0, 128, 255),   Rgb(255, 128, 192), Rgb(255, 128, 255),
      Rgb(255, 0, 0),     Rgb(255, 255, 0),   Rgb(128, 255, 0),   Rgb(0, 255, 64),
      Rgb(0, 255, 255),   Rgb(0, 128, 192),   Rgb(128, 128, 192), Rgb(255, 0, 255),
      Rgb(128, 64, 64),   Rgb(255, 128, 64),  Rgb(0, 255, 0),     Rgb(0, 128, 128),
      Rgb(0, 64, 128),    Rgb(128, 128, 255), Rgb(128, 0, 64),    Rgb(255, 0, 128),
      Rgb(128, 0, 0),     Rgb(255, 128, 0),   Rgb(0, 128, 0),     Rgb(0, 128, 64),
      Rgb(0, 0, 255),     Rgb(0, 0, 160),     Rgb(128, 0, 128),   Rgb(128, 0, 255),
      Rgb(64, 0, 0),      Rgb(128, 64, 0),    Rgb(0, 64, 0),      Rgb(0, 64, 64),
      Rgb(0, 0, 128),     Rgb(0, 0, 64),      Rgb(64, 0, 64),     Rgb(64, 0, 128),
      Rgb(0, 0, 0),       Rgb(128, 128, 0),   Rgb(128, 128, 64),  Rgb(128, 128, 128),
      Rgb(64, 128, 128),  Rgb(192, 192, 192), Rgb(64, 0, 64),     Rgb(255, 255, 255)};
  return colors;
}

constexpr std::uint32_t kBasicGrid = 0x2C5;
constexpr std::uint32_t kCustomGrid = 0x2C6;
constexpr std::uint32_t kPreview = 0x2C7;
constexpr std::uint32_t kRedEdit = 0x2C2;
constexpr std::uint32_t kGreenEdit = 0x2C3;
constexpr std::uint32_t kBlueEdit = 0x2C4;
constexpr std::uint32_t kAddCustom = 0x2C8;

// The preview: the chosen colour in a framed field.
class ColorPreview : public Static {
 public:
  // Only stores the colour and asks for a repaint; the drawing happens later in PaintClient.
  void SetColor(ColorRef c) {
    color_ = c;
    Invalidate();
  }
  void PaintClient(Canvas& canvas) override {
    canvas.FillRect(GetClientRect(), color_);
    FrameRect(canvas, GetClientRect(), Rgb(128, 128, 128));
  }

 private:
  ColorRef color_ = 0;
};

// color_ is the one current colour, and the fields, the two grids and the preview display it.
// Changes come in two ways: typing in a field updates color_ and the preview only, while a pick in
// a grid goes through Show, which rewrites all the controls.
class ColorChooser : public Dialog {
 public:
  // The mask keeps the 24 bits of red, green and blue and drops whatever the caller has in the top
  // byte, so the colours compare equal to those in the grids.
  explicit ColorChooser(ColorRef initial) : color_(initial & 0xFFFFFF) {
    DialogLayout layout;
    layout.caption = "Color";
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const int cell = 24;
    const int grid_w = cell * 8;
    layout.rect = {0, 0, grid_w + 2 * kMargin + 170, 330};
    const int label_h = GetFontMetrics().height + 2;
    layout.Add(0xFFFF, "Static", "&Basic colors:", WS_VISIBLE,
               Rect::FromSize(kMargin, kMargin, grid_w, label_h));
    layout.Add(kBasicGrid, "VHCColorWell", "", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(kMargin, kMargin + label_h + 2, grid_w, cell * 6));
    const int custom_top = kMargin + label_h + 2 + cell * 6 + 10;
    layout.Add(0xFFFF, "Static", "&Custom colors:", WS_VISIBLE,
               Rect::FromSize(kMargin, custom_top, grid_w, label_h));
    layout.Add(kCustomGrid, "VHCColorWell", "", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(kMargin, custom_top + label_h + 2, grid_w, cell * 2));
    // The right column starts at 12 + 192 + 16 = 220. The preview and the Add button are 140 wide,
    // and a label with its field fills the same width, the field starting at 64 and being 76 wide.
    const int right = kMargin + grid_w + 16;
    layout.Add(kPreview, "Static", "", WS_VISIBLE,
               Rect::FromSize(right, kMargin + label_h + 2, 140, 60));
    const int field = GetFontMetrics().height + 8;
    int y = kMargin + label_h + 2 + 72;
    const char* names[] = {"&Red:", "&Green:", "Bl&ue:"};
    const std::uint32_t ids[] = {kRedEdit, kGreenEdit, kBlueEdit};
    for (int i = 0; i < 3; ++i) {
      layout.Add(0xFFFF, "Static", names[i], WS_VISIBLE | SS_CENTERIMAGE,
                 Rect::FromSize(right, y, 60, field));
      layout.Add(static_cast<std::int32_t>(ids[i]), "Edit", "",
                 WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_RIGHT,
                 Rect::FromSize(right + 64, y, 76, field));
      y += field + 6;
    }
    layout.Add(kAddCustom, "Button", "&Add to Custom Colors", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(right, y + 4, 140, field + 2));
    const int bottom = 330 - kMargin - (field + 2);
    layout.Add(
        IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        Rect::FromSize(layout.rect.right - 2 * (kButtonWidth + kButtonGap) - kMargin + kButtonGap,
                       bottom, kButtonWidth, field + 2));
    layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(layout.rect.right - kButtonWidth - kMargin, bottom, kButtonWidth,
                              field + 2));
    // Ties the member to the control with this id, so that the field paints itself through
    // ColorPreview and Show can set its colour directly. It is done before the template is set and
    // thus before the window exists.
    BindControl(kPreview, preview_);
    SetTemplate(layout);
  }

  ColorRef GetColor() const { return color_; }

  bool OnInitDialog() override {
    if (auto* basic = Control<VHCColorWell>(kBasicGrid))
      basic->SetPalette(8, 6, BasicColors(), false);
    if (auto* custom = Control<VHCColorWell>(kCustomGrid)) {
      custom->SetPalette(8, 2, ColorDialog::CustomColors(), false);
    }
    // Runs after both palettes are in place, so that the grids have their colours when they are
    // told the current one.
    Show(color_);
    return false;
  }

  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override {
    if (code == CN_COMMAND && id == kAddCustom) {
      if (!info) {
        auto& custom = ColorDialog::CustomColors();
        // The newest colour goes to the front and the resize drops the seventeenth, so the list
        // keeps 16 entries. The list is shared by the whole process and changes at once, so an
        // added colour stays even if the dialog is then cancelled.
        custom.insert(custom.begin(), color_);
        custom.resize(16);
        if (auto* grid = Control<VHCColorWell>(kCustomGrid)) grid->SetPalette(8, 2, custom, false);
      }
      return true;
    }
    if (code == static_cast<int>(EN_CHANGE) &&
        (id == kRedEdit || id == kGreenEdit || id == kBlueEdit)) {
      if (!info && !updating_) {
        const auto channel = [&](std::uint32_t edit) {
          // Text that is not a number counts as 0, and 300 counts as 255. The field keeps what was
          // typed, so the user is not disturbed in the middle of a number.
          return std::clamp(kt::ParseInt32(GetDlgItemText(edit)).value_or(0), 0, 255);
        };
        color_ = Rgb(channel(kRedEdit), channel(kGreenEdit), channel(kBlueEdit));
        preview_.SetColor(color_);
      }
      return true;
    }
    return Dialog::OnCmdMsg(id, code, extra, info);
  }

  LResult WindowProc(const Message& msg) override {
    if (msg.id == kColorWellNotifyMessage && msg.lparam != 0) {
      // The grid passes the address of its record in lparam, and the colour is read out while the
      // message is being handled; the pointer is not kept.
      Show(reinterpret_cast<const ColorWellRecord*>(msg.lparam)->color);
      return 1;
    }
    return Dialog::WindowProc(msg);
  }

 private:
  void Show(ColorRef color) {
    color_ = color & 0xFFFFFF;
    // Without this flag the change notice of the first field would recompute color_ from one new
    // and two old values. Going from black to (10, 20, 30), color_ would become (10, 0, 0) after
    // the red field, and the green field would then be filled with 0 instead of 20.
    updating_ = true;
    SetDlgItemInt(kRedEdit, RedOf(color_));
    SetDlgItemInt(kGreenEdit, GreenOf(color_));
    SetDlgItemInt(kBlueEdit, BlueOf(color_));
    updating_ = false;
    preview_.SetColor(color_);
    for (std::uint32_t id : {kBasicGrid, kCustomGrid}) {
      if (auto* grid = Control<VHCColorWell>(id)) grid->SetColor(color_);
    }
  }

  ColorRef color_;
  ColorPreview preview_;
  bool updating_ = false;
};

}  // namespace

// One list for the process, 16 white entries at first and never destroyed. Callers get the list
// itself, so what ColorChooser adds is there for the next dialog.
std::vector<ColorRef>& ColorDialog::CustomColors() {
  static auto* colors = new std::vector<ColorRef>(16, Rgb(255, 255, 255));
  return *colors;
}

// Shows the window without a modal loop of its own and leaves the waiting to the responder, which
// gets the window's handle in the request. If the window cannot be made, the responder is asked
// all the same, with 0 as the window.
int ColorDialog::DoModal() {
  ColorChooser chooser(initial_);
  const Handle focus = GetFocus();
  ColorRequest request{owner_, initial_ & 0xFFFFFF, 0};
  if (chooser.CreateModeless(0, Window::FromHandle(owner_))) {
    chooser.ShowWindow(SW_SHOW);
    request.window = chooser.GetHandle();
  }
  std::optional<ColorRef> answer = GetResponder().OnChooseColor(request);
  // A user who pressed OK in the window answered it too.
  if (!answer && chooser.IsEnded() && chooser.GetResult() == IDOK) answer = chooser.GetColor();
  if (chooser.IsWindow()) chooser.DestroyWindow();
  // The focus returns only to a window that still exists, and is not set again when it is already
  // there.
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  // Without an answer color_ keeps its former value.
  if (!answer) return IDCANCEL;
  color_ = *answer & 0xFFFFFF;
  return IDOK;
}

// ---- File dialog ------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kFolderLabel = 0x443;
constexpr std::uint32_t kFileList = 0x460;
constexpr std::uint32_t kNameEdit = 0x480;
constexpr std::uint32_t kTypeCombo = 0x470;
constexpr std::uint32_t kUpButton = 0x4A0;

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto parts = kt::Split(filter, '|');
  // Steps through the parts in pairs; a last part without a partner is ignored. An empty
  // description ends the list, as the closing "||" does in the example above.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    out.push_back({parts[i], parts[i + 1]});
  }
  return out;
}

// Knows only patterns that are a star followed by an ending, compared without case: "NOTES.TXT"
// fits "*.md; *.txt". An empty entry, "*" and "*.*" accept every name, while a pattern of another
// shape, such as "a?.txt", fits nothing.
bool MatchesPattern(const std::string& name, const std::string& patterns) {
  for (const std::string& raw : kt::Split(patterns, ';')) {
    const std::string p = kt::Trim(raw);
    if (p.empty() || p == "*.*" || p == "*") return true;
    if (p.size() > 1 && p[0] == '*' && kt::ToLower(name).ends_with(kt::ToLower(p.substr(1)))) {
      return true;
    }
  }
  return false;
}

// folder_ is the folder on show, and Fill rebuilds the list from it and from the selected file
// type. Opening a folder changes folder_ and fills again; Accept turns the name field into
// answer_, which stays empty until a file was accepted.
class FileChooser : public Dialog {
 public:
  explicit FileChooser(const FileDialogRequest& request) : request_(request) {
    DialogLayout layout;
    layout.caption = request.title.empty() ? (request.open ? "Open" : "Save As") : request.title;
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const int w = 520;
    const int field = GetFontMetrics().height + 8;
    layout.rect = {0, 0, w, 380};
    layout.Add(0xFFFF, "Static", "Look &in:", WS_VISIBLE | SS_CENTERIMAGE,
               Rect::FromSize(kMargin, kMargin, 70, field));
    layout.Add(kFolderLabel, "Static", "",
               WS_VISIBLE | SS_CENTERIMAGE | SS_PATHELLIPSIS | SS_SUNKEN,
               Rect::FromSize(kMargin + 74, kMargin, w - 2 * kMargin - 74 - 36, field));
    layout.Add(kUpButton, "Button", "Up", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(w - kMargin - 32, kMargin, 32, field));
    const int list_top = kMargin + field + 8;
    // The list leaves room for two rows below it. With fields 24 high it ends at 308, the name row
    // runs from 316 to 340 and the type row from 346 to 370, inside the height of 380.
    const int list_bottom = 380 - kMargin - 2 * field - 12;
    layout.Add(kFileList, "SysListView32", "",
               WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
               {kMargin, list_top, w - kMargin, list_bottom});
    const int name_top = list_bottom + 8;
    layout.Add(0xFFFF, "Static", "File &name:", WS_VISIBLE | SS_CENTERIMAGE,
               Rect::FromSize(kMargin, name_top, 90, field));
    layout.Add(
        kNameEdit, "Edit", request.initial_name, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
        Rect::FromSize(kMargin + 94, name_top, w - 2 * kMargin - 94 - kButtonWidth - 8, field));
    layout.Add(IDOK, "Button", request.open ? "&Open" : "&Save",
               WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
               Rect::FromSize(w - kMargin - kButtonWidth, name_top, kButtonWidth, field));
    const int type_top = name_top + field + 6;
    layout.Add(0xFFFF, "Static", "Files of &type:", WS_VISIBLE | SS_CENTERIMAGE,
               Rect::FromSize(kMargin, type_top, 90, field));
    layout.Add(
        kTypeCombo, "ComboBox", "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
        Rect::FromSize(kMargin + 94, type_top, w - 2 * kMargin - 94 - kButtonWidth - 8, 120));
    layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(w - kMargin - kButtonWidth, type_top, kButtonWidth, field));
    SetTemplate(layout);
    std::error_code error;
    // The overload with an error code does not throw when the working directory cannot be read.
    folder_ = request.initial_folder.empty() ? std::filesystem::current_path(error).string()
                                             : request.initial_folder;
  }

  const std::optional<std::vector<std::string>>& Answer() const { return answer_; }

  bool OnInitDialog() override {
    if (auto* list = Control<ListCtrl>(kFileList)) {
      list->InsertColumn(0, "Name", 300);
      list->InsertColumn(1, "Size", 90, LVCFMT_RIGHT);
      list->InsertColumn(2, "Type", 90);
    }
    if (auto* types = Control<ComboBox>(kTypeCombo)) {
      filters_ = ParseFilter(request_.filter);
      // There is always one file type to select, even for a request without a usable filter.
      if (filters_.empty()) filters_.push_back({"All Files (*.*)", "*.*"});
      for (const auto& f : filters_) types->AddString(f.first);
      types->SetCurSel(0);
    }
    // Follows the setup of the columns and the type box, because Fill writes into the columns and
    // reads the selected type.
    Fill();
    // The user types the file's name at once, as in every file dialog.
    if (auto* name = Control<Edit>(kNameEdit)) {
      name->SetFocus();
      name->SetSel(0, static_cast<int>(name->GetWindowText().size()));
    }
    return false;
  }

  // Opens a folder of the list (or "..") as a double click does.
  bool OpenFolder(const std::string& name) {
    std::error_code error;
    const std::filesystem::path next = name == ".." ? std::filesystem::path(folder_).parent_path()
                                                    : std::filesystem::path(folder_) / name;
    // A name that is not a folder leaves folder_ and the list as they are. At the root, ".." leads
    // to the root again.
    if (!std::filesystem::is_directory(next, error)) return false;
    folder_ = next.string();
    Fill();
    return true;
  }

  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override {
    if (code == CN_COMMAND && (id == IDOK || id == kUpButton || id == IDCANCEL)) {
      if (info) return true;
      if (id == kUpButton) {
        OpenFolder("..");
      } else if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
      } else {
        Accept();
      }
      return true;
    }
    if (code == CN_NOTIFY && id == kFileList && extra != nullptr) {
      if (info) return true;
      const auto* args = static_cast<NotifyArgs*>(extra);
      auto* list = Control<ListCtrl>(kFileList);
      if (list != nullptr && args->header->code == LVN_ITEMCHANGED) {
        const int sel = list->GetNextItem(-1, LVNI_SELECTED);
        // Only a file's name goes into the name field; clicking a folder leaves a name typed for
        // saving in place.
        if (sel >= 0 && list->GetItemData(sel) == 0)
          SetDlgItemText(kNameEdit, list->GetItemText(sel, 0));
      } else if (list != nullptr && args->header->code == NM_DBLCLK) {
        const int sel = list->GetNextItem(-1, LVNI_SELECTED);
        if (sel >= 0 && list->GetItemData(sel) == 1) {
          OpenFolder(list->GetItemText(sel, 0));
        } else if (sel >= 0) {
          // Accept reads the name field, which the selection change has filled with the file's
          // name by the time of the double click.
          Accept();
        }
      }
      return true;
    }
    if (code == static_cast<int>(CBN_SELCHANGE) && id == kTypeCombo) {
      if (!info) Fill();
      return true;
    }
    return Dialog::OnCmdMsg(id, code, extra, info);
  }

 private:
  // Rebuilds the rows: folders first, then the files that fit the selected type, each group sorted
  // by the bytes of the names, so capitals come before small letters. The type does not filter
  // folders, so the user can still walk through them.
  void Fill() {
    SetDlgItemText(kFolderLabel, folder_);
    auto* list = Control<ListCtrl>(kFileList);
    if (list == nullptr) return;
    list->DeleteAllItems();
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    std::error_code error;
    const auto* types = Control<ComboBox>(kTypeCombo);
    // No selection is reported as -1 and is treated as the first type.
    const int type = types != nullptr ? std::max(0, types->GetCurSel()) : 0;
    const std::string patterns = type < static_cast<int>(filters_.size())
                                     ? filters_[static_cast<std::size_t>(type)].second
                                     : "*.*";
    // Opening and stepping report through the error code instead of throwing. A folder that cannot
    // be read gives an empty list, and an error halfway keeps the entries found so far.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      // Names that begin with a dot are hidden, folders and files alike.
      if (name.empty() || name[0] == '.') continue;
      std::error_code status_error;
      if (it->is_directory(status_error)) {
        folders.push_back(name);
      } else if (MatchesPattern(name, patterns)) {
        files.push_back({name, it->file_size(status_error)});
      }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    int row = 0;
    for (const auto& name : folders) {
      list->InsertItem(row, name);
      list->SetItemText(row, 2, "Folder");
      // 1 marks a folder's row. OnCmdMsg and Accept look at this mark, not at the "Folder" text,
      // to choose between opening a folder and taking a name.
      list->SetItemData(row, 1);
      ++row;
    }
    for (const auto& [name, size] : files) {
      list->InsertItem(row, name);
      // Rounds up to whole kilobytes: 1 byte and 1024 bytes show 1 KB, 1025 bytes show 2 KB, and
      // an empty file shows 0 KB.
      list->SetItemText(
          row, 1, kt::Format("%llu KB", static_cast<unsigned long long>((size + 1023) / 1024)));
      const std::string ext = std::filesystem::path(name).extension().string();
      // The extension comes with its dot, which is cut off: "a.txt" shows "TXT File".
      list->SetItemText(row, 2, ext.empty() ? "File" : kt::ToUpper(ext.substr(1)) + " File");
      ++row;
    }
  }

  // Works through the cases in order: a folder's row with the focus in the list, an empty name, a
  // name that is a folder, a missing file, and at last a file to answer with. Only the last one
  // ends the dialog; the others return with it still open.
  void Accept() {
    // Enter on a folder's row of the list opens the folder.
    if (auto* list = Control<ListCtrl>(kFileList);
        list != nullptr && GetFocus() == list->GetHandle()) {
      const int sel = list->GetNextItem(-1, LVNI_SELECTED);
      if (sel >= 0 && list->GetItemData(sel) == 1) {
        OpenFolder(list->GetItemText(sel, 0));
        return;
      }
    }
    const std::string name = kt::Trim(GetDlgItemText(kNameEdit));
    if (name.empty()) return;
    // A full path is taken as typed; another name is looked for in the folder on show, so
    // "sub/a.txt" reaches into a sub-folder.
    std::filesystem::path path = std::filesystem::path(name).is_absolute()
                                     ? std::filesystem::path(name)
                                     : std::filesystem::path(folder_) / name;
    std::error_code error;
    // A typed folder is opened like one in the list, and the field is emptied for the file's name.
    if (std::filesystem::is_directory(path, error)) {
      folder_ = path.string();
      SetDlgItemText(kNameEdit, "");
      Fill();
      return;
    }
    // Only opening with OFN_FILEMUSTEXIST insists on an existing file; when saving, a new name is
    // the normal case.
    if (request_.open && (request_.flags & OFN_FILEMUSTEXIST) &&
        !std::filesystem::exists(path, error)) {
      MessageBox(GetHandle(), path.filename().string() + "\nFile not found.", "Open",
                 MB_OK | MB_ICONWARNING);
      return;
    }
    // Set before the dialog ends, because RunFileDialog reads it as soon as the result is IDOK.
    // The list allows one selection, so the answer holds one path.
    answer_ = std::vector<std::string>{path.string()};
    EndDialog(IDOK);
  }

  FileDialogRequest request_;
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> filters_;
  std::optional<std::vector<std::string>> answer_;
};

}  // namespace

// Follows the same steps as ColorDialog::DoModal: show, ask the responder, fall back on the
// window's own answer, destroy, restore the focus. request.window is set for the responder's call
// and back to 0 on return, since the window is gone by then.
std::optional<std::vector<std::string>> RunFileDialog(FileDialogRequest& request) {
  FileChooser chooser(request);
  const Handle focus = GetFocus();
  if (chooser.CreateModeless(0, Window::FromHandle(request.owner))) {
    chooser.ShowWindow(SW_SHOW);
    request.window = chooser.GetHandle();
  }
  auto answer = GetResponder().OnFileDialog(request);
  if (!answer && chooser.IsEnded() && chooser.GetResult() == IDOK) answer = chooser.Answer();
  if (chooser.IsWindow()) chooser.DestroyWindow();
  request.window = 0;
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  return answer;
}

// ---- Folder dialog ----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kFolderPrompt = 0x3742;
constexpr std::uint32_t kFolderTree = 0x3741;
constexpr std::uint32_t kFolderPath = 0x3744;
constexpr std::uint32_t kMakeNewFolder = 0x3746;
constexpr const char* kNewFolderName = "New Folder";
// Item data of a folder whose sub-folders are listed (0: not yet; a folder with sub-folders
// holds one empty placeholder item until then, so that it shows its expand button).
constexpr std::uintptr_t kListed = 1;

// The tree is filled step by step: an item's sub-folders are read from the disk when it first
// opens, and its path is put together from the item texts. Selecting an item writes its path into
// the field, and OK takes the field, not the tree, so a typed path counts as much as a selected
// one.
class FolderChooser : public Dialog {
 public:
  explicit FolderChooser(const FolderRequest& request) : request_(request) {
    DialogLayout layout;
    layout.caption = "Browse For Folder";
    layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const int w = 380;
    const int h = 440;
    const int field = GetFontMetrics().height + 8;
    const int prompt_h = 2 * GetFontMetrics().height + 4;
    layout.rect = {0, 0, w, h};
    layout.Add(kFolderPrompt, "Static", request.title, WS_VISIBLE | SS_LEFT,
               Rect::FromSize(kMargin, kMargin, w - 2 * kMargin, prompt_h));
    const int tree_top = kMargin + prompt_h + 6;
    // Laid out from the bottom up, and the tree takes what is left. With a field height of 24 the
    // buttons start at 404, the path row at 370, and the tree ends at 362.
    const int buttons_top = h - kMargin - field;
    const int path_top = buttons_top - 10 - field;
    layout.Add(kFolderTree, "SysTreeView32", "",
               WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                   TVS_LINESATROOT | TVS_SHOWSELALWAYS,
               {kMargin, tree_top, w - kMargin, path_top - 8});
    layout.Add(0xFFFF, "Static", "&Folder:", WS_VISIBLE | SS_CENTERIMAGE,
               Rect::FromSize(kMargin, path_top, 56, field));
    layout.Add(kFolderPath, "Edit", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
               Rect::FromSize(kMargin + 60, path_top, w - 2 * kMargin - 60, field));
    // A folder the project needs may not exist yet: it is made here, in the selected folder.
    layout.Add(kMakeNewFolder, "Button", "&Make New Folder", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(kMargin, buttons_top, 130, field));
    layout.Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
               Rect::FromSize(w - 2 * (kButtonWidth + kButtonGap) - kMargin + kButtonGap,
                              buttons_top, kButtonWidth, field));
    layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP,
               Rect::FromSize(w - kButtonWidth - kMargin, buttons_top, kButtonWidth, field));
    SetTemplate(layout);
  }

  const std::optional<std::string>& Answer() const { return answer_; }

  bool OnInitDialog() override {
    TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
    if (tree != nullptr) {
      const TreeItem root = tree->InsertItem("/");
      AddPlaceholder(*tree, root, "/");
      std::error_code error;
      std::string start = request_.initial_folder;
      // An initial folder that is missing or not a folder is replaced by the working directory; if
      // that cannot be shown either, the root is selected.
      if (start.empty() || !std::filesystem::is_directory(start, error)) {
        start = std::filesystem::current_path(error).string();
      }
      if (!SelectFolder(start)) tree->SelectItem(root);
    }
    // The user may type a path at once; the tree is a Tab away.
    if (auto* path = Control<Edit>(kFolderPath)) {
      path->SetFocus();
      path->SetSel(0, static_cast<int>(path->GetWindowText().size()));
    }
    return false;
  }

  // Shows the folder in the tree (its ancestors expanded) and selects it; false when it is not
  // an existing folder.
  bool SelectFolder(const std::string& folder) {
    TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
    std::error_code error;
    if (tree == nullptr || !std::filesystem::is_directory(folder, error)) return false;
    // Makes the path absolute and removes "." and "..", so "/a/./b/../c" becomes "/a/c" and its
    // parts can be matched one by one with the item texts.
    const std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    TreeItem item = tree->GetRootItem();
    for (const auto& part : path.relative_path()) {
      // A path that ends in a slash has an empty last part.
      if (part.empty()) continue;
      // Opening the item makes OnCmdMsg list its real sub-folders, so the children are read only
      // after this.
      tree->Expand(item, TVE_EXPAND);
      TreeItem next = 0;
      for (const TreeItem child : tree->GetChildren(item)) {
        if (tree->GetItemText(child) == part.string()) next = child;
      }
      if (next == 0) break;  // a hidden folder: not in the tree; the field still names it
      item = next;
    }
    tree->SelectItem(item);
    tree->EnsureVisible(item);
    // Its row in view, with the rows of its sub-folders below it.
    const std::vector<TreeItem> rows = tree->VisibleItems();
    // The row's position among the rows that are now open. If it lies outside the rows in view,
    // the tree is scrolled to two rows above it: row 20 gives top row 18.
    const auto row = std::find(rows.begin(), rows.end(), item) - rows.begin();
    const int shown = std::max(1, tree->GetClientRect().Height() / TreeCtrl::kRowHeight);
    if (row < tree->GetTopRow() || row >= tree->GetTopRow() + shown) {
      tree->SetTopRow(std::max(0, static_cast<int>(row) - 2));
    }
    // Comes after SelectItem, whose notice writes the path of the selected item. For a folder that
    // the tree does not show, that would be the path of an ancestor.
    SetDlgItemText(kFolderPath, path.string());
    return true;
  }

  // The folder of a tree item.
  static std::string PathOf(const TreeCtrl& tree, TreeItem item) {
    // Collects the texts from the item up to the root and joins them in reverse: "b", "a" and "/"
    // give "/a/b". It relies on the root's text being "/" and on each item text being exactly one
    // folder name.
    std::vector<std::string> parts;
    for (TreeItem at = item; at != 0; at = tree.GetParentItem(at)) {
      parts.push_back(tree.GetItemText(at));
    }
    std::filesystem::path path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path /= *it;
    return path.string();
  }

  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override {
    if (code == CN_COMMAND && (id == IDOK || id == IDCANCEL || id == kMakeNewFolder)) {
      if (info) return true;
      if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
      } else if (id == kMakeNewFolder) {
        MakeNewFolder();
      } else {
        Accept();
      }
      return true;
    }
    if (code == CN_NOTIFY && id == kFolderTree && extra != nullptr) {
      if (info) return true;
      const auto* args = static_cast<NotifyArgs*>(extra);
      TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
      if (tree == nullptr) return true;
      const auto* note = reinterpret_cast<const TreeViewNotify*>(args->header);
      // Collapsing sends the same notice with another action and needs no listing.
      if (args->header->code == TVN_ITEMEXPANDING && note->action == TVE_EXPAND) {
        List(*tree, note->new_item.item);
      } else if (args->header->code == TVN_SELCHANGED && note->new_item.item != 0) {
        SetDlgItemText(kFolderPath, PathOf(*tree, note->new_item.item));
      } else if (args->header->code == TVN_BEGINLABELEDIT) {
        // Only the folder just made is named in the tree.
        if (args->result != nullptr) *args->result = note->new_item.item == new_folder_ ? 0 : 1;
      } else if (args->header->code == TVN_ENDLABELEDIT) {
        const bool renamed =
            !note->label_cancelled && RenameNewFolder(*tree, note->new_item.item,
                                                      note->new_item.text);
        if (args->result != nullptr) *args->result = renamed ? 1 : 0;
        // Cleared whether the renaming worked or not, so the folder can be named in the tree only
        // this once.
        new_folder_ = 0;
      }
      return true;
    }
    return Dialog::OnCmdMsg(id, code, extra, info);
  }

  // While the new folder's name is typed in the tree, Enter and Escape end the typing (they do
  // not answer the dialog).
  bool PreTranslateMessage(Message& msg) override {
    if (msg.id == WM_KEYDOWN && (msg.wparam == VK_RETURN || msg.wparam == VK_ESCAPE)) {
      TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
      if (tree != nullptr && tree->GetEditControl() != nullptr) {
        tree->EndEditLabelNow(msg.wparam == VK_ESCAPE);
        return true;
      }
    }
    return Dialog::PreTranslateMessage(msg);
  }

 private:
  // The visible sub-folders of a folder, sorted.
  static std::vector<std::string> SubFolders(const std::string& folder, std::size_t at_most) {
    // Stops reading as soon as at_most folders are found, and sorts only those. AddPlaceholder
    // asks for one, which avoids reading all of a large folder just to learn whether it has a
    // sub-folder. Errors end the listing without an exception.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end;
         !error && it != end && names.size() < at_most; it.increment(error)) {
      const std::string name = it->path().filename().string();
      std::error_code status_error;
      if (name.empty() || name[0] == '.' || !it->is_directory(status_error)) continue;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void AddPlaceholder(TreeCtrl& tree, TreeItem item, const std::string& folder) {
    if (!SubFolders(folder, 1).empty()) tree.InsertItem("", item);
  }

  // Lists the item's sub-folders the first time it opens.
  static void List(TreeCtrl& tree, TreeItem item) {
    // Listed once, then kept: later changes on the disk do not show until the mark is set back to
    // 0, as MakeNewFolder does.
    if (tree.GetItemData(item) == kListed) return;
    tree.SetItemData(item, kListed);
    // Removes the placeholder, or the old rows when the folder is listed again.
    for (const TreeItem child : tree.GetChildren(item)) tree.DeleteItem(child);
    const std::string folder = PathOf(tree, item);
    for (const std::string& name : SubFolders(folder, 100000)) {
      const TreeItem child = tree.InsertItem(name, item);
      // Looks one level deeper for each child, so that it has its expand button before it is ever
      // opened.
      AddPlaceholder(tree, child, (std::filesystem::path(folder) / name).string());
    }
  }

  void Accept() {
    std::string text = kt::Trim(GetDlgItemText(kFolderPath));
    if (text.empty()) return;
    std::filesystem::path path(text);
    // A relative path counts from the folder selected in the tree, or from the working directory
    // if there is none: "../x" typed with "/home/a" selected gives "/home/x".
    if (path.is_relative()) {
      const TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
      const TreeItem selected = tree != nullptr ? tree->GetSelectedItem() : 0;
      std::error_code error;
      const std::filesystem::path base = selected != 0
                                             ? std::filesystem::path(PathOf(*tree, selected))
                                             : std::filesystem::current_path(error);
      path = base / path;
    }
    path = path.lexically_normal();
    std::error_code error;
    // Only an existing folder ends the dialog; otherwise it stays open with the typed text.
    if (!std::filesystem::is_directory(path, error)) {
      MessageBox(GetHandle(), "The folder \"" + path.string() + "\" does not exist.",
                 "Browse For Folder", MB_OK | MB_ICONWARNING);
      return;
    }
    answer_ = path.string();
    EndDialog(IDOK);
  }

  // "Make New Folder": a folder "New Folder" ("New Folder (2)", ... when the name is taken) in
  // the selected folder (or in the existing folder whose path was typed into the field), shown
  // and selected in the tree with its name ready to be typed over.
  void MakeNewFolder() {
    TreeCtrl* tree = Control<TreeCtrl>(kFolderTree);
    if (tree == nullptr) return;
    std::filesystem::path folder;
    const std::string typed = kt::Trim(GetDlgItemText(kFolderPath));
    std::error_code error;
    if (!typed.empty() && std::filesystem::path(typed).is_absolute() &&
        std::filesystem::is_directory(typed, error)) {
      folder = std::filesystem::path(typed).lexically_normal();
      // "/a/b/" keeps its last slash when normalised and has an empty file name; taking the parent
      // gives "/a/b", the form PathOf returns for the comparison below. For "/" the parent is "/"
      // itself.
      if (folder.filename().empty()) folder = folder.parent_path();
      // Moves the selection to the typed folder, because the steps below list the selected item
      // again.
      SelectFolder(typed);
    } else if (const TreeItem selected = tree->GetSelectedItem()) {
      folder = PathOf(*tree, selected);
    }
    if (folder.empty()) return;
    std::filesystem::path made;
    for (int n = 1; n < 1000; ++n) {
      const std::string name =
          n == 1 ? std::string(kNewFolderName) : kt::Format("%s (%d)", kNewFolderName, n);
      if (std::filesystem::exists(folder / name, error)) continue;
      if (std::filesystem::create_directory(folder / name, error)) made = folder / name;
      // Only a name already taken leads to the next number. The first free name is tried once, so
      // a folder without write permission fails here at once, with the reason in error.
      break;
    }
    if (made.empty()) {
      MessageBox(GetHandle(),
                 "A new folder cannot be made in \"" + folder.string() + "\"" +
                     (error ? ": " + error.message() : std::string()) + ".",
                 "Browse For Folder", MB_OK | MB_ICONWARNING);
      return;
    }
    // Set before the tree is touched, so that OK takes the new folder even when the tree does not
    // show it.
    SetDlgItemText(kFolderPath, made.string());
    // In the tree (unless it lies in a hidden folder, which the tree does not show): listed
    // again with its new sub-folder, which is selected with its name ready to be typed over.
    const TreeItem parent = tree->GetSelectedItem();
    if (parent == 0 || std::filesystem::path(PathOf(*tree, parent)) != folder) return;
    // List returns early for an item marked as listed; clearing the mark makes it drop the old
    // rows and read the folder again, now with the new one in it.
    tree->SetItemData(parent, 0);
    List(*tree, parent);
    tree->Expand(parent, TVE_EXPAND);
    TreeItem item = 0;
    for (const TreeItem child : tree->GetChildren(parent)) {
      if (tree->GetItemText(child) == made.filename().string()) item = child;
    }
    if (item == 0) return;
    tree->SelectItem(item);
    tree->EnsureVisible(item);
    // Must be set before EditLabel, because the notice that starts the typing is refused for every
    // other item.
    new_folder_ = item;
    tree->EditLabel(item);
  }

  // The name typed for the folder just made: the folder is renamed on the disk; a name that is
  // not one folder name, or is taken, is refused with a message (the folder keeps its name).
  bool RenameNewFolder(TreeCtrl& tree, TreeItem item, const std::string& name) {
    const std::filesystem::path from = PathOf(tree, item);
    // An unchanged or empty name is no error: the folder keeps its name and no message appears.
    if (name.empty() || name == from.filename().string()) return false;
    const std::filesystem::path to = from.parent_path() / name;
    std::error_code error;
    std::string problem;
    // The name is joined to the parent's path, so a slash or ".." would move the folder elsewhere
    // instead of renaming it.
    if (name == "." || name == ".." || name.find('/') != std::string::npos) {
      problem = "\"" + name + "\" is not a folder name";
    } else if (std::filesystem::exists(to, error)) {
      problem = "a file or folder \"" + name + "\" is there already";
    } else {
      // Reached only when nothing has the new name; on POSIX systems a rename may silently replace
      // an empty folder that is already there.
      std::filesystem::rename(from, to, error);
      if (error) problem = error.message();
    }
    if (!problem.empty()) {
      MessageBox(GetHandle(), "The folder cannot be named so: " + problem + ".",
                 "Browse For Folder", MB_OK | MB_ICONWARNING);
      return false;
    }
    // Keeps the field, which Accept reads, in step with the disk. The true result then lets the
    // tree take the new text, so PathOf gives the renamed path.
    SetDlgItemText(kFolderPath, to.string());
    return true;
  }

  FolderRequest request_;
  std::optional<std::string> answer_;
  // The folder made with "Make New Folder" whose name is being typed (0: none).
  TreeItem new_folder_ = 0;
};

}  // namespace

// Runs like RunFileDialog. The answer may come from the responder without the window's buttons
// being used, and then it does not pass through the checks in Accept.
std::optional<std::string> RunFolderDialog(FolderRequest& request) {
  FolderChooser chooser(request);
  const Handle focus = GetFocus();
  if (chooser.CreateModeless(0, Window::FromHandle(request.owner))) {
    chooser.ShowWindow(SW_SHOW);
    request.window = chooser.GetHandle();
  }
  auto answer = GetResponder().OnChooseFolder(request);
  // A user who pressed OK in the window answered it too.
  if (!answer && chooser.IsEnded() && chooser.GetResult() == IDOK) answer = chooser.Answer();
  if (chooser.IsWindow()) chooser.DestroyWindow();
  request.window = 0;
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  return answer;
}

}  // namespace kt::ui
