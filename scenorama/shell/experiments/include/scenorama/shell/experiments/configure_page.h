// The "Configure Experiment" page of the host's new-experiment wizard: the scene configuration
// to start from and the movable bodies that get default observers, written into the
// application's experiment info object.
#pragma once

#include <string>

#include "kt/com/ptr.h"
#include "kt/ui/com_pages.h"
#include "scenorama/ids.h"

class VhCDlgConfigureExperiment : public kt::ui::OlePropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kConfigureExperimentPage;
  static constexpr std::uint32_t kCaption = scenorama::ids::str::kConfigureExperiment;
  enum ControlId : std::uint32_t {
    kPathStatic = scenorama::ids::ctl::kExperimentPath,
    kSelectButton = scenorama::ids::ctl::kExperimentSelectButton,
    kObserversCheck = scenorama::ids::ctl::kExperimentObserversCheck,
    kMovablesList = scenorama::ids::ctl::kExperimentMovablesList,
  };

  VhCDlgConfigureExperiment();
  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange&) override {}
  const kt::ui::MessageMap& GetMessageMap() const override;
  void ReleaseObjects() override;
  // The movable bodies of the shown (or the active experiment's) scene configuration.
  void FillMovableList();
  // The invalid-input text the wizard framework shows.
  static constexpr const char* kInvalidInputText = "Please select a valid ISA Scene";

 private:
  void OnSelectSceneConfig();
  void OnObserversChecked();
  void OnMovablesChanged();
  bool m_changed = false;
};

// The COM class CLSID_ConfigureExperimentDlg.
HRESULT CreateConfigureExperimentPage(IUnknown* outer, const IID& iid, void** out);
