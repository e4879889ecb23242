// Installs the navigator tree into the component shell: the application then makes a
// VhCTreeNavigator for its "Scene Navigator" pane.
#pragma once

#include <functional>
#include <memory>

#include "kt/ui/clipboard.h"

class VhCKinetraNavigatorItem;

namespace scenorama::ui {

// Also installs the navigator items of the scene's objects (InstallNavigatorItems), the tree's
// drop target and the data path's refresh of the selected item.
void InstallNavigator();
// Removes the navigator factory, the drop target and the refresh (tests).
void UninstallNavigator();

// The scene's objects get their navigator items from here on (the scene's
// NavigatorItemFactoryPort, scenorama/scene/navigator_items.h), and so do the instruments
// (scenorama/instruments/instrument_item_ports.h).
void InstallNavigatorItems();

// Tells whether an item is a track's (installed by the tracks; none: no item is).
using TrackItemTest = std::function<bool(const VhCKinetraNavigatorItem*)>;
void SetTrackItemTest(TrackItemTest test);
bool IsTrackItemTestInstalled();

// Makes the drop target of the navigator tree (installed by the data path: motion data and
// bodies dropped onto the scene's items); the tree made next registers it. None: no drops.
using NavigatorDropTargetFactory = std::function<std::unique_ptr<kt::ui::DropTarget>()>;
void SetNavigatorDropTargetFactory(NavigatorDropTargetFactory factory);
bool IsNavigatorDropTargetFactoryInstalled();

}  // namespace scenorama::ui
