// The responder: whoever answers what a user would answer. Message boxes, file and folder
// choices, popup menus, drops and modal dialogs ask the current responder. Tests install a
// ScriptedResponder (queued answers and recorded requests); the stand-in host installs one
// that answers from its command line or with defaults; without any, DefaultResponder answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/types.h"

namespace kt::ui {

class Dialog;
class Menu;

struct MessageBoxRequest {
  Handle owner = 0;
  std::string text;
  std::string caption;
  std::uint32_t flags = 0;  // MB_*
  Handle window = 0;        // the message box's window while it is asked
};

// The buttons a message box of these flags offers, in order (IDOK, IDCANCEL, ...).
std::vector<int> MessageBoxButtons(std::uint32_t flags);
// The default button's id (MB_DEFBUTTON2/3 pick the second/third).
int MessageBoxDefault(std::uint32_t flags);

struct FileDialogRequest {
  bool open = true;  // false: save
  Handle owner = 0;
  std::string default_extension;
  std::string initial_name;
  std::uint32_t flags = 0;  // OFN_*
  std::string filter;       // "Text (*.txt)|*.txt||"
  std::string initial_folder;
  std::string title;
  Handle window = 0;  // the file dialog's window while it is asked
};

struct FolderRequest {
  Handle owner = 0;
  std::string title;
  std::string initial_folder;
  Handle window = 0;  // the folder dialog's window while it is asked
};

struct PopupRequest {
  Handle owner = 0;
  int x = 0;
  int y = 0;
  std::uint32_t flags = 0;
  Handle window = 0;  // the popup menu's window while it is asked
};

struct ColorRequest {
  Handle owner = 0;
  ColorRef initial = 0;
  Handle window = 0;  // the colour dialog's window while it is asked
};

// A running progress activity of the host's frame, whose Cancel the user may press.
struct ProgressRequest {
  std::int32_t activity = 0;
  std::int32_t position = 0;  // steps done
  std::int32_t count = 0;     // steps in all (0: not known)
  std::string text;
};

class Responder {
 public:
  virtual ~Responder() = default;
  // One of the box's buttons (an answer that is not one of them counts as the default).
  virtual int OnMessageBox(const MessageBoxRequest& request);
  // The chosen path(s); nullopt for Cancel.
  virtual std::optional<std::vector<std::string>> OnFileDialog(const FileDialogRequest& request);
  virtual std::optional<std::string> OnChooseFolder(const FolderRequest& request);
  // The chosen colour; nullopt for Cancel.
  virtual std::optional<ColorRef> OnChooseColor(const ColorRequest& request);
  // The chosen command id; 0 for none.
  virtual std::uint32_t OnPopupMenu(const Menu& menu, const PopupRequest& request);
  // Drives a modal dialog after its initialisation: fills controls, presses buttons. When the
  // dialog has not ended when this returns and nothing else will end it (no pending message,
  // no timer), the dialog ends with IDCANCEL.
  virtual void OnModalDialog(Dialog& dialog);
  // Whether the user pressed the Cancel of a running progress activity (asked while the work
  // goes on; no by default).
  virtual bool OnProgressCancel(const ProgressRequest& request);
};

// Answers with defaults: message boxes with their default button, file and folder choices and
// popups with Cancel / nothing, modal dialogs are left alone (they end with IDCANCEL unless
// they end themselves).
class DefaultResponder : public Responder {};

// Queued answers for tests, each queue consumed in order; an empty queue answers as the
// default responder. Every request is recorded.
class ScriptedResponder : public Responder {
 public:
  void QueueMessageBoxAnswer(int answer) { box_answers_.push_back(answer); }
  void QueueFileChoice(std::optional<std::vector<std::string>> paths) {
    file_answers_.push_back(std::move(paths));
  }
  void QueueFolderChoice(std::optional<std::string> folder) {
    folder_answers_.push_back(std::move(folder));
  }
  void QueuePopupChoice(std::uint32_t command) { popup_answers_.push_back(command); }
  void QueueColorChoice(std::optional<ColorRef> color) { color_answers_.push_back(color); }
  // Drivers of modal dialogs: by template id (0 matches any dialog), used once each in order.
  using DialogDriver = std::function<void(Dialog&)>;
  void QueueDialogDriver(std::uint32_t template_id, DialogDriver driver) {
    drivers_.push_back({template_id, std::move(driver)});
  }
  // Cancels the next progress activity that asks (of that id; 0: any) once it has done at
  // least `at_position` steps; used once.
  void QueueProgressCancel(std::int32_t activity = 0, std::int32_t at_position = 0) {
    progress_cancels_.push_back({activity, at_position});
  }

  // Queues answers given as "kind=value" texts, as a stand-in host reads them from its command
  // line: "messagebox=ok|cancel|yes|no|abort|retry|ignore|<number>", "file=<path>" (several
  // paths separated by '|'; "cancel" cancels), "folder=<path>" ("cancel" cancels),
  // "color=#rrggbb" ("cancel" cancels), "popup=<command id>", "dialog=[<template
  // id>:]<step>,<step>..." (a driver for the next modal dialog of that template, any dialog without
  // one; ';' separates steps too): each step in order as a user would do it: "<button>" presses a
  // button, one of ok, cancel, apply, back, next, finish (a property sheet's own buttons) or the
  // control id of a button anywhere in the dialog or its pages; "<id>=<text>" types into an edit;
  // "<id>#<n>" chooses item n of a combo or list box; the first refused step ends the driver with a
  // warning; "progress=cancel" presses the Cancel of the next progress activity that asks
  // ("progress=<id>:cancel": of that activity). Returns false with a reason at the first text it
  // does not understand (the answers before it stay queued).
  bool LoadAnswers(const std::vector<std::string>& answers, std::string* error = nullptr);

  int OnMessageBox(const MessageBoxRequest& request) override;
  std::optional<std::vector<std::string>> OnFileDialog(const FileDialogRequest& request) override;
  std::optional<std::string> OnChooseFolder(const FolderRequest& request) override;
  std::optional<ColorRef> OnChooseColor(const ColorRequest& request) override;
  std::uint32_t OnPopupMenu(const Menu& menu, const PopupRequest& request) override;
  void OnModalDialog(Dialog& dialog) override;
  bool OnProgressCancel(const ProgressRequest& request) override;

  std::vector<MessageBoxRequest> message_boxes;
  std::vector<FileDialogRequest> file_dialogs;
  std::vector<FolderRequest> folder_requests;
  std::vector<std::string> popup_menus;  // Menu::Dump() of each menu shown
  std::vector<PopupRequest> popup_requests;
  std::vector<std::uint32_t> modal_dialogs;  // template ids of the modal runs
  std::vector<ColorRequest> color_requests;
  std::vector<ProgressRequest> progress_requests;

 private:
  std::deque<int> box_answers_;
  std::deque<std::optional<std::vector<std::string>>> file_answers_;
  std::deque<std::optional<std::string>> folder_answers_;
  std::deque<std::uint32_t> popup_answers_;
  std::deque<std::optional<ColorRef>> color_answers_;
  std::deque<std::pair<std::uint32_t, DialogDriver>> drivers_;
  std::deque<std::pair<std::int32_t, std::int32_t>> progress_cancels_;
};

// The steps of a "dialog=" answer without its template id ("<step>,<step>..."), as a driver that
// runs them on a dialog as a user would (also on a modeless one, such as a pane's window);
// nothing, with a reason, for a text that is not a list of steps.
std::optional<ScriptedResponder::DialogDriver> ParseDialogSteps(const std::string& steps,
                                                                std::string* error = nullptr);

// The current responder (a DefaultResponder unless one is installed); not owned.
Responder& GetResponder();
void SetResponder(Responder* responder);

class ScopedResponder {
 public:
  explicit ScopedResponder(Responder& responder);
  ~ScopedResponder();
  ScopedResponder(const ScopedResponder&) = delete;
  ScopedResponder& operator=(const ScopedResponder&) = delete;

 private:
  Responder* previous_;
};

// ---- Message boxes, file and folder choice ------------------------------------------------

// Shows a message box (asks the responder); returns the pressed button's id.
int MessageBox(Handle owner, const std::string& text, const std::string& caption,
               std::uint32_t flags = MB_OK);

// File dialog flags (the usual OFN_ values).
constexpr std::uint32_t OFN_READONLY = 0x00000001;
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr std::uint32_t OFN_NOCHANGEDIR = 0x00000008;
constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x00000200;
constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr std::uint32_t OFN_EXPLORER = 0x00080000;

// A file open or save dialog answered by the responder.
class FileDialog {
 public:
  FileDialog(bool open, const std::string& default_extension = {},
             const std::string& initial_name = {}, std::uint32_t flags = 0,
             const std::string& filter = {}, Handle owner = 0);
  void SetInitialFolder(const std::string& folder) { request_.initial_folder = folder; }
  void SetTitle(const std::string& title) { request_.title = title; }
  // IDOK with a chosen path, else IDCANCEL. On save, the default extension is appended to a
  // name without extension.
  int DoModal();
  std::string GetPathName() const;
  std::string GetFileName() const;
  std::string GetFileExt() const;
  std::string GetFileTitle() const;
  const std::vector<std::string>& GetPathNames() const { return paths_; }
  const FileDialogRequest& request() const { return request_; }

 private:
  FileDialogRequest request_;
  std::vector<std::string> paths_;
};

// The colour dialog: the basic colours in a grid, the custom colours below it (kept for the
// process), a preview and the red, green and blue values. The responder answers it while its
// window is shown.
class ColorDialog {
 public:
  explicit ColorDialog(ColorRef initial = 0, Handle owner = 0) : initial_(initial), owner_(owner) {}
  // IDOK with the chosen colour, else IDCANCEL.
  int DoModal();
  ColorRef GetColor() const { return color_; }
  // The 16 custom colours (white until set).
  static std::vector<ColorRef>& CustomColors();

 private:
  ColorRef initial_;
  Handle owner_;
  ColorRef color_ = 0;
};

// The folder dialog: the prompt (`title`), a tree of the folders from "/" opened at the initial
// folder (the current one without it), the chosen folder's path in an edit that the user may
// type into (a relative path is taken under the selected folder), OK and Cancel. The responder
// answers while its window is shown; OK on a path that is no folder says so and keeps the dialog.
// The chosen folder; nullopt when cancelled.
std::optional<std::string> BrowseForFolder(Handle owner, const std::string& title,
                                           const std::string& initial_folder = {});

}  // namespace kt::ui
