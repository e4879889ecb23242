// The data path's windows as the application shows them in its panes.
#include "scenorama/routing/data_windows.h"

#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/routing/motion_diagnostics.h"
#include "scenorama/routing/motion_player.h"
#include "scenorama/routing/simulation_data_controller.h"

namespace scenorama::routing {

namespace {

// Owns the three windows as members: the pointers it returns are borrowed and end with this
// object.
class DataWindows final : public DataWindowsPort {
 public:
  kt::ui::Window* CreateMotionPlayer(kt::ui::Window* parent) override {
    // The window is created on the first call only. While it exists, later calls return the same
    // one and ignore their parent argument; a failed creation returns null and the next call tries
    // again.
    if (!player_.IsWindow() && !player_.CreateModeless(parent)) return nullptr;
    return &player_;
  }
  kt::ui::Window* CreateDataStreamSelector(kt::ui::Handle parent, const kt::ui::Rect& rect,
                                           std::uint32_t style, std::uint32_t id) override {
    if (!selector_.IsWindow() && !selector_.Create("", style, rect, parent, id)) return nullptr;
    return &selector_;
  }
  kt::ui::Window* CreateMotionDiagnostics(kt::ui::Window* parent) override {
    if (!diagnostics_.IsWindow() && !diagnostics_.CreateModeless(parent)) return nullptr;
    return &diagnostics_;
  }
  void ConnectToController(DataControllerPort* port) override {
    // A null port, or one of another class, becomes a null controller, and both dialogs receive
    // that null. The selector takes no part here: it gets its names through
    // FillMotionDataSelector.
    auto* controller = dynamic_cast<VhCSimulationDataController*>(port);
    player_.ConnectToController(controller);
    diagnostics_.ConnectToController(controller);
  }
  void FillMotionDataSelector(const std::vector<std::string>& bodies,
                              const std::vector<std::string>& instruments,
                              const std::vector<std::string>& units) override {
    // Names that arrive before the selector window exists are dropped, not kept for later.
    if (selector_.IsWindow()) selector_.FillStreams(bodies, instruments, units);
  }

 private:
  VhCSimulationDataControllerDialog player_;
  VhCMotionDataSelector selector_;
  VhCSimulationDataDiagnosticDialog diagnostics_;
};

}  // namespace

std::unique_ptr<DataWindowsPort> MakeDataWindows() { return std::make_unique<DataWindows>(); }

}  // namespace scenorama::routing
