/*
 * Shows the pose of one selected body from the incoming motion data: its translation, rotation
 * matrix and angles, along with the lost-frame text of the data source. A listener object receives
 * the controller's notifications and passes them to the modeless dialog while its window exists.
 * Source changes rebuild the stream list, whose row later decides which sample of a frame is read.
 * A frame passes from the listener through ShowFrame, which picks the sample, to ShowSample, which
 * formats it. Notifications reach the dialog once CreateModeless has given it to the listener and
 * ConnectToController has registered that listener.
 */
#include "scenorama/routing/motion_diagnostics.h"

#include <vector>

#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/ui/canvas.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/simulation_data_controller.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataPoint;

namespace {

// A COM error while asking counts as hidden: it is logged at debug level, and the listener
// callback that asked drops its event instead of letting the exception out into the controller.
bool IsDiagnosticsShown() {
  try {
    return scenorama::routing::GetAppServices().IsMotionDiagnosticsPaneVisible();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, "Scenorama", std::string("diagnostics pane: ") + error.what());
    return false;
  }
}

constexpr const char* kNoSource = "<None>";
constexpr const char* kNoLoss = "None";
// The application variable in which the data source tells the frames it lost on the way.
constexpr const char* kDataLossVariable = "simulationDataLoss";
constexpr const char* kZero = "0.0";

}  // namespace

std::string FormatWithoutNegativeZero(const char* format, double value) {
  std::string text = kt::Format(format, value);
  // The test runs on the formatted text, so the rounding of the format decides: -0.00001 with
  // "%.4f" gives "-0.0000" and loses its sign, while "-0.5000" keeps it because of the 5.
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// ---- Listener ---------------------------------------------------------------------------------

void VhCSimulationDataChangeObjectDiagnostic::OnAttached(int) {
  // Unlike the other callbacks, this one does not ask whether the pane is visible, so the stream
  // list is rebuilt for a hidden pane too.
  if (m_dialog != nullptr && m_dialog->IsWindow()) m_dialog->RefreshSources();
}

void VhCSimulationDataChangeObjectDiagnostic::OnRunStateChanged(int) {
  if (m_dialog != nullptr && m_dialog->IsWindow() && IsDiagnosticsShown()) {
    m_dialog->ShowLostFrames();
  }
}

void VhCSimulationDataChangeObjectDiagnostic::OnNewFrame(
    const std::string& name, SimulationDataPoints::VhCSimulationDataFrame* frame, std::uint32_t,
    const double*) {
  // The frame may be null here: ShowFrame takes that as a frame without data and clears the
  // values.
  if (m_dialog != nullptr && m_dialog->IsWindow() && !name.empty() && IsDiagnosticsShown()) {
    m_dialog->ShowFrame(name, frame);
    m_dialog->ShowLostFrames();
  }
}

void VhCSimulationDataChangeObjectDiagnostic::OnDataPointChanged(const std::string& text) {
  if (m_dialog != nullptr && m_dialog->IsWindow() && IsDiagnosticsShown()) {
    m_dialog->OnDataPointChanged(text);
  }
}

// ---- Dialog -----------------------------------------------------------------------------------

VhCSimulationDataDiagnosticDialog::VhCSimulationDataDiagnosticDialog(kt::ui::Window* parent)
    : Dialog(kTemplate, parent) {
  BindControl(kTranslationList, m_translation);
  BindControl(kRotationList, m_rotation);
  BindControl(kStreamList, m_streams);
}

VhCSimulationDataDiagnosticDialog::~VhCSimulationDataDiagnosticDialog() {
  // The listener is a member, so it must leave the controller before it dies. Dropping its dialog
  // pointer first makes a notification that still arrives do nothing, and the window goes while
  // the bound controls still exist.
  m_listener.SetDialog(nullptr);
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    controller->RemoveListener(&m_listener);
  }
  if (IsWindow()) DestroyWindow();
}

bool VhCSimulationDataDiagnosticDialog::CreateModeless(kt::ui::Window* parent) {
  const bool created = Dialog::CreateModeless(kTemplate, parent);
  if (!created || !IsWindow()) return created;
  m_translation.InsertColumn(0, "", m_translation.GetClientRect().Width(), kt::ui::LVCFMT_RIGHT);
  m_rotation.SetExtendedStyle(m_rotation.GetExtendedStyle() | kt::ui::LVS_EX_GRIDLINES);
  // Integer division: a width of 200 gives three columns of 66 and leaves 2 pixels free.
  const int third = m_rotation.GetClientRect().Width() / 3;
  for (int column = 0; column < 3; ++column) {
    m_rotation.InsertColumn(column, "", third, kt::ui::LVCFMT_RIGHT);
  }
  m_streams.ResetContent();
  // This entry has to be row 0. ShowFrame takes row 0 as no stream and row n as sample n - 1 of
  // the frame.
  m_streams.AddString(ComponentString(ids::str::kNotConnected));
  // The window starts with Euler angles in degrees. ShowSample reads the radio buttons for each
  // sample, so another choice takes effect with the next frame shown.
  CheckRadioButton(kEuler, kRollPitchYaw, kEuler);
  CheckRadioButton(kDegrees, kRadians, kDegrees);
  m_lostFrames.clear();  // a new window shows the count whatever the last one showed
  ShowLostFrames();
  ShowWindow(kt::ui::SW_SHOW);
  // The listener learns of the dialog last, so no notification meets lists that still lack their
  // columns.
  m_listener.SetDialog(this);
  return created;
}

void VhCSimulationDataDiagnosticDialog::ConnectToController(
    VhCSimulationDataController* controller) {
  // The destructor removes the listener from the application's controller, so that is the
  // controller to pass here.
  if (controller != nullptr) controller->AddListener(&m_listener);
}

bool VhCSimulationDataDiagnosticDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDefaultButtonId(0);
  // SendMessage is synchronous: a handler of this message has finished before OnInitDialog
  // returns.
  SendMessage(kInitializedMessage, 0, 0);
  return true;
}

bool VhCSimulationDataDiagnosticDialog::PreTranslateMessage(kt::ui::Message& msg) {
  // Escape is swallowed, since the standard dialog handling would turn it into Cancel.
  if (msg.id == kt::ui::WM_KEYDOWN && msg.wparam == kt::ui::VK_ESCAPE) return true;
  return Dialog::PreTranslateMessage(msg);
}

void VhCSimulationDataDiagnosticDialog::DoDataExchange(kt::ui::DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  kt::ui::DdxText(dx, kPhi, m_phi);
  kt::ui::DdxText(dx, kTheta, m_theta);
  kt::ui::DdxText(dx, kPsi, m_psi);
  kt::ui::DdxText(dx, kSourceText, m_sourceText);
}

// The two lists are emptied at once, but the angle texts are only members until UpdateData(false)
// writes them to the window.
void VhCSimulationDataDiagnosticDialog::ClearValues() {
  m_translation.DeleteAllItems();
  m_rotation.DeleteAllItems();
  m_phi = kZero;
  m_theta = kZero;
  m_psi = kZero;
}

// Runs on attaching and whenever the user opens the stream list. It reads the active source afresh
// from the controller and looks for the earlier stream by its text, since its row may have moved.
void VhCSimulationDataDiagnosticDialog::RefreshSources() {
  if (!IsWindow()) return;
  int index = m_streams.GetCurSel();
  const std::string previous = index >= 0 ? m_streams.GetLBText(index) : std::string();
  m_streams.ResetContent();
  m_streams.AddString(ComponentString(ids::str::kNotConnected));
  m_sourceText = kNoSource;
  ClearValues();
  if (VhCSimulationDataController* controller = GetApplicationDataController()) {
    const std::string name = controller->GetActiveDataPointName(0);
    if (!name.empty()) {
      m_sourceText = controller->GetConfigurationInfoText(name, 0);
      std::vector<std::string> bodies;
      if (controller->GetBodyNames(name, bodies, 0) != 0) {
        for (const std::string& body : bodies) m_streams.AddString(body);
        index = m_streams.FindStringExact(-1, previous);
      }
      std::string caption;
      VhCSimulationDataPoint::ExtractConfigurationInfoText(m_sourceText, &caption, nullptr,
                                                           nullptr);
      // ShowFrame compares this caption with the name that comes with a frame.
      m_dataPointName = caption;
    }
  }
  // A stream that was not found gives -1 and falls back to row 0. If no body names were read,
  // index still holds the old row: old row 3 against a list of one entry leaves nothing selected.
  if (index < 1) {
    m_streams.SetCurSel(0);
  } else if (index >= m_streams.GetCount()) {
    m_streams.SetCurSel(-1);
  } else {
    m_streams.SetCurSel(index);
  }
  UpdateData(false);
}

void VhCSimulationDataDiagnosticDialog::OnDataPointChanged(const std::string& configuration) {
  if (!IsWindow()) return;
  int index = m_streams.GetCurSel();
  const std::string previous = index >= 0 ? m_streams.GetLBText(index) : std::string();
  m_streams.ResetContent();
  m_streams.AddString(ComponentString(ids::str::kNotConnected));
  ClearValues();
  m_sourceText = configuration;
  VhCSimulationDataController* controller = GetApplicationDataController();
  m_dataPointName = controller != nullptr ? controller->GetActiveDataPointName(0) : std::string();
  // A name that is not empty also proves that the controller is not null, which the else branch
  // relies on.
  if (m_dataPointName.empty()) {
    m_sourceText = kNoSource;
  } else {
    std::vector<std::string> bodies;
    if (controller->GetBodyNames(m_dataPointName, bodies, 0) != 0) {
      for (const std::string& body : bodies) m_streams.AddString(body);
      index = m_streams.FindStringExact(-1, previous);
    }
  }
  if (index <= 0) {
    m_streams.SetCurSel(0);
  } else if (index >= m_streams.GetCount()) {
    m_streams.SetCurSel(-1);
  } else {
    m_streams.SetCurSel(index);
  }
  UpdateData(false);
}

void VhCSimulationDataDiagnosticDialog::ShowLostFrames() {
  if (!IsWindow()) return;
  // A missing variable and an empty one are treated alike: both show "None".
  const std::string lost =
      kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or("");
  const std::string text = lost.empty() ? std::string(kNoLoss) : lost;
  // This runs for each frame that arrives, so the control is written only when the text differs
  // from the last one.
  if (text == m_lostFrames) return;
  m_lostFrames = text;
  SetDlgItemText(kLostFrames, m_lostFrames);
}

void VhCSimulationDataDiagnosticDialog::OnStreamSelChange() {
  const int selection = m_streams.GetCurSel();
  // Choosing the same row again keeps the values. Another row blanks them until its first frame
  // arrives, so that the old body's pose does not stand under the new name.
  if (selection != m_lastStreamSelection) {
    ClearValues();
    UpdateData(false);
  }
  m_lastStreamSelection = selection;
}

void VhCSimulationDataDiagnosticDialog::ShowFrame(
    const std::string& point_name, SimulationDataPoints::VhCSimulationDataFrame* frame) {
  // Frames of other data points pass by unseen; upper and lower case do not matter in the
  // comparison.
  if (m_dataPointName.empty() || !kt::EqualsIgnoreCase(point_name, m_dataPointName)) return;
  const int row = m_streams.GetCurSel();
  if (row < 1) return;
  if (frame == nullptr || frame->GetCount() == 0) {
    m_currentSample = nullptr;
    ClearValues();
    return;
  }
  if (m_streams.GetLBText(row).empty()) return;
  // The stream list may be older than the frame (names refreshed without telling this window):
  // only a pose at the row's index is shown; anything else clears the fields.
  const VhCSimulationData* sample = frame->GetSimulationData(row - 1);
  if (sample == nullptr || !sample->isMovableStream()) {
    m_currentSample = nullptr;
    ClearValues();
    UpdateData(false);
    return;
  }
  m_currentSample = sample;
  ShowSample();
}

std::string VhCSimulationDataDiagnosticDialog::FormatValue(const char* format, double value) {
  return FormatWithoutNegativeZero(format, value);
}

void VhCSimulationDataDiagnosticDialog::ShowSample() {
  if (m_currentSample == nullptr || !IsWindow()) return;
  const char* format = "%.4f";
  float vector[3] = {0, 0, 0};
  m_currentSample->GetVector(vector);
  // Windows can lock one window at a time, so the translation list is unlocked before the rotation
  // list is locked. The lock hides the empty state between deleting and refilling.
  kt::ui::LockWindowUpdate(m_translation.GetHandle());
  m_translation.DeleteAllItems();
  for (int r = 0; r < 3; ++r) m_translation.InsertItem(r, FormatValue(format, vector[r]));
  kt::ui::LockWindowUpdate(0);
  float rotation[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  m_currentSample->GetMatrix3x3(rotation);
  kt::ui::LockWindowUpdate(m_rotation.GetHandle());
  m_rotation.DeleteAllItems();
  for (int r = 0; r < 3; ++r) {
    // InsertItem creates the row with its first column; SetItemText can fill columns 1 and 2 only
    // once that row exists.
    m_rotation.InsertItem(r, FormatValue(format, rotation[r][0]));
    m_rotation.SetItemText(r, 1, FormatValue(format, rotation[r][1]));
    m_rotation.SetItemText(r, 2, FormatValue(format, rotation[r][2]));
  }
  kt::ui::LockWindowUpdate(0);
  const int degrees = IsDlgButtonChecked(kDegrees) != 0 ? 1 : 0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  // If neither button is checked, the angles stay 0.
  if (IsDlgButtonChecked(kEuler) != 0) {
    m_currentSample->GetEulerAngles(a, b, c, degrees);
  } else if (IsDlgButtonChecked(kRollPitchYaw) != 0) {
    m_currentSample->GetKardanAngles(a, b, c, degrees);
  }
  // Degrees get two decimals and radians keep four: a right angle reads 90.00 or 1.5708.
  if (degrees != 0) format = "%.2f";
  m_phi = FormatValue(format, a);
  m_theta = FormatValue(format, b);
  m_psi = FormatValue(format, c);
  // The sample came from the frame handed to ShowFrame, so the pointer is not kept beyond this
  // call.
  m_currentSample = nullptr;
  UpdateData(false);
}

kt::ui::LResult VhCSimulationDataDiagnosticDialog::OnHelp(const kt::ui::Message&) {
  // A negative key state means that the key is down. With Ctrl held no help opens, yet the message
  // still counts as handled.
  if (kt::ui::GetKeyState(kt::ui::VK_CONTROL) >= 0) {
    scenorama::routing::GetAppServices().DisplayHelp(kTemplate, GetHandle());
  }
  return 1;
}

const kt::ui::MessageMap& VhCSimulationDataDiagnosticDialog::GetMessageMap() const {
  using C = VhCSimulationDataDiagnosticDialog;
  // Built once and chained to the base dialog's map. The CBN_DROPDOWN entry refreshes the list as
  // it opens, which picks up body names that changed without a notification.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::Dialog::GetMessageMap())
          .Control(kt::ui::CBN_SELCHANGE, kStreamList, &C::OnStreamSelChange)
          .Control(kt::ui::CBN_DROPDOWN, kStreamList, &C::RefreshSources)
          .On(kt::ui::WM_HELP, &C::OnHelp);
  return map;
}
