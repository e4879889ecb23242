// What the context-menu items of static and movable bodies share: "&Fly to Object"
// (cmd::kFlyToObject, the default command, run by a double click), showing and hiding the body, and
// the one body property dialog of the process.
#pragma once

#include <cstdint>

#include "scenorama/ids.h"
#include "scenorama/ui/navigator_item.h"

class VhC3DBody;

inline constexpr std::uint32_t kCmdFlyToObject = scenorama::ids::cmd::kFlyToObject;

class VhCBodyContextMenuItem : public VhCContextMenuItem {
 public:
  using VhCContextMenuItem::VhCContextMenuItem;

  std::uint32_t GetDefaultCommandId() const override { return kCmdFlyToObject; }
  // "&Fly to Object" and its update rule; the kinds' maps add their own entries to it.
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The body dialog (brought to the front while it is open for any body); closing closes it only
  // while it edits this item's body.
  void ShowPropertiesDialog() override;
  void ClosePropertiesDialog() override;
  bool HasPropertiesDialog() const override { return true; }

  // The body the item's commands act on (null when none).
  virtual VhC3DBody* GetMenuBody() const = 0;

 protected:
  void ToggleVisible();
  // Puts the camera of the active view (or of the scene editor's edit view) on the body; a free
  // observer shown in that view and the head light move to the new eye.
  void FlyToObject();
  // Enabled while the body is visible.
  void UpdateFlyToObject(kt::ui::CmdUI& ui);
};
