// A scene with the kinds of this library (movable bodies, observers), a data source and a track
// manager that the tests fill, and bodies that show a box instead of a model file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_kinds.h"
#include "scenorama/scene/scene_ports.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {

// The active data point's streams as the test sets them.
class FakeDataSource : public SceneDataSource {
 public:
  std::string GetFirstActiveDataPointName() const override { return point; }
  std::vector<std::string> GetActiveBodyNames() const override { return bodies; }
  std::string point;
  std::vector<std::string> bodies;
};

// Tracks as plain records: a clone collection and an observer collection each.
class FakeTrackManager : public SceneTrackManager {
 public:
  struct Track {
    std::int32_t id = 0;
    // Both collections may be null, and the lookups below then answer null. When AddTrack made
    // them, the fixture's TearDown releases them.
    VhCMovableBodies* clones = nullptr;
    VhC3DObservers* observers = nullptr;
  };
  std::vector<VhCTrack*> GetTracks() override {
    std::vector<VhCTrack*> out;
    for (auto& [key, track] : tracks) out.push_back(key);
    return out;
  }
  // An unregistered track throws std::out_of_range here, whereas the lookups below answer null for
  // it.
  std::int32_t GetTrackId(VhCTrack* track) override { return tracks.at(track).id; }
  // Matches on the body a clone was made from, not on its name, so renaming either one does not
  // break the link. The cast skips children that are not movable bodies.
  VhC3DMovableBody* FindCloneOf(VhCTrack* track, VhC3DMovableBody* source) override {
    auto found = tracks.find(track);
    if (found == tracks.end() || found->second.clones == nullptr) return nullptr;
    for (VhCKinetraAbstractNavigatorObject* child : found->second.clones->GetChildren()) {
      auto* clone = dynamic_cast<VhC3DMovableBody*>(child);
      if (clone != nullptr && clone->GetCloneSource() == source) return clone;
    }
    return nullptr;
  }
  VhC3DMovableBody* FindCloneBody(VhCTrack* track, const std::string& name) override {
    auto found = tracks.find(track);
    return found == tracks.end() || found->second.clones == nullptr
               ? nullptr
               : found->second.clones->FindBodyByName(name);
  }
  VhC3DObservers* GetObservers(VhCTrack* track) override {
    auto found = tracks.find(track);
    return found == tracks.end() ? nullptr : found->second.observers;
  }
  // Only records the request. The clone stays in its collection, so a test can check what the
  // scene asked to have removed.
  void RemoveClone(VhCTrack*, VhC3DMovableBody* clone) override { removed.push_back(clone); }
  void UpdateTrackObservers() override {
    for (auto& [key, track] : tracks) {
      if (track.observers != nullptr) track.observers->UpdateAll();
    }
  }
  // Keyed by the track pointer, which is compared but never dereferenced in this fake. GetTracks
  // returns the keys in map order.
  std::map<VhCTrack*, Track> tracks;
  std::vector<VhC3DMovableBody*> removed;
};

// Connects the data source for every test, but the track manager only once a test calls AddTrack.
// Everything registered globally points into this fixture, so TearDown has to unregister it before
// the members go away.
class MovableSceneTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    SetSceneKinds(nullptr);
    InstallSceneFactory();
    SetSceneDataSource(&data_);
  }
  void TearDown() override {
    // The collections were created with the document and the scene, so they are released while
    // both still exist. The map is emptied next, so that no lookup can return a released
    // collection.
    for (auto& [key, track] : tracks_.tracks) {
      (void)key;
      if (track.observers != nullptr) track.observers->Release();
      if (track.clones != nullptr) track.clones->Release();
    }
    tracks_.tracks.clear();
    SetSceneTrackManager(nullptr);
    document_.reset();
    // Stays registered until the document is gone, so a query made while the scene closes still
    // finds a live object.
    SetSceneDataSource(nullptr);
    SetSceneInstrumentsProvider({});
    SetCurrentViewObserverProvider({});
    scenorama::shell::SetSceneFactory({});
    SetSceneKinds(nullptr);
    SceneTest::TearDown();
  }
  VhCScene3D& Scene() {
    VhCScene3D* scene = VhCScene3D::FromDocument(Document());
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  VhCMovableBodies& Bodies() { return *Scene().GetMainMovableBodies(); }
  VhC3DObservers& Observers() { return *Scene().GetObserverCollection(); }
  // A body of the main collection that shows a box.
  VhC3DMovableBody* AddBody(const std::string& name,
                            VhCKinetraAbstractNavigatorObject* parent = nullptr) {
    // The model path is empty and the box node is passed instead, so no model file is needed. The
    // temporary holding the box lives until the constructor has returned.
    return new VhC3DMovableBody(Document(), parent != nullptr ? parent : &Bodies(), name, "",
                                osg::Matrixd::identity(), 1,
                                MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get(), "");
  }
  // A track with its own clone and observer collections.
  VhCTrack* AddTrack(std::int32_t id) {
    // An invented address that serves only as a key: id 1 gives 0x1001. Nothing may dereference
    // it.
    auto* track = reinterpret_cast<VhCTrack*>(static_cast<std::uintptr_t>(0x1000 + id));
    // Use each id once per test: a repeated id finds the same record, and its collection pointers
    // are replaced.
    FakeTrackManager::Track& record = tracks_.tracks[track];
    record.id = id;
    record.clones = new VhCMovableBodies(Document(), Scene().GetSceneRootGroup(), "clones", track);
    record.observers = new VhC3DObservers(Document(), nullptr, &Scene(), track);
    // Registered after the record is filled, so the first track is complete when the scene can
    // first see it. Further tracks register the same manager again.
    SetSceneTrackManager(&tracks_);
    return track;
  }
  // The marker text keeps an absent attribute apart from one whose text is empty.
  static std::string Text(IModelObject* object, const std::string& name) {
    auto attribute = scenorama::access::GetAttribute(object, name);
    return attribute ? scenorama::access::GetValueText(attribute.Get()) : std::string("<missing>");
  }
  // Compares entry by entry with an absolute tolerance, so a failure names the row and column that
  // differ.
  static void ExpectMatrixNear(const osg::Matrixd& actual, const osg::Matrixd& expected,
                               const std::string& what, double tolerance = 1e-5) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual(r, c), expected(r, c), tolerance)
            << what << " (" << r << "," << c << ")";
      }
    }
  }

  FakeDataSource data_;
  FakeTrackManager tracks_;
};

}  // namespace scenorama::scene::testing
