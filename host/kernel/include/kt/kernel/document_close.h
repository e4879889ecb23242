// What the host's file management does around opening, closing and saving documents beyond the
// document base: closing the open documents before another file opens in their place (asking to
// save their changes), and why a document's last open or save failed.
#pragma once

#include <functional>
#include <string>

#include "kt/kernel/documents.h"
#include "kt/ui/types.h"

namespace kt::kernel {

// The question asked for a document (or a project) with unsaved changes before it closes.
std::string SaveChangesQuestion(const std::string& title);

// What may keep the open documents from closing before another file opens in their place (the
// simulation data that runs through the open scene): the host program installs it; `owner` owns
// what it asks, `opening` is the file to open. True lets them close. Empty: nothing keeps them.
using DocumentCloseGuard = std::function<bool(kt::ui::Handle owner, const std::string& opening)>;
void SetDocumentCloseGuard(DocumentCloseGuard guard);

// Before the file `opening` opens (File > Open Scene), the open documents of the template that
// opens it close as File > Exit closes them: the guard is asked first; then, for each one with
// unsaved changes, the user is asked whether to save them (Yes / No / Cancel in a box owned by
// `owner`; the default is No, so that nobody's run writes a file unasked): Yes saves it (a save
// that fails keeps every document open and says why), No drops the changes, Cancel keeps them
// all open. True when none of them is open any more (also when none was). OpenDocumentInHost
// opens a file in a document of its own: it closes the open ones of its template unasked.
bool CloseDocumentsForOpen(kt::ui::Handle owner, const std::string& opening);

// Why the document's last save failed ("" after a success or when nothing is known); a document
// that refuses a save itself says why with SetDocumentSaveProblem.
std::string DocumentSaveProblem(const VHCManagedDocument* document);
void SetDocumentSaveProblem(const VHCManagedDocument* document, const std::string& problem);
// Why the document's last OnOpenDocument failed ("" after a success or when nothing is known).
std::string DocumentOpenProblem(const VHCManagedDocument* document);

}  // namespace kt::kernel
