// The orderly end of a kinetra run: the steps in their order, which of them a failure before
// skips, the components asked to quit unless the user already ended the run, and the exit code.
#include "run_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_test_util.h"

namespace {

using kinetra_testing::CapturedTerminal;
using kt::app::EndRun;
using kt::app::RunEnd;
using kt::app::RunState;

// The steps of the end as fakes that record their calls; each step's result is set by the test.
struct FakeEnd {
  bool pictures_written = true;
  bool with_save = false;
  bool saved = true;
  // Whether the components agree to quit: at once, or once their data is stopped.
  bool agree = true;
  bool agree_after_stop = true;
  bool stopped = false;
  bool user_data_kept = true;
  std::vector<std::string> calls;

  RunEnd Steps() {
    RunEnd end;
    end.write_pictures = [this] {
      calls.push_back("pictures");
      return pictures_written;
    };
    end.close_editor = [this] { calls.push_back("editor"); };
    if (with_save) {
      end.save_project = [this] {
        calls.push_back("save");
        return saved;
      };
    }
    end.close_project = [this] { calls.push_back("close project"); };
    end.begin_ending = [this] { calls.push_back("ending"); };
    end.quitting = {[this] {
                      calls.push_back("ask");
                      return agree || (stopped && agree_after_stop);
                    },
                    [this] {
                      calls.push_back("stop");
                      stopped = true;
                    }};
    end.keep_user_data = [this] {
      calls.push_back("user data");
      return user_data_kept;
    };
    end.shut_down_components = [this] { calls.push_back("shutdown"); };
    end.after_step = [this] { calls.push_back("-"); };
    return end;
  }
};

TEST(KinetraRunEnd, StepsRunInOrderAndTheExitCodeSaysWhatFailed) {
  using Calls = std::vector<std::string>;
  const Calls all = {"pictures", "editor", "save", "-",         "close project", "-",
                     "ending",   "ask",    "-",    "user data", "shutdown"};
  // Without a picture or a save: what a failure before the end leaves out.
  const Calls without_work = {"editor", "close project", "-",       "ending", "ask",
                              "-",      "user data",     "shutdown"};
  struct Case {
    const char* what;
    RunState state;
    void (*setup)(FakeEnd&);
    int exit_code;
    Calls calls;
    const char* output;
  };
  const Case cases[] = {
      {"a run that did its work", {}, [](FakeEnd&) {}, 0, all, ""},
      {"bad arguments found at the start of the run",
       {2, false, false, false},
       [](FakeEnd&) {},
       2,
       without_work,
       ""},
      {"the run's work failed", {1, false, false, false}, [](FakeEnd&) {}, 1, without_work, ""},
      {"a picture not written",
       {},
       [](FakeEnd& e) { e.pictures_written = false; },
       1,
       {"pictures", "editor", "close project", "-", "ending", "ask", "-", "user data", "shutdown"},
       ""},
      {"the project not saved", {}, [](FakeEnd& e) { e.saved = false; }, 1, all, ""},
      {"the settings not kept", {}, [](FakeEnd& e) { e.user_data_kept = false; }, 1, all, ""},
      {"the settings not kept after a failure",
       {2, false, false, false},
       [](FakeEnd& e) { e.user_data_kept = false; },
       2,
       without_work,
       ""},
      {"a command failed", {0, false, true, false}, [](FakeEnd&) {}, 1, all, ""},
      {"an operation failed", {0, false, false, true}, [](FakeEnd&) {}, 1, all, ""},
      {"a command failed after bad arguments",
       {2, false, true, false},
       [](FakeEnd&) {},
       2,
       without_work,
       ""},
      {"the user ended the run: the components were asked then",
       {0, true, false, false},
       [](FakeEnd&) {},
       0,
       {"pictures", "editor", "save", "-", "close project", "-", "ending", "-", "user data",
        "shutdown"},
       ""},
      {"a component refuses until its data is stopped",
       {},
       [](FakeEnd& e) { e.agree = false; },
       0,
       {"pictures", "editor", "save", "-", "close project", "-", "ending", "ask", "stop", "ask",
        "-", "user data", "shutdown"},
       ""},
      {"a component that still refuses is shut down anyway",
       {},
       [](FakeEnd& e) { e.agree = e.agree_after_stop = false; },
       0,
       {"pictures", "editor", "save", "-", "close project", "-", "ending", "ask", "stop", "ask",
        "-", "user data", "shutdown"},
       "kinetra: a component asked to keep running; shutting down anyway\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedTerminal out;
    kt::app::Terminal& terminal = out.terminal();
    FakeEnd fake;
    fake.with_save = true;
    c.setup(fake);
    EXPECT_EQ(EndRun(fake.Steps(), c.state, terminal), c.exit_code);
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_EQ(out.Text(), c.output);
  }
}

// A signal ended the run: nobody was asked, so each piece of work still changed after --save is
// named as left unsaved (the project saved by --save is not).
TEST(KinetraRunEnd, ASignalNamesTheWorkItLeavesUnsaved) {
  CapturedTerminal out;
  kt::app::Terminal& terminal = out.terminal();
  FakeEnd fake;
  fake.with_save = true;
  RunEnd end = fake.Steps();
  bool project_changed = true;
  const auto save = end.save_project;
  end.save_project = [&] {
    project_changed = false;
    return save();
  };
  end.quitting.unsaved = [&] {
    return std::vector<kt::app::UnsavedWork>{
        {"demo.xml", [] { return true; }, [] { return false; }},
        {"clean.xml", [] { return false; }, [] { return false; }},
        {"Project", [&] { return project_changed; }, [] { return false; }}};
  };
  RunState state;
  state.interrupted_by = "SIGTERM";
  EXPECT_EQ(EndRun(end, state, terminal), 0);
  EXPECT_EQ(out.Text(), "the changes to demo.xml were not saved (the run was ended by SIGTERM)\n");
  // Without a signal nothing is said.
  CapturedTerminal quiet;
  project_changed = true;
  EXPECT_EQ(EndRun(end, RunState{}, quiet.terminal()), 0);
  EXPECT_EQ(quiet.Text(), "");
}

TEST(KinetraRunEnd, WithoutSaveNothingIsSavedAndEmptyStepsAreLeftOut) {
  CapturedTerminal out;
  kt::app::Terminal& terminal = out.terminal();
  FakeEnd fake;
  EXPECT_EQ(EndRun(fake.Steps(), {}, terminal), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pictures", "editor", "close project", "-",
                                                  "ending", "ask", "-", "user data", "shutdown"}));
  // Only the quit is needed.
  RunEnd bare;
  bare.quitting = fake.Steps().quitting;
  fake.calls.clear();
  EXPECT_EQ(EndRun(bare, {0, false, true, false}, terminal), 1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"ask"}));
}

}  // namespace
