// The tracks in the navigator tree: the top-level item "Tracks" of the track manager (image 12,
// popup "__TRACKMANAGER__" of menu::kNavigatorContext with "Create Track") and one item per track
// below it (image 13, popup "__TRACK__" with "Delete"). Both commands are greyed while simulation
// data is active (running or a replay mode set): they change the clone groups the data step poses.
// The track manager and the tracks get them through the tracks' item factory
// (scenorama/routing/track_items_port.h), which InstallNavigatorItems installs.
#pragma once

#include <cstdint>
#include <string>

#include "scenorama/ids.h"
#include "scenorama/ui/navigator_item.h"

class VhCTrack;
class VhCTrackManager;
class VhCTrackManagerNavigatorItem;
class VhCTrackNavigatorItem;

inline constexpr std::uint32_t kCmdCreateTrack = scenorama::ids::cmd::kCreateTrack;
inline constexpr std::uint32_t kCmdDeleteTrack = scenorama::ids::cmd::kDeleteTrack;

class VhCTrackManagerContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCTrackManagerContextMenuItem(VhCTrackManagerNavigatorItem* item)
      : VhCContextMenuItem(nullptr), m_item(item) {}
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  using VhCContextMenuItem::UpdateMenu;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // cmd::kCreateTrack: the data stops, and when a track may be made, a new one becomes the
  // selected item and the tree's caret.
  void OnCreateTrack();

 private:
  void OnUpdateCreateTrack(kt::ui::CmdUI& ui);
  VhCTrackManagerNavigatorItem* m_item;
};

class VhCTrackManagerNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label str::kTracksLabel "Tracks", image 12, a top-level entry; popup index 7.
  explicit VhCTrackManagerNavigatorItem(VhCTrackManager* manager);
  ~VhCTrackManagerNavigatorItem() override = default;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  VhCTrackManager* GetTrackManager() const { return m_manager; }

 private:
  VhCTrackManagerContextMenuItem m_menuItem;
  VhCTrackManager* m_manager;
};

class VhCTrackContextMenuItem : public VhCContextMenuItem {
 public:
  explicit VhCTrackContextMenuItem(VhCTrackNavigatorItem* item)
      : VhCContextMenuItem(nullptr), m_item(item) {}
  void UpdateMenu(kt::ui::Menu& menu, int x, int y) override;
  using VhCContextMenuItem::UpdateMenu;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // cmd::kDeleteTrack: asks (str::kDeleteTrackQuestion, caption str::kTrackCaption, Yes / No); Yes
  // deletes the track.
  void OnDeleteTrack();

 private:
  void OnUpdateDeleteTrack(kt::ui::CmdUI& ui);
  VhCTrackNavigatorItem* m_item;
};

class VhCTrackNavigatorItem : public VhCKinetraNavigatorItem {
 public:
  // Label "Track", image 13, below the manager's entry; popup index 8.
  explicit VhCTrackNavigatorItem(VhCTrack* track);
  ~VhCTrackNavigatorItem() override = default;
  VhCContextMenuItem* GetContextMenuItem() override { return &m_menuItem; }
  // The item's object, when it is a track, is deleted through the application's track manager.
  void OnDelete();

 private:
  VhCTrackContextMenuItem m_menuItem;
};

// True while the simulation runs or a replay mode is set (the track manager's controller, else
// the application's).
bool IsTrackSimulationDataActive(VhCTrackManager* manager);
