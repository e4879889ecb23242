/*
 * Connects the data router to the scene and the user interface through replaceable hooks kept in
 * one process-wide record. Installed functions are called if present, and an empty one makes its
 * call do nothing or return false. For the scene, GetReceiverScene uses an installed provider,
 * then a document scene that is itself a receiver, and finally an adapter around the 3D scene. The
 * adapters wrap bodies for the length of a visit, so receivers can pose them without knowing the
 * scene classes.
 */
#include "scenorama/routing/routing_ports.h"

#include "scenorama/routing/app_services.h"
#include "scenorama/routing/clone_visibility.h"
#include "scenorama/routing/track_manager_port.h"
#include "scenorama/scene/abstract_object.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene.h"

namespace scenorama::routing {

namespace {
struct Ports {
  ReceiverSceneProvider scene;
  StreamNamesSink stream_names;
  std::function<void()> refresher;
  std::function<void()> customize;
  std::function<void()> video_export;
  TrackManagerFactory track_manager;
};
Ports& GetPorts() {
  // Created on first use and never deleted, so hooks can be set during static initialization and
  // are still valid while other statics are destroyed.
  static auto* ports = new Ports;
  return *ports;
}
}  // namespace

void SetReceiverSceneProvider(ReceiverSceneProvider provider) {
  GetPorts().scene = std::move(provider);
}

namespace {

// A movable body of the scene object model as the receiver poses it (made on the stack for one
// visit; a grouped body's parts are its children).
class MovableReceiverBody final : public ReceiverBody {
 public:
  // Holds a reference only, so a visitor must not keep the adapter's address beyond its call.
  explicit MovableReceiverBody(VhC3DMovableBody& body) : body_(body) {}
  bool IsGrouped() const override { return body_.IsGrouped(); }
  void ForEachPart(const std::function<void(ReceiverBody&)>& visit) override {
    for (VhC3DMovableBody* part : body_.GetParts()) {
      // Each part gets its own adapter, so a part that is itself grouped can be walked in the same
      // way.
      MovableReceiverBody adapter(*part);
      visit(adapter);
    }
  }
  std::int32_t GetSimulationDataIndex() const override { return body_.GetSimulationDataIndex(); }
  void SetFrameMatrix(const osg::Matrixd& matrix) override {
    // The matrix is set first, so that a clone shown below appears in its new pose and not in an
    // old one.
    body_.SetFrameMatrix(matrix);
    // A track's clone shows once its track's frames pose it (until then its node has no parent).
    if (const osg::Node* node = body_.GetNode(); node != nullptr && node->getNumParents() == 0) {
      // A node without parents hangs in no scene graph. Once the clone has a parent, later frames
      // skip this call.
      ShowPosedClone(body_);
    }
  }
  void UpdateConnectionState() override { body_.UpdateConnectionState(); }
  void RefreshNavigatorItem() override {
    body_.GetBodyItem().UpdateIcon();
    body_.GetBodyItem().UpdateItem();
  }

 private:
  VhC3DMovableBody& body_;
};

// The scene object model's scene as the receiver sees it: the movable bodies of a group (and any
// other receiver body in it) are posed; anything else in a group is skipped.
class Scene3DReceiver final : public ReceiverScene {
 public:
  // The scene is borrowed and may be null; each method then acts as if the scene had no groups or
  // instruments.
  void Attach(VhCScene3D* scene) { scene_ = scene; }
  bool ForEachMovableBody(std::uint32_t group,
                          const std::function<void(ReceiverBody&)>& visit) override {
    VhC3DBodies* bodies = scene_ != nullptr ? scene_->GetMovableBodiesGroup(group) : nullptr;
    // False means that the group does not exist, whereas an existing group without children
    // returns true with no visits.
    if (bodies == nullptr) return false;
    if (bodies->GetChildCount() == 0) return true;
    for (VhCKinetraAbstractNavigatorObject* child : bodies->GetChildren()) {
      // Tested first, so an object that implements the receiver interface is visited directly and
      // is not wrapped a second time.
      if (auto* body = dynamic_cast<ReceiverBody*>(child)) {
        visit(*body);
      } else if (auto* movable = dynamic_cast<VhC3DMovableBody*>(child)) {
        MovableReceiverBody adapter(*movable);
        visit(adapter);
      }
    }
    return true;
  }
  // The instruments are the direct children of the scene's collection that take values.
  void ForEachInstrument(const std::function<void(ReceiverInstrument&)>& visit) override {
    VhCKinetraAbstractNavigatorObject* collection =
        scene_ != nullptr ? scene_->GetInstruments(0) : nullptr;
    if (collection == nullptr || collection->GetChildCount() == 0) return;
    // A copy: an instrument may not leave the collection while it takes its value, but the
    // walk stays safe if one does.
    std::vector<VhCKinetraAbstractNavigatorObject*> children;
    for (VhCKinetraAbstractNavigatorObject* child : collection->GetChildren()) {
      children.push_back(child);
    }
    for (VhCKinetraAbstractNavigatorObject* child : children) {
      if (auto* instrument = dynamic_cast<ReceiverInstrument*>(child)) visit(*instrument);
    }
  }
  bool HasInstruments() override {
    VhCKinetraAbstractNavigatorObject* collection =
        scene_ != nullptr ? scene_->GetInstruments(0) : nullptr;
    // Counts children of any kind, so this can be true although ForEachInstrument finds none that
    // takes values.
    return collection != nullptr && collection->GetChildCount() > 0;
  }
  std::int32_t GetInstrumentMode() override {
    auto* instruments = scene_ != nullptr ? scene_->GetSceneInstruments() : nullptr;
    // Without scene instruments the mode reads as 2, the same value the router sets after it has
    // obtained instrument names.
    return instruments != nullptr ? instruments->GetMode() : 2;
  }
  void SetInstrumentMode(std::int32_t mode) override {
    if (auto* instruments = scene_ != nullptr ? scene_->GetSceneInstruments() : nullptr) {
      instruments->SetMode(mode);
    }
  }

 private:
  VhCScene3D* scene_ = nullptr;
};

}  // namespace

// The caller owns the receiver but not the scene, which must outlive it. Unlike GetReceiverScene,
// each call makes a separate adapter.
std::unique_ptr<ReceiverScene> MakeScene3DReceiver(VhCScene3D* scene) {
  auto receiver = std::make_unique<Scene3DReceiver>();
  receiver->Attach(scene);
  return receiver;
}

ReceiverScene* GetReceiverScene() {
  // An installed provider has the last word: if it returns null, the document is not tried.
  if (GetPorts().scene) return GetPorts().scene();
  VhCScenoramaDocument* document = GetAppServices().GetSceneDocument();
  scenorama::scene::ScenePort* port = scenorama::scene::GetDocumentScene(document);
  if (port == nullptr) return nullptr;
  // A scene that already implements the interface is preferred over the adapter.
  if (auto* scene = dynamic_cast<ReceiverScene*>(port)) return scene;
  VhCScene3D* scene = VhCScene3D::FromDocument(document);
  if (scene == nullptr) return nullptr;
  // One adapter serves all calls and is attached anew each time. A pointer kept from an earlier
  // call therefore follows the scene of the latest one, so callers should ask again instead of
  // storing it.
  static Scene3DReceiver adapter;
  adapter.Attach(scene);
  return &adapter;
}

// Replaces the previous sink; passing an empty function removes it, and the matching query below
// then returns false.
void SetStreamNamesSink(StreamNamesSink sink) { GetPorts().stream_names = std::move(sink); }
void SetSelectedItemRefresher(std::function<void()> refresher) {
  GetPorts().refresher = std::move(refresher);
}
void SetCustomizeSheetRunner(std::function<void()> runner) {
  GetPorts().customize = std::move(runner);
}
void SetVideoExportRunner(std::function<void()> runner) {
  GetPorts().video_export = std::move(runner);
}

bool IsStreamNamesSinkInstalled() { return static_cast<bool>(GetPorts().stream_names); }
bool IsSelectedItemRefresherInstalled() { return static_cast<bool>(GetPorts().refresher); }
bool IsCustomizeSheetRunnerInstalled() { return static_cast<bool>(GetPorts().customize); }
bool IsVideoExportRunnerInstalled() { return static_cast<bool>(GetPorts().video_export); }

void FillStreamNames(const std::vector<std::string>& bodies,
                     const std::vector<std::string>& instruments,
                     const std::vector<std::string>& units) {
  // Without a sink the names are dropped, so the router can refresh them when no user interface is
  // installed.
  if (GetPorts().stream_names) GetPorts().stream_names(bodies, instruments, units);
}
void RefreshSelectedItem() {
  if (GetPorts().refresher) GetPorts().refresher();
}
// False says only that no runner is installed; what happened inside the runner is not reported.
bool RunCustomizeSheet() {
  if (!GetPorts().customize) return false;
  GetPorts().customize();
  return true;
}
bool RunVideoExport() {
  if (!GetPorts().video_export) return false;
  GetPorts().video_export();
  return true;
}

void SetTrackManagerFactory(TrackManagerFactory factory) {
  GetPorts().track_manager = std::move(factory);
}
// Refers to the stored slot itself, so a later SetTrackManagerFactory changes what the caller
// sees. The factory may be empty and has to be tested before it is called.
const TrackManagerFactory& GetTrackManagerFactory() { return GetPorts().track_manager; }

}  // namespace scenorama::routing
