/*
 * Connects the data path to the application and the scene by registering factories, sinks and
 * runners, and disconnects it by clearing them again. The adapters keep no controller pointer but
 * look it up through the application services at each use, so they cope with a controller that
 * comes or goes. A document's receiver joins the controller when it is constructed and leaves it
 * when destroyed, taking the track manager along.
 */
#include "scenorama/routing/install.h"

#include <memory>

#include "scenorama/render/video_export.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/component_ports.h"
#include "scenorama/routing/customize_sheet.h"
#include "scenorama/routing/data_windows.h"
#include "scenorama/routing/motion_data_selector.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/simulation_data_receiver.h"
#include "scenorama/routing/track_manager.h"
#include "scenorama/routing/video_export.h"
#include "scenorama/scene/scene_ports.h"

namespace scenorama::routing {

namespace {

// Null when there is no controller or when it is of another class; each caller has to test for
// that.
VhCSimulationDataController* ApplicationController() {
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

// The document's receiver: registered with the controller while both exist.
// The document's track manager lives as long as the receiver: made for the document's scene,
// deleted before the scene goes.
class DocumentReceiver final : public SceneReceiverPort {
 public:
  explicit DocumentReceiver(VhCScenoramaDocument* document) {
    // Registration is tried only here: a receiver made while there is no controller is not added
    // later.
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->AddReceiver(&receiver_);
      // A document without a scene still gets its receiver registered, but no track manager.
      if (scene::GetDocumentScene(document) != nullptr) {
        controller->CreateTrackManager(document);
      }
    }
  }
  ~DocumentReceiver() override {
    if (VhCSimulationDataController* controller = ApplicationController()) {
      // The controller was given the address of receiver_, so it has to be removed here, in the
      // destructor body, before the member itself is destroyed.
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
    // Index 0 asks for the first active point; without a controller the name is empty.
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
    // Without a controller both lists stay just as the caller passed them.
    if (VhCSimulationDataController* controller = ApplicationController()) {
      controller->GetInstrumentNamesAndUnits(names, units, 0);
    }
  }
};

}  // namespace

void InstallDataPath() {
  // Static because the scene is handed a plain pointer to it, which has to stay valid after this
  // function returns.
  static ControllerDataSource data_source;
  scene::SetSceneDataSource(&data_source);
  // Each call of a factory makes a new object and passes its ownership to the caller.
  SetDataControllerFactory([] { return std::make_unique<VhCSimulationDataController>(); });
  SetSceneReceiverFactory(
      [](VhCScenoramaDocument* document) { return std::make_unique<DocumentReceiver>(document); });
  SetTrackManagerFactory([](VhCScenoramaDocument* document,
                            std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point,
                            std::int32_t max_track_frames) -> std::unique_ptr<TrackManagerPort> {
    // The point is moved on, so the track manager takes over its ownership.
    return std::make_unique<VhCTrackManager>(document, std::move(point), max_track_frames);
  });
  InstallVideoExport();
  // The data path's windows in the application's panes; the selector shows the active point's
  // streams; bodies are dragged from the navigator tree (which takes the drops of streams and
  // bodies through the data path's drop target, VhCMotionDataDropTarget).
  SetDataWindowsFactory(MakeDataWindows);
  SetStreamNamesSink([](const std::vector<std::string>& bodies,
                        const std::vector<std::string>& instruments,
                        const std::vector<std::string>& units) {
    scenorama::routing::GetAppServices().FillMotionDataSelector(bodies, instruments, units);
  });
  // The lambda drops the drop effect that StartMovableToTrackDrag returns.
  scene::SetMovableDragStarter(
      [](const std::string& body_name) { StartMovableToTrackDrag(body_name); });
  SetCustomizeSheetRunner([] {
    // The controller is looked up when the sheet is asked for, not at installation; without one,
    // no sheet opens.
    if (VhCSimulationDataController* controller = ApplicationController()) {
      ShowCustomizeSheet(controller->GetRouter());
    }
  });
}

// Clears the hooks only: objects the factories have already made stay with their owners.
void UninstallDataPath() {
  scene::SetSceneDataSource(nullptr);
  SetDataControllerFactory({});
  SetSceneReceiverFactory({});
  SetTrackManagerFactory({});
  // The services and the runner of the video export are cleared one by one, while installation
  // makes the single call InstallVideoExport.
  scenorama::render::SetVideoExportServices(nullptr);
  SetVideoExportRunner({});
  SetDataWindowsFactory({});
  SetStreamNamesSink({});
  scene::SetMovableDragStarter({});
  SetCustomizeSheetRunner({});
}

}  // namespace scenorama::routing
