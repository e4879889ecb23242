// The Motion Diagnostics window: the modeless child dialog in the host's "Motion Diagnostics"
// pane that shows the pose of one body stream of the active data point as numbers while frames
// arrive (translation, 3 x 3 rotation, and three angles: Euler or roll, pitch and yaw, in degrees
// or radians). It follows the data path through its listener.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
#include "scenorama/ids.h"
#include "scenorama/routing/simulation_data_change_object.h"

namespace SimulationDataPoints {
class VhCSimulationData;
}
class VhCSimulationDataController;
class VhCSimulationDataDiagnosticDialog;

class VhCSimulationDataChangeObjectDiagnostic : public VhCSimulationDataChangeObject {
 public:
  void SetDialog(VhCSimulationDataDiagnosticDialog* dialog) { m_dialog = dialog; }
  VhCSimulationDataDiagnosticDialog* GetDialog() const { return m_dialog; }

  void OnAttached(int) override;
  // The end of a run: the final count of lost frames (losses at the stream's end are counted
  // when it stops).
  void OnRunStateChanged(int state) override;
  void OnNewFrame(const std::string& name, SimulationDataPoints::VhCSimulationDataFrame* frame,
                  std::uint32_t index, const double* time) override;
  void OnDataPointSelected(const std::string& text) override { OnDataPointChanged(text); }
  void OnNoDataPointSelected(const std::string& text) override { OnDataPointChanged(text); }
  void OnDataPointChanged(const std::string& text) override;

 private:
  VhCSimulationDataDiagnosticDialog* m_dialog = nullptr;
};

class VhCSimulationDataDiagnosticDialog : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kMotionDiagnostics;
  static constexpr std::uint32_t kSourceText = scenorama::ids::ctl::kDiagnosticsSourceText;
  static constexpr std::uint32_t kStreamList = scenorama::ids::ctl::kDiagnosticsStreamList;
  static constexpr std::uint32_t kRotationList = scenorama::ids::ctl::kDiagnosticsRotationList;
  static constexpr std::uint32_t kTranslationList =
      scenorama::ids::ctl::kDiagnosticsTranslationList;
  static constexpr std::uint32_t kPhi = scenorama::ids::ctl::kDiagnosticsPhi;
  static constexpr std::uint32_t kTheta = scenorama::ids::ctl::kDiagnosticsTheta;
  static constexpr std::uint32_t kPsi = scenorama::ids::ctl::kDiagnosticsPsi;
  static constexpr std::uint32_t kEuler = scenorama::ids::ctl::kDiagnosticsEuler;
  static constexpr std::uint32_t kRollPitchYaw = scenorama::ids::ctl::kDiagnosticsRollPitchYaw;
  static constexpr std::uint32_t kDegrees = scenorama::ids::ctl::kDiagnosticsDegrees;
  static constexpr std::uint32_t kRadians = scenorama::ids::ctl::kDiagnosticsRadians;
  // Frames the stream lost on the way ("None", or the count and since when).
  static constexpr std::uint32_t kLostFrames = scenorama::ids::ctl::kDiagnosticsLostFrames;
  // Sent to itself after initialisation (nothing handles it).
  static constexpr kt::ui::MsgId kInitializedMessage = kt::ui::WM_USER + 1;

  explicit VhCSimulationDataDiagnosticDialog(kt::ui::Window* parent = nullptr);
  ~VhCSimulationDataDiagnosticDialog() override;

  bool CreateModeless(kt::ui::Window* parent);
  void ConnectToController(VhCSimulationDataController* controller);
  VhCSimulationDataChangeObjectDiagnostic* GetListener() { return &m_listener; }

  // ---- What the listener and the controls ask of the dialog ----
  void RefreshSources();
  void OnDataPointChanged(const std::string& configuration);
  void OnStreamSelChange();
  void ShowFrame(const std::string& point_name,
                 SimulationDataPoints::VhCSimulationDataFrame* frame);
  // Shows the frames lost so far (the application variable "simulationDataLoss") when the
  // count changed.
  void ShowLostFrames();

  // ---- Inspection ----
  const std::string& GetDataPointName() const { return m_dataPointName; }
  const std::string& GetPhi() const { return m_phi; }
  const std::string& GetTheta() const { return m_theta; }
  const std::string& GetPsi() const { return m_psi; }
  const std::string& GetSourceText() const { return m_sourceText; }
  const std::string& GetLostFramesText() const { return m_lostFrames; }
  kt::ui::ListCtrl& GetTranslationList() { return m_translation; }
  kt::ui::ListCtrl& GetRotationList() { return m_rotation; }
  kt::ui::ComboBox& GetStreamList() { return m_streams; }

  bool OnInitDialog() override;
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  void DoDataExchange(kt::ui::DataExchange& dx) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void ClearValues();
  void ShowSample();
  // The angle and matrix texts; a value that rounds to zero shows no sign.
  static std::string FormatValue(const char* format, double value);
  kt::ui::LResult OnHelp(const kt::ui::Message& msg);

  kt::ui::ListCtrl m_translation;
  kt::ui::ListCtrl m_rotation;
  kt::ui::ComboBox m_streams;
  std::string m_phi = "0.0";
  std::string m_theta = "0.0";
  std::string m_psi = "0.0";
  std::string m_sourceText;
  std::string m_lostFrames;
  VhCSimulationDataChangeObjectDiagnostic m_listener;
  std::string m_dataPointName;
  const SimulationDataPoints::VhCSimulationData* m_currentSample = nullptr;
  int m_lastStreamSelection = -1;
};

// The text of a value in a printf format without the sign of a negative zero ("0.00", not
// "-0.00").
std::string FormatWithoutNegativeZero(const char* format, double value);
