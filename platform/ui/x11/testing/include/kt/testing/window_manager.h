// A window manager (openbox) on a display of a test's own, so that a display test runs as on a
// desktop: top-level windows reparented into frames with title bars, their requests to move and
// resize answered by the manager, the keyboard focus given by clicks. The manager runs with a
// home and configuration folders of its own (the user's settings play no part: it reads the
// system's default configuration or the one the test gives) and is ready once it has taken the
// screen (the root window names its check window, _NET_SUPPORTING_WM_CHECK, and that window names
// itself) and frames a window mapped after that. It ends with the object.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kt::testing {

class WindowManager {
 public:
  // Whether openbox is installed.
  static bool Available() { return std::system("command -v openbox >/dev/null 2>&1") == 0; }

  // A configuration of openbox's own default look and placement, whose mouse bindings are those
  // of the frame alone (the title bar moves and raises, the close button closes): a click into a
  // window reaches the program as it is, without the manager taking it first to focus and raise
  // the window (the program gives the focus itself).
  static constexpr const char* kFrameBindingsOnly = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

  // Starts openbox on the display (":N"); `folder` holds its home, configuration and log
  // ("openbox.log"). `configuration`: the text of its rc.xml (empty: the system's default).
  // Ready() tells whether it took the screen within `seconds`.
  WindowManager(const std::string& display_name, const std::filesystem::path& folder,
                const std::string& configuration = {}, int seconds = 30)
      : log_(folder / "openbox.log") {
    std::error_code error;
    std::filesystem::create_directories(folder / "config", error);
    std::filesystem::create_directories(folder / "cache", error);
    std::filesystem::create_directories(folder / "data", error);
    if (!configuration.empty()) {
      std::filesystem::create_directories(folder / "config" / "openbox", error);
      if (FILE* f = std::fopen((folder / "config" / "openbox" / "rc.xml").c_str(), "w")) {
        std::fwrite(configuration.data(), 1, configuration.size(), f);
        std::fclose(f);
      }
    }
    // The environment and the log's path are made before the fork: the child only opens the
    // log and executes (a test process has threads).
    std::vector<std::string> environment = {"DISPLAY=" + display_name, "HOME=" + folder.string(),
                                            "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                            "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                            "XDG_DATA_HOME=" + (folder / "data").string()};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (name != "DISPLAY" && name != "HOME" && name != "XDG_CONFIG_HOME" &&
          name != "XDG_CACHE_HOME" && name != "XDG_DATA_HOME" && name != "SESSION_MANAGER") {
        environment.push_back(text);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string log = log_.string();
    char program[] = "openbox";
    char no_session[] = "--sm-disable";
    char* argv[] = {program, no_session, nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execvpe("openbox", argv, envp.data());
      _exit(127);
    }
    if (pid_ < 0) return;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // A window of the test's own, mapped once the check window is there: the manager is ready
    // when it has framed that one. Its start-up goes on for a while after it named the check
    // window, and the request of a window mapped meanwhile may go unanswered (the window stays
    // unmapped): the probe asks again every quarter of a second.
    ::Window probe = 0;
    auto asked = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline && !ready_) {
      if (probe == 0 && HasTakenScreen(display)) {
        probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display, probe);
        XSync(display, False);
        asked = std::chrono::steady_clock::now();
      } else if (probe != 0 &&
                 std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(250)) {
        XMapWindow(display, probe);
        XSync(display, False);
        asked = std::chrono::steady_clock::now();
      }
      ready_ = probe != 0 && IsFramed(display, probe);
      if (!ready_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;  // it ended (another manager on the display, a bad configuration)
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (probe != 0) {
      XDestroyWindow(display, probe);
      XSync(display, False);
    }
    XCloseDisplay(display);
  }
  ~WindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Whether the manager runs and manages the screen.
  bool Ready() const { return ready_; }
  // What it wrote (for a failure's message).
  std::string Log() const {
    std::string text;
    if (FILE* f = std::fopen(log_.c_str(), "r")) {
      char buffer[4096];
      std::size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  // Whether the window lies in a window manager's frame (its parent is not the root) and is
  // mapped there.
  static bool IsFramed(Display* display, ::Window window) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) XFree(children);
    XWindowAttributes attributes{};
    return parent != root && XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }

  // The check window of the window manager that has taken the display's screen (it names
  // itself), 0 when none has.
  static ::Window CheckWindow(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window root = DefaultRootWindow(display);
    const ::Window on_root = WindowProperty(display, root, check);
    return on_root != 0 && WindowProperty(display, on_root, check) == on_root ? on_root : 0;
  }
  // Whether a window manager has taken the display's screen.
  static bool HasTakenScreen(Display* display) { return CheckWindow(display) != 0; }

 private:
  // A WINDOW property's value, 0 when there is none (or the window is gone).
  static ::Window WindowProperty(Display* display, ::Window window, Atom property) {
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
      value = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    XSync(display, False);
    XSetErrorHandler(previous);
    return value;
  }

  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace kt::testing
