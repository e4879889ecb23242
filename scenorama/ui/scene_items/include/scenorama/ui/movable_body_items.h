// The navigator items of movable bodies and of their collections, with the bodies' commands:
// "Visible" (cmd::kMovableBodyVisible), "&Fly to Object" (cmd::kFlyToObject, the double
// click) and "Delete" (cmd::kDeleteMovableBody).
#pragma once

#include <cstdint>

#include "scenorama/ids.h"
#include "scenorama/ui/body_items.h"
#include "scenorama/ui/navigator_item.h"

class VhC3DMovableBody;
class VhCMovableBodies;

// Command ids of the body popup "__MOVABLEBODY__" (popup 4 of menu::kNavigatorContext), with
// kCmdFlyToObject.
inline constexpr std::uint32_t kCmdMovableBodyVisible = scenorama::ids::cmd::kMovableBodyVisible;
inline constexpr std::uint32_t kCmdMovableBodyDelete = scenorama::ids::cmd::kDeleteMovableBody;

// Overlay images of the connection state (1: not connected, 4: index beyond the active point).
inline constexpr std::int32_t kOverlayNotConnected = 1;
inline constexpr std::int32_t kOverlayNotInPoint = 4;

// A collection's item has no commands, no default command and no popup.
class VhCMovableBodiesContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCMovableBodiesContextMenuItem(VhCNavigatorItem* owner) : VhCContextMenuItem(owner) {}
};

class VhCMovableBodiesNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kMovableObjectsLabel ("Movable Objects"), image 9; the scene's collection (no parent
  // entry) goes to the tree root, a track's collection below its parent object's entry.
  explicit VhCMovableBodiesNavigatorItem(VhCMovableBodies* bodies);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }

 private:
  VhCMovableBodiesContextMenuItem m_menu;
};

class VhCMovableBodyContextMenuItem : public VhCBodyContextMenuItem {
 public:
  VhCMovableBodyContextMenuItem(VhC3DMovableBody* body, VhCNavigatorItem* owner)
      : VhCBodyContextMenuItem(owner), m_body(body) {}
  ~VhCMovableBodyContextMenuItem() override;

  VhC3DBody* GetMenuBody() const override;
  // "Visible" checked as the body is; "Delete" enabled while no simulation data is active.
  using VhCContextMenuItem::UpdateMenu;
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  const kt::ui::MessageMap& GetMessageMap() const override;

  VhC3DMovableBody* GetBody() const { return m_body; }

 private:
  void OnDelete();
  void OnUpdateDelete(kt::ui::CmdUI& ui);

  VhC3DMovableBody* m_body;
};

class VhCMovableBodyNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // The body's display name, image 10, popup 4; below the entry of the body's parent.
  explicit VhCMovableBodyNavigatorItem(VhC3DMovableBody* body);

  VhCContextMenuItem* GetContextMenuItem() override { return &m_menu; }
  // A body that is not a track clone is dragged onto a track by its name.
  void OnBeginDrag(int x, int y, std::uint32_t flags) override;
  // Text, image and the connection-state overlay.
  void UpdateItem() override;
  // A clone clears its overlay; a grouped body refreshes the items of its parts.
  void UpdateIcon();

  // The overlay image of the body's state (0: none).
  static std::int32_t OverlayForBody(VhC3DMovableBody& body);
  VhC3DMovableBody* GetBody() const { return m_body; }

 private:
  VhC3DMovableBody* m_body;
  VhCMovableBodyContextMenuItem m_menu;
};
