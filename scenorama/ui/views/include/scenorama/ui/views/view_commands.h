// The command handler of the scene window: the child frame asks it first for every command, and
// each 3-D view after its own routing. This part handles the layout commands 38706-38709; the
// handler claims the ids of the window's commands as handled, every other id goes on to later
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

 private:
  void OnUpdateEnabled(kt::ui::CmdUI& ui) { ui.Enable(true); }

  VhCChildFrame* m_frame = nullptr;
};
