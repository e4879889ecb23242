#include "scenorama/ui/dialogs/install.h"

#include <memory>

#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/ui/dialogs/atmospherics_dialog.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/ui/dialogs/body_dialog.h"
#include "scenorama/ui/dialogs/instrument_dialog.h"
#include "scenorama/ui/dialogs/observer_dialog.h"
#include "scenorama/ui/dialogs/view_dialog.h"
#include "scenorama/ui/property_dialog.h"
#include "scenorama/ui/views/scene_view.h"
#include "scenorama/ui/views/view_items.h"
#include "scenorama/ui/views/view_kinds.h"

namespace {

// A dialog as the scene's one-dialog functions hold it. Raising it also shows it: Esc only hides
// a dialog, and it must come back when its object's item asks for it again.
template <class Dialog>
class SceneDialog final : public VhCSceneDialog {
 public:
  explicit SceneDialog(std::unique_ptr<Dialog> dialog) : m_dialog(std::move(dialog)) {}
  bool HasValidWindow() const override { return m_dialog->IsWindow(); }
  void BringToForeground() override {
    if (!m_dialog->IsWindowVisible()) m_dialog->ShowWindow(kt::ui::SW_SHOW);
    m_dialog->BringWindowToTop();
  }
  // The owner is closing the dialog: the dialog need not tell it once the window is gone.
  void DestroyWindow() override {
    Detach(*m_dialog);
    m_dialog->DestroyWindow();
  }
  void ClearEditedObject() override { Forget(*m_dialog); }
  Dialog* Get() const { return m_dialog.get(); }

 private:
  static void Forget(VhCAtmosphericsConfigDlg& dialog) { dialog.SetSceneObject(nullptr); }
  static void Forget(VhC3DBodyConfigDlg&) {}
  static void Detach(VhCAtmosphericsConfigDlg&) {}
  static void Detach(VhC3DBodyConfigDlg& dialog) { dialog.SetContextMenuItem(nullptr); }
  std::unique_ptr<Dialog> m_dialog;
};

template <class Dialog>
std::unique_ptr<VhCSceneDialog> Open(std::unique_ptr<Dialog> dialog) {
  if (!dialog->CreateModeless(Dialog::kTemplate, nullptr)) return nullptr;
  dialog->ShowWindow(kt::ui::SW_SHOW);
  return std::make_unique<SceneDialog<Dialog>>(std::move(dialog));
}

// The views' port with the dialogs added.
class DialogSceneUiPort final : public VhCViewSceneUiPort {
 public:
  std::unique_ptr<VhCSceneDialog> CreateAtmosphericsDialog(VhCAtmospherics& atmospherics) override {
    auto dialog = std::make_unique<VhCAtmosphericsConfigDlg>();
    dialog->SetEditedObject(&atmospherics, true);
    dialog->SetSceneObject(&atmospherics);
    return Open(std::move(dialog));
  }
  std::unique_ptr<VhCSceneDialog> CreateBodyDialog(VhC3DBody& body,
                                                   VhCContextMenuItem* item) override {
    auto dialog = std::make_unique<VhC3DBodyConfigDlg>();
    dialog->SetEditedObject(&body, true);
    dialog->SetContextMenuItem(item);
    return Open(std::move(dialog));
  }
};

// ---- The observer dialog: one in the process ----------------------------------------------------

VhCPropertyDialogHolder& ObserverDialogHolder() {
  static auto* holder = new VhCPropertyDialogHolder;
  return *holder;
}
bool g_closingObserverDialog = false;

void ShowObserverDialog(VhC3DObserver* observer) {
  if (observer == nullptr) return;
  ObserverDialogHolder().Show(
      [observer]() -> std::unique_ptr<kt::ui::Dialog> {
        auto dialog = std::make_unique<VhCCameraPropertyDlg>();
        dialog->SetEditedObject(observer, true);
        dialog->SetContextMenuItem(observer->GetObserverItem().GetContextMenuItem());
        VhC3DObservers* collection = observer->GetCollection();
        dialog->SetScene(collection != nullptr ? collection->GetScene() : nullptr);
        return dialog;
      },
      VhCCameraPropertyDlg::kTemplate);
}

void CloseObserverDialog() {
  // The dialog tells its item when its window is gone, and the item closes it again: that
  // second request finds the dialog being closed here already.
  if (g_closingObserverDialog) return;
  g_closingObserverDialog = true;
  ObserverDialogHolder().Close();
  g_closingObserverDialog = false;
}

// ---- The view dialog: held by the view items -----------------------------------------------------

class ViewDialogPort final : public VhCViewPropertyDialogPort {
 public:
  bool HasWindow() const override { return m_open != nullptr && m_open->IsWindow(); }
  void Close() override {
    if (m_open != nullptr) m_open->CloseIfOpen();
  }
  void OpenFor(VhCScenoramaView* view, VhCViewContextMenuItem* item) override {
    if (view == nullptr) return;
    m_dialog = std::make_unique<VhCWTViewPropertyDlg>();
    m_dialog->SetSceneObject(item);
    m_open = m_dialog.get();
    m_dialog->Open(view, &m_open);
  }
  VhCScenoramaView* GetView() const override {
    return m_dialog != nullptr ? dynamic_cast<VhCScenoramaView*>(m_dialog->GetView()) : nullptr;
  }
  void BringToFront() override {
    if (!HasWindow()) return;
    if (!m_open->IsWindowVisible()) m_open->ShowWindow(kt::ui::SW_SHOW);
    m_open->BringWindowToTop();
  }
  VhCWTViewPropertyDlg* GetDialog() const { return m_dialog.get(); }

 private:
  // The dialog object lives as long as this port entry, so it is never released while one of its
  // own handlers runs; the slot is cleared once its window is gone.
  std::unique_ptr<VhCWTViewPropertyDlg> m_dialog;
  VhCWTViewPropertyDlg* m_open = nullptr;
};

}  // namespace

namespace scenorama::ui {

void InstallPropertyDialogs() {
  static DialogSceneUiPort port;
  SetSceneUiPort(&port);
  scenorama::scene::SetObserverDialog(
      {&ShowObserverDialog, &CloseObserverDialog, [] { return ObserverDialogHolder().IsOpen(); }});
  SetViewPropertyDialogFactory([] { return std::make_unique<ViewDialogPort>(); });
  scenorama::ui::dialogs::InstallInstrumentDialog();
}

void UninstallPropertyDialogs() {
  scenorama::scene::CloseAtmosphericsDialog();
  scenorama::scene::CloseBodyDialog();
  CloseObserverDialog();
  scenorama::ui::dialogs::UninstallInstrumentDialog();
  scenorama::scene::SetObserverDialog({});
  SetViewPropertyDialogFactory({});
  SetSceneUiPort(nullptr);
}

VhCCameraPropertyDlg* GetObserverPropertyDialog() {
  return dynamic_cast<VhCCameraPropertyDlg*>(ObserverDialogHolder().Get());
}

VhCWTViewPropertyDlg* GetViewPropertyDialogWindow() {
  auto* port = dynamic_cast<ViewDialogPort*>(GetViewPropertyDialog());
  return port != nullptr ? port->GetDialog() : nullptr;
}

}  // namespace scenorama::ui
