// A run of kinetra: what the run has (its options, the answerer of questions, the display, the
// main window, the components, the scripted commands) and its phases: the host prepared, the
// components started, the project and scene opened, the idle loop, the orderly end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_runner.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/screenshot.h"
#include "kt/ui/responder.h"
#include "kt/ui/x11_presenter.h"
#include "options.h"
#include "quit.h"
#include "run_end.h"
#include "scene_editor_window.h"
#include "user_messages.h"

namespace kt::app {

// Runs kinetra with the arguments of its command line (without the program's name); the exit
// code: 0 when the run did what it was asked, 1 when not, 2 for bad arguments or files.
int RunKinetra(const std::vector<std::string>& arguments);

class Session {
 public:
  // `options` are checked (CheckBeforeStart).
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The whole run; its exit code.
  int Run();

 private:
  // The answers, the log, the host's services and settings, the display and the main window;
  // an exit code when the run cannot start.
  std::optional<int> PrepareHost();
  // Loads and starts the components; false (told) when one fails.
  bool StartComponents();
  // The project steps and the scene file; the exit code so far.
  int OpenWork();
  // The idle loop with the scripted commands, until the run's end or the user's.
  void RunLoop(RunState& state);
  // The pictures of the run's end; false when one was not written.
  bool WritePictures();
  // Keeps the user's settings for the next start; false (told) when they were not written.
  bool KeepUserData();
  // Undoes what PrepareHost installed; returns `exit_code`.
  int ShutDown(int exit_code);

  // The user asks to end the run: the scene window's close box, the main window's WM_CLOSE,
  // Ctrl+C or SIGTERM.
  bool CloseRequested() const;
  // The scene window on the display: the document frame, once there is one.
  void PresentSceneWindow();
  // A component's wait inside a call goes on (the host's wait handler); false: it should end.
  bool OnWait();
  // After a call that waited: how long, and what was drawn meanwhile (log level info).
  void EndWait();
  void OpenEditorWhenDue(double elapsed);

  Options options_;
  kt::kernel::WindowShots window_shots_;
  HostResponder responder_;
  std::optional<kt::ui::ScopedResponder> responder_scope_;
  int log_sink_ = -1;
  std::optional<UserMessages> user_messages_;
  bool print_variables_ = false;
  std::unique_ptr<kt::ui::X11Presenter> presenter_;
  std::filesystem::path user_data_file_;
  // Why the user's settings are not read or not kept (empty: they are).
  std::string settings_problem_;
  kt::kernel::HostFrame& frame_;
  bool operation_failed_ = false;

  // The end of a timed run (set when the run starts); whether the run is over (shutting down).
  std::optional<double> run_deadline_;
  bool ending_ = false;
  // While a component waits inside one of its calls (a data source asking its simulation), the
  // host keeps the scene drawn and watches for the user closing it; once closed, the wait may
  // go on only a moment longer.
  struct WaitState {
    std::optional<double> closing_since;
    double last_frame = -1e300;
    double started = 0.0;
    int frames = 0;
    bool active = false;
  } wait_;

  kt::kernel::ComponentHost host_;
  Quitting quitting_;
  std::optional<CommandRunner> commands_;
  // The scene window once the scene is open (0: none).
  kt::ui::Handle scene_window_ = 0;
  std::map<std::string, std::string> shown_variables_;
  // The scene editor opens once the scene window has built its panes (their first 250 ms).
  std::unique_ptr<SceneEditorWindow> editor_;
  bool editor_tried_ = true;
};

}  // namespace kt::app
