/*
 * Keeps the connection points between the scene and the program around it in one process-wide
 * record, reached through GetPorts. Setters store a pointer or a callable there, and the scene's
 * calls go through whatever is stored at that moment. With nothing installed a call does no work
 * or gives null, false or an empty result, so the scene also runs without its surroundings. The
 * host port differs: a default object answers when none is set.
 */
#include "scenorama/scene/scene_ports.h"

#include "scenorama/render/render_services.h"

namespace scenorama::scene {

namespace {
struct Ports {
  // Plain pointers in this record are borrowed: nothing here deletes them, so an owner clears its
  // port before the object goes.
  SceneDataSource* data_source = nullptr;
  SceneTrackManager* track_manager = nullptr;
  SceneInstrumentsProvider instruments;
  SceneInstrumentsFactory instruments_factory;
  // Used only while no instruments provider is set; the order is that of registration.
  std::vector<SceneInstruments*> collections;
  std::function<VhC3DObserver*()> current_view_observer;
  std::function<std::optional<ExperimentInfo>()> experiment_info;
  std::function<void(const std::string&)> drag;
  ObserverDialog observer_dialog;
  ObserverReassigner reassigner;
  SceneFactory scene_factory;
  SceneDocumentPort* document = nullptr;
  SceneHostPort* host = nullptr;
};
Ports& GetPorts() {
  // Allocated once and never deleted, so that no destructor runs at exit and static objects may
  // still call in here while they are torn down.
  static auto* ports = new Ports;
  return *ports;
}
}  // namespace

void SetSceneDataSource(SceneDataSource* source) { GetPorts().data_source = source; }
SceneDataSource* GetSceneDataSource() { return GetPorts().data_source; }

void SetSceneTrackManager(SceneTrackManager* manager) { GetPorts().track_manager = manager; }
SceneTrackManager* GetSceneTrackManager() { return GetPorts().track_manager; }

void SetSceneInstrumentsProvider(SceneInstrumentsProvider provider) {
  GetPorts().instruments = std::move(provider);
}
// An installed provider answers alone and the registered collections are then not asked. Otherwise
// their attachable instruments are strung together in registration order.
std::vector<SceneInstrument*> GetSceneInstruments() {
  if (GetPorts().instruments) return GetPorts().instruments();
  std::vector<SceneInstrument*> all;
  for (SceneInstruments* collection : GetPorts().collections) {
    for (SceneInstrument* instrument : collection->GetAttachableInstruments()) {
      all.push_back(instrument);
    }
  }
  return all;
}

void SetSceneInstrumentsFactory(SceneInstrumentsFactory factory) {
  GetPorts().instruments_factory = std::move(factory);
}
bool IsSceneInstrumentsFactoryInstalled() {
  return static_cast<bool>(GetPorts().instruments_factory);
}
SceneInstruments* CreateSceneInstruments(VhCScene3D& scene) {
  return GetPorts().instruments_factory ? GetPorts().instruments_factory(scene) : nullptr;
}
// Null is dropped, but a collection registered twice is kept twice and its instruments are then
// listed twice.
void RegisterSceneInstruments(SceneInstruments* instruments) {
  if (instruments != nullptr) GetPorts().collections.push_back(instruments);
}
// Removes every entry equal to the pointer, so one call also undoes a double registration; an
// unknown pointer changes nothing.
void UnregisterSceneInstruments(SceneInstruments* instruments) {
  std::erase(GetPorts().collections, instruments);
}
void ForgetObserverInInstruments(VhC3DObserver* observer) {
  // A copy: forgetting may not change the list, but stays safe when it does.
  const std::vector<SceneInstruments*> collections = GetPorts().collections;
  for (SceneInstruments* collection : collections) collection->ForgetObserver(observer);
}

void SetCurrentViewObserverProvider(std::function<VhC3DObserver*()> provider) {
  GetPorts().current_view_observer = std::move(provider);
}
// Tells a missing provider from one that is installed but has no observer at present;
// GetCurrentViewObserver gives null for both.
bool IsCurrentViewObserverProviderInstalled() {
  return static_cast<bool>(GetPorts().current_view_observer);
}
VhC3DObserver* GetCurrentViewObserver() {
  return GetPorts().current_view_observer ? GetPorts().current_view_observer() : nullptr;
}

void SetExperimentInfoProvider(std::function<std::optional<ExperimentInfo>()> provider) {
  GetPorts().experiment_info = std::move(provider);
}
bool IsExperimentInfoProviderInstalled() { return static_cast<bool>(GetPorts().experiment_info); }
std::optional<ExperimentInfo> GetExperimentInfo() {
  return GetPorts().experiment_info ? GetPorts().experiment_info() : std::nullopt;
}

void SetMovableDragStarter(std::function<void(const std::string&)> starter) {
  GetPorts().drag = std::move(starter);
}
bool IsMovableDragStarterInstalled() { return static_cast<bool>(GetPorts().drag); }
// True means that a starter was there and was called, not that the drag succeeded: the starter
// returns nothing.
bool StartMovableDrag(const std::string& body_name) {
  if (!GetPorts().drag) return false;
  GetPorts().drag(body_name);
  return true;
}

void SetSceneFactory(SceneFactory factory) { GetPorts().scene_factory = std::move(factory); }
const SceneFactory& GetSceneFactory() { return GetPorts().scene_factory; }

void SetSceneDocumentPort(SceneDocumentPort* port) { GetPorts().document = port; }
void SetDocumentModified(VhCScenoramaDocument* document, bool modified) {
  if (document != nullptr && GetPorts().document != nullptr) {
    GetPorts().document->SetModifiedFlag(document, modified);
  }
}
ScenePort* GetDocumentScene(VhCScenoramaDocument* document) {
  if (document == nullptr || GetPorts().document == nullptr) return nullptr;
  return GetPorts().document->GetScene(document);
}

// The default for hosts that do not override it: the render module's host knows the directory.
std::filesystem::path SceneHostPort::GetComponentDirectory() {
  return scenorama::render::GetRenderHost().GetComponentDirectory();
}
// Never null: SetSceneHost(nullptr) brings the default object back. The reference should not be
// kept across a SetSceneHost call, since it stays with the host of the moment.
SceneHostPort& GetSceneHost() {
  static auto* defaults = new SceneHostPort;
  return GetPorts().host != nullptr ? *GetPorts().host : *defaults;
}
void SetSceneHost(SceneHostPort* host) { GetPorts().host = host; }
bool IsSceneHostInstalled() { return GetPorts().host != nullptr; }

void RefreshSelectedNavigatorItem() { GetSceneHost().RefreshSelectedNavigatorItem(); }

void SetObserverDialog(ObserverDialog dialog) { GetPorts().observer_dialog = std::move(dialog); }
const ObserverDialog& GetObserverDialog() { return GetPorts().observer_dialog; }

void SetObserverReassigner(ObserverReassigner reassigner) {
  GetPorts().reassigner = std::move(reassigner);
}
bool IsObserverReassignerInstalled() { return static_cast<bool>(GetPorts().reassigner); }
// Null when no reassigner is installed, so callers must be ready to get no body.
VhC3DMovableBody* ChooseBodyForObservers(VhCMovableBodies* bodies, const std::string& missing_body,
                                         const std::vector<VhC3DObserver*>& observers) {
  return GetPorts().reassigner ? GetPorts().reassigner(bodies, missing_body, observers) : nullptr;
}

}  // namespace scenorama::scene
