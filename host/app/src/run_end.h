// The orderly end of a kinetra run, after its idle loop: the pictures asked for, the project saved
// (--save) and closed, the components asked to quit (the data stopped when they refuse), the
// user's settings kept, the components shut down, and the exit code.
#pragma once

#include <functional>
#include <string>

#include "quit.h"
#include "terminal.h"

namespace kt::app {

// How the run went up to its end.
struct RunState {
  // 0, or the code of what already failed (1: the run's work, 2: bad arguments or files).
  int exit_code = 0;
  // The user ended the run (the window's close box, File > Exit, Ctrl+C): the components were
  // asked then.
  bool closed_by_user = false;
  // A scripted command failed.
  bool command_failed = false;
  // An operation asked for gave nothing (an export that wrote no file).
  bool operation_failed = false;
  // What ended the run when a signal did ("Ctrl+C", "SIGTERM"; empty otherwise): nobody is asked,
  // and the work with unsaved changes is named as the run ends.
  std::string interrupted_by = {};
};

// The steps of the end, each the host program's (fakes in tests). A step that fails says why.
struct RunEnd {
  // Writes the pictures the command line asked for at the run's end; false when one was not
  // written. Only while the run succeeded.
  std::function<bool()> write_pictures;
  // Closes the scene editor (and says when the run ended before it was due).
  std::function<void()> close_editor;
  // --save: saves the project; false when not all of it was written. Empty without --save; only
  // while the run succeeded.
  std::function<bool()> save_project;
  // Closes the project, if one is open (the components still run and hear it close).
  std::function<void()> close_project;
  // From here on the run is ending (a component's wait is short).
  std::function<void()> begin_ending;
  // Asks the components to quit (unless the user ended the run: they were asked then).
  Quitting quitting;
  // Keeps the user's settings for the next start; false when they were not written.
  std::function<bool()> keep_user_data;
  // Shuts the components down.
  std::function<void()> shut_down_components;
  // Called after each step that may have waited inside a component; may be empty.
  std::function<void()> after_step = {};
};

// Runs the steps of the end in order; the run's exit code: the first failure's code, else 1 when
// a step, a command or an operation failed, else 0.
int EndRun(const RunEnd& end, const RunState& state, Terminal& terminal);

// Saves the host's open project (--save); false, with the reason told, when not all of it was
// written.
bool SaveProjectOfRun(Terminal& terminal);

}  // namespace kt::app
