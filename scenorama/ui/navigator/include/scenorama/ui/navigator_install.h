// Installs the navigator tree into the component shell: the application then makes a
// VhCTreeNavigator for its "Scene Navigator" pane.
#pragma once

#include <functional>

class VhCKinetraNavigatorItem;

namespace scenorama::ui {

void InstallNavigator();

// Tells whether an item is a track's (installed by the tracks; none: no item is).
using TrackItemTest = std::function<bool(const VhCKinetraNavigatorItem*)>;
void SetTrackItemTest(TrackItemTest test);

}  // namespace scenorama::ui
