/*
 * Lets the user edit a 3D view's angle and name in a modeless tabbed dialog. A valid angle typed
 * on the projection page goes straight to the view, while a snapshot object keeps the angle to
 * return to. Applying reads the snapshot again from the view; reverting, or closing through
 * CloseIfOpen, writes it back. The slot pointer given at opening belongs to the owner and is
 * cleared when the window goes.
 */
#include "scenorama/ui/dialogs/view_dialog.h"

#include "scenorama/ui/views/child_frame.h"
#include "scenorama/ui/views/scene_view.h"

namespace {

// Adding 0.5 before the truncating cast rounds to the nearest whole number for angles from zero
// up: 44.6 becomes 45.1 and then 45.
std::int32_t RoundedAngle(const VhCBase3DView& view) {
  return static_cast<std::int32_t>(view.GetViewAngle() + 0.5f);
}

}  // namespace

// ---- Snapshot ----------------------------------------------------------------------------------

void VhCWindowConfDataObject::ReadFrom(const VhCEditedObject& object) {
  // An object that is not a 3D view leaves the angle as it was.
  if (VhCBase3DView* view = object.As<VhCBase3DView>()) angle = RoundedAngle(*view);
}

void VhCWindowConfDataObject::WriteTo(const VhCEditedObject& object) {
  if (VhCBase3DView* view = object.As<VhCBase3DView>()) {
    view->SetViewAngle(static_cast<float>(angle));
  }
}

// ---- Projection page ---------------------------------------------------------------------------

const kt::ui::MessageMap& VhCProjectionPage::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCNumericEditPage::GetMessageMap())
          .Control(kt::ui::EN_CHANGE, kAngleEdit, &VhCProjectionPage::OnAngleChanged);
  return map;
}

bool VhCProjectionPage::OnInitDialog() {
  // While the flag is up, a change message raised by filling the edit returns early in
  // OnAngleChanged, so the rounded number is not written back to the view.
  SetUpdating(true);
  VhCNumericEditPage::OnInitDialog();
  SetUpNumericEdit(kAngleEdit, m_angle, 20.0, 60.0, "%.0f", 1.0);
  if (VhCBase3DView* view = GetEditedObject().As<VhCBase3DView>()) {
    ShowValue(m_angle, RoundedAngle(*view));
  }
  SetUpdating(false);
  return true;
}

bool VhCProjectionPage::Validate() { return EditsValid({&m_angle}); }

void VhCProjectionPage::OnAngleChanged() {
  VhCBase3DView* view = GetEditedObject().As<VhCBase3DView>();
  if (IsUpdating() || view == nullptr) return;
  // Text that gives no valid value is ignored here, and the view keeps its last good angle.
  if (const auto value = ValidValue(m_angle)) view->SetViewAngleChecked(static_cast<float>(*value));
}

// Changes only the display; the dialog's own OnRevert writes the view. Reading the snapshot rather
// than the view makes the result independent of which of the two runs first.
void VhCProjectionPage::OnRevert() {
  VhCAbstractPageManager* manager = GetManager();
  auto* snapshot = manager != nullptr
                       ? dynamic_cast<VhCWindowConfDataObject*>(manager->GetDataObject())
                       : nullptr;
  if (snapshot != nullptr && m_angle.IsWindow()) ShowValue(m_angle, snapshot->angle);
}

void VhCProjectionPage::OnApplied() {
  VhCBase3DView* view = GetEditedObject().As<VhCBase3DView>();
  if (view != nullptr && m_angle.IsWindow()) ShowValue(m_angle, RoundedAngle(*view));
}

// ---- The dialog --------------------------------------------------------------------------------

VhCWTViewPropertyDlg::VhCWTViewPropertyDlg(kt::ui::Window* parent)
    : VhCTabPropertyDialog(kView, parent),
      m_snapshot(std::make_unique<VhCWindowConfDataObject>()) {
  SetDataObject(m_snapshot.get());
}

VhCWTViewPropertyDlg::~VhCWTViewPropertyDlg() {
  // Done here because a window destroyed later, from a base destructor, could no longer reach this
  // class's PostNcDestroy, which clears the owner's slot.
  if (IsWindow()) DestroyWindow();
}

bool VhCWTViewPropertyDlg::Open(VhCBase3DView* view, VhCWTViewPropertyDlg** owner_slot) {
  m_ownerSlot = owner_slot;
  if (owner_slot == nullptr) return false;
  // Must come before the window is created, since OnInitDialog takes the name and the angle from
  // the edited object.
  SetEditedObject(view, true);
  if (!CreateModeless(kTemplate, nullptr)) {
    *owner_slot = nullptr;
    m_ownerSlot = nullptr;
    return false;
  }
  // Centred on the scene window that shows the view.
  auto* scene_view = dynamic_cast<VhCScenoramaView*>(view);
  kt::ui::Window* frame = scene_view != nullptr ? scene_view->GetChildFrame() : nullptr;
  if (frame != nullptr && frame != this) {
    const kt::ui::Rect area = frame->GetWindowRect();
    const kt::ui::Rect own = GetWindowRect();
    // Drops an odd pixel: a width of 301 counts as 300, so in an area 800 wide the dialog starts
    // 250 from the left edge.
    const int width = own.Width() / 2 * 2;
    const int height = own.Height() / 2 * 2;
    const int x = area.left + (area.Width() - width) / 2;
    const int y = area.top + (area.Height() - height) / 2;
    SetWindowPos(0, x, y, 0, 0, kt::ui::SWP_NOSIZE | kt::ui::SWP_NOZORDER);
  }
  ShowWindow(kt::ui::SW_SHOW);
  return true;
}

void VhCWTViewPropertyDlg::CloseIfOpen() {
  if (m_ownerSlot == nullptr || *m_ownerSlot != this || !IsWindow()) return;
  // Edits since the last Apply are dropped, as the snapshot's angle goes back to the view before
  // the window is destroyed.
  GetDataObject()->WriteTo(GetEditedObject());
  DestroyWindow();
}

bool VhCWTViewPropertyDlg::OnInitDialog() {
  VhCTabPropertyDialog::OnInitDialog();
  std::unique_ptr<VhCAbstractPage> page = std::make_unique<VhCProjectionPage>(this);
  AddPage(VhCProjectionPage::kTemplate, page, "&Projection");
  if (VhCBase3DView* view = GetView()) SetDlgItemText(kNameEdit, view->GetName());
  SelectPage(VhCProjectionPage::kTemplate);
  return true;
}

void VhCWTViewPropertyDlg::OnApply() {
  // The view already has the typed angle, so Apply moves the point of return. Opened at 45, set to
  // 50, applied, then set to 55, a revert gives 50.
  GetDataObject()->ReadFrom(GetEditedObject());
  if (VhCBase3DView* view = GetView()) view->SetName(GetDlgItemText(kNameEdit));
}

void VhCWTViewPropertyDlg::OnRevert() { GetDataObject()->WriteTo(GetEditedObject()); }

void VhCWTViewPropertyDlg::OnOK() {
  if (!Apply()) return;
  EndDialog(kt::ui::IDOK);
  // The name has to be read while its edit control still exists, before DestroyWindow.
  if (VhCBase3DView* view = GetView()) view->SetName(GetDlgItemText(kNameEdit));
  DestroyWindow();
}

void VhCWTViewPropertyDlg::PostNcDestroy() {
  VhCTabPropertyDialog::PostNcDestroy();
  // The owner forgets the dialog; it releases the object later, outside the dialog's handlers.
  if (m_ownerSlot != nullptr && *m_ownerSlot == this) *m_ownerSlot = nullptr;
  m_ownerSlot = nullptr;
}
