/*
 * Turns windows into PNG files, either while a scripted run shows them or afterwards by searching
 * for them by name. WindowShots holds the list of wanted pictures. ScreenshotResponder passes it
 * each box, menu or dialog through OnShown before the scripted answer is given, and TakeRemaining
 * looks for those still open. Both end in WriteWindowPng, which paints, encodes and then replaces
 * the target file through a temporary one. Each wanted picture is tried once, whether it succeeds
 * or fails.
 */
#include "kt/kernel/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "kt/base/text.h"
#include "kt/kernel/host_frame.h"
#include "kt/res/resources.h"
#include "kt/ui/canvas.h"
#include "kt/ui/dialog.h"
#include "kt/ui/frame.h"
#include "kt/ui/window.h"

namespace kt::kernel {

namespace {

constexpr const char* kDocumentFrameClass = "VHCChildFrame";

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

// Walks the main window's child frames in order and returns the first visible one. If all are
// hidden it falls back to the first found, and without a main window or a frame it returns 0.
kt::ui::Handle FindDocumentFrame() {
  const kt::ui::Handle main = HostFrame::Instance().MainWindowHandle();
  if (main == 0) return 0;
  kt::ui::Handle first = 0;
  for (kt::ui::Handle frame = kt::ui::FindWindowEx(main, 0, kDocumentFrameClass); frame != 0;
       frame = kt::ui::FindWindowEx(main, frame, kDocumentFrameClass)) {
    const kt::ui::Window* window = kt::ui::Window::FromHandle(frame);
    if (window != nullptr && window->IsWindowVisible()) return frame;
    if (first == 0) first = frame;
  }
  return first;
}

// Searches the tree below the frame for a surface that has a listener. A hidden window ends the
// search on its branch, so a surface under a hidden parent does not count.
bool DocumentFrameShowsViews(kt::ui::Handle frame) {
  const kt::ui::Window* window = kt::ui::Window::FromHandle(frame);
  if (window == nullptr || !window->IsWindowVisible()) return false;
  const auto* surface = dynamic_cast<const kt::ui::SurfaceWindow*>(window);
  if (surface != nullptr && surface->GetSurfaceListener() != nullptr) return true;
  for (const kt::ui::Handle child : window->GetChildren()) {
    if (DocumentFrameShowsViews(child)) return true;
  }
  return false;
}

// Returns the reason a file could not be written, or nothing when it could. It tests the folder
// rather than the file, because WriteWindowPng creates a new file beside the target and renames
// it. An existing target stays untouched.
std::optional<std::string> FileWriteProblem(const std::filesystem::path& file) {
  if (file.empty()) return std::string("no file name");
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) return std::string("is a folder");
  std::filesystem::path folder = file.parent_path();
  // A bare name such as "shot.png" has an empty parent path and means the current directory.
  if (folder.empty()) folder = ".";
  std::string scratch = (folder / ".kinetra-write-check-XXXXXX").string();
  // mkstemp replaces the six X in place, so scratch then holds the real name that unlink needs.
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return std::string(std::strerror(errno));
  ::close(fd);
  ::unlink(scratch.c_str());
  return std::nullopt;
}

// Paints the window, encodes the pixels and puts the file in place; on failure it returns false
// with the reason in error, which may be null. The target changes only at the final rename, so an
// earlier failure leaves an old picture as it was.
bool WriteWindowPng(kt::ui::Handle window, const std::filesystem::path& file, std::string* error) {
  kt::ui::Window* target = kt::ui::Window::FromHandle(window);
  if (target == nullptr) {
    SetError(error, "there is no window to take a picture of");
    return false;
  }
  const kt::ui::Rect client = target->GetClientRect();
  if (client.IsEmpty()) {
    SetError(error, "the window has no area");
    return false;
  }
  // The canvas and the image keep their memory for the next screenshot (user-interface thread
  // only): a series of screenshots does not fault fresh pages in for every picture.
  static kt::ui::Canvas canvas;
  static kt::res::Image image;
  // A child window is painted on a canvas prepared here in its client size. Any other window is
  // painted with its frame, and the size of that picture is known only after painting.
  const bool framed = (target->GetStyle() & kt::ui::WS_CHILD) == 0;
  if (!framed) {
    canvas.Create(client.Width(), client.Height(), kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  }
  if (!(framed ? kt::ui::PaintWindowWithFrame(window, canvas)
               : kt::ui::PaintWindow(window, canvas))) {
    SetError(error, "the window went away while it was painted");
    return false;
  }
  // The size comes from the canvas, not from client, because a framed picture need not have the
  // client area's size.
  image.width = canvas.Width();
  image.height = canvas.Height();
  image.rgba.assign(canvas.Pixels().begin(), canvas.Pixels().end());
  std::string reason;
  const std::optional<std::vector<std::uint8_t>> png = kt::res::EncodePng(image, &reason);
  if (!png) {
    SetError(error, reason);
    return false;
  }
  std::filesystem::path temporary = file;
  // The temporary file lies in the target's folder, so the rename stays within one directory. The
  // process id keeps two running programs apart: "shot.png" in process 812 is first written as
  // "shot.png.part812".
  temporary += ".part" + std::to_string(getpid());
  {
    // The system's reason is kept for the user ("No such file or directory", "No space left").
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // errno is copied at once because later calls may overwrite it.
    int problem = fd < 0 ? errno : 0;
    std::size_t written = 0;
    // write may take fewer bytes than offered. If 4096 of 10000 bytes were taken, the next call
    // offers the remaining 5904 from offset 4096.
    while (problem == 0 && written < png->size()) {
      const ssize_t n = ::write(fd, png->data() + written, png->size() - written);
      if (n < 0) {
        // An interrupted call leaves problem at 0, so the loop repeats it from the same offset.
        if (errno != EINTR) problem = errno;
      } else {
        written += static_cast<std::size_t>(n);
      }
    }
    // close can report a write error that came late, so its result counts too, but an earlier
    // problem is kept.
    if (fd >= 0 && ::close(fd) != 0 && problem == 0) problem = errno;
    if (problem != 0) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      SetError(error, "\"" + file.string() + "\" cannot be written: " + std::strerror(problem));
      return false;
    }
  }
  std::error_code moved;
  std::filesystem::rename(temporary, file, moved);
  if (moved) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    SetError(error, "\"" + file.string() + "\" cannot be written: " + moved.message());
    return false;
  }
  return true;
}

// Splits at the last dot: "/tmp/a/b.c.png" with 7 has the stem "b.c" and the extension ".png" and
// gives "/tmp/a/b.c-7.png".
std::filesystem::path NumberedScreenshotPath(const std::filesystem::path& file,
                                             std::uint64_t number) {
  std::filesystem::path numbered = file.parent_path();
  numbered /= file.stem().string() + "-" + std::to_string(number) + file.extension().string();
  return numbered;
}

// ---- Pictures of named windows ------------------------------------------------------------

namespace {

// Brings captions and wanted names to one form for comparison: without '&', trimmed and in lower
// case. " &Options..." becomes "options...". Both sides of a comparison must go through it.
std::string Plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '&') out.push_back(c);
  }
  return kt::ToLower(kt::Trim(out));
}

// The first window at or below `root` (depth first) that the test accepts.
kt::ui::Handle FindBelow(kt::ui::Handle root, const std::function<bool(kt::ui::Window&)>& test,
                         int depth = 0) {
  // The root has depth 0, so windows down to depth 64 are tested; the limit bounds the recursion.
  kt::ui::Window* window = kt::ui::Window::FromHandle(root);
  if (window == nullptr || depth > 64) return 0;
  if (test(*window)) return root;
  for (kt::ui::Handle child : window->GetChildren()) {
    if (const kt::ui::Handle found = FindBelow(child, test, depth + 1)) return found;
  }
  return 0;
}

// A hidden dialog with the right template is refused, so that the search goes on to a visible one.
bool IsDialogWithTemplate(kt::ui::Window& window, std::uint32_t id) {
  const auto* dialog = dynamic_cast<const kt::ui::Dialog*>(&window);
  return dialog != nullptr && dialog->GetTemplateId() == id && window.IsWindowVisible();
}

}  // namespace

void WindowShots::Add(const std::string& name, const std::filesystem::path& file) {
  shots_.push_back({name, file, false});
}

// Writes every open shot that the shown window matches, so two shots of one name both get their
// file. No match is a success; the first failed write ends the loop with false.
bool WindowShots::OnShown(const std::string& kind, kt::ui::Handle window, std::string* error) {
  for (Shot& shot : shots_) {
    if (shot.done || window == 0) continue;
    bool match = kt::EqualsIgnoreCase(shot.name, kind);
    if (!match && kind == "dialog") {
      // A name that parses as a number is compared with template ids alone; any other name is
      // compared with the window's title.
      if (const auto id = kt::ParseUInt32(shot.name)) {
        match = FindBelow(window, [&](kt::ui::Window& w) { return IsDialogWithTemplate(w, *id); });
      } else if (const kt::ui::Window* w = kt::ui::Window::FromHandle(window)) {
        match = Plain(w->GetWindowText()) == Plain(shot.name);
      }
    }
    if (!match) continue;
    // Marked before the write, so a failed shot is not tried again with a later window or by
    // TakeRemaining.
    shot.done = true;
    std::string reason;
    if (!WriteWindowPng(window, shot.file, &reason)) {
      if (error != nullptr) *error = "\"" + shot.file.string() + "\": " + reason;
      return false;
    }
    written_.push_back(shot.file);
  }
  return true;
}

// Looks for the shots that OnShown did not take: first the main window and the panes, then all
// top-level windows with their children. Unlike in OnShown, a name that matches nothing is an
// error and ends the run.
bool WindowShots::TakeRemaining(std::string* error, bool quiet) {
  for (Shot& shot : shots_) {
    if (shot.done) continue;
    shot.done = true;
    kt::ui::Handle found = 0;
    const std::string wanted = Plain(shot.name);
    // "main": the host's main window, with everything it holds.
    if (wanted == "main") found = HostFrame::Instance().MainWindowHandle();
    for (const PaneState& pane : HostFrame::Instance().Panes()) {
      // A pane is matched by the caption in its PaneState, not by its window's text; one without a
      // window is passed over.
      if (Plain(pane.caption) == wanted && pane.window != 0) {
        found = static_cast<kt::ui::Handle>(pane.window);
      }
    }
    const auto id = kt::ParseUInt32(shot.name);
    for (const kt::ui::Handle top : kt::ui::TopLevelWindows()) {
      if (found != 0) break;
      found = FindBelow(top, [&](kt::ui::Window& w) {
        if (id) return IsDialogWithTemplate(w, *id);
        return Plain(w.GetWindowText()) == wanted || Plain(w.GetClassName()) == wanted;
      });
    }
    if (found == 0) {
      if (error != nullptr) *error = "there is no window \"" + shot.name + "\"";
      return false;
    }
    std::string reason;
    if (!WriteWindowPng(found, shot.file, &reason)) {
      if (error != nullptr) *error = "\"" + shot.file.string() + "\": " + reason;
      return false;
    }
    written_.push_back(shot.file);
    if (!quiet) std::printf("screenshot %s written\n", shot.file.string().c_str());
  }
  return true;
}

// Keeps the first failure's text; later failures do not replace it, and later windows are still
// offered to the remaining shots.
void ScreenshotResponder::Shoot(const std::string& kind, kt::ui::Handle window) {
  if (shots_.Empty()) return;
  std::string error;
  if (!shots_.OnShown(kind, window, &error) && !failed_) {
    failed_ = true;
    error_ = error;
  }
}

// The picture comes before the base class's answer, and the other handlers keep the same order.
int ScreenshotResponder::OnMessageBox(const kt::ui::MessageBoxRequest& request) {
  Shoot("messagebox", request.window);
  return ScriptedResponder::OnMessageBox(request);
}

std::optional<std::vector<std::string>> ScreenshotResponder::OnFileDialog(
    const kt::ui::FileDialogRequest& request) {
  Shoot("filedialog", request.window);
  return ScriptedResponder::OnFileDialog(request);
}

std::optional<kt::ui::ColorRef> ScreenshotResponder::OnChooseColor(
    const kt::ui::ColorRequest& request) {
  Shoot("colordialog", request.window);
  return ScriptedResponder::OnChooseColor(request);
}

std::uint32_t ScreenshotResponder::OnPopupMenu(const kt::ui::Menu& menu,
                                               const kt::ui::PopupRequest& request) {
  Shoot("menu", request.window);
  return ScriptedResponder::OnPopupMenu(menu, request);
}

// "dialog" is the one kind for which OnShown also matches a template number or a title.
void ScreenshotResponder::OnModalDialog(kt::ui::Dialog& dialog) {
  Shoot("dialog", dialog.GetHandle());
  ScriptedResponder::OnModalDialog(dialog);
}

}  // namespace kt::kernel
