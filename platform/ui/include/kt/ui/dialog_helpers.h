// Helpers of the in-house dialog library that dialogs of the system use besides the class
// library: the "%1" formatter and the resize helper that keeps a resizable dialog's controls in
// place (anchored to the edges they follow) and gives it a size gripper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

// The text with every "%1" replaced by the value (the class library's one-argument formatter).
std::string AfxFormatString1(const std::string& format, const std::string& value);

// Keeps a dialog's controls laid out while the dialog is resized. Each control is registered
// with anchor flags; when the dialog's client area grows by (dx, dy) from the size it had at
// Attach, a control
//   kMoveXY (0x01)  moves by (dx, dy): it keeps its distance to the right and bottom edges;
//   kSizeX  (0x02)  grows by dx: its right edge follows the dialog's right edge;
//   kMoveX  (0x04)  moves by dx only;
//   kMoveY  (0x08)  moves by dy only;
//   kSizeY  (0x20)  grows by dy: its bottom edge follows the dialog's bottom edge.
// Flags combine (0x22 = grows with the dialog in both directions). The dialog never lays its
// controls out smaller than at Attach: a client area below that size counts as that size.
// The gripper is a small child window in the bottom-right corner that moves with it.
class VHCDialogResizeHelper {
 public:
  static constexpr std::uint32_t kMoveXY = 0x01;
  static constexpr std::uint32_t kSizeX = 0x02;
  static constexpr std::uint32_t kMoveX = 0x04;
  static constexpr std::uint32_t kMoveY = 0x08;
  static constexpr std::uint32_t kSizeY = 0x20;
  // The gripper's id and size (pixels).
  static constexpr std::uint32_t kGripperId = 0x7FF0;
  static constexpr int kGripperSize = 12;

  // Remembers the dialog and its current client size as the layout's base.
  void Attach(Window* dialog);
  // Registers a control of the dialog by id; false when the dialog has no such control.
  bool Add(std::uint32_t control_id, std::uint32_t flags);
  // Creates the gripper in the bottom-right corner (once); false without a dialog window.
  bool AddGripper();
  // Lays the registered controls out for the dialog's client size (called from WM_SIZE).
  void OnSize(int width, int height);
  // The registered flags of a control (0 when not registered).
  std::uint32_t GetFlags(std::uint32_t control_id) const;
  Window* GetGripper() const { return Window::FromHandle(m_gripper); }

 private:
  struct Entry {
    std::uint32_t id;
    std::uint32_t flags;
    Rect base;
  };
  Window* m_dialog = nullptr;
  Size m_base{0, 0};
  std::vector<Entry> m_entries;
  Handle m_gripper = 0;
};

}  // namespace kt::ui
