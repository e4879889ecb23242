// The network point's settings page: the three UDP ports, the network card and the stream buffer
// size, edited in the host's customise sheet.
#pragma once

#include <memory>

#include "kt/ui/dialog.h"

namespace Wirefeed {

class VhCWirefeed;

// A new page bound to the point (the caller owns it).
std::unique_ptr<kt::ui::PropertyPage> CreateNetworkPropertyPage(VhCWirefeed* point);

}  // namespace Wirefeed
