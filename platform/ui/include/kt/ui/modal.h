// A user at a display. The window layer is headless: whatever a user would answer (a modal
// dialog, a message box, a popup menu, the file and colour dialogs, a drop) is answered by the
// responder. When the program shows its windows on a display, the host installs a modal loop:
// one turn reads the display's events into messages, dispatches them and runs the host's idle
// work (data step, 3D views), waiting a little when nothing happened. A window that waits for
// the user then runs turns until the user ended it.
#pragma once

#include <functional>
#include <string>

#include "kt/ui/types.h"

namespace kt::ui {

// Installs the turn of the loop (null: no user, answers are the defaults).
void SetModalLoop(std::function<void()> turn);
// Whether a user is there to answer (a modal loop is installed).
bool HasModalLoop();

// Runs turns until `done` answers true, a quit message is posted or `window` (when not 0) is
// gone. While it runs, the owner of `window` (its top-level owner chain) is disabled, so that
// the user answers the modal window first; the owners get their state back afterwards. False
// when there is no loop (nothing ran) or it ended by a quit message.
bool RunModalLoop(Handle window, const std::function<bool()>& done);
// The depth of nested modal loops running now (0: none).
int ModalLoopDepth();

// A question answered with its default because nobody answered it (no user at a display, no
// scripted answer): the listener hears what was asked and what was taken (the host prints it).
// It is also logged (category "answer", level info).
using DefaultAnswerListener =
    std::function<void(const std::string& question, const std::string& answer)>;
void SetDefaultAnswerListener(DefaultAnswerListener listener);
void ReportDefaultAnswer(const std::string& question, const std::string& answer);

}  // namespace kt::ui
