#include "user_messages.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kt/base/text.h"
#include "kt/ui/dialog.h"
#include "kt/ui/modal.h"
#include "kt/ui/window.h"

namespace kt::app {

namespace {

constexpr int kYes = static_cast<int>(kt::ui::IDYES);
constexpr int kNo = static_cast<int>(kt::ui::IDNO);

using Varnholt_Common_MessageHandler_MessageService_Export::DialogFormat_LogFileOnly;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Error;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Information;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Question;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Warning;

// Messages a user reads: information, warnings, errors and questions that are not meant for the
// log file only.
bool IsForTheUser(const kt::host::RecordedMessage& message) {
  const bool kind = message.severity == Severity_Information ||
                    message.severity == Severity_Warning || message.severity == Severity_Error ||
                    kt::host::IsQuestion(message);
  return kind && message.dialog_format != DialogFormat_LogFileOnly;
}

}  // namespace

std::string AnswerName(int answer) {
  static const char* const kNames[] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  if (answer >= static_cast<int>(kt::ui::IDOK) && answer <= kNo) {
    return kNames[answer - static_cast<int>(kt::ui::IDOK)];
  }
  return "button " + std::to_string(answer);
}

int HostResponder::OnMessageBox(const kt::ui::MessageBoxRequest& request) {
  int answer = ScreenshotResponder::OnMessageBox(request);
  // A user at the display answered with one of the box's buttons.
  if (const auto* box =
          dynamic_cast<const kt::ui::Dialog*>(kt::ui::Window::FromHandle(request.window));
      box != nullptr && box->IsEnded()) {
    answer = static_cast<int>(box->GetResult());
  }
  // An answer that is not a button of the box counts as the default (and is told so).
  const std::vector<int> buttons = kt::ui::MessageBoxButtons(request.flags);
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    answer = kt::ui::MessageBoxDefault(request.flags);
  }
  std::string line = "message box";
  if (!request.caption.empty()) line += " \"" + request.caption + "\"";
  line += ": " + request.text;
  // A box with only OK needs no answer worth telling.
  if ((request.flags & kt::ui::MB_TYPEMASK) != kt::ui::MB_OK) line += " -> " + AnswerName(answer);
  if (!asking_question_) terminal_.Notice(line);
  return answer;
}

int HostResponder::AnswerYesNo(const std::string& text, const std::string& caption,
                               int default_answer) {
  kt::ui::MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.flags = kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION |
                  (default_answer == kNo ? kt::ui::MB_DEFBUTTON2 : 0u);
  int answer = 0;
  if (kt::ui::HasModalLoop() && &kt::ui::GetResponder() == this) {
    // A user at the display: the question is a box on the screen that waits for the user (the
    // command line's answer first). The message service prints it with its answer, this not.
    asking_question_ = true;
    answer = kt::ui::MessageBox(0, request.text, request.caption, request.flags);
    asking_question_ = false;
  } else {
    // Nobody to show it to: the command line's answer, else the default (said so).
    answer = ScriptedResponder::OnMessageBox(request);
  }
  if (answer == kYes || answer == kNo) return answer;
  return default_answer;  // an answer that is not a button of the box counts as the default
}

std::string FormatUserMessage(const kt::host::RecordedMessage& message) {
  std::string text;
  if (kt::host::KnownMessageText(message.id)) {
    text = kt::host::MessageText(message);
  } else {
    // A message whose id has no text carries its own: the first parameter, then the details.
    for (const std::string& parameter : message.parameters) {
      if (parameter.empty()) continue;
      text += text.empty() ? parameter : " (" + parameter + ")";
    }
  }
  if (text.empty()) text = "(the message has no text)";
  std::string line = kt::Format("%s [%s %d]: ", kt::host::SeverityName(message.severity),
                                message.source.c_str(), message.id) +
                     text;
  if (kt::host::IsQuestion(message) && message.shown) line += " -> " + AnswerName(message.answer);
  return line;
}

UserMessages::UserMessages(Terminal& terminal, HostResponder& responder) : terminal_(terminal) {
  kt::host::MessageLog& log = kt::host::MessageLog::Instance();
  log.SetListener([this](const kt::host::RecordedMessage& message) { OnMessage(message); });
  log.SetResponder(
      [&responder, &log](const kt::host::RecordedMessage& message) -> std::optional<std::int32_t> {
        // Only questions are answered; a message with OK alone needs no answer.
        if (!kt::host::IsQuestion(message)) return std::nullopt;
        const int default_answer = log.DefaultAnswer(message) == kt::host::kAnswerYes ? kYes : kNo;
        const int answer =
            responder.AnswerYesNo(kt::host::MessageText(message), message.source, default_answer);
        return answer == kYes ? kt::host::kAnswerYes : kt::host::kAnswerNo;
      });
}

UserMessages::~UserMessages() {
  kt::host::MessageLog& log = kt::host::MessageLog::Instance();
  log.SetListener(nullptr);
  log.SetResponder(nullptr);
}

void UserMessages::OnMessage(const kt::host::RecordedMessage& message) {
  if (!IsForTheUser(message)) return;
  if (!message.shown && message.severity == Severity_Error) ++errors_;
  // A question is printed once it has its answer; every other message when it is made.
  const bool question = kt::host::IsQuestion(message);
  if (question != message.shown) return;
  terminal_.Notice(FormatUserMessage(message));
}

}  // namespace kt::app
