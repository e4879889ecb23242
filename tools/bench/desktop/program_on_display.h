// The helpers of the benchmarks that drive the build's kinetra on the display from outside
// (bench_kinetra_pause, bench_kinetra_fullscreen): the program started as a child with its
// output in a file, its windows found by title, and rectangles of the screen read back from the
// X server. Include it last: the X11 headers define macros that other headers use as names.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/dynlib.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "x_screen.h"

extern char** environ;

namespace kt::bench {

using kinetra_testing::ScreenRect;
using kinetra_testing::ScreenRectOf;

inline double Now() { return kt::GetClock().MonotonicSeconds(); }

inline std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits (looking every `step_ms`) until the condition holds; false after `seconds`.
inline bool WaitFor(const std::function<bool()>& condition, double seconds, int step_ms = 2) {
  const double until = Now() + seconds;
  while (Now() < until) {
    if (condition()) return true;
    kt::GetClock().Sleep(static_cast<std::uint32_t>(step_ms));
  }
  return false;
}

// A scratch folder of its own under /tmp, named after `name`, removed with everything in it
// when the object goes; empty when none could be made.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A program of the build's folder, its output in a file; `home` replaces HOME (empty: kept).
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::filesystem::path& output, const std::string& home = "") {
    std::string path = (kt::ExecutableFolder() / program).string();
    std::vector<std::string> copy = args;
    std::vector<char*> argv{path.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!home.empty() && std::strncmp(*e, "HOME=", 5) == 0) continue;
      env_text.emplace_back(*e);
    }
    if (!home.empty()) env_text.push_back("HOME=" + home);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { End(SIGKILL, 0); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Sends the signal and waits up to `seconds` for the end (then kills it).
  void End(int signal_number, double seconds) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal_number);
    const double until = Now() + seconds;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Now() >= until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      kt::GetClock().Sleep(20);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

inline std::string TitleOf(Display* display, ::Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

inline bool IsShown(Display* display, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The first viewable window under `parent` (depth first) whose title the test accepts.
inline ::Window FindWindow(Display* display, ::Window parent,
                           const std::function<bool(const std::string&)>& accept) {
  ::Window root = 0, up = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (accept(TitleOf(display, children[i])) && IsShown(display, children[i])) {
      found = children[i];
    } else {
      found = FindWindow(display, children[i], accept);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// kinetra's main window: "Kinetra", or "demo.xml - Kinetra" once the scene is open.
inline bool IsMainWindowTitle(const std::string& t) {
  return t == "Kinetra" || (t.size() > 10 && t.compare(t.size() - 10, 10, " - Kinetra") == 0);
}

// One rectangle of the screen read back from the server, through shared memory where the server
// offers it.
class ScreenGrab {
 public:
  ScreenGrab(Display* display, const ScreenRect& rect) : display_(display), rect_(rect) {
    const int screen = DefaultScreen(display);
    if (XShmQueryExtension(display)) {
      image_ =
          XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                          ZPixmap, nullptr, &shm_, rect.width, rect.height);
    }
    if (image_ != nullptr) {
      shm_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
      shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
      shm_.readOnly = False;
      XShmAttach(display, &shm_);
      XSync(display, False);
      shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
  }
  ~ScreenGrab() {
    if (image_ != nullptr) {
      XShmDetach(display_, &shm_);
      XDestroyImage(image_);
      shmdt(shm_.shmaddr);
    } else if (plain_ != nullptr) {
      XDestroyImage(plain_);
    }
  }
  ScreenGrab(const ScreenGrab&) = delete;
  ScreenGrab& operator=(const ScreenGrab&) = delete;

  // Reads the rectangle again; the picture, or nullptr.
  XImage* Read() {
    if (image_ != nullptr) {
      return XShmGetImage(display_, DefaultRootWindow(display_), image_, rect_.x, rect_.y,
                          AllPlanes)
                 ? image_
                 : nullptr;
    }
    if (plain_ != nullptr) XDestroyImage(plain_);
    plain_ = XGetImage(display_, DefaultRootWindow(display_), rect_.x, rect_.y,
                       static_cast<unsigned>(rect_.width), static_cast<unsigned>(rect_.height),
                       AllPlanes, ZPixmap);
    return plain_;
  }
  // The last picture's bytes.
  std::vector<char> Bytes() const {
    const XImage* image = image_ != nullptr ? image_ : plain_;
    if (image == nullptr) return {};
    return std::vector<char>(image->data, image->data + image->bytes_per_line * image->height);
  }
  bool SharedMemory() const { return image_ != nullptr; }

 private:
  Display* display_;
  ScreenRect rect_;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  XImage* plain_ = nullptr;
};

// The whole screen as a PPM picture (for a failing run).
inline void WriteScreen(Display* display, const std::string& file) {
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return;
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                           static_cast<char>(pixel)};
      out.write(rgb, 3);
    }
  }
  XDestroyImage(image);
}

}  // namespace kt::bench
