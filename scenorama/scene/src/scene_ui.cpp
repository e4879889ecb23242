/*
 * Shows and closes the scene's two dialogs, one for the atmospherics and one for a body, with at
 * most one of each at a time. The dialogs themselves come from an installed port; without it a
 * request is only logged. A held dialog may have lost its window, so its window is checked before
 * it is used.
 */
#include "scenorama/scene/scene_ui.h"

#include "kt/base/log.h"
#include "kt/ui/responder.h"

namespace {

VhCSceneUiPort* g_port = nullptr;
// The holders live on the heap and are never freed, so no dialog is destroyed during static
// destruction at exit.
std::unique_ptr<VhCSceneDialog>* g_atmosphericsDialog = new std::unique_ptr<VhCSceneDialog>;
std::unique_ptr<VhCSceneDialog>* g_bodyDialog = new std::unique_ptr<VhCSceneDialog>;
// Only compared, never dereferenced.
const VhC3DBody* g_bodyDialogBody = nullptr;

constexpr const char* kCreationFailed = "Error Creating Dialog Object";

void ShowCreationFailure() { kt::ui::MessageBox(0, kCreationFailed, "", kt::ui::MB_OK); }

}  // namespace

VhCSceneUiPort* GetSceneUiPort() { return g_port; }
void SetSceneUiPort(VhCSceneUiPort* port) { g_port = port; }

namespace scenorama::scene {

void ShowAtmosphericsDialog(VhCAtmospherics* atmospherics) {
  std::unique_ptr<VhCSceneDialog>& dialog = *g_atmosphericsDialog;
  if (dialog) {
    if (dialog->HasValidWindow()) {
      dialog->BringToForeground();
      return;
    }
    // Its window was closed by other means: a new dialog takes its place.
    dialog.reset();
  }
  if (g_port == nullptr) {
    kt::Log(kt::LogLevel::kInfo, "scene", "no atmospherics dialog: the dialogs are not installed");
    return;
  }
  if (atmospherics == nullptr) return;
  dialog = g_port->CreateAtmosphericsDialog(*atmospherics);
  if (!dialog) ShowCreationFailure();
}

void CloseAtmosphericsDialog() {
  std::unique_ptr<VhCSceneDialog>& dialog = *g_atmosphericsDialog;
  if (dialog && dialog->HasValidWindow()) {
    // The dialog lets go of the atmospherics while its window still exists, before the
    // destruction.
    dialog->ClearEditedObject();
    dialog->DestroyWindow();
  }
  dialog.reset();
}

bool IsAtmosphericsDialogOpen() {
  return *g_atmosphericsDialog && (*g_atmosphericsDialog)->HasValidWindow();
}

void ShowBodyDialog(VhC3DBody* body, VhCContextMenuItem* item) {
  std::unique_ptr<VhCSceneDialog>& dialog = *g_bodyDialog;
  // An open dialog is only raised: it stays with its own body, even when another one is passed.
  if (dialog && dialog->HasValidWindow()) {
    dialog->BringToForeground();
    return;
  }
  dialog.reset();
  if (g_port == nullptr) {
    kt::Log(kt::LogLevel::kInfo, "scene", "no body dialog: the dialogs are not installed");
    return;
  }
  if (body == nullptr) return;
  dialog = g_port->CreateBodyDialog(*body, item);
  g_bodyDialogBody = dialog ? body : nullptr;
  if (!dialog) ShowCreationFailure();
}

void CloseBodyDialog(const VhC3DBody* body) {
  std::unique_ptr<VhCSceneDialog>& dialog = *g_bodyDialog;
  // A given body closes only its own dialog; null closes whichever is open.
  if (body != nullptr && dialog && body != g_bodyDialogBody) return;
  if (dialog && dialog->HasValidWindow()) dialog->DestroyWindow();
  dialog.reset();
  g_bodyDialogBody = nullptr;
}

bool IsBodyDialogOpen() { return *g_bodyDialog && (*g_bodyDialog)->HasValidWindow(); }

}  // namespace scenorama::scene
