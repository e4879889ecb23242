// The navigator items of the scene objects, as the objects use them. A scene object shows itself
// in the "Scene Navigator" tree through one item that it owns; the items are classes of the
// navigator (scenorama/ui), which installs the factory below when it is installed. The scene
// declares only what the objects do with their items. Without a factory every object gets an
// item that shows nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kt/ui/controls.h"

class VhCAtmospherics;
class VhCContextMenuItem;
class VhCKinetraAbstractNavigatorObject;
class VhCKinetraNavigatorItem;
class VhCMovableBodies;
class VhC3DMovableBody;
class VhC3DObserver;
class VhC3DObservers;
class VhCStaticBodies;
class VhC3DStaticBody;

namespace scenorama::scene {

// One object's item.
class NavigatorItemPort {
 public:
  virtual ~NavigatorItemPort() = default;
  // Binds the item to its object and inserts its tree entry; true when bound.
  virtual bool InsertAndBind() = 0;
  // Deletes the tree entry; false without tree or entry.
  virtual bool RemoveFromTree() = 0;
  // The popup of the navigator's context menu that the item uses (-1: none).
  virtual void SetMenuIndex(std::int32_t index) = 0;
  // Refreshes the entry's text and image.
  virtual void UpdateItem() = 0;
  // Refreshes the entry's state image (a movable body's item; nothing for the others).
  virtual void UpdateIcon() {}
  // Sets the entry's text.
  virtual void SetText(const std::string& text) = 0;
  virtual kt::ui::TreeItem GetTreeItem() const = 0;
  // The item's context-menu item (null for an item that shows nothing).
  virtual VhCContextMenuItem* GetContextMenuItem() = 0;
  // The context-menu item's property dialog closes (the earlier and the present operation).
  virtual void CloseProperties() = 0;
  virtual void ClosePropertiesDialog() = 0;
  // The item as the navigator's class (null for an item that shows nothing).
  virtual VhCKinetraNavigatorItem* GetNavigatorItem() = 0;
};

// Makes the items of the scene's kinds and does what an object does with the item bound to it.
class NavigatorItemFactoryPort {
 public:
  virtual ~NavigatorItemFactoryPort() = default;
  virtual std::unique_ptr<NavigatorItemPort> CreateAtmosphericsItem(VhCAtmospherics* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateMovableBodiesItem(VhCMovableBodies* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateMovableBodyItem(VhC3DMovableBody* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateObserverItem(VhC3DObserver* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateObserversItem(VhC3DObservers* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateStaticBodyItem(VhC3DStaticBody* object) = 0;
  virtual std::unique_ptr<NavigatorItemPort> CreateStaticBodiesItem(VhCStaticBodies* object) = 0;
};
// The installed factory (not owned; null: none).
void SetNavigatorItemFactory(NavigatorItemFactoryPort* factory);
NavigatorItemFactoryPort* GetNavigatorItemFactory();

// What an object does with the item bound to it (VhCKinetraAbstractNavigatorObject's
// GetNavigatorItem). Every navigator item installs it when it is made, so it is there whenever
// an object has an item.
class BoundNavigatorItemPort {
 public:
  virtual ~BoundNavigatorItemPort() = default;
  // The object goes: the item forgets it (and the object the item).
  virtual void Unbind(VhCKinetraNavigatorItem& item) = 0;
  // The object's display name changed.
  virtual void SetText(VhCKinetraNavigatorItem& item, const std::string& text) = 0;
  // True when the navigator tree exists and the item's entry is its selected entry.
  virtual bool IsSelectedInTree(VhCKinetraNavigatorItem& item) = 0;
  // The object of the navigator tree's selected item (null: no tree, no selection or no object).
  virtual VhCKinetraAbstractNavigatorObject* GetSelectedObject() = 0;
  // The navigator tree's control (null: no tree).
  virtual kt::ui::TreeCtrl* GetTreeControl() { return nullptr; }
  // The object of an entry of the navigator tree (null: no tree, no such entry or no object).
  virtual VhCKinetraAbstractNavigatorObject* GetObjectOfTreeItem(kt::ui::TreeItem /*entry*/) {
    return nullptr;
  }
};
void SetBoundNavigatorItemPort(BoundNavigatorItemPort* port);
BoundNavigatorItemPort* GetBoundNavigatorItemPort();
// Each does nothing for a null item.
void UnbindNavigatorItem(VhCKinetraNavigatorItem* item);
void SetNavigatorItemText(VhCKinetraNavigatorItem* item, const std::string& text);
// False for a null item or while no item was ever made.
bool IsNavigatorItemSelected(VhCKinetraNavigatorItem* item);
// Null while no item was ever made.
VhCKinetraAbstractNavigatorObject* GetSelectedNavigatorObject();
// Null while no item was ever made (or without a tree).
kt::ui::TreeCtrl* GetNavigatorTreeControl();
// Null while no item was ever made (or for an entry that is not an item's).
VhCKinetraAbstractNavigatorObject* GetNavigatorObjectAt(kt::ui::TreeItem entry);

// An item that shows nothing (an object's item while no navigator makes the items).
std::unique_ptr<NavigatorItemPort> MakeNoNavigatorItem();

// Each makes the item of the installed factory, else an item that shows nothing; never null.
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCAtmospherics* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCMovableBodies* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DMovableBody* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DObserver* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DObservers* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DStaticBody* object);
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCStaticBodies* object);

}  // namespace scenorama::scene
