// The static bodies in the navigator tree: the collection's item ("Static Objects", image 8,
// no context menu) and one item per static body (its name, image 11, popup "__STATICBODY__"
// with "&Visible" cmd::kStaticBodyVisible, "&Fly to Object" cmd::kFlyToObject (the default
// command) and "&Delete" cmd::kDeleteStaticBody).
#pragma once

#include <cstdint>

#include "scenorama/ids.h"
#include "scenorama/ui/body_items.h"
#include "scenorama/ui/navigator_item.h"

class VhCStaticBodies;
class VhC3DStaticBody;
class VhCStaticBodyNavigatorItem;

inline constexpr std::uint32_t kCmdStaticBodyVisible = scenorama::ids::cmd::kStaticBodyVisible;
inline constexpr std::uint32_t kCmdDeleteBody = scenorama::ids::cmd::kDeleteStaticBody;

// No commands, no properties dialog, no context menu.
class VhCStaticBodiesContextMenuItem : public VhCContextMenuItem {};

class VhCStaticBodiesNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  explicit VhCStaticBodiesNavigatorItem(VhCStaticBodies* collection);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }

 private:
  VhCStaticBodiesContextMenuItem m_menuItem;
};

class VhCStaticBodyContextMenuItem : public VhCBodyContextMenuItem {
 public:
  explicit VhCStaticBodyContextMenuItem(VhCStaticBodyNavigatorItem* owner) : m_owner(owner) {}

  const kt::ui::MessageMap& GetMessageMap() const override;
  VhC3DBody* GetMenuBody() const override;

  void OnUpdateToggleVisible(kt::ui::CmdUI& ui);
  // Deletes the body (a group part: its group) through its collection, after making it the
  // host's selection.
  void OnDelete();
  // Enabled only while scene editing is active.
  static void OnUpdateDelete(kt::ui::CmdUI& ui);

  VhC3DStaticBody* GetBody() const;

 private:
  void OnUpdateDeleteEntry(kt::ui::CmdUI& ui) { OnUpdateDelete(ui); }
  VhCStaticBodyNavigatorItem* m_owner;
};

class VhCStaticBodyNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Empty label (the body's name is shown), image 11, below the body's parent's entry; popup
  // index 5 of the context menu.
  explicit VhCStaticBodyNavigatorItem(VhC3DStaticBody* body);
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }

 private:
  VhCStaticBodyContextMenuItem m_menuItem;
};
