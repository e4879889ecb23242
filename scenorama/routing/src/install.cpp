#include "scenorama/routing/install.h"

#include <memory>

#include "scenorama/routing/customize_sheet.h"
#include "scenorama/routing/data_windows.h"
#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/simulation_data_receiver.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/routing/video_export.h"
#include "scenorama/shell/document.h"
#include "scenorama/ui/navigator_install.h"
#include "scenorama/ui/track_items.h"
#include "scenorama/shell/app.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/shell/ports.h"

namespace scenorama::routing {

namespace {

VhCSimulationDataController* ApplicationController() {
  return dynamic_cast<VhCSimulationDataController*>(
      GetScenoramaApp().GetSimulationDataController());
}

// The document's receiver: registered with the controller while both exist.
// The document's track manager lives as long as the receiver: made for the document's scene,
// deleted before the scene goes.
class DocumentReceiver final : public shell::SceneReceiverPort {
 public:
  explicit DocumentReceiver(VhCScenoramaDocument* document) {
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->AddReceiver(&receiver_);
      if (document != nullptr && document->GetScene() != nullptr) {
        controller->CreateTrackManager(document);
      }
    }
  }
  ~DocumentReceiver() override {
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->RemoveReceiver(&receiver_);
      controller->DeleteTrackManager();
    }
  }

 private:
  VhCSimulationDataReceiver receiver_;
};

// The application's controller as the scene's bodies ask it for the active point's streams.
class ControllerDataSource final : public scene::SceneDataSource {
 public:
  std::string GetFirstActiveDataPointName() const override {
    VhCSimulationDataController* controller = ApplicationController();
    return controller != nullptr ? controller->GetActiveDataPointName(0) : std::string();
  }
  std::vector<std::string> GetActiveBodyNames() const override {
    std::vector<std::string> names;
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->GetCurrentBodyNames(names);
    }
    return names;
  }
  std::vector<std::string> GetActiveInstrumentNames() const override {
    std::vector<std::string> names;
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->GetInstrumentNames(names, 0);
    }
    return names;
  }
  void GetActiveInstrumentNamesAndUnits(std::vector<std::string>& names,
                                        std::vector<std::string>& units) const override {
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->GetInstrumentNamesAndUnits(names, units, 0);
    }
  }
};

}  // namespace

void InstallDataPath() {
  static ControllerDataSource data_source;
  scene::SetSceneDataSource(&data_source);
  shell::SetDataControllerFactory(
      [] { return std::make_unique<VhCSimulationDataController>(); });
  shell::SetSceneReceiverFactory([](VhCScenoramaDocument* document) {
    return std::make_unique<DocumentReceiver>(document);
  });
  SetTrackManagerFactory([](VhCScenoramaDocument* document,
                            std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point,
                            std::int32_t max_track_frames) -> std::unique_ptr<TrackManagerPort> {
    return std::make_unique<VhCTrackManager>(document, std::move(point), max_track_frames);
  });
  // The host hears whether a track's item is selected while the data runs.
  ui::SetTrackItemTest([](const VhCKinetraNavigatorItem* item) {
    return dynamic_cast<const VhCTrackNavigatorItem*>(item) != nullptr;
  });
  InstallVideoExport();
  // The data path's windows in the application's panes; the selector shows the active point's
  // streams; the navigator tree takes drops of streams and bodies; bodies are dragged from it.
  shell::SetDataWindowsFactory(MakeDataWindows);
  SetStreamNamesSink([](const std::vector<std::string>& bodies,
                        const std::vector<std::string>& instruments,
                        const std::vector<std::string>& units) {
    GetScenoramaApp().FillMotionDataSelector(bodies, instruments, units);
  });
  ui::SetNavigatorDropTargetFactory(
      []() -> std::unique_ptr<kt::ui::DropTarget> { return std::make_unique<VhCMotionDataDropTarget>(); });
  scene::SetMovableDragStarter(
      [](const std::string& body_name) { StartMovableToTrackDrag(body_name); });
  SetCustomizeSheetRunner([] {
    if (VhCSimulationDataController* controller = ApplicationController()) {
      ShowCustomizeSheet(controller->GetRouter());
    }
  });
}

}  // namespace scenorama::routing
