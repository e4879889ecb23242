#include "scenorama/ui/views/view_commands.h"

#include "kt/base/log.h"
#include "scenorama/render/fullscreen.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/render/render_services.h"
#include "scenorama/render/viewer.h"
#include "scenorama/ui/views/child_frame.h"

namespace {
// The ids of the window's commands (layout, full-screen, render modes, fog, presets, observer,
// scene information): handled here even when a later part brings their handlers.
constexpr std::uint32_t kClaimed[] = {38706, 38707, 38708, 38709, 38728, 38729, 38730, 38731,
                                      38733, 38736, 38737, 38738, 38907, 38908, 38909, 38910,
                                      38911, 38912, 38916, 38920, 38921, 38923, 38924};
}  // namespace

bool VhCVisualizationViewCommandsHandler::IsClaimedId(std::uint32_t id) {
  for (std::uint32_t claimed : kClaimed) {
    if (claimed == id) return true;
  }
  return false;
}

bool VhCVisualizationViewCommandsHandler::OnCmdMsg(std::uint32_t id, int code, void* extra,
                                                   kt::ui::HandlerInfo* info) {
  const bool handled = kt::ui::CommandTarget::OnCmdMsg(id, code, extra, info);
  if (!IsClaimedId(id)) return false;
  // A claimed id without a handler of this part is still answered here, so that no later target
  // runs a command of the scene window.
  return handled || code == kt::ui::CN_COMMAND || code == kt::ui::CN_UPDATE_COMMAND_UI;
}

const kt::ui::MessageMap& VhCVisualizationViewCommandsHandler::GetMessageMap() const {
  using Self = VhCVisualizationViewCommandsHandler;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::CommandTarget::GetMessageMap())
          .Command(38709, &Self::OnOneView)
          .Command(38706, &Self::OnTileHorizontally)
          .Command(38707, &Self::OnTileVertically)
          .Command(38708, &Self::OnFourViews)
          .Command(38920, &Self::OnFullScreenExtended)
          .UpdateRange(38706, 38709, &Self::OnUpdateEnabled)
          .Update(38920, &Self::OnUpdateFullScreenExtended)
          .Update(38921, &Self::OnUpdateFullScreenToolbar);
  return map;
}

void VhCVisualizationViewCommandsHandler::OnOneView() {
  if (m_frame != nullptr) m_frame->SetSingleView();
}

void VhCVisualizationViewCommandsHandler::OnTileHorizontally() {
  if (m_frame != nullptr) m_frame->TileHorizontally();
}

void VhCVisualizationViewCommandsHandler::OnTileVertically() {
  if (m_frame != nullptr) m_frame->TileVertically();
}

void VhCVisualizationViewCommandsHandler::OnFourViews() {
  if (m_frame != nullptr) m_frame->ShowFourViews();
}

void VhCVisualizationViewCommandsHandler::OnUpdateFullScreenExtended(kt::ui::CmdUI& ui) {
  ui.Enable(true);
  ui.SetCheck(kt::render::GetFullscreenState().active ? 1 : 0);
}

void VhCVisualizationViewCommandsHandler::OnUpdateFullScreenToolbar(kt::ui::CmdUI& ui) {
  ui.Enable(!kt::render::GetFullscreenState().active);
  ui.SetCheck(0);
}

void VhCVisualizationViewCommandsHandler::OnFullScreenExtended() {
  kt::render::RenderHost& host = kt::render::GetRenderHost();
  // On GeForce and NVS adapters the idle step stays away while the contexts change.
  const bool geforce = host.IsGeForceOrNvsAdapter();
  if (geforce) host.UnregisterIdleSink();
  PauseRendering();
  if (kt::render::GetFullscreenState().active) {
    RebuildPaneViews();
    LeaveFullscreen();
    if (m_frame != nullptr && m_frame->IsWindow()) m_frame->ShowWindow(kt::ui::SW_SHOWMAXIMIZED);
    if (geforce) {
      for (kt::render::PaneView* view : host.GetPaneViews()) RefreshViewSceneData(view, false);
    }
  } else {
    CreateFullscreenWindows();
    EnterFullscreen();
    // Entering may find nothing to show (no current view, no screen): the window stays.
    if (kt::render::GetFullscreenState().active) {
      if (m_frame != nullptr && m_frame->IsWindow()) m_frame->ShowWindow(kt::ui::SW_HIDE);
      RemovePaneViewsFromViewer();
    } else {
      kt::Log(kt::LogLevel::kWarning, "views", "full-screen mode did not start");
      LeaveFullscreen();
    }
  }
  ResumeRendering();
  if (geforce) host.RegisterIdleSink();
}
