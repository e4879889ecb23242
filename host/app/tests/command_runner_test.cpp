// The scripted commands of a kinetra run: each played when it is due, in order; a menu command
// only when enabled; what counts as a failed command; what is printed.
#include "command_runner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "output_test_util.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace {

using kinetra_testing::CapturedTerminal;
using kt::app::CommandRunner;
using kt::app::CommandTarget;
using kt::app::ScriptedCommand;
using Kind = ScriptedCommand::Kind;

// A main window, panes and selection that record what they were asked.
struct FakeHost {
  std::set<std::uint32_t> enabled = {ids::cmd::kStartSimulation, ids::cmd::kStopSimulation, 38719};
  // Kept apart from `enabled` so that a command can be enabled, be sent and still report that
  // nothing handled it.
  std::set<std::uint32_t> handled = {ids::cmd::kStartSimulation, ids::cmd::kStopSimulation, 38719};
  // What sending a command does to the host: its errors, the commands enabled after it.
  std::size_t errors_per_send = 0;
  // Taking Stop away here plays a start that brought no data: the runner is expected to judge a
  // start by whether Stop is enabled afterwards.
  std::set<std::uint32_t> disabled_by_send;
  std::set<std::string> objects = {"{6C0E}"};
  std::set<std::uint32_t> panes = {6247};
  // One log for all callbacks, so a comparison checks the order across sends, selections, pane
  // steps and the "after" call as well as their number.
  std::vector<std::string> calls;
  std::size_t errors = 0;
  bool data_running = false;

  // The callbacks capture `this`, so the host must outlive the runner and stay where it is. They
  // read the fields at each call, which lets a test change the host (data_running, for example)
  // after the runner was built.
  CommandTarget Target() {
    return {[this](std::uint32_t id) { return enabled.count(id) != 0; },
            [this](std::uint32_t id) {
              calls.push_back("send " + std::to_string(id));
              errors += errors_per_send;
              // The erasing comes after the send is logged, so a command is still enabled when the
              // runner asks before sending, and the change shows in the checks that follow.
              for (std::uint32_t off : disabled_by_send) enabled.erase(off);
              return handled.count(id) != 0;
            },
            [this](const std::string& id) {
              calls.push_back("select " + id);
              return objects.count(id) != 0;
            },
            [this](std::uint32_t pane, const std::string& steps) {
              calls.push_back("pane " + std::to_string(pane) + " " + steps);
              return panes.count(pane) != 0;
            },
            [this] { return errors; },
            [this] { calls.push_back("after"); },
            [this] { return data_running; }};
  }
};

// terminal_ refers into out_, so out_ has to be declared before it. A runner made in a test body
// is destroyed before these members, which keeps its callbacks and its terminal valid.
class KinetraCommandRunner : public ::testing::Test {
 protected:
  CapturedTerminal out_;
  kt::app::Terminal& terminal_ = out_.terminal();
  FakeHost host_;
};

TEST_F(KinetraCommandRunner, CommandsArePlayedInOrderWhenTheyAreDue) {
  // The times count from the start of the run and not from the command before: the second and
  // third are both due at 1.0, so SendDue(2.0) plays both and leaves the one at 2.5.
  CommandRunner runner({{Kind::kMenuCommand, 38719, 0.0, 0, ""},
                        {Kind::kSelect, 0, 1.0, 0, "{6C0E}"},
                        {Kind::kPaneSteps, 0, 1.0, 6247, "6241#1"},
                        {Kind::kMenuCommand, ids::cmd::kStartSimulation, 2.5, 0, ""}},
                       host_.Target(), terminal_);
  EXPECT_FALSE(runner.Empty());
  // Asking does not use the command up: SendDue(0.5) still plays it, and plays it late rather than
  // dropping it.
  EXPECT_TRUE(runner.HasDue(0.0));
  runner.SendDue(0.5);
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"send 38719", "after"}));
  EXPECT_FALSE(runner.HasDue(0.9));
  EXPECT_EQ(runner.Remaining(), 3u);
  runner.SendDue(2.0);
  EXPECT_EQ(runner.Remaining(), 1u);
  runner.SendDue(2.5);
  EXPECT_EQ(runner.Remaining(), 0u);
  EXPECT_FALSE(runner.HasDue(100.0));
  runner.SendDue(100.0);
  // SendDue(100.0) added nothing, so a played command is not repeated. "after" follows the two
  // menu commands but neither the selection nor the pane steps.
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"send 38719", "after", "select {6C0E}",
                                                   "pane 6247 6241#1", "send 38714", "after"}));
  EXPECT_FALSE(runner.Failed());
  EXPECT_EQ(out_.Text(),
            "command 38719 sent\n"
            "select {6C0E} done\n"
            "pane 6247 6241#1 done\n"
            "command 38714 sent\n");
}

// --await-data: what follows waits for the data however long a busy machine takes to start it
// (within the wait), and its pauses count from the moment the data runs.
TEST_F(KinetraCommandRunner, CommandsAfterAWaitForTheDataFollowTheData) {
  ScriptedCommand wait{Kind::kAwaitData, 0, 1.0, 0, ""};
  // Set before the runner is built, because the braced list copies the command.
  wait.wait_seconds = 60.0;
  CommandRunner runner({{Kind::kMenuCommand, ids::cmd::kStartSimulation, 0.0, 0, ""},
                        wait,
                        {Kind::kMenuCommand, ids::cmd::kStopSimulation, 2.0, 0, ""}},
                       host_.Target(), terminal_);
  runner.SendDue(0.0);
  // The wait has been due since 1.0, so 29 of its 60 seconds are used up here and it holds back
  // the Stop command, although that one's own time of 2.0 has passed.
  runner.SendDue(30.0);
  EXPECT_EQ(runner.Remaining(), 2u) << "no data yet: the wait goes on";
  host_.data_running = true;
  EXPECT_TRUE(runner.HasDue(30.5));
  runner.SendDue(30.5);
  EXPECT_EQ(runner.Remaining(), 1u);
  EXPECT_FALSE(runner.HasDue(32.4)) << "the pause counts from the end of the wait";
  // The wait ended at 30.5 and the pause is 2.0, which makes 32.5. The 29.5 s in the output below
  // is 30.5 less the 1.0 at which the wait became due.
  runner.SendDue(32.5);
  EXPECT_EQ(runner.Remaining(), 0u);
  EXPECT_FALSE(runner.Failed());
  EXPECT_EQ(out_.Text(),
            "command 38714 sent\n"
            "the simulation data runs (after 29.5 s of waiting)\n"
            "command 38715 sent\n");
}

TEST_F(KinetraCommandRunner, DataThatNeverRunsEndsTheWaitAndFailsTheRun) {
  ScriptedCommand wait{Kind::kAwaitData, 0, 0.0, 0, ""};
  wait.wait_seconds = 10.0;
  CommandRunner runner({wait, {Kind::kMenuCommand, ids::cmd::kStopSimulation, 0.0, 0, ""}},
                       host_.Target(), terminal_);
  runner.SendDue(9.9);
  EXPECT_EQ(runner.Remaining(), 2u);
  // The limit itself ends the wait: 0.0 + 10.0 is reached at 10.0, while 9.9 was too early. The
  // Stop command, with a pause of 0.0, is played in the same call.
  runner.SendDue(10.0);
  EXPECT_EQ(runner.Remaining(), 0u) << "the commands after it are still played";
  EXPECT_TRUE(runner.Failed());
  EXPECT_NE(out_.Text().find("the simulation data did not run within 10 s"), std::string::npos)
      << out_.Text();
}

// `sent` and `failed` are separate because a command can reach the host and still fail the run: of
// these cases, only the disabled one is held back before sending. Lines with "kinetra: " in front
// went through Terminal::Problem, and the captured text holds them together with the ordinary
// output.
TEST_F(KinetraCommandRunner, AMenuCommandThatCannotDoItsWorkFailsTheRun) {
  struct Case {
    const char* what;
    std::uint32_t id;
    void (*change)(FakeHost&);  // how the host differs from one that takes every command
    bool sent;
    bool failed;
    const char* output;
  };
  // data_running stays false in every case, also in the start that succeeds, so the check after a
  // start does not depend on it.
  const Case cases[] = {
      {"done", 38719, [](FakeHost&) {}, true, false, "command 38719 sent\n"},
      {"disabled", 38719, [](FakeHost& h) { h.enabled.erase(38719); }, false, true,
       "kinetra: command 38719 is disabled and was not sent\n"},
      {"not handled", 38719, [](FakeHost& h) { h.handled.erase(38719); }, true, true,
       "command 38719 not handled\n"},
      {"an error message", 38719, [](FakeHost& h) { h.errors_per_send = 1; }, true, true,
       "command 38719 sent\nkinetra: command 38719 reported an error\n"},
      {"a start that starts", ids::cmd::kStartSimulation, [](FakeHost&) {}, true, false,
       "command 38714 sent\n"},
      {"a start after which no data runs", ids::cmd::kStartSimulation,
       [](FakeHost& h) { h.disabled_by_send = {scenorama::ids::cmd::kStopSimulation}; }, true, true,
       "command 38714 sent\nkinetra: command 38714 did not start the simulation data\n"},
      // Only a start is checked for the data that runs after it.
      {"another command that leaves Stop disabled", 38719,
       [](FakeHost& h) { h.disabled_by_send = {scenorama::ids::cmd::kStopSimulation}; }, true,
       false, "command 38719 sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new terminal and host for each case, so that calls, error counts and erased commands do
    // not carry over into the next one.
    CapturedTerminal out;
    FakeHost host;
    c.change(host);
    CommandRunner runner({{Kind::kMenuCommand, c.id, 0.0, 0, ""}}, host.Target(), out.terminal());
    runner.SendDue(0.0);
    EXPECT_EQ(runner.Failed(), c.failed);
    EXPECT_EQ(runner.Remaining(), 0u);
    const std::vector<std::string> sent = {"send " + std::to_string(c.id), "after"};
    EXPECT_EQ(host.calls, c.sent ? sent : std::vector<std::string>{});
    EXPECT_EQ(out.Text(), c.output);
  }
}

TEST_F(KinetraCommandRunner, ASelectionOrPaneThatIsNotFoundIsToldButDoesNotFail) {
  // Neither "{none}" nor pane 6100 is known to the fake host, so both callbacks return false. The
  // menu command after them shows that the run goes on.
  CommandRunner runner({{Kind::kSelect, 0, 0.0, 0, "{none}"},
                        {Kind::kPaneSteps, 0, 0.0, 6100, "ok"},
                        {Kind::kMenuCommand, 38719, 0.0, 0, ""}},
                       host_.Target(), terminal_);
  runner.SendDue(0.0);
  EXPECT_FALSE(runner.Failed());
  EXPECT_EQ(out_.Text(),
            "select {none} not found\n"
            "pane 6100 ok not found\n"
            "command 38719 sent\n");
}

TEST_F(KinetraCommandRunner, AFailedCommandDoesNotStopTheOnesAfterIt) {
  host_.enabled.erase(38719);
  CommandRunner runner({{Kind::kMenuCommand, 38719, 0.0, 0, ""},
                        {Kind::kMenuCommand, ids::cmd::kStopSimulation, 0.0, 0, ""}},
                       host_.Target(), terminal_);
  runner.SendDue(0.0);
  EXPECT_TRUE(runner.Failed());
  // The disabled command leaves no trace in the log, not even an "after".
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"send 38715", "after"}));
}

TEST_F(KinetraCommandRunner, QuietOutputLeavesOnlyTheProblems) {
  terminal_.SetQuiet(true);
  host_.enabled.erase(38719);
  CommandRunner runner({{Kind::kMenuCommand, 38719, 0.0, 0, ""},
                        {Kind::kMenuCommand, ids::cmd::kStopSimulation, 0.0, 0, ""},
                        {Kind::kSelect, 0, 0.0, 0, "{6C0E}"}},
                       host_.Target(), terminal_);
  runner.SendDue(0.0);
  // The lines for the sent command and the selection go through Progress, which returns early when
  // quiet. Problem does not look at that setting, so the disabled command is still told.
  EXPECT_EQ(out_.Text(), "kinetra: command 38719 is disabled and was not sent\n");
}

TEST(KinetraCommandRunnerWithoutCommands, IsEmptyAndNeverDue) {
  CapturedTerminal out;
  kt::app::Terminal& terminal = out.terminal();
  FakeHost host;
  CommandRunner runner({}, host.Target(), terminal);
  EXPECT_TRUE(runner.Empty());
  EXPECT_FALSE(runner.HasDue(1e9));
  // Playing an empty list, however late, must neither call the host nor print nor count as a
  // failure.
  runner.SendDue(1e9);
  EXPECT_FALSE(runner.Failed());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
