// The property dialog of the scene's atmospherics: sun (elevation, azimuth, intensity, colour),
// head light intensity and fog (on or off, range, colour, mode) on three pages, and four preset
// buttons. It edits the VhCAtmospherics live. While it is open the atmospherics run in the Custom
// preset; Apply makes the current values the snapshot and the Custom preset; Close and OK apply
// the preset that was active before opening again and close the dialog through the atmospherics'
// context-menu item.
#pragma once

#include <cstdint>
#include <memory>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/scene/atmospherics.h"
#include "scenorama/ui/dialogs/dialog_common.h"

class VhCAtmosphericsConfigDlg;

// The dialog's snapshot: a complete atmospherics value set.
class VhCAtmosphericsSnapshot : public VhCAbstractPageDataObject {
 public:
  VhCAtmosphericsSnapshot() : m_values(0, 0) {}
  void ReadFrom(const VhCEditedObject& object) override;
  void WriteTo(const VhCEditedObject& object) override;
  const VhCAtmosphericsPropertiesDataObject& GetValues() const { return m_values; }

 private:
  VhCAtmosphericsPropertiesDataObject m_values;
};

// Buttons ctl::kPresetSunny to kPresetSunset: presets 1 Sunny, 2 Hazy, 3 Foggy, 4 Sunset; the other
// pages follow.
class VhCAtmosphericsPresetsPage : public VhCAbstractPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kAtmosphericsPresetsPage;
  explicit VhCAtmosphericsPresetsPage(VhCAtmosphericsConfigDlg* dialog);
  void OnRevert() override {}
  void OnApplied() override {}
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  void OnPreset(std::uint32_t id);
  VhCAtmosphericsConfigDlg* m_dialog;
};

// Sun elevation and azimuth, head light and sun intensity sliders, the sun colour well. Opening the
// page switches the sun on.
class VhCAtmosphericsLightPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kAtmosphericsLightsPage;
  explicit VhCAtmosphericsLightPage(kt::ui::Window* parent);
  bool OnInitDialog() override;
  bool Validate() override;
  // Shows the atmospherics' values.
  void Refresh();
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  VhCAtmospherics* Atmospherics() const { return GetEditedObject().As<VhCAtmospherics>(); }
  void OnElevationChanged();
  void OnAzimuthChanged();
  kt::ui::LResult OnHScroll(const kt::ui::Message& msg);
  kt::ui::LResult OnColorWell(const kt::ui::Message& msg);

  kt::ui::VHCDoubleEdit m_elevation;
  kt::ui::VHCDoubleEdit m_azimuth;
  kt::ui::VHCColorWell m_sunColor;
  std::int32_t m_red = 255;
  std::int32_t m_green = 255;
  std::int32_t m_blue = 255;
};

// Fog check box, range (1 to 80000; the views' back planes follow), mode list and fog colour
// well (the views' clear colour follows).
class VhCAtmosphericsFogPage : public VhCNumericEditPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kAtmosphericsFogPage;
  explicit VhCAtmosphericsFogPage(kt::ui::Window* parent);
  bool OnInitDialog() override;
  bool Validate() override;
  void Refresh();
  const kt::ui::MessageMap& GetMessageMap() const override;

 private:
  VhCAtmospherics* Atmospherics() const { return GetEditedObject().As<VhCAtmospherics>(); }
  bool IsFogChecked() const;
  void OnFogClicked();
  void OnRangeChanged();
  void OnModeChanged();
  kt::ui::LResult OnColorWell(const kt::ui::Message& msg);

  kt::ui::VHCDoubleEdit m_range;
  kt::ui::VHCColorWell m_fogColor;
};

class VhCAtmosphericsConfigDlg : public VhCTabPropertyDialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kAtmosphericsProperties;
  static constexpr std::uint32_t kHelpButton = scenorama::ids::ctl::kAtmosphericsHelp;

  explicit VhCAtmosphericsConfigDlg(kt::ui::Window* parent = nullptr);
  ~VhCAtmosphericsConfigDlg() override;

  // The atmospherics the dialog works for (its preset switching and its context-menu item); the
  // opener clears it before it destroys the window.
  void SetSceneObject(VhCAtmospherics* atmospherics) { m_sceneObject = atmospherics; }
  VhCAtmospherics* GetSceneObject() const { return m_sceneObject; }
  VhCAtmosphericsFogPage* GetFogPage() const { return m_fogPage; }
  VhCAtmosphericsLightPage* GetLightPage() const { return m_lightPage; }
  std::int32_t GetSavedPreset() const { return m_savedPreset; }

  bool OnInitDialog() override;
  void OnApply() override;
  void OnRevert() override;
  // Apply; when it succeeds the dialog ends, the saved preset returns and the dialog closes.
  void OnOK() override;
  // The last step of Close: the saved preset returns and the dialog closes.
  void OnCancel() override;

 private:
  // Ends the window and lets the atmospherics' item forget (and delete) the dialog; nothing may
  // touch the dialog after it.
  void CloseDialog();

  std::int32_t m_savedPreset = 0;
  VhCAtmospherics* m_sceneObject = nullptr;
  VhCAtmosphericsFogPage* m_fogPage = nullptr;
  VhCAtmosphericsLightPage* m_lightPage = nullptr;
  VhCAtmosphericsPresetsPage* m_presetsPage = nullptr;
  std::unique_ptr<VhCAtmosphericsSnapshot> m_snapshot;
};
