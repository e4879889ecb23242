/*
 * Decides whether a run, or the open scene, may end, working only through the callbacks of
 * Quitting. The components are asked first; after a refusal the data is stopped and they are asked
 * a second time. The two paths with a user note the message log's count before asking, so that
 * RefusalText can pick out what this request recorded. Only quitting with a user goes on to the
 * unsaved work, after the components have been dealt with.
 */
#include "quit.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "kt/host/message_service.h"
#include "kt/kernel/document_close.h"
#include "kt/kernel/documents.h"
#include "kt/kernel/projects.h"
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
    // Records from before the request are passed over, so an old message cannot appear as the
    // reason for this refusal.
    if (message.index < first) continue;
    const std::string text = kt::host::MessageText(message);
    if (text.empty()) continue;
    if (message.id == kShutdownRefused) return text;
    const bool for_the_user = message.severity == Severity_Information ||
                              message.severity == Severity_Warning ||
                              message.severity == Severity_Error;
    // Overwriting keeps the last suitable message of the list. Messages meant for the log file
    // alone are left out.
    if (for_the_user && message.dialog_format != DialogFormat_LogFileOnly) newest = text;
  }
  return newest.empty() ? "A component asks to keep running." : newest;
}

std::vector<UnsavedWork> UnsavedWorkInHost() {
  std::vector<UnsavedWork> work;
  // A document is used only while it is still open: a box waits with the idle work running.
  const auto open = [](kt::kernel::VHCManagedDocument* document) {
    const std::vector<kt::kernel::VHCManagedDocument*> documents = kt::kernel::DocumentsInHost();
    return std::find(documents.begin(), documents.end(), document) != documents.end();
  };
  for (kt::kernel::VHCManagedDocument* document : kt::kernel::DocumentsInHost()) {
    // The title is read now, while the document is surely open. One closed later reports itself as
    // not modified, so no question is asked for it.
    work.push_back({document->GetTitle(),
                    [open, document] { return open(document) && document->IsModified(); },
                    [open, document] { return open(document) && SUCCEEDED(document->Save()); },
                    [open, document] {
                      return open(document) ? kt::kernel::DocumentSaveProblem(document)
                                            : std::string();
                    }});
  }
  if (kt::kernel::Projects().HasProject()) {
    // These callbacks fetch the project service afresh at each call and hold no pointer to the
    // project.
    work.push_back({kt::kernel::Projects().ProjectName(),
                    [] { return kt::kernel::Projects().IsProjectModified(); },
                    [] { return SUCCEEDED(kt::kernel::Projects().SaveProject()); },
                    [] { return kt::kernel::Projects().LastProblem(); }});
  }
  return work;
}

std::string SaveChangesQuestion(const std::string& title) {
  return kt::kernel::SaveChangesQuestion(title);
}

std::string StopAndOpenQuestion(const std::string& opening) {
  // Only the file name is shown: "/data/scenes/other.xml" gives "other.xml".
  return "Stop the simulation data and open " + std::filesystem::path(opening).filename().string() +
         "?";
}

namespace {

// Asks for each piece of unsaved work whether to save it; false when the user cancelled or a
// save failed (the run goes on).
bool OfferToSave(const Quitting& quitting, kt::ui::Handle owner, Terminal& terminal) {
  if (!quitting.unsaved) return true;
  for (const UnsavedWork& work : quitting.unsaved()) {
    // Asked at the item's turn, not when the list was made. Without a `modified` callback the item
    // counts as changed.
    if (work.modified && !work.modified()) continue;
    const int answer = kt::ui::MessageBox(
        owner, SaveChangesQuestion(work.title), "Kinetra",
        kt::ui::MB_YESNOCANCEL | kt::ui::MB_ICONQUESTION | kt::ui::MB_DEFBUTTON2);
    if (answer == static_cast<int>(kt::ui::IDNO)) continue;
    // Any answer other than Yes or No counts as Cancel. Items saved before it stay saved.
    if (answer != static_cast<int>(kt::ui::IDYES)) return false;
    if (!work.save || !work.save()) {
      const std::string why = work.problem ? work.problem() : std::string();
      terminal.Problem(work.title + " was not saved" + (why.empty() ? "" : ": " + why));
      return false;
    }
  }
  return true;
}

}  // namespace

bool QuitAskingTheUser(const Quitting& quitting, kt::ui::Handle owner, Terminal& terminal) {
  // Has to be taken before the request, since a refusing component records its reason during that
  // call.
  const std::size_t first = kt::host::MessageLog::Instance().Count();
  if (quitting.request_shutdown()) return OfferToSave(quitting, owner, terminal);
  const int answer = kt::ui::MessageBox(owner, RefusalText(first) + "\n\n" + kStopAndQuitQuestion,
                                        "Kinetra", kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION);
  if (answer != static_cast<int>(kt::ui::IDYES)) return false;
  quitting.stop_data();
  // A second refusal is only reported here, and the unsaved work is still offered, so that choice
  // can yet keep the program running.
  if (!quitting.request_shutdown()) {
    terminal.Problem("a component still asks to keep running; shutting down anyway");
  }
  return OfferToSave(quitting, owner, terminal);
}

bool LetTheSceneCloseForOpen(const Quitting& quitting, kt::ui::Handle owner,
                             const std::string& opening, Terminal& terminal) {
  const std::size_t first = kt::host::MessageLog::Instance().Count();
  if (quitting.request_shutdown()) return true;
  const int answer =
      kt::ui::MessageBox(owner, RefusalText(first) + "\n\n" + StopAndOpenQuestion(opening),
                         "Kinetra", kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION);
  if (answer != static_cast<int>(kt::ui::IDYES)) return false;
  quitting.stop_data();
  // Unlike quitting, a refusal that stays is final here.
  if (quitting.request_shutdown()) return true;
  terminal.Problem("a component still asks to keep running; the open scene stays open");
  return false;
}

// Shows no box and leaves unsaved work alone. The data is stopped only after a first refusal.
bool QuitStoppingTheData(const Quitting& quitting) {
  if (quitting.request_shutdown()) return true;
  quitting.stop_data();
  return quitting.request_shutdown();
}

}  // namespace kt::app
