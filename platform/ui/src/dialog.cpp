/*
 * Creates dialog windows and their controls from layouts, runs them modally or modelessly, and
 * moves values between controls and variables. CreateFromTemplate makes the windows, then sends
 * WM_INITDIALOG, whose default handler loads the controls through UpdateData(false). OK saves
 * through UpdateData(true), and EndDialog stores the result and raises the flag that DoModal's
 * loop watches; DoModal then destroys the window. PreTranslateMessage turns keys into mnemonics,
 * focus steps and button commands before the focused control sees them. A property sheet is a
 * dialog that hosts pages as child dialogs over a tab control, creating a page when it is first
 * activated.
 */
#include "kt/ui/dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "internal.h"
#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/draw.h"
#include "kt/ui/input.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"

namespace kt::ui {

// ---- Templates ------------------------------------------------------------------------------

DialogLayout& DialogLayout::Add(std::int32_t control_id, const std::string& class_name,
                                const std::string& text, std::uint32_t style, const Rect& rect,
                                std::uint32_t ex_style) {
  // WS_CHILD is forced in here, so callers give just the control's own styles.
  controls.push_back({control_id, class_name, text, style | WS_CHILD, ex_style, rect});
  return *this;
}

// Several controls, such as plain labels, may share the id -1, so a search for -1 gives null
// instead of an arbitrary one of them. When another id is repeated, the control added first is
// returned.
const ControlLayout* DialogLayout::Find(std::int32_t control_id) const {
  for (const auto& c : controls) {
    if (c.id == control_id && control_id != -1) return &c;
  }
  return nullptr;
}

namespace {
std::map<std::uint32_t, DialogLayout>& Registry() {
  // Created on first use and never deleted, so static objects elsewhere can use the registry
  // whatever the order of their construction and destruction.
  static auto* registry = new std::map<std::uint32_t, DialogLayout>();
  return *registry;
}
// Limits the idle rounds of DoModal's loop, not its time: a round that pumped a message goes on to
// the next one before the counter is touched.
constexpr int kMaxModalWaits = 1000000;
}  // namespace

// A later layout with the same id replaces the earlier one. Dialogs hold copies, so one that has
// already taken its layout keeps it.
void RegisterDialogLayout(const DialogLayout& layout) { Registry()[layout.id] = layout; }
void ClearRegisteredDialogLayouts() { Registry().clear(); }
void ResetDialogLayoutRegistry() { Registry().clear(); }

// A registered layout wins over a resource with the same id. The result is a copy, so it outlives
// a clearing of the registry.
std::optional<DialogLayout> FindDialogLayout(std::uint32_t template_id) {
  auto it = Registry().find(template_id);
  if (it != Registry().end()) return it->second;
  const ResourceSource& source = GetResourceSource();
  if (source.dialog) {
    if (const res::DialogTemplate* t = source.dialog(template_id)) {
      // The init data is optional; it is null when the source has no provider for it.
      const res::DialogInitData* init =
          source.dialog_init ? source.dialog_init(template_id) : nullptr;
      DialogLayout layout = DialogLayoutFromTemplate(*t, init);
      // The layout carries the id it was looked up by, whatever the conversion put there.
      layout.id = template_id;
      return layout;
    }
  }
  return std::nullopt;
}

// ---- Data exchange ------------------------------------------------------------------------

void DataExchange::Fail(std::uint32_t control_id, const std::string& message) {
  // The first failure wins: the user sees one message for an exchange and the focus goes to the
  // first bad control. The Ddx and Ddv functions test failed() and do nothing after it.
  if (failed_) return;
  failed_ = true;
  if (Window* c = dialog_.GetDlgItem(control_id)) c->SetFocus();
  MessageBox(dialog_.GetHandle(), message, "", MB_OK | MB_ICONEXCLAMATION);
}

// Like the other Ddx functions, this copies from control to variable when saving and the other way
// when loading. A missing control or an earlier failure leaves both sides as they were.
void DdxText(DataExchange& dx, std::uint32_t id, std::string& value) {
  Window* c = dx.dialog().GetDlgItem(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    value = c->GetWindowText();
  } else {
    c->SetWindowText(value);
  }
}

void DdxText(DataExchange& dx, std::uint32_t id, int& value) {
  Window* c = dx.dialog().GetDlgItem(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    auto v = kt::ParseInt32(c->GetWindowText());
    // Fail returns before the assignment, so text that does not parse leaves the variable at its
    // old value.
    if (!v) return dx.Fail(id, "Please enter an integer.");
    value = *v;
  } else {
    c->SetWindowText(std::to_string(value));
  }
}

void DdxText(DataExchange& dx, std::uint32_t id, std::uint32_t& value) {
  Window* c = dx.dialog().GetDlgItem(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    auto v = kt::ParseUInt32(c->GetWindowText());
    if (!v) return dx.Fail(id, "Please enter a positive integer.");
    value = *v;
  } else {
    c->SetWindowText(std::to_string(value));
  }
}

void DdxText(DataExchange& dx, std::uint32_t id, double& value, const char* format) {
  Window* c = dx.dialog().GetDlgItem(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    auto v = kt::ParseDouble(c->GetWindowText());
    // Infinity and NaN are refused together with unparsable text, so a value saved here is finite.
    if (!v || !std::isfinite(*v)) return dx.Fail(id, "Please enter a number.");
    value = *v;
  } else {
    // A null format falls back to "%g", which in printf terms shows six significant digits.
    c->SetWindowText(FormatNumberSafe(format ? format : "%g", value));
  }
}

void DdxCheck(DataExchange& dx, std::uint32_t id, int& value) {
  auto* b = dx.dialog().Control<Button>(id);
  if (dx.failed() || !b) return;
  if (dx.saving()) {
    value = b->GetCheck();
  } else {
    b->SetCheck(value);
  }
}

// The radio buttons of the group that starts at the control `first_id`.
static std::vector<Button*> RadioGroup(Dialog& dialog, std::uint32_t first_id) {
  // The walk follows the order of the child windows and stops at the next control with WS_GROUP;
  // the flag on the first control itself does not stop it. Controls of other kinds in between are
  // skipped without ending the group. Inserting a control or changing WS_GROUP in a layout can
  // therefore shift the indexes DdxRadio uses.
  std::vector<Button*> group;
  Window* first = dialog.GetDlgItem(first_id);
  if (!first) return group;
  const auto& children = dialog.GetChildren();
  auto it = std::find(children.begin(), children.end(), first->GetHandle());
  for (; it != children.end(); ++it) {
    Window* w = Window::FromHandle(*it);
    if (!w) continue;
    if (w != first && (w->GetStyle() & WS_GROUP)) break;
    if (auto* b = dynamic_cast<Button*>(w); b && b->IsRadioKind()) group.push_back(b);
  }
  return group;
}

void DdxRadio(DataExchange& dx, std::uint32_t first_id, int& value) {
  if (dx.failed()) return;
  auto group = RadioGroup(dx.dialog(), first_id);
  if (dx.saving()) {
    // With no button checked the value is -1. Otherwise it is the zero-based place in the group,
    // so the second of three buttons gives 1. If several are checked, the last one counts.
    value = -1;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck()) value = static_cast<int>(i);
    }
  } else {
    // A value outside the group, such as -1, matches no index and clears the whole group.
    for (std::size_t i = 0; i < group.size(); ++i) {
      group[i]->SetCheck(static_cast<int>(i) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void DdxCBIndex(DataExchange& dx, std::uint32_t id, int& index) {
  auto* c = dx.dialog().Control<ComboBox>(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    index = c->GetCurSel();
  } else {
    c->SetCurSel(index);
  }
}

void DdxCBString(DataExchange& dx, std::uint32_t id, std::string& value) {
  auto* c = dx.dialog().Control<ComboBox>(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    // A selected item supplies its list text; without a selection the text typed into the box is
    // taken.
    value = c->GetCurSel() >= 0 ? c->GetLBText(c->GetCurSel()) : c->GetWindowText();
  } else if (c->SelectString(-1, value) < 0 && !c->IsDropDownList()) {
    c->SetWindowText(value);
  }
}

void DdxLBIndex(DataExchange& dx, std::uint32_t id, int& index) {
  auto* c = dx.dialog().Control<ListBox>(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    index = c->GetCurSel();
  } else {
    c->SetCurSel(index);
  }
}

void DdxSlider(DataExchange& dx, std::uint32_t id, int& position) {
  auto* c = dx.dialog().Control<SliderCtrl>(id);
  if (dx.failed() || !c) return;
  if (dx.saving()) {
    position = c->GetPos();
  } else {
    c->SetPos(position);
  }
}

// Runs when saving only and tests the variable, so it must come after the DdxText call for the
// same field. Both limits are allowed values. The variable has been assigned by then, so it can
// hold a refused value when UpdateData returns false.
void DdvMinMax(DataExchange& dx, std::uint32_t id, int value, int min, int max) {
  if (!dx.saving() || dx.failed()) return;
  if (value < min || value > max) {
    dx.Fail(id, kt::Format("Please enter an integer between %d and %d.", min, max));
  }
}

void DdvMinMax(DataExchange& dx, std::uint32_t id, double value, double min, double max) {
  if (!dx.saving() || dx.failed()) return;
  // Written as "not inside the range" so that NaN fails too: its comparisons are false, and a test
  // for value < min || value > max would let it through.
  if (!(value >= min && value <= max)) {
    dx.Fail(id, "Please enter a number between " + kt::FormatDouble(min) + " and " +
                    kt::FormatDouble(max) + ".");
  }
}

// ---- Dialog ----------------------------------------------------------------------------------

Dialog::Dialog(std::uint32_t template_id, Window* parent)
    : template_id_(template_id), parent_window_(parent) {}

Dialog::~Dialog() = default;

void Dialog::SetTemplate(const DialogLayout& layout) {
  layout_ = layout;
  // An id given to the constructor is kept; the layout's id is taken over only when there was
  // none. CreateFromTemplate uses the stored layout without looking in the registry.
  if (template_id_ == 0) template_id_ = layout.id;
}

const MessageMap& Dialog::GetMessageMap() const {
  static const MessageMap map = MessageMap(&Window::GetMessageMap())
                                    .Command(IDOK, &Dialog::OnOkCommand)
                                    .Command(IDCANCEL, &Dialog::OnCancelCommand);
  return map;
}

LResult Dialog::WindowProc(const Message& msg) {
  // The result tells CreateFromTemplate whether to choose the first focus itself: 1 for yes, 0
  // when the handler has placed it.
  if (msg.id == WM_INITDIALOG) return OnInitDialog() ? 1 : 0;
  // Without a WM_CLOSE handler in the map, closing the window becomes a Cancel command, so both
  // ways out run the same code. The command is sent even when the dialog has no Cancel button.
  if (msg.id == WM_CLOSE && !GetMessageMap().FindMessage(WM_CLOSE)) {
    Window* cancel = GetDlgItem(IDCANCEL);
    SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), GetSafeHandle(cancel));
    return 0;
  }
  return Window::WindowProc(msg);
}

void Dialog::PaintClient(Canvas& canvas) {
  canvas.FillRect(GetClientRect(), GetSysColor(COLOR_BTNFACE));
}

// Makes the window, then the controls, then the list contents, and only then sends WM_INITDIALOG,
// because the handler expects to find them in place. With child set, the dialog becomes a page
// inside its parent. Fails when the window already exists, no layout is found, or a child has no
// parent.
bool Dialog::CreateFromTemplate(Handle parent, bool child) {
  if (IsWindow()) return false;
  if (!layout_) {
    if (template_id_ == 0) return false;
    // The layout is kept in layout_, so opening the dialog again needs no new lookup.
    // CreateModeless drops it when it gets a different template id.
    layout_ = FindDialogLayout(template_id_);
    if (!layout_) {
      kt::Logf(kt::LogLevel::kError, "ui", "dialog template %u not found", template_id_);
      return false;
    }
  }
  const DialogLayout& layout = *layout_;
  std::uint32_t style = layout.style;
  // A page's template may describe a framed popup. The popup and caption bits are removed so that
  // it can sit inside its host.
  if (child) style = (style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
  if ((style & WS_CHILD) && parent == 0) return false;
  // A top-level dialog without an owner belongs to the program's main window (it stays above
  // it and opens centred on it).
  if (!(style & WS_CHILD) && parent == 0 && kt::ui::IsWindow(GetMainWindow())) {
    parent = GetMainWindow();
  }
  // Visibility is remembered here and left out of the creation style, so the window stays hidden
  // while its controls are made and initialised. It is applied at the end.
  bool visible = (style & WS_VISIBLE) != 0;
  Rect rect = layout.rect;
  // A child starts at its parent's origin with the template's size; its host moves it afterwards,
  // as FitPage does.
  if (style & WS_CHILD) rect = Rect::FromSize(0, 0, rect.Width(), rect.Height());
  // "#32770" is the class name Windows uses for dialog windows.
  if (!Window::Create("#32770", layout.caption, style & ~WS_VISIBLE, rect, parent, 0,
                      layout.ex_style)) {
    return false;
  }
  // Handlers that run during creation can destroy the dialog, so the handle is kept and tested
  // again after the steps that may call them.
  Handle self = GetHandle();
  for (const ControlLayout& c : layout.controls) {
    // -1 is stored as 0xFFFF, its 16-bit form, as Win32 does for static controls.
    std::uint32_t id = c.id == -1 ? 0xFFFF : static_cast<std::uint32_t>(c.id);
    Window* object = nullptr;
    // The loop runs to the end, so the last binding for an id is the one used.
    for (auto& [bound_id, bound_object] : bound_) {
      if (bound_id == id) object = bound_object;
    }
    Window* created = nullptr;
    // An object given to BindControl becomes the control itself and is ready before WM_INITDIALOG.
    // If it already has a window, for instance because the layout repeats the id, a separate
    // object is created for this control.
    if (object && !object->IsWindow()) {
      if (object->Create(c.class_name, c.text, c.style | WS_CHILD, c.rect, self, id, c.ex_style)) {
        created = object;
      }
    } else {
      created = CreateWindowOfClass(c.class_name, c.text, c.style | WS_CHILD, c.rect, self, id,
                                    c.ex_style);
    }
    if (!kt::ui::IsWindow(self)) return false;
    // A control that cannot be created is logged and left out, and the dialog still opens. Code
    // that looks controls up must therefore expect null.
    if (!created) {
      kt::Logf(kt::LogLevel::kWarning, "ui", "dialog %u: control %d (%s) not created", template_id_,
               c.id, c.class_name.c_str());
    }
  }
  // Combo and list boxes are filled before WM_INITDIALOG, so the first UpdateData(false) can
  // select an item by index or text.
  for (const auto& init : layout.init_strings) {
    Window* w = GetDlgItem(static_cast<std::uint32_t>(init.control_id));
    if (auto* combo = dynamic_cast<ComboBox*>(w)) combo->AddString(init.text);
    if (auto* list = dynamic_cast<ListBox*>(w)) list->AddString(init.text);
  }
  // Compared after initialisation to tell whether the handler moved the window itself.
  const Point created_at = GetWindowRect().TopLeft();
  bool focus_default = SendMessage(WM_INITDIALOG) != 0;
  // A dialog that destroyed itself while initialising still counts as created, so DoModal returns
  // result_ and not -1.
  if (!kt::ui::IsWindow(self)) return true;
  // A top-level dialog whose template leaves its place open (at 0, 0, as templates mostly are,
  // or DS_CENTER) opens centred on its owner (on the screen without one); one that placed
  // itself while it initialised stays where it put itself.
  if (!(GetStyle() & WS_CHILD) &&
      ((layout.style & DS_CENTER) != 0 || (layout.rect.left == 0 && layout.rect.top == 0)) &&
      GetWindowRect().TopLeft() == created_at) {
    CenterWindow();
  }
  if (focus_default) {
    // Gives the focus to the first usable tab stop. The control's own WS_VISIBLE bit is tested
    // because the dialog is still hidden at this point. A child dialog leaves the focus where it
    // is.
    for (Handle h : GetChildren()) {
      Window* w = FromHandle(h);
      if (w && (w->GetStyle() & WS_TABSTOP) && w->IsWindowEnabled() &&
          (w->GetStyle() & WS_VISIBLE)) {
        if (!(GetStyle() & WS_CHILD)) w->SetFocus();
        break;
      }
    }
  }
  // If the init handler called EndDialog, the window is not shown, which avoids a flash before it
  // closes.
  if (visible && !ended_) ShowWindow(SW_SHOW);
  return kt::ui::IsWindow(self);
}

// Returns the value passed to EndDialog, or -1 when the dialog could not be created. The owner is
// disabled for as long as the loop runs.
std::int64_t Dialog::DoModal() {
  WindowSystem& sys = WindowSystem::Get();
  modal_ = true;
  ended_ = false;
  // Set in advance so that a window destroyed without EndDialog counts as cancelled.
  result_ = IDCANCEL;
  Handle owner = parent_window_ ? parent_window_->GetHandle() : GetMainWindow();
  Window* owner_window = Window::FromHandle(owner);
  // An owner that was already disabled, as under another modal dialog, must stay disabled
  // afterwards.
  bool owner_was_disabled = owner_window ? !owner_window->IsWindowEnabled() : false;
  if (owner_window) owner_window->EnableWindow(false);
  auto restore_owner = [&] {
    // The owner is looked up by handle again, because it may have been destroyed while the dialog
    // was open.
    if (Window* w = Window::FromHandle(owner); w && !owner_was_disabled) w->EnableWindow(true);
  };
  if (!CreateFromTemplate(owner, false)) {
    restore_owner();
    modal_ = false;
    return -1;
  }
  Handle self = GetHandle();
  if (!ended_ && kt::ui::IsWindow(self)) {
    // A modal dialog is shown even when its template lacks WS_VISIBLE; otherwise the owner would
    // be disabled with nothing to answer.
    if (!(GetStyle() & WS_VISIBLE)) ShowWindow(SW_SHOW);
    GetResponder().OnModalDialog(*this);
  }
  int waits = 0;
  while (!ended_ && kt::ui::IsWindow(self)) {
    // A posted quit cancels the dialog, so that this loop does not hold up the program's exit.
    if (IsQuitPosted()) {
      EndDialog(IDCANCEL);
      break;
    }
    if (PumpMessages() > 0) continue;
    if (ended_ || !kt::ui::IsWindow(self)) break;
    if (!sys.HasTimerIn(self)) {
      // Nothing will end the dialog any more: it ends as cancelled.
      EndDialog(IDCANCEL);
      break;
    }
    if (++waits > kMaxModalWaits) {
      kt::Log(kt::LogLevel::kError, "ui", "modal dialog did not end; cancelled");
      EndDialog(IDCANCEL);
      break;
    }
    if (auto due = NextTimerDue()) {
      // Rounded up so that the sleep does not end just before the timer is due: 12.3 ms sleeps 13.
      // An overdue timer gives no sleep. The 60000 ms cap makes a timer 90 s away take two sleeps.
      double ms = std::ceil((*due - kt::GetClock().MonotonicSeconds()) * 1000.0);
      if (ms > 0) kt::SleepMs(static_cast<std::uint32_t>(std::min(ms, 60000.0)));
    }
  }
  // Read before the owner is enabled and the window destroyed, since both can run handlers.
  std::int64_t result = result_;
  bool alive_window = kt::ui::IsWindow(self);
  modal_ = false;
  // The owner is enabled before the dialog window is destroyed. In Win32 a disabled owner could
  // not take the activation, and it would pass to some other window.
  restore_owner();
  if (alive_window) DestroyWindow();
  return result;
}

// An id of 0, or the current one, keeps the layout already held; a different id discards it and
// causes a new lookup. The owner stays enabled and the call returns once the window is made.
bool Dialog::CreateModeless(std::uint32_t template_id, Window* parent) {
  if (template_id != 0 && template_id != template_id_) {
    template_id_ = template_id;
    layout_.reset();
  }
  if (parent) parent_window_ = parent;
  modal_ = false;
  ended_ = false;
  return CreateFromTemplate(GetSafeHandle(parent_window_), false);
}

// Hides the window without destroying it, since this is often called from one of the dialog's own
// handlers. DoModal destroys it after its loop; a modeless dialog stays as a hidden window until
// something destroys it.
void Dialog::EndDialog(std::int64_t result) {
  result_ = result;
  ended_ = true;
  if (IsWindow()) ShowWindow(SW_HIDE);
}

// An override that sets the focus itself returns false, and one that skips this version must load
// its controls itself.
bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // A failed exchange keeps the dialog open with the focus on the bad field.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

// No exchange takes place, so the variables keep the values they had.
void Dialog::OnCancel() { EndDialog(IDCANCEL); }

// Derived dialogs list their Ddx and Ddv calls here; one list serves both directions. With nothing
// listed, UpdateData succeeds.
void Dialog::DoDataExchange(DataExchange&) {}

bool Dialog::UpdateData(bool save) {
  // A new exchange is made for each call, so an earlier failure does not carry over.
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.failed();
}

// Gives the window of an existing control to the caller's object, so it works only once the
// dialog's controls exist. For use before creation there is BindControl. An object that already
// has a window is refused.
bool Dialog::SubclassDlgItem(std::uint32_t id, Window& object) {
  Window* old = GetDlgItem(id);
  if (!old || object.IsWindow() || old == &object) return false;
  WindowSystem::TransferWindow(*old, object);
  return true;
}

// Must be called before the dialog is created, and the object must still exist then, because a
// plain pointer is stored.
void Dialog::BindControl(std::uint32_t id, Window& object) { bound_.push_back({id, &object}); }

std::string Dialog::GetDlgItemText(std::uint32_t id) const {
  Window* w = GetDlgItem(id);
  return w ? w->GetWindowText() : std::string();
}

void Dialog::SetDlgItemText(std::uint32_t id, const std::string& text) {
  if (Window* w = GetDlgItem(id)) w->SetWindowText(text);
}

// A missing control and text that is no integer both give nullopt, so neither can be confused with
// an entered 0.
std::optional<int> Dialog::GetDlgItemInt(std::uint32_t id) const {
  Window* w = GetDlgItem(id);
  if (!w) return std::nullopt;
  return kt::ParseInt32(w->GetWindowText());
}

void Dialog::SetDlgItemInt(std::uint32_t id, int value) {
  SetDlgItemText(id, std::to_string(value));
}

// A missing control, or one that is not a button, reads as 0, the same as unchecked.
int Dialog::IsDlgButtonChecked(std::uint32_t id) const {
  auto* b = Control<Button>(id);
  return b ? b->GetCheck() : 0;
}

void Dialog::CheckDlgButton(std::uint32_t id, int check) {
  if (auto* b = Control<Button>(id)) b->SetCheck(check);
}

// Both ends of the range are included, and ids without a button are skipped. A check_id outside
// the range clears all the buttons in it.
void Dialog::CheckRadioButton(std::uint32_t first_id, std::uint32_t last_id,
                              std::uint32_t check_id) {
  for (std::uint32_t id = first_id; id <= last_id; ++id) {
    if (auto* b = Control<Button>(id)) b->SetCheck(id == check_id ? BST_CHECKED : BST_UNCHECKED);
  }
}

// An explicitly set id comes first, then the first BS_DEFPUSHBUTTON among the direct children,
// then IDOK. An explicit 0 means that there is no default, and Enter then does nothing.
std::uint32_t Dialog::GetDefaultButtonId() const {
  if (default_button_) return *default_button_;
  for (Handle h : GetChildren()) {
    auto* b = dynamic_cast<Button*>(FromHandle(h));
    if (b && b->Kind() == BS_DEFPUSHBUTTON) return b->GetDlgCtrlID();
  }
  return IDOK;
}

bool Dialog::PressButton(std::uint32_t id) {
  auto* b = Control<Button>(id);
  return b && b->Click();
}

namespace {

bool TakesFocus(const Window& w) {
  return (w.GetStyle() & WS_TABSTOP) != 0 && w.IsWindowEnabled() && w.IsWindowVisible();
}

// Collects controls in child order and puts a page's controls where the page itself stands, so Tab
// runs from the sheet's controls into the page and out again. A hidden window is skipped with its
// contents, which leaves out the inactive pages.
void CollectControls(const Window& parent, std::vector<Window*>& out, bool tab_stops_only,
                     int depth) {
  // Limits the recursion, should dialogs be nested unusually deep.
  if (depth > 16) return;
  for (Handle h : parent.GetChildren()) {
    Window* w = Window::FromHandle(h);
    if (w == nullptr || !w->IsWindowVisible()) continue;
    // A page or child dialog shown in the dialog takes part with its own controls.
    if (dynamic_cast<Dialog*>(w) != nullptr && (w->GetStyle() & WS_CHILD) != 0) {
      CollectControls(*w, out, tab_stops_only, depth + 1);
      continue;
    }
    if (!tab_stops_only || TakesFocus(*w)) out.push_back(w);
  }
}

void FocusControl(Window& control) {
  control.SetFocus();
  // The whole text is selected, so that typing replaces it.
  if (auto* edit = dynamic_cast<Edit*>(&control)) {
    edit->SetSel(0, static_cast<int>(edit->GetWindowText().size()));
  }
}

// Moves the focus to the next (or previous) tab stop of the dialog after the focused control.
bool FocusNextTabStop(const Window& dialog, bool backwards) {
  std::vector<Window*> stops;
  CollectControls(dialog, stops, true, 0);
  if (stops.empty()) return false;
  const Handle focus = GetFocus();
  int at = -1;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // The focus may be on a window inside a stop, such as the edit field of a combo box; that
    // counts as being on the stop.
    if (stops[i]->GetHandle() == focus || stops[i]->IsChild(focus)) at = static_cast<int>(i);
  }
  const int n = static_cast<int>(stops.size());
  // Adding n - 1 is a step back that never goes negative. With five stops, going back from 0 gives
  // (0 + 4) % 5 = 4, and going on from 4 gives 0. If the focus is on none of them, the first or
  // last stop is taken.
  const int next = at < 0 ? (backwards ? n - 1 : 0) : (at + (backwards ? n - 1 : 1)) % n;
  FocusControl(*stops[static_cast<std::size_t>(next)]);
  return true;
}

// Runs the mnemonic of the key (a letter or digit); false when no control has it.
bool RunMnemonic(const Window& dialog, std::uint32_t vk) {
  // Letters are folded to upper case, the form that virtual-key codes have.
  if (vk >= 'a' && vk <= 'z') vk = vk - 'a' + 'A';
  std::vector<Window*> controls;
  // Labels are wanted here too, although they are not tab stops, because a label's mnemonic leads
  // to the field after it.
  CollectControls(dialog, controls, false, 0);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    Window& w = *controls[i];
    // A tab's caption ("&Lights"): the tab is chosen, as a click on it chooses it.
    if (auto* tabs = dynamic_cast<TabCtrl*>(&w); tabs != nullptr && w.IsWindowEnabled()) {
      for (int t = 0; t < tabs->GetItemCount(); ++t) {
        if (MnemonicKey(tabs->GetItemText(t)) != vk) continue;
        // The handle is kept because moving the focus can run handlers that destroy the tab
        // control. A tab that is already selected just gets the focus.
        const Handle self = tabs->GetHandle();
        tabs->SetFocus();
        if (IsWindow(self) && tabs->GetCurSel() != t) tabs->UserSelect(t);
        return true;
      }
      continue;
    }
    // With SS_NOPREFIX a static control shows "&" as a plain character, so it has no mnemonic. The
    // class is checked as well because the same bit means something else in other controls.
    if ((w.GetStyle() & SS_NOPREFIX) != 0 && dynamic_cast<Static*>(&w) != nullptr) continue;
    if (MnemonicKey(w.GetWindowText()) != vk || !w.IsWindowEnabled()) continue;
    auto* button = dynamic_cast<Button*>(&w);
    // A group box is a Button by class but acts as a label, so it goes on to the search below.
    if (button != nullptr && button->Kind() != BS_GROUPBOX) {
      FocusControl(w);
      button->Click();
      return true;
    }
    // A label: the next control after it that takes the focus.
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      if (TakesFocus(*controls[j])) {
        FocusControl(*controls[j]);
        return true;
      }
    }
    // The first enabled control with the key decides. If it is a label with no usable control
    // after it, the search ends here.
    return false;
  }
  return false;
}

// Whether the window that a key went to takes no typed text, so that a bare letter may be a
// mnemonic: a button, a tab control, or the dialog itself (a message box whose window has the
// keyboard while the focus stays where it was).
bool TakesNoText(const Window* target, const Window& dialog) {
  if (target == nullptr) return false;
  if (target == &dialog) return true;
  if (!dialog.IsChild(target->GetHandle())) return false;
  if (auto* button = dynamic_cast<const Button*>(target)) return button->Kind() != BS_GROUPBOX;
  return dynamic_cast<const TabCtrl*>(target) != nullptr;
}

// The dialog's tab control (the first visible and enabled one) moved to the next (+1) or the
// previous (-1) tab, wrapping around, as a click on that tab would; false when it has none.
bool StepTabs(const Window& dialog, int step) {
  std::vector<Window*> controls;
  CollectControls(dialog, controls, false, 0);
  for (Window* w : controls) {
    auto* tabs = dynamic_cast<TabCtrl*>(w);
    // A tab control with fewer than two tabs has nowhere to step, so the search goes on to the
    // next one.
    if (tabs == nullptr || !w->IsWindowEnabled() || tabs->GetItemCount() < 2) continue;
    const int count = tabs->GetItemCount();
    // Adding count keeps the dividend from going negative, as % in C++ keeps the sign: from tab 0
    // of 3, step -1 gives (0 - 1 + 3) % 3 = 2. No selection counts as tab 0.
    const int next = ((tabs->GetCurSel() < 0 ? 0 : tabs->GetCurSel()) + step + count) % count;
    tabs->UserSelect(next);
    return true;
  }
  return false;
}

}  // namespace

// Returns true when the key has been used up and must not reach the focused control. A child
// dialog leaves mnemonics, Tab and Escape alone, so that the dialog around it can treat all the
// visible controls as one set.
bool Dialog::PreTranslateMessage(Message& msg) {
  const bool child = (GetStyle() & WS_CHILD) != 0;
  if (msg.id == WM_SYSKEYDOWN && !child) {
    if ((msg.wparam >= 'A' && msg.wparam <= 'Z') || (msg.wparam >= '0' && msg.wparam <= '9')) {
      return RunMnemonic(*this, static_cast<std::uint32_t>(msg.wparam));
    }
    return false;
  }
  if (msg.id == WM_SYSCHAR && !child) return true;  // the mnemonic ran on the key
  // The focus has already moved on the key-down, so the tab character that follows is swallowed
  // before it can reach a control as text.
  if (msg.id == WM_CHAR && msg.wparam == '\t' && !child) return true;
  if (msg.id != WM_KEYDOWN) return false;
  // Keys held with Ctrl or Alt are left out, so that a shortcut such as Ctrl+C is not taken for a
  // mnemonic.
  if (!child && !IsKeyDown(VK_CONTROL) && !IsKeyDown(VK_MENU) &&
      ((msg.wparam >= 'A' && msg.wparam <= 'Z') || (msg.wparam >= '0' && msg.wparam <= '9')) &&
      TakesNoText(FromHandle(msg.window), *this)) {
    // The key went to a control that takes no text (a button, the tabs) or to the dialog
    // itself: the letter alone is the mnemonic ("n" answers No in a message box).
    return RunMnemonic(*this, static_cast<std::uint32_t>(msg.wparam));
  }
  if (!child && IsKeyDown(VK_CONTROL) &&
      (msg.wparam == VK_TAB || msg.wparam == VK_PRIOR || msg.wparam == VK_NEXT)) {
    // Ctrl+Tab and Ctrl+Page Down: the next page of the dialog's tabs; with Shift, and Ctrl+Page
    // Up: the one before (both wrap around).
    const bool back = msg.wparam == VK_PRIOR || (msg.wparam == VK_TAB && IsKeyDown(VK_SHIFT));
    return StepTabs(*this, back ? -1 : 1);
  }
  if (msg.wparam == VK_TAB && !child && !IsKeyDown(VK_CONTROL)) {
    FocusNextTabStop(*this, IsKeyDown(VK_SHIFT));
    return true;
  }
  Window* target = FromHandle(msg.window);
  if (msg.wparam == VK_ESCAPE) {
    // A dialog inside another (a page) leaves Escape to the dialog it sits in.
    if (child) return false;
    // A multiline edit keeps Escape for itself when the dialog has no Cancel button.
    if (auto* edit = dynamic_cast<Edit*>(target);
        edit && (edit->GetStyle() & ES_MULTILINE) && !GetDlgItem(IDCANCEL)) {
      return false;
    }
    Window* cancel = GetDlgItem(IDCANCEL);
    // A disabled Cancel button blocks Escape too; the key is used up without a command.
    if (cancel && !cancel->IsWindowEnabled()) return true;
    SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), GetSafeHandle(cancel));
    return true;
  }
  if (msg.wparam == VK_RETURN) {
    // The edit wants Enter for a line break. The class is checked because the style bit has this
    // meaning only for edit controls.
    if (target && (target->GetStyle() & ES_WANTRETURN) && dynamic_cast<Edit*>(target)) {
      return false;
    }
    // A focused push button takes Enter in place of the default button. Check boxes and radio
    // buttons are not among these kinds and go on to the default.
    if (auto* b = dynamic_cast<Button*>(target);
        b && target != this && (b->Kind() == BS_PUSHBUTTON || b->Kind() == BS_DEFPUSHBUTTON)) {
      b->Click();
      return true;
    }
    std::uint32_t id = GetDefaultButtonId();
    if (id == 0) return true;
    Window* button = GetDlgItem(id);
    // As with Escape, a disabled button makes the key do nothing. If no control has the id, the
    // command is sent all the same, so Enter works in a dialog without an OK button.
    if (button && !button->IsWindowEnabled()) return true;
    SendMessage(WM_COMMAND, MakeWParam(id, BN_CLICKED), GetSafeHandle(button));
    return true;
  }
  return false;
}

// ---- Property pages and sheets --------------------------------------------------------------

namespace {
ApplicationHelp& ApplicationHelpSlot() {
  // Made on first use, so a handler can be installed even while other static objects are being
  // constructed.
  static ApplicationHelp help;
  return help;
}
}  // namespace

void SetApplicationHelp(ApplicationHelp help) { ApplicationHelpSlot() = std::move(help); }

bool ShowApplicationHelp(std::uint32_t topic, Handle window) {
  const ApplicationHelp& help = ApplicationHelpSlot();
  if (!help) return false;
  help(topic, window);
  return true;
}

// If the string is missing, the caption stays empty, and the sheet fills it from the page's
// template when it opens.
PropertyPage::PropertyPage(std::uint32_t template_id, std::uint32_t caption_string_id)
    : Dialog(template_id), caption_string_id_(caption_string_id) {
  if (caption_string_id != 0) {
    if (auto text = LoadString(caption_string_id)) caption_ = *text;
  }
}

void PropertyPage::SetModified(bool modified) { modified_ = modified; }

bool PropertyPage::OnSetActive() { return true; }

// Saves the page's data as the user leaves it. False keeps the sheet on this page, with the failed
// field already reported.
bool PropertyPage::OnKillActive() { return UpdateData(true); }

bool PropertyPage::OnApply() {
  OnOK();
  // With the flag cleared, IsApplyEnabled no longer counts this page.
  modified_ = false;
  return true;
}

// The sheet describes its own window in code, with template id 0. The layout holds the buttons of
// both forms, tabbed and wizard, and OnInitDialog shows the ones that apply.
PropertySheet::PropertySheet(const std::string& caption, Window* parent)
    : Dialog(0, parent), caption_(caption) {
  DialogLayout layout;
  layout.caption = caption;
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  layout.rect = {0, 0, 420, 340};
  layout.Add(static_cast<std::int32_t>(kTabId), "SysTabControl32", "", WS_VISIBLE | WS_TABSTOP,
             {6, 6, 414, 290});
  layout.Add(IDOK, "Button", "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
             {174, 300, 234, 322});
  layout.Add(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP, {240, 300, 300, 322});
  layout.Add(ID_APPLY_NOW, "Button", "&Apply", WS_VISIBLE | WS_TABSTOP, {306, 300, 366, 322});
  layout.Add(IDHELP, "Button", "&Help", WS_TABSTOP, {372, 300, 414, 322});
  // The wizard buttons start hidden. Next has the same place as OK, and Finish the same as Apply,
  // which works because the two sets are not shown together.
  layout.Add(ID_WIZBACK, "Button", "< &Back", WS_TABSTOP, {108, 300, 168, 322});
  layout.Add(ID_WIZNEXT, "Button", "&Next >", WS_TABSTOP, {174, 300, 234, 322});
  layout.Add(ID_WIZFINISH, "Button", "Finish", WS_TABSTOP, {306, 300, 366, 322});
  SetTemplate(layout);
}

// The sheet stores the pointer as given, so the page must stay alive while the sheet uses it.
// Pages added before the window exists get their tabs in OnInitDialog; later ones get a tab at
// once.
void PropertySheet::AddPage(PropertyPage* page) {
  if (!page) return;
  page->sheet_ = this;
  pages_.push_back(page);
  if (auto* tab = Control<TabCtrl>(kTabId)) tab->InsertItem(-1, page->GetCaption());
}

// An index out of range gives null, so callers can pass active_ or a computed wizard target
// without checking it first.
PropertyPage* PropertySheet::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<std::size_t>(index)];
}

PropertyPage* PropertySheet::GetActivePage() const { return GetPage(active_); }

bool PropertySheet::IsApplyEnabled() const {
  for (PropertyPage* p : pages_) {
    // A page that has not been opened has no window and is passed over.
    if (p->IsWindow() && p->IsModified()) return true;
  }
  return false;
}

bool PropertySheet::EnsureCreated(PropertyPage* page) {
  if (page->IsWindow()) return true;
  page->sheet_ = this;
  return page->CreateFromTemplate(GetHandle(), true);
}

// Switches pages in an order that lets the old page stay if something fails: ask the old page,
// create and fit the new one, ask the new one, and only then swap them. Pass check_kill as false
// when the old page has already been asked or there is none.
bool PropertySheet::Activate(int index, bool check_kill) {
  PropertyPage* next = GetPage(index);
  if (!next) return false;
  if (index == active_) return true;
  PropertyPage* current = GetActivePage();
  if (current && check_kill && !current->OnKillActive()) {
    // The tab control may already show the new tab as selected, so it is set back to the page that
    // stays.
    if (auto* tab = Control<TabCtrl>(kTabId)) tab->SetCurSel(active_);
    return false;
  }
  if (!EnsureCreated(next)) return false;
  FitPage(*next);
  if (!next->OnSetActive()) {
    if (auto* tab = Control<TabCtrl>(kTabId)) tab->SetCurSel(active_);
    return false;
  }
  if (current && current->IsWindow()) current->ShowWindow(SW_HIDE);
  // Above the tab control, so that the page is drawn (and hit) over the tab's panel.
  next->BringWindowToTop();
  next->ShowWindow(SW_SHOW);
  active_ = index;
  if (auto* tab = Control<TabCtrl>(kTabId)) tab->SetCurSel(index);
  return true;
}

bool PropertySheet::SetActivePage(int index) { return Activate(index, true); }

// The result is in the sheet's coordinates. A wizard hides its tabs, so the page takes the tab
// control's whole place; otherwise the display area is shifted by the control's position in the
// sheet.
Rect PropertySheet::GetPageArea() const {
  const auto* tab = Control<TabCtrl>(kTabId);
  if (tab == nullptr) return GetClientRect();
  const Rect place = tab->GetRectInParent();
  if (wizard_) return {place.left, place.top, place.right, place.bottom};
  return tab->GetDisplayRect().Offset(place.left, place.top);
}

void PropertySheet::FitPage(PropertyPage& page) {
  // The page's content: its controls' extent (also those of a page it hosts, as a COM page's
  // host does).
  int width = 0;
  int height = 0;
  // The offset adds up through nested dialogs, and 6 is left free at the right and bottom. A
  // control ending at x = 200 in a dialog placed at x = 10 needs a width of 10 + 200 + 6 = 216.
  const std::function<void(const Window&, Point)> extent = [&](const Window& w, Point at) {
    for (Handle child : w.GetChildren()) {
      const Window* c = FromHandle(child);
      if (c == nullptr) continue;
      const Rect r = c->GetRectInParent().Offset(at.x, at.y);
      if (dynamic_cast<const Dialog*>(c) != nullptr) {
        extent(*c, r.TopLeft());
      } else {
        width = std::max(width, r.right + 6);
        height = std::max(height, r.bottom + 6);
      }
    }
  };
  extent(page, {0, 0});
  Rect area = GetPageArea();
  // Only a shortage counts: content 450 wide in an area of 400 gives dx = 50, while a smaller page
  // gives 0, so the sheet does not shrink again.
  const int dx = std::max(0, width - area.Width());
  const int dy = std::max(0, height - area.Height());
  if (dx > 0 || dy > 0) {
    // The sheet grows to its largest page: the tab control with it, the buttons move along.
    const Rect sheet = GetRectInParent();
    SetWindowPos(0, 0, 0, sheet.Width() + dx, sheet.Height() + dy, SWP_NOMOVE | SWP_NOZORDER);
    if (Window* tab = GetDlgItem(kTabId)) {
      const Rect r = tab->GetRectInParent();
      tab->MoveWindow({r.left, r.top, r.right + dx, r.bottom + dy});
    }
    for (std::uint32_t id :
         {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP, ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) {
      if (Window* b = GetDlgItem(id)) {
        const Rect r = b->GetRectInParent();
        b->MoveWindow(r.Offset(dx, dy));
      }
    }
    // Measured again because the tab control has just grown, and the page must fill the new area.
    area = GetPageArea();
  }
  page.MoveWindow(area);
  // A hosted page fills its host.
  for (Handle child : page.GetChildren()) {
    if (auto* inner = dynamic_cast<Dialog*>(FromHandle(child))) {
      inner->MoveWindow({0, 0, area.Width(), area.Height()});
    }
  }
}

bool PropertySheet::OnInitDialog() {
  SetWindowText(caption_);
  for (std::uint32_t id : {IDOK, ID_APPLY_NOW}) {
    if (Window* w = GetDlgItem(id)) w->ShowWindow(wizard_ ? SW_HIDE : SW_SHOW);
  }
  // Must follow the loop above, which shows Apply in any tabbed sheet.
  if (Window* apply = GetDlgItem(ID_APPLY_NOW); apply && (flags_ & PSH_NOAPPLYNOW)) {
    apply->ShowWindow(SW_HIDE);
  }
  if (Window* help = GetDlgItem(IDHELP)) {
    help->ShowWindow((flags_ & PSH_HASHELP) ? SW_SHOW : SW_HIDE);
  }
  for (std::uint32_t id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) {
    if (Window* w = GetDlgItem(id)) w->ShowWindow(wizard_ ? SW_SHOW : SW_HIDE);
  }
  // A wizard shows one page at a time without tabs.
  if (Window* tab = GetDlgItem(kTabId)) tab->ShowWindow(wizard_ ? SW_HIDE : SW_SHOW);
  if (auto* tab = Control<TabCtrl>(kTabId)) {
    // Cleared first because AddPage may already have added tabs, which would then appear twice.
    tab->DeleteAllItems();
    for (PropertyPage* p : pages_) {
      // A page not made yet is named by its template's caption, as it will name itself.
      if (p->GetCaption().empty() && p->GetTemplateId() != 0) {
        if (const auto layout = FindDialogLayout(p->GetTemplateId()))
          p->SetCaption(layout->caption);
      }
      tab->InsertItem(-1, p->GetCaption());
    }
  }
  if (!pages_.empty()) {
    // A start page out of range becomes page 0. If the chosen page cannot be activated, the first
    // one is tried. No page is being left yet, so check_kill is false.
    const int start = start_page_ >= 0 && start_page_ < GetPageCount() ? start_page_ : 0;
    if (!Activate(start, false) && start != 0) Activate(0, false);
  }
  return true;
}

// The active page must first pass its own check. The pages with a window are then applied in
// order, up to the first refusal; those before it have already been applied by then.
bool PropertySheet::Apply() {
  PropertyPage* current = GetActivePage();
  if (current && !current->OnKillActive()) return false;
  for (PropertyPage* p : pages_) {
    if (p->IsWindow() && !p->OnApply()) return false;
  }
  return true;
}

// Returns whether the action went through, so a refusal by a page and a button that does not suit
// the sheet's form both give false.
bool PropertySheet::PressSheetButton(std::uint32_t id) {
  PropertyPage* current = GetActivePage();
  switch (id) {
    case IDOK:
      if (wizard_ || !Apply()) return false;
      EndDialog(IDOK);
      return true;
    case ID_APPLY_NOW:
      if (wizard_ || (flags_ & PSH_NOAPPLYNOW) || !IsApplyEnabled()) return false;
      return Apply();
    case IDHELP:
      if (!(flags_ & PSH_HASHELP) || !current || !current->IsWindow()) return false;
      if (current->SendMessage(WM_COMMANDHELP, 0, 0) == 0) {
        // The page gives no help of its own: the application's for the page's template.
        ShowApplicationHelp(current->GetTemplateId(), current->GetHandle());
      }
      return true;
    case IDCANCEL:
      // The active page can refuse the cancel. After that the created pages are told, before the
      // sheet itself ends.
      if (current && !current->OnQueryCancel()) return false;
      for (PropertyPage* p : pages_) {
        if (p->IsWindow()) {
          p->OnReset();
          p->OnCancel();
        }
      }
      EndDialog(IDCANCEL);
      return true;
    case ID_WIZNEXT:
    case ID_WIZBACK: {
      if (!wizard_ || !current) return false;
      // The page answers 0 for the neighbouring page, -1 to stay, or the template id of the page
      // to go to.
      std::int64_t r = id == ID_WIZNEXT ? current->OnWizardNext() : current->OnWizardBack();
      if (r == -1) return false;
      int target = active_ + (id == ID_WIZNEXT ? 1 : -1);
      if (r != 0) {
        // An id that matches no page leaves -1, for which Activate finds no page and returns
        // false. Going back from the first page fails in the same way.
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i) {
          if (GetPage(i)->GetTemplateId() == static_cast<std::uint32_t>(r)) target = i;
        }
      }
      return Activate(target, true);
    }
    case ID_WIZFINISH:
      if (!wizard_ || !current) return false;
      // The page's data is saved before OnWizardFinish runs, so that function can rely on it.
      // DoModal then returns ID_WIZFINISH, not IDOK.
      if (!current->OnKillActive() || !current->OnWizardFinish()) return false;
      EndDialog(ID_WIZFINISH);
      return true;
    default:
      return false;
  }
}

bool PropertySheet::OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) {
  // The sheet's buttons are taken here before Dialog's own handling of IDOK and IDCANCEL, which
  // would end the sheet without consulting its pages.
  if (code == CN_COMMAND && (id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW || id == IDHELP ||
                             id == ID_WIZBACK || id == ID_WIZNEXT || id == ID_WIZFINISH)) {
    // A non-null info only asks whether the command has a handler, so nothing is pressed.
    if (!info) PressSheetButton(id);
    return true;
  }
  if (code == CN_NOTIFY && id == kTabId && extra) {
    auto* args = static_cast<NotifyArgs*>(extra);
    if (info) return true;
    if (args->header->code == TCN_SELCHANGING) {
      PropertyPage* current = GetActivePage();
      bool ok = !current || current->OnKillActive();
      // As in Win32, 1 stops the tab from changing and 0 allows it.
      if (args->result) *args->result = ok ? 0 : 1;
      return true;
    }
    if (args->header->code == TCN_SELCHANGE) {
      // The old page was asked during TCN_SELCHANGING, so it is not asked again; a second check
      // could repeat its error message.
      if (auto* tab = Control<TabCtrl>(kTabId)) Activate(tab->GetCurSel(), false);
      return true;
    }
  }
  return Dialog::OnCmdMsg(id, code, extra, info);
}

}  // namespace kt::ui
