// kinetra: the stand-in host application. Loads the components by ProgID, drives their life
// cycle, opens a scene configuration file, runs the idle loop and shuts the components down in
// order.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/base/io_watch.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/dispatch.h"
#include "kt/host/host.h"
#include "kt/host/scene_requests.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/main_frame.h"
#include "kt/kernel/projects.h"
#include "kt/kernel/screenshot.h"
#include "kt/ui/dialog.h"
#include "kt/ui/modal.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "kt/ui/x11_presenter.h"
#include "quit.h"
#include "scene_editor_window.h"
#include "terminal.h"
#include "user_messages.h"

namespace {

// Ctrl+C and SIGTERM end the run in order (the components are asked and shut down); a second
// one ends the program at once, with the signal's exit code.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int signal_number) {
  if (g_interrupted != 0) {
    static const char kText[] = "\nkinetra: interrupted again: ending at once\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    ::_exit(128 + signal_number);
  }
  g_interrupted = 1;
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Commands of the Scenorama component that the host uses to end a run whose data runs.
constexpr std::uint32_t kCommandStart = 38714;
constexpr std::uint32_t kCommandStop = 38715;
constexpr std::uint32_t kCommandStopReplay = 38747;

// How long a component's wait inside a call may go on once the user closes the program.
constexpr double kWaitGraceSeconds = 0.5;
// How often the scene is drawn while a component waits inside a call.
constexpr double kWaitFrameSeconds = 1.0 / 30.0;
// Longest time the first commands wait for the scene window's views.
constexpr double kViewsWaitSeconds = 5.0;
// How often the main window's status bar, toolbar states and property grid are read again.
constexpr double kFrameRefreshSeconds = 0.1;
// A line of progress at most this often when the output is no terminal.
constexpr double kProgressSeconds = 10.0;

constexpr const char* kHelpHint = "try \"kinetra --help\" for the options";

kt::app::Terminal& Out() { return kt::app::Terminal::Instance(); }

constexpr const char* kUsage =
    "usage: kinetra [options] [scene.xml]\n"
    "\n"
    "Runs the visualisation components under the stand-in host.\n"
    "\n"
    "options:\n"
    "  --scene FILE        open the scene configuration file (also as the last argument)\n"
    "  --cycles N          run N idle cycles, then shut down (while no simulation data\n"
    "                      runs, the component waits 50 ms in each cycle: 200 cycles take\n"
    "                      some 10 s)\n"
    "  --seconds S         run S seconds, then shut down\n"
    "                      (without --cycles and --seconds: until the main window is closed\n"
    "                      or the program is interrupted with Ctrl+C)\n"
    "  --offscreen         render into offscreen buffers (no window on the display)\n"
    "  --screenshot FILE   write the scene window as a PNG picture to FILE when the run ends,\n"
    "                      before shutdown (the window's client area: the visible panes and\n"
    "                      the split bars between them)\n"
    "  --screenshot-window NAME FILE\n"
    "                      write the window NAME as a PNG picture to FILE (repeatable): a dialog\n"
    "                      template id (a modal dialog or a sheet's page, as it appears), one of\n"
    "                      messagebox, menu, filedialog, colordialog (the next one shown), main\n"
    "                      (the main window: menu bar, toolbar, panes, scene window, status\n"
    "                      bar), or a pane caption, window text or class name (when the run\n"
    "                      ends)\n"
    "  --screenshot-every N\n"
    "                      also write one every N idle cycles, named with the cycle number\n"
    "                      before the extension (FILE shot.png: shot-100.png, shot-200.png...)\n"
    "  --max-fps N         draw the views at most N times a second (default 60; 0: no cap).\n"
    "                      Frames are drawn only when something changed.\n"
    "  --components LIST   ProgIDs to load, separated by commas\n"
    "                      (default Varnholt.Traitkeeper,Varnholt.Scenorama)\n"
    "  --command ID        send the menu command ID to the main window once the scene window\n"
    "                      shows its views, as a user would choose it (repeatable, sent in the\n"
    "                      given order; e.g. 38719 selects the second data source, 38714\n"
    "                      starts it). A command that is disabled when it is due is not sent;\n"
    "                      a command that fails (disabled, an error message, a start after\n"
    "                      which no data runs) makes the exit code 1\n"
    "  --scene-request T   once the scene is open, send the text T to the host's scene request\n"
    "                      service as a script does: the Scenorama component object's\n"
    "                      SceneManagement.SendSceneRequest(T), called by name (repeatable)\n"
    "  --pane TITLE:STEPS  act in the host pane whose title is string TITLE (6247 Motion\n"
    "                      Player) as a user would, in order with the commands: steps as in\n"
    "                      --answer dialog, e.g. 6247:6241#1 chooses the second entry of the\n"
    "                      Motion Player's source list, 6247:6242 presses its \"...\" button\n"
    "  --select ID         select the scene object with the id (e.g. a body's\n"
    "                      \"{6C0E...}\") in the host's selection, in order with the commands, as\n"
    "                      a click on its navigator item does: the property grid shows it\n"
    "  --pause S           send the commands that follow S seconds later (repeatable: the\n"
    "                      pauses add up; e.g. let a data source fill its buffer first)\n"
    "  --scene-editor      open the scene editor in the scene window once the scene is open\n"
    "                      (its edit view and overview replace the panes; see docs/host.md)\n"
    "  --setting NAME=V    set the host setting NAME to V before the components start\n"
    "                      (repeatable; e.g. Kinetra.MotionDataMemoryLimitMB=512, the most\n"
    "                      memory a motion data file may take)\n"
    "  --user-data S.K=V   store the value V under key K of the host's user data section S\n"
    "                      before the components start, as the host's stored settings would\n"
    "                      (repeatable; e.g. DataPointBufferSettings.NetworkIpAddress=127.0.0.1)\n"
    "\n"
    "projects (a project is a folder with the project file \"kinetra-project.xml\" and one\n"
    "sub-folder per experiment; see docs/host.md):\n"
    "  --project FOLDER    open the project in FOLDER and activate its active experiment\n"
    "  --new-project FOLDER\n"
    "                      create a project in FOLDER (which must not hold one yet) and open it\n"
    "  --experiment NAME   activate the experiment NAME of the project\n"
    "  --new-experiment NAME\n"
    "                      create the experiment NAME in the project and activate it; the\n"
    "                      new-experiment wizard runs and is answered with --answer\n"
    "  --import FILE.kxp   import a legacy experiment file into the project as a new\n"
    "                      experiment named after the file, and activate it\n"
    "  --save              save the project before the program ends\n"
    "                      (in the order: --new-project or --project, --import, --new-experiment,\n"
    "                      --experiment, the scene file, --command, the run, --save)\n"
    "  --answer KIND=VALUE answer the next question of that kind as a user would (repeatable,\n"
    "                      in order; an unanswered question waits for the user on the display,\n"
    "                      and with --offscreen takes its default answer, which is printed;\n"
    "                      dialogs are cancelled): messagebox=ok|cancel|yes|no|..., file=PATH (or\n"
    "                      cancel), folder=PATH, popup=ID, dialog=[TEMPLATE:]STEP,STEP...\n"
    "                      (the next dialog, or the next of that template id) where a step is\n"
    "                      ok, cancel, apply, back, next, finish or the id of a button (press\n"
    "                      it), ID=TEXT (type into an edit) or ID#N (choose item N), e.g.\n"
    "                      --answer dialog=6702,finish --answer file=examples/scenes/demo.xml\n"
    "                      chooses the source scene in the new-experiment wizard and finishes it\n"
    "\n"
    "  --log FILE          write the log to FILE as well (KT_LOG_LEVEL=debug|info|warning|\n"
    "                      error chooses what the log holds; default warning)\n"
    "  --variables         print the application variables (\"fps\", \"DaqPerSecond\",\n"
    "                      \"simulationDatapointInfo\") when they change (also at log level info)\n"
    "  --quiet             print no progress, results, status line or variables (the messages\n"
    "                      of the components and the problems are always printed)\n"
    "  --version           show the product name and version\n"
    "  --help              show this text\n"
    "\n"
    "Messages of the components (information, warnings, errors, questions with the answer\n"
    "taken) are printed as they happen. On a terminal a status line shows the data rate and the\n"
    "frame rate. Ctrl+C or the scene window's close box ends the run in order (running\n"
    "simulation data is stopped first); a second Ctrl+C ends the program at once.\n";

struct Options {
  std::string scene;
  bool scene_given = false;
  std::optional<std::uint32_t> cycles;
  std::optional<double> seconds;
  bool offscreen = false;
  std::string screenshot;
  std::uint32_t screenshot_every = 0;
  std::vector<std::pair<std::string, std::string>> window_shots;
  std::optional<std::int32_t> max_fps;
  std::vector<std::string> components = {"Varnholt.Traitkeeper", "Varnholt.Scenorama"};
  std::string log_file;
  bool quiet = false;
  bool variables = false;
  bool help = false;
  bool version = false;
  // Menu commands with the time after the scene's opening at which each is sent.
  struct Command {
    std::uint32_t id;  // 0: steps in a pane, or (pane 0) a selection
    double after_seconds;
    std::uint32_t pane = 0;
    std::string steps;  // the pane's steps, or the id of the object to select
  };
  std::vector<Command> commands;
  std::vector<std::string> scene_requests;
  double pause_seconds = 0.0;
  std::vector<std::string> answers;
  struct UserDataValue {
    std::string section, key, value;
  };
  std::vector<UserDataValue> user_data;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string project;
  bool new_project = false;
  std::string experiment;
  std::string new_experiment;
  std::string import_file;
  bool save = false;
  bool scene_editor = false;
};

// Runs the steps in the window of the host pane titled by string `title` (a dialog), as a user
// would; false when no such pane shows a dialog.
bool RunPaneSteps(std::uint32_t title, const std::string& steps) {
  for (const kt::kernel::PaneState& pane : kt::kernel::HostFrame::Instance().Panes()) {
    if (pane.title_id != static_cast<std::int32_t>(title)) continue;
    auto* dialog = dynamic_cast<kt::ui::Dialog*>(
        kt::ui::Window::FromHandle(static_cast<kt::ui::Handle>(pane.window)));
    const auto driver = kt::ui::ParseDialogSteps(steps);
    if (dialog == nullptr || !driver) return false;
    (*driver)(*dialog);
    return true;
  }
  return false;
}

// The scene requests of the command line, sent as a script sends them: the Scenorama component
// object's SceneManagement, then SendSceneRequest, each called by name. False (with a message)
// when the component or a call fails.
bool SendSceneRequests(const kt::kernel::ComponentHost& host, const Options& options) {
  kt::com::ComPtr<IDispatch> component;
  for (const auto& loaded : host.Components()) {
    if (loaded.prog_id == "Varnholt.Scenorama") component = loaded.object.As<IDispatch>();
  }
  if (!component) {
    Out().Problem("--scene-request needs the component Varnholt.Scenorama");
    return false;
  }
  try {
    const kt::com::Variant manager = kt::com::GetProperty(component.Get(), "SceneManagement");
    if (manager.AsDispatch() == nullptr) {
      Out().Problem("the component has no scene manager");
      return false;
    }
    for (const std::string& text : options.scene_requests) {
      kt::com::CallMethod(manager.AsDispatch(), "SendSceneRequest", {kt::com::Variant(text)});
    }
  } catch (const kt::com::ComError& error) {
    Out().Problem(std::string("the scene request failed: ") + error.what());
    return false;
  }
  return true;
}

// Parses the command line; an error text for bad arguments.
std::optional<std::string> Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--variables") {
      options.variables = true;
    } else if (arg == "--offscreen") {
      options.offscreen = true;
    } else if (arg == "--scene-editor") {
      options.scene_editor = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--save") {
      options.save = true;
    } else if (arg == "--project" || arg == "--new-project") {
      const std::optional<std::string> text = value(arg.c_str());
      if (!text || text->empty()) return arg + " needs a folder";
      if (!options.project.empty()) return "more than one project given";
      options.project = *text;
      options.new_project = arg == "--new-project";
    } else if (arg == "--experiment" || arg == "--new-experiment") {
      const std::optional<std::string> text = value(arg.c_str());
      if (!text || text->empty()) return arg + " needs an experiment name";
      std::string& target = arg == "--experiment" ? options.experiment : options.new_experiment;
      if (!target.empty()) return "more than one " + arg + " given";
      target = *text;
    } else if (arg == "--import") {
      const std::optional<std::string> text = value(arg.c_str());
      if (!text || text->empty()) return "--import needs a legacy experiment file (.kxp)";
      if (!options.import_file.empty()) return "more than one --import given";
      options.import_file = *text;
    } else if (arg == "--screenshot-window") {
      if (i + 2 >= argc) return "--screenshot-window needs a window name and a file name";
      const std::string name = argv[++i];
      const std::string file = argv[++i];
      if (name.empty() || file.empty()) {
        return "--screenshot-window needs a window name and a file name";
      }
      options.window_shots.push_back({name, file});
    } else if (arg == "--scene" || arg == "--cycles" || arg == "--seconds" ||
               arg == "--components" || arg == "--log" || arg == "--max-fps" ||
               arg == "--command" || arg == "--user-data" || arg == "--setting" ||
               arg == "--pause" || arg == "--pane" || arg == "--select" ||
               arg == "--scene-request" || arg == "--answer" || arg == "--screenshot" ||
               arg == "--screenshot-every") {
      const std::optional<std::string> text = value(arg.c_str());
      if (!text) return arg + " needs a value";
      if (arg == "--scene") {
        if (options.scene_given) return "more than one scene file given";
        options.scene = *text;
        options.scene_given = true;
      } else if (arg == "--cycles") {
        const auto cycles = kt::ParseUInt32(*text);
        if (!cycles || *cycles == 0)
          return "--cycles needs a positive whole number, not \"" + *text + "\"";
        options.cycles = *cycles;
      } else if (arg == "--seconds") {
        const auto seconds = kt::ParseDouble(*text);
        if (!seconds || !(*seconds > 0.0) || *seconds > 1e7) {
          return "--seconds needs a positive number, not \"" + *text + "\"";
        }
        options.seconds = *seconds;
      } else if (arg == "--screenshot") {
        if (text->empty()) return "--screenshot needs a file name";
        if (!options.screenshot.empty()) return "more than one --screenshot given";
        options.screenshot = *text;
      } else if (arg == "--screenshot-every") {
        const auto every = kt::ParseUInt32(*text);
        if (!every || *every == 0) {
          return "--screenshot-every needs a positive whole number, not \"" + *text + "\"";
        }
        options.screenshot_every = *every;
      } else if (arg == "--max-fps") {
        const auto fps = kt::ParseUInt32(*text);
        if (!fps || *fps > 1000) {
          return "--max-fps needs a whole number from 0 to 1000, not \"" + *text + "\"";
        }
        options.max_fps = static_cast<std::int32_t>(*fps);
      } else if (arg == "--components") {
        options.components.clear();
        for (const std::string& part : kt::Split(*text, ',')) {
          const std::string id = kt::Trim(part);
          if (!id.empty()) options.components.push_back(id);
        }
        if (options.components.empty()) return "--components needs at least one ProgID";
      } else if (arg == "--command") {
        const auto id = kt::ParseUInt32(*text);
        if (!id || *id == 0 || *id > 0xFFFF)
          return "--command needs a command id from 1 to 65535, not \"" + *text + "\"";
        options.commands.push_back({*id, options.pause_seconds, 0, {}});
      } else if (arg == "--pane") {
        const std::size_t colon = text->find(':');
        const auto pane =
            colon == std::string::npos ? std::nullopt : kt::ParseUInt32(text->substr(0, colon));
        std::string error;
        if (!pane || *pane == 0 || !kt::ui::ParseDialogSteps(text->substr(colon + 1), &error)) {
          return "--pane needs TITLE:STEPS (e.g. 6247:6241#1), not \"" + *text + "\"";
        }
        options.commands.push_back({0, options.pause_seconds, *pane, text->substr(colon + 1)});
      } else if (arg == "--select") {
        if (kt::Trim(*text).empty()) return "--select needs a scene object's id";
        options.commands.push_back({0, options.pause_seconds, 0, kt::Trim(*text)});
      } else if (arg == "--scene-request") {
        options.scene_requests.push_back(*text);
      } else if (arg == "--pause") {
        const auto seconds = kt::ParseDouble(*text);
        if (!seconds || !(*seconds >= 0.0) || *seconds > 1e6) {
          return "--pause needs a number of seconds, not \"" + *text + "\"";
        }
        options.pause_seconds += *seconds;
      } else if (arg == "--answer") {
        kt::ui::ScriptedResponder check;
        std::string error;
        if (!check.LoadAnswers({*text}, &error)) return "--answer: " + error;
        options.answers.push_back(*text);
      } else if (arg == "--setting") {
        const std::size_t equals = text->find('=');
        if (equals == std::string::npos || equals == 0) {
          return "--setting needs NAME=VALUE, not \"" + *text + "\"";
        }
        options.settings.emplace_back(text->substr(0, equals), text->substr(equals + 1));
      } else if (arg == "--user-data") {
        const std::size_t dot = text->find('.');
        const std::size_t equals = text->find('=');
        if (dot == std::string::npos || equals == std::string::npos || dot == 0 ||
            equals < dot + 2) {
          return "--user-data needs SECTION.KEY=VALUE, not \"" + *text + "\"";
        }
        options.user_data.push_back({text->substr(0, dot), text->substr(dot + 1, equals - dot - 1),
                                     text->substr(equals + 1)});
      } else {
        options.log_file = *text;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (!options.scene_given) {
      options.scene = arg;
      options.scene_given = true;
    } else {
      return "more than one scene file given";
    }
  }
  if (options.screenshot_every != 0 && options.screenshot.empty()) {
    return "--screenshot-every needs --screenshot FILE (the name of the pictures)";
  }
  if (options.project.empty()) {
    for (const auto& [given, name] :
         {std::pair<bool, const char*>{!options.experiment.empty(), "--experiment"},
          {!options.new_experiment.empty(), "--new-experiment"},
          {!options.import_file.empty(), "--import"},
          {options.save, "--save"}}) {
      if (given) return std::string(name) + " needs a project (--project or --new-project)";
    }
  }
  return std::nullopt;
}

// Why a file-system query about `path` failed, in words (the common cases short and plain).
std::string Reason(const std::error_code& error) {
  if (error == std::errc::filename_too_long) return "name too long";
  if (error == std::errc::too_many_symbolic_link_levels) {
    return "too many levels of symbolic links";
  }
  if (error == std::errc::no_such_file_or_directory) return "does not exist";
  if (error == std::errc::permission_denied) return "permission denied";
  if (error == std::errc::not_a_directory) return "a part of the path is not a folder";
  return error.message();
}

// Checks the scene argument without throwing; the text of the problem, or nothing.
std::optional<std::string> CheckScenePath(const std::string& scene) {
  if (scene.empty()) return std::string("the scene file name is empty");
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(scene, error);
  if (error) return "scene file \"" + scene + "\": " + Reason(error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "scene file \"" + scene + "\" does not exist";
  }
  if (status.type() == std::filesystem::file_type::directory) {
    return "scene file \"" + scene + "\": is a directory";
  }
  if (status.type() != std::filesystem::file_type::regular) {
    return "scene file \"" + scene + "\": is not a regular file";
  }
  return std::nullopt;
}

// Checks the project folder argument without throwing: an existing project for --project, a
// folder that may become one for --new-project. The text of the problem, or nothing.
std::optional<std::string> CheckProjectFolder(const std::string& folder, bool create) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return "project folder \"" + folder + "\": " + Reason(error);
  }
  const bool exists = status.type() != std::filesystem::file_type::not_found;
  if (exists && status.type() != std::filesystem::file_type::directory) {
    return "project folder \"" + folder + "\": is not a folder";
  }
  const std::filesystem::path file = std::filesystem::path(folder) / kt::kernel::kProjectFileName;
  const bool has_project = exists && std::filesystem::is_regular_file(file, error);
  if (create && has_project) return "\"" + folder + "\" holds a project already";
  if (!create && !exists) return "project folder \"" + folder + "\" does not exist";
  if (!create && !has_project) {
    return "\"" + folder + "\" is not a project folder (no " + kt::kernel::kProjectFileName + ")";
  }
  return std::nullopt;
}

// Checks the legacy experiment file argument without throwing.
std::optional<std::string> CheckImportFile(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) return "legacy experiment file \"" + file + "\": " + Reason(error);
  if (status.type() != std::filesystem::file_type::regular) {
    return "legacy experiment file \"" + file + "\": is not a regular file";
  }
  if (!kt::HasExtension(file, ".kxp")) {
    return "legacy experiment file \"" + file + "\": the name does not end in \".kxp\"";
  }
  return std::nullopt;
}

// The project steps of the command line, in their order; false (with a message) at the first
// that fails.
bool RunProjectSteps(const Options& options) {
  kt::kernel::ProjectManagerControl& projects = kt::kernel::Projects();
  const auto report = [&](HRESULT result, const std::string& what) {
    if (SUCCEEDED(result)) {
      Out().Progress(what);
      return true;
    }
    Out().Problem(kt::Format("failed: %s (0x%08X)", what.c_str(), static_cast<unsigned>(result)));
    return false;
  };
  std::error_code error;
  std::string folder =
      std::filesystem::absolute(options.project, error).lexically_normal().string();
  if (error) folder = options.project;
  if (options.new_project) {
    if (!report(projects.CreateProject(folder), "project " + folder + " created")) return false;
  } else {
    const HRESULT opened = projects.OpenProjectFolder(folder);
    if (!report(opened, "project " + folder + " opened")) return false;
    if (opened == S_FALSE) {
      Out().Problem("the experiment " + projects.ActiveExperimentName() +
                    " could not be activated");
      return false;
    }
  }
  if (!options.import_file.empty()) {
    std::string file =
        std::filesystem::absolute(options.import_file, error).lexically_normal().string();
    if (error) file = options.import_file;
    const HRESULT imported = projects.ImportLegacyExperiment(file);
    if (!report(imported,
                "experiment " + projects.ActiveExperimentName() + " imported from " + file)) {
      return false;
    }
  }
  if (!options.new_experiment.empty()) {
    const HRESULT created = projects.CreateExperiment(options.new_experiment);
    if (created == E_ABORT) {
      Out().Problem(
          "the new-experiment wizard was cancelled (finish it with --answer dialog=finish)");
      return false;
    }
    if (!report(created, "experiment " + options.new_experiment + " created")) return false;
  }
  if (!options.experiment.empty() && !report(projects.ActivateExperiment(options.experiment),
                                             "experiment " + options.experiment + " activated")) {
    return false;
  }
  if (!projects.ActiveExperimentName().empty()) {
    Out().Progress("active experiment " + projects.ActiveExperimentName());
  }
  return true;
}

// The resource library of a component: "<Name>RCU_Eng.dll" for "Maker.<Name>".
std::string ResourceLibraryOf(const std::string& prog_id) {
  if (prog_id != "Varnholt.Scenorama") return {};
  return "ScenoramaRCU_Eng.dll";
}

// The process's resident and peak memory ("resident 581 MB, peak 1320 MB"), for the log of
// long commands (Linux; empty elsewhere).
std::string MemoryNote() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return {};
  long resident = -1, peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    std::sscanf(line, "VmRSS: %ld", &resident);
    std::sscanf(line, "VmHWM: %ld", &peak);
  }
  std::fclose(status);
  if (resident < 0 || peak < 0) return {};
  return kt::Format("resident %ld MB, peak %ld MB", resident / 1024, peak / 1024);
}

// The CPU time the calling thread has used (what a command costs, whatever else the machine
// runs).
double ThreadCpuSeconds() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Prints application variables that changed since the last call.
void PrintChangedVariables(std::map<std::string, std::string>& shown) {
  for (const char* name :
       {"fps", "DaqPerSecond", "simulationDatapointInfo", "simulationDataLoss"}) {
    const auto value = kt::host::ApplicationVariables::Instance().Get(name);
    if (!value) continue;
    auto it = shown.find(name);
    if (it != shown.end() && it->second == *value) continue;
    shown[name] = *value;
    Out().Progress(kt::Format("variable %s = \"%s\"", name, value->c_str()));
  }
}

// The status line: the run's time (and cycles), the data rate and the frame rate.
std::string StatusText(double elapsed, std::uint32_t cycles, const Options& options) {
  std::string text = kt::Format("%.0f s", elapsed);
  if (options.cycles) text += kt::Format(", cycle %u of %u", cycles, *options.cycles);
  const auto& variables = kt::host::ApplicationVariables::Instance();
  const std::string daq = variables.Get("DaqPerSecond").value_or("");
  const std::string fps = variables.Get("fps").value_or("");
  if (!daq.empty()) text += " | " + daq;
  if (!fps.empty()) text += " | " + fps + " fps";
  return text;
}

// True when the command's menu entry is enabled (the components' update handlers decide; a
// command without one counts as enabled).
bool IsCommandEnabled(kt::kernel::HostFrame& frame, std::uint32_t id) {
  if (frame.MainWindow() == nullptr) return false;
  kt::ui::CmdUI ui(id);
  ui.DoUpdate(*frame.MainWindow(), false);
  return ui.enabled.value_or(true);
}

// Stops the simulation data and its replay (the commands that are enabled).
void StopTheData(kt::kernel::HostFrame& frame) {
  for (const std::uint32_t stop : {kCommandStop, kCommandStopReplay}) {
    if (!IsCommandEnabled(frame, stop)) continue;
    Out().Notice(kt::Format("stopping the simulation data to close (command %u)", stop));
    frame.SendCommand(stop);
  }
}

// The product name (from the product-name library) and the version.
std::string ProductAndVersion() {
  std::string name = "Kinetra";
  kt::DynamicLibrary library;
  if (library.Load("KinetraVer.dll", kt::ExecutableFolder())) {
    if (auto get_name = library.Function<const wchar_t* (*)()>("VhGetAppName")) {
      if (const wchar_t* wide = get_name()) {
        std::string narrow;
        for (; *wide != 0; ++wide) narrow += static_cast<char>(*wide < 128 ? *wide : '?');
        if (!narrow.empty()) name = narrow;
      }
    }
  }
  return name + " " + KT_PRODUCT_VERSION;
}

// Writes the scene window to `file`; false (with a message) when it cannot be written.
bool WriteScreenshot(const std::filesystem::path& file, bool quiet) {
  std::string error;
  const kt::ui::Handle window = kt::kernel::FindDocumentFrame();
  if (window == 0) {
    error = "there is no scene window";
  } else if (kt::kernel::WriteWindowPng(window, file, &error)) {
    if (!quiet) Out().Progress("screenshot " + file.string() + " written");
    return true;
  }
  Out().Problem("the screenshot \"" + file.string() + "\" was not written: " + error);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto error = Parse(argc, argv, options)) {
    Out().Problem(*error);
    std::fprintf(stderr, "%s\n", kHelpHint);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", ProductAndVersion().c_str());
    return 0;
  }
  Out().SetQuiet(options.quiet);
  // From here on an interrupt (also one during start-up) ends the run in order.
  InstallInterruptHandlers();
  // Every file-system query at the program's edge is non-throwing: a bad path is reported with
  // its reason, never an abort.
  if (options.scene_given) {
    if (const auto problem = CheckScenePath(options.scene)) {
      Out().Problem(*problem);
      return 2;
    }
  }
  if (!options.project.empty()) {
    if (const auto problem = CheckProjectFolder(options.project, options.new_project)) {
      Out().Problem(*problem);
      return 2;
    }
  }
  if (!options.import_file.empty()) {
    if (const auto problem = CheckImportFile(options.import_file)) {
      Out().Problem(*problem);
      return 2;
    }
  }
  // A picture that cannot be written is found before the run, not at its end.
  if (!options.screenshot.empty()) {
    if (const auto problem = kt::kernel::FileWriteProblem(options.screenshot)) {
      Out().Problem("the screenshot \"" + options.screenshot + "\" cannot be written: " + *problem);
      return 2;
    }
  }
  // What a user would answer: the --answer texts in order, then the defaults.
  kt::kernel::WindowShots window_shots;
  for (const auto& [name, file] : options.window_shots) window_shots.Add(name, file);
  kt::app::HostResponder responder(Out(), window_shots);
  {
    std::string problem;
    if (!responder.LoadAnswers(options.answers, &problem)) {
      Out().Problem("--answer: " + problem);
      std::fprintf(stderr, "%s\n", kHelpHint);
      return 2;
    }
  }
  kt::ui::ScopedResponder responder_scope(responder);
  if (!options.log_file.empty() && !kt::SetLogFile(options.log_file)) {
    Out().Problem("cannot write the log file \"" + options.log_file + "\"");
    return 2;
  }
  kt::SetLogToStderr(false);
  // The components' messages are printed by the message service's listener; the log's own
  // warnings and errors are printed as they come.
  const int log_sink =
      kt::AddLogSink([](kt::LogLevel level, std::string_view category, std::string_view text) {
        if (category == "message" || level < kt::LogLevel::kWarning) return;
        Out().Notice(std::string(category) + ": " + std::string(text));
      });
  kt::app::UserMessages user_messages(Out(), responder);
  // The texts the automation hands to the host's scene request service.
  kt::host::SetSceneRequestListener([](const std::string& text) {
    Out().Progress(std::string(kt::host::kSceneRequestLogCategory) + ": " + text);
  });
  const bool print_variables =
      !options.quiet && (options.variables || kt::GetLogLevel() <= kt::LogLevel::kInfo);

  // With a display the scene window is a window on it; without one, only --offscreen runs (and
  // nothing touches OpenGL before this check).
  std::unique_ptr<kt::ui::X11Presenter> presenter;
  if (!options.offscreen) {
    std::string problem;
    presenter = kt::ui::X11Presenter::Open("", &problem);
    if (!presenter) {
      Out().Problem(problem +
                    ": the scene window cannot be shown; use --offscreen to render without a "
                    "display");
      kt::RemoveLogSink(log_sink);
      return 1;
    }
  }

  kt::host::RegisterHostClasses();
  // Message texts: a component's own string table has the texts of the ids in its range (from
  // 6200); the host's catalogue has the others.
  kt::host::SetMessageTextSource([](std::int32_t id) -> std::optional<std::string> {
    if (id < 6200) return std::nullopt;
    return kt::ui::LoadString(static_cast<std::uint32_t>(id));
  });
  for (const auto& entry : options.user_data) {
    kt::host::UserDataStore::Instance().SectionFor(entry.section)[entry.key] =
        kt::com::Variant(entry.value);
  }
  // Host settings of the command line: a whole number is stored as one, anything else as text.
  for (const auto& [name, value] : options.settings) {
    if (const auto number = kt::ParseInt32(value)) {
      kt::host::Settings::Instance().SetInt(name, *number);
    } else {
      kt::host::Settings::Instance().Set(name, kt::com::Variant(value));
    }
  }
  if (options.offscreen) {
    // The components read the host's offscreen setting when they connect.
    kt::host::Settings::Instance().SetInt("Kinetra.OffscreenRendering", 1);
  }
  if (options.max_fps) {
    kt::host::Settings::Instance().SetInt("Kinetra.MaxFramesPerSecond", *options.max_fps);
  }
  // The host's settings folders (the components keep their scratch copies there) exist before
  // any component starts; one that cannot be made is reported, and the commands that need it
  // say so when they are used.
  for (const std::string& problem : kt::host::CreateHostFolders()) Out().Problem(problem);
  kt::kernel::HostFrame& frame = kt::kernel::HostFrame::Instance();
  // The panes the user showed and the sizes they left are kept per user; an offscreen run (a
  // script) uses the host's default layout and stores nothing, so its pictures do not depend on
  // the user's desktop.
  if (!options.offscreen) frame.SetLayoutFile(kt::kernel::FrameSettingsPath());
  if (!frame.Create("Kinetra")) {
    Out().Problem("the main window cannot be created");
    kt::RemoveLogSink(log_sink);
    return 1;
  }
  // The owner of dialogs that name none (disabled while they run, their X11 windows transient
  // for it).
  kt::ui::SetMainWindow(frame.MainWindowHandle());
  kt::kernel::InstallDefaultAccelerators();
  // The stand-in host has no help viewer: a help request is printed.
  kt::kernel::SetHelpPresenter([](std::uint32_t topic, kt::ui::Handle) {
    Out().Progress(kt::Format("help topic %u", topic));
  });
  // Long operations show their progress on the terminal (every tenth of the way).
  kt::kernel::SetProgressPresenter([](const kt::kernel::ProgressReport& report) {
    if (report.count <= 0 || report.text.empty()) return;
    const bool tenth = report.step * 10 / report.count != (report.step - 1) * 10 / report.count;
    if (!report.finished && report.step != 0 && !tenth) return;
    Out().Progress(kt::Format("progress %s: %d of %d%s", report.text.c_str(), report.step,
                              report.count, report.finished ? ", done" : ""));
  });
  // An operation that was asked for and gave nothing (an export that wrote no file) ends the run
  // with a failing exit code.
  bool operation_failed = false;
  kt::kernel::SetFailurePresenter([&operation_failed](const std::string& reason) {
    operation_failed = true;
    Out().Problem(reason);
  });
  kt::ui::X11Presenter* const on_display = presenter.get();
  kt::host::SetMessagePump([on_display] {
    // The display's events first: they become messages of the window system's queue; what the
    // messages changed is on the display at once.
    const int events = on_display != nullptr ? on_display->Poll() : 0;
    const int messages = kt::ui::PumpMessages();
    if (on_display != nullptr && messages > 0) on_display->Update();
    return events + messages + kt::PollIoWatches();
  });
  // The defaults taken for questions nobody answered are printed.
  kt::ui::SetDefaultAnswerListener([](const std::string& question, const std::string& answer) {
    Out().Notice("answer: " + question + ": no answer given, " + answer);
  });
  if (on_display != nullptr) {
    // Every window of the program is a window on the display, and a user is there to answer:
    // a question without a scripted answer waits for the user while the idle work (data step,
    // views) goes on.
    on_display->ShowTopLevelWindows(true);
    kt::ui::SetModalLoop([] {
      if (g_interrupted != 0) kt::ui::PostQuitMessage(0);
      kt::host::RunIdleCycles(1);
    });
  }
  // The scene window on the display: the document frame, once there is one.
  const auto present_scene_window = [on_display] {
    if (on_display == nullptr || on_display->GetPresented() != 0) return;
    if (const kt::ui::Handle scene_window = kt::kernel::FindDocumentFrame()) {
      on_display->Present(scene_window);
    }
  };
  // The user asks to end the run: the scene window's close box, the main window's WM_CLOSE,
  // Ctrl+C or SIGTERM.
  const auto close_requested = [&] {
    return g_interrupted != 0 || (presenter && presenter->CloseRequested()) ||
           (frame.MainWindow() != nullptr && frame.MainWindow()->CloseRequested());
  };

  kt::Clock& clock = kt::GetClock();
  // The end of a timed run (set when the run starts); whether the run is over (shutting down).
  std::optional<double> run_deadline;
  bool ending = false;
  // While a component waits inside one of its calls (a data source asking its simulation), the
  // host keeps the scene drawn and watches for the user closing it; once closed, the wait may
  // go on only a moment longer.
  struct WaitState {
    std::optional<double> closing_since;
    double last_frame = -1e300;
    double started = 0.0;
    int frames = 0;
    bool active = false;
  } wait;
  kt::host::SetWaitHandler([&]() -> bool {
    const double now = clock.MonotonicSeconds();
    if (!wait.active) {  // a wait begins (it ends when the host's operation returns: end_wait)
      wait.active = true;
      wait.started = now;
      wait.frames = 0;
      kt::Log(kt::LogLevel::kInfo, "kinetra", "a component waits inside a call");
    }
    if (on_display != nullptr) on_display->Poll();  // input stays queued until the wait ends
    const bool closing = ending || close_requested() || (run_deadline && now >= *run_deadline);
    if (closing && !wait.closing_since) wait.closing_since = now;
    // The scene is drawn meanwhile (not when the user is leaving: a frame may take long).
    if (!closing && now - wait.last_frame >= kWaitFrameSeconds) {
      wait.frames += kt::host::RunIdleSinksWhileWaiting();
      wait.last_frame = now;
      Out().Status(kt::Format("waiting for a reply (%.0f s)", now - wait.started), now);
    }
    return !(wait.closing_since && now - *wait.closing_since >= kWaitGraceSeconds);
  });
  // After a call that waited: how long, and what was drawn meanwhile (log level info).
  const auto end_wait = [&] {
    if (!wait.active) return;
    wait.active = false;
    wait.closing_since.reset();
    kt::Logf(kt::LogLevel::kInfo, "kinetra",
             "a component waited %.1f s inside a call; %d frames were drawn meanwhile",
             clock.MonotonicSeconds() - wait.started, wait.frames);
  };

  const auto shut_down = [&](int exit_code) {
    kt::host::SetWaitHandler(nullptr);
    frame.Destroy();
    kt::ui::SetModalLoop(nullptr);
    kt::ui::SetDefaultAnswerListener(nullptr);
    kt::host::SetMessagePump(nullptr);
    kt::kernel::SetProgressPresenter({});
    kt::kernel::SetFailurePresenter({});
    kt::kernel::ClearAccelerators();
    // The display's window goes last: the views' windows were its children.
    presenter.reset();
    kt::host::SetSceneRequestListener({});
    Out().EndStatus();
    kt::RemoveLogSink(log_sink);
    return exit_code;
  };

  kt::kernel::ComponentHost host;
  // Ending the run: the components are asked; the data they refuse for is stopped by its Stop
  // commands.
  const kt::app::Quitting quitting{[&host] { return host.RequestShutdown(); },
                                   [&frame] { StopTheData(frame); }, kt::app::UnsavedWorkInHost};
  bool loaded = true;
  for (const std::string& prog_id : options.components) {
    if (FAILED(host.Load(prog_id, ResourceLibraryOf(prog_id)))) loaded = false;
  }
  if (!loaded) {
    for (const std::string& error : host.Errors()) Out().Problem(error);
    return shut_down(1);
  }
  if (!host.Startup()) {
    for (const std::string& error : host.Errors()) Out().Problem(error);
    host.Shutdown();
    return shut_down(1);
  }
  for (const auto& component : host.Components()) {
    Out().Progress("component " + component.prog_id + " started");
  }

  int exit_code = 0;
  if (!options.project.empty() && !RunProjectSteps(options)) exit_code = 1;
  end_wait();
  if (exit_code == 0 && options.scene_given) {
    std::error_code error;
    std::string path = std::filesystem::absolute(options.scene, error).string();
    if (error) path = options.scene;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (!kt::kernel::HostHasFileType(extension)) {
      // Only the file types the components registered can be opened (scene configuration
      // files end in ".xml"); the file is not guessed by its content.
      Out().Problem("cannot open \"" + path + "\": no component opens files ending in \"" +
                    extension + "\" (scene configuration files end in \".xml\")");
      exit_code = 2;
    } else if (kt::kernel::OpenDocumentInHost(path) == nullptr) {
      Out().Problem("cannot open the scene file \"" + path + "\"");
      exit_code = 1;
    } else {
      Out().Progress("scene " + path + " opened");
    }
  }

  // The commands of the command line, played as a user would: once the scene window shows its
  // views, each when it is due and only when its menu entry is enabled. A command that cannot do
  // its work (disabled, an error message while it runs, a start after which no data runs) is
  // told and makes the exit code 1: the run's purpose was not met.
  std::size_t next_command = 0;
  bool command_failed = false;
  auto send_due_commands = [&](double elapsed) {
    while (next_command < options.commands.size() &&
           options.commands[next_command].after_seconds <= elapsed) {
      const Options::Command& command = options.commands[next_command++];
      if (command.id == 0 && command.pane == 0) {
        const bool done = kt::kernel::SelectModelObject(command.steps);
        Out().Progress(
            kt::Format("select %s %s", command.steps.c_str(), done ? "done" : "not found"));
        continue;
      }
      if (command.id == 0) {
        const bool done = RunPaneSteps(command.pane, command.steps);
        Out().Progress(kt::Format("pane %u %s %s", command.pane, command.steps.c_str(),
                                  done ? "done" : "not found"));
        continue;
      }
      const std::uint32_t id = command.id;
      if (!IsCommandEnabled(frame, id)) {
        Out().Problem(kt::Format("command %u is disabled and was not sent", id));
        command_failed = true;
        continue;
      }
      const std::size_t errors_before = user_messages.ErrorCount();
      // How long the command kept the idle loop waiting, and the memory before and after (the
      // benchmarks read it).
      const std::string before = MemoryNote();
      const double sent_at = kt::GetClock().MonotonicSeconds();
      const double cpu_at = ThreadCpuSeconds();
      const bool handled = frame.SendCommand(id);
      kt::Logf(kt::LogLevel::kInfo, "kinetra",
               "command %u took %.1f ms, %.1f ms of CPU (before: %s; after: %s)", id,
               (kt::GetClock().MonotonicSeconds() - sent_at) * 1000.0,
               (ThreadCpuSeconds() - cpu_at) * 1000.0, before.c_str(), MemoryNote().c_str());
      end_wait();
      Out().Progress(kt::Format("command %u %s", id, handled ? "sent" : "not handled"));
      if (!handled) {
        command_failed = true;
      } else if (id == kCommandStart && !IsCommandEnabled(frame, kCommandStop)) {
        Out().Problem(kt::Format("command %u did not start the simulation data", id));
        command_failed = true;
      } else if (user_messages.ErrorCount() != errors_before) {
        Out().Problem(kt::Format("command %u reported an error", id));
        command_failed = true;
      }
    }
  };
  present_scene_window();
  const kt::ui::Handle scene_window = kt::kernel::FindDocumentFrame();
  if (exit_code == 0 && !options.scene_requests.empty() && !SendSceneRequests(host, options)) {
    exit_code = 1;
  }

  std::map<std::string, std::string> shown;
  // The scene editor opens once the scene window has built its panes (their first 250 ms).
  std::unique_ptr<kt::app::SceneEditorWindow> editor;
  bool editor_tried = !options.scene_editor;
  const auto open_editor_when_due = [&](double elapsed) {
    if (editor_tried || elapsed < 0.4) return;
    editor_tried = true;
    editor = std::make_unique<kt::app::SceneEditorWindow>(options.quiet);
    std::string problem;
    if (!editor->Open(&problem)) {
      Out().Problem("the scene editor cannot be opened: " + problem);
      editor.reset();
    }
  };
  bool closed_by_user = false;
  if (exit_code == 0) {
    const double start = clock.MonotonicSeconds();
    if (options.seconds) run_deadline = start + *options.seconds;
    if (options.cycles) {
      Out().Progress(kt::Format("running %u idle cycles", *options.cycles));
    } else if (options.seconds) {
      Out().Progress(kt::Format("running %g s", *options.seconds));
    } else {
      Out().Progress("running until the scene window is closed or Ctrl+C is pressed");
    }
    // The commands' clock starts once the scene window shows its views (at once without one).
    std::optional<double> commands_start;
    if (scene_window == 0 || options.commands.empty()) commands_start = start;
    double last_progress = start;
    std::uint32_t cycles = 0;
    for (;;) {
      const double now = clock.MonotonicSeconds();
      if (close_requested()) {
        closed_by_user = true;
        if (g_interrupted != 0) {
          Out().Notice("interrupted: ending the run (Ctrl+C again ends at once)");
          if (!kt::app::QuitStoppingTheData(quitting)) {
            Out().Problem("a component still asks to keep running; shutting down anyway");
          }
        } else {
          Out().Notice("the window was closed: ending the run");
          if (!kt::app::QuitAskingTheUser(quitting, frame.MainWindowHandle(), Out())) {
            Out().Notice("the run goes on");
            closed_by_user = false;
            if (presenter) presenter->ClearCloseRequest();
            if (frame.MainWindow() != nullptr) frame.MainWindow()->ClearCloseRequest();
            end_wait();
            continue;
          }
        }
        end_wait();
        break;
      }
      if ((options.cycles && cycles >= *options.cycles) || (run_deadline && now >= *run_deadline)) {
        // A slow start (the first frame compiles the panes' shaders) can take the whole run: the
        // editor asked for still opens once the panes are built, for one cycle.
        if (!editor_tried && cycles > 0) {
          open_editor_when_due(std::numeric_limits<double>::infinity());
          kt::host::RunIdleCycles(1);
        }
        // So can it take the time of commands that fell due meanwhile: they are still sent, with
        // a cycle to act on them, instead of being dropped without a word.
        const double elapsed = clock.MonotonicSeconds() - start;
        if (next_command < options.commands.size() &&
            options.commands[next_command].after_seconds <= elapsed) {
          send_due_commands(elapsed);
          kt::host::RunIdleCycles(1);
          if (print_variables) PrintChangedVariables(shown);
          // One of them may have been File > Exit: that quit is the user's (it asks what a
          // user's quit asks), not the end of the run's time.
          if (close_requested()) continue;
        }
        break;
      }
      if (!commands_start &&
          (kt::kernel::DocumentFrameShowsViews(scene_window) || now - start >= kViewsWaitSeconds)) {
        commands_start = now;
      }
      if (commands_start) send_due_commands(now - *commands_start);
      present_scene_window();
      open_editor_when_due(now - start);
      kt::host::RunIdleCycles(1);
      end_wait();
      // The main window's status bar, toolbar and property grid follow what changed.
      frame.Refresh(kFrameRefreshSeconds);
      ++cycles;
      if (print_variables) PrintChangedVariables(shown);
      const double after = clock.MonotonicSeconds();
      Out().Status(StatusText(after - start, cycles, options), after);
      if (!Out().ShowsStatus() && after - last_progress >= kProgressSeconds) {
        last_progress = after;
        Out().Progress(
            kt::Format("... %.0f s into the run, %u idle cycles", after - start, cycles));
      }
      if (options.screenshot_every != 0 && cycles % options.screenshot_every == 0 &&
          !WriteScreenshot(kt::kernel::NumberedScreenshotPath(options.screenshot, cycles),
                           options.quiet)) {
        exit_code = 1;
        break;
      }
    }
    Out().EndStatus();
    Out().Progress(kt::Format("%u idle cycles run", cycles));
    if (next_command < options.commands.size()) {
      Out().Progress(kt::Format("the run ended before %zu of the commands were due",
                                options.commands.size() - next_command));
    }
  }
  // The picture of the scene window as the run ends, before anything shuts down.
  if (exit_code == 0 && !options.screenshot.empty() &&
      !WriteScreenshot(options.screenshot, options.quiet)) {
    exit_code = 1;
  }
  if (exit_code == 0 && !window_shots.Empty()) {
    // The main window as it stands at the end of the run.
    frame.Refresh();
    std::string problem;
    if (responder.Failed()) {
      Out().Problem("a window picture was not written: " + responder.Error());
      exit_code = 1;
    } else if (!window_shots.TakeRemaining(&problem, options.quiet)) {
      Out().Problem("a window picture was not written: " + problem);
      exit_code = 1;
    }
  }

  if (!editor_tried) {
    Out().Problem("the run ended before the scene editor was due (0.4 s)");
  }
  if (editor) editor->Close();
  editor.reset();

  if (exit_code == 0 && options.save) {
    const HRESULT saved = kt::kernel::Projects().SaveProject();
    end_wait();
    if (FAILED(saved)) {
      Out().Problem(
          kt::Format("the project could not be saved (0x%08X)", static_cast<unsigned>(saved)));
      exit_code = 1;
    } else {
      Out().Progress("project saved");
    }
  }
  // The project closes while the components still run (they hear it close).
  if (kt::kernel::Projects().HasProject()) kt::kernel::Projects().CloseProject();
  end_wait();
  // From here on a component's wait (a simulation that no longer answers the stop) is short.
  ending = true;
  if (!closed_by_user && !kt::app::QuitStoppingTheData(quitting)) {
    Out().Problem("a component asked to keep running; shutting down anyway");
  }
  end_wait();
  const double shutdown_at = kt::GetClock().MonotonicSeconds();
  host.Shutdown();
  kt::Logf(kt::LogLevel::kInfo, "kinetra", "shutdown took %.1f ms (%s)",
           (kt::GetClock().MonotonicSeconds() - shutdown_at) * 1000.0, MemoryNote().c_str());
  for (const std::string& error : host.Errors()) Out().Problem(error);
  if (exit_code == 0 && command_failed) exit_code = 1;
  if (exit_code == 0 && operation_failed) exit_code = 1;
  return shut_down(exit_code);
}
