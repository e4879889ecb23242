// The observer assignment dialog (modal, template dlg::kObserverAssignment): which movable body the
// listed observers shall follow. Mode 1: the body they followed is missing from the loaded scene;
// mode 0: observers are to be connected with a body. The list shows the observers, the combo box
// the movable bodies of a group (the last one preselected); OK gives the chosen body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/ui/dialog.h"
#include "scenorama/ids.h"

class VhCMovableBodies;
class VhC3DMovableBody;
class VhC3DObserver;

class VhCObserverReAssignmentDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kObserverAssignment;
  static constexpr std::uint32_t kTextId = scenorama::ids::ctl::kAssignmentText;
  static constexpr std::uint32_t kListId = scenorama::ids::ctl::kAssignmentList;
  static constexpr std::uint32_t kComboId = scenorama::ids::ctl::kAssignmentBodyList;
  static constexpr std::uint32_t kHelpId = scenorama::ids::ctl::kHelpButton;
  // Modes and their help topics.
  static constexpr std::int32_t kConnect = 0;
  static constexpr std::int32_t kMissingBody = 1;
  static constexpr std::uint32_t kHelpMissingBody = scenorama::ids::dlg::kObserverAssignment;
  static constexpr std::uint32_t kHelpConnect = scenorama::ids::dlg::kObserverConnection;

  VhCObserverReAssignmentDlg(kt::ui::Window* parent, std::int32_t mode);

  // The group whose members are offered (not owned).
  void SetMovableBodies(VhCMovableBodies* group) { m_movableBodies = group; }
  // The missing body's name, inserted for "%1" of the message.
  void SetMovableName(const std::string& name) { m_movableName = name; }
  // The observers concerned (not owned); the chosen body is forgotten.
  void SetObserverGroup(std::vector<VhC3DObserver*> observers);
  // The body chosen with OK; null until then.
  VhC3DMovableBody* GetSelectedMovable() const { return m_selectedMovable; }
  std::int32_t GetMode() const { return m_mode; }
  std::uint32_t GetHelpTopic() const;

  bool OnInitDialog() override;
  void OnOK() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnHelpButton();
  kt::ui::LResult OnHelp(const kt::ui::Message& msg);

  std::int32_t m_mode;
  std::string m_movableName;
  VhCMovableBodies* m_movableBodies = nullptr;
  std::vector<VhC3DObserver*> m_observers;
  VhC3DMovableBody* m_selectedMovable = nullptr;
};

namespace scenorama::ui {
// Installs the dialog as the scene's choice of a body for observers whose body is missing.
void InstallObserverAssignmentDialog();
}  // namespace scenorama::ui
