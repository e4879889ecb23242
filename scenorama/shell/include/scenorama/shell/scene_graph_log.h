// The scene graph library's notifications go to the project's log (kt/base/log.h) with their
// levels, in place of its own printing to the terminal: fatal errors as errors, warnings as
// warnings, notices as information and everything finer as debug output. The component routes
// them while it is connected to a host.
#pragma once

namespace scenorama::shell {

// Installs the routing; the library is asked for the notifications that the log's level lets
// through (unless OSG_NOTIFY_LEVEL or OSGNOTIFYLEVEL chooses another level).
void RouteSceneGraphNotifications();
// Gives the library its own printing back (before the component may be unloaded).
void RestoreSceneGraphNotifications();

}  // namespace scenorama::shell
