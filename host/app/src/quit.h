// How a run of kinetra ends while a component refuses to close (the Scenorama component while its
// simulation data runs or replays: message 499). The user who closes the main window is asked in
// one message box, which shows the refusal's text and the question whether to stop the data and
// quit; a script's end or an interrupt stops the data without asking.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kt/ui/types.h"
#include "terminal.h"

namespace kt::app {

// What ending a run needs of the host program (its component host and main window; fakes in
// tests).
struct Quitting {
  // Asks every component whether it may shut down (ShutDownRequest); true when all agree. A
  // component that refuses says why through the host's message service.
  std::function<bool()> request_shutdown;
  // Stops the simulation data and its replay (the Stop commands that are enabled).
  std::function<void()> stop_data;
};

// The question added to the refusal's text in the box.
inline constexpr const char* kStopAndQuitQuestion = "Stop the simulation data and quit?";

// The user closes the main window (File > Exit, its close box, Alt+F4): the components are asked;
// when one refuses, its reason and the question are shown in one message box owned by `owner`
// (the responder answers it: the user at the display, the command line's answer, else the
// default, Yes). Yes: the data is stopped and the components are asked again; true, also when
// one still refuses (said as a problem: the user chose to quit). No: false, nothing is stopped.
bool QuitAskingTheUser(const Quitting& quitting, kt::ui::Handle owner, Terminal& terminal);

// The run ends without a user to ask (the run's time is up, Ctrl+C, SIGTERM): the components are
// asked; when one refuses, the data is stopped as a "Yes" would and they are asked again. False
// when one still refuses.
bool QuitStoppingTheData(const Quitting& quitting);

// What a refusal said: the text of the newest message 499 recorded by the host's message service
// from record `first` on, else of the newest message for the user recorded since then, else a
// general sentence.
std::string RefusalText(std::size_t first);

}  // namespace kt::app
