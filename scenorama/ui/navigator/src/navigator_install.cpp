#include "scenorama/ui/navigator_install.h"

#include <memory>

#include "scenorama/routing/app_services.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/ui/tree_navigator.h"

namespace scenorama::ui {
namespace {

TrackItemTest& TrackTest() {
  static auto* test = new TrackItemTest;
  return *test;
}

NavigatorDropTargetFactory& DropTargetFactory() {
  static auto* factory = new NavigatorDropTargetFactory;
  return *factory;
}

class NavigatorTreePort final : public routing::NavigatorPort {
 public:
  NavigatorTreePort() {
    if (DropTargetFactory()) drop_target_ = DropTargetFactory()();
    tree_.SetDropTarget(drop_target_.get());
  }
  ~NavigatorTreePort() override {
    // The tree revokes its drop target when its window goes.
    if (tree_.IsWindow()) tree_.DestroyWindow();
  }
  kt::ui::Window* CreateTreeWindow(kt::ui::Handle parent, const kt::ui::Rect& rect,
                                   std::uint32_t style, std::uint32_t id) override {
    if (!tree_.IsWindow() && !tree_.Create(style, rect, parent, id)) return nullptr;
    return &tree_;
  }
  bool RefreshSelectedItem() override {
    VhCKinetraNavigatorItem* item = tree_.GetSelectedItem();
    if (item == nullptr) return false;
    item->Select(true);
    return true;
  }
  bool IsTrackItemSelected() const override {
    VhCKinetraNavigatorItem* item = tree_.GetSelectedItem();
    return item != nullptr && TrackTest() && TrackTest()(item);
  }

 private:
  std::unique_ptr<kt::ui::DropTarget> drop_target_;
  VhCTreeNavigator tree_;
};

}  // namespace

void InstallNavigator() {
  routing::SetNavigatorFactory([] { return std::make_unique<NavigatorTreePort>(); });
  InstallNavigatorItems();
  // The tree takes drops of motion data and bodies (the data path's drop target).
  SetNavigatorDropTargetFactory([]() -> std::unique_ptr<kt::ui::DropTarget> {
    return std::make_unique<VhCMotionDataDropTarget>();
  });
  // The data path asks for the selected item again after it changed the tree (a track deleted):
  // the application's tree hands its selected item to the host once more.
  routing::SetSelectedItemRefresher([] {
    if (routing::NavigatorPort* navigator = routing::GetAppServices().GetNavigator()) {
      navigator->RefreshSelectedItem();
    }
  });
}

void UninstallNavigator() {
  routing::SetNavigatorFactory({});
  SetNavigatorDropTargetFactory({});
  routing::SetSelectedItemRefresher({});
}

void SetTrackItemTest(TrackItemTest test) { TrackTest() = std::move(test); }
bool IsTrackItemTestInstalled() { return static_cast<bool>(TrackTest()); }

void SetNavigatorDropTargetFactory(NavigatorDropTargetFactory factory) {
  DropTargetFactory() = std::move(factory);
}
bool IsNavigatorDropTargetFactoryInstalled() { return static_cast<bool>(DropTargetFactory()); }

}  // namespace scenorama::ui
