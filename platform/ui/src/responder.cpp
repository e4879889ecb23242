#include "kt/ui/responder.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common_dialogs.h"
#include "internal.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "kt/ui/input.h"
#include "kt/ui/menu.h"
#include "kt/ui/modal.h"

namespace kt::ui {

std::vector<int> MessageBoxButtons(std::uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int MessageBoxDefault(std::uint32_t flags) {
  auto buttons = MessageBoxButtons(flags);
  std::size_t index = 0;
  if (flags & MB_DEFBUTTON3) {
    index = 2;
  } else if (flags & MB_DEFBUTTON2) {
    index = 1;
  }
  return buttons[std::min(index, buttons.size() - 1)];
}

namespace {

// With a user at the display, a window that asks waits until the user ended it (or it went);
// false when there is no user.
bool WaitForUser(Handle window) {
  if (!HasModalLoop() || !IsWindow(window)) return false;
  RunModalLoop(window, [window] {
    const auto* dialog = dynamic_cast<const Dialog*>(Window::FromHandle(window));
    return dialog == nullptr || dialog->IsEnded();
  });
  return true;
}

// A question answered without a user: the default is taken and said.
void SayDefaultTaken(const std::string& question, const std::string& answer) {
  ReportDefaultAnswer(question, answer);
}

}  // namespace

int Responder::OnMessageBox(const MessageBoxRequest& request) {
  // The user's button is the box's result (MessageBox reads it from the window).
  if (!WaitForUser(request.window)) {
    SayDefaultTaken("message box \"" + request.text + "\"",
                    kt::Format("button %d taken", MessageBoxDefault(request.flags)));
  }
  return MessageBoxDefault(request.flags);
}

std::optional<std::vector<std::string>> Responder::OnFileDialog(const FileDialogRequest& request) {
  // A file the user accepted in the window answers it (RunFileDialog reads it).
  if (!WaitForUser(request.window)) {
    SayDefaultTaken(request.open ? "file to open" : "file to save", "cancelled");
  }
  return std::nullopt;
}

std::optional<std::string> Responder::OnChooseFolder(const FolderRequest& request) {
  // A folder the user accepted in the window answers it (RunFolderDialog reads it).
  if (!WaitForUser(request.window))
    SayDefaultTaken("folder \"" + request.title + "\"", "cancelled");
  return std::nullopt;
}

std::optional<ColorRef> Responder::OnChooseColor(const ColorRequest& request) {
  if (!WaitForUser(request.window)) SayDefaultTaken("colour", "cancelled");
  return std::nullopt;
}

std::uint32_t Responder::OnPopupMenu(const Menu&, const PopupRequest& request) {
  auto* popup = dynamic_cast<PopupMenuWindow*>(Window::FromHandle(request.window));
  if (popup == nullptr || !HasModalLoop()) {
    SayDefaultTaken("popup menu", "nothing chosen");
    return 0;
  }
  // The menu has the mouse until the user chose an item or dismissed it.
  const Handle window = request.window;
  const Handle capture_before = GetCapture();
  SetCapture(window);
  // The menu's owner stays enabled (and drawn as it was): the menu has the mouse anyway.
  RunPopupLoop(window, [window] { return !IsWindow(window) || IsPopupMenuDone(window); });
  if (GetCapture() == window) ReleaseCapture();
  if (capture_before != 0 && IsWindow(capture_before) && GetCapture() == 0) {
    SetCapture(capture_before);
  }
  return IsWindow(window) ? GetPopupMenuChoice(window) : 0;
}

void Responder::OnModalDialog(Dialog& dialog) {
  if (!WaitForUser(dialog.GetHandle())) {
    SayDefaultTaken(kt::Format("dialog %u", static_cast<unsigned>(dialog.GetTemplateId())),
                    "cancelled unless it ends itself");
  }
}

bool Responder::OnProgressCancel(const ProgressRequest&) { return false; }

namespace {

// The sheet and dialog buttons a "dialog=" answer may name instead of a control id.
constexpr std::pair<const char*, std::uint32_t> kDialogButtons[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"apply", ID_APPLY_NOW},
    {"back", ID_WIZBACK}, {"next", ID_WIZNEXT}, {"finish", ID_WIZFINISH}};

// One step of a dialog answer: press a button, type into an edit, or choose an item.
struct DialogStep {
  enum Kind { kPress, kType, kChoose } kind = kPress;
  std::uint32_t id = 0;
  std::string text;
  int item = 0;
};

// "<button>", "<id>=<text>" or "<id>#<item>", where a button is a name of kDialogButtons or a
// control id; nothing for anything else.
std::optional<DialogStep> ParseDialogStep(const std::string& text) {
  DialogStep step;
  const std::size_t mark = text.find_first_of("=#");
  const std::string head = kt::Trim(text.substr(0, mark));
  std::optional<std::uint32_t> id;
  if (mark == std::string::npos) {
    for (const auto& [name, button] : kDialogButtons) {
      if (kt::EqualsIgnoreCase(head, name)) id = button;
    }
  }
  if (!id) id = kt::ParseUInt32(head);
  if (!id || *id == 0 || *id > 0xFFFF) return std::nullopt;
  step.id = *id;
  if (mark == std::string::npos) return step;
  if (text[mark] == '=') {
    step.kind = DialogStep::kType;
    step.text = text.substr(mark + 1);
    return step;
  }
  const auto item = kt::ParseInt32(kt::Trim(text.substr(mark + 1)));
  if (!item || *item < 0) return std::nullopt;
  step.kind = DialogStep::kChoose;
  step.item = *item;
  return step;
}

// The first enabled, visible button of that control id below the window (depth first, in the
// order the windows were made): a button on a page of a sheet.
Button* FindButton(Handle window, std::uint32_t id, int depth = 0) {
  Window* parent = Window::FromHandle(window);
  if (parent == nullptr || depth > 32) return nullptr;
  for (const Handle child : parent->GetChildren()) {
    Window* control = Window::FromHandle(child);
    if (control == nullptr || !control->IsWindowVisible()) continue;
    if (auto* button = dynamic_cast<Button*>(control);
        button != nullptr && control->GetDlgCtrlID() == id && control->IsWindowEnabled()) {
      return button;
    }
    if (Button* inner = FindButton(child, id, depth + 1)) return inner;
  }
  return nullptr;
}

// The first visible control of that kind and id: the dialog's own, else one below it (depth
// first: a field on a page of a sheet).
template <typename T>
T* FindField(Dialog& dialog, std::uint32_t id) {
  if (T* own = dialog.Control<T>(id)) return own;
  std::function<T*(Handle, int)> below = [&](Handle window, int depth) -> T* {
    Window* parent = Window::FromHandle(window);
    if (parent == nullptr || depth > 32) return nullptr;
    for (const Handle child : parent->GetChildren()) {
      Window* control = Window::FromHandle(child);
      if (control == nullptr || !control->IsWindowVisible()) continue;
      if (auto* field = dynamic_cast<T*>(control);
          field != nullptr && control->GetDlgCtrlID() == id) {
        return field;
      }
      if (T* inner = below(child, depth + 1)) return inner;
    }
    return nullptr;
  };
  return below(dialog.GetHandle(), 0);
}

// Presses a button as a user would: a property sheet's own buttons on a sheet, else the
// dialog's button of that id, else a button of that id anywhere in the dialog (its pages).
bool PressDialogButton(Dialog& dialog, std::uint32_t id) {
  if (auto* sheet = dynamic_cast<PropertySheet*>(&dialog)) {
    const bool sheet_button = std::any_of(std::begin(kDialogButtons), std::end(kDialogButtons),
                                          [&](const auto& entry) { return entry.second == id; });
    if (sheet_button) return sheet->PressSheetButton(id);
  }
  if (dialog.PressButton(id)) return true;
  Button* button = FindButton(dialog.GetHandle(), id);
  return button != nullptr && button->Click();
}

// Runs the steps as a user would; stops once the dialog has ended or at the first step the
// dialog refuses (logged).
void RunDialogSteps(Dialog& dialog, const std::vector<DialogStep>& steps) {
  for (const DialogStep& step : steps) {
    if (!IsWindow(dialog.GetHandle())) return;
    bool done = false;
    switch (step.kind) {
      case DialogStep::kPress:
        done = PressDialogButton(dialog, step.id);
        break;
      case DialogStep::kType:
        if (auto* edit = FindField<Edit>(dialog, step.id)) {
          done = edit->UserType(step.text);
        } else if (auto* combo = FindField<ComboBox>(dialog, step.id)) {
          done = combo->UserType(step.text);
        }
        break;
      case DialogStep::kChoose:
        if (auto* combo = FindField<ComboBox>(dialog, step.id)) {
          done = combo->UserSelect(step.item);
        } else if (auto* list = FindField<ListBox>(dialog, step.id)) {
          done = list->UserClick(step.item);
        }
        break;
    }
    if (!done) {
      kt::Logf(kt::LogLevel::kWarning, "ui", "dialog %u: control %u refused the answer",
               static_cast<unsigned>(dialog.GetTemplateId()), static_cast<unsigned>(step.id));
      return;
    }
  }
}

// A list of steps separated by ',' or ';' (empty parts skipped); false at a step it does not
// understand.
bool ParseStepList(std::string list, std::vector<DialogStep>& steps) {
  std::replace(list.begin(), list.end(), ';', ',');
  for (const std::string& part : kt::Split(list, ',')) {
    if (kt::Trim(part).empty()) continue;
    auto step = ParseDialogStep(part);
    if (!step) return false;
    steps.push_back(*step);
  }
  return true;
}

}  // namespace

bool ScriptedResponder::LoadAnswers(const std::vector<std::string>& answers, std::string* error) {
  auto fail = [&](const std::string& text, const char* why) {
    if (error) *error = "answer \"" + text + "\": " + why;
    return false;
  };
  for (const std::string& text : answers) {
    auto eq = text.find('=');
    if (eq == std::string::npos) return fail(text, "expected kind=value");
    std::string kind = kt::ToLower(kt::Trim(text.substr(0, eq)));
    std::string value = kt::Trim(text.substr(eq + 1));
    if (kind == "messagebox") {
      static const std::pair<const char*, int> kNames[] = {
          {"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},      {"no", IDNO},
          {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};
      std::optional<int> answer;
      for (const auto& [name, id] : kNames) {
        if (kt::EqualsIgnoreCase(value, name)) answer = id;
      }
      if (!answer) answer = kt::ParseInt32(value);
      if (!answer) return fail(text, "unknown message box answer");
      QueueMessageBoxAnswer(*answer);
    } else if (kind == "file") {
      if (value.empty()) return fail(text, "empty path");
      if (kt::EqualsIgnoreCase(value, "cancel")) {
        QueueFileChoice(std::nullopt);
      } else {
        QueueFileChoice(kt::Split(value, '|'));
      }
    } else if (kind == "folder") {
      if (value.empty()) return fail(text, "empty path");
      QueueFolderChoice(kt::EqualsIgnoreCase(value, "cancel") ? std::nullopt
                                                              : std::optional<std::string>(value));
    } else if (kind == "color") {
      // "#rrggbb" or "cancel".
      if (kt::EqualsIgnoreCase(value, "cancel")) {
        QueueColorChoice(std::nullopt);
      } else {
        const std::string hex = !value.empty() && value[0] == '#' ? value.substr(1) : value;
        std::optional<std::uint32_t> digits;
        if (hex.size() == 6 &&
            hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
          digits = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        }
        if (!digits) return fail(text, "a colour is #rrggbb");
        QueueColorChoice(Rgb((*digits >> 16) & 0xFF, (*digits >> 8) & 0xFF, *digits & 0xFF));
      }
    } else if (kind == "popup") {
      auto id = kt::ParseUInt32(value);
      if (!id) return fail(text, "not a command id");
      QueuePopupChoice(*id);
    } else if (kind == "dialog") {
      // "[<template id>:]<step>,<step>..." (';' separates steps too).
      std::uint32_t template_id = 0;
      std::string list = value;
      const std::size_t colon = value.find(':');
      if (colon != std::string::npos && value.find_first_of("=#") > colon) {
        const auto id = kt::ParseUInt32(kt::Trim(value.substr(0, colon)));
        if (!id) return fail(text, "not a dialog template id");
        template_id = *id;
        list = value.substr(colon + 1);
      }
      std::vector<DialogStep> steps;
      if (!ParseStepList(list, steps)) {
        return fail(text, "a step is not a button, <id>=<text> or <id>#<item>");
      }
      if (steps.empty() && template_id == 0) return fail(text, "no dialog step");
      QueueDialogDriver(template_id, [steps](Dialog& dialog) { RunDialogSteps(dialog, steps); });
    } else if (kind == "progress") {
      // "cancel" or "<activity>:cancel".
      std::int32_t activity = 0;
      std::string answer = value;
      const std::size_t colon = value.find(':');
      if (colon != std::string::npos) {
        const auto id = kt::ParseInt32(kt::Trim(value.substr(0, colon)));
        if (!id) return fail(text, "not a progress activity id");
        activity = *id;
        answer = kt::Trim(value.substr(colon + 1));
      }
      if (!kt::EqualsIgnoreCase(answer, "cancel")) return fail(text, "unknown progress answer");
      QueueProgressCancel(activity, 0);
    } else {
      return fail(text, "unknown kind");
    }
  }
  return true;
}

int ScriptedResponder::OnMessageBox(const MessageBoxRequest& request) {
  message_boxes.push_back(request);
  if (box_answers_.empty()) return Responder::OnMessageBox(request);
  int answer = box_answers_.front();
  box_answers_.pop_front();
  return answer;
}

std::optional<std::vector<std::string>> ScriptedResponder::OnFileDialog(
    const FileDialogRequest& request) {
  file_dialogs.push_back(request);
  if (file_answers_.empty()) return Responder::OnFileDialog(request);
  auto answer = file_answers_.front();
  file_answers_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedResponder::OnChooseFolder(const FolderRequest& request) {
  folder_requests.push_back(request);
  if (folder_answers_.empty()) return Responder::OnChooseFolder(request);
  auto answer = folder_answers_.front();
  folder_answers_.pop_front();
  return answer;
}

std::optional<ColorRef> ScriptedResponder::OnChooseColor(const ColorRequest& request) {
  color_requests.push_back(request);
  if (color_answers_.empty()) return Responder::OnChooseColor(request);
  auto answer = color_answers_.front();
  color_answers_.pop_front();
  return answer;
}

std::uint32_t ScriptedResponder::OnPopupMenu(const Menu& menu, const PopupRequest& request) {
  popup_menus.push_back(menu.Dump());
  popup_requests.push_back(request);
  if (popup_answers_.empty()) return Responder::OnPopupMenu(menu, request);
  std::uint32_t answer = popup_answers_.front();
  popup_answers_.pop_front();
  return answer;
}

bool ScriptedResponder::OnProgressCancel(const ProgressRequest& request) {
  progress_requests.push_back(request);
  for (auto it = progress_cancels_.begin(); it != progress_cancels_.end(); ++it) {
    if ((it->first == 0 || it->first == request.activity) && request.position >= it->second) {
      progress_cancels_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<ScriptedResponder::DialogDriver> ParseDialogSteps(const std::string& text,
                                                                std::string* error) {
  std::vector<DialogStep> steps;
  if (!ParseStepList(text, steps) || steps.empty()) {
    if (error) *error = "\"" + text + "\": a step is not a button, <id>=<text> or <id>#<item>";
    return std::nullopt;
  }
  return ScriptedResponder::DialogDriver(
      [steps](Dialog& dialog) { RunDialogSteps(dialog, steps); });
}

void ScriptedResponder::OnModalDialog(Dialog& dialog) {
  modal_dialogs.push_back(dialog.GetTemplateId());
  for (auto it = drivers_.begin(); it != drivers_.end(); ++it) {
    if (it->first == 0 || it->first == dialog.GetTemplateId()) {
      DialogDriver driver = std::move(it->second);
      drivers_.erase(it);
      driver(dialog);
      return;
    }
  }
  Responder::OnModalDialog(dialog);
}

namespace {
DefaultResponder g_default_responder;
Responder* g_responder = nullptr;
}  // namespace

Responder& GetResponder() { return g_responder ? *g_responder : g_default_responder; }
void SetResponder(Responder* responder) { g_responder = responder; }

ScopedResponder::ScopedResponder(Responder& responder) : previous_(g_responder) {
  g_responder = &responder;
}
ScopedResponder::~ScopedResponder() { g_responder = previous_; }

int MessageBox(Handle owner, const std::string& text, const std::string& caption,
               std::uint32_t flags) {
  // The box is on screen while it is asked; the focus stays where it was.
  const Handle focus = GetFocus();
  // A box asked without an owner belongs to the window the user works in (the focus's
  // top-level window): that window waits for the answer, so the keyboard stays in the box
  // instead of going back to it (where "n" would answer nothing).
  if (owner == 0 && focus != 0) {
    if (Window* at = Window::FromHandle(focus)) {
      Window* top = at->GetTopLevelParent();
      if (top != nullptr && top->IsWindowVisible() && top->IsWindowEnabled()) {
        owner = top->GetHandle();
      }
    }
  }
  MessageBoxRequest request{owner, text, caption, flags};
  kt::Log(kt::LogLevel::kInfo, "ui", "message box: " + text);
  MessageBoxWindow window(text, caption, flags);
  if (window.CreateModeless(0, Window::FromHandle(owner))) {
    window.CenterWindow();
    window.ShowWindow(SW_SHOW);
    request.window = window.GetHandle();
  }
  int answer = GetResponder().OnMessageBox(request);
  // A user who pressed one of its buttons answered it.
  if (window.IsEnded() && answer == MessageBoxDefault(flags))
    answer = static_cast<int>(window.GetResult());
  if (window.IsWindow()) window.DestroyWindow();
  if (focus != 0 && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  auto buttons = MessageBoxButtons(flags);
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    answer = MessageBoxDefault(flags);
  }
  return answer;
}

FileDialog::FileDialog(bool open, const std::string& default_extension,
                       const std::string& initial_name, std::uint32_t flags,
                       const std::string& filter, Handle owner) {
  request_.open = open;
  request_.owner = owner;
  request_.default_extension = default_extension;
  request_.initial_name = initial_name;
  request_.flags = flags;
  request_.filter = filter;
}

int FileDialog::DoModal() {
  paths_.clear();
  auto answer = RunFileDialog(request_);
  if (!answer || answer->empty()) return IDCANCEL;
  paths_ = *answer;
  if (!(request_.flags & OFN_ALLOWMULTISELECT) && paths_.size() > 1) paths_.resize(1);
  if (!request_.open && !request_.default_extension.empty()) {
    std::string ext = request_.default_extension;
    while (!ext.empty() && (ext.front() == '*' || ext.front() == '.')) ext.erase(0, 1);
    for (auto& p : paths_) {
      if (!ext.empty() && std::filesystem::path(p).extension().empty()) p += "." + ext;
    }
  }
  return IDOK;
}

std::string FileDialog::GetPathName() const { return paths_.empty() ? std::string() : paths_[0]; }

std::string FileDialog::GetFileName() const {
  return std::filesystem::path(GetPathName()).filename().string();
}

std::string FileDialog::GetFileExt() const {
  std::string ext = std::filesystem::path(GetPathName()).extension().string();
  return ext.empty() ? ext : ext.substr(1);
}

std::string FileDialog::GetFileTitle() const {
  return std::filesystem::path(GetPathName()).stem().string();
}

std::optional<std::string> BrowseForFolder(Handle owner, const std::string& title,
                                           const std::string& initial_folder) {
  FolderRequest request{owner, title, initial_folder};
  return RunFolderDialog(request);
}

}  // namespace kt::ui
