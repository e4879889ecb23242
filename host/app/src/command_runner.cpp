// kinetra's scripted commands.
#include "command_runner.h"

#include <time.h>

#include <cstdio>
#include <utility>

#include "kt/base/clock.h"
#include "kt/base/cpu_time.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/main_frame.h"
#include "kt/ui/dialog.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"

namespace kt::app {
namespace {

// Runs the steps in the window of the host pane titled by string `title` (a dialog), as a user
// would; false when no such pane shows a dialog.
bool RunPaneSteps(std::uint32_t title, const std::string& steps) {
  for (const kt::kernel::PaneState& pane : kt::kernel::HostFrame::Instance().Panes()) {
    // The first pane with this title decides. If it shows no dialog, or the steps give no driver,
    // the search ends with false and no later pane is tried.
    if (pane.title_id != static_cast<std::int32_t>(title)) continue;
    auto* dialog = dynamic_cast<kt::ui::Dialog*>(
        kt::ui::Window::FromHandle(static_cast<kt::ui::Handle>(pane.window)));
    // The steps are parsed before the dialog is touched, so a text that cannot be parsed leaves it
    // as it was.
    const auto driver = kt::ui::ParseDialogSteps(steps);
    if (dialog == nullptr || !driver) return false;
    (*driver)(*dialog);
    return true;
  }
  return false;
}

}  // namespace

CommandRunner::CommandRunner(std::vector<ScriptedCommand> commands, CommandTarget target,
                             Terminal& terminal)
    : commands_(std::move(commands)), target_(std::move(target)), terminal_(terminal) {}

// A wait for data is a command that stays not due, so nothing blocks here and the caller just asks
// again later. With base_ 10, after_seconds 2 and wait_seconds 5, it is not due at 11; from 12 it
// is due as soon as the data runs, and from 17 in either case, which SendDue then reports as a
// failure.
bool CommandRunner::IsDue(const ScriptedCommand& command, double elapsed) const {
  const double due = base_ + command.after_seconds;
  if (due > elapsed) return false;
  if (command.kind != ScriptedCommand::Kind::kAwaitData) return true;
  return elapsed >= due + command.wait_seconds ||
         (target_.data_running && target_.data_running());
}

// Only the next command is looked at: a later one with an earlier time still waits behind it,
// which keeps the given order.
bool CommandRunner::HasDue(double elapsed) const {
  return next_ < commands_.size() && IsDue(commands_[next_], elapsed);
}

void CommandRunner::SendDue(double elapsed) {
  // The condition is worked out anew after each command because a data wait moves base_, and with
  // it the due times of those that follow.
  while (HasDue(elapsed)) {
    // The index moves on before the command runs, so a call that comes back into this method
    // meanwhile goes on with the following command and does not play this one twice.
    const ScriptedCommand& command = commands_[next_++];
    switch (command.kind) {
      case ScriptedCommand::Kind::kSelect: {
        const bool done = target_.select(command.steps);
        terminal_.Progress(
            kt::Format("select %s %s", command.steps.c_str(), done ? "done" : "not found"));
        break;
      }
      case ScriptedCommand::Kind::kPaneSteps: {
        const bool done = target_.run_pane_steps(command.pane, command.steps);
        terminal_.Progress(kt::Format("pane %u %s %s", command.pane, command.steps.c_str(),
                                      done ? "done" : "not found"));
        break;
      }
      case ScriptedCommand::Kind::kMenuCommand:
        Send(command.id);
        break;
      case ScriptedCommand::Kind::kAwaitData: {
        const double waited = elapsed - (base_ + command.after_seconds);
        // The command comes due both when the data runs and when the time is up, so the data is
        // asked about again to tell the two apart.
        if (target_.data_running && target_.data_running()) {
          terminal_.Progress(kt::Format("the simulation data runs (after %.1f s of waiting)",
                                        waited < 0.0 ? 0.0 : waited));
        } else {
          terminal_.Problem(kt::Format("the simulation data did not run within %g s",
                                       command.wait_seconds));
          failed_ = true;
        }
        // Later times count from here, after a failed wait too. If the wait ends at 14.5, a
        // command with after_seconds 1 is due at 15.5.
        base_ = elapsed;
        break;
      }
    }
  }
}

void CommandRunner::Send(std::uint32_t id) {
  if (!target_.is_enabled(id)) {
    terminal_.Problem(kt::Format("command %u is disabled and was not sent", id));
    failed_ = true;
    return;
  }
  // Taken before the command is sent: a different count afterwards means that an error was shown
  // in between, including one raised during after_send.
  const std::size_t errors_before = target_.error_count();
  // How long the command kept the idle loop waiting, and the memory before and after (the
  // benchmarks read it).
  const std::string before = MemoryNote();
  // The clocks start after the memory was read, so that reading it is not counted. Wall time far
  // above CPU time means the command mostly waited.
  const double sent_at = kt::GetClock().MonotonicSeconds();
  const double cpu_at = kt::ThreadCpuSeconds();
  const bool handled = target_.send(id);
  kt::Logf(kt::LogLevel::kInfo, "kinetra",
           "command %u took %.1f ms, %.1f ms of CPU (before: %s; after: %s)", id,
           (kt::GetClock().MonotonicSeconds() - sent_at) * 1000.0,
           (kt::ThreadCpuSeconds() - cpu_at) * 1000.0, before.c_str(), MemoryNote().c_str());
  if (target_.after_send) target_.after_send();
  terminal_.Progress(kt::Format("command %u %s", id, handled ? "sent" : "not handled"));
  // At most one problem is told per command, in this order: not handled, a start after which the
  // stop command is still disabled, then a changed error count. A handled start is thus judged by
  // whether it can be stopped.
  if (!handled) {
    failed_ = true;
  } else if (id == scenorama::ids::cmd::kStartSimulation &&
             !target_.is_enabled(scenorama::ids::cmd::kStopSimulation)) {
    terminal_.Problem(kt::Format("command %u did not start the simulation data", id));
    failed_ = true;
  } else if (target_.error_count() != errors_before) {
    terminal_.Problem(kt::Format("command %u reported an error", id));
    failed_ = true;
  }
}

CommandTarget HostCommandTarget(kt::kernel::HostFrame& frame,
                                std::function<std::size_t()> error_count,
                                std::function<void()> after_send) {
  // The values are given by position and must keep the order of the fields in CommandTarget. The
  // lambdas hold the frame by reference, so it must outlive the target.
  return {[&frame](std::uint32_t id) { return IsCommandEnabled(frame, id); },
          [&frame](std::uint32_t id) { return frame.SendCommand(id); },
          [](const std::string& object_id) { return kt::kernel::SelectModelObject(object_id); },
          RunPaneSteps,
          std::move(error_count),
          std::move(after_send),
          [] {
            // "DAQ: %4.0fx/s", shown once the data has run for a second.
            const std::string rate =
                kt::host::ApplicationVariables::Instance().Get("DaqPerSecond").value_or("");
            // A text without a colon, such as one not filled in yet, counts as no data running.
            const std::size_t colon = rate.find(':');
            if (colon == std::string::npos) return false;
            // In "DAQ: 1200x/s" the colon is at 3 and the x at 9, so five characters from 4 on are
            // taken and trimmed to 1200. The trim is needed because the format pads short numbers
            // with spaces. A rate of 0 counts as not running.
            const std::optional<double> value = kt::ParseDouble(
                kt::Trim(rate.substr(colon + 1, rate.find('x', colon) - colon - 1)));
            return value && *value > 0.0;
          }};
}

bool IsCommandEnabled(kt::kernel::HostFrame& frame, std::uint32_t id) {
  // Without a main window there is nothing to ask, and the command counts as disabled.
  if (frame.MainWindow() == nullptr) return false;
  kt::ui::CmdUI ui(id);
  ui.DoUpdate(*frame.MainWindow(), false);
  return ui.enabled.value_or(true);
}

std::string MemoryNote() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return {};
  // The -1 marks a value not found yet. A line that does not match leaves the variables alone, so
  // every line can be tried against both patterns.
  long resident = -1, peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    std::sscanf(line, "VmRSS: %ld", &resident);
    std::sscanf(line, "VmHWM: %ld", &peak);
  }
  std::fclose(status);
  if (resident < 0 || peak < 0) return {};
  // The kernel gives these values in kB: 594944 becomes 581 MB.
  return kt::Format("resident %ld MB, peak %ld MB", resident / 1024, peak / 1024);
}

}  // namespace kt::app
