// A run of kinetra.
#include "session.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "help_window.h"
#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/base/interrupt.h"
#include "kt/base/io_watch.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/dispatch.h"
#include "kt/host/host.h"
#include "kt/host/scene_requests.h"
#include "kt/kernel/document_close.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/kernel.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/kernel/main_frame.h"
#include "kt/kernel/progress_outcome.h"
#include "kt/kernel/projects.h"
#include "kt/ui/dialog.h"
#include "kt/ui/modal.h"
#include "kt/ui/resources.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"
#include "startup_checks.h"
#include "terminal.h"

namespace kt::app {
namespace {

// Ctrl+C, SIGTERM and SIGHUP (the terminal was closed) end the run in order (the components are
// asked and shut down, the user's settings kept); a second one ends the program at once, with the
// signal's exit code.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int signal_number) {
  if (signal_number == SIGHUP) {
    // The terminal is gone: what is still printed must not end the program.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  }
  if (g_interrupted != 0) {
    static const char kText[] = "\nkinetra: interrupted again: ending at once\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    (void)ignored;
    ::_exit(128 + signal_number);
  }
  g_interrupted = signal_number;
  // Work that runs long inside a component (a scene that loads) stops at its next step.
  kt::RequestInterrupt();
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// The name of a signal that ends the run.
std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "Ctrl+C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal was closed)";
    default:
      return kt::Format("signal %d", signal_number);
  }
}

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
// When the scene editor opens: once the scene window has built its panes (their first 250 ms).
constexpr double kEditorDueSeconds = 0.4;

Terminal& Out() { return Terminal::Instance(); }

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

// The project steps of the command line, in their order; false (with a message) at the first
// that fails.
bool RunProjectSteps(const Options& options) {
  kt::kernel::ProjectManagerControl& projects = kt::kernel::Projects();
  const auto report = [&](HRESULT result, const std::string& what) {
    if (SUCCEEDED(result)) {
      Out().Progress(what);
      return true;
    }
    const std::string why = projects.LastProblem();
    Out().Problem(
        why.empty() ? kt::Format("failed: %s (0x%08X)", what.c_str(), static_cast<unsigned>(result))
                    : "failed: " + what + ": " + why);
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
      const std::string why = projects.LastProblem();
      Out().Problem(why.empty() ? "the experiment " + projects.ActiveExperimentName() +
                                      " could not be activated"
                                : why);
      return false;
    }
  }
  if (!options.import_file.empty()) {
    std::string file =
        std::filesystem::absolute(options.import_file, error).lexically_normal().string();
    if (error) file = options.import_file;
    const HRESULT imported = projects.ImportLegacyExperiment(file);
    const std::string name = SUCCEEDED(imported) ? projects.ActiveExperimentName()
                                                 : std::filesystem::path(file).stem().string();
    if (!report(imported, "experiment " + name + " imported from " + file)) return false;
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

// Stops the simulation data and its replay (the commands that are enabled).
void StopTheData(kt::kernel::HostFrame& frame) {
  for (const std::uint32_t stop :
       {scenorama::ids::cmd::kStopSimulation, scenorama::ids::cmd::kStopReplay}) {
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

int RunKinetra(const std::vector<std::string>& arguments) {
  Options options;
  if (const auto error = ParseOptions(arguments, options)) {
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
  if (const auto problem = CheckBeforeStart(options)) {
    Out().Problem(*problem);
    return 2;
  }
  Session session(std::move(options));
  return session.Run();
}

Session::Session(Options options)
    : options_(std::move(options)),
      responder_(Out(), window_shots_),
      frame_(kt::kernel::HostFrame::Instance()) {
  for (const auto& [name, file] : options_.window_shots) window_shots_.Add(name, file);
  editor_tried_ = !options_.scene_editor;
  // Ending the run: the components are asked; the data they refuse for is stopped by its Stop
  // commands.
  quitting_ = Quitting{[this] { return host_.RequestShutdown(); }, [this] { StopTheData(frame_); },
                       UnsavedWorkInHost};
}

Session::~Session() = default;

int Session::Run() {
  if (const std::optional<int> failed = PrepareHost()) return *failed;
  if (!StartComponents()) return ShutDown(1);
  RunState state;
  state.exit_code = OpenWork();
  if (state.exit_code == 0) RunLoop(state);
  state.command_failed = commands_->Failed();
  state.operation_failed = operation_failed_;
  RunEnd end;
  end.write_pictures = [this] { return WritePictures(); };
  end.close_editor = [this] {
    if (!editor_tried_) {
      Out().Problem("the run ended before the scene editor was due (0.4 s)");
    }
    if (editor_) editor_->Close();
    editor_.reset();
  };
  if (options_.save) end.save_project = [] { return SaveProjectOfRun(Out()); };
  end.close_project = [] {
    // The project closes while the components still run (they hear it close).
    if (kt::kernel::Projects().HasProject()) kt::kernel::Projects().CloseProject();
  };
  // From here on a component's wait (a simulation that no longer answers the stop) is short.
  end.begin_ending = [this] { ending_ = true; };
  end.quitting = quitting_;
  end.keep_user_data = [this] { return KeepUserData(); };
  end.shut_down_components = [this] {
    const double shutdown_at = kt::GetClock().MonotonicSeconds();
    host_.Shutdown();
    kt::Logf(kt::LogLevel::kInfo, "kinetra", "shutdown took %.1f ms (%s)",
             (kt::GetClock().MonotonicSeconds() - shutdown_at) * 1000.0, MemoryNote().c_str());
    for (const std::string& error : host_.Errors()) Out().Problem(error);
  };
  end.after_step = [this] { EndWait(); };
  return ShutDown(EndRun(end, state, Out()));
}

std::optional<int> Session::PrepareHost() {
  // What a user would answer: the --answer texts in order, then the defaults.
  {
    std::string problem;
    if (!responder_.LoadAnswers(options_.answers, &problem)) {
      Out().Problem("--answer: " + problem);
      std::fprintf(stderr, "%s\n", kHelpHint);
      return 2;
    }
  }
  responder_scope_.emplace(responder_);
  if (!options_.log_file.empty() && !kt::SetLogFile(options_.log_file)) {
    Out().Problem("cannot write the log file \"" + options_.log_file + "\"");
    return 2;
  }
  kt::SetLogToStderr(false);
  // The components' messages are printed by the message service's listener; the log's own
  // warnings and errors are printed as they come.
  log_sink_ =
      kt::AddLogSink([](kt::LogLevel level, std::string_view category, std::string_view text) {
        if (category == "message" || level < kt::LogLevel::kWarning) return;
        Out().Notice(std::string(category) + ": " + std::string(text));
      });
  user_messages_.emplace(Out(), responder_);
  // The texts the automation hands to the host's scene request service.
  kt::host::SetSceneRequestListener([](const std::string& text) {
    Out().Progress(std::string(kt::host::kSceneRequestLogCategory) + ": " + text);
  });
  print_variables_ =
      !options_.quiet && (options_.variables || kt::GetLogLevel() <= kt::LogLevel::kInfo);

  // With a display the scene window is a window on it; without one, only --offscreen runs (and
  // nothing touches OpenGL before this check).
  if (!options_.offscreen) {
    std::string problem;
    presenter_ = kt::ui::X11Presenter::Open("", &problem);
    if (!presenter_) {
      Out().Problem(problem +
                    ": the scene window cannot be shown; use --offscreen to render without a "
                    "display");
      kt::RemoveLogSink(log_sink_);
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
  // Host settings of the command line: a whole number is stored as one, anything else as text.
  for (const auto& [name, value] : options_.settings) {
    if (const auto number = kt::ParseInt32(value)) {
      kt::host::Settings::Instance().SetInt(name, *number);
    } else {
      kt::host::Settings::Instance().Set(name, kt::com::Variant(value));
    }
  }
  // The settings the user made in dialogs (the data sources' buffers and network, the
  // visualisation, the video export) are the host's user data, kept per user: read before the
  // components start, written when the run ends. A file that cannot be read is not written over.
  // A script's run (--offscreen) keeps none unless it names a file.
  // The file follows the desktop's convention for per-user settings (XDG_CONFIG_HOME, else
  // ~/.config); without a folder of the user's, or with a file that cannot be read, the run's
  // settings are kept for this run only, and the user is told on the display too.
  user_data_file_ = options_.user_data_file;
  if (user_data_file_.empty() && !options_.offscreen) {
    user_data_file_ = kt::host::UserDataFilePath();
    if (user_data_file_.empty()) {
      settings_problem_ =
          "Neither XDG_CONFIG_HOME nor HOME names a folder of yours, so the settings of this run "
          "are kept for this run only.";
    }
  }
  if (!user_data_file_.empty()) {
    // Settings an earlier version kept in ~/.kinetra are read until the new file exists.
    std::filesystem::path read_from = user_data_file_;
    std::error_code ignored;
    if (options_.user_data_file.empty() && !std::filesystem::exists(read_from, ignored)) {
      const std::filesystem::path earlier = kt::host::EarlierUserDataFilePath();
      if (!earlier.empty() && std::filesystem::exists(earlier, ignored)) read_from = earlier;
    }
    std::string problem;
    if (!kt::host::UserDataStore::Instance().Load(read_from, &problem)) {
      settings_problem_ = "The settings kept in \"" + read_from.string() + "\" cannot be read (" +
                          problem +
                          "). This run starts with the defaults, and its settings are kept for "
                          "this run only (the file is not written over).";
      user_data_file_.clear();
    }
    kt::host::UserDataStore::Instance().MarkFound();
  }
  if (!settings_problem_.empty()) Out().Problem(settings_problem_);
  // A whole number is stored as one (the objects take numbers as numbers), anything else as text.
  for (const auto& entry : options_.user_data) {
    const auto number = kt::ParseInt32(entry.value);
    kt::host::UserDataStore::Instance().SectionFor(entry.section)[entry.key] =
        number ? kt::com::Variant(*number) : kt::com::Variant(entry.value);
  }
  if (options_.offscreen) {
    // The components read the host's offscreen setting when they connect.
    kt::host::Settings::Instance().SetInt("Kinetra.OffscreenRendering", 1);
  }
  if (options_.max_fps) {
    kt::host::Settings::Instance().SetInt("Kinetra.MaxFramesPerSecond", *options_.max_fps);
  }
  // The host's settings folders (the components keep their scratch copies there) exist before
  // any component starts; one that cannot be made is reported, and the commands that need it
  // say so when they are used.
  for (const std::string& problem : kt::host::CreateHostFolders()) Out().Problem(problem);
  // The panes the user showed and the sizes they left are kept per user; an offscreen run (a
  // script) uses the host's default layout and stores nothing, so its pictures do not depend on
  // the user's desktop.
  if (!options_.offscreen) frame_.SetLayoutFile(kt::kernel::FrameSettingsPath());
  if (!frame_.Create("Kinetra")) {
    Out().Problem("the main window cannot be created");
    kt::RemoveLogSink(log_sink_);
    return 1;
  }
  // The owner of dialogs that name none (disabled while they run, their X11 windows transient
  // for it).
  kt::ui::SetMainWindow(frame_.MainWindowHandle());
  kt::kernel::InstallDefaultAccelerators();
  // A help request is printed; on a display the user guide's section for the window shows in
  // the program's help window.
  kt::kernel::SetHelpPresenter(
      [on_display = presenter_ != nullptr](std::uint32_t topic, kt::ui::Handle window) {
        Out().Progress(kt::Format("help topic %u", topic));
        if (on_display) ShowHelpWindow(topic, window);
      });
  // Long operations show their progress on the terminal (every tenth of the way).
  kt::kernel::SetProgressPresenter([](const kt::kernel::ProgressReport& report) {
    if (report.count <= 0 || report.text.empty()) return;
    const bool tenth = report.step * 10 / report.count != (report.step - 1) * 10 / report.count;
    if (!report.finished && report.step != 0 && !tenth) return;
    if (report.finished && kt::kernel::IsProgressActivityFailed(report.id)) {
      Out().Progress(kt::Format("progress %s: %d of %d, failed", report.text.c_str(), report.step,
                                report.count));
      return;
    }
    Out().Progress(kt::Format("progress %s: %d of %d%s", report.text.c_str(), report.step,
                              report.count, report.finished ? ", done" : ""));
  });
  // Ctrl+C or SIGTERM during a long operation that can be cancelled (a motion data file's load)
  // cancels it there: the run ends within the operation, not after it.
  kt::kernel::SetProgressCancelSource([] { return g_interrupted != 0; });
  // File > Open Scene while the data runs through the open scene: the user is asked to stop it
  // first, as when quitting.
  kt::kernel::SetDocumentCloseGuard([this](kt::ui::Handle owner, const std::string& opening) {
    return LetTheSceneCloseForOpen(quitting_, owner, opening, Out());
  });
  // An operation that was asked for and gave nothing (an export that wrote no file) ends the run
  // with a failing exit code.
  kt::kernel::SetFailurePresenter([this](const std::string& reason) {
    operation_failed_ = true;
    Out().Problem(reason);
  });
  kt::ui::X11Presenter* const on_display = presenter_.get();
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
  kt::host::SetWaitHandler([this] { return OnWait(); });
  return std::nullopt;
}

bool Session::StartComponents() {
  bool loaded = true;
  for (const std::string& prog_id : options_.components) {
    if (FAILED(host_.Load(prog_id, ResourceLibraryOf(prog_id)))) loaded = false;
  }
  if (!loaded) {
    for (const std::string& error : host_.Errors()) Out().Problem(error);
    return false;
  }
  if (!host_.Startup()) {
    for (const std::string& error : host_.Errors()) Out().Problem(error);
    host_.Shutdown();
    return false;
  }
  for (const auto& component : host_.Components()) {
    Out().Progress("component " + component.prog_id + " started");
  }
  return true;
}

int Session::OpenWork() {
  int exit_code = 0;
  // What could not be read or kept of the user's settings is told where the user looks.
  if (!settings_problem_.empty() && presenter_) {
    kt::ui::MessageBox(frame_.MainWindowHandle(), settings_problem_, "Kinetra",
                       kt::ui::MB_OK | kt::ui::MB_ICONWARNING);
  }
  if (!options_.project.empty() && !RunProjectSteps(options_)) exit_code = 1;
  EndWait();
  if (exit_code == 0 && options_.scene_given) {
    std::error_code error;
    std::string path = std::filesystem::absolute(options_.scene, error).string();
    if (error) path = options_.scene;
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
  // The commands of the command line, played as a user would once the scene window shows its
  // views.
  commands_.emplace(
      options_.commands,
      HostCommandTarget(
          frame_, [this] { return user_messages_->ErrorCount(); }, [this] { EndWait(); }),
      Out());
  PresentSceneWindow();
  scene_window_ = kt::kernel::FindDocumentFrame();
  if (exit_code == 0 && !options_.scene_requests.empty() && !SendSceneRequests(host_, options_)) {
    exit_code = 1;
  }
  return exit_code;
}

void Session::RunLoop(RunState& state) {
  kt::Clock& clock = kt::GetClock();
  const double start = clock.MonotonicSeconds();
  if (options_.cycles) {
    Out().Progress(kt::Format("running %u idle cycles", *options_.cycles));
  } else if (options_.seconds) {
    Out().Progress(kt::Format("running %g s", *options_.seconds));
  } else {
    Out().Progress("running until the scene window is closed or Ctrl+C is pressed");
  }
  // The commands' clock starts once the scene window shows its views (at once without one).
  std::optional<double> commands_start;
  // With commands, the run's seconds count from the moment their clock starts: a start slow
  // enough to take the whole run (a busy machine, the first frame compiling the panes' shaders)
  // would otherwise send them all at once, a Stop right after its Start.
  const auto start_commands = [&](double at) {
    commands_start = at;
    if (options_.seconds) run_deadline_ = at + *options_.seconds;
  };
  if (scene_window_ == 0 || commands_->Empty()) start_commands(start);
  double last_progress = start;
  std::uint32_t cycles = 0;
  for (;;) {
    const double now = clock.MonotonicSeconds();
    if (CloseRequested()) {
      state.closed_by_user = true;
      if (g_interrupted != 0) {
        state.interrupted_by = SignalName(g_interrupted);
        Out().Notice("interrupted: ending the run (Ctrl+C again ends at once)");
        if (!QuitStoppingTheData(quitting_)) {
          Out().Problem("a component still asks to keep running; shutting down anyway");
        }
      } else {
        Out().Notice("the window was closed: ending the run");
        if (!QuitAskingTheUser(quitting_, frame_.MainWindowHandle(), Out())) {
          Out().Notice("the run goes on");
          state.closed_by_user = false;
          if (presenter_) presenter_->ClearCloseRequest();
          if (frame_.MainWindow() != nullptr) frame_.MainWindow()->ClearCloseRequest();
          EndWait();
          continue;
        }
      }
      EndWait();
      break;
    }
    if ((options_.cycles && cycles >= *options_.cycles) ||
        (run_deadline_ && now >= *run_deadline_)) {
      // A slow start (the first frame compiles the panes' shaders) can take the whole run: the
      // editor asked for still opens once the panes are built, for one cycle.
      if (!editor_tried_ && cycles > 0) {
        OpenEditorWhenDue(std::numeric_limits<double>::infinity());
        kt::host::RunIdleCycles(1);
      }
      // So can it take the time of commands that fell due meanwhile: they are still sent, with
      // a cycle to act on them, instead of being dropped without a word.
      const double elapsed = clock.MonotonicSeconds() - commands_start.value_or(start);
      if (commands_->HasDue(elapsed)) {
        commands_->SendDue(elapsed);
        kt::host::RunIdleCycles(1);
        if (print_variables_) PrintChangedVariables(shown_variables_);
        // One of them may have been File > Exit: that quit is the user's (it asks what a
        // user's quit asks), not the end of the run's time.
        if (CloseRequested()) continue;
      }
      break;
    }
    if (!commands_start &&
        (kt::kernel::DocumentFrameShowsViews(scene_window_) || now - start >= kViewsWaitSeconds)) {
      start_commands(now);
    }
    if (commands_start) commands_->SendDue(now - *commands_start);
    PresentSceneWindow();
    OpenEditorWhenDue(now - start);
    kt::host::RunIdleCycles(1);
    EndWait();
    // The main window's status bar, toolbar and property grid follow what changed.
    frame_.Refresh(kFrameRefreshSeconds);
    ++cycles;
    if (print_variables_) PrintChangedVariables(shown_variables_);
    const double after = clock.MonotonicSeconds();
    Out().Status(StatusText(after - start, cycles, options_), after);
    if (!Out().ShowsStatus() && after - last_progress >= kProgressSeconds) {
      last_progress = after;
      Out().Progress(kt::Format("... %.0f s into the run, %u idle cycles", after - start, cycles));
    }
    if (options_.screenshot_every != 0 && cycles % options_.screenshot_every == 0 &&
        !WriteScreenshot(kt::kernel::NumberedScreenshotPath(options_.screenshot, cycles),
                         options_.quiet)) {
      state.exit_code = 1;
      break;
    }
  }
  Out().EndStatus();
  Out().Progress(kt::Format("%u idle cycles run", cycles));
  if (commands_->Remaining() != 0) {
    Out().Progress(
        kt::Format("the run ended before %zu of the commands were due", commands_->Remaining()));
  }
}

bool Session::WritePictures() {
  // The picture of the scene window as the run ends, before anything shuts down.
  if (!options_.screenshot.empty() && !WriteScreenshot(options_.screenshot, options_.quiet)) {
    return false;
  }
  if (window_shots_.Empty()) return true;
  // The main window as it stands at the end of the run.
  frame_.Refresh();
  std::string problem;
  if (responder_.Failed()) {
    Out().Problem("a window picture was not written: " + responder_.Error());
    return false;
  }
  if (!window_shots_.TakeRemaining(&problem, options_.quiet)) {
    Out().Problem("a window picture was not written: " + problem);
    return false;
  }
  return true;
}

bool Session::KeepUserData() {
  // The settings made in dialogs are kept for the next start; one that cannot be written is told.
  if (user_data_file_.empty()) return true;
  std::string problem;
  if (kt::host::SaveUserData(user_data_file_, &problem)) return true;
  Out().Problem("the settings were not kept for the next start: " + problem);
  if (presenter_) {
    kt::ui::MessageBox(frame_.MainWindowHandle(),
                       "The settings were not kept for the next start: " + problem + ".", "Kinetra",
                       kt::ui::MB_OK | kt::ui::MB_ICONWARNING);
  }
  return false;
}

int Session::ShutDown(int exit_code) {
  kt::host::SetWaitHandler(nullptr);
  frame_.Destroy();
  kt::ui::SetModalLoop(nullptr);
  kt::ui::SetDefaultAnswerListener(nullptr);
  kt::host::SetMessagePump(nullptr);
  kt::kernel::SetProgressPresenter({});
  kt::kernel::SetProgressCancelSource({});
  kt::kernel::SetFailurePresenter({});
  kt::kernel::SetDocumentCloseGuard({});
  kt::kernel::ClearAccelerators();
  // The display's window goes last: the views' windows were its children.
  presenter_.reset();
  kt::host::SetSceneRequestListener({});
  Out().EndStatus();
  kt::RemoveLogSink(log_sink_);
  return exit_code;
}

bool Session::CloseRequested() const {
  return g_interrupted != 0 || (presenter_ && presenter_->CloseRequested()) ||
         (frame_.MainWindow() != nullptr && frame_.MainWindow()->CloseRequested());
}

void Session::PresentSceneWindow() {
  if (!presenter_ || presenter_->GetPresented() != 0) return;
  if (const kt::ui::Handle scene_window = kt::kernel::FindDocumentFrame()) {
    presenter_->Present(scene_window);
  }
}

bool Session::OnWait() {
  const double now = kt::GetClock().MonotonicSeconds();
  if (!wait_.active) {  // a wait begins (it ends when the host's operation returns: EndWait)
    wait_.active = true;
    wait_.started = now;
    wait_.frames = 0;
    kt::Log(kt::LogLevel::kInfo, "kinetra", "a component waits inside a call");
  }
  if (presenter_) presenter_->Poll();  // input stays queued until the wait ends
  const bool closing = ending_ || CloseRequested() || (run_deadline_ && now >= *run_deadline_);
  if (closing && !wait_.closing_since) wait_.closing_since = now;
  // The scene is drawn meanwhile (not when the user is leaving: a frame may take long).
  if (!closing && now - wait_.last_frame >= kWaitFrameSeconds) {
    wait_.frames += kt::host::RunIdleSinksWhileWaiting();
    wait_.last_frame = now;
    Out().Status(kt::Format("waiting for a reply (%.0f s)", now - wait_.started), now);
  }
  return !(wait_.closing_since && now - *wait_.closing_since >= kWaitGraceSeconds);
}

void Session::EndWait() {
  if (!wait_.active) return;
  wait_.active = false;
  wait_.closing_since.reset();
  kt::Logf(kt::LogLevel::kInfo, "kinetra",
           "a component waited %.1f s inside a call; %d frames were drawn meanwhile",
           kt::GetClock().MonotonicSeconds() - wait_.started, wait_.frames);
}

void Session::OpenEditorWhenDue(double elapsed) {
  if (editor_tried_ || elapsed < kEditorDueSeconds) return;
  editor_tried_ = true;
  editor_ = std::make_unique<SceneEditorWindow>(options_.quiet);
  std::string problem;
  if (!editor_->Open(&problem)) {
    Out().Problem("the scene editor cannot be opened: " + problem);
    editor_.reset();
  }
}

}  // namespace kt::app
