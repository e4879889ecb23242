/*
 * Keeps the host's table of key strokes and posts the command of a stroke that matches. One static
 * table serves the whole process: AddAccelerator fills it, and the manager's TranslateKey searches
 * it at each key. GetHostKeyboardManager hands out this manager unless SetHostKeyboardManager has
 * put another in its place.
 */
#include "kt/kernel/keyboard_manager.h"

#include <algorithm>
#include <string>

#include "kt/com/object.h"
#include "kt/host/call_log.h"
#include "kt/kernel/host_frame.h"
#include "kt/res/resources.h"
#include "kt/ui/window.h"

// The keyboard manager's modifier mask is the one accelerator resources are written in.
static_assert(kKeyModifierShift == kt::res::kAcceleratorShift &&
              kKeyModifierControl == kt::res::kAcceleratorControl &&
              kKeyModifierAlt == kt::res::kAcceleratorAlt);

namespace kt::kernel {
namespace {

std::vector<Accelerator>& Table() {
  static std::vector<Accelerator> table;
  return table;
}

// The host's own manager: looks the stroke up in the table and posts the command.
class HostKeyboardManager final
    : public kt::com::Object<HostKeyboardManager, IWFAcceleratorTranslator> {
 public:
  HRESULT TranslateKey(std::uint32_t virtual_key, std::uint32_t modifiers,
                       IUnknown* /*keyboard_context*/) override {
    kt::host::RecordHostCall("KeyboardManager.TranslateKey " + std::to_string(virtual_key) + " " +
                             std::to_string(modifiers));
    for (const Accelerator& entry : Table()) {
      // The modifiers must match exactly: an entry for Ctrl+1 does not answer Ctrl+Shift+1.
      if (entry.virtual_key != virtual_key || entry.modifiers != modifiers) continue;
      const kt::ui::Handle main = HostFrame::Instance().MainWindowHandle();
      if (main == 0) return S_FALSE;
      // The command is posted, not sent, so its handler runs after the key has been dealt with.
      // S_FALSE tells the caller that the key was not used.
      kt::ui::PostMessage(main, kt::ui::WM_COMMAND, entry.command, 0);
      return S_OK;
    }
    return S_FALSE;
  }
};

kt::com::ComPtr<IUnknown>& Replacement() {
  static kt::com::ComPtr<IUnknown> replacement;
  return replacement;
}

}  // namespace

kt::com::ComPtr<IUnknown> GetHostKeyboardManager() {
  // A replacement wins while it is set; an empty pointer brings the built-in manager back.
  if (Replacement()) return Replacement();
  static kt::com::ComPtr<HostKeyboardManager> manager = HostKeyboardManager::Create();
  return kt::com::ComPtr<IUnknown>(static_cast<IWFAcceleratorTranslator*>(manager.Get()));
}

void SetHostKeyboardManager(kt::com::ComPtr<IUnknown> manager) {
  Replacement() = std::move(manager);
}

void AddAccelerator(std::uint32_t virtual_key, std::uint32_t modifiers, std::uint32_t command) {
  std::vector<Accelerator>& table = Table();
  const auto same = [&](const Accelerator& a) {
    return a.virtual_key == virtual_key && a.modifiers == modifiers;
  };
  // Removing the old entry first keeps one command per stroke, so the latest call wins.
  table.erase(std::remove_if(table.begin(), table.end(), same), table.end());
  table.push_back({virtual_key, modifiers, command});
}

// Returns a copy, so callers can go through it while the table changes.
std::vector<Accelerator> GetAccelerators() { return Table(); }

void ClearAccelerators() { Table().clear(); }

std::vector<Accelerator> DefaultAccelerators() {
  // Alt+F4 closes the program, as the window manager's close would.
  return {{kVirtualKeyF4, kKeyModifierAlt, kCommandAppExit}};
}

void InstallDefaultAccelerators() {
  for (const Accelerator& entry : DefaultAccelerators()) {
    AddAccelerator(entry.virtual_key, entry.modifiers, entry.command);
  }
}

}  // namespace kt::kernel
