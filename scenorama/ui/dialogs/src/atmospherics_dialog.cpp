/*
 * Edits one VhCAtmospherics live through three tab pages: presets, lights and fog. Control
 * handlers write straight into the object, and each Refresh carries values the other way, under an
 * updating flag that stops the edits from writing them back. Choosing a preset refreshes the other
 * two pages through the pointers the dialog keeps to them. On opening, the dialog remembers the
 * current mode and switches to preset 0 for editing; OK and Cancel both apply the remembered mode
 * again. Both then finish in CloseDialog, after which the dialog object may no longer exist.
 */
#include "scenorama/ui/dialogs/atmospherics_dialog.h"

#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ui.h"
#include "scenorama/ui/navigator_item.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::ui::LResult;
using scenorama::ui::dialogs::ColorOfWellRecord;

namespace {

constexpr std::uint32_t kElevation = ids::ctl::kSunElevation;
constexpr std::uint32_t kAzimuth = ids::ctl::kSunAzimuth;
constexpr std::uint32_t kHeadLight = ids::ctl::kHeadLight;
constexpr std::uint32_t kSunLight = ids::ctl::kSunLight;
constexpr std::uint32_t kSunColor = ids::ctl::kSunColour;
constexpr std::uint32_t kFogCheck = ids::ctl::kFogCheck;
constexpr std::uint32_t kFogRange = ids::ctl::kFogRange;
constexpr std::uint32_t kFogMode = ids::ctl::kFogMode;
constexpr std::uint32_t kFogColor = ids::ctl::kFogColour;

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The six colours fill the 3 by 2 arrangement given to SetPalette in the light page's
// OnInitDialog; change both together.
const std::vector<kt::ui::ColorRef>& SunPalette() {
  static const std::vector<kt::ui::ColorRef> palette = {
      kt::ui::Rgb(255, 255, 255), kt::ui::Rgb(230, 230, 230), kt::ui::Rgb(180, 180, 180),
      kt::ui::Rgb(255, 240, 140), kt::ui::Rgb(246, 180, 130), kt::ui::Rgb(255, 50, 50)};
  return palette;
}

// Nine colours, matching the 3 by 3 given to SetPalette in the fog page's OnInitDialog.
const std::vector<kt::ui::ColorRef>& FogPalette() {
  static const std::vector<kt::ui::ColorRef> palette = {
      kt::ui::Rgb(255, 255, 255), kt::ui::Rgb(230, 230, 230), kt::ui::Rgb(0, 0, 0),
      kt::ui::Rgb(195, 226, 255), kt::ui::Rgb(160, 209, 255), kt::ui::Rgb(125, 150, 255),
      kt::ui::Rgb(246, 180, 130), kt::ui::Rgb(255, 50, 50),   kt::ui::Rgb(211, 5, 25)};
  return palette;
}

// The cast drops the fraction instead of rounding: an intensity of 0.755 gives slider position 75.
// OnHScroll of the light page divides by 100 to go back.
int Percent(float intensity) { return static_cast<int>(intensity * 100.0f); }

// The scene whose views show the atmospherics (null without one).
VhCScene3D* SceneOf(VhCAtmospherics* atmospherics) {
  return atmospherics != nullptr ? VhCScene3D::FromDocument(atmospherics->GetDocument()) : nullptr;
}

}  // namespace

// ---- Snapshot ----------------------------------------------------------------------------------

void VhCAtmosphericsSnapshot::ReadFrom(const VhCEditedObject& object) {
  // As gives null unless the object was handed over as exactly a VhCAtmospherics pointer, and
  // m_values then receives that null. WriteTo works the same way.
  m_values.ReadFrom(object.As<VhCAtmospherics>());
}

void VhCAtmosphericsSnapshot::WriteTo(const VhCEditedObject& object) {
  m_values.WriteTo(object.As<VhCAtmospherics>());
}

// ---- Presets page ------------------------------------------------------------------------------

VhCAtmosphericsPresetsPage::VhCAtmosphericsPresetsPage(VhCAtmosphericsConfigDlg* dialog)
    : VhCAbstractPage(kTemplate, dialog), m_dialog(dialog) {}

// One handler serves the whole id range, so the preset buttons need consecutive ids: OnPreset
// computes the preset number from the distance to kPresetSunny.
const kt::ui::MessageMap& VhCAtmosphericsPresetsPage::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCAbstractPage::GetMessageMap())
          .CommandRange(ids::ctl::kPresetSunny, ids::ctl::kPresetSunset,
                        &VhCAtmosphericsPresetsPage::OnPreset);
  return map;
}

void VhCAtmosphericsPresetsPage::OnPreset(std::uint32_t id) {
  auto* atmospherics = GetEditedObject().As<VhCAtmospherics>();
  if (atmospherics == nullptr) return;
  // The first button gives 1, the next one 2, and so on. Preset 0 can't be chosen here; it is the
  // one the dialog edits under and OnApply fills.
  atmospherics->SelectPreset(static_cast<std::int32_t>(id - ids::ctl::kPresetSunny + 1));
  // Both pointers are null until AddPage has succeeded for their page, and again once CloseDialog
  // has begun.
  if (m_dialog->GetLightPage() != nullptr) m_dialog->GetLightPage()->Refresh();
  if (m_dialog->GetFogPage() != nullptr) m_dialog->GetFogPage()->Refresh();
}

// ---- Lights page -------------------------------------------------------------------------------

VhCAtmosphericsLightPage::VhCAtmosphericsLightPage(kt::ui::Window* parent)
    : VhCNumericEditPage(kTemplate, parent) {}

// The sliders have no entry of their own because they report to their parent through WM_HSCROLL;
// OnHScroll tells them apart by control id.
const kt::ui::MessageMap& VhCAtmosphericsLightPage::GetMessageMap() const {
  using Self = VhCAtmosphericsLightPage;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kElevation, &Self::OnElevationChanged)
          .Control(kt::ui::EN_CHANGE, kAzimuth, &Self::OnAzimuthChanged)
          .On(kt::ui::WM_HSCROLL, &Self::OnHScroll)
          .On(kt::ui::kColorWellNotifyMessage, &Self::OnColorWell);
  return map;
}

bool VhCAtmosphericsLightPage::OnInitDialog() {
  // While the flag is set the change handlers return at once, so filling the edits below does not
  // write half-prepared values into the atmospherics.
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  VhCAtmospherics* atmospherics = Atmospherics();
  if (atmospherics == nullptr) return false;
  // AddPage creates the page window, so this runs when the dialog opens, even if the user never
  // selects the Lights tab.
  atmospherics->ChangeSunLightEnabled(true);
  SetUpNumericEdit(kElevation, m_elevation, 0.0, 90.0, "%.0f", 1.0);
  SetUpNumericEdit(kAzimuth, m_azimuth, -360.0, 360.0, "%.0f", 1.0);
  for (std::uint32_t id : {kHeadLight, kSunLight}) {
    if (auto* slider = Control<kt::ui::SliderCtrl>(id)) {
      slider->SetRange(0, 100);
      slider->SetTicFreq(10);
    }
  }
  // Accepts a colour well attached just now as well as one that already has its window.
  if (SubclassDlgItem(kSunColor, m_sunColor) || m_sunColor.IsWindow()) {
    m_sunColor.SetPalette(3, 2, SunPalette(), false);
  }
  Refresh();
  SetUpdating(false);
  return true;
}

void VhCAtmosphericsLightPage::Refresh() {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (atmospherics == nullptr || !IsWindow()) return;
  // The earlier state is put back at the end instead of plain false, because OnInitDialog calls
  // Refresh with the flag already set and needs it to stay set.
  const bool updating = IsUpdating();
  SetUpdating(true);
  ShowValue(m_elevation, atmospherics->GetSunElevation());
  ShowValue(m_azimuth, atmospherics->GetSunAzimuth());
  if (auto* slider = Control<kt::ui::SliderCtrl>(kHeadLight)) {
    slider->SetPos(Percent(atmospherics->GetHeadLightIntensity()));
  }
  if (auto* slider = Control<kt::ui::SliderCtrl>(kSunLight)) {
    slider->SetPos(Percent(atmospherics->GetSunLightIntensity()));
  }
  atmospherics->GetSunLightColor(m_red, m_green, m_blue);
  m_sunColor.SetColor(kt::ui::Rgb(m_red, m_green, m_blue));
  SetUpdating(updating);
}

// The change handlers silently skip an invalid entry and leave the object at its last valid value.
// This check is what makes such an entry stop an Apply or a change of page.
bool VhCAtmosphericsLightPage::Validate() { return EditsValid({&m_azimuth, &m_elevation}); }

void VhCAtmosphericsLightPage::OnElevationChanged() {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (IsUpdating() || atmospherics == nullptr) return;
  if (auto value = ValidValue(m_elevation)) {
    atmospherics->ChangeSunElevation(static_cast<float>(*value));
  }
}

void VhCAtmosphericsLightPage::OnAzimuthChanged() {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (IsUpdating() || atmospherics == nullptr) return;
  if (auto value = ValidValue(m_azimuth)) atmospherics->ChangeSunAzimuth(static_cast<float>(*value));
}

LResult VhCAtmosphericsLightPage::OnHScroll(const kt::ui::Message& msg) {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (IsUpdating() || atmospherics == nullptr) return 0;
  // The message carries the handle of the control that sent it; the cast gives null for a window
  // that is not a slider.
  auto* slider = dynamic_cast<kt::ui::SliderCtrl*>(
      kt::ui::Window::FromHandle(static_cast<kt::ui::Handle>(msg.lparam)));
  // Every move of a slider sets its intensity: a drag of the thumb, a key, a click beside the
  // thumb, the wheel (the light is always what the slider shows).
  if (slider == nullptr || kt::ui::LoWord(msg.wparam) == kt::ui::SB_ENDSCROLL) return 0;
  // Position 35 becomes intensity 0.35, which fits the range of 0 to 100 set in OnInitDialog.
  const float intensity = static_cast<float>(slider->GetPos()) / 100.0f;
  if (slider->GetDlgCtrlID() == kHeadLight) atmospherics->ChangeHeadLightIntensity(intensity);
  if (slider->GetDlgCtrlID() == kSunLight) atmospherics->ChangeSunLightIntensity(intensity);
  return 0;
}

LResult VhCAtmosphericsLightPage::OnColorWell(const kt::ui::Message& msg) {
  VhCAtmospherics* atmospherics = Atmospherics();
  const auto color = ColorOfWellRecord(msg.lparam);
  // The message's wparam is the id of the colour well. A record without a colour, another well or
  // a change during Refresh gives -1 and leaves the atmospherics as they are.
  if (IsUpdating() || atmospherics == nullptr || msg.wparam != kSunColor || !color) return -1;
  m_red = color->red;
  m_green = color->green;
  m_blue = color->blue;
  atmospherics->ChangeSunLightColor(m_red, m_green, m_blue);
  return 0;
}

// ---- Fog page ----------------------------------------------------------------------------------

VhCAtmosphericsFogPage::VhCAtmosphericsFogPage(kt::ui::Window* parent)
    : VhCNumericEditPage(kTemplate, parent) {}

const kt::ui::MessageMap& VhCAtmosphericsFogPage::GetMessageMap() const {
  using Self = VhCAtmosphericsFogPage;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::BN_CLICKED, kFogCheck, &Self::OnFogClicked)
          .Control(kt::ui::EN_CHANGE, kFogRange, &Self::OnRangeChanged)
          .Control(kt::ui::CBN_SELCHANGE, kFogMode, &Self::OnModeChanged)
          .On(kt::ui::kColorWellNotifyMessage, &Self::OnColorWell);
  return map;
}

bool VhCAtmosphericsFogPage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  if (GetParent() != nullptr) {
    SetUpNumericEdit(kFogRange, m_range, 1.0, 80000.0, "%.0f", 1.0);
    if (SubclassDlgItem(kFogColor, m_fogColor) || m_fogColor.IsWindow()) {
      m_fogColor.SetPalette(3, 3, FogPalette(), false);
    }
    if (auto* modes = Control<kt::ui::ComboBox>(kFogMode)) {
      // Emptied first so that the two entries appear once. Their order matters to Refresh, which
      // selects an item by mode number minus one.
      modes->ResetContent();
      modes->AddString(ComponentString(ids::str::kFogExponential));
      modes->AddString(ComponentString(ids::str::kFogExponentialSquared));
    }
    Refresh();
  }
  SetUpdating(false);
  return true;
}

// Reads the check box, not the atmospherics. The mode and colour handlers use it to ignore input
// while the fog is off.
bool VhCAtmosphericsFogPage::IsFogChecked() const { return IsDlgButtonChecked(kFogCheck) != 0; }

void VhCAtmosphericsFogPage::Refresh() {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (atmospherics == nullptr || !IsWindow()) return;
  const bool updating = IsUpdating();
  SetUpdating(true);
  const bool on = atmospherics->IsFogEnabled();
  auto* modes = Control<kt::ui::ComboBox>(kFogMode);
  // Only the colour well and the mode list follow the fog switch; the range edit stays usable, and
  // OnRangeChanged stores a range even while the fog is off.
  m_fogColor.EnableWindow(on);
  if (modes != nullptr) modes->EnableWindow(on);
  ShowValue(m_range, atmospherics->GetFogRange());
  std::uint8_t r = 0, g = 0, b = 0;
  atmospherics->GetFogColor(r, g, b);
  m_fogColor.SetColor(kt::ui::Rgb(r, g, b));
  CheckDlgButton(kFogCheck, on ? 1 : 0);
  // Mode 1 (exponential) is item 0, mode 2 item 1; mode 0 (linear) selects nothing.
  if (modes != nullptr) {
    const std::int32_t mode = atmospherics->GetFogMode();
    modes->SetCurSel(mode == 1 || mode == 2 ? mode - 1 : -1);
  }
  SetUpdating(updating);
}

bool VhCAtmosphericsFogPage::Validate() { return EditsValid({&m_range}); }

void VhCAtmosphericsFogPage::OnFogClicked() {
  VhCAtmospherics* atmospherics = Atmospherics();
  if (atmospherics == nullptr) return;
  UpdateData(true);
  // The object must change before Refresh, which takes the enabled state of the controls from
  // IsFogEnabled. Refresh also rewrites the range edit, so an invalid entry there is replaced by
  // the stored range.
  atmospherics->ChangeFogEnabled(IsFogChecked());
  Refresh();
}

void VhCAtmosphericsFogPage::OnRangeChanged() {
  VhCAtmospherics* atmospherics = Atmospherics();
  // Without this test, the text Refresh puts into the edit would come back as a user change.
  if (IsUpdating() || atmospherics == nullptr) return;
  const auto value = ValidValue(m_range);
  if (!value) return;
  // The views' far plane follows the range while the fog is on (the atmospherics give it, five
  // times the range and beyond the scene; the views' stored planes stay).
  atmospherics->ChangeFogRange(static_cast<float>(*value));
}

void VhCAtmosphericsFogPage::OnModeChanged() {
  VhCAtmospherics* atmospherics = Atmospherics();
  auto* modes = Control<kt::ui::ComboBox>(kFogMode);
  // No updating test is needed here: selecting an item from code, as Refresh does, sends no
  // CBN_SELCHANGE.
  if (atmospherics == nullptr || modes == nullptr || !IsFogChecked()) return;
  const int index = modes->GetCurSel();
  if (index < 0) return;
  // The mode is found by the entry's text, so unlike Refresh this direction does not depend on the
  // order of the items.
  const std::string text = modes->GetLBText(index);
  if (text == ComponentString(ids::str::kFogExponential)) {
    atmospherics->ChangeFogMode(1);
  } else if (text == ComponentString(ids::str::kFogExponentialSquared)) {
    atmospherics->ChangeFogMode(2);
  }
}

LResult VhCAtmosphericsFogPage::OnColorWell(const kt::ui::Message& msg) {
  VhCAtmospherics* atmospherics = Atmospherics();
  const auto color = ColorOfWellRecord(msg.lparam);
  if (atmospherics == nullptr || !IsFogChecked() || msg.wparam != kFogColor || !color) return -1;
  atmospherics->ChangeFogColor(static_cast<std::uint8_t>(color->red),
                               static_cast<std::uint8_t>(color->green),
                               static_cast<std::uint8_t>(color->blue));
  VhCScene3D* scene = SceneOf(atmospherics);
  VhCSceneUiPort* port = GetSceneUiPort();
  if (port == nullptr || scene == nullptr || !port->HasChildFrame(*scene)) return -1;
  // Distant objects fade into the fog colour, so the background of the views is given the same
  // colour. At this point the atmospherics already hold it; the -1 above only skips this step.
  port->SetClearColorAllViews(*scene, color->red, color->green, color->blue);
  return 0;
}

// ---- The dialog --------------------------------------------------------------------------------

VhCAtmosphericsConfigDlg::VhCAtmosphericsConfigDlg(kt::ui::Window* parent)
    : VhCTabPropertyDialog(kAtmospherics, parent),
      m_snapshot(std::make_unique<VhCAtmosphericsSnapshot>()) {
  // The base keeps a plain pointer and does not own the snapshot; m_snapshot does, for as long as
  // the dialog lives.
  SetDataObject(m_snapshot.get());
}

VhCAtmosphericsConfigDlg::~VhCAtmosphericsConfigDlg() {
  // Done here because once this destructor has finished, the members are gone and virtual calls no
  // longer reach this class.
  if (IsWindow()) DestroyWindow();
}

bool VhCAtmosphericsConfigDlg::OnInitDialog() {
  VhCTabPropertyDialog::OnInitDialog();
  VhCScene3D* scene = SceneOf(m_sceneObject);
  if (m_sceneObject != nullptr && scene != nullptr && scene->GetAtmospherics() != nullptr) {
    // Read before ApplyPreset so that it holds the mode at opening. Opened in mode 2, for example,
    // the dialog edits under preset 0 and ends with ApplyPreset(2).
    m_savedPreset = m_sceneObject->GetMode();
    // Must come before the pages are created, since they read their first values from the
    // atmospherics while AddPage runs.
    m_sceneObject->ApplyPreset(0);
  }
  std::unique_ptr<VhCAbstractPage> presets = std::make_unique<VhCAtmosphericsPresetsPage>(this);
  std::unique_ptr<VhCAbstractPage> lights = std::make_unique<VhCAtmosphericsLightPage>(this);
  std::unique_ptr<VhCAbstractPage> fog = std::make_unique<VhCAtmosphericsFogPage>(this);
  // AddPage takes the page over on success, so the typed pointers are fetched beforehand. They
  // reach the members only when it succeeds; a page that was refused is deleted with its local
  // owner when this method returns.
  auto* presets_page = static_cast<VhCAtmosphericsPresetsPage*>(presets.get());
  auto* light_page = static_cast<VhCAtmosphericsLightPage*>(lights.get());
  auto* fog_page = static_cast<VhCAtmosphericsFogPage*>(fog.get());
  if (AddPage(VhCAtmosphericsPresetsPage::kTemplate, presets,
              ComponentString(ids::str::kPresetsPage)) != nullptr) {
    m_presetsPage = presets_page;
  }
  if (AddPage(VhCAtmosphericsLightPage::kTemplate, lights,
              ComponentString(ids::str::kLightsPage)) != nullptr) {
    m_lightPage = light_page;
  }
  if (AddPage(VhCAtmosphericsFogPage::kTemplate, fog, ComponentString(ids::str::kFogPage)) !=
      nullptr) {
    m_fogPage = fog_page;
  }
  SelectPage(VhCAtmosphericsPresetsPage::kTemplate);
  return true;
}

void VhCAtmosphericsConfigDlg::OnApply() {
  // From now on Close goes back to these values instead of those at opening.
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->ReadFrom(GetEditedObject());
  if (m_sceneObject != nullptr) {
    // Preset 0 takes the applied values as well, so the next opening, which applies preset 0,
    // starts from them.
    if (VhCAtmosphericsPropertiesDataObject* custom = m_sceneObject->GetPreset(0)) {
      custom->ReadFrom(m_sceneObject);
    }
  }
}

void VhCAtmosphericsConfigDlg::OnRevert() {
  // Close calls OnCancel right after this, so the snapshot is written back before the remembered
  // preset is applied.
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->WriteTo(GetEditedObject());
}

void VhCAtmosphericsConfigDlg::OnOK() {
  // A page that refuses its input keeps the dialog open. Apply also returns true when CanApply
  // says no, and the dialog then ends without a new snapshot.
  if (!Apply()) return;
  EndDialog(kt::ui::IDOK);
  VhCScene3D* scene = SceneOf(m_sceneObject);
  if (m_sceneObject != nullptr && scene != nullptr && scene->GetAtmospherics() != nullptr) {
    // Has to follow Apply: OnApply copies the current values into preset 0, and with the order
    // swapped it would copy those of the remembered preset.
    m_sceneObject->ApplyPreset(m_savedPreset);
  }
  CloseDialog();
}

void VhCAtmosphericsConfigDlg::OnCancel() {
  EndDialog(kt::ui::IDCANCEL);
  // Needed here as well as in OnOK, because OnInitDialog moved the atmospherics to preset 0
  // whichever way the dialog ends.
  if (m_sceneObject != nullptr) m_sceneObject->ApplyPreset(m_savedPreset);
  CloseDialog();
}

void VhCAtmosphericsConfigDlg::CloseDialog() {
  // Copied to a local so that the last call below needs no member of the dialog.
  VhCAtmospherics* atmospherics = m_sceneObject;
  // The pages belong to the manager's entries, so these pointers are cleared before the window
  // goes and no handler can reach a page through them during destruction.
  m_fogPage = nullptr;
  m_lightPage = nullptr;
  m_presetsPage = nullptr;
  DestroyWindow();
  // The item forgets the dialog and deletes it: nothing touches the dialog after this call.
  if (atmospherics != nullptr) {
    atmospherics->GetAtmosphericsItem().GetContextMenuItem()->ClosePropertiesDialog();
  }
}
