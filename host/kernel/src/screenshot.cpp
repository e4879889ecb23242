#include "kt/kernel/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "kt/kernel/host_frame.h"
#include "kt/res/resources.h"
#include "kt/ui/canvas.h"
#include "kt/ui/frame.h"
#include "kt/ui/window.h"

namespace kt::kernel {

namespace {

constexpr const char* kDocumentFrameClass = "VHCChildFrame";

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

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

std::optional<std::string> FileWriteProblem(const std::filesystem::path& file) {
  if (file.empty()) return std::string("no file name");
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) return std::string("is a folder");
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::string scratch = (folder / ".kinetra-write-check-XXXXXX").string();
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return std::string(std::strerror(errno));
  ::close(fd);
  ::unlink(scratch.c_str());
  return std::nullopt;
}

bool WriteWindowPng(kt::ui::Handle window, const std::filesystem::path& file,
                    std::string* error) {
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
  canvas.Create(client.Width(), client.Height(), kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE));
  if (!kt::ui::PaintWindow(window, canvas)) {
    SetError(error, "the window went away while it was painted");
    return false;
  }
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
  temporary += ".part" + std::to_string(getpid());
  {
    // The system's reason is kept for the user ("No such file or directory", "No space left").
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int problem = fd < 0 ? errno : 0;
    std::size_t written = 0;
    while (problem == 0 && written < png->size()) {
      const ssize_t n = ::write(fd, png->data() + written, png->size() - written);
      if (n < 0) {
        if (errno != EINTR) problem = errno;
      } else {
        written += static_cast<std::size_t>(n);
      }
    }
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

std::filesystem::path NumberedScreenshotPath(const std::filesystem::path& file,
                                             std::uint64_t number) {
  std::filesystem::path numbered = file.parent_path();
  numbered /= file.stem().string() + "-" + std::to_string(number) + file.extension().string();
  return numbered;
}

}  // namespace kt::kernel
