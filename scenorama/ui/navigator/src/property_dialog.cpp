/*
 * Keeps at most one modeless property dialog per holder: Show raises an open one or makes a new
 * one, and Close destroys it.
 */
#include "scenorama/ui/property_dialog.h"

#include "kt/ui/responder.h"

namespace {
void ReportCreationFailure() {
  kt::ui::MessageBox(kt::ui::GetMainWindow(), "Error Creating Dialog Object", "",
                     kt::ui::MB_OK | kt::ui::MB_ICONERROR);
}
}  // namespace

VhCPropertyDialogHolder::~VhCPropertyDialogHolder() { Close(); }

bool VhCPropertyDialogHolder::Show(const Factory& make, std::uint32_t template_id,
                                   kt::ui::Window* parent) {
  if (IsOpen()) {
    if (!m_dialog->IsWindowVisible()) m_dialog->ShowWindow(kt::ui::SW_SHOW);
    m_dialog->BringWindowToTop();
    return true;
  }
  m_dialog.reset();  // a stale dialog object without window
  std::unique_ptr<kt::ui::Dialog> dialog = make ? make() : nullptr;
  if (dialog == nullptr) {
    ReportCreationFailure();
    return false;
  }
  // The factory may deliver a dialog that already has its window. On failure the local pointer
  // destroys the dialog and the holder stays empty.
  if (!dialog->IsWindow() && !dialog->CreateModeless(template_id, parent)) {
    ReportCreationFailure();
    return false;
  }
  dialog->ShowWindow(kt::ui::SW_SHOW);
  m_dialog = std::move(dialog);
  return true;
}

// The window goes before the object that handles its messages.
void VhCPropertyDialogHolder::Close() {
  if (m_dialog != nullptr && m_dialog->IsWindow()) m_dialog->DestroyWindow();
  m_dialog.reset();
}
