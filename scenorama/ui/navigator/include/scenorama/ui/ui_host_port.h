// What the windows of the component (navigator, views, dialogs) and the layers above them need
// of the application beyond the services every layer has (scene_ports.h, routing_ports.h): the
// scene window's frames and documents, the scene editing state, the running track selection,
// the host's keyboard context and the experiment information object of the wizards. The
// application implements it and installs it when it is made; while none is installed, the
// defaults below answer (no frames, no documents, no editing).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/ui/types.h"
#include "scenorama/scene/scene_ports.h"

class VhCScenoramaDocument;
namespace kt::kernel {
class VHCComponentBaseApp;
}
namespace kt::ui {
class FrameWindow;
class Window;
}  // namespace kt::ui

namespace scenorama::ui {

class UiHostPort {
 public:
  virtual ~UiHostPort() = default;
  // The documents of the scene document template, oldest first.
  virtual std::vector<VhCScenoramaDocument*> GetSceneDocuments() { return {}; }
  // The active child frame of the scene window (null: none).
  virtual kt::ui::FrameWindow* GetActiveChildFrame() { return nullptr; }
  // True while the host's scene editing mode is on.
  virtual bool IsSceneEditingActive() { return false; }
  // The host hears whether a running track is selected in the navigator.
  virtual void UpdateRunningTrackSelectionState() {}
  // The host's keyboard context of the component (null before it was made).
  virtual kt::com::ComPtr<IUnknown> GetKeyboardContext() { return {}; }
  // The application as the host's kernel sees it (help, main window, keyboard manager; null
  // while none is installed).
  virtual kt::kernel::VHCComponentBaseApp* GetKernelApp() { return nullptr; }
  // The default observers' settings of the application's experiment information (none while
  // the application holds no such object).
  virtual std::optional<scenorama::scene::ExperimentInfo> GetExperimentInfo() {
    return std::nullopt;
  }
  // "Create Default Observers": runs the host's wizard over the application's experiment
  // information (the held object, else a new one) with its create flag set; on Finish
  // `finished` runs while the object is still held. On every path the flag is cleared and the
  // application lets the object go; a failure of the host's wizard is logged.
  virtual void RunDefaultObserverWizard(const std::function<void()>& /*finished*/) {}
};

// The installed port (not owned), else one of defaults.
UiHostPort& GetUiHost();
void SetUiHost(UiHostPort* host);

// The host's help topic for a window of the component (nothing while no application is
// installed).
void DisplayHelp(std::uint32_t topic, kt::ui::Handle window);
// The host's main window (null while none exists or no application is installed).
kt::ui::Window* GetHostMainWindow();

}  // namespace scenorama::ui
