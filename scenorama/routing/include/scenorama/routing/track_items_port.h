// The navigator items of the tracks, as the track manager and the tracks use them. The track
// manager shows itself in the "Scene Navigator" tree as the top-level item "Tracks" and each
// track as an item below it; the item classes are the navigator's (scenorama/ui/track_items.h),
// which installs the factory below. Without a factory the manager and its tracks get items that
// show nothing.
#pragma once

#include <memory>

#include "scenorama/scene/navigator_items.h"

class VhCTrack;
class VhCTrackManager;

namespace scenorama::routing {

class TrackItemFactoryPort {
 public:
  virtual ~TrackItemFactoryPort() = default;
  virtual std::unique_ptr<scene::NavigatorItemPort> CreateTrackManagerItem(
      VhCTrackManager* manager) = 0;
  virtual std::unique_ptr<scene::NavigatorItemPort> CreateTrackItem(VhCTrack* track) = 0;
};
// The installed factory (not owned; null: none).
void SetTrackItemFactory(TrackItemFactoryPort* factory);
TrackItemFactoryPort* GetTrackItemFactory();

// Each makes the item of the installed factory, else an item that shows nothing; never null.
std::unique_ptr<scene::NavigatorItemPort> MakeTrackManagerItem(VhCTrackManager* manager);
std::unique_ptr<scene::NavigatorItemPort> MakeTrackItem(VhCTrack* track);

}  // namespace scenorama::routing
