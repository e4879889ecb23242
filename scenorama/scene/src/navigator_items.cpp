/*
 * Gives scene objects their entries in the navigator tree through two installable ports, so scene
 * code runs the same with or without a navigator. One port is a factory: each MakeNavigatorItem
 * overload passes Make the factory method for its object type, and Make falls back to an inert
 * item. The other port acts on items already bound to the tree, and the free functions around it
 * test the port before forwarding. Both are plain pointers in function-local statics, null until
 * set, so whoever installs a port must keep it alive while it is installed.
 */
#include "scenorama/scene/navigator_items.h"

namespace scenorama::scene {

namespace {
// Returns a reference to the pointer itself, so the setter assigns through the same call that the
// readers use.
NavigatorItemFactoryPort*& Factory() {
  static NavigatorItemFactoryPort* factory = nullptr;
  return factory;
}

// The item of an object while no navigator is installed: no entry, no menu.
class NoNavigatorItem final : public NavigatorItemPort {
 public:
  bool InsertAndBind() override { return false; }
  bool RemoveFromTree() override { return false; }
  void SetMenuIndex(std::int32_t /*index*/) override {}
  void UpdateItem() override {}
  void SetText(const std::string& /*text*/) override {}
  // Callers get 0 here and null from the pointer getters, so they must test the result before
  // using it.
  kt::ui::TreeItem GetTreeItem() const override { return 0; }
  VhCContextMenuItem* GetContextMenuItem() override { return nullptr; }
  void CloseProperties() override {}
  void ClosePropertiesDialog() override {}
  VhCKinetraNavigatorItem* GetNavigatorItem() override { return nullptr; }
};

// Create is a pointer to a factory member function. A factory that returns null is treated like no
// factory, so the result is never null and the observer's constructor can use its item unchecked.
template <typename Object, typename Create>
std::unique_ptr<NavigatorItemPort> Make(Object* object, Create create) {
  std::unique_ptr<NavigatorItemPort> item;
  if (Factory() != nullptr) item = (Factory()->*create)(object);
  if (!item) item = MakeNoNavigatorItem();
  return item;
}
}  // namespace

std::unique_ptr<NavigatorItemPort> MakeNoNavigatorItem() {
  return std::make_unique<NoNavigatorItem>();
}

// Affects only items made afterwards; null goes back to inert items.
void SetNavigatorItemFactory(NavigatorItemFactoryPort* factory) { Factory() = factory; }
NavigatorItemFactoryPort* GetNavigatorItemFactory() { return Factory(); }

namespace {
BoundNavigatorItemPort*& BoundPort() {
  static BoundNavigatorItemPort* port = nullptr;
  return port;
}
}  // namespace
void SetBoundNavigatorItemPort(BoundNavigatorItemPort* port) { BoundPort() = port; }
BoundNavigatorItemPort* GetBoundNavigatorItemPort() { return BoundPort(); }
void UnbindNavigatorItem(VhCKinetraNavigatorItem* item) {
  // Both tests are needed because the port takes the item by reference.
  if (item != nullptr && BoundPort() != nullptr) BoundPort()->Unbind(*item);
}
void SetNavigatorItemText(VhCKinetraNavigatorItem* item, const std::string& text) {
  if (item != nullptr && BoundPort() != nullptr) BoundPort()->SetText(*item, text);
}
bool IsNavigatorItemSelected(VhCKinetraNavigatorItem* item) {
  // Without an item or a port the answer is false.
  return item != nullptr && BoundPort() != nullptr && BoundPort()->IsSelectedInTree(*item);
}
VhCKinetraAbstractNavigatorObject* GetSelectedNavigatorObject() {
  return BoundPort() != nullptr ? BoundPort()->GetSelectedObject() : nullptr;
}
kt::ui::TreeCtrl* GetNavigatorTreeControl() {
  return BoundPort() != nullptr ? BoundPort()->GetTreeControl() : nullptr;
}
VhCKinetraAbstractNavigatorObject* GetNavigatorObjectAt(kt::ui::TreeItem entry) {
  return BoundPort() != nullptr ? BoundPort()->GetObjectOfTreeItem(entry) : nullptr;
}

std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCAtmospherics* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateAtmosphericsItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCMovableBodies* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateMovableBodiesItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DMovableBody* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateMovableBodyItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DObserver* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateObserverItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DObservers* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateObserversItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhC3DStaticBody* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateStaticBodyItem);
}
std::unique_ptr<NavigatorItemPort> MakeNavigatorItem(VhCStaticBodies* object) {
  return Make(object, &NavigatorItemFactoryPort::CreateStaticBodiesItem);
}

}  // namespace scenorama::scene
