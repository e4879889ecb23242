#include "property_page_network.h"

namespace Wirefeed {

std::unique_ptr<kt::ui::PropertyPage> CreateNetworkPropertyPage(VhCWirefeed* /*point*/) {
  return nullptr;  // replaced by the page below once written
}

}  // namespace Wirefeed
