// The scene information dialog (modeless, template dlg::kSceneInformation): the numbers of movable
// and static objects, the polygons of movables and statics and of what each pane in the viewer
// shows, and the texture memory. The view command handler makes it once and shows it again;
// "&Update" counts again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kt/ui/dialog.h"
#include "kt/ui/dialog_helpers.h"
#include "scenorama/ids.h"

class VhCChildFrame;
class VhCScene3D;
namespace osg {
class Node;
}

class VhCSceneInfoDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kSceneInformation;
  static constexpr std::uint32_t kTextId = scenorama::ids::ctl::kSceneInformationText;
  static constexpr std::uint32_t kUpdateId = scenorama::ids::ctl::kSceneInformationUpdate;
  static constexpr std::uint32_t kHelpId = scenorama::ids::ctl::kHelpButton;
  static constexpr std::uint32_t kHelpTopic = scenorama::ids::dlg::kSceneInformation;
  static constexpr std::uint32_t kIconPng = scenorama::ids::img::kSceneInformationIcon;

  VhCSceneInfoDlg(VhCChildFrame* frame, kt::ui::Window* parent);

  // Fills the text: without a scene document or scene the one line that says so; otherwise the
  // counts, the polygons, the texture memory and one block per pane whose view is in the viewer.
  // Each line is preceded by "\r\n".
  void UpdateSceneInformation();
  // The text as shown.
  std::string GetText() const { return GetDlgItemText(kTextId); }
  std::int32_t GetVisiblePolygonTotal() const { return m_visiblePolygonTotal; }
  const kt::ui::VHCDialogResizeHelper& GetResizeHelper() const { return m_resizeHelper; }

  // The primitives below a node (the statistics visitor's instanced totals over all primitive
  // kinds) and its texture memory in MB; 0 for a null node.
  static std::int32_t CountPrimitives(osg::Node* node);
  static double TextureMegabytes(osg::Node* node);

  bool OnInitDialog() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnUpdate() { UpdateSceneInformation(); }
  void OnHelpButton();
  kt::ui::LResult OnHelp(const kt::ui::Message& msg);
  kt::ui::LResult OnSize(const kt::ui::Message& msg);

  VhCChildFrame* m_frame;
  kt::ui::VHCDialogResizeHelper m_resizeHelper;
  std::int32_t m_visiblePolygonTotal = 0;
};
