// The navigator items of the scene's objects, made for the scene through its item factory.
#include <memory>
#include <string>

#include "scenorama/routing/track.h"
#include "scenorama/routing/track_items_port.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/navigator_items.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/ui/atmospherics_items.h"
#include "scenorama/ui/instrument_items.h"
#include "scenorama/ui/movable_body_items.h"
#include "scenorama/ui/navigator_install.h"
#include "scenorama/ui/observer_items.h"
#include "scenorama/ui/static_body_items.h"
#include "scenorama/ui/track_items.h"

namespace scenorama::ui {

namespace {

// One object's item of the navigator class `Item`, as the object drives it.
template <typename Item>
class SceneObjectItem final : public scene::NavigatorItemPort {
 public:
  // A template, so that the object reaches the item's constructor with its concrete type and not
  // as a base pointer.
  template <typename Object>
  explicit SceneObjectItem(Object* object) : m_item(object) {}

  // Track and track manager items have already done this in their constructors. A repeated call
  // finds the entry present and just refreshes it.
  bool InsertAndBind() override { return m_item.InsertAndBind(); }
  bool RemoveFromTree() override { return m_item.RemoveFromTree(); }
  void SetMenuIndex(std::int32_t index) override { m_item.SetMenuIndex(index); }
  void UpdateItem() override { m_item.UpdateItem(); }
  void UpdateIcon() override {
    // Not every item class has an UpdateIcon. For one without it the condition is false at compile
    // time and this function is empty.
    if constexpr (requires(Item & item) { item.UpdateIcon(); }) m_item.UpdateIcon();
  }
  void SetText(const std::string& text) override { m_item.SetText(text); }
  kt::ui::TreeItem GetTreeItem() const override { return m_item.GetTreeItem(); }
  VhCContextMenuItem* GetContextMenuItem() override { return m_item.GetContextMenuItem(); }
  void CloseProperties() override { m_item.GetContextMenuItem()->CloseProperties(); }
  void ClosePropertiesDialog() override { m_item.GetContextMenuItem()->ClosePropertiesDialog(); }
  // Points into this object, so the pointer is valid no longer than the port itself.
  VhCKinetraNavigatorItem* GetNavigatorItem() override { return &m_item; }

 private:
  // Held by value: when the scene drops the port, the item's destructor unbinds the object and
  // removes the entry from the tree.
  Item m_item;
};

// The item class is named by the caller and the object type is deduced, so a wrong pairing of the
// two fails to compile.
template <typename Item, typename Object>
std::unique_ptr<scene::NavigatorItemPort> Make(Object* object) {
  return std::make_unique<SceneObjectItem<Item>>(object);
}

// Holds no state. The caller owns the port it gets, and with it the item and the tree entry.
class SceneItemFactory final : public scene::NavigatorItemFactoryPort {
 public:
  std::unique_ptr<scene::NavigatorItemPort> CreateAtmosphericsItem(
      VhCAtmospherics* object) override {
    return Make<VhCAtmosphericsNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateMovableBodiesItem(
      VhCMovableBodies* object) override {
    return Make<VhCMovableBodiesNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateMovableBodyItem(
      VhC3DMovableBody* object) override {
    return Make<VhCMovableBodyNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateObserverItem(VhC3DObserver* object) override {
    return Make<VhCObserverNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateObserversItem(VhC3DObservers* object) override {
    return Make<VhCObserversNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateStaticBodyItem(VhC3DStaticBody* object) override {
    return Make<VhCStaticBodyNavigatorItem>(object);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateStaticBodiesItem(
      VhCStaticBodies* object) override {
    return Make<VhCStaticBodiesNavigatorItem>(object);
  }
};

// The items of the track manager and its tracks.
class TrackItemFactory final : public routing::TrackItemFactoryPort {
 public:
  // These items insert themselves while they are constructed, so the entry can be in the tree
  // before the caller has the port. A static body's item waits for InsertAndBind instead.
  std::unique_ptr<scene::NavigatorItemPort> CreateTrackManagerItem(
      VhCTrackManager* manager) override {
    return Make<VhCTrackManagerNavigatorItem>(manager);
  }
  std::unique_ptr<scene::NavigatorItemPort> CreateTrackItem(VhCTrack* track) override {
    return Make<VhCTrackNavigatorItem>(track);
  }
};

}  // namespace

void InstallNavigatorItems() {
  // The setters receive a plain pointer, so the factories are static and outlive this call.
  // Calling it again registers the same objects.
  static SceneItemFactory factory;
  scene::SetNavigatorItemFactory(&factory);
  InstallInstrumentItems();
  static TrackItemFactory tracks;
  routing::SetTrackItemFactory(&tracks);
  // The host hears whether a track's item is selected while the data runs.
  SetTrackItemTest([](const VhCKinetraNavigatorItem* item) {
    // True for the item of a single track, not for that of the track manager; a null item gives
    // false as well.
    return dynamic_cast<const VhCTrackNavigatorItem*>(item) != nullptr;
  });
}

}  // namespace scenorama::ui
