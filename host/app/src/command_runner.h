// kinetra's scripted commands (--command, --pane, --select with the --pause before them), played
// as a user would: each when it is due and a menu command only when its entry is enabled. A
// command that cannot do its work (disabled, not handled, an error message while it runs, a start
// after which no data runs) is told and counts as failed: the run's purpose was not met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "terminal.h"

namespace kt::kernel {
class HostFrame;
}

namespace kt::app {

// What the commands act on: the main window, the host's panes and selection (fakes in tests).
struct CommandTarget {
  // Whether the menu command's entry is enabled.
  std::function<bool(std::uint32_t id)> is_enabled;
  // Sends the menu command as a user would choose it; true when a handler took it.
  std::function<bool(std::uint32_t id)> send;
  // Selects the scene object with the id; false when there is none.
  std::function<bool(const std::string& object_id)> select;
  // Runs the dialog steps in the pane titled by string `title`; false when no such pane shows a
  // dialog.
  std::function<bool(std::uint32_t title, const std::string& steps)> run_pane_steps;
  // The errors the user was shown so far.
  std::function<std::size_t()> error_count;
  // Called after a menu command returned (a wait inside it has ended); may be empty.
  std::function<void()> after_send = {};
  // Whether the simulation data runs (its rate is shown), for --await-data; may be empty
  // (never).
  std::function<bool()> data_running = {};
};

class CommandRunner {
 public:
  CommandRunner(std::vector<ScriptedCommand> commands, CommandTarget target, Terminal& terminal);

  // Plays every command due at `elapsed` seconds after the commands' start, in order.
  void SendDue(double elapsed);
  // Whether the next command is due at `elapsed`.
  bool HasDue(double elapsed) const;
  // The commands not played yet.
  std::size_t Remaining() const { return commands_.size() - next_; }
  bool Empty() const { return commands_.empty(); }
  // Whether a command failed.
  bool Failed() const { return failed_; }

 private:
  void Send(std::uint32_t id);

  std::vector<ScriptedCommand> commands_;
  CommandTarget target_;
  Terminal& terminal_;
  // When the due time of the next command is due: its time counts from `base_` (the end of
  // the last --await-data; 0 before one), and a wait for the data also until the data runs.
  bool IsDue(const ScriptedCommand& command, double elapsed) const;

  std::size_t next_ = 0;
  double base_ = 0.0;
  bool failed_ = false;
};

// The commands' target in the program: the host's main window and panes, the host's selection
// and the errors `error_count` reports.
CommandTarget HostCommandTarget(kt::kernel::HostFrame& frame,
                                std::function<std::size_t()> error_count,
                                std::function<void()> after_send);

// True when the command's menu entry is enabled (the components' update handlers decide; a
// command without one counts as enabled).
bool IsCommandEnabled(kt::kernel::HostFrame& frame, std::uint32_t id);

// The process's resident and peak memory ("resident 581 MB, peak 1320 MB"), for the log of
// long commands and the shutdown (Linux; empty elsewhere).
std::string MemoryNote();

}  // namespace kt::app
