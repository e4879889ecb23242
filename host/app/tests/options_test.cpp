// kinetra's command line: what each option sets, the order of the scripted commands with their
// pauses, and the text of every kind of bad argument.
#include "options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kt/base/text.h"

namespace {

using kt::app::Options;
using kt::app::ParseOptions;
using kt::app::ScriptedCommand;
using Kind = ScriptedCommand::Kind;

// The arguments of a command line written as one text (split at spaces).
std::vector<std::string> Words(const std::string& line) {
  // Runs of blanks and blanks at either end make empty pieces, which are dropped. An empty
  // argument or one that holds a space can't be written this way, so tests that need those list
  // their arguments in a vector.
  std::vector<std::string> words;
  for (const std::string& word : kt::Split(line, ' ')) {
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// Each case is compared as a whole Options value: the expected one starts from the defaults and
// gets only the listed changes. An option that also touches some other field therefore fails here,
// and so does a default that parsing an empty command line would alter.
TEST(KinetraOptions, EachOptionSetsWhatItNames) {
  struct Case {
    std::vector<std::string> arguments;
    std::function<void(Options&)> expect;  // the changes from the defaults
  };
  // The first case has no arguments and no changes, which pins down that parsing alone leaves the
  // defaults as they are.
  const Case cases[] = {
      {{}, [](Options&) {}},
      {{"--help"}, [](Options& o) { o.help = true; }},
      {{"-h"}, [](Options& o) { o.help = true; }},
      {{"--version"}, [](Options& o) { o.version = true; }},
      {{"--offscreen", "--quiet", "--variables", "--scene-editor"},
       [](Options& o) { o.offscreen = o.quiet = o.variables = o.scene_editor = true; }},
      {{"scene.xml"},
       [](Options& o) {
         // The name and the flag are set together, whether the scene comes as a bare argument or
         // after --scene.
         o.scene = "scene.xml";
         o.scene_given = true;
       }},
      {{"--scene", "a b.xml"},
       [](Options& o) {
         // The space stays inside the one argument, so the name is not split into two scene files.
         o.scene = "a b.xml";
         o.scene_given = true;
       }},
      {{"--cycles", "25", "--seconds", "1.5"},
       [](Options& o) {
         o.cycles = 25;
         o.seconds = 1.5;
       }},
      {{"--max-fps", "0"}, [](Options& o) { o.max_fps = 0; }},
      {{"--max-fps", "1000"}, [](Options& o) { o.max_fps = 1000; }},
      {{"--components", " A.B , ,C.D"},
       [](Options& o) {
         // The list is split at commas, each piece is trimmed and blank ones are dropped: " A.B ",
         // " " and "C.D" leave two entries. A list with nothing left, such as ",", is an error
         // (see the bad arguments below).
         o.components = {"A.B", "C.D"};
       }},
      {{"--log", "run.log"}, [](Options& o) { o.log_file = "run.log"; }},
      {{"--screenshot", "s.png", "--screenshot-every", "10"},
       [](Options& o) {
         // The two options are given together because --screenshot-every without --screenshot is
         // refused.
         o.screenshot = "s.png";
         o.screenshot_every = 10;
       }},
      {{"--screenshot-window", "main", "m.png", "--screenshot-window", "6687", "d.png"},
       [](Options& o) {
         // This option takes two values and may be repeated; the pairs stay in the order given.
         o.window_shots = {{"main", "m.png"}, {"6687", "d.png"}};
       }},
      {{"--setting", "Kinetra.MaxFramesPerSecond=5", "--setting", "A=", "--setting", "B=x=y"},
       [](Options& o) {
         // The name ends at the first "=", so "B=x=y" gives B the value "x=y". An empty value is
         // accepted ("A="), an empty name is not.
         o.settings = {{"Kinetra.MaxFramesPerSecond", "5"}, {"A", ""}, {"B", "x=y"}};
       }},
      {{"--user-data", "Net.Ip=127.0.0.1", "--user-data", "S.K="},
       [](Options& o) {
         o.user_data = {{"Net", "Ip", "127.0.0.1"}, {"S", "K", ""}};
       }},
      {{"--user-data-file", "u.xml"}, [](Options& o) { o.user_data_file = "u.xml"; }},
      {{"--scene-request", "a", "--scene-request", ""},
       [](Options& o) {
         // An empty request is kept as an entry of its own instead of being dropped or refused.
         o.scene_requests = {"a", ""};
       }},
      {{"--answer", "messagebox=yes", "--answer", "file=cancel"},
       [](Options& o) {
         // Answers are stored as the whole KIND=VALUE text, yet the kind is already checked while
         // parsing: "mouse=1" is refused.
         o.answers = {"messagebox=yes", "file=cancel"};
       }},
      {{"--project", "p"}, [](Options& o) { o.project = "p"; }},
      {{"--new-project", "p", "--new-experiment", "E", "--experiment", "F", "--import", "x.kxp",
        "--save"},
       [](Options& o) {
         // --new-project fills the same field as --project and differs by the flag. That is why
         // giving both counts as more than one project.
         o.project = "p";
         o.new_project = true;
         o.new_experiment = "E";
         o.experiment = "F";
         o.import_file = "x.kxp";
         o.save = true;
       }},
  };
  for (const Case& c : cases) {
    const std::string line = kt::Join(c.arguments, " ");
    Options parsed;
    // No value means success; otherwise ParseOptions returns the text of the problem.
    EXPECT_EQ(ParseOptions(c.arguments, parsed), std::nullopt) << line;
    Options expected;
    c.expect(expected);
    // A failure prints the command line of the case, not the field that differs.
    EXPECT_TRUE(parsed == expected) << line;
  }
}

TEST(KinetraOptions, ScriptedCommandsKeepTheirOrderAndTheSumOfThePausesBeforeThem) {
  Options options;
  ASSERT_EQ(ParseOptions(Words("--command 38719 --pause 1.5 --select {6C0E} --pause 2 "
                               "--pane 6247:6241#1 --command 38714 --pause 0"),
                         options),
            std::nullopt);
  // Each command carries the running sum of the pauses before it, not just the last one: 0, then
  // 1.5, then 1.5 + 2 = 3.5, and still 3.5 for the last, as no pause stands between it and the
  // pane command. The pane's argument is divided at the colon into the number 6247 and the steps
  // "6241#1".
  const std::vector<ScriptedCommand> expected = {
      {Kind::kMenuCommand, 38719, 0.0, 0, ""},
      {Kind::kSelect, 0, 1.5, 0, "{6C0E}"},
      {Kind::kPaneSteps, 0, 3.5, 6247, "6241#1"},
      {Kind::kMenuCommand, 38714, 3.5, 0, ""},
  };
  EXPECT_EQ(options.commands, expected);
  // The total also takes in pauses after the last command. Here that one is 0, which is a valid
  // pause, so the sum stays 3.5.
  EXPECT_DOUBLE_EQ(options.pause_seconds, 3.5);
}

// A wait starts the sum of pauses again from zero. The wait itself still carries the 1 second
// before it, but the command after it gets 3.0 and not 1 + 3 = 4.0.
TEST(KinetraOptions, PausesAfterAWaitForTheDataCountFromTheWait) {
  Options options;
  ASSERT_EQ(ParseOptions(Words("--command 38714 --pause 1 --await-data 90 --pause 3 "
                               "--command 38715"),
                         options),
            std::nullopt);
  ScriptedCommand wait{Kind::kAwaitData, 0, 1.0, 0, ""};
  // The 90 of --await-data has a field of its own, apart from the pause of 1.0 that comes before
  // the wait.
  wait.wait_seconds = 90.0;
  const std::vector<ScriptedCommand> expected = {
      {Kind::kMenuCommand, 38714, 0.0, 0, ""},
      wait,
      {Kind::kMenuCommand, 38715, 3.0, 0, ""},
  };
  EXPECT_EQ(options.commands, expected);
}

// The whole message is compared, so a change of wording in the parser has to be made here too.
TEST(KinetraOptions, BadArgumentsGiveTheirReason) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  // Several values lie just outside a limit: 0 and 65536 for a command id from 1 to 65535, and
  // 1001 where the first test accepts 1000. "nan" and "1e8" are written as numbers but refused as
  // seconds. A missing value and a bad value have different messages, as "--cycles" and "--cycles
  // 0" show.
  const Case cases[] = {
      {"--frobnicate", "unknown option --frobnicate"},
      {"-x", "unknown option -x"},
      {"a.xml b.xml", "more than one scene file given"},
      {"--scene a.xml b.xml", "more than one scene file given"},
      {"a.xml --scene b.xml", "more than one scene file given"},
      {"--cycles", "--cycles needs a value"},
      {"--log", "--log needs a value"},
      {"--cycles 0", "--cycles needs a positive whole number, not \"0\""},
      {"--cycles -3", "--cycles needs a positive whole number, not \"-3\""},
      {"--seconds 0", "--seconds needs a positive number, not \"0\""},
      {"--seconds nan", "--seconds needs a positive number, not \"nan\""},
      {"--seconds 1e8", "--seconds needs a positive number, not \"1e8\""},
      {"--max-fps 1001", "--max-fps needs a whole number from 0 to 1000, not \"1001\""},
      {"--components ,", "--components needs at least one ProgID"},
      {"--command 0", "--command needs a command id from 1 to 65535, not \"0\""},
      {"--command 65536", "--command needs a command id from 1 to 65535, not \"65536\""},
      {"--pane 6247", "--pane needs TITLE:STEPS (e.g. 6247:6241#1), not \"6247\""},
      {"--pane 0:ok", "--pane needs TITLE:STEPS (e.g. 6247:6241#1), not \"0:ok\""},
      {"--pane 6247:", "--pane needs TITLE:STEPS (e.g. 6247:6241#1), not \"6247:\""},
      {"--pause -2", "--pause needs a number of seconds, not \"-2\""},
      {"--pause 2e6", "--pause needs a number of seconds, not \"2e6\""},
      {"--await-data 0", "--await-data needs a positive number of seconds, not \"0\""},
      {"--await-data", "--await-data needs a value"},
      {"--answer mouse=1", "--answer: answer \"mouse=1\": unknown kind"},
      {"--setting =5", "--setting needs NAME=VALUE, not \"=5\""},
      {"--setting NAME", "--setting needs NAME=VALUE, not \"NAME\""},
      {"--user-data a=b", "--user-data needs SECTION.KEY=VALUE, not \"a=b\""},
      {"--user-data .k=v", "--user-data needs SECTION.KEY=VALUE, not \".k=v\""},
      {"--user-data s.=v", "--user-data needs SECTION.KEY=VALUE, not \"s.=v\""},
      {"--screenshot-every 0 --screenshot a.png",
       "--screenshot-every needs a positive whole number, not \"0\""},
      {"--screenshot-every 5",
       "--screenshot-every needs --screenshot FILE (the name of the "
       "pictures)"},
      {"--screenshot a.png --screenshot b.png", "more than one --screenshot given"},
      {"--screenshot-window 6687", "--screenshot-window needs a window name and a file name"},
      {"--project", "--project needs a folder"},
      {"--project a --new-project b", "more than one project given"},
      {"--project a --experiment E --experiment F", "more than one --experiment given"},
      {"--project a --import x.kxp --import y.kxp", "more than one --import given"},
      {"--experiment E", "--experiment needs a project (--project or --new-project)"},
      {"--new-experiment E", "--new-experiment needs a project (--project or --new-project)"},
      {"--import x.kxp", "--import needs a project (--project or --new-project)"},
      {"--save", "--save needs a project (--project or --new-project)"},
  };
  for (const Case& c : cases) {
    Options options;
    // Only the returned message counts; what a failed parse leaves in the options is not checked.
    EXPECT_EQ(ParseOptions(Words(c.arguments), options), std::optional<std::string>(c.error))
        << c.arguments;
  }
}

// The arguments are vectors here because Words would drop the empty ones, and the parser would
// then see a missing value instead of an empty one.
TEST(KinetraOptions, EmptyValuesAreToldWhereANameIsNeeded) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // A value of blanks alone counts as empty for --select. For --screenshot-window either of its
  // two values being empty gives the same message.
  const Case cases[] = {
      {{"--screenshot", ""}, "--screenshot needs a file name"},
      {{"--screenshot-window", "", "a.png"},
       "--screenshot-window needs a window name and a file name"},
      {{"--screenshot-window", "main", ""},
       "--screenshot-window needs a window name and a file name"},
      {{"--select", "  "}, "--select needs a scene object's id"},
      {{"--project", ""}, "--project needs a folder"},
      {{"--new-project", ""}, "--new-project needs a folder"},
      {{"--project", "p", "--experiment", ""}, "--experiment needs an experiment name"},
      {{"--project", "p", "--import", ""}, "--import needs a legacy experiment file (.kxp)"},
      {{"--user-data-file", ""}, "--user-data-file needs a file name"},
  };
  for (const Case& c : cases) {
    Options options;
    // Joined with "|" so that empty arguments can be seen in a failure, as in
    // "--screenshot-window||a.png".
    EXPECT_EQ(ParseOptions(c.arguments, options), std::optional<std::string>(c.error))
        << kt::Join(c.arguments, "|");
  }
}

TEST(KinetraOptions, TheHelpTextNamesEveryOption) {
  const std::string usage = kt::app::kUsage;
  // Searching backwards from position 0 can match only at the very start, so the usage line must
  // come first in the text.
  EXPECT_EQ(usage.rfind("usage: kinetra [options] [scene.xml]\n", 0), 0u);
  // This list is written by hand, apart from the parser: an option added there is checked here
  // only once it has its own entry, with its placeholder spelled as in the help text.
  for (const char* option : {"--scene FILE",
                             "--cycles N",
                             "--seconds S",
                             "--offscreen",
                             "--screenshot FILE",
                             "--screenshot-window NAME FILE",
                             "--screenshot-every N",
                             "--max-fps N",
                             "--components LIST",
                             "--command ID",
                             "--scene-request T",
                             "--pane TITLE:STEPS",
                             "--select ID",
                             "--pause S",
                             "--scene-editor",
                             "--setting NAME=V",
                             "--user-data S.K=V",
                             "--user-data-file F",
                             "--project FOLDER",
                             "--new-project FOLDER",
                             "--experiment NAME",
                             "--new-experiment NAME",
                             "--import FILE.kxp",
                             "--save",
                             "--answer KIND=VALUE",
                             "--log FILE",
                             "--variables",
                             "--quiet",
                             "--version",
                             "--help"}) {
    // The two blanks in front demand an indented entry; an option mentioned in a sentence after a
    // single space does not count.
    EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
  }
}

TEST(KinetraOptions, ArgumentsOfMainLeaveOutTheProgramName) {
  // Writable arrays, as main's argv holds pointers to non-const char, to which string literals do
  // not convert.
  char program[] = "kinetra";
  char first[] = "--cycles";
  char second[] = "";
  char* argv[] = {program, first, second, nullptr};
  // The count of 3 leaves out the closing null pointer. The program name is skipped and the empty
  // argument is kept, so the parser can report it.
  EXPECT_EQ(kt::app::ArgumentsOf(3, argv), (std::vector<std::string>{"--cycles", ""}));
}

}  // namespace
