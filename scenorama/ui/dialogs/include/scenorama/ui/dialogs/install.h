// Installs the property dialogs where the scene objects and the views ask for them: the scene UI
// port makes the atmospherics and body dialogs, the observer items get the observer dialog, and
// the view items the view dialog's factory. The component library calls it after the views are
// installed (it takes over their scene UI port and adds the dialogs to it).
#pragma once

class VhCCameraPropertyDlg;
class VhCWTViewPropertyDlg;

namespace scenorama::ui {
void InstallPropertyDialogs();
// Closes an open observer dialog and removes what InstallPropertyDialogs installed (tests).
void UninstallPropertyDialogs();
// The open dialogs of the kinds held here (null when none): the observer dialog, and the view
// dialog object of the view items (its window may be gone).
VhCCameraPropertyDlg* GetObserverPropertyDialog();
VhCWTViewPropertyDlg* GetViewPropertyDialogWindow();
}  // namespace scenorama::ui
