/*
 * Holds what the property dialogs share: a tabbed dialog base with help, closing and a link to its
 * menu item, and a page base for numeric edits. Closing destroys the window, and TellItemClosed is
 * there for a derived dialog to call once it is gone. Pages register their edits through
 * SetUpNumericEdit, read them through ValidValue and EditsValid, and have their error handling
 * switched off when the page window is destroyed.
 */
#include "scenorama/ui/dialogs/dialog_common.h"

#include "kt/kernel/kernel.h"
#include "kt/res/chain.h"
#include "kt/ui/resources.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/ui/navigator_item.h"

using kt::ui::LResult;

namespace scenorama::ui::dialogs {

// Copies the colour out of the record that the message parameter points to, so the result stays
// usable after the message. A zero parameter gives no colour.
std::optional<WellColor> ColorOfWellRecord(kt::ui::LParam lparam) {
  if (lparam == 0) return std::nullopt;
  const auto* record = reinterpret_cast<const kt::ui::ColorWellRecord*>(lparam);
  return WellColor{kt::ui::RedOf(record->color), kt::ui::GreenOf(record->color),
                   kt::ui::BlueOf(record->color)};
}

}  // namespace scenorama::ui::dialogs

// ---- VhCTabPropertyDialog ----------------------------------------------------------------------

VhCTabPropertyDialog::VhCTabPropertyDialog(const Ids& ids, kt::ui::Window* parent)
    : VhCAbstractTabPageManager(ids.tab_control, kt::ui::IDCANCEL, ids.apply_command,
                                ids.page_area, ids.template_id, parent),
      m_helpCommand(ids.help_command) {}

void VhCTabPropertyDialog::ShowHelp() {
  if (auto* app = scenorama::routing::GetAppServices().GetComponentApp()) {
    app->DisplayHelp(GetTemplateId(), GetHandle());
  }
}

void VhCTabPropertyDialog::OnPageShown(std::uint32_t, bool) {
  Invalidate(true);
  UpdateWindow();
}

bool VhCTabPropertyDialog::OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) {
  // A high word of 0 means a button click or menu choice; other notices from the same control go
  // to the base class.
  if (kt::ui::HiWord(wparam) == 0 && kt::ui::LoWord(wparam) == m_helpCommand) {
    ShowHelp();
    return true;
  }
  return VhCAbstractTabPageManager::OnCommand(wparam, lparam);
}

void VhCTabPropertyDialog::TellItemClosed() {
  // The member is cleared before the call, so a nested call finds no item, and nothing here
  // touches the dialog after the item may have deleted it.
  VhCContextMenuItem* item = m_item;
  m_item = nullptr;
  if (item != nullptr) item->ClosePropertiesDialog();
}

// For owners and destructors that are already closing the dialog: without an item, TellItemClosed
// does nothing.
void VhCTabPropertyDialog::DestroyWindowWithoutItem() {
  m_item = nullptr;
  if (IsWindow()) DestroyWindow();
}

void VhCTabPropertyDialog::OnOK() {
  // A refused apply leaves the dialog open with the user's input.
  if (!CanApply() || !Apply()) return;
  EndDialog(kt::ui::IDOK);
  DestroyWindow();
}

void VhCTabPropertyDialog::OnCancel() {
  EndDialog(kt::ui::IDCANCEL);
  DestroyWindow();
}

const kt::ui::MessageMap& VhCTabPropertyDialog::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&VhCAbstractTabPageManager::GetMessageMap())
          .On(kt::ui::WM_HELP, &VhCTabPropertyDialog::OnHelp);
  return map;
}

LResult VhCTabPropertyDialog::OnHelp(const kt::ui::Message&) {
  ShowHelp();
  return 1;
}

// ---- VhCNumericEditPage ------------------------------------------------------------------------

const kt::ui::MessageMap& VhCNumericEditPage::GetMessageMap() const {
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&VhCAbstractPage::GetMessageMap())
                                            .On(kt::ui::WM_DESTROY, &VhCNumericEditPage::OnDestroy);
  return map;
}

bool VhCNumericEditPage::SetUpNumericEdit(std::uint32_t id, kt::ui::VHCDoubleEdit& edit,
                                          double min, double max, const char* format,
                                          double step) {
  // An edit that is already attached is set up again without subclassing. If attaching fails, the
  // edit is not registered, so OnDestroy will not touch it.
  if (!edit.IsWindow() && !SubclassDlgItem(id, edit)) return false;
  edit.EnableErrorHandling(true, GetHandle());
  edit.SetRange(min, max);
  edit.SetFormat(format);
  edit.SetStep(step);
  edit.SetAutoStep(false);
  edit.SetSpinAcceleration(true);
  m_edits.push_back(&edit);
  return true;
}

bool VhCNumericEditPage::EditsValid(std::initializer_list<kt::ui::VHCDoubleEdit*> edits) {
  for (kt::ui::VHCDoubleEdit* edit : edits) {
    // Edits without a window are passed over, so a page that was never shown does not block an
    // apply. The check stops at the first error.
    if (edit != nullptr && edit->IsWindow() && edit->HasError(true)) return false;
  }
  return true;
}

std::optional<double> VhCNumericEditPage::ValidValue(kt::ui::VHCDoubleEdit& edit) {
  if (!edit.IsWindow() || edit.HasError(false)) return std::nullopt;
  return edit.GetValueChecked();
}

void VhCNumericEditPage::ShowValue(kt::ui::VHCDoubleEdit& edit, double value) {
  // The former flag is restored instead of cleared, so a call made during OnInitDialog does not
  // end the page's own updating phase early.
  const bool updating = m_updating;
  m_updating = true;
  edit.SetValue(value);
  m_updating = updating;
}

LResult VhCNumericEditPage::OnDestroy(const kt::ui::Message&) {
  // Error handling was pointed at this page's window, so it is switched off before that window
  // goes. Clearing the list lets a later initialisation register the edits afresh.
  for (kt::ui::VHCDoubleEdit* edit : m_edits) edit->EnableErrorHandling(false);
  m_edits.clear();
  return Default();
}
