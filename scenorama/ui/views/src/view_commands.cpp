#include "scenorama/ui/views/view_commands.h"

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
          .UpdateRange(38706, 38709, &Self::OnUpdateEnabled);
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
