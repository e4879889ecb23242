// kinetra's command line.
#include "options.h"

#include <string>
#include <utility>

#include "kt/base/text.h"
#include "kt/ui/responder.h"

namespace kt::app {

// Adjacent string literals are joined by the language into one text, so each line needs its own
// "\n" and quotes inside need a backslash. The text repeats rules kept elsewhere: the component
// defaults come from Options, the ranges from the checks in ParseOptions. A change there has to be
// made here by hand as well.
const char* const kUsage =
    "usage: kinetra [options] [scene.xml]\n"
    "\n"
    "Runs the visualisation components under the stand-in host.\n"
    "\n"
    "options:\n"
    "  --scene FILE        open the scene configuration file (also as the last argument)\n"
    "  --cycles N          run N idle cycles, then shut down (while no simulation data\n"
    "                      runs, the component waits 50 ms in each cycle: 200 cycles take\n"
    "                      some 10 s)\n"
    "  --seconds S         run S seconds, then shut down (with commands: S seconds from\n"
    "                      when the commands' clock starts, so a slow start keeps their pauses)\n"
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
    "  --await-data S      send the commands that follow once the simulation data runs (the\n"
    "                      data rate is shown), waiting at most S seconds; later pauses count\n"
    "                      from then. Data that does not run within S seconds fails the run\n"
    "  --scene-editor      open the scene editor in the scene window once the scene is open\n"
    "                      (its edit view and overview replace the panes; see docs/host.md)\n"
    "  --setting NAME=V    set the host setting NAME to V before the components start\n"
    "                      (repeatable; e.g. Kinetra.MotionDataMemoryLimitMB=512, the most\n"
    "                      memory a motion data file may take)\n"
    "  --user-data S.K=V   store the value V under key K of the host's user data section S\n"
    "                      before the components start, as the host's stored settings would\n"
    "                      (repeatable; e.g. DataPointBufferSettings.NetworkIpAddress=127.0.0.1)\n"
    "  --user-data-file F  keep the host's user data (the settings made in dialogs) in the file\n"
    "                      F: read at the start, the run's changes written at the end. Without\n"
    "                      it a run on the display keeps them in\n"
    "                      $XDG_CONFIG_HOME/kinetra/user-data.xml (else\n"
    "                      ~/.config/kinetra/user-data.xml) and an --offscreen run keeps none\n"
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

// Works in one pass from left to right and returns at the first problem, so `options` may be
// partly filled when an error text comes back. It is never reset here: the caller passes a fresh
// Options, or earlier values count as already given. Rules that span several options are checked
// after the loop, which leaves the user free to order them.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
  const std::size_t count = arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A reference into `arguments`, not to a position: it still names the option after value() has
    // moved `i` on, which the comparisons and error texts below rely on.
    const std::string& arg = arguments[i];
    // The option's value: the next argument.
    auto value = [&]() -> std::optional<std::string> {
      // Taking a value moves `i` onto it, and the loop's own step then passes it. The value is
      // taken whatever it looks like, so in "--pause -1" the "-1" reaches the number check instead
      // of being reported as an unknown option. At the end of the list `i` stays put.
      if (i + 1 >= count) return std::nullopt;
      return arguments[++i];
    };
    // Parsing goes on after this flag, so a bad argument later in the list still returns an error
    // text although help was asked for.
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
      // Both options fill the same field, so giving one of each is refused just like giving one
      // twice; `new_project` remembers which it was. An empty folder has to be refused because an
      // empty `project` means "none given" to the duplicate check and to the check after the loop.
      const std::optional<std::string> text = value();
      if (!text || text->empty()) return arg + " needs a folder";
      if (!options.project.empty()) return "more than one project given";
      options.project = *text;
      options.new_project = arg == "--new-project";
    } else if (arg == "--experiment" || arg == "--new-experiment") {
      const std::optional<std::string> text = value();
      if (!text || text->empty()) return arg + " needs an experiment name";
      // The reference picks the field once, so both options share the checks. Each may be given
      // once, and the two may appear together, since they fill different fields.
      std::string& target = arg == "--experiment" ? options.experiment : options.new_experiment;
      if (!target.empty()) return "more than one " + arg + " given";
      target = *text;
    } else if (arg == "--import") {
      const std::optional<std::string> text = value();
      if (!text || text->empty()) return "--import needs a legacy experiment file (.kxp)";
      // Emptiness serves as the "not given yet" mark, which works because an empty file name was
      // refused just before.
      if (!options.import_file.empty()) return "more than one --import given";
      options.import_file = *text;
    } else if (arg == "--screenshot-window") {
      // Both values must exist before either is taken. With the option at index 0 and three
      // arguments, 0 + 2 is below 3 and indexes 1 and 2 are read; with two arguments it is
      // refused.
      if (i + 2 >= count) return "--screenshot-window needs a window name and a file name";
      // Two separate statements fix the order: the name is read first, then the file. Both
      // increments inside one function call's arguments would have no guaranteed order.
      const std::string name = arguments[++i];
      const std::string file = arguments[++i];
      if (name.empty() || file.empty()) {
        return "--screenshot-window needs a window name and a file name";
      }
      options.window_shots.push_back({name, file});
    } else if (arg == "--scene" || arg == "--cycles" || arg == "--seconds" ||
               arg == "--components" || arg == "--log" || arg == "--max-fps" ||
               arg == "--command" || arg == "--user-data" || arg == "--setting" ||
               arg == "--user-data-file" || arg == "--pause" || arg == "--await-data" ||
               arg == "--pane" ||
               arg == "--select" || arg == "--scene-request" || arg == "--answer" ||
               arg == "--screenshot" || arg == "--screenshot-every") {
      // One fetch serves every option of this group. The text may still be empty here, so the
      // branches that cannot use an empty value check for it themselves.
      const std::optional<std::string> text = value();
      if (!text) return arg + " needs a value";
      if (arg == "--scene") {
        // A flag instead of an empty test, so even an empty name counts as given. The plain last
        // argument uses the same flag: "--scene a.xml b.xml" is refused at b.xml.
        if (options.scene_given) return "more than one scene file given";
        options.scene = *text;
        options.scene_given = true;
      } else if (arg == "--cycles") {
        const auto cycles = kt::ParseUInt32(*text);
        if (!cycles || *cycles == 0)
          return "--cycles needs a positive whole number, not \"" + *text + "\"";
        // Unlike the scene or the screenshot, a repeated --cycles is no error: the later value
        // replaces the earlier one.
        options.cycles = *cycles;
      } else if (arg == "--seconds") {
        const auto seconds = kt::ParseDouble(*text);
        // Written as "not greater than zero" so that a NaN, for which every comparison is false,
        // is refused too. The upper limit also shuts out infinity; 1e7 seconds are about 115 days.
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
        // Zero is refused because the field uses 0 for "option not given", which the check after
        // the loop relies on.
        if (!every || *every == 0) {
          return "--screenshot-every needs a positive whole number, not \"" + *text + "\"";
        }
        options.screenshot_every = *every;
      } else if (arg == "--max-fps") {
        const auto fps = kt::ParseUInt32(*text);
        // Here 0 is a valid value with its own meaning, so "not given" is kept apart as an empty
        // optional. The limit of 1000 also makes the cast to a signed number below lossless.
        if (!fps || *fps > 1000) {
          return "--max-fps needs a whole number from 0 to 1000, not \"" + *text + "\"";
        }
        options.max_fps = static_cast<std::int32_t>(*fps);
      } else if (arg == "--components") {
        // Clearing first makes the list replace the default components instead of adding to them;
        // a second --components replaces the first in the same way.
        options.components.clear();
        // Blank parts are dropped and spaces trimmed, so "A, ,B" loads A and B. The order given is
        // kept, and a name given twice stays twice.
        for (const std::string& part : kt::Split(*text, ',')) {
          const std::string id = kt::Trim(part);
          if (!id.empty()) options.components.push_back(id);
        }
        if (options.components.empty()) return "--components needs at least one ProgID";
      } else if (arg == "--command") {
        const auto id = kt::ParseUInt32(*text);
        // 0xFFFF is 65535, the largest 16-bit value; larger numbers parse as 32-bit values but are
        // refused.
        if (!id || *id == 0 || *id > 0xFFFF)
          return "--command needs a command id from 1 to 65535, not \"" + *text + "\"";
        // The pause total is copied at this moment, so only pauses given earlier count: "--pause 2
        // --command 10 --pause 3 --command 11" makes the commands due at 2 and 5 seconds. The
        // braces follow the field order of ScriptedCommand: kind, id, after_seconds, pane, steps.
        options.commands.push_back(
            {ScriptedCommand::Kind::kMenuCommand, *id, options.pause_seconds, 0, {}});
      } else if (arg == "--pane") {
        // The first colon splits the value, so further colons belong to the steps. For
        // "6247:6241#1" the pane is 6247 and the steps are "6241#1".
        const std::size_t colon = text->find(':');
        // The missing colon is tested first because substr(0, npos) would return the whole text,
        // and a bare "6247" would then pass as a pane number.
        const auto pane =
            colon == std::string::npos ? std::nullopt : kt::ParseUInt32(text->substr(0, colon));
        std::string error;
        // The order of the tests matters: without a colon `pane` is empty, so the expression ends
        // before `colon + 1` is used, which would wrap round to 0. The steps are parsed only to
        // find mistakes before the run starts; the text itself is what gets stored. The parser's
        // own error is not shown, the message below gives the expected form instead.
        if (!pane || *pane == 0 || !kt::ui::ParseDialogSteps(text->substr(colon + 1), &error)) {
          return "--pane needs TITLE:STEPS (e.g. 6247:6241#1), not \"" + *text + "\"";
        }
        options.commands.push_back({ScriptedCommand::Kind::kPaneSteps, 0, options.pause_seconds,
                                    *pane, text->substr(colon + 1)});
      } else if (arg == "--select") {
        // The id is trimmed both for this test and for storing, so a value of blanks alone is
        // refused. Whether such an object exists cannot be known before a scene is open.
        if (kt::Trim(*text).empty()) return "--select needs a scene object's id";
        options.commands.push_back(
            {ScriptedCommand::Kind::kSelect, 0, options.pause_seconds, 0, kt::Trim(*text)});
      } else if (arg == "--scene-request") {
        // Kept exactly as typed, untrimmed and possibly empty. These texts go into a list of their
        // own, so neither --pause nor their place among the commands has an effect on them.
        options.scene_requests.push_back(*text);
      } else if (arg == "--await-data") {
        const auto seconds = kt::ParseDouble(*text);
        // Zero, negative numbers and NaN all fail the negated comparison. The limit of 1e6 seconds
        // is about eleven and a half days.
        if (!seconds || !(*seconds > 0.0) || *seconds > 1e6) {
          return "--await-data needs a positive number of seconds, not \"" + *text + "\"";
        }
        // The wait is itself a step with a due time from the pauses before it. In "--pause 5
        // --await-data 30 --pause 2 --command 7" the wait is due at 5 seconds with a limit of 30,
        // and the command gets 2, not 7.
        ScriptedCommand wait{ScriptedCommand::Kind::kAwaitData, 0, options.pause_seconds, 0, {}};
        wait.wait_seconds = *seconds;
        options.commands.push_back(wait);
        // The pauses after it count from the moment the data runs.
        options.pause_seconds = 0.0;
      } else if (arg == "--pause") {
        const auto seconds = kt::ParseDouble(*text);
        // Zero is accepted here, unlike for the waiting time. The limit holds for each single
        // pause, not for their sum.
        if (!seconds || !(*seconds >= 0.0) || *seconds > 1e6) {
          return "--pause needs a number of seconds, not \"" + *text + "\"";
        }
        options.pause_seconds += *seconds;
      } else if (arg == "--answer") {
        // A throwaway responder checks this one answer, so a typing mistake is reported before
        // anything is loaded. Its result is dropped and the text kept, in the order given.
        kt::ui::ScriptedResponder check;
        std::string error;
        if (!check.LoadAnswers({*text}, &error)) return "--answer: " + error;
        options.answers.push_back(*text);
      } else if (arg == "--setting") {
        // The first equals sign splits, so the value may contain more of them: "A=B=C" stores
        // "B=C" under A. The name must not be empty, the value may be.
        const std::size_t equals = text->find('=');
        if (equals == std::string::npos || equals == 0) {
          return "--setting needs NAME=VALUE, not \"" + *text + "\"";
        }
        options.settings.emplace_back(text->substr(0, equals), text->substr(equals + 1));
      } else if (arg == "--user-data") {
        const std::size_t dot = text->find('.');
        const std::size_t equals = text->find('=');
        // The key needs at least one character between the dot and the equals sign. "S.K=V" has
        // them at 1 and 3, and 3 is not below 1 + 2; "S.=V" has the sign at 2 and is refused. An
        // equals sign before the first dot, as in "A=1.5", fails the same test.
        if (dot == std::string::npos || equals == std::string::npos || dot == 0 ||
            equals < dot + 2) {
          return "--user-data needs SECTION.KEY=VALUE, not \"" + *text + "\"";
        }
        options.user_data.push_back({text->substr(0, dot), text->substr(dot + 1, equals - dot - 1),
                                     text->substr(equals + 1)});
      } else if (arg == "--user-data-file") {
        if (text->empty()) return "--user-data-file needs a file name";
        options.user_data_file = *text;
      } else {
        // Only --log is left at this point. An option added to the list of the outer condition
        // needs its own branch above, or its value would end up here as the log file.
        options.log_file = *text;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      // Comes after all known names, so anything else that starts with a dash is refused, a lone
      // "-" included. A scene file whose name starts with a dash can still be given through
      // --scene.
      return "unknown option " + arg;
    } else if (!options.scene_given) {
      options.scene = arg;
      options.scene_given = true;
    } else {
      return "more than one scene file given";
    }
  }
  // Checked after the loop so that --screenshot-every may stand before --screenshot on the command
  // line.
  if (options.screenshot_every != 0 && options.screenshot.empty()) {
    return "--screenshot-every needs --screenshot FILE (the name of the pictures)";
  }
  if (options.project.empty()) {
    // The first entry spells out the pair type, from which the list takes its type; the others are
    // converted to it. When several of these options lack a project, the one named is the first in
    // this list, not the first on the command line.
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

// Starts at 1 to leave out the program's name; with no arguments the result is empty. The texts
// are copied into strings, so they do not depend on `argv` afterwards.
std::vector<std::string> ArgumentsOf(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace kt::app
