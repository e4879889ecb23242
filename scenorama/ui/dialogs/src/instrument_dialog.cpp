/*
 * Lets a user edit one scene instrument in a tabbed property dialog, with changes written to the
 * live instrument as they are made. Pages fill their controls under an updating flag, and their
 * handlers return early while it is raised, so showing a value does not write it back. Apply takes
 * a fresh snapshot of the settings and Revert copies the last one back. A change of kind can swap
 * the instrument for another object, so handlers look it up again instead of holding a pointer.
 * One holder keeps the dialog, and a port of callbacks shows, closes and detaches it.
 */
#include "scenorama/ui/dialogs/instrument_dialog.h"

#include <algorithm>
#include <cmath>

#include "kt/base/text.h"
#include "kt/ui/responder.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/gdiplus_bitmap.h"
#include "scenorama/ids.h"
#include "scenorama/instruments/instrument.h"
#include "scenorama/instruments/instrument_group.h"
#include "scenorama/instruments/instrument_kinds.h"
#include "scenorama/instruments/instrument_numeric.h"
#include "scenorama/instruments/instruments.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/ui/instrument_items.h"
#include "scenorama/ui/property_dialog.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::ui::LResult;
using scenorama::ui::dialogs::ColorOfWellRecord;

namespace {

// Widest value the range and scale edits accept. The Bound... methods narrow an edit from here
// towards the value of its partner.
constexpr double kRangeLimit = 99999999.0;
constexpr const char* kDuplicateInstrumentName =
    "There allready exsists an instrument with that name.\nPlease specify an unique name.";

// Default stream source, backed by the simulation data controller. The controller is looked up
// again on each call, so no pointer to it is kept; without one, or with one of another type, the
// results are empty.
class InstrumentControllerStreamSource final : public VhCInstrumentStreamSource {
 public:
  std::string GetActiveDataPointName() override {
    VhCSimulationDataController* controller = Controller();
    return controller != nullptr ? controller->GetActiveDataPointName(0) : std::string();
  }
  std::vector<std::string> GetInstrumentNames() override {
    std::vector<std::string> names;
    if (VhCSimulationDataController* controller = Controller()) {
      controller->GetInstrumentNames(names, 1);
    }
    return names;
  }
  std::vector<std::string> GetInstrumentUnits() override {
    std::vector<std::string> units;
    if (VhCSimulationDataController* controller = Controller()) {
      controller->GetInstrumentUnits(units, 1);
    }
    return units;
  }

 private:
  static VhCSimulationDataController* Controller() {
    return dynamic_cast<VhCSimulationDataController*>(
        scenorama::routing::GetAppServices().GetSimulationDataController());
  }
};

// Not owned. Null selects the controller-backed source, so a caller that sets its own source must
// keep it alive until it sets another one or null.
VhCInstrumentStreamSource* g_streamSource = nullptr;

// The nine colours of the instrument's colour wells.
const std::vector<kt::ui::ColorRef>& InstrumentPalette() {
  static const std::vector<kt::ui::ColorRef> palette = {
      kt::ui::Rgb(18, 24, 32),   kt::ui::Rgb(110, 166, 199), kt::ui::Rgb(93, 112, 126),
      kt::ui::Rgb(0, 7, 96),     kt::ui::Rgb(0, 88, 24),     kt::ui::Rgb(200, 0, 29),
      kt::ui::Rgb(220, 185, 26), kt::ui::Rgb(53, 29, 43),    kt::ui::Rgb(153, 134, 120)};
  return palette;
}

// A colour of the instrument as a well shows it: the channels x 255, truncated.
kt::ui::ColorRef WellColorOf(const osg::Vec4f& colour) {
  // The clamp comes before the cast because converting an out-of-range float to int is undefined,
  // and NaN or infinity becomes 0. A channel of 0.5 gives 127.5 and so 127; 1.2 gives 306, clamped
  // to 255.
  const auto channel = [](float v) {
    const float scaled = v * 255.0f;
    return std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 0.0f, 255.0f)) : 0;
  };
  return kt::ui::Rgb(channel(colour.r()), channel(colour.g()), channel(colour.b()));
}

// Inverse direction of WellColorOf: a channel of 51 becomes 0.2. A well has no alpha, so the
// colour is always opaque.
osg::Vec4f ColourOfWell(const scenorama::ui::dialogs::WellColor& c) {
  return {static_cast<float>(c.red) / 255.0f, static_cast<float>(c.green) / 255.0f,
          static_cast<float>(c.blue) / 255.0f, 1.0f};
}

// A well that already has a window is not subclassed a second time. The 3 by 3 grid has to match
// the nine entries of the palette.
void SetUpWell(kt::ui::Dialog& page, std::uint32_t id, kt::ui::VHCColorWell& well) {
  if (well.IsWindow() || page.SubclassDlgItem(id, well)) {
    well.SetPalette(3, 3, InstrumentPalette(), true);
  }
}

// Does nothing for a null dialog or an id without a control, so callers can pass pages and
// optional controls unchecked.
void Enable(kt::ui::Dialog* dialog, std::uint32_t id, bool enable) {
  if (dialog == nullptr) return;
  if (kt::ui::Window* control = dialog->GetDlgItem(id)) control->EnableWindow(enable);
}

// Edits hold percent and the instrument holds fractions: 25.0 becomes 0.25. ShowOffset and
// ShowSize multiply by 100 for the way back.
float Percent(double value) { return static_cast<float>(value / 100.0); }

// Null for an instrument that is not a group, and for null itself; callers use that to tell
// whether there are child instruments to act on.
VhCInstrumentGroup* AsGroup(VhCInstrument* instrument) {
  return dynamic_cast<VhCInstrumentGroup*>(instrument);
}

}  // namespace

// ---- Data path and stream entries --------------------------------------------------------------

namespace scenorama::ui::dialogs {

// Passing null goes back to the controller-backed source.
void SetInstrumentStreamSource(VhCInstrumentStreamSource* source) { g_streamSource = source; }

// The reference is always valid, because the fallback is a function-local static built on the
// first call.
VhCInstrumentStreamSource& GetInstrumentStreamSource() {
  static InstrumentControllerStreamSource controller;
  return g_streamSource != nullptr ? *g_streamSource : controller;
}

// Writes the form that ParseInstrumentStreamEntry takes apart, so the two must change together.
// "Speed" and "m/s" give "Speed [m/s]"; an empty unit gives "Speed []".
std::string InstrumentStreamEntry(const std::string& name, const std::string& unit) {
  return name + " [" + unit + "]";
}

// Splits at the last opening bracket, so brackets inside the name survive: "A [1] [m]" splits at
// index 6 into signal "A [1]" and unit "m".
InstrumentStreamChoice ParseInstrumentStreamEntry(const std::string& text) {
  const std::size_t open = text.rfind('[');
  // Text without a bracket, such as "Instrument Data Stream #3", is a signal name as a whole and
  // has no unit. A bracket at index 0 is treated alike, which also keeps open - 1 below from
  // wrapping round.
  if (open == std::string::npos || open < 1) return {text, {}};
  const std::size_t close = text.rfind(']');
  InstrumentStreamChoice choice;
  // Without a closing bracket after the opening one the unit is the rest of the text: "Speed [m"
  // gives "m".
  choice.unit = close != std::string::npos && close > open ? text.substr(open + 1, close - open - 1)
                                                           : text.substr(open + 1);
  // Stops one character before the bracket to drop the space that InstrumentStreamEntry puts
  // there.
  choice.signal = text.substr(0, open - 1);
  return choice;
}

}  // namespace scenorama::ui::dialogs

// ---- Pages -------------------------------------------------------------------------------------

VhCInstrumentPage::VhCInstrumentPage(std::uint32_t template_id, VhCInstrumentPropertyDlg* dialog)
    : VhCNumericEditPage(template_id, dialog), m_dialog(dialog) {}

// Asked for in each handler rather than stored, since a change of kind may put another object in
// place. Null when the edited object is no instrument, so callers have to check.
VhCInstrument* VhCInstrumentPage::Instrument() const {
  return GetEditedObject().As<VhCInstrument>();
}

// ---- Appearance --------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCInstrumentAppearancePage::GetMessageMap() const {
  using Self = VhCInstrumentAppearancePage;
  // Built once and chained to the base page's map. Both offset edits share a handler because the
  // instrument takes x and y as a pair.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kOffsetX, &Self::OnOffsetChanged)
          .Control(kt::ui::EN_CHANGE, kOffsetY, &Self::OnOffsetChanged)
          .Control(kt::ui::EN_CHANGE, kWidth, &Self::OnWidthChanged)
          .Control(kt::ui::EN_CHANGE, kHeight, &Self::OnHeightChanged)
          .Control(kt::ui::BN_CLICKED, kFirstRadio, &Self::OnFirstRadio)
          .Control(kt::ui::BN_CLICKED, kSecondRadio, &Self::OnSecondRadio);
  return map;
}

// The updating flag is raised before the base class runs and lowered only after the last control
// is set. Without it the change notifications from filling the edits would write half-filled
// values into the instrument.
bool VhCInstrumentAppearancePage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  // The edits are in percent with one decimal: offsets may be negative, sizes may not.
  SetUpNumericEdit(kOffsetX, m_offsetX, -100.0, 100.0, "%.1f", 0.1);
  SetUpNumericEdit(kOffsetY, m_offsetY, -100.0, 100.0, "%.1f", 0.1);
  SetUpNumericEdit(kWidth, m_width, 0.0, 100.0, "%.1f", 0.1);
  SetUpNumericEdit(kHeight, m_height, 0.0, 100.0, "%.1f", 0.1);
  ShowValues();
  if (VhCInstrument* instrument = Instrument()) {
    const auto* row = scenorama::instruments::FindInstrumentKind(instrument->GetKind());
    // Only a kind with a caption for its first form offers two forms; for others the radio buttons
    // are left as they are.
    if (row != nullptr && !row->dialog.first_form.empty()) {
      const bool second = instrument->GetForm() == 1;
      CheckDlgButton(kFirstRadio, second ? 0 : 1);
      CheckDlgButton(kSecondRadio, second ? 1 : 0);
    }
  }
  SetUpdating(false);
  return true;
}

// Refreshes the four edits from the instrument; without an instrument or a page window it does
// nothing.
void VhCInstrumentAppearancePage::ShowValues() {
  VhCInstrument* instrument = Instrument();
  if (instrument == nullptr || !IsWindow()) return;
  ShowOffset(instrument->GetOffset().x(), instrument->GetOffset().y());
  ShowSize(instrument->GetSize().x(), instrument->GetSize().y());
}

// Takes fractions and shows percent, so -0.25 appears as -25.0. The dialog also calls this when it
// resets the offset on attaching a body.
void VhCInstrumentAppearancePage::ShowOffset(float x, float y) {
  if (!IsWindow()) return;
  ShowValue(m_offsetX, static_cast<double>(x) * 100.0);
  ShowValue(m_offsetY, static_cast<double>(y) * 100.0);
}

// Also called by the dialog after a change of kind, when the replacement may have another size;
// hence the check that the page has a window.
void VhCInstrumentAppearancePage::ShowSize(float width, float height) {
  if (!IsWindow()) return;
  ShowValue(m_width, static_cast<double>(width) * 100.0);
  ShowValue(m_height, static_cast<double>(height) * 100.0);
}

bool VhCInstrumentAppearancePage::Validate() {
  return EditsValid({&m_offsetX, &m_offsetY, &m_width, &m_height});
}

// Both edits must hold valid numbers before either is stored, so a half-typed x leaves the
// instrument at its old offset.
void VhCInstrumentAppearancePage::OnOffsetChanged() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto x = ValidValue(m_offsetX);
  const auto y = ValidValue(m_offsetY);
  if (!x || !y) return;
  instrument->SetOffset(Percent(*x), Percent(*y));
  instrument->InvalidateViews();
}

// Invalid input, such as an empty edit, leaves the width as it was; a valid one is stored at once,
// without waiting for Apply.
void VhCInstrumentAppearancePage::OnWidthChanged() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto width = ValidValue(m_width);
  if (!width) return;
  instrument->SetWidth(Percent(*width));
  // A gauge and a round LED keep their height equal to their width.
  if (instrument->KeepsSquare()) ShowValue(m_height, *width);
  instrument->InvalidateViews();
}

// Has no counterpart to the mirroring in OnWidthChanged: UpdateForKind disables the height edit
// while the instrument keeps itself square, so the width leads there.
void VhCInstrumentAppearancePage::OnHeightChanged() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto height = ValidValue(m_height);
  if (!height) return;
  instrument->SetHeight(Percent(*height));
  instrument->InvalidateViews();
}

// Shared by both radio buttons, with form 0 for the first and 1 for the second. Kinds without form
// captions are ignored.
void VhCInstrumentAppearancePage::ChooseForm(std::int32_t form) {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto* row = scenorama::instruments::FindInstrumentKind(instrument->GetKind());
  if (row == nullptr || row->dialog.first_form.empty()) return;
  // A form may change the size (a bar turned swaps its width and height).
  const osg::Vec2f size = instrument->GetSize();
  // The old size had to be copied before this call, since the comparison below decides whether the
  // size edits need refreshing.
  instrument->SetForm(form);
  if (instrument->GetSize() != size) ShowSize(instrument->GetSize().x(), instrument->GetSize().y());
  // The form can affect whether the instrument keeps itself square, and UpdateForKind enables or
  // disables the height edit accordingly.
  if (Dialog() != nullptr) Dialog()->UpdateForKind();
  instrument->InvalidateViews();
}

void VhCInstrumentAppearancePage::OnFirstRadio() { ChooseForm(0); }

void VhCInstrumentAppearancePage::OnSecondRadio() { ChooseForm(1); }

// ---- Range -------------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCInstrumentRangePage::GetMessageMap() const {
  using Self = VhCInstrumentRangePage;
  // The three colour wells report through one message; OnColorWell tells them apart by the control
  // id in wparam.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kMinimum, &Self::OnRangeChanged)
          .Control(kt::ui::EN_CHANGE, kMaximum, &Self::OnRangeChanged)
          .On(kt::ui::kColorWellNotifyMessage, &Self::OnColorWell);
  return map;
}

// Fills the page with the updating flag raised, so that neither the edits nor the wells write back
// while the instrument is being shown.
bool VhCInstrumentRangePage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  SetUpNumericEdit(kMinimum, m_minimum, -kRangeLimit, kRangeLimit, "%.1f", 0.1);
  SetUpNumericEdit(kMaximum, m_maximum, -kRangeLimit, kRangeLimit, "%.1f", 0.1);
  // Array order is under, inside, over, the same order in which GetRangeColors and SetRangeColors
  // take their arguments. The loop below and OnColorWell rely on it.
  SetUpWell(*this, kUnderWell, m_wells[0]);
  SetUpWell(*this, kInsideWell, m_wells[1]);
  SetUpWell(*this, kOverWell, m_wells[2]);
  if (VhCInstrument* instrument = Instrument()) {
    ShowValue(m_minimum, instrument->GetRange().x());
    ShowValue(m_maximum, instrument->GetRange().y());
    osg::Vec4f colours[3];
    instrument->GetRangeColors(colours[0], colours[1], colours[2]);
    for (std::size_t i = 0; i < 3; ++i) {
      if (m_wells[i].IsWindow()) m_wells[i].SetColor(WellColorOf(colours[i]));
    }
  }
  SetUpdating(false);
  return true;
}

bool VhCInstrumentRangePage::Validate() { return EditsValid({&m_minimum, &m_maximum}); }

// Keeps the two ends from crossing. With a minimum of 10 and a maximum of 50 the minimum edit
// accepts up to 50 and the maximum edit from 10 upwards. If either value is invalid the previous
// bounds stay.
void VhCInstrumentRangePage::BoundRangeEdits() {
  const auto minimum = ValidValue(m_minimum);
  const auto maximum = ValidValue(m_maximum);
  if (minimum && maximum) {
    m_minimum.SetRange(-kRangeLimit, *maximum);
    m_maximum.SetRange(*minimum, kRangeLimit);
  }
}

// Stores the range only when both ends are valid, then narrows the edits to the new pair.
void VhCInstrumentRangePage::OnRangeChanged() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto minimum = ValidValue(m_minimum);
  const auto maximum = ValidValue(m_maximum);
  if (!minimum || !maximum) return;
  // Range colours are chosen in every frame: nothing to rebuild.
  instrument->SetRange(static_cast<float>(*minimum), static_cast<float>(*maximum));
  BoundRangeEdits();
}

// Answers -1 when the change is not taken (page being filled, no instrument, or no readable colour
// record) and 0 when it is.
LResult VhCInstrumentRangePage::OnColorWell(const kt::ui::Message& msg) {
  VhCInstrument* instrument = Instrument();
  const auto color = ColorOfWellRecord(msg.lparam);
  if (IsUpdating() || instrument == nullptr || !color) return -1;
  osg::Vec4f colours[3];
  // The setter takes the three colours together, so the current ones are read first and just the
  // changed one is replaced.
  instrument->GetRangeColors(colours[0], colours[1], colours[2]);
  // Index 1, the inside colour, is the fallback for any id that is neither the under nor the over
  // well.
  const std::size_t index = msg.wparam == kUnderWell ? 0 : msg.wparam == kOverWell ? 2 : 1;
  colours[index] = ColourOfWell(*color);
  instrument->SetRangeColors(colours[0], colours[1], colours[2]);
  return 0;
}

// ---- Numeric -----------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCInstrumentNumericPage::GetMessageMap() const {
  using Self = VhCInstrumentNumericPage;
  // The nine alignment buttons need consecutive ids, from kFirstAlignment to kFirstAlignment + 8,
  // because the handler derives the alignment from the id.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kPredecimal, &Self::OnFormatChanged)
          .Control(kt::ui::EN_CHANGE, kDecimals, &Self::OnFormatChanged)
          .Control(kt::ui::BN_CLICKED, kSubNumeric, &Self::OnSubNumericClicked)
          .CommandRange(kFirstAlignment, kFirstAlignment + 8, &Self::OnAlignmentClicked);
  return map;
}

bool VhCInstrumentNumericPage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  // Both are digit counts, hence no decimals and a step of 1.
  SetUpNumericEdit(kPredecimal, m_predecimal, 0.0, 50.0, "%.0f", 1.0);
  SetUpNumericEdit(kDecimals, m_decimals, 0.0, 50.0, "%.0f", 1.0);
  for (std::size_t i = 0; i < kAlignmentIcons.size(); ++i) {
    auto* button = Control<kt::ui::Button>(kFirstAlignment + static_cast<std::uint32_t>(i));
    VhCGDIPlusBitmapResource image;
    auto icon = std::make_unique<kt::ui::Icon>();
    // An icon is stored and set only if the button exists, the image loads and the icon is
    // created; otherwise that button simply gets no icon. The page owns the icon, while the button
    // is given just a raw pointer.
    if (button != nullptr && image.LoadPngResource(kAlignmentIcons[i]) && image.CreateIcon(*icon)) {
      m_icons[i] = std::move(icon);
      button->SetButtonIcon(m_icons[i].get());
    }
  }
  if (VhCInstrument* instrument = Instrument()) {
    ShowValue(m_predecimal, instrument->GetFormat().x());
    ShowValue(m_decimals, instrument->GetFormat().y());
    VhCInstrumentGroup* group = AsGroup(instrument);
    if (group != nullptr) CheckDlgButton(kSubNumeric, group->IsAnyChildVisible() ? 1 : 0);
    // Button index 7 is pressed when there is no group to ask; UpdateForKind uses the same
    // default.
    PressAlignment(group != nullptr ? group->GetChildAlignment() : 7);
  }
  SetUpdating(false);
  return true;
}

// Buttons are cleared before the icons are freed. The other order would leave them pointing at
// destroyed icons for a moment.
void VhCInstrumentNumericPage::OnPageDestroyed() {
  // The icons go with the page: no button keeps one.
  for (std::uint32_t i = 0; i < 9; ++i) {
    if (auto* button = Control<kt::ui::Button>(kFirstAlignment + i)) button->SetButtonIcon(nullptr);
  }
  for (auto& icon : m_icons) icon.reset();
}

bool VhCInstrumentNumericPage::Validate() { return EditsValid({&m_predecimal, &m_decimals}); }

// Acts as a radio group: one button is pressed and the other eight are released. A value outside 0
// to 8 releases all nine.
void VhCInstrumentNumericPage::PressAlignment(std::int32_t alignment) {
  for (std::int32_t i = 0; i < 9; ++i) {
    if (auto* button = Control<kt::ui::Button>(kFirstAlignment + static_cast<std::uint32_t>(i))) {
      button->SetState(i == alignment);
    }
  }
}

// UpdateForKind calls this with whether a numeric is shown at all; edits that have no window are
// skipped.
void VhCInstrumentNumericPage::EnableFormatEdits(bool enable) {
  if (m_predecimal.IsWindow()) m_predecimal.EnableWindow(enable);
  if (m_decimals.IsWindow()) m_decimals.EnableWindow(enable);
}

void VhCInstrumentNumericPage::EnableAlignmentButtons(bool enable) {
  for (std::uint32_t i = 0; i < 9; ++i) Enable(this, kFirstAlignment + i, enable);
}

// Stores the two digit counts as a pair, x before and y after the decimal point, and only when
// both are valid.
void VhCInstrumentNumericPage::OnFormatChanged() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const auto predecimal = ValidValue(m_predecimal);
  const auto decimals = ValidValue(m_decimals);
  if (!predecimal || !decimals) return;
  instrument->SetFormat(static_cast<float>(*predecimal), static_cast<float>(*decimals));
  instrument->InvalidateViews();
}

// The numeric part of a group is its child instruments, so the check box shows or hides all
// children together.
void VhCInstrumentNumericPage::OnSubNumericClicked() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  instrument->InvalidateViews();
  const bool shown = IsDlgButtonChecked(kSubNumeric) != 0;
  if (VhCInstrumentGroup* group = AsGroup(instrument)) {
    for (VhCInstrument* child : group->GetChildInstruments()) child->SetVisible(shown);
  }
  // Has to follow the loop: UpdateForKind asks the group whether any child is visible to decide
  // which numeric controls are enabled.
  if (Dialog() != nullptr) Dialog()->UpdateForKind();
}

// The alignment is the distance from the first button's id, so kFirstAlignment + 4 means 4. Ids
// below the first are refused because the unsigned subtraction would wrap round.
void VhCInstrumentNumericPage::OnAlignmentClicked(std::uint32_t id) {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr || id < kFirstAlignment) return;
  const auto alignment = static_cast<std::int32_t>(id - kFirstAlignment);
  if (VhCInstrumentGroup* group = AsGroup(instrument)) {
    for (VhCInstrument* child : group->GetChildInstruments()) {
      // Children of other types have no alignment and are passed over.
      if (auto* numeric = dynamic_cast<VhCInstrumentNumeric*>(child)) {
        numeric->SetAlignment(alignment);
      }
    }
  }
  instrument->InvalidateViews();
  PressAlignment(alignment);
}

// ---- Colour ------------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCInstrumentColorPage::GetMessageMap() const {
  using Self = VhCInstrumentColorPage;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::BN_CLICKED, kBackground, &Self::OnBackgroundClicked)
          .On(kt::ui::kColorWellNotifyMessage, &Self::OnColorWell);
  return map;
}

// Wells are subclassed before they are given colours, and each colour is set only if its well has
// a window.
bool VhCInstrumentColorPage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  SetUpWell(*this, kInstrumentWell, m_instrumentWell);
  SetUpWell(*this, kBackgroundWell, m_backgroundWell);
  if (VhCInstrument* instrument = Instrument()) {
    if (m_instrumentWell.IsWindow()) {
      m_instrumentWell.SetColor(WellColorOf(instrument->GetInstrumentColor()));
    }
    if (m_backgroundWell.IsWindow()) {
      m_backgroundWell.SetColor(WellColorOf(instrument->GetBackgroundColor()));
    }
    ShowBackground(instrument->IsBackgroundEnabled());
  }
  SetUpdating(false);
  return true;
}

// Changes the controls only, never the instrument. UpdateForKind can therefore show the box
// cleared while the instrument's own flag remains set.
void VhCInstrumentColorPage::ShowBackground(bool enabled) {
  if (!IsWindow()) return;
  CheckDlgButton(kBackground, enabled ? 1 : 0);
  if (m_backgroundWell.IsWindow()) m_backgroundWell.EnableWindow(enabled);
}

// The user's counterpart of ShowBackground: here the new state goes into the instrument as well,
// and the well follows the check box.
void VhCInstrumentColorPage::OnBackgroundClicked() {
  VhCInstrument* instrument = Instrument();
  if (IsUpdating() || instrument == nullptr) return;
  const bool enabled = IsDlgButtonChecked(kBackground) != 0;
  instrument->SetBackgroundEnabled(enabled);
  if (m_backgroundWell.IsWindow()) m_backgroundWell.EnableWindow(enabled);
  instrument->InvalidateViews();
}

// Returns follow the range page's handler. The setters here take the well's 0 to 255 channels
// directly, so no conversion to fractions is needed. An id that matches neither well changes no
// colour.
LResult VhCInstrumentColorPage::OnColorWell(const kt::ui::Message& msg) {
  VhCInstrument* instrument = Instrument();
  const auto color = ColorOfWellRecord(msg.lparam);
  if (IsUpdating() || instrument == nullptr || !color) return -1;
  if (msg.wparam == kInstrumentWell) {
    instrument->SetInstrumentColor(color->red, color->green, color->blue);
  } else if (msg.wparam == kBackgroundWell) {
    instrument->SetBackgroundColor(color->red, color->green, color->blue);
  }
  instrument->InvalidateViews();
  return 0;
}

// ---- Scale -------------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCInstrumentScalePage::GetMessageMap() const {
  using Self = VhCInstrumentScalePage;
  // Changes are stored while typing, but the edits that depend on them are bounded only when the
  // focus leaves. Typing 100 passes through 1 and 10, and start and delta should not be limited by
  // those.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kMinimum, &Self::OnScaleRangeChanged)
          .Control(kt::ui::EN_CHANGE, kMaximum, &Self::OnScaleRangeChanged)
          .Control(kt::ui::EN_KILLFOCUS, kMinimum, &Self::OnScaleRangeLeft)
          .Control(kt::ui::EN_KILLFOCUS, kMaximum, &Self::OnScaleRangeLeft)
          .Control(kt::ui::EN_CHANGE, kStart, &Self::OnStartChanged)
          .Control(kt::ui::EN_CHANGE, kDelta, &Self::OnDeltaChanged)
          .Control(kt::ui::EN_KILLFOCUS, kDelta, &Self::OnDeltaLeft)
          .Control(kt::ui::EN_CHANGE, kCount, &Self::OnCountChanged);
  return map;
}

bool VhCInstrumentScalePage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  // Starts with the widest bounds, so that the instrument's values can be shown before the
  // dependent bounds are worked out.
  SetUpNumericEdit(kMinimum, m_minimum, -kRangeLimit, kRangeLimit, "%.1f", 0.1);
  SetUpNumericEdit(kMaximum, m_maximum, -kRangeLimit, kRangeLimit, "%.1f", 0.1);
  SetUpNumericEdit(kStart, m_start, -kRangeLimit, kRangeLimit, "%.1f", 1.0);
  SetUpNumericEdit(kDelta, m_delta, 0.0, kRangeLimit, "%.1f", 1.0);
  SetUpNumericEdit(kCount, m_count, 0.0, kRangeLimit, "%.1f", 1.0);
  // Only a scaled instrument has these values; for another type the edits stay unfilled and the
  // handlers below do nothing.
  if (auto* scaled = dynamic_cast<VhCInstrumentScaled*>(Instrument())) {
    ShowValue(m_minimum, scaled->GetScaleRange().x());
    ShowValue(m_maximum, scaled->GetScaleRange().y());
    ShowValue(m_start, scaled->GetScaleStart());
    ShowValue(m_delta, scaled->GetScaleDelta());
    ShowValue(m_count, scaled->GetScaleCount());
    // Must come after the values are shown, because the three methods read the edits and not the
    // instrument.
    BoundRangeEdits();
    BoundStartAndDelta();
    BoundCount();
  }
  SetUpdating(false);
  return true;
}

bool VhCInstrumentScalePage::Validate() {
  return EditsValid({&m_minimum, &m_maximum, &m_start, &m_delta, &m_count});
}

// Same rule as on the range page: each end limits the other, and an invalid value leaves the
// previous bounds.
void VhCInstrumentScalePage::BoundRangeEdits() {
  const auto minimum = ValidValue(m_minimum);
  const auto maximum = ValidValue(m_maximum);
  if (!minimum || !maximum) return;
  m_minimum.SetRange(-kRangeLimit, *maximum);
  m_maximum.SetRange(*minimum, kRangeLimit);
}

// The start has to lie inside the scale and a step cannot be longer than it. A scale from -10 to
// 40 allows a start from -10 to 40 and a delta from 0 to 50.
void VhCInstrumentScalePage::BoundStartAndDelta() {
  const auto minimum = ValidValue(m_minimum);
  const auto maximum = ValidValue(m_maximum);
  if (!minimum || !maximum) return;
  m_start.SetRange(*minimum, *maximum);
  m_delta.SetRange(0.0, *maximum - *minimum);
}

void VhCInstrumentScalePage::BoundCount() {
  if (const auto delta = ValidValue(m_delta)) m_count.SetRange(0.0, std::max(*delta - 1.0, 0.0));
}

// Updates the instrument and the mutual bounds of minimum and maximum at once; the bounds of start
// and delta wait for OnScaleRangeLeft.
void VhCInstrumentScalePage::OnScaleRangeChanged() {
  auto* scaled = dynamic_cast<VhCInstrumentScaled*>(Instrument());
  if (IsUpdating() || scaled == nullptr) return;
  const auto minimum = ValidValue(m_minimum);
  const auto maximum = ValidValue(m_maximum);
  if (!minimum || !maximum) return;
  scaled->SetScaleRange(static_cast<float>(*minimum), static_cast<float>(*maximum));
  scaled->InvalidateViews();
  BoundRangeEdits();
}

// Runs for either end of the scale. No instrument is needed, as the bounds come from the edits
// alone.
void VhCInstrumentScalePage::OnScaleRangeLeft() {
  if (!IsUpdating()) BoundStartAndDelta();
}

void VhCInstrumentScalePage::OnStartChanged() {
  auto* scaled = dynamic_cast<VhCInstrumentScaled*>(Instrument());
  if (IsUpdating() || scaled == nullptr) return;
  if (const auto start = ValidValue(m_start)) {
    scaled->SetScaleStart(static_cast<float>(*start));
    scaled->InvalidateViews();
  }
}

// Stores the step only; the limit of the count edit follows in OnDeltaLeft, when typing has ended.
void VhCInstrumentScalePage::OnDeltaChanged() {
  auto* scaled = dynamic_cast<VhCInstrumentScaled*>(Instrument());
  if (IsUpdating() || scaled == nullptr) return;
  if (const auto delta = ValidValue(m_delta)) {
    scaled->SetScaleDelta(static_cast<float>(*delta));
    scaled->InvalidateViews();
  }
}

void VhCInstrumentScalePage::OnDeltaLeft() {
  if (!IsUpdating()) BoundCount();
}

// The count goes to the instrument as a float like the other scale values, and an invalid entry is
// ignored.
void VhCInstrumentScalePage::OnCountChanged() {
  auto* scaled = dynamic_cast<VhCInstrumentScaled*>(Instrument());
  if (IsUpdating() || scaled == nullptr) return;
  if (const auto count = ValidValue(m_count)) {
    scaled->SetScaleCount(static_cast<float>(*count));
    scaled->InvalidateViews();
  }
}

// ---- The dialog --------------------------------------------------------------------------------

void VhCInstrumentPropertyDlg::SnapshotRelease::operator()(VhCInstrument* instrument) const {
  // Deleter of the snapshot pointer: the instrument is given up through Release instead of delete,
  // and null is allowed.
  if (instrument != nullptr) instrument->Release();
}

// The dialog owns the data object and the base class gets a plain pointer to it, which the
// destructor has to withdraw.
VhCInstrumentPropertyDlg::VhCInstrumentPropertyDlg(kt::ui::Window* parent)
    : VhCTabPropertyDialog(kInstrument, parent),
      m_dataObject(std::make_unique<VhCInstrumentConfDataObject>()) {
  SetDataObject(m_dataObject.get());
}

// The window goes first, while the members its teardown uses still exist. Then the base class
// drops its pointer, before m_dataObject frees what it points to.
VhCInstrumentPropertyDlg::~VhCInstrumentPropertyDlg() {
  DestroyWindowWithoutItem();
  SetDataObject(nullptr);
}

VhCInstrument* VhCInstrumentPropertyDlg::GetInstrument() const {
  return GetEditedObject().As<VhCInstrument>();
}

const kt::ui::MessageMap& VhCInstrumentPropertyDlg::GetMessageMap() const {
  using Self = VhCInstrumentPropertyDlg;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCTabPropertyDialog::GetMessageMap())
          .Control(kt::ui::CBN_SELCHANGE, kKindList, &Self::OnKindChanged)
          .Control(kt::ui::CBN_SELCHANGE, kAttachedList, &Self::OnBodyChanged)
          .Control(kt::ui::CBN_SELCHANGE, kObserverList, &Self::OnObserverChanged)
          .Control(kt::ui::CBN_SELCHANGE, kStreamList, &Self::OnStreamChanged);
  return map;
}

// Only the name travels through data exchange: UpdateData(true) reads the edit into m_name and
// UpdateData(false) writes it back. The lists are handled by their own methods.
void VhCInstrumentPropertyDlg::DoDataExchange(kt::ui::DataExchange& dx) {
  kt::ui::DdxText(dx, kNameEdit, m_name);
}

// Prefers the collection the instrument actually sits in and falls back to the scene's for one
// without such a parent. May return null, so callers check.
VhCInstruments* VhCInstrumentPropertyDlg::Collection() const {
  VhCInstrument* instrument = GetInstrument();
  if (instrument != nullptr) {
    if (auto* collection = dynamic_cast<VhCInstruments*>(instrument->GetParent())) {
      return collection;
    }
  }
  return m_scene != nullptr ? dynamic_cast<VhCInstruments*>(m_scene->GetInstruments()) : nullptr;
}

bool VhCInstrumentPropertyDlg::OnInitDialog() {
  VhCTabPropertyDialog::OnInitDialog();
  // 1. The pages, in tab order; the lists empty.
  const auto add = [this](auto page, std::uint32_t key, const char* caption) {
    // The raw pointer is taken before the move empties page. It is returned only if AddPage
    // succeeds, so the page members are null for a page that was not added.
    auto* raw = page.get();
    std::unique_ptr<VhCAbstractPage> owned = std::move(page);
    return AddPage(key, owned, caption) != nullptr ? raw : nullptr;
  };
  m_appearancePage = add(std::make_unique<VhCInstrumentAppearancePage>(this),
                         VhCInstrumentAppearancePage::kTemplate, "&Appearance");
  m_rangePage =
      add(std::make_unique<VhCInstrumentRangePage>(this), VhCInstrumentRangePage::kTemplate, "&Range");
  m_numericPage = add(std::make_unique<VhCInstrumentNumericPage>(this),
                      VhCInstrumentNumericPage::kTemplate, "&Numeric");
  m_colorPage =
      add(std::make_unique<VhCInstrumentColorPage>(this), VhCInstrumentColorPage::kTemplate, "&Color");
  SelectPage(VhCInstrumentAppearancePage::kTemplate);
  // The lists are emptied before they are filled, so entries from the dialog template cannot shift
  // the indices that the handlers depend on.
  for (std::uint32_t id : {kKindList, kAttachedList, kObserverList, kStreamList}) {
    if (auto* list = Control<kt::ui::ComboBox>(id)) list->ResetContent();
  }
  // 2. - 5.
  VhCInstrument* instrument = GetInstrument();
  if (instrument != nullptr) {
    // PostNcDestroy takes the highlight off again.
    instrument->SetHighlighted(true);
    m_name = instrument->GetName();
    // Signal name and unit are needed before FillStreamList, which looks up the current stream by
    // them.
    m_signalName = instrument->GetSignalName();
    m_unit = instrument->GetUnit();
    FillKindList();
    FillStreamList();
    FillBodyList();
    FillObserverList();
    // Taken before the user can change anything, so a Revert without an earlier Apply returns to
    // the state at opening.
    TakeSnapshot();
  }
  // 6.
  Enable(this, kNameEdit, instrument != nullptr);
  // The lists depend on the scene and not on the instrument: with an instrument but no scene the
  // name can be edited while the four lists are disabled.
  for (std::uint32_t id : {kKindList, kAttachedList, kObserverList, kStreamList}) {
    Enable(this, id, m_scene != nullptr);
  }
  UpdateData(false);
  UpdateForKind();
  return true;
}

// Selects the entry whose caption equals the instrument's. If none does, the first entry is
// selected; with no captions at all nothing is.
void VhCInstrumentPropertyDlg::FillKindList() {
  auto* kinds = Control<kt::ui::ComboBox>(kKindList);
  VhCInstrument* instrument = GetInstrument();
  if (kinds == nullptr || instrument == nullptr) return;
  std::vector<std::string> captions;
  if (VhCInstruments* collection = Collection()) collection->GetKindCaptions(&captions);
  int selected = 0;
  for (const std::string& caption : captions) {
    const int item = kinds->AddString(caption);
    if (caption == instrument->GetKindCaption() && selected == 0) selected = item;
  }
  if (kinds->GetCount() > 0) kinds->SetCurSel(selected);
}

// Fills the list from the first of three sources that applies: streams of the active data point,
// 24 numbered streams when the collection's mode is 1, or just the instrument's own stream.
void VhCInstrumentPropertyDlg::FillStreamList() {
  auto* streams = Control<kt::ui::ComboBox>(kStreamList);
  VhCInstrument* instrument = GetInstrument();
  if (streams == nullptr || instrument == nullptr) return;
  // Entry 0 must stand for no connection, because OnStreamChanged treats index 0 as clearing the
  // stream.
  streams->AddString(ComponentString(ids::str::kNotConnected));
  streams->SetCurSel(0);
  bool added = false;
  VhCInstrumentStreamSource& source = scenorama::ui::dialogs::GetInstrumentStreamSource();
  // Without an active data point neither names nor numbered streams are listed.
  if (!source.GetActiveDataPointName().empty()) {
    const std::vector<std::string> names = source.GetInstrumentNames();
    if (!names.empty()) {
      const std::vector<std::string> units = source.GetInstrumentUnits();
      for (std::size_t i = 0; i < names.size(); ++i) {
        // Units are matched to names by position; when there are fewer units, the remaining names
        // get an empty one.
        streams->AddString(scenorama::ui::dialogs::InstrumentStreamEntry(
            names[i], i < units.size() ? units[i] : std::string()));
      }
      added = true;
    } else if (VhCInstruments* collection = Collection(); collection && collection->GetMode() == 1) {
      const std::vector<VhCInstrument*> all = collection->GetInstrumentList();
      // Counting from 1 lines up with the list, where entry 0 is taken: the stream numbered n
      // comes n places after it, and OnStreamChanged stores the chosen index as the legacy stream
      // index.
      for (int n = 1; n <= 24; ++n) {
        std::string entry = kt::Format("Instrument Data Stream #%d", n);
        // The first instrument that uses this number lends the entry its signal name and unit; a
        // number nobody uses keeps the generic text.
        for (VhCInstrument* other : all) {
          if (other->GetLegacyStreamIndex() == n) {
            entry = scenorama::ui::dialogs::InstrumentStreamEntry(other->GetSignalName(),
                                                                  other->GetUnit());
            break;
          }
        }
        streams->AddString(entry);
      }
      added = true;
    }
  }
  // FindString compares beginnings, which is why the bare name "Speed" finds the entry "Speed
  // [m/s]".
  const int found = streams->FindString(-1, m_signalName);
  // FindString wraps around; entry 0 is the answer when nothing begins with the name.
  streams->SetCurSel(found >= 0 ? found : 0);
  // With nothing listed, the instrument's own stream is added and selected, so that an existing
  // connection still shows when no simulation data is at hand.
  if (!added && !m_signalName.empty()) {
    streams->SetCurSel(
        streams->AddString(scenorama::ui::dialogs::InstrumentStreamEntry(m_signalName, m_unit)));
  }
}

// Lists the named movable bodies of the scene after the entry for no body, which is selected
// unless the attached body is found.
void VhCInstrumentPropertyDlg::FillBodyList() {
  auto* bodies = Control<kt::ui::ComboBox>(kAttachedList);
  VhCInstrument* instrument = GetInstrument();
  if (bodies == nullptr || instrument == nullptr) return;
  bodies->AddString("static");
  bodies->SetCurSel(0);
  VhC3DMovableBody* attached = instrument->GetAttachedBodyConst();
  VhC3DBodies* group = m_scene != nullptr ? m_scene->GetMovableBodiesGroup(0) : nullptr;
  if (group == nullptr || !group->HasChildList()) return;
  for (VhCKinetraAbstractNavigatorObject* child : group->GetChildren()) {
    auto* body = dynamic_cast<VhC3DMovableBody*>(child);
    if (body == nullptr || body->GetName().empty()) continue;
    const int item = bodies->AddString(body->GetName());
    // The pointer is stored as VhC3DMovableBody because OnBodyChanged casts the item data back to
    // exactly that type; the child pointer of the base type could have another address.
    bodies->SetItemData(item, reinterpret_cast<std::uintptr_t>(body));
    // The current body is recognised by name, ignoring case, and not by pointer.
    if (attached != nullptr && kt::EqualsIgnoreCase(body->GetName(), attached->GetName())) {
      bodies->SetCurSel(item);
    }
  }
}

// The instrument's own observer comes first and is selected, even when there is no scene.
// Observers with the same name, ignoring case, are then left out so that it is not listed twice.
void VhCInstrumentPropertyDlg::FillObserverList() {
  auto* observers = Control<kt::ui::ComboBox>(kObserverList);
  VhCInstrument* instrument = GetInstrument();
  if (observers == nullptr || instrument == nullptr) return;
  VhC3DObserver* own = instrument->GetObserver();
  const std::string own_name = own != nullptr ? own->GetName() : std::string();
  if (own != nullptr) {
    const int item = observers->AddString(own_name);
    observers->SetItemData(item, reinterpret_cast<std::uintptr_t>(own));
    observers->SetCurSel(item);
  }
  VhC3DObservers* collection = m_scene != nullptr ? m_scene->GetObserverCollection() : nullptr;
  if (collection == nullptr) return;
  for (VhC3DObserver* observer : collection->GetObservers()) {
    if (observer == nullptr || observer->GetName().empty() ||
        (own != nullptr && kt::EqualsIgnoreCase(observer->GetName(), own_name))) {
      continue;
    }
    const int item = observers->AddString(observer->GetName());
    observers->SetItemData(item, reinterpret_cast<std::uintptr_t>(observer));
  }
}

// Keeps the settings in a second instrument of the same kind. Called at opening and after Apply,
// so Revert returns to whichever came last.
void VhCInstrumentPropertyDlg::TakeSnapshot() {
  VhCInstrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  // The instrument's model object takes what the instrument holds (the copy reads it there).
  instrument->StoreSettingsInModel();
  // Resetting also releases the previous snapshot. If no instrument is created the pointer stays
  // null, and OnRevert then restores nothing.
  m_snapshot.reset(VhCInstruments::CreateByKind(instrument->GetKind(), instrument->GetDocument(),
                                                nullptr, instrument->GetName(), false, false));
  if (!m_snapshot) return;
  m_snapshot->CopySettings(instrument);
  // The copy only stores settings, so it is kept out of the views.
  m_snapshot->DetachAllViews();
}

// Brings pages and controls in line with the instrument's kind, form and visible children. It can
// be run repeatedly: the Scale page is added only if absent and removed only if present.
void VhCInstrumentPropertyDlg::UpdateForKind() {
  VhCInstrument* instrument = GetInstrument();
  if (instrument == nullptr || !IsWindow()) return;
  // The kind's row says what the dialog shows (a number without one: nothing of a kind's own).
  const auto* row = scenorama::instruments::FindInstrumentKind(instrument->GetKind());
  const scenorama::instruments::InstrumentKindDialog shows =
      row != nullptr ? row->dialog : scenorama::instruments::InstrumentKindDialog{};
  const bool scaled = shows.scale_page;
  const bool forms = !shows.first_form.empty();
  // 1. The Scale page.
  const PageEntry* scale_entry = FindPage(VhCInstrumentScalePage::kTemplate);
  if (!scaled && scale_entry != nullptr) {
    // The member is cleared together with the page, since it is a plain pointer and would
    // otherwise dangle.
    RemovePage(VhCInstrumentScalePage::kTemplate, scale_entry->page.get());
    m_scalePage = nullptr;
  } else if (scaled && scale_entry == nullptr) {
    std::unique_ptr<VhCAbstractPage> page = std::make_unique<VhCInstrumentScalePage>(this);
    // Taken before AddPage, which receives the owning pointer by name and may empty it.
    auto* raw = static_cast<VhCInstrumentScalePage*>(page.get());
    m_scalePage = AddPage(VhCInstrumentScalePage::kTemplate, page, "&Scale") != nullptr ? raw
                                                                                        : nullptr;
  }
  // 2. Appearance.
  if (VhCInstrumentAppearancePage* page = m_appearancePage) {
    using Page = VhCInstrumentAppearancePage;
    Enable(page, Page::kWidth, shows.width);
    if (forms) {
      page->SetDlgItemText(Page::kFirstRadio, shows.first_form);
      page->SetDlgItemText(Page::kSecondRadio, shows.second_form);
      const bool second = instrument->GetForm() == 1;
      page->CheckDlgButton(Page::kFirstRadio, second ? 0 : 1);
      page->CheckDlgButton(Page::kSecondRadio, second ? 1 : 0);
    }
    // Height is open only if the kind allows it and the instrument does not derive it from the
    // width.
    Enable(page, Page::kHeight, shows.height && !instrument->KeepsSquare());
    Enable(page, Page::kFirstRadio, forms);
    Enable(page, Page::kSecondRadio, forms);
  }
  // 3. Numeric.
  VhCInstrumentGroup* group = AsGroup(instrument);
  const bool sub_numeric = group != nullptr && group->IsAnyChildVisible();
  // A kind without a sub-numeric is a numeric itself.
  const bool has_sub_numeric = row == nullptr || row->sub_numeric;
  // A kind with a sub-numeric whose children are hidden gives false, which turns off format,
  // background and alignment below. A kind without one gives true whatever the children do.
  const bool numeric_shown = !has_sub_numeric || sub_numeric;
  if (VhCInstrumentNumericPage* page = m_numericPage) {
    Enable(page, VhCInstrumentNumericPage::kSubNumeric, has_sub_numeric);
    page->CheckDlgButton(VhCInstrumentNumericPage::kSubNumeric, sub_numeric ? 1 : 0);
    page->EnableFormatEdits(numeric_shown);
  }
  // 4. Colour.
  if (VhCInstrumentColorPage* page = m_colorPage) {
    Enable(page, VhCInstrumentColorPage::kBackground, numeric_shown);
    page->ShowBackground(numeric_shown && instrument->IsBackgroundEnabled());
    Enable(page, VhCInstrumentColorPage::kBackgroundWell,
           numeric_shown && instrument->IsBackgroundEnabled());
  }
  // 5. The alignment buttons.
  if (VhCInstrumentNumericPage* page = m_numericPage) {
    page->EnableAlignmentButtons(shows.alignment && numeric_shown);
    page->PressAlignment(group != nullptr ? group->GetChildAlignment() : 7);
  }
}

// Swaps the instrument for an object of the class its kind needs. The argument must not be null.
// After a result other than null callers must go on with that object and leave the old pointer
// alone; null means nothing was swapped.
VhCInstrument* VhCInstrumentPropertyDlg::Replace(VhCInstrument* instrument) {
  VhCInstruments* collection = dynamic_cast<VhCInstruments*>(instrument->GetParent());
  if (collection == nullptr) return nullptr;
  // The replacement copies the settings from the model object: it takes the live edits too.
  instrument->StoreSettingsInModel();
  // While the counter is above zero ForgetInstrument ignores the departure of the old instrument.
  // Without it the dialog would close itself in the middle of the swap.
  ++m_changingInstruments;
  VhCInstrument* replacement = collection->ReplaceInstrument(instrument);
  --m_changingInstruments;
  if (replacement != nullptr) SetEditedObject(replacement, false);
  return replacement;
}

void VhCInstrumentPropertyDlg::OnKindChanged() {
  VhCInstrument* instrument = GetInstrument();
  auto* kinds = Control<kt::ui::ComboBox>(kKindList);
  if (instrument == nullptr || kinds == nullptr || kinds->GetCurSel() < 0) return;
  const std::int32_t old_kind = instrument->GetKind();
  // Read before the old instrument goes.
  const bool background = instrument->IsBackgroundEnabled();
  // This changes the kind number on the existing object. If the caption leads to the same kind,
  // there is nothing more to do.
  instrument->SetKindCaption(kinds->GetLBText(kinds->GetCurSel()));
  if (instrument->GetKind() == old_kind) return;
  // The object's class is still that of the old kind; it is replaced only when the new kind needs
  // another class.
  if (instrument->GetClassKind() != instrument->GetKind()) {
    if (VhCInstrument* replacement = Replace(instrument)) {
      if (m_appearancePage != nullptr) {
        m_appearancePage->ShowSize(replacement->GetSize().x(), replacement->GetSize().y());
      }
      if (m_colorPage != nullptr) m_colorPage->ShowBackground(background);
      replacement->InvalidateViews();
    }
  }
  // Also needed when no replacement took place, as the kind alone decides which pages and controls
  // are offered.
  UpdateForKind();
}

void VhCInstrumentPropertyDlg::OnBodyChanged() {
  VhCInstrument* instrument = GetInstrument();
  auto* bodies = Control<kt::ui::ComboBox>(kAttachedList);
  if (instrument == nullptr || bodies == nullptr || bodies->GetCurSel() < 0) return;
  // Index 0 is the "static" entry: it carries no body and detaches the instrument.
  if (bodies->GetCurSel() == 0) {
    instrument->SetAttachedBody(nullptr);
    return;
  }
  auto* body = reinterpret_cast<VhC3DMovableBody*>(bodies->GetItemData(bodies->GetCurSel()));
  if (body == nullptr) return;
  // Only the step from static to attached resets the offset to zero; going from one body to
  // another keeps it.
  if (instrument->GetAttachedBodyConst() == nullptr) {
    instrument->StoreOffset(0.0f, 0.0f);
    if (m_appearancePage != nullptr) m_appearancePage->ShowOffset(0.0f, 0.0f);
  }
  instrument->SetAttachedBody(body);
  instrument->InvalidateViews();
}

// An entry without a stored observer is ignored, so the instrument keeps the one it has.
void VhCInstrumentPropertyDlg::OnObserverChanged() {
  VhCInstrument* instrument = GetInstrument();
  auto* observers = Control<kt::ui::ComboBox>(kObserverList);
  if (instrument == nullptr || observers == nullptr || observers->GetCurSel() < 0) return;
  if (auto* observer =
          reinterpret_cast<VhC3DObserver*>(observers->GetItemData(observers->GetCurSel()))) {
    instrument->SetObserver(observer);
    instrument->InvalidateViews();
  }
}

void VhCInstrumentPropertyDlg::OnStreamChanged() {
  VhCInstrument* instrument = GetInstrument();
  auto* streams = Control<kt::ui::ComboBox>(kStreamList);
  if (instrument == nullptr || streams == nullptr || streams->GetCurSel() < 0) return;
  // Reads the name edit first. UpdateData(false) at the end writes m_name back, and a name typed
  // but not yet applied would be lost without this.
  UpdateData(true);
  const int selected = streams->GetCurSel();
  VhCInstruments* collection = Collection();
  if (collection != nullptr && collection->GetMode() == 1) {
    instrument->SetLegacyStreamIndex(selected);
  }
  scenorama::ui::dialogs::InstrumentStreamChoice choice;
  // For index 0 the choice stays empty, which clears signal and unit; parsing would turn the "not
  // connected" text into a signal name.
  if (selected > 0) {
    choice = scenorama::ui::dialogs::ParseInstrumentStreamEntry(streams->GetLBText(selected));
  }
  m_signalName = choice.signal;
  m_unit = choice.unit;
  instrument->SetSignalName(choice.signal);
  instrument->SetUnit(choice.unit);
  instrument->InvalidateViews();
  UpdateData(false);
}

// Checks and carries out a rename; returning false reports that the name is taken. Without an
// instrument there is nothing to object to.
bool VhCInstrumentPropertyDlg::CanApply() {
  UpdateData(true);
  VhCInstrument* instrument = GetInstrument();
  if (instrument == nullptr) return true;
  VhCKinetraAbstractNavigatorObject* parent = instrument->GetParent();
  // Names that differ only in case count as unchanged: they are neither checked nor renamed.
  if (parent != nullptr && !kt::EqualsIgnoreCase(m_name, instrument->GetName())) {
    if (!parent->IsNameUnique(m_name)) {
      kt::ui::MessageBox(GetHandle(), kDuplicateInstrumentName, "", kt::ui::MB_OK);
      if (kt::ui::Window* name = GetDlgItem(kNameEdit)) name->SetFocus();
      instrument->InvalidateViews();
      return false;
    }
    instrument->Rename(m_name);
  }
  instrument->InvalidateViews();
  return true;
}

void VhCInstrumentPropertyDlg::OnApply() {
  VhCInstrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  // From here on Revert no longer removes the instrument from the scene, and the snapshot taken
  // next is the state it returns to.
  instrument->StoreIsNew(false);
  TakeSnapshot();
}

// Restores the snapshot in two steps, first the kind and then the settings, and removes the
// instrument altogether if it was new and never applied.
void VhCInstrumentPropertyDlg::OnRevert() {
  VhCInstrument* instrument = GetInstrument();
  if (instrument == nullptr) return;
  if (m_snapshot) {
    // The kind comes first because the settings should be copied into an object of the right
    // class. If the swap fails, the existing instrument carries on.
    if (m_snapshot->GetKind() != instrument->GetKind()) {
      instrument->SetKind(m_snapshot->GetKind());
      if (VhCInstrument* replacement = Replace(instrument)) instrument = replacement;
    }
    instrument->CopySettings(m_snapshot.get());
    SetEditedObject(instrument, false);
    instrument->DetachAllViews();
    instrument->InvalidateViews();
  }
  m_name = instrument->GetName();
  // Tells CloseBeforeDeletion which object is left, since the swap above may have changed it.
  m_revertedInstrument = instrument;
  // A new instrument that was never applied goes again.
  if (instrument->IsNew() && instrument->GetParent() != nullptr) {
    ++m_changingInstruments;
    // The dialog lets go of the instrument before it is removed, as the removal may destroy it.
    // Nothing after RemoveFromParent may use the pointer, hence the early return.
    SetEditedObject(VhCEditedObject(), false);
    m_revertedInstrument = nullptr;
    m_removedOnRevert = true;
    instrument->RemoveFromParent();
    --m_changingInstruments;
    return;
  }
  if (IsWindow()) UpdateData(false);
}

// Returns the instrument the caller should go on deleting: the same one if the dialog was closed
// or edited another, the replacement if a revert swapped it, or null if the revert already removed
// it.
VhCInstrument* VhCInstrumentPropertyDlg::CloseBeforeDeletion(VhCInstrument* instrument) {
  if (!IsWindow()) return instrument;
  // Asked before Close, because a revert can change or clear the edited object.
  const bool edited = GetInstrument() == instrument;
  // OnRevert leaves its outcome in these two members, so results from an earlier revert are
  // cleared first.
  m_revertedInstrument = nullptr;
  m_removedOnRevert = false;
  Close();
  if (!edited) return instrument;
  return m_removedOnRevert ? nullptr : m_revertedInstrument;
}

// For an instrument that is going away for another reason: the dialog drops it and destroys its
// window without reverting. Ignored for instruments it does not edit and during its own swaps and
// removals.
void VhCInstrumentPropertyDlg::ForgetInstrument(VhCInstrument* instrument) {
  if (m_changingInstruments > 0 || instrument == nullptr || instrument != GetInstrument()) return;
  SetEditedObject(VhCEditedObject(), false);
  // The scene may be going too: nothing of it is touched any more.
  m_scene = nullptr;
  // With object and scene cleared, PostNcDestroy finds no instrument to un-highlight and so
  // touches none that may be gone.
  if (IsWindow()) DestroyWindow();
}

// The page members are plain pointers and are cleared with the window, so later calls see null and
// skip the pages.
void VhCInstrumentPropertyDlg::PostNcDestroy() {
  VhCTabPropertyDialog::PostNcDestroy();
  m_appearancePage = nullptr;
  m_rangePage = nullptr;
  m_numericPage = nullptr;
  m_colorPage = nullptr;
  m_scalePage = nullptr;
  if (m_scene != nullptr) {
    if (auto* collection = dynamic_cast<VhCInstruments*>(m_scene->GetInstruments())) {
      // Takes the highlight off the whole collection and not just the edited instrument, which
      // covers one that was replaced or dropped meanwhile.
      for (VhCInstrument* instrument : collection->GetInstrumentList()) {
        instrument->SetHighlighted(false);
      }
    }
  } else if (VhCInstrument* instrument = GetInstrument()) {
    instrument->SetHighlighted(false);
  }
  m_snapshot.reset();
}

// ---- One dialog in the process -----------------------------------------------------------------

namespace {

// Created on first use and deliberately not deleted, so no destructor runs at process exit when
// the UI may already be gone. UninstallInstrumentDialog closes the dialog explicitly instead.
VhCPropertyDialogHolder& Holder() {
  static auto* holder = new VhCPropertyDialogHolder;
  return *holder;
}

// Null unless the held dialog is of this type and its window exists; the port callbacks use it to
// leave a closed dialog alone.
VhCInstrumentPropertyDlg* OpenDialog() {
  auto* dialog = dynamic_cast<VhCInstrumentPropertyDlg*>(Holder().Get());
  return dialog != nullptr && dialog->IsWindow() ? dialog : nullptr;
}

void ShowDialog(VhCInstrument* instrument, VhCContextMenuItem* item) {
  Holder().Show(
      [instrument, item]() -> std::unique_ptr<kt::ui::Dialog> {
        auto dialog = std::make_unique<VhCInstrumentPropertyDlg>();
        // A null instrument opens an empty dialog, with the name edit and the lists disabled by
        // OnInitDialog.
        if (instrument != nullptr) {
          dialog->SetEditedObject(instrument, true);
          dialog->SetContextMenuItem(item);
          // The scene is asked for only when the instrument has a parent; otherwise the dialog
          // works without one.
          if (instrument->GetParent() != nullptr) dialog->SetScene(instrument->GetScene());
        }
        return dialog;
      },
      VhCInstrumentPropertyDlg::kTemplate);
}

}  // namespace

namespace scenorama::ui::dialogs {

// Installs the callbacks through which other code reaches the dialog. release and forget must be
// called before an instrument is destroyed, since the dialog holds no claim that would keep it
// alive.
void InstallInstrumentDialog() {
  VhTInstrumentDialogPort port;
  port.show = &ShowDialog;
  port.close = [] { Holder().Close(); };
  port.is_open = [] { return OpenDialog() != nullptr; };
  port.release = [](VhCInstrument* instrument) {
    VhCInstrumentPropertyDlg* dialog = OpenDialog();
    // With no dialog open the instrument goes back unchanged and the caller proceeds with it.
    return dialog != nullptr ? dialog->CloseBeforeDeletion(instrument) : instrument;
  };
  port.forget = [](VhCInstrument* instrument) {
    if (VhCInstrumentPropertyDlg* dialog = OpenDialog()) dialog->ForgetInstrument(instrument);
  };
  SetInstrumentDialogPort(std::move(port));
}

void UninstallInstrumentDialog() {
  // Forgetting first detaches the instrument, so the Close that follows has nothing left to
  // revert. The empty port is set last, once the dialog is closed.
  if (VhCInstrumentPropertyDlg* dialog = OpenDialog()) dialog->ForgetInstrument(dialog->GetInstrument());
  Holder().Close();
  SetInstrumentDialogPort({});
}

// Unlike OpenDialog this also returns a dialog whose window is closed, so callers that need the
// window must check IsWindow.
VhCInstrumentPropertyDlg* GetInstrumentPropertyDialog() {
  return dynamic_cast<VhCInstrumentPropertyDlg*>(Holder().Get());
}

}  // namespace scenorama::ui::dialogs
