// The messages a user of kinetra sees: every message of the host's message service and every
// message box is printed on the terminal with its text, and every question is answered by the
// command line's answers first, then by its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kt/host/message_service.h"
#include "kt/kernel/screenshot.h"
#include "kt/ui/responder.h"
#include "terminal.h"

namespace kt::app {

// The host's answerer: the answers of the command line (--answer), then the defaults. It prints
// every message box it answers, with the answer taken, and writes the pictures of the windows
// that --screenshot-window asks for as they appear.
class HostResponder : public kt::kernel::ScreenshotResponder {
 public:
  HostResponder(Terminal& terminal, kt::kernel::WindowShots& shots)
      : ScreenshotResponder(shots), terminal_(terminal) {}

  int OnMessageBox(const kt::ui::MessageBoxRequest& request) override;
  // The answer to a question with Yes and No (kt::ui::IDYES or IDNO): the next "messagebox"
  // answer of the command line; else, while this responder is installed and a user is at the
  // display (a modal loop is installed), the user's button in a message box on the screen; else
  // `default_answer`. Printed by the caller.
  int AnswerYesNo(const std::string& text, const std::string& caption, int default_answer);

 private:
  Terminal& terminal_;
  bool asking_question_ = false;  // a question's box: printed by the message service
};

// "Yes", "No", "OK", ... of a dialog answer.
std::string AnswerName(int answer);
// The line that shows a message of the host's message service: its severity, source and id and
// its text ("information [Scenorama 499]: The visualisation cannot ..."); a question shown
// ends with its answer ("... -> No").
std::string FormatUserMessage(const kt::host::RecordedMessage& message);

// While it lives: the host's message service prints every message a user would see on the
// terminal (whatever the log level; --quiet does not silence them), and its questions are
// answered by the responder.
class UserMessages {
 public:
  UserMessages(Terminal& terminal, HostResponder& responder);
  ~UserMessages();
  UserMessages(const UserMessages&) = delete;
  UserMessages& operator=(const UserMessages&) = delete;

  // Errors recorded so far (a scripted command that reports one did not do its work).
  std::size_t ErrorCount() const { return errors_; }

 private:
  void OnMessage(const kt::host::RecordedMessage& message);

  Terminal& terminal_;
  std::size_t errors_ = 0;
};

}  // namespace kt::app
