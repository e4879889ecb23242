/*
 * Asks the user which movable body a set of observers shall follow and hands that body back to the
 * caller. The group, the name and the observers must be set before DoModal, because OnInitDialog
 * reads them once to fill the controls. OnOK copies the chosen pointer into m_selectedMovable, so
 * it can still be read after the window has closed. The installed callback runs this whole
 * sequence whenever the scene needs a body.
 */
#include "scenorama/ui/small_dialogs/observer_assignment_dialog.h"

#include "kt/kernel/kernel.h"
#include "kt/ui/controls.h"
#include "kt/ui/dialog_helpers.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/scene_ports.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

VhCObserverReAssignmentDlg::VhCObserverReAssignmentDlg(kt::ui::Window* parent, std::int32_t mode)
    : kt::ui::Dialog(kTemplate, parent), m_mode(mode) {}

void VhCObserverReAssignmentDlg::SetObserverGroup(std::vector<VhC3DObserver*> observers) {
  m_observers = std::move(observers);
  // The same dialog object can be run again, and a choice made for the previous observers must not
  // be reported for the new ones.
  m_selectedMovable = nullptr;
}

std::uint32_t VhCObserverReAssignmentDlg::GetHelpTopic() const {
  return m_mode == kMissingBody ? kHelpMissingBody : kHelpConnect;
}

bool VhCObserverReAssignmentDlg::OnInitDialog() {
  kt::ui::Dialog::OnInitDialog();
  auto* list = Control<kt::ui::ListCtrl>(kListId);
  if (list != nullptr) {
    const kt::ui::ColorRef face = kt::ui::GetSysColor(kt::ui::COLOR_BTNFACE);
    list->SetBkColor(face);
    list->SetTextBkColor(face);
    list->InsertColumn(0, ComponentString(ids::str::kObserversLabel),
                       list->GetClientRect().Width() - 20);
  }
  if (auto* combo = Control<kt::ui::ComboBox>(kComboId); combo != nullptr && m_movableBodies) {
    combo->ResetContent();
    for (VhCKinetraAbstractNavigatorObject* member : m_movableBodies->GetChildren()) {
      auto* body = dynamic_cast<VhC3DMovableBody*>(member);
      if (body == nullptr) continue;
      const int index = combo->AddString(body->GetName());
      // The pointer travels as item data, so OnOK needs no lookup by name and bodies with equal
      // names stay distinct. A negative index means that no entry was added to attach it to.
      if (index >= 0) combo->SetItemData(index, reinterpret_cast<std::uintptr_t>(body));
    }
    // With three bodies index 2 is selected; an empty group leaves no selection.
    if (combo->GetCount() > 0) combo->SetCurSel(combo->GetCount() - 1);
  }
  if (list != nullptr && !m_observers.empty()) {
    list->DeleteAllItems();
    int row = 0;
    for (VhC3DObserver* observer : m_observers) {
      // The row advances only for a non-null observer, so the rows stay contiguous.
      if (observer != nullptr) list->InsertItem(row++, observer->GetName());
    }
  }
  const std::string format = m_mode == kMissingBody
                                 ? ComponentString(ids::str::kMissingObjectObservers)
                                 : ComponentString(ids::str::kObserversToConnect);
  SetDlgItemText(kTextId, kt::ui::AfxFormatString1(format, m_movableName));
  return true;
}

// Reads the selection before the base class ends the dialog, while the combo box still exists.
// Without a selection m_selectedMovable stays as it was, yet the dialog still closes with OK.
void VhCObserverReAssignmentDlg::OnOK() {
  if (auto* combo = Control<kt::ui::ComboBox>(kComboId)) {
    const int index = combo->GetCurSel();
    if (index >= 0) {
      m_selectedMovable = reinterpret_cast<VhC3DMovableBody*>(combo->GetItemData(index));
    }
  }
  kt::ui::Dialog::OnOK();
}

void VhCObserverReAssignmentDlg::OnHelpButton() {
  if (auto* app = scenorama::routing::GetAppServices().GetComponentApp()) {
    app->DisplayHelp(GetHelpTopic(), GetHandle());
  }
}

kt::ui::LResult VhCObserverReAssignmentDlg::OnHelp(const kt::ui::Message&) {
  OnHelpButton();
  return 1;
}

const kt::ui::MessageMap& VhCObserverReAssignmentDlg::GetMessageMap() const {
  using Self = VhCObserverReAssignmentDlg;
  // Built on the first call and shared by all instances; it is chained to the base map, which
  // handles what is not listed here.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::Dialog::GetMessageMap())
                                            .Command(kHelpId, &Self::OnHelpButton)
                                            .On(kt::ui::WM_HELP, &Self::OnHelp);
  return map;
}

namespace scenorama::ui {

void InstallObserverAssignmentDialog() {
  scenorama::scene::SetObserverReassigner(
      [](VhCMovableBodies* bodies, const std::string& missing_body,
         const std::vector<VhC3DObserver*>& observers) -> VhC3DMovableBody* {
        kt::kernel::VHCComponentBaseApp* app =
            scenorama::routing::GetAppServices().GetComponentApp();
        VhCObserverReAssignmentDlg dialog(app != nullptr ? app->GetMainWindow() : nullptr,
                                          VhCObserverReAssignmentDlg::kMissingBody);
        dialog.SetMovableBodies(bodies);
        dialog.SetMovableName(missing_body);
        dialog.SetObserverGroup(observers);
        // Null therefore stands for a cancelled dialog as well as for OK with no body to select.
        if (dialog.DoModal() != kt::ui::IDOK) return nullptr;
        return dialog.GetSelectedMovable();
      });
}

}  // namespace scenorama::ui
