// kinetra's command line: the options of a run as a plain struct, the parser that fills it (an
// error text for bad arguments, never an exception) and the --help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt::app {

// A step of the command line's script, played once the scene window shows its views.
struct ScriptedCommand {
  enum class Kind {
    kMenuCommand,  // --command ID: the menu command `id` sent to the main window
    kPaneSteps,    // --pane TITLE:STEPS: `steps` run in the dialog of the pane titled `pane`
    kSelect,       // --select ID: the scene object `steps` selected in the host's selection
    kAwaitData,    // --await-data S: the commands after it wait until the data runs (at most
                   // `wait_seconds`); their pauses count from then
  };
  Kind kind = Kind::kMenuCommand;
  std::uint32_t id = 0;
  // The time after the commands' start at which it is due (the --pause values before it).
  double after_seconds = 0.0;
  std::uint32_t pane = 0;
  std::string steps;  // the pane's steps, or the id of the object to select
  double wait_seconds = 0.0;  // kAwaitData: the longest wait

  friend bool operator==(const ScriptedCommand&, const ScriptedCommand&) = default;
};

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
  // Menu commands, pane steps and selections, in the order given.
  std::vector<ScriptedCommand> commands;
  std::vector<std::string> scene_requests;
  // The --pause values so far (the time of the next command).
  double pause_seconds = 0.0;
  std::vector<std::string> answers;
  struct UserDataValue {
    std::string section, key, value;
    friend bool operator==(const UserDataValue&, const UserDataValue&) = default;
  };
  std::vector<UserDataValue> user_data;
  std::string user_data_file;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string project;
  bool new_project = false;
  std::string experiment;
  std::string new_experiment;
  std::string import_file;
  bool save = false;
  bool scene_editor = false;

  friend bool operator==(const Options&, const Options&) = default;
};

// Parses the arguments (without the program's name) into `options`; the text of the first
// problem for bad arguments (what a user reads after "kinetra: ").
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments,
                                        Options& options);

// The arguments of main() without the program's name.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

// The --help text.
extern const char* const kUsage;
// Printed after a problem with the arguments.
inline constexpr const char* kHelpHint = "try \"kinetra --help\" for the options";

}  // namespace kt::app
