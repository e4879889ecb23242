/*
 * Substitutes a value into format strings and keeps dialog controls anchored while the dialog is
 * resized. The resize helper records the client size on Attach and a rectangle for each control on
 * Add, then OnSize places controls from those records. Attach must therefore come first, and it
 * drops earlier entries.
 */
#include "kt/ui/dialog_helpers.h"

#include <algorithm>

namespace kt::ui {

// Inserted text is not scanned again, so a "%1" inside value stays literal. Only the two
// characters match: "%10" becomes value followed by "0", and a lone "%" is copied.
std::string AfxFormatString1(const std::string& format, const std::string& value) {
  std::string text;
  text.reserve(format.size() + value.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '1') {
      text += value;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void VHCDialogResizeHelper::Attach(Window* dialog) {
  m_dialog = dialog;
  m_entries.clear();
  m_gripper = 0;
  if (dialog != nullptr && dialog->IsWindow()) {
    const Rect client = dialog->GetClientRect();
    m_base = {client.Width(), client.Height()};
  }
}

bool VHCDialogResizeHelper::Add(std::uint32_t control_id, std::uint32_t flags) {
  if (m_dialog == nullptr) return false;
  const Window* control = m_dialog->GetDlgItem(control_id);
  if (control == nullptr) return false;
  // Adding a control again changes its flags but keeps the rectangle first recorded.
  for (Entry& entry : m_entries) {
    if (entry.id == control_id) {
      entry.flags = flags;
      return true;
    }
  }
  m_entries.push_back({control_id, flags, control->GetRectInParent()});
  return true;
}

bool VHCDialogResizeHelper::AddGripper() {
  if (m_dialog == nullptr || !m_dialog->IsWindow()) return false;
  if (m_gripper != 0 && Window::FromHandle(m_gripper) != nullptr) return true;
  const Rect rect{m_base.cx - kGripperSize, m_base.cy - kGripperSize, m_base.cx, m_base.cy};
  Window* gripper = CreateWindowOfClass("ScrollBar", "", WS_CHILD | WS_VISIBLE, rect,
                                        m_dialog->GetHandle(), kGripperId);
  if (gripper == nullptr) return false;
  m_gripper = gripper->GetHandle();
  m_entries.push_back({kGripperId, kMoveXY, rect});
  return true;
}

void VHCDialogResizeHelper::OnSize(int width, int height) {
  if (m_dialog == nullptr || !m_dialog->IsWindow()) return;
  // Offsets are measured from the attached size, not the previous one, so repeated resizing builds
  // up no drift. With base width 300, width 360 gives dx 60, while 250 gives 0.
  const int dx = std::max(0, width - m_base.cx);
  const int dy = std::max(0, height - m_base.cy);
  for (const Entry& entry : m_entries) {
    Window* control = m_dialog->GetDlgItem(entry.id);
    if (control == nullptr) continue;
    Rect rect = entry.base;
    if ((entry.flags & (kMoveXY | kMoveX)) != 0) {
      rect.left += dx;
      rect.right += dx;
    }
    if ((entry.flags & (kMoveXY | kMoveY)) != 0) {
      rect.top += dy;
      rect.bottom += dy;
    }
    if ((entry.flags & kSizeX) != 0) rect.right += dx;
    if ((entry.flags & kSizeY) != 0) rect.bottom += dy;
    if (!(rect == control->GetRectInParent())) control->MoveWindow(rect);
  }
}

std::uint32_t VHCDialogResizeHelper::GetFlags(std::uint32_t control_id) const {
  for (const Entry& entry : m_entries) {
    if (entry.id == control_id) return entry.flags;
  }
  return 0;
}

}  // namespace kt::ui
