// What the scene object model needs of parts that are built elsewhere: the simulation data
// controller (the active data point's body names), the track manager (clones and observer
// copies of recorded tracks), the instruments attached to bodies, the 3-D views, the experiment
// information and the drag of a body onto a track. Each part installs its side; while one is
// missing the scene leaves that work out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "scenorama/scene/scene_port.h"

class VhC3DBody;
class VhC3DMovableBody;
class VhC3DObserver;
class VhC3DObservers;
class VhCMovableBodies;
class VhCTrack;
class VhCIniAccessObject;
class VhCScene3D;
class VhCKinetraAbstractNavigatorObject;
class VhCScenoramaDocument;
namespace osg {
class Group;
}
namespace scenorama::render {
class OverlayPaintManager;
}

namespace scenorama::scene {

// The simulation data controller as the scene's bodies see it.
class SceneDataSource {
 public:
  virtual ~SceneDataSource() = default;
  // The name of the first active data point; empty when no point is active.
  virtual std::string GetFirstActiveDataPointName() const = 0;
  // The body stream names of the first active data point (empty without one).
  virtual std::vector<std::string> GetActiveBodyNames() const = 0;
  // The instrument names of the first active data point (empty without one); asking marks the
  // scene's instruments for reconnection.
  virtual std::vector<std::string> GetActiveInstrumentNames() const { return {}; }
  // The instrument names of the first active data point with their units (both empty without
  // one).
  virtual void GetActiveInstrumentNamesAndUnits(std::vector<std::string>& /*names*/,
                                                std::vector<std::string>& /*units*/) const {}
};
void SetSceneDataSource(SceneDataSource* source);
SceneDataSource* GetSceneDataSource();

// The track manager as the scene's bodies and observers see it.
class SceneTrackManager {
 public:
  virtual ~SceneTrackManager() = default;
  virtual std::vector<VhCTrack*> GetTracks() = 0;
  virtual std::int32_t GetTrackId(VhCTrack* track) = 0;
  // The track's display name (the views' popup shows it after "Track: ").
  virtual std::string GetTrackName(VhCTrack* /*track*/) { return {}; }
  // The track's clone of a scene body, or its clone of that name; null when none.
  virtual VhC3DMovableBody* FindCloneOf(VhCTrack* track, VhC3DMovableBody* source) = 0;
  virtual VhC3DMovableBody* FindCloneBody(VhCTrack* track, const std::string& name) = 0;
  // The track's observer copies; null when the track has none.
  virtual VhC3DObservers* GetObservers(VhCTrack* track) = 0;
  // The track forgets a clone that is about to leave its collection (the clone's observer
  // copies are deleted by then); the clone must not be destroyed here.
  virtual void RemoveClone(VhCTrack* track, VhC3DMovableBody* clone) = 0;
  // Loads the legacy track sections "TRACK_%d" of an ini scene file.
  virtual void LoadLegacyTracks(VhCIniAccessObject* /*ini*/, bool /*track_flag*/) {}
  // Every track's observer copies update their cameras.
  virtual void UpdateTrackObservers() {}
  // Builds the stored tracks (type 8) of a scene configuration with their stored clones; the
  // stored observer copies of tracks leave the model (the tracks copy the scene's observers).
  virtual void BuildStoredTracks(const std::vector<kt::com::ComPtr<IModelObject>>& /*tracks*/,
                                 const std::vector<kt::com::ComPtr<IModelObject>>& /*clones*/,
                                 const std::vector<kt::com::ComPtr<IModelObject>>& /*observers*/) {}
};
void SetSceneTrackManager(SceneTrackManager* manager);
SceneTrackManager* GetSceneTrackManager();

// An instrument that can be attached to a body.
class SceneInstrument {
 public:
  virtual ~SceneInstrument() = default;
  virtual VhC3DBody* GetAttachedBody() = 0;
  // Attaches the instrument to the body (null: detached).
  virtual void AttachToBody(VhC3DBody* body) = 0;
  virtual IModelObject* GetInstrumentModelObject() = 0;
};
// The instruments that can be attached to bodies: those of the installed provider, else the
// instruments of every living instrument collection.
using SceneInstrumentsProvider = std::function<std::vector<SceneInstrument*>()>;
void SetSceneInstrumentsProvider(SceneInstrumentsProvider provider);
std::vector<SceneInstrument*> GetSceneInstruments();

// The scene's instrument collection as the scene sees it; the instruments part makes it
// (SetSceneInstrumentsFactory). The scene creates one collection when it is constructed, holds
// its one reference and releases it when it is destroyed.
class SceneInstruments {
 public:
  virtual ~SceneInstruments() = default;
  // The collection as a navigator object of the scene (the scene's GetInstruments).
  virtual VhCKinetraAbstractNavigatorObject* GetCollectionObject() = 0;
  // The node below which every instrument draws (the scene's overlay transform).
  virtual void SetOverlayNode(osg::Group* node) = 0;
  // The paint manager that the overlay callback drives once per culled view.
  virtual scenorama::render::OverlayPaintManager* GetPaintManager() = 0;
  // One stored instrument (object type 4) of a build. A full build (`rebind` false) lets the
  // new instrument copy the stored attributes and removes the stored object from the model; a
  // merge (`rebind` true) registers the stored object, copies it and binds the instrument to
  // it. False when no instrument was made; the stored object then stays as it was.
  virtual bool BuildStoredInstrument(IModelObject* stored, bool rebind) = 0;
  // Replaces the instruments by those of the legacy sections "INSTRUMENT_%d".
  virtual void ImportLegacyInstruments(VhCIniAccessObject& ini) = 0;
  // The value mode the scene data receiver reads: 1 legacy stream indices, 2 signal names.
  virtual std::int32_t GetMode() const = 0;
  virtual void SetMode(std::int32_t mode) = 0;
  // The instruments attached to bodies are offered through GetSceneInstruments.
  virtual std::vector<SceneInstrument*> GetAttachableInstruments() = 0;
  // An observer is going away: no instrument may keep it.
  virtual void ForgetObserver(VhC3DObserver* observer) = 0;
};
// Makes the collection of a new scene (null: the scene has no instruments).
using SceneInstrumentsFactory = std::function<SceneInstruments*(VhCScene3D& scene)>;
void SetSceneInstrumentsFactory(SceneInstrumentsFactory factory);
bool IsSceneInstrumentsFactoryInstalled();
SceneInstruments* CreateSceneInstruments(VhCScene3D& scene);
// Every collection registers itself while it lives (GetSceneInstruments, ForgetObserver).
void RegisterSceneInstruments(SceneInstruments* instruments);
void UnregisterSceneInstruments(SceneInstruments* instruments);
// Every living collection forgets the observer.
void ForgetObserverInInstruments(VhC3DObserver* observer);

// The observer of the application's current 3-D view (null when none).
void SetCurrentViewObserverProvider(std::function<VhC3DObserver*()> provider);
bool IsCurrentViewObserverProviderInstalled();
VhC3DObserver* GetCurrentViewObserver();

// The experiment information of the application: whether default observers are generated and
// for which bodies ('|'-separated names).
struct ExperimentInfo {
  bool generate_default_observers = false;
  std::string movables_list;
};
void SetExperimentInfoProvider(std::function<std::optional<ExperimentInfo>()> provider);
bool IsExperimentInfoProviderInstalled();
std::optional<ExperimentInfo> GetExperimentInfo();

// Starts the drag of a body onto a track (clipboard format "Varnholt Visualisation
// MovableToTrack"); nothing while the tracks' drop side is absent.
void SetMovableDragStarter(std::function<void(const std::string& body_name)> starter);
bool IsMovableDragStarterInstalled();
bool StartMovableDrag(const std::string& body_name);

// The scene document as the scene objects reach it (they hold it as a pointer to a declared
// class). The shell's document installs it when the first document is made.
class SceneDocumentPort {
 public:
  virtual ~SceneDocumentPort() = default;
  virtual void SetModifiedFlag(VhCScenoramaDocument* document, bool modified) = 0;
  // The document's scene (null while it has none).
  virtual ScenePort* GetScene(VhCScenoramaDocument* document) = 0;
};
void SetSceneDocumentPort(SceneDocumentPort* port);
// Each does nothing (answers null) for a null document or while no document port is installed.
void SetDocumentModified(VhCScenoramaDocument* document, bool modified);
ScenePort* GetDocumentScene(VhCScenoramaDocument* document);

// What the scene needs of the application's global services; the application installs itself
// when it is made. While none is installed, the defaults below answer.
class SceneHostPort {
 public:
  virtual ~SceneHostPort() = default;
  // The host's attribute model (null before the component is connected to the host).
  virtual kt::com::ComPtr<IAttributeModel> GetAttributeModel() const { return {}; }
  // The component's own folder ("DefaultObservers.ini" lies there); by default the rendering
  // core's answer.
  virtual std::filesystem::path GetComponentDirectory();
  // The host's view of the selected navigator item is refreshed.
  virtual void RefreshSelectedNavigatorItem() {}
  // The views are drawn again at the next idle step.
  virtual void RequestRedraw() {}
};
// The installed host (not owned), else a host of defaults.
SceneHostPort& GetSceneHost();
void SetSceneHost(SceneHostPort* host);
bool IsSceneHostInstalled();

// The application refreshes the host's view of the selected navigator item.
void RefreshSelectedNavigatorItem();

// The observer property dialog (the dialogs part installs it); the body dialog is the one of
// scene_ui.h that the static bodies share.
struct ObserverDialog {
  std::function<void(VhC3DObserver*)> show;
  std::function<void()> close;
  std::function<bool()> is_open;
};
void SetObserverDialog(ObserverDialog dialog);
const ObserverDialog& GetObserverDialog();

// The observer assignment dialog: the body that observers of a missing body follow from now on
// (null: the user cancelled). Without a dialog nothing is reassigned.
using ObserverReassigner =
    std::function<VhC3DMovableBody*(VhCMovableBodies* bodies, const std::string& missing_body,
                                    const std::vector<VhC3DObserver*>& observers)>;
void SetObserverReassigner(ObserverReassigner reassigner);
bool IsObserverReassignerInstalled();
VhC3DMovableBody* ChooseBodyForObservers(VhCMovableBodies* bodies, const std::string& missing_body,
                                         const std::vector<VhC3DObserver*>& observers);

}  // namespace scenorama::scene
