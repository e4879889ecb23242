/*
 * Builds the navigator items of the track manager and its tracks through a factory registered at
 * run time. Without a factory, or when it returns null, the caller gets the result of
 * scene::MakeNoNavigatorItem instead.
 */
#include "scenorama/routing/track_items_port.h"

namespace scenorama::routing {

namespace {
// Not owned: nothing here deletes it, so a registered factory must stay alive until another one or
// null is set.
TrackItemFactoryPort* g_factory = nullptr;
}  // namespace

void SetTrackItemFactory(TrackItemFactoryPort* factory) { g_factory = factory; }
TrackItemFactoryPort* GetTrackItemFactory() { return g_factory; }

std::unique_ptr<scene::NavigatorItemPort> MakeTrackManagerItem(VhCTrackManager* manager) {
  std::unique_ptr<scene::NavigatorItemPort> item;
  if (g_factory != nullptr) item = g_factory->CreateTrackManagerItem(manager);
  return item ? std::move(item) : scene::MakeNoNavigatorItem();
}

std::unique_ptr<scene::NavigatorItemPort> MakeTrackItem(VhCTrack* track) {
  std::unique_ptr<scene::NavigatorItemPort> item;
  if (g_factory != nullptr) item = g_factory->CreateTrackItem(track);
  return item ? std::move(item) : scene::MakeNoNavigatorItem();
}

}  // namespace scenorama::routing
