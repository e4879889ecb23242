/*
 * Lets the user edit a scene body's centre, scale, render settings and data stream in a tabbed
 * dialog whose controls write to the body as they change. The pages fill their controls under an
 * updating flag, so that the change notices this causes are ignored, and typed numbers pass
 * ValidValue before they reach the body. OnApply copies the body into a snapshot and OnRevert
 * writes that snapshot back. Stream names come from a replaceable source that defaults to the
 * simulation data controller. Once the window is gone, the snapshot is dropped and then the menu
 * item is told.
 */
#include "scenorama/ui/dialogs/body_dialog.h"

#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/static_body.h"
#include "scenorama/ui/navigator_item.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::ui::LResult;
using scenorama::ui::dialogs::ColorOfWellRecord;

namespace {

// The application's simulation data controller as the dialog asks it.
class BodyControllerStreamSource final : public VhCBodyStreamSource {
 public:
  // Without a controller the name is empty, and FillStreamList then asks for no body names.
  std::string GetActiveDataPointName() override {
    VhCSimulationDataController* controller = Controller();
    return controller != nullptr ? controller->GetActiveDataPointName(0) : std::string();
  }
  std::vector<std::string> GetBodyNames(const std::string& point) override {
    std::vector<std::string> names;
    if (VhCSimulationDataController* controller = Controller()) {
      controller->GetBodyNames(point, names, 1);
    }
    return names;
  }
  void RefreshStreamNames(int refresh) override {
    if (VhCSimulationDataController* controller = Controller()) {
      controller->RefreshStreamNames(refresh);
    }
  }

 private:
  // Looked up on each call, so a controller that is set or replaced later is still found. The cast
  // gives null for a missing controller as well as for one of another type, and the callers test
  // for that.
  static VhCSimulationDataController* Controller() {
    return dynamic_cast<VhCSimulationDataController*>(
        scenorama::routing::GetAppServices().GetSimulationDataController());
  }
};

// Not owned. Null selects the built-in controller source, so whoever sets a source must set null
// again before destroying it.
VhCBodyStreamSource* g_streamSource = nullptr;

// The order is shared: m_edits uses the same index, OnChanged switches on it, and OnInitDialog
// treats entries 3 to 5 as rotations. A reordering has to be carried through all of these.
constexpr std::uint32_t kCenterIds[6] = {ids::ctl::kBodyTranslationX, ids::ctl::kBodyTranslationY,
                                         ids::ctl::kBodyTranslationZ, ids::ctl::kBodyRotationX,
                                         ids::ctl::kBodyRotationY,    ids::ctl::kBodyRotationZ};
// The index matches m_edits of the scale page and the X, Y, Z choice in its OnChanged.
constexpr std::uint32_t kScaleIds[3] = {ids::ctl::kBodyScaleX, ids::ctl::kBodyScaleY,
                                        ids::ctl::kBodyScaleZ};
constexpr std::uint32_t kTransparency = ids::ctl::kBodyTransparency;
constexpr std::uint32_t kDyeWell = ids::ctl::kBodyDyeWell;
// Radio buttons by render mode 0-4.
constexpr std::uint32_t kModeRadios[5] = {ids::ctl::kBodyGouraud, ids::ctl::kBodyTextured,
                                          ids::ctl::kBodyFlat, ids::ctl::kBodyWireFrame,
                                          ids::ctl::kBodyTransparent};
// The last index of kModeRadios, and the one mode in which SelectMode leaves the transparency edit
// enabled.
constexpr std::int32_t kModeTransparent = 4;
// One past the last radio mode, so RadioOfMode gives 0 for it.
constexpr std::int32_t kGlobalModeMixed = 5;

// Nine colours, to fill the 3 by 3 grid that OnInitDialog passes to SetPalette. The count and the
// grid have to change together.
const std::vector<kt::ui::ColorRef>& DyePalette() {
  static const std::vector<kt::ui::ColorRef> palette = {
      kt::ui::Rgb(18, 24, 32),  kt::ui::Rgb(110, 166, 199), kt::ui::Rgb(93, 112, 126),
      kt::ui::Rgb(0, 7, 96),    kt::ui::Rgb(0, 88, 24),     kt::ui::Rgb(200, 0, 29),
      kt::ui::Rgb(220, 185, 26), kt::ui::Rgb(53, 29, 43),   kt::ui::Rgb(153, 134, 120)};
  return palette;
}

// Null when no object is being edited or it is not a body; the page handlers test for this before
// they write.
VhC3DBody* BodyOf(const VhCAbstractPage& page) { return page.GetEditedObject().As<VhC3DBody>(); }

}  // namespace

namespace scenorama::ui::dialogs {
void SetBodyStreamSource(VhCBodyStreamSource* source) { g_streamSource = source; }
// The fallback is a function static, so it is built on first use and the returned reference
// outlives any dialog.
VhCBodyStreamSource& GetBodyStreamSource() {
  static BodyControllerStreamSource controller;
  return g_streamSource != nullptr ? *g_streamSource : controller;
}
}  // namespace scenorama::ui::dialogs

// ---- Snapshot ----------------------------------------------------------------------------------

void VhCBodyConfDataObject::ReadFrom(const VhCEditedObject& object) {
  // An object that is not a body leaves the snapshot with its former contents.
  VhC3DBody* body = object.As<VhC3DBody>();
  if (body == nullptr) return;
  // Read by index 0 to 5 but written back through setters numbered 1 to 6, so spare[0] belongs to
  // SetSpareValue1.
  for (int i = 0; i < 6; ++i) spare[static_cast<std::size_t>(i)] = body->GetSpareValue(i);
  centerTranslation = {body->GetCenterTranslationX(), body->GetCenterTranslationY(),
                       body->GetCenterTranslationZ()};
  centerRotation = {body->GetCenterRotationX(), body->GetCenterRotationY(),
                    body->GetCenterRotationZ()};
  renderMode = body->GetRenderMode();
  transparency = body->GetTransparency();
  scale = {body->GetScaleX(), body->GetScaleY(), body->GetScaleZ()};
  dye = body->GetDyeSettings();
  // Static bodies have no stream index, so for them streamIndex keeps the value it had.
  if (auto* movable = dynamic_cast<VhC3DMovableBody*>(body)) {
    streamIndex = movable->GetSimulationDataIndex();
  }
  body->CopyMaterialMap(materials);
}

// Puts the saved state back through the body's setters. Nothing is redrawn in the pages from here;
// the render page has its own OnRevert that checks the right radio button.
void VhCBodyConfDataObject::WriteTo(const VhCEditedObject& object) {
  VhC3DBody* body = object.As<VhC3DBody>();
  if (body == nullptr) return;
  body->SetSpareValue1(spare[0]);
  body->SetSpareValue2(spare[1]);
  body->SetSpareValue3(spare[2]);
  body->SetSpareValue4(spare[3]);
  body->SetSpareValue5(spare[4]);
  body->SetSpareValue6(spare[5]);
  body->SetCenterTranslationX(centerTranslation[0]);
  body->SetCenterTranslationY(centerTranslation[1]);
  body->SetCenterTranslationZ(centerTranslation[2]);
  body->SetCenterRotationX(centerRotation[0]);
  body->SetCenterRotationY(centerRotation[1]);
  body->SetCenterRotationZ(centerRotation[2]);
  body->ChangeTransparency(transparency);
  body->SetRenderMode(renderMode);
  body->SetScaleX(scale[0]);
  body->SetScaleY(scale[1]);
  body->SetScaleZ(scale[2]);
  body->ApplyMaterialMap(materials);
  body->ChangeDyeSettings(dye);
  if (auto* movable = dynamic_cast<VhC3DMovableBody*>(body)) {
    movable->ConnectToStream(streamIndex, std::string());
  }
  // Comes last because it has to see the restored centre values; the page handlers also rebuild
  // after their setters.
  body->RebuildCenterMatrix();
}

// ---- Centre page -------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCBodyCenterPage::GetMessageMap() const {
  // Built once and chained to the base page's map, so messages not listed here go on to that one.
  // The range needs the six centre ids to lie between its two end ids.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .ControlRange(kt::ui::EN_CHANGE, ids::ctl::kBodyTranslationX, ids::ctl::kBodyRotationZ,
                        &VhCBodyCenterPage::OnChanged);
  return map;
}

bool VhCBodyCenterPage::OnInitDialog() {
  // Setting up and filling the edits can send EN_CHANGE. With the flag set, OnChanged drops those
  // notices instead of writing half-filled values to the body.
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  for (std::size_t i = 0; i < 6; ++i) {
    // The first three edits are translations, within 100000 either way in steps of 0.001; the
    // others are rotations, within 360 either way in steps of 0.1.
    const bool rotation = i >= 3;
    SetUpNumericEdit(kCenterIds[i], m_edits[i], rotation ? -360.0 : -100000.0,
                     rotation ? 360.0 : 100000.0, rotation ? "%.1f" : "%.3f",
                     rotation ? 0.1 : 0.001);
  }
  if (VhC3DBody* body = BodyOf(*this)) {
    const float values[6] = {body->GetCenterTranslationX(), body->GetCenterTranslationY(),
                             body->GetCenterTranslationZ(), body->GetCenterRotationX(),
                             body->GetCenterRotationY(),    body->GetCenterRotationZ()};
    for (std::size_t i = 0; i < 6; ++i) ShowValue(m_edits[i], values[i]);
  }
  SetUpdating(false);
  return true;
}

bool VhCBodyCenterPage::Validate() {
  return EditsValid({&m_edits[0], &m_edits[1], &m_edits[2], &m_edits[3], &m_edits[4],
                     &m_edits[5]});
}

// Finds the edit by its id and passes its value to the matching setter. An id that is not in
// kCenterIds changes nothing.
void VhCBodyCenterPage::OnChanged(std::uint32_t id) {
  VhC3DBody* body = BodyOf(*this);
  if (IsUpdating() || body == nullptr) return;
  for (std::size_t i = 0; i < 6; ++i) {
    if (kCenterIds[i] != id) continue;
    // While the text is not a valid number for the edit, the body keeps its last good value.
    const auto value = ValidValue(m_edits[i]);
    if (!value) return;
    const float v = static_cast<float>(*value);
    switch (i) {
      case 0: body->SetCenterTranslationX(v); break;
      case 1: body->SetCenterTranslationY(v); break;
      case 2: body->SetCenterTranslationZ(v); break;
      case 3: body->SetCenterRotationX(v); break;
      case 4: body->SetCenterRotationY(v); break;
      default: body->SetCenterRotationZ(v); break;
    }
    // The setter alone is not enough: the matrix is rebuilt after each change so that it follows
    // the new value.
    body->RebuildCenterMatrix();
  }
}

// ---- Scale page --------------------------------------------------------------------------------

const kt::ui::MessageMap& VhCBodyScalePage::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .ControlRange(kt::ui::EN_CHANGE, ids::ctl::kBodyScaleX, ids::ctl::kBodyScaleZ,
                        &VhCBodyScalePage::OnChanged);
  return map;
}

bool VhCBodyScalePage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  for (std::size_t i = 0; i < 3; ++i) {
    // Scale factors start at 0, unlike the centre values, which may be negative.
    SetUpNumericEdit(kScaleIds[i], m_edits[i], 0.0, 100000.0, "%.1f", 0.1);
  }
  if (VhC3DBody* body = BodyOf(*this)) {
    ShowValue(m_edits[0], body->GetScaleX());
    ShowValue(m_edits[1], body->GetScaleY());
    ShowValue(m_edits[2], body->GetScaleZ());
  }
  SetUpdating(false);
  return true;
}

bool VhCBodyScalePage::Validate() { return EditsValid({&m_edits[0], &m_edits[1], &m_edits[2]}); }

// Works like the centre page's handler: notices during filling and invalid values leave the body
// as it is, and an accepted value is followed by a matrix rebuild.
void VhCBodyScalePage::OnChanged(std::uint32_t id) {
  VhC3DBody* body = BodyOf(*this);
  if (IsUpdating() || body == nullptr) return;
  for (std::size_t i = 0; i < 3; ++i) {
    if (kScaleIds[i] != id) continue;
    const auto value = ValidValue(m_edits[i]);
    if (!value) return;
    const float v = static_cast<float>(*value);
    if (i == 0) body->SetScaleX(v);
    if (i == 1) body->SetScaleY(v);
    if (i == 2) body->SetScaleZ(v);
    body->RebuildCenterMatrix();
  }
}

// ---- Render page -------------------------------------------------------------------------------

std::uint32_t VhCBodyRenderPage::RadioOfMode(std::int32_t mode) {
  // Returns 0 for a mode outside 0 to 4, which callers read as having no button. Mode 2 gives
  // kBodyFlat, and mode 5 gives 0.
  return mode >= 0 && mode <= 4 ? kModeRadios[mode] : 0;
}

const kt::ui::MessageMap& VhCBodyRenderPage::GetMessageMap() const {
  using Self = VhCBodyRenderPage;
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .ControlRange(kt::ui::BN_CLICKED, ids::ctl::kBodyWireFrame, ids::ctl::kBodyTransparent,
                        &Self::OnRadio)
          .Control(kt::ui::EN_CHANGE, kTransparency, &Self::OnTransparencyChanged)
          .On(kt::ui::kColorWellNotifyMessage, &Self::OnColorWell);
  return map;
}

bool VhCBodyRenderPage::OnInitDialog() {
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  SetUpNumericEdit(kTransparency, m_transparency, 0.0, 100.0, "%.0f", 1.0);
  // The control may be attached already if the page is initialised again; it must not be
  // subclassed twice.
  if (!m_dye.IsWindow()) SubclassDlgItem(kDyeWell, m_dye);
  VhC3DBody* body = BodyOf(*this);
  if (body != nullptr) {
    // Disabled first, because a mode without a radio button skips SelectMode and would otherwise
    // leave the edit enabled.
    m_transparency.EnableWindow(false);
    const std::int32_t mode = body->GetRenderMode();
    if (RadioOfMode(mode) != 0) SelectMode(mode);  // Mixed checks none
    // The body holds a fraction and the edit shows a percentage: 0.25 appears as 25, and
    // OnTransparencyChanged divides by 100 on the way back.
    ShowValue(m_transparency, body->GetTransparency() * 100.0);
    m_dye.SetPalette(3, 3, DyePalette(), true);
    const VhTDyeSettings& dye = body->GetDyeSettings();
    // The enabled setting is a float used as a flag. At zero the well shows an undefined colour
    // instead of the stored one.
    if (dye.enabled != 0.0f) {
      // Components run from 0 to 1, and the cast cuts off the fraction, so 0.5 becomes 127.
      m_dye.SetColor(kt::ui::Rgb(static_cast<int>(dye.red * 255.0f),
                                 static_cast<int>(dye.green * 255.0f),
                                 static_cast<int>(dye.blue * 255.0f)));
      m_dye.SetUndefined(false);
    } else {
      m_dye.SetUndefined(true);
    }
  }
  SetUpdating(false);
  return true;
}

// Keeps the radio group, the transparency edit and the body in step. It writes the mode to the
// body even when called from OnInitDialog or OnRevert, and expects a mode from 0 to 4.
void VhCBodyRenderPage::SelectMode(std::int32_t mode) {
  CheckRadioButton(ids::ctl::kBodyWireFrame, ids::ctl::kBodyTransparent, RadioOfMode(mode));
  m_transparency.EnableWindow(mode == kModeTransparent);
  if (VhC3DBody* body = BodyOf(*this)) body->SetRenderMode(mode);
}

void VhCBodyRenderPage::OnRadio(std::uint32_t id) {
  // Turns the button id back into its mode by searching the table, since the ids need not follow
  // the mode order.
  for (std::int32_t mode = 0; mode <= 4; ++mode) {
    if (kModeRadios[mode] == id) SelectMode(mode);
  }
}

void VhCBodyRenderPage::OnTransparencyChanged() {
  VhC3DBody* body = BodyOf(*this);
  if (IsUpdating() || body == nullptr) return;
  const auto value = ValidValue(m_transparency);
  if (!value) return;
  body->ChangeTransparency(static_cast<float>(*value / 100.0));
  VhCScene3D* scene = VhCScene3D::FromDocument(body->GetDocument());
  // In this global mode the body's transparency is also applied under its own render mode; in
  // other global modes, or without a scene, changing the stored value is all that happens here.
  if (scene != nullptr && scene->GetGlobalRenderMode() == kGlobalModeMixed) {
    body->ApplyTransparency(body->GetRenderMode());
  }
}

LResult VhCBodyRenderPage::OnColorWell(const kt::ui::Message& msg) {
  VhC3DBody* body = BodyOf(*this);
  const auto color = ColorOfWellRecord(msg.lparam);
  // The result is -1 for a notice that is not handled, be it from another control, without a
  // colour record or without a body; a handled one gives 0.
  if (body == nullptr || msg.wparam != kDyeWell || !color) return -1;
  m_dye.SetUndefined(false);
  body->ChangeDyeColorBytes(color->red, color->green, color->blue);
  return 0;
}

void VhCBodyRenderPage::OnRevert() {
  VhCAbstractPageManager* manager = GetManager();
  auto* snapshot =
      manager != nullptr ? dynamic_cast<VhCBodyConfDataObject*>(manager->GetDataObject()) : nullptr;
  // A snapshot whose mode has no button leaves the current selection alone.
  if (snapshot != nullptr && RadioOfMode(snapshot->renderMode) != 0) {
    SelectMode(snapshot->renderMode);
  }
}

bool VhCBodyRenderPage::Validate() { return EditsValid({&m_transparency}); }

// ---- The dialog --------------------------------------------------------------------------------

VhC3DBodyConfigDlg::VhC3DBodyConfigDlg(kt::ui::Window* parent)
    : VhCTabPropertyDialog(kBody, parent),
      m_centerPage(std::make_unique<VhCBodyCenterPage>(this)),
      m_scalePage(std::make_unique<VhCBodyScalePage>(this)),
      m_renderPage(std::make_unique<VhCBodyRenderPage>(this)),
      m_snapshot(std::make_unique<VhCBodyConfDataObject>()) {
  // The base class gets a plain pointer while m_snapshot keeps ownership, so PostNcDestroy must
  // clear the pointer before it frees the object.
  SetDataObject(m_snapshot.get());
}

// Done in this destructor because virtual calls still reach this class here and its members are
// still alive. The item is dropped first, so it is not called back about a dialog that is being
// deleted.
VhC3DBodyConfigDlg::~VhC3DBodyConfigDlg() { DestroyWindowWithoutItem(); }

const kt::ui::MessageMap& VhC3DBodyConfigDlg::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCTabPropertyDialog::GetMessageMap())
          .Control(kt::ui::CBN_SELCHANGE, kStreamList, &VhC3DBodyConfigDlg::OnStreamChanged);
  return map;
}

namespace {
// Adds a page the dialog keeps until then; the page goes back to it when it cannot be added.
template <class Page>
void AddOwnedPage(VhCAbstractTabPageManager& dialog, std::unique_ptr<Page>& owned,
                  const std::string& caption) {
  // Null means the page was handed over earlier, so a second initialisation does not add it again.
  if (owned == nullptr) return;
  // AddPage takes a base pointer by reference. If it fails, the page is still in that pointer and
  // can be cast back, because it was created as Page.
  std::unique_ptr<VhCAbstractPage> page(owned.release());
  if (dialog.AddPage(Page::kTemplate, page, caption) == nullptr) {
    owned.reset(static_cast<Page*>(page.release()));
  }
}
}  // namespace

bool VhC3DBodyConfigDlg::OnInitDialog() {
  VhCTabPropertyDialog::OnInitDialog();
  VhC3DBody* body = GetBody();
  if (body == nullptr) return false;
  // Marks the edited body in the scene. OnOK and OnCancel switch the box off again, so another way
  // of closing would have to do the same.
  body->ShowBoundingBox(true);
  SetDlgItemText(kNameLabel, body->GetName());
  // Centre, scale and stream apply to movable bodies. For others those two pages stay unused in
  // their members.
  if (dynamic_cast<VhC3DMovableBody*>(body) != nullptr) {
    AddOwnedPage(*this, m_centerPage, "&Center");
    AddOwnedPage(*this, m_scalePage, "&Scale");
    AddOwnedPage(*this, m_renderPage, "&Render");
    SelectPage(VhCBodyCenterPage::kTemplate);
    FillStreamList(body);
  } else {
    // A static body: only its render settings; it follows no stream.
    if (kt::ui::Window* list = GetDlgItem(kStreamList)) list->EnableWindow(false);
    AddOwnedPage(*this, m_renderPage, "&Render");
    SelectPage(VhCBodyRenderPage::kTemplate);
  }
  return true;
}

// Entry 0 means not connected, so stream n sits at entry n + 1. An index of -1 therefore selects
// entry 0.
void VhC3DBodyConfigDlg::FillStreamList(VhC3DBody* body) {
  auto* list = Control<kt::ui::ComboBox>(kStreamList);
  auto* movable = dynamic_cast<VhC3DMovableBody*>(body);
  if (list == nullptr || movable == nullptr) return;
  list->ResetContent();
  list->AddString(ComponentString(ids::str::kNotConnected));
  list->SetCurSel(0);
  VhCBodyStreamSource& source = scenorama::ui::dialogs::GetBodyStreamSource();
  const std::string point = source.GetActiveDataPointName();
  if (!point.empty()) {
    for (const std::string& name : source.GetBodyNames(point)) list->AddString(name);
  }
  const std::int32_t index = movable->GetSimulationDataIndex();
  // With three names the list has four entries: index 2 is below 3 and selects entry 3, while
  // index 7 gets an added entry that carries 7 as its item data.
  if (index < list->GetCount() - 1) {
    list->SetCurSel(index + 1);
  } else {
    // An index beyond the listed streams keeps its own entry.
    const int item = list->AddString(movable->GetSimulationDataStream());
    list->SetItemData(item, static_cast<std::uintptr_t>(index));
    list->SetCurSel(item);
  }
}

void VhC3DBodyConfigDlg::OnStreamChanged() {
  auto* movable = dynamic_cast<VhC3DMovableBody*>(GetBody());
  auto* list = Control<kt::ui::ComboBox>(kStreamList);
  if (movable == nullptr || list == nullptr) return;
  const int item = list->GetCurSel();
  if (item < 0) return;
  if (item == 0) {
    movable->ConnectToStream(-1, std::string());
    return;
  }
  const std::uintptr_t data = list->GetItemData(item);
  // Listed names have no item data, so their index is the position less one: entry 3 is stream 2.
  // An added entry returns its stored index. If that index is 0, the entry is at position 1 and
  // the subtraction gives 0 as well.
  const std::int32_t index = data != 0 ? static_cast<std::int32_t>(data) : item - 1;
  movable->ConnectToStream(index, list->GetLBText(item));
}

// Moves the point that OnRevert returns to up to the body's present state.
void VhC3DBodyConfigDlg::OnApply() {
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->ReadFrom(GetEditedObject());
}

void VhC3DBodyConfigDlg::OnRevert() {
  if (VhCAbstractPageDataObject* snapshot = GetDataObject()) snapshot->WriteTo(GetEditedObject());
}

void VhC3DBodyConfigDlg::OnOK() {
  VhCBodyStreamSource& source = scenorama::ui::dialogs::GetBodyStreamSource();
  if (Apply()) {
    // The box goes with the dialog; a refused value keeps both.
    if (VhC3DBody* body = GetBody()) body->ShowBoundingBox(false);
    EndDialog(kt::ui::IDOK);
    // The item may delete the dialog once the window is gone: nothing touches it afterwards.
    DestroyWindow();
  }
  // Runs after a refused apply too. It uses the local reference, not a member, because the dialog
  // may no longer exist here.
  source.RefreshStreamNames(0);
}

// The body is reached through the dialog, so its box is hidden before the window is destroyed.
// Afterwards just the local source is used.
void VhC3DBodyConfigDlg::OnCancel() {
  if (VhC3DBody* body = GetBody()) body->ShowBoundingBox(false);
  VhCBodyStreamSource& source = scenorama::ui::dialogs::GetBodyStreamSource();
  EndDialog(kt::ui::IDCANCEL);
  DestroyWindow();
  source.RefreshStreamNames(0);
}

void VhC3DBodyConfigDlg::PostNcDestroy() {
  VhCTabPropertyDialog::PostNcDestroy();
  // The base class must let go of the snapshot before it is freed, or it would keep a dangling
  // pointer.
  SetDataObject(nullptr);
  m_snapshot.reset();
  // Last, because the item may delete this dialog during the call.
  TellItemClosed();
}
