/*
 * Lets the user divide the frame buffer between simulation and tracks, and runs the modal sheets
 * in which data points are set up. The page keeps the sum of both limits fixed: the simulation's
 * share is edited, the tracks get the rest, and OnOK has the controller write both.
 * ShowCustomizeSheet puts this page together with those of the possible sources and, after OK,
 * notifies the router; ShowDataPointSheet does the same for a single point.
 */
#include "scenorama/routing/customize_sheet.h"

#include <cmath>
#include <string>
#include <vector>

#include "kt/base/text.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/simulation_data_router.h"
#include "scenorama/routing/track_manager.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationDataPoint;

VhCSimulationDataCustomizePropertyPage::VhCSimulationDataCustomizePropertyPage(
    VhCSimulationDataController* controller)
    : PropertyPage(kTemplate),
      m_controller(controller != nullptr ? controller : GetApplicationDataController()) {
  SetCaption("General");
  if (m_controller != nullptr) {
    // Added in 64 bits, so the addition itself cannot overflow. The upper bound keeps kMinimum
    // frames back for the tracks: with limits of 6000 and 4000 and a kMinimum of, say, 100, the
    // simulation may take up to 9900.
    const std::int64_t sum = static_cast<std::int64_t>(m_controller->GetMaxSimulationFrames()) +
                             m_controller->GetMaxTrackFrames();
    m_upperBound = static_cast<std::int32_t>(sum - kMinimum);
    m_total = static_cast<std::int32_t>(sum);
  }
  BindControl(kSimulationFrames, m_simulationFrames);
}

bool VhCSimulationDataCustomizePropertyPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  // The caption of the template.
  if (!GetWindowText().empty()) SetCaption(GetWindowText());
  m_simulationFrames.EnableErrorHandling(true, GetHandle());
  m_simulationFrames.SetRange(m_minimum, m_upperBound);
  m_simulationFrames.SetFormat("%.0f");
  m_simulationFrames.SetStep(1.0);
  m_simulationFrames.SetAutoStep(false);
  m_simulationFrames.SetSpinAcceleration(true);
  m_simulationFrames.SetLimitText(7);
  // The track fields only show values.
  for (std::uint32_t id : {kTrackFrames, kTotalTrackFrames}) {
    if (kt::ui::Window* field = GetDlgItem(id)) field->EnableWindow(false);
  }
  if (m_controller != nullptr) {
    m_simulationFrames.SetValue(m_controller->GetMaxSimulationFrames());
    m_maxTrackFrames = static_cast<std::uint32_t>(m_controller->GetMaxTrackFrames());
    // The total is available only from the concrete track manager; without one, or with another
    // implementation of the port, the field shows 0.
    auto* manager = dynamic_cast<VhCTrackManager*>(m_controller->GetTrackManager());
    m_totalTrackFrames =
        manager != nullptr ? static_cast<std::uint32_t>(manager->GetTotalFrameCount()) : 0;
  }
  // Limits that could not be read leave no valid value: nothing can be edited or written.
  if (!IsEditable()) m_simulationFrames.SetReadOnly(true);
  // Set after the fields have their values, so a change notice raised while they are being filled
  // is ignored by OnSimulationFramesChange.
  m_initialised = true;
  WriteTrackFields();
  return true;
}

void VhCSimulationDataCustomizePropertyPage::WriteTrackFields() {
  SetDlgItemText(kTrackFrames, std::to_string(m_maxTrackFrames));
  SetDlgItemText(kTotalTrackFrames, std::to_string(m_totalTrackFrames));
}

// Keeps the sum constant while the user types: with a total of 10000, entering 7000 shows 3000 for
// the tracks. Unreadable or out-of-range input leaves the last accepted track value in place.
void VhCSimulationDataCustomizePropertyPage::OnSimulationFramesChange() {
  if (!m_initialised || !IsEditable()) return;
  const std::optional<double> value = m_simulationFrames.GetValueChecked();
  if (!value) return;
  // Fractions are cut off as in OnOK, so 7000.8 counts as 7000 in both places.
  const double whole = std::trunc(*value);
  if (whole < m_minimum || whole > m_upperBound) return;
  m_maxTrackFrames = static_cast<std::uint32_t>(m_total - static_cast<std::int32_t>(whole));
  WriteTrackFields();
}

void VhCSimulationDataCustomizePropertyPage::DoDataExchange(kt::ui::DataExchange& dx) {
  PropertyPage::DoDataExchange(dx);
  // Checked only when saving. A page without valid limits is let through, so it does not hold up
  // the other pages of the sheet.
  if (dx.saving() && IsEditable() && m_simulationFrames.HasError(false)) {
    dx.Fail(kSimulationFrames, m_simulationFrames.ErrorText());
  }
}

void VhCSimulationDataCustomizePropertyPage::OnOK() {
  if (m_controller == nullptr || !IsEditable()) return;
  const std::optional<double> value = m_simulationFrames.GetValueChecked();
  if (!value || *value < m_minimum || *value > m_upperBound) return;
  bool changed = false;
  // The track share comes from the last accepted change, not from the field, which only displays
  // it.
  m_controller->WriteFrameLimits(static_cast<std::int32_t>(std::trunc(*value)),
                                 static_cast<std::int32_t>(m_maxTrackFrames), changed);
  if (changed) {
    kt::ui::MessageBox(0, ComponentString(ids::str::kRestartForChanges),
                       ComponentString(ids::str::kFrameBufferSizes),
                       kt::ui::MB_OK | kt::ui::MB_ICONINFORMATION);
  }
}

const kt::ui::MessageMap& VhCSimulationDataCustomizePropertyPage::GetMessageMap() const {
  using C = VhCSimulationDataCustomizePropertyPage;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::PropertyPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kSimulationFrames, &C::OnSimulationFramesChange)
          .On(kt::ui::WM_COMMANDHELP, &C::OnHelpRequest);
  return map;
}

kt::ui::LResult VhCSimulationDataCustomizePropertyPage::OnHelpRequest(const kt::ui::Message&) {
  scenorama::routing::GetAppServices().DisplayHelp(kTemplate, GetHandle());
  return 1;
}

// False means there was nothing to show. True only says that the sheet was shown, not that it was
// confirmed with OK.
bool ShowCustomizeSheet(VhCSimulationDataRouter* router) {
  if (router == nullptr || router->GetCreatedDataPoints().empty()) return false;
  // The pages live as long as the sheet; the sheet goes first.
  std::vector<std::unique_ptr<kt::ui::PropertyPage>> pages;
  kt::ui::PropertySheet sheet(ComponentString(ids::str::kCustomizeDataSource));
  sheet.SetFlags(kt::ui::PSH_NOAPPLYNOW | kt::ui::PSH_HASHELP);
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    pages.push_back(controller->CreateCustomizePage());
    sheet.AddPage(pages.back().get());
  }
  VhCSimulationDataPoint* active = router->GetActiveDataPoint(0);
  bool active_gave_page = false;
  for (VhCSimulationDataPoint* point : router->GetCreatedDataPoints()) {
    // Points that cannot be a source, or that offer no page, get no tab.
    if (point == nullptr || point->CanBeSource() == 0) continue;
    std::unique_ptr<kt::ui::PropertyPage> page = point->GetPropertyPage();
    if (page == nullptr) continue;
    if (point == active) {
      // The page count before adding is the index this page will get: with two pages already in
      // the sheet, it becomes page 2, counted from 0.
      sheet.SetStartPage(sheet.GetPageCount());
      active_gave_page = true;
    }
    pages.push_back(std::move(page));
    sheet.AddPage(pages.back().get());
  }
  if (sheet.DoModal() == kt::ui::IDOK) {
    // Each created point is announced first; the single notice that follows decides which one the
    // listeners hear of last.
    for (VhCSimulationDataPoint* point : router->GetCreatedDataPoints()) {
      if (point != nullptr) router->NotifyDataPointChanged(point->GetConfigurationInfoText(0));
    }
    // The active point is asked for again because it may have changed while the sheet was open;
    // the earlier pointer is used only if it is still the current one.
    if (active_gave_page && router->GetActiveDataPoint(0) == active) {
      // The active point's page was the start page: it stays active and is announced last.
      router->ActivateDataPoint(active->GetName());
      router->NotifyDataPointChanged(active->GetConfigurationInfoText(0));
    } else if (active != nullptr && router->GetActiveDataPoint(0) == active) {
      // An active point without a page of its own (the motion data file) is still the source:
      // it is announced last, so the windows keep showing it (and its buttons).
      router->NotifyDataPointChanged(active->GetConfigurationInfoText(0));
    } else {
      // No active point: the listeners hear that none is selected.
      router->NotifyDataPointChanged("");
    }
  }
  if (sheet.IsWindow()) sheet.DestroyWindow();
  return true;
}

bool ShowDataPointSheet(VhCSimulationDataRouter* router, VhCSimulationDataPoint* point) {
  if (router == nullptr || point == nullptr) return false;
  std::unique_ptr<kt::ui::PropertyPage> page = point->GetPropertyPage();
  if (page == nullptr) return false;
  {
    // The sheet holds a plain pointer to the page, so this block ends the sheet while the page
    // still exists.
    kt::ui::PropertySheet sheet(ComponentString(ids::str::kCustomizeDataSource));
    sheet.SetFlags(kt::ui::PSH_NOAPPLYNOW | kt::ui::PSH_HASHELP);
    sheet.AddPage(page.get());
    if (sheet.DoModal() == kt::ui::IDOK) {
      router->NotifyDataPointChanged(point->GetConfigurationInfoText(0));
    }
    if (sheet.IsWindow()) sheet.DestroyWindow();
  }
  return true;
}
