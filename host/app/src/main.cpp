// kinetra: the stand-in host application. Loads the components by ProgID, drives their life
// cycle, opens a scene configuration file, runs the idle loop and shuts the components down in
// order.
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "kt/kernel/projects.h"
#include "kt/kernel/screenshot.h"
#include "scene_editor_window.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "kt/ui/x11_presenter.h"

namespace {

// Ctrl+C and SIGTERM close the main window: the components are asked and shut down in order.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) { g_interrupted = 1; }

constexpr const char* kUsage =
    "usage: kinetra [options] [scene.xml]\n"
    "\n"
    "Runs the visualisation components under the stand-in host.\n"
    "\n"
    "options:\n"
    "  --scene FILE        open the scene configuration file (also as the last argument)\n"
    "  --cycles N          run N idle cycles, then shut down\n"
    "  --seconds S         run S seconds, then shut down\n"
    "                      (without --cycles and --seconds: until the main window is closed\n"
    "                      or the program is interrupted with Ctrl+C)\n"
    "  --offscreen         render into offscreen buffers (no window on the display)\n"
    "  --screenshot FILE   write the scene window as a PNG picture to FILE when the run ends,\n"
    "                      before shutdown (the window's client area: the visible panes and\n"
    "                      the split bars between them)\n"
    "  --screenshot-every N\n"
    "                      also write one every N idle cycles, named with the cycle number\n"
    "                      before the extension (FILE shot.png: shot-100.png, shot-200.png...)\n"
    "  --max-fps N         draw the views at most N times a second (default 60; 0: no cap).\n"
    "                      Frames are drawn only when something changed.\n"
    "  --components LIST   ProgIDs to load, separated by commas\n"
    "                      (default Varnholt.Traitkeeper,Varnholt.Scenorama)\n"
    "  --command ID        send the menu command ID to the main window once the scene is open,\n"
    "                      as a user would choose it (repeatable, sent in the given order;\n"
    "                      e.g. 38719 selects the second data source, 38714 starts it)\n"
    "  --scene-request T   once the scene is open, send the text T to the host's scene request\n"
    "                      service as a script does: the Scenorama component object's\n"
    "                      SceneManagement.SendSceneRequest(T), called by name (repeatable)\n"
    "  --pause S           send the commands that follow S seconds later (repeatable: the\n"
    "                      pauses add up; e.g. let a data source fill its buffer first)\n"
      "  --scene-editor      open the scene editor in the scene window once the scene is open\n"
    "                      (its edit view and overview replace the panes; see docs/host.md)\n"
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
    "                      in order; unanswered questions get their default answer, dialogs\n"
    "                      are cancelled): messagebox=ok|cancel|yes|no|..., file=PATH (or\n"
    "                      cancel), folder=PATH, popup=ID, dialog=[TEMPLATE:]STEP,STEP...\n"
    "                      (the next dialog, or the next of that template id) where a step is\n"
    "                      ok, cancel, apply, back, next, finish or the id of a button (press\n"
    "                      it), ID=TEXT (type into an edit) or ID#N (choose item N), e.g.\n"
    "                      --answer dialog=6702,finish --answer file=examples/scenes/demo.xml\n"
    "                      chooses the source scene in the new-experiment wizard and finishes it\n"
    "\n"
    "  --log FILE          write the log to FILE as well\n"
    "  --quiet             print neither messages nor application variables\n"
    "  --help              show this text\n";

struct Options {
  std::string scene;
  bool scene_given = false;
  std::optional<std::uint32_t> cycles;
  std::optional<double> seconds;
  bool offscreen = false;
  std::string screenshot;
  std::uint32_t screenshot_every = 0;
  std::optional<std::int32_t> max_fps;
  std::vector<std::string> components = {"Varnholt.Traitkeeper", "Varnholt.Scenorama"};
  std::string log_file;
  bool quiet = false;
  bool help = false;
  // Menu commands with the time after the scene's opening at which each is sent.
  struct Command {
    std::uint32_t id;
    double after_seconds;
  };
  std::vector<Command> commands;
  std::vector<std::string> scene_requests;
  double pause_seconds = 0.0;
  std::vector<std::string> answers;
  struct UserDataValue {
    std::string section, key, value;
  };
  std::vector<UserDataValue> user_data;
  std::string project;
  bool new_project = false;
  std::string experiment;
  std::string new_experiment;
  std::string import_file;
  bool save = false;
  bool scene_editor = false;
};

// The scene requests of the command line, sent as a script sends them: the Scenorama component
// object's SceneManagement, then SendSceneRequest, each called by name. False (with a message)
// when the component or a call fails.
bool SendSceneRequests(const kt::kernel::ComponentHost& host, const Options& options) {
  kt::com::ComPtr<IDispatch> component;
  for (const auto& loaded : host.Components()) {
    if (loaded.prog_id == "Varnholt.Scenorama") component = loaded.object.As<IDispatch>();
  }
  if (!component) {
    std::fprintf(stderr, "kinetra: --scene-request needs the component Varnholt.Scenorama\n");
    return false;
  }
  try {
    const kt::com::Variant manager = kt::com::GetProperty(component.Get(), "SceneManagement");
    if (manager.AsDispatch() == nullptr) {
      std::fprintf(stderr, "kinetra: the component has no scene manager\n");
      return false;
    }
    for (const std::string& text : options.scene_requests) {
      kt::com::CallMethod(manager.AsDispatch(), "SendSceneRequest", {kt::com::Variant(text)});
    }
  } catch (const kt::com::ComError& error) {
    std::fprintf(stderr, "kinetra: the scene request failed: %s\n", error.what());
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
    } else if (arg == "--scene" || arg == "--cycles" || arg == "--seconds" ||
               arg == "--components" || arg == "--log" || arg == "--max-fps" ||
               arg == "--command" || arg == "--user-data" || arg == "--pause" ||
               arg == "--scene-request" ||
               arg == "--answer" || arg == "--screenshot" || arg == "--screenshot-every") {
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
        options.commands.push_back({*id, options.pause_seconds});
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
      if (!options.quiet) std::printf("%s\n", what.c_str());
      return true;
    }
    std::fprintf(stderr, "kinetra: failed: %s (0x%08X)\n", what.c_str(),
                 static_cast<unsigned>(result));
    return false;
  };
  std::error_code error;
  std::string folder = std::filesystem::absolute(options.project, error).lexically_normal().string();
  if (error) folder = options.project;
  if (options.new_project) {
    if (!report(projects.CreateProject(folder), "project " + folder + " created")) return false;
  } else {
    const HRESULT opened = projects.OpenProjectFolder(folder);
    if (!report(opened, "project " + folder + " opened")) return false;
    if (opened == S_FALSE) {
      std::fprintf(stderr, "kinetra: the experiment %s could not be activated\n",
                   projects.ActiveExperimentName().c_str());
      return false;
    }
  }
  if (!options.import_file.empty()) {
    std::string file =
        std::filesystem::absolute(options.import_file, error).lexically_normal().string();
    if (error) file = options.import_file;
    const HRESULT imported = projects.ImportLegacyExperiment(file);
    if (!report(imported, "experiment " + projects.ActiveExperimentName() + " imported from " +
                              file)) {
      return false;
    }
  }
  if (!options.new_experiment.empty()) {
    const HRESULT created = projects.CreateExperiment(options.new_experiment);
    if (created == E_ABORT) {
      std::fprintf(stderr,
                   "kinetra: the new-experiment wizard was cancelled (finish it with "
                   "--answer dialog=finish)\n");
      return false;
    }
    if (!report(created, "experiment " + options.new_experiment + " created")) return false;
  }
  if (!options.experiment.empty() &&
      !report(projects.ActivateExperiment(options.experiment),
              "experiment " + options.experiment + " activated")) {
    return false;
  }
  if (!options.quiet && !projects.ActiveExperimentName().empty()) {
    std::printf("active experiment %s\n", projects.ActiveExperimentName().c_str());
  }
  return true;
}

// The resource library of a component: "<Name>RCU_Eng.dll" for "Maker.<Name>".
std::string ResourceLibraryOf(const std::string& prog_id) {
  if (prog_id != "Varnholt.Scenorama") return {};
  return "ScenoramaRCU_Eng.dll";
}

// Prints application variables that changed since the last call.
void PrintChangedVariables(std::map<std::string, std::string>& shown) {
  for (const char* name : {"fps", "DaqPerSecond", "simulationDatapointInfo"}) {
    const auto value = kt::host::ApplicationVariables::Instance().Get(name);
    if (!value) continue;
    auto it = shown.find(name);
    if (it != shown.end() && it->second == *value) continue;
    shown[name] = *value;
    std::printf("variable %s = \"%s\"\n", name, value->c_str());
  }
  std::fflush(stdout);
}

// Writes the scene window to `file`; false (with a message) when it cannot be written.
bool WriteScreenshot(const std::filesystem::path& file, bool quiet) {
  std::string error;
  const kt::ui::Handle window = kt::kernel::FindDocumentFrame();
  if (window == 0) {
    error = "there is no scene window";
  } else if (kt::kernel::WriteWindowPng(window, file, &error)) {
    if (!quiet) std::printf("screenshot %s written\n", file.string().c_str());
    return true;
  }
  std::fprintf(stderr, "kinetra: the screenshot \"%s\" was not written: %s\n",
               file.string().c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto error = Parse(argc, argv, options)) {
    std::fprintf(stderr, "kinetra: %s\n\n%s", error->c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // From here on an interrupt (also one during start-up) ends the run in order.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // Every file-system query at the program's edge is non-throwing: a bad path is reported with
  // its reason, never an abort.
  if (options.scene_given) {
    if (const auto problem = CheckScenePath(options.scene)) {
      std::fprintf(stderr, "kinetra: %s\n", problem->c_str());
      return 2;
    }
  }
  if (!options.project.empty()) {
    if (const auto problem = CheckProjectFolder(options.project, options.new_project)) {
      std::fprintf(stderr, "kinetra: %s\n", problem->c_str());
      return 2;
    }
  }
  if (!options.import_file.empty()) {
    if (const auto problem = CheckImportFile(options.import_file)) {
      std::fprintf(stderr, "kinetra: %s\n", problem->c_str());
      return 2;
    }
  }
  // What a user would answer: the --answer texts in order, then the defaults.
  kt::ui::ScriptedResponder responder;
  {
    std::string problem;
    if (!responder.LoadAnswers(options.answers, &problem)) {
      std::fprintf(stderr, "kinetra: --answer: %s\n\n%s", problem.c_str(), kUsage);
      return 2;
    }
  }
  kt::ui::ScopedResponder responder_scope(responder);
  if (!options.log_file.empty() && !kt::SetLogFile(options.log_file)) {
    std::fprintf(stderr, "kinetra: cannot write the log file \"%s\"\n", options.log_file.c_str());
    return 2;
  }
  kt::SetLogToStderr(false);
  int message_sink = 0;
  if (!options.quiet) {
    message_sink =
        kt::AddLogSink([](kt::LogLevel level, std::string_view category, std::string_view text) {
          if (category == "message" || level >= kt::LogLevel::kWarning) {
            std::printf("%s: %.*s\n", std::string(category).c_str(), static_cast<int>(text.size()),
                        text.data());
            std::fflush(stdout);
          }
        });
    // The texts the automation hands to the host's scene request service.
    kt::host::SetSceneRequestListener([](const std::string& text) {
      std::printf("%s: %s\n", kt::host::kSceneRequestLogCategory, text.c_str());
      std::fflush(stdout);
    });
  }

  // With a display the scene window is a window on it; without one, only --offscreen runs (and
  // nothing touches OpenGL before this check).
  std::unique_ptr<kt::ui::X11Presenter> presenter;
  if (!options.offscreen) {
    std::string problem;
    presenter = kt::ui::X11Presenter::Open("", &problem);
    if (!presenter) {
      std::fprintf(stderr,
                   "kinetra: %s: the scene window cannot be shown; use --offscreen to render "
                   "without a display\n",
                   problem.c_str());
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
  if (options.offscreen) {
    // The components read the host's offscreen setting when they connect.
    kt::host::Settings::Instance().SetInt("Kinetra.OffscreenRendering", 1);
  }
  if (options.max_fps) {
    kt::host::Settings::Instance().SetInt("Kinetra.MaxFramesPerSecond", *options.max_fps);
  }
  kt::kernel::HostFrame& frame = kt::kernel::HostFrame::Instance();
  if (!frame.Create("Kinetra")) {
    std::fprintf(stderr, "kinetra: the main window cannot be created\n");
    return 1;
  }
  kt::kernel::InstallDefaultAccelerators();
  // The stand-in host has no help viewer: a help request is printed.
  const bool quiet_help = options.quiet;
  kt::kernel::SetHelpPresenter([quiet_help](std::uint32_t topic, kt::ui::Handle) {
    if (!quiet_help) std::printf("help topic %u\n", topic);
  });
  // Long operations show their progress on the terminal (every tenth of the way).
  kt::kernel::SetProgressPresenter([quiet_help](const kt::kernel::ProgressReport& report) {
    if (quiet_help || report.count <= 0 || report.text.empty()) return;
    const bool tenth = report.step * 10 / report.count != (report.step - 1) * 10 / report.count;
    if (!report.finished && report.step != 0 && !tenth) return;
    std::printf("progress %s: %d of %d%s\n", report.text.c_str(), report.step, report.count,
                report.finished ? ", done" : "");
    std::fflush(stdout);
  });
  // An operation that was asked for and gave nothing (an export that wrote no file) ends the run
  // with a failing exit code.
  bool operation_failed = false;
  kt::kernel::SetFailurePresenter([&operation_failed](const std::string& reason) {
    operation_failed = true;
    std::fprintf(stderr, "kinetra: %s\n", reason.c_str());
  });
  kt::ui::X11Presenter* const on_display = presenter.get();
  kt::host::SetMessagePump([on_display] {
    // The display's events first: they become messages of the window system's queue.
    const int events = on_display != nullptr ? on_display->Poll() : 0;
    return events + kt::ui::PumpMessages() + kt::PollIoWatches();
  });
  // The scene window on the display: the document frame, once there is one.
  const auto present_scene_window = [on_display] {
    if (on_display == nullptr || on_display->GetPresented() != 0) return;
    if (const kt::ui::Handle scene_window = kt::kernel::FindDocumentFrame()) {
      on_display->Present(scene_window);
    }
  };

  kt::kernel::ComponentHost host;
  bool loaded = true;
  for (const std::string& prog_id : options.components) {
    if (FAILED(host.Load(prog_id, ResourceLibraryOf(prog_id)))) loaded = false;
  }
  if (!loaded) {
    for (const std::string& error : host.Errors())
      std::fprintf(stderr, "kinetra: %s\n", error.c_str());
    return 1;
  }
  if (!host.Startup()) {
    for (const std::string& error : host.Errors())
      std::fprintf(stderr, "kinetra: %s\n", error.c_str());
    host.Shutdown();
    return 1;
  }
  for (const auto& component : host.Components()) {
    if (!options.quiet) std::printf("component %s started\n", component.prog_id.c_str());
  }

  int exit_code = 0;
  if (!options.project.empty() && !RunProjectSteps(options)) exit_code = 1;
  if (exit_code == 0 && options.scene_given) {
    std::error_code error;
    std::string path = std::filesystem::absolute(options.scene, error).string();
    if (error) path = options.scene;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (!kt::kernel::HostHasFileType(extension)) {
      // Only the file types the components registered can be opened (scene configuration
      // files end in ".xml"); the file is not guessed by its content.
      std::fprintf(stderr,
                   "kinetra: cannot open \"%s\": no component opens files ending in \"%s\" "
                   "(scene configuration files end in \".xml\")\n",
                   path.c_str(), extension.c_str());
      exit_code = 2;
    } else if (kt::kernel::OpenDocumentInHost(path) == nullptr) {
      std::fprintf(stderr, "kinetra: cannot open the scene file \"%s\"\n", path.c_str());
      exit_code = 1;
    } else if (!options.quiet) {
      std::printf("scene %s opened\n", path.c_str());
    }
  }

  // Sends the commands that are due (in the given order).
  std::size_t next_command = 0;
  auto send_due_commands = [&](double elapsed) {
    while (next_command < options.commands.size() &&
           options.commands[next_command].after_seconds <= elapsed) {
      const std::uint32_t id = options.commands[next_command++].id;
      const bool handled = frame.SendCommand(id);
      if (!options.quiet) std::printf("command %u %s\n", id, handled ? "sent" : "not handled");
    }
  };
  present_scene_window();
  if (exit_code == 0) send_due_commands(0.0);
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
      std::fprintf(stderr, "kinetra: the scene editor cannot be opened: %s\n", problem.c_str());
      editor.reset();
    }
  };
  if (exit_code == 0) {
    kt::Clock& clock = kt::GetClock();
    const double start = clock.MonotonicSeconds();
    std::uint32_t cycles = 0;
    for (;;) {
      // The scene window's close box ends the run as Ctrl+C does.
      if (presenter && presenter->CloseRequested()) {
        presenter->ClearCloseRequest();
        g_interrupted = 1;
      }
      if (g_interrupted != 0 && frame.MainWindow() != nullptr) {
        g_interrupted = 0;
        kt::ui::SendMessage(frame.MainWindowHandle(), kt::ui::WM_CLOSE);
      }
      if ((options.cycles && cycles >= *options.cycles) ||
          (options.seconds && clock.MonotonicSeconds() - start >= *options.seconds)) {
        // A slow start (the first frame compiles the panes' shaders) can take the whole run: the
        // editor asked for still opens once the panes are built, for one cycle.
        if (!editor_tried && cycles > 0) {
          open_editor_when_due(std::numeric_limits<double>::infinity());
          kt::host::RunIdleCycles(1);
        }
        break;
      }
      if (frame.MainWindow() != nullptr && frame.MainWindow()->CloseRequested()) {
        if (host.RequestShutdown()) break;
        frame.MainWindow()->ClearCloseRequest();
      }
      send_due_commands(clock.MonotonicSeconds() - start);
      present_scene_window();
      open_editor_when_due(clock.MonotonicSeconds() - start);
      kt::host::RunIdleCycles(1);
      ++cycles;
      if (!options.quiet) PrintChangedVariables(shown);
      if (options.screenshot_every != 0 && cycles % options.screenshot_every == 0 &&
          !WriteScreenshot(kt::kernel::NumberedScreenshotPath(options.screenshot, cycles),
                           options.quiet)) {
        exit_code = 1;
        break;
      }
    }
    if (!options.quiet) std::printf("%u idle cycles run\n", cycles);
  }
  if (exit_code == 0 && operation_failed) exit_code = 1;
  // The picture of the scene window as the run ends, before anything shuts down.
  if (exit_code == 0 && !options.screenshot.empty() &&
      !WriteScreenshot(options.screenshot, options.quiet)) {
    exit_code = 1;
  }

  if (!editor_tried) {
    std::fprintf(stderr, "kinetra: the run ended before the scene editor was due (0.4 s)\n");
  }
  if (editor) editor->Close();
  editor.reset();

  if (exit_code == 0 && options.save) {
    const HRESULT saved = kt::kernel::Projects().SaveProject();
    if (FAILED(saved)) {
      std::fprintf(stderr, "kinetra: the project could not be saved (0x%08X)\n",
                   static_cast<unsigned>(saved));
      exit_code = 1;
    } else if (!options.quiet) {
      std::printf("project saved\n");
    }
  }
  // The project closes while the components still run (they hear it close).
  if (kt::kernel::Projects().HasProject()) kt::kernel::Projects().CloseProject();
  if (!host.RequestShutdown()) {
    std::fprintf(stderr, "kinetra: a component asked to keep running; shutting down anyway\n");
  }
  host.Shutdown();
  frame.Destroy();
  kt::host::SetMessagePump(nullptr);
  kt::kernel::SetProgressPresenter({});
  kt::kernel::SetFailurePresenter({});
  kt::kernel::ClearAccelerators();
  // The display's window goes last: the views' windows were its children.
  presenter.reset();
  if (message_sink != 0) kt::RemoveLogSink(message_sink);
  kt::host::SetSceneRequestListener({});
  for (const std::string& error : host.Errors())
    std::fprintf(stderr, "kinetra: %s\n", error.c_str());
  std::fflush(stdout);
  return exit_code;
}
