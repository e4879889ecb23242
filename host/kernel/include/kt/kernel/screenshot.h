// Screenshots of the host's windows: a window's client area as the window system paints it (its
// visible children at their places, each drawing its own picture), written as a PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kt/ui/responder.h"
#include "kt/ui/types.h"

namespace kt::kernel {

// The document window the host shows: the first visible document frame (window class
// "VHCChildFrame") of the main window, else the first one; 0 when there is none.
kt::ui::Handle FindDocumentFrame();

// True when the document window shows views that draw (a visible surface window with its
// renderer), which the host waits for before it plays a user's first commands.
bool DocumentFrameShowsViews(kt::ui::Handle frame);

// Why a picture cannot be written to `file` ("is a folder", or the reason of the system call that
// failed, such as "No such file or directory"); nothing when a file can be created beside it.
// Tried by creating (and removing) a scratch file in its folder, as the picture will be written.
std::optional<std::string> FileWriteProblem(const std::filesystem::path& file);

// Paints the window (kt::ui::PaintWindow; a top-level window with its frame and caption,
// kt::ui::PaintWindowWithFrame) and writes it as a PNG file (the resource layer's EncodePng). The
// file is written under a temporary name beside it and moved into place, so a reader never sees
// half a file. False with the reason in *error (no window, an empty window, a file that cannot be
// written, with the system's reason).
bool WriteWindowPng(kt::ui::Handle window, const std::filesystem::path& file, std::string* error);

// The name of a numbered screenshot: the number before the extension ("shot.png", 40 ->
// "shot-40.png"; without an extension, "shot" -> "shot-40").
std::filesystem::path NumberedScreenshotPath(const std::filesystem::path& file,
                                             std::uint64_t number);

// Pictures of named windows (kinetra --screenshot-window NAME FILE). A name is a dialog template
// id ("6684"; also a page of a sheet: the sheet is written while the page shows), "main" (the
// host's main window with its menu bar, toolbar, panes, documents and status bar), one of
// "messagebox", "menu", "filedialog", "colordialog" (the next one shown), or a pane caption, a
// window text or a window class name ("Navigator", "Scene Information", "SysTreeView32"). Windows
// that are shown and answered while the program runs (modal dialogs, message boxes, menus, the
// file and colour dialogs) are written when they appear; the others when the run ends.
class WindowShots {
 public:
  void Add(const std::string& name, const std::filesystem::path& file);
  bool Empty() const { return shots_.empty(); }
  // A window appeared: `kind` is "dialog", "messagebox", "menu", "filedialog" or "colordialog".
  // False when a picture was due and could not be written (the reason in *error).
  bool OnShown(const std::string& kind, kt::ui::Handle window, std::string* error);
  // The pictures not taken yet, by pane caption, window text or class, or dialog template id;
  // false at the first one whose window is missing or cannot be written.
  bool TakeRemaining(std::string* error, bool quiet);
  std::vector<std::filesystem::path> Written() const { return written_; }

 private:
  struct Shot {
    std::string name;
    std::filesystem::path file;
    bool done = false;
  };
  std::vector<Shot> shots_;
  std::vector<std::filesystem::path> written_;
};

// The host's responder: the scripted answers of the command line, and the pictures of the
// windows named by WindowShots as each appears (before it is answered).
class ScreenshotResponder : public kt::ui::ScriptedResponder {
 public:
  explicit ScreenshotResponder(WindowShots& shots) : shots_(shots) {}
  int OnMessageBox(const kt::ui::MessageBoxRequest& request) override;
  std::optional<std::vector<std::string>> OnFileDialog(
      const kt::ui::FileDialogRequest& request) override;
  std::optional<kt::ui::ColorRef> OnChooseColor(const kt::ui::ColorRequest& request) override;
  std::uint32_t OnPopupMenu(const kt::ui::Menu& menu, const kt::ui::PopupRequest& request) override;
  void OnModalDialog(kt::ui::Dialog& dialog) override;
  // Whether every picture due so far was written.
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }

 private:
  void Shoot(const std::string& kind, kt::ui::Handle window);
  WindowShots& shots_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kt::kernel
