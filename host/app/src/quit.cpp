#include "quit.h"

#include <vector>

#include "kt/host/message_service.h"
#include "kt/ui/responder.h"

namespace kt::app {

namespace {

using Varnholt_Common_MessageHandler_MessageService_Export::DialogFormat_LogFileOnly;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Error;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Information;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity_Warning;

constexpr std::int32_t kShutdownRefused = 499;

}  // namespace

std::string RefusalText(std::size_t first) {
  const std::vector<kt::host::RecordedMessage> messages =
      kt::host::MessageLog::Instance().Messages();
  std::string newest;
  for (const kt::host::RecordedMessage& message : messages) {
    if (message.index < first) continue;
    const std::string text = kt::host::MessageText(message);
    if (text.empty()) continue;
    if (message.id == kShutdownRefused) return text;
    const bool for_the_user = message.severity == Severity_Information ||
                              message.severity == Severity_Warning ||
                              message.severity == Severity_Error;
    if (for_the_user && message.dialog_format != DialogFormat_LogFileOnly) newest = text;
  }
  return newest.empty() ? "A component asks to keep running." : newest;
}

bool QuitAskingTheUser(const Quitting& quitting, kt::ui::Handle owner, Terminal& terminal) {
  const std::size_t first = kt::host::MessageLog::Instance().Count();
  if (quitting.request_shutdown()) return true;
  const int answer = kt::ui::MessageBox(owner, RefusalText(first) + "\n\n" + kStopAndQuitQuestion,
                                        "Kinetra", kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION);
  if (answer != static_cast<int>(kt::ui::IDYES)) return false;
  quitting.stop_data();
  if (!quitting.request_shutdown()) {
    terminal.Problem("a component still asks to keep running; shutting down anyway");
  }
  return true;
}

bool QuitStoppingTheData(const Quitting& quitting) {
  if (quitting.request_shutdown()) return true;
  quitting.stop_data();
  return quitting.request_shutdown();
}

}  // namespace kt::app
