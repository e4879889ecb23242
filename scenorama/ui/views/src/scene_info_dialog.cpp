/*
 * Shows a text report on the open scene: its objects, polygons, texture memory and what each view
 * currently sees. Nothing is cached between updates: the whole text is built anew from the frame's
 * document and scene when the dialog opens and when the user asks for an update. A resize helper
 * keeps the controls in place when the dialog changes size.
 */
#include "scenorama/ui/views/scene_info_dialog.h"

#include <osg/Node>
#include <osgUtil/Statistics>
#include <vector>

#include "kt/base/text.h"
#include "kt/kernel/kernel.h"
#include "scenorama/access/gdiplus_bitmap.h"
#include "scenorama/render/collectors.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/scene.h"
#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

// The frame is not owned and may be null; the report then says that no project is loaded.
VhCSceneInfoDlg::VhCSceneInfoDlg(VhCChildFrame* frame, kt::ui::Window* parent)
    : kt::ui::Dialog(kTemplate, parent), m_frame(frame) {}

std::int32_t VhCSceneInfoDlg::CountPrimitives(osg::Node* node) {
  if (node == nullptr) return 0;
  osgUtil::StatsVisitor stats;
  node->accept(stats);
  stats.totalUpStats();
  std::uint64_t total = 0;
  // Adds up the primitives of all modes, lines and points included. The instanced counts take a
  // shared drawable once for each place it appears: a body of 100 triangles used three times
  // counts 300.
  for (const auto& [mode, count] : stats._instancedStats.getPrimitiveCountMap()) total += count;
  // The sum is kept in 64 bits and capped, so 3,000,000,000 comes out as 2,147,483,647 instead of
  // a negative number.
  return static_cast<std::int32_t>(std::min<std::uint64_t>(total, INT32_MAX));
}

double VhCSceneInfoDlg::TextureMegabytes(osg::Node* node) {
  if (node == nullptr) return 0.0;
  // Each call starts with a new visitor, so nothing is carried over from the statics to the
  // movables.
  VhCOsgTextureSizeVisitor textures;
  node->accept(textures);
  return textures.GetTotalSize(2);
}

void VhCSceneInfoDlg::UpdateSceneInformation() {
  std::string text;
  // The line break goes before the content, so the report begins with an empty line. The edit
  // control needs both characters to break a line.
  const auto line = [&text](const std::string& content) { text += "\r\n" + content; };
  VhCScenoramaDocument* document = m_frame != nullptr ? m_frame->GetDocument() : nullptr;
  VhCScene3D* scene = m_frame != nullptr ? m_frame->GetScene() : nullptr;
  // The document is tested first: without one the scene is null as well, and the message would
  // name the wrong cause.
  if (document == nullptr) {
    line("No Project/Experiment was loaded");
  } else if (scene == nullptr) {
    line("No Scene was loaded");
  } else {
    VhCMovableBodies* movables = scene->GetMainMovableBodies();
    VhC3DBodies* statics = scene->GetStaticBodies();
    std::vector<VhCKinetraAbstractNavigatorObject*> static_objects;
    // Statics are counted through all levels of the tree, while the movables below count direct
    // children only.
    if (statics != nullptr) statics->CollectDescendants(static_objects);
    line(kt::Format("Total number of movable objects in the scene: %d Movables",
                    movables != nullptr ? movables->GetChildCount() : 0));
    line(kt::Format("Total number of static objects in the scene: %d Statics",
                    static_cast<int>(static_objects.size())));
    line(" ");
    osg::Node* static_node = statics != nullptr ? statics->GetNode() : nullptr;
    osg::Node* movable_node = movables != nullptr ? movables->GetNode() : nullptr;
    const std::int32_t static_polygons = CountPrimitives(static_node);
    const std::int32_t movable_polygons = CountPrimitives(movable_node);
    const double texture_mb = TextureMegabytes(static_node) + TextureMegabytes(movable_node);
    line(kt::Format("Total number of polygons used by movables in the scene: %d", movable_polygons));
    line(kt::Format("Total number of polygons used by statics in the scene: %d", static_polygons));
    line(kt::Format("Total number of polygons in the scene: %d", static_polygons + movable_polygons));
    line(" ");
    line(kt::Format("Used texture memory: %.1f MB", texture_mb));
    line(" ");
    // Reset at each update, or the total would grow with each press of the button.
    m_visiblePolygonTotal = 0;
    for (std::int32_t pane = 1; pane <= 4; ++pane) {
      VhCScenoramaView* view = m_frame->GetView(pane);
      // Panes that are not in the viewer draw nothing and are left out of the list.
      if (view == nullptr || !view->IsInViewer()) continue;
      const std::int32_t visible = view->CountVisiblePolygons();
      // An object seen in two views counts twice: 1200 and 300 polygons give 1500, even if the 300
      // are among the 1200.
      m_visiblePolygonTotal += visible;
      line(kt::Format("View %s:\r\n  Number of polygons of visible objects: %d\r\n",
                      view->GetName().c_str(), visible));
    }
    line(kt::Format("Total number of polygons of visible objects from all views: %d",
                    m_visiblePolygonTotal));
  }
  SetDlgItemText(kTextId, text);
}

bool VhCSceneInfoDlg::OnInitDialog() {
  kt::ui::Dialog::OnInitDialog();
  VhCGDIPlusBitmapResource image;
  auto icon = std::make_shared<kt::ui::Icon>();
  // The icon is optional; if the image cannot be loaded or converted, the dialog opens without it.
  if (image.LoadPngResource(kIconPng) && image.CreateIcon(*icon)) SetIcon(std::move(icon), false);
  // Attached before the controls are added. The text grows with the dialog, while the buttons keep
  // their distance from the lower right corner.
  m_resizeHelper.Attach(this);
  m_resizeHelper.Add(kTextId, kt::ui::VHCDialogResizeHelper::kSizeX |
                                  kt::ui::VHCDialogResizeHelper::kSizeY);
  m_resizeHelper.Add(kt::ui::IDOK, kt::ui::VHCDialogResizeHelper::kMoveXY);
  m_resizeHelper.Add(kHelpId, kt::ui::VHCDialogResizeHelper::kMoveXY);
  m_resizeHelper.Add(kUpdateId, kt::ui::VHCDialogResizeHelper::kMoveXY);
  m_resizeHelper.AddGripper();
  // Fills the text before the dialog is first shown.
  UpdateSceneInformation();
  return true;
}

// Shared by the help button and the F1 message. Without an application object no help is shown.
void VhCSceneInfoDlg::OnHelpButton() {
  if (auto* app = scenorama::routing::GetAppServices().GetComponentApp()) {
    app->DisplayHelp(kHelpTopic, GetHandle());
  }
}

kt::ui::LResult VhCSceneInfoDlg::OnHelp(const kt::ui::Message&) {
  OnHelpButton();
  // Nonzero marks the help request as handled.
  return 1;
}

kt::ui::LResult VhCSceneInfoDlg::OnSize(const kt::ui::Message& msg) {
  m_resizeHelper.OnSize(static_cast<int>(kt::ui::LoWord(static_cast<kt::ui::WParam>(msg.lparam))),
                        static_cast<int>(kt::ui::HiWord(static_cast<kt::ui::WParam>(msg.lparam))));
  return 0;
}

const kt::ui::MessageMap& VhCSceneInfoDlg::GetMessageMap() const {
  using Self = VhCSceneInfoDlg;
  // Commands and messages not listed here go to the base dialog's map.
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&kt::ui::Dialog::GetMessageMap())
                                            .Command(kUpdateId, &Self::OnUpdate)
                                            .Command(kHelpId, &Self::OnHelpButton)
                                            .On(kt::ui::WM_HELP, &Self::OnHelp)
                                            .On(kt::ui::WM_SIZE, &Self::OnSize);
  return map;
}
