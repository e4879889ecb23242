// The Motion Diagnostics window: the modeless child dialog in the host's "Motion Diagnostics"
// pane that shows the pose of one body stream of the active data point as numbers while frames
// arrive (translation, 3 x 3 rotation, and three angles: Euler or roll, pitch and yaw, in degrees
// or radians). It follows the data path through its listener.
#pragma once

#include <cstdint>
#include <string>

#include "kt/ui/controls.h"
#include "kt/ui/dialog.h"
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
  static constexpr std::uint32_t kTemplate = 6206;
  static constexpr std::uint32_t kSourceText = 6237;
  static constexpr std::uint32_t kStreamList = 6238;
  static constexpr std::uint32_t kRotationList = 6239;
  static constexpr std::uint32_t kTranslationList = 6240;
  static constexpr std::uint32_t kPhi = 6245;
  static constexpr std::uint32_t kTheta = 6246;
  static constexpr std::uint32_t kPsi = 6247;
  static constexpr std::uint32_t kEuler = 6243;
  static constexpr std::uint32_t kRollPitchYaw = 6244;
  static constexpr std::uint32_t kDegrees = 6249;
  static constexpr std::uint32_t kRadians = 6250;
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

  // ---- Inspection ----
  const std::string& GetDataPointName() const { return m_dataPointName; }
  const std::string& GetPhi() const { return m_phi; }
  const std::string& GetTheta() const { return m_theta; }
  const std::string& GetPsi() const { return m_psi; }
  const std::string& GetSourceText() const { return m_sourceText; }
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
  VhCSimulationDataChangeObjectDiagnostic m_listener;
  std::string m_dataPointName;
  const SimulationDataPoints::VhCSimulationData* m_currentSample = nullptr;
  int m_lastStreamSelection = -1;
};

// The text of a value in a printf format without the sign of a negative zero ("0.00", not
// "-0.00").
std::string FormatWithoutNegativeZero(const char* format, double value);
