// The Customize Data Source sheet (cmd::kCustomizeDataSource): its "General" page edits the two
// frame limits of the host's buffer settings (their sum stays what it was when the page opened);
// each data point that can be a source adds its own page. After OK the data points are announced
// again so that the windows show their new configuration texts.
#pragma once

#include <cstdint>
#include <memory>

#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "scenorama/ids.h"

class VhCSimulationDataController;
class VhCSimulationDataRouter;
namespace SimulationDataPoints {
class VhCSimulationDataPoint;
}

class VhCSimulationDataCustomizePropertyPage : public kt::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kCustomizeGeneralPage;
  static constexpr std::uint32_t kSimulationFrames =
      scenorama::ids::ctl::kCustomizeSimulationFrames;
  static constexpr std::uint32_t kTrackFrames = scenorama::ids::ctl::kCustomizeTrackFrames;
  static constexpr std::uint32_t kTotalTrackFrames =
      scenorama::ids::ctl::kCustomizeTotalTrackFrames;
  // The controller's fixed lower bound of the simulation frames.
  static constexpr std::int32_t kMinimum = 1000;

  // The page on the given controller (the application's when null).
  explicit VhCSimulationDataCustomizePropertyPage(
      VhCSimulationDataController* controller = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange& dx) override;
  // Writes the limits (the restart notice when they changed).
  void OnOK() override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  // The sheet's Help on this page: the page's help topic.
  kt::ui::LResult OnHelpRequest(const kt::ui::Message&);

  std::int32_t GetUpperBound() const { return m_upperBound; }
  std::int32_t GetTotal() const { return m_total; }
  std::uint32_t GetMaxTrackFrames() const { return m_maxTrackFrames; }
  std::uint32_t GetTotalTrackFrames() const { return m_totalTrackFrames; }
  kt::ui::VHCDoubleEdit& GetSimulationFramesEdit() { return m_simulationFrames; }
  // Whether the limits can be edited at all (unreadable limits leave no valid value).
  bool IsEditable() const { return m_upperBound >= kMinimum; }

 private:
  void OnSimulationFramesChange();
  void WriteTrackFields();

  kt::ui::VHCDoubleEdit m_simulationFrames;
  std::uint32_t m_maxTrackFrames = 0;
  std::uint32_t m_totalTrackFrames = 0;
  VhCSimulationDataController* m_controller = nullptr;
  std::int32_t m_minimum = kMinimum;
  std::int32_t m_upperBound = 0;
  std::int32_t m_total = 0;
  bool m_initialised = false;
};

// Shows the sheet modally; false (nothing shown) when the router has no data point.
bool ShowCustomizeSheet(VhCSimulationDataRouter* router);
// The sheet with the point's own page only ("..." of a source other than the file point): no
// Apply, with Help; OK announces the point again. False (nothing shown) when it has no page.
bool ShowDataPointSheet(VhCSimulationDataRouter* router,
                        SimulationDataPoints::VhCSimulationDataPoint* point);
