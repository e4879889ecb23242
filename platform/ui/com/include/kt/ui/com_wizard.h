// The property-sheet wizard of the in-house dialog library: property objects, each showing the
// property pages it names (ISpecifyPropertyPages), in a wizard (Back/Next/Finish) or a tabbed
// sheet, run modally. The responder drives it as any modal dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/ui/com_pages.h"

namespace kt::ui {

class VHCCOMPropSheetWizard {
 public:
  // Modes: 0 a tabbed sheet with OK, Cancel and Apply; 1 a wizard of the objects' pages; 2 a
  // wizard whose objects are edited for an operation that runs at Finish (as 1 on this layer).
  static constexpr std::int32_t kTabbed = 0;
  static constexpr std::int32_t kWizard = 1;
  static constexpr std::int32_t kOperationWizard = 2;

  explicit VHCCOMPropSheetWizard(std::string caption = {}) : m_caption(std::move(caption)) {}

  void SetWizardMode(std::int32_t mode) { m_mode = mode; }
  std::int32_t GetWizardMode() const { return m_mode; }
  void SetCaption(const std::string& caption) { m_caption = caption; }
  // Adds an object (null ignored); its pages are shown after those of the objects before it.
  void AddPropertyObject(IUnknown* object);
  void RemoveAllPropertyObjects() { m_objects.clear(); }
  const std::vector<kt::com::ComPtr<IUnknown>>& GetPropertyObjects() const { return m_objects; }
  // The pages of all objects in order, each class once.
  std::vector<CLSID> CollectPages() const;
  // Runs the sheet modally: ID_WIZFINISH (wizard) or IDOK (tabbed) when it was finished,
  // IDCANCEL when cancelled, -1 when no page could be shown (no objects, no pages).
  std::int64_t DoModal();

 private:
  std::string m_caption;
  std::int32_t m_mode = kWizard;
  std::vector<kt::com::ComPtr<IUnknown>> m_objects;
};

}  // namespace kt::ui
