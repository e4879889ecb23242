// The stand-in host's keyboard manager: the accelerator table of the host's main window. A
// component offers a key stroke of its windows (the virtual key, the modifiers held and its
// keyboard context); a stroke that the table knows becomes the table's command, posted to the
// host's main window as WM_COMMAND, and the manager answers S_OK so that the component drops the
// key. Any other stroke is answered S_FALSE and the component handles the key itself.
#pragma once

#include <cstdint>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/ptr.h"

// The modifier mask of a key stroke.
inline constexpr std::uint32_t kKeyModifierShift = 0x04;
inline constexpr std::uint32_t kKeyModifierControl = 0x08;
inline constexpr std::uint32_t kKeyModifierAlt = 0x10;

// The accelerator interface of the host's keyboard manager.
struct IWFAcceleratorTranslator : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{FA9D1C23-23BA-357F-A42D-25299AF94D15}");

  // S_OK when the stroke (virtual key, modifier mask) is an accelerator: its command was posted
  // to the main window. S_FALSE otherwise.
  virtual HRESULT TranslateKey(std::uint32_t virtual_key, std::uint32_t modifiers,
                               IUnknown* keyboard_context) = 0;
};

namespace kt::kernel {

struct Accelerator {
  std::uint32_t virtual_key = 0;
  std::uint32_t modifiers = 0;
  std::uint32_t command = 0;
};

// The host's keyboard manager (process-wide, made on first use), or the replacement installed
// with SetHostKeyboardManager.
kt::com::ComPtr<IUnknown> GetHostKeyboardManager();
// Installs a replacement (a test's failing manager); null restores the host's own.
void SetHostKeyboardManager(kt::com::ComPtr<IUnknown> manager);

// The host manager's accelerator table: a later entry for the same stroke replaces the earlier.
void AddAccelerator(std::uint32_t virtual_key, std::uint32_t modifiers, std::uint32_t command);
std::vector<Accelerator> GetAccelerators();
void ClearAccelerators();

// The stand-in host's own accelerators (kinetra installs them at start):
//   Alt+F4  close the program (ID_APP_EXIT: the main window asks to close, as WM_CLOSE does)
// A component adds its own from an accelerator table of its resources
// (VHCComponentBaseApp::AddAcceleratorResource).
std::vector<Accelerator> DefaultAccelerators();
inline constexpr std::uint32_t kVirtualKeyF4 = 0x73;
inline constexpr std::uint32_t kCommandAppExit = 57665;  // ID_APP_EXIT
void InstallDefaultAccelerators();

}  // namespace kt::kernel
