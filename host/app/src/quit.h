// How a run of kinetra ends while a component refuses to close (the Scenorama component while its
// simulation data runs or replays: message 499). The user who closes the main window is asked in
// one message box, which shows the refusal's text and the question whether to stop the data and
// quit; a script's end or an interrupt stops the data without asking.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kt/ui/types.h"
#include "terminal.h"

namespace kt::app {

// Work the user changed and has not saved: a scene document or the open project.
struct UnsavedWork {
  // What the question names ("demo.xml", the project's name).
  std::string title;
  // Whether it is still changed when its turn comes (saving one may save another with it).
  std::function<bool()> modified;
  // Saves it as File > Save does (a document without a file asks for one); true when saved.
  std::function<bool()> save;
  // Why the last save failed (empty when it is not known).
  std::function<std::string()> problem = {};
};

// What ending a run needs of the host program (its component host and main window; fakes in
// tests).
struct Quitting {
  // Asks every component whether it may shut down (ShutDownRequest); true when all agree. A
  // component that refuses says why through the host's message service.
  std::function<bool()> request_shutdown;
  // Stops the simulation data and its replay (the Stop commands that are enabled).
  std::function<void()> stop_data;
  // The work that may hold unsaved changes, in the order it is asked about (none when empty).
  std::function<std::vector<UnsavedWork>()> unsaved = {};
};

// The host's work that may hold unsaved changes: every open document (File > Save saves it),
// then the open project (Save Project saves it).
std::vector<UnsavedWork> UnsavedWorkInHost();

// The question asked for each changed document and the changed project.
std::string SaveChangesQuestion(const std::string& title);

// The question added to the refusal's text in the box.
inline constexpr const char* kStopAndQuitQuestion = "Stop the simulation data and quit?";

// The question added to the refusal's text when another file is to open ("Stop the simulation
// data and open other.xml?").
std::string StopAndOpenQuestion(const std::string& opening);

// Another file opens in place of the open scene (File > Open Scene): the components are asked as
// for quitting; when one refuses, its reason and the question whether to stop the data and open
// the file are shown in one message box owned by `owner`. Yes: the data is stopped and they are
// asked again (true once they agree; a refusal that stays is said as a problem and keeps the
// scene). No: false, nothing is stopped. The host's file management asks about unsaved changes
// afterwards.
bool LetTheSceneCloseForOpen(const Quitting& quitting, kt::ui::Handle owner,
                             const std::string& opening, Terminal& terminal);

// The user closes the main window (File > Exit, its close box, Alt+F4): the components are asked;
// when one refuses, its reason and the question are shown in one message box owned by `owner`
// (the responder answers it: the user at the display, the command line's answer, else the
// default, Yes). Yes: the data is stopped and the components are asked again; true, also when
// one still refuses (said as a problem: the user chose to quit). No: false, nothing is stopped.
// Once the components agreed, the user is asked for each piece of unsaved work whether to save
// it (Yes / No / Cancel; the default is No, so that a run nobody answers never writes a file
// unasked): Yes saves it, and a failed save keeps the program running (false); No leaves it;
// Cancel: false, the run goes on.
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
