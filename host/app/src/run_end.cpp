// The orderly end of a kinetra run.
#include "run_end.h"

#include <string>

#include "kt/base/text.h"
#include "kt/kernel/projects.h"

namespace kt::app {

int EndRun(const RunEnd& end, const RunState& state, Terminal& terminal) {
  const auto after_step = [&end] {
    if (end.after_step) end.after_step();
  };
  int exit_code = state.exit_code;
  // The pictures as the run ends, before anything shuts down.
  if (exit_code == 0 && end.write_pictures && !end.write_pictures()) exit_code = 1;
  if (end.close_editor) end.close_editor();
  if (exit_code == 0 && end.save_project) {
    const bool saved = end.save_project();
    after_step();
    if (!saved) exit_code = 1;
  }
  // A signal ended the run: nobody was asked, so what it leaves unsaved is said (after --save).
  if (!state.interrupted_by.empty() && end.quitting.unsaved) {
    for (const UnsavedWork& work : end.quitting.unsaved()) {
      if (work.modified && !work.modified()) continue;
      terminal.Notice("the changes to " + work.title + " were not saved (the run was ended by " +
                      state.interrupted_by + ")");
    }
  }
  if (end.close_project) end.close_project();
  after_step();
  if (end.begin_ending) end.begin_ending();
  if (!state.closed_by_user && !QuitStoppingTheData(end.quitting)) {
    terminal.Problem("a component asked to keep running; shutting down anyway");
  }
  after_step();
  if (end.keep_user_data && !end.keep_user_data() && exit_code == 0) exit_code = 1;
  if (end.shut_down_components) end.shut_down_components();
  if (exit_code == 0 && (state.command_failed || state.operation_failed)) exit_code = 1;
  return exit_code;
}

bool SaveProjectOfRun(Terminal& terminal) {
  const HRESULT saved = kt::kernel::Projects().SaveProject();
  if (FAILED(saved)) {
    // Not all of it was written: the user learns why, and the run fails.
    const std::string why = kt::kernel::Projects().LastProblem();
    terminal.Problem(why.empty() ? kt::Format("the project could not be saved (0x%08X)",
                                              static_cast<unsigned>(saved))
                                 : "the project was not saved: " + why);
    return false;
  }
  terminal.Progress("project saved");
  return true;
}

}  // namespace kt::app
