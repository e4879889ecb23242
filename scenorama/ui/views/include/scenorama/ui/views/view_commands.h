// The command handler of the scene window: the child frame asks it first for every command, and
// each 3-D view after its own routing. It handles the layout commands 38706-38709 and the
// extended full-screen mode 38920 (38921 only has an update rule); the handler claims the ids of the window's commands as handled, every other id goes on to later
// targets even when the map handled it.
#pragma once

#include <cstdint>

#include "kt/ui/window.h"

class VhCChildFrame;

class VhCVisualizationViewCommandsHandler : public kt::ui::CommandTarget {
 public:
  explicit VhCVisualizationViewCommandsHandler(VhCChildFrame* frame = nullptr) : m_frame(frame) {}

  void SetFrame(VhCChildFrame* frame) { m_frame = frame; }
  VhCChildFrame* GetFrame() const { return m_frame; }

  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // True for the ids the handler reports as handled.
  static bool IsClaimedId(std::uint32_t id);

  // 38709, also called directly (the scene document).
  void OnOneView();
  void OnTileHorizontally();
  void OnTileVertically();
  void OnFourViews();
  // 38920: enters or leaves the extended full-screen mode (the scene's current view on the
  // configured screens); also called directly (Escape in a full-screen window).
  void OnFullScreenExtended();

 private:
  void OnUpdateEnabled(kt::ui::CmdUI& ui) { ui.Enable(true); }
  void OnUpdateFullScreenExtended(kt::ui::CmdUI& ui);
  // 38921: a toolbar entry without an action, enabled while the mode is off.
  void OnUpdateFullScreenToolbar(kt::ui::CmdUI& ui);

  VhCChildFrame* m_frame = nullptr;
};
