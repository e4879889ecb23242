/*
 * Gathers property objects, merges the page class ids they name and passes both to
 * RunPropertyPages for one modal sheet.
 */
#include "kt/ui/com_wizard.h"

#include <algorithm>

namespace kt::ui {

void VHCCOMPropSheetWizard::AddPropertyObject(IUnknown* object) {
  if (object != nullptr) m_objects.emplace_back(object);
}

std::vector<CLSID> VHCCOMPropSheetWizard::CollectPages() const {
  std::vector<CLSID> pages;
  for (const auto& object : m_objects) {
    for (const CLSID& page : GetPropertyPageIds(object.Get())) {
      // Keeps first-seen order: objects naming A, B and B, C give A, B, C.
      if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
    }
  }
  return pages;
}

std::int64_t VHCCOMPropSheetWizard::DoModal() {
  // These plain pointers are borrowed; m_objects holds the references.
  std::vector<IUnknown*> objects;
  objects.reserve(m_objects.size());
  for (const auto& object : m_objects) objects.push_back(object.Get());
  const std::vector<CLSID> pages = CollectPages();
  if (objects.empty() || pages.empty()) return -1;
  return RunPropertyPages(objects, pages, m_caption, m_mode != kTabbed);
}

}  // namespace kt::ui
