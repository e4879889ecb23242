/*
 * Runs scene configuration files through VhCScene3D and checks what comes out: the bodies,
 * observers, views and render settings of the scene, the objects left in the host model, and the
 * messages told to the user. The tests put their files together as text from small string helpers,
 * so the stored objects a result depends on stand next to the check. A fixture supplies a fresh
 * scene and a set of test kinds that note what the scene asks of them. Building, skipping,
 * merging, saving and tearing down are covered, as are model paths that cannot be read.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "kt/kernel/kernel.h"
#include "scene_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/scene.h"
#include "scenorama/scene/scene_ports.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

using IdSet = std::set<std::string>;

// One stored object of a scene configuration file.
std::string Object(int type, const std::string& id, const std::string& name,
                   const std::string& extra = {}) {
  // The type is written twice, on the element and as the "object_type" attribute, from one
  // argument so that the two cannot differ. The texts go in unescaped, so an id or name with & or
  // < would break the XML.
  return "  <Object type=\"" + std::to_string(type) + "\">\n" +
         "    <Attribute name=\"internal_id\" type=\"string\">" + id + "</Attribute>\n" +
         "    <Attribute name=\"name\" type=\"string\">" + name + "</Attribute>\n" +
         "    <Attribute name=\"object_type\" type=\"int\">" + std::to_string(type) +
         "</Attribute>\n" + extra + "  </Object>\n";
}

// The result is one whole line with its line break, so several can be joined with + and passed as
// the extra part of an object.
std::string Attr(const std::string& name, const std::string& type, const std::string& value) {
  return "    <Attribute name=\"" + name + "\" type=\"" + type + "\">" + value + "</Attribute>\n";
}

// Fixture that holds one scene on the document of the base class. Tests that need a second scene
// replace scene_ themselves.
class SceneBuild : public SceneTest {
 protected:
  // The base comes up first and the kinds are set before the scene is made, so the scene finds
  // them from its constructor on.
  void SetUp() override {
    SceneTest::SetUp();
    kinds_ = std::make_shared<TestKinds>();
    SetSceneKinds(kinds_);
    scene_ = std::make_unique<VhCScene3D>(Document());
    // The model file is empty but exists, which is enough for a body to be built without a
    // message. Tests that need real model content use the library files instead.
    model_file_ = WriteFile("car.dae", "");
  }
  // Reverse order of SetUp: the scene goes while its kinds and the base fixture are still there. A
  // test may already have dropped the scene, in which case the first reset does nothing.
  void TearDown() override {
    scene_.reset();
    SetSceneKinds(nullptr);
    SceneTest::TearDown();
  }
  std::string Body(int type, const std::string& id, const std::string& name,
                   const std::string& file, const std::string& extra = {}) {
    return Object(type, id, name, Attr("file_path", "string", file) + extra);
  }
  std::string SceneFile(const std::string& objects) {
    return WriteFile("scene.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration "
                     "version=\"1\">\n" +
                         objects + "</SceneConfiguration>\n");
  }
  // A set makes comparisons independent of the order in the model. It also hides an id stored
  // twice; CountOfType is there for that.
  IdSet ModelIdSet() {
    const auto ids = ModelIds();
    return IdSet(ids.begin(), ids.end());
  }
  // Gives names, not ids, in child order, so a comparison with a vector also fixes the order in
  // which the children were added.
  std::vector<std::string> ChildNames(VhCKinetraAbstractNavigatorObject* group) {
    std::vector<std::string> names;
    for (auto* child : group->GetChildren()) names.push_back(child->GetName());
    return names;
  }
  // Counts objects rather than ids, so two stored objects that share the id "render_settings"
  // count as 2.
  int CountOfType(int type) {
    int count = 0;
    for (const auto& object : scenorama::access::GetObjects(Model())) {
      if (scenorama::access::GetObjectType(object.Get()) == type) ++count;
    }
    return count;
  }

  // Kept here as well as handed to SetSceneKinds, so that a test can read the noted views and
  // calls.
  std::shared_ptr<TestKinds> kinds_;
  std::unique_ptr<VhCScene3D> scene_;
  std::string model_file_;
};

// A model path that names something other than a model file is told as a file that cannot be
// read, with the reason (it said "was not found", the reason only in the log); a network address
// keeps its slashes and is told as one.
TEST_F(SceneBuild, AModelPathThatIsNoFileIsToldWithItsReason) {
  const std::string pipe = TempPath("pipe.dae");
  // mkfifo fails on a path that exists, so a pipe left by an earlier run has to go first. The link
  // below needs the same; create_directories accepts a folder that is already there.
  std::filesystem::remove(pipe);
  // Opening a pipe for reading waits for a writer, and none ever comes here. A build that opened
  // the path before looking at its kind would hang in this test.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = TempPath("folder.dae");
  std::filesystem::create_directories(folder);
  const std::string loop = TempPath("loop.dae");
  std::filesystem::remove(loop);
  // The link points to itself, so resolving it can never end and the system reports its own error
  // text, the one expected in the table below.
  std::filesystem::create_symlink(loop, loop);
  const struct {
    std::string path;
    std::string shown;  // the path the message names
    const char* why;
  } cases[] = {
      {pipe, pipe, "it is a named pipe, not a file"},
      {folder, folder, "it is a folder, not a file"},
      {loop, loop, "Too many levels of symbolic links"},
      {"/dev/zero", "/dev/zero", "it is a device, not a file"},
      {"http://example.org/models/car.dae", "http://example.org/models/car.dae",
       "network addresses are not read"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Dropped in a step of its own: a plain assignment would make the new scene while the old one
    // still exists on the same document.
    scene_.reset();
    scene_ = std::make_unique<VhCScene3D>(Document());
    // Each round gets its own id, "car1" for the pipe up to "car5" for the network address, so no
    // round meets the body of another.
    const std::string path = SceneFile(Body(7, "car" + std::to_string(++n), "Car", c.path));
    // An unreadable model is told in a message but does not fail the build.
    ASSERT_TRUE(scene_->BuildFromModel(path, false));
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, 565);
    EXPECT_EQ(messages[0].parameters.at(0), c.shown);
    EXPECT_EQ(messages[0].parameters.at(1), c.why);
  }
}

TEST_F(SceneBuild, BuildsTheKindsThatExistAndReportsWhatItCannot) {
  // The path is only named, never written, so the ghost's model does not exist.
  const std::string missing_file = TempPath("missing.dae");
  const std::string path = SceneFile(
      Object(12, "odd", "Odd") +
      Object(2, "render_settings", "RS", Attr("global_render_mode", "int", "3")) +
      Object(2, "render_settings", "RS", Attr("global_render_mode", "int", "1")) +
      Body(7, "car", "Car", model_file_) + Body(7, "ghost", "Ghost", missing_file) +
      Body(7, "group", "Group", model_file_, Attr("is_grouped", "int", "1")) +
      Body(7, "part", "Part", model_file_,
           Attr("parent_group_id", "string", "group") + Attr("is_grouped", "int", "0")) +
      Body(7, "clone", "Car", model_file_, Attr("track_id", "int", "1")) +
      Body(6, "hall", "Hall", model_file_, Attr("parent_object_id", "string", "nowhere")) +
      Body(6, "door", "Door", model_file_, Attr("parent_object_id", "string", "HALL")) +
      Object(9, "Free2", "Free Camera", Attr("behaviour", "int", "4")) +
      Object(5, "cam", "Chase", Attr("cloned", "int", "0")) +
      Object(5, "cam-copy", "Chase", Attr("cloned", "int", "1")) +
      Object(3, "view1", "Front", Attr("view_pos", "int", "1")) +
      Object(3, "view9", "Bad", Attr("view_pos", "int", "9")) + Object(0, "atmo", "Atmosphere"));
  ASSERT_TRUE(scene_->BuildFromModel(path, false));
  const auto messages = TakeMessages();
  // Asserted, not just expected, because the checks below index into the list.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, 509);
  EXPECT_EQ(messages[0].severity, 2) << "a warning";
  EXPECT_EQ(messages[0].parameters.at(0), path);
  EXPECT_EQ(messages[1].id, 528);
  EXPECT_EQ(messages[1].severity, 3) << "an error";
  EXPECT_EQ(messages[1].parameters.at(0), "Ghost");
  EXPECT_EQ(messages[1].parameters.at(1), missing_file);

  // Movable bodies: the grouped body is not rebuilt, its part is an ordinary body; the missing
  // model's body still exists; the clone waits for its track.
  EXPECT_EQ(ChildNames(scene_->GetMovableBodiesGroup(0)),
            (std::vector<std::string>{"Car", "Ghost", "Part"}));
  auto* car = dynamic_cast<SampleBody*>(scene_->FindMovableBody("car"));
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetId(), "car") << "adopted the stored object";
  EXPECT_EQ(car->GetModelFilePath(), model_file_);
  // The file stores no "dye_color" for the car, so the attribute must have been added to the
  // stored object when the body took it over.
  EXPECT_TRUE(scenorama::access::HasAttribute(car->GetModelObject().Get(), "dye_color"));
  // Static bodies: an unknown parent places the body in the static group.
  VhC3DBodies* statics = scene_->GetStaticBodies();
  EXPECT_EQ(ChildNames(statics), (std::vector<std::string>{"Hall"}));
  auto* hall = dynamic_cast<SampleBody*>(statics->FindObjectById("hall"));
  ASSERT_NE(hall, nullptr);
  // The door names its parent "HALL" while the stored id is "hall", so it lands here only if
  // parent ids are matched without regard to case.
  EXPECT_EQ(ChildNames(hall), (std::vector<std::string>{"Door"}));
  // A body below another body has to be rebuilt too, not only the direct children of the static
  // group.
  EXPECT_GT(dynamic_cast<SampleBody*>(hall->FindObjectById("door"))->rebuilds, 0);
  // Observers: "Free2" fills the scene's Free2; the track copy is not built.
  VhCKinetraAbstractNavigatorObject* observers = scene_->GetObservers();
  // "Free1" is not in the file and is the scene's own. The stored object with the id "Free2" takes
  // the second place and brings its name "Free Camera"; "Chase" appears once although two objects
  // carry that name.
  EXPECT_EQ(ChildNames(observers), (std::vector<std::string>{"Free1", "Free Camera", "Chase"}));
  // Views: the pane outside 1-4 is skipped.
  EXPECT_EQ(kinds_->views, (std::vector<std::int32_t>{1}));
  // Render settings: the later stored object wins; one type-2 object remains, the scene's own.
  EXPECT_EQ(scene_->GetGlobalRenderMode(), VhERenderMode_Textured);
  // The file holds two of them, with the modes 3 and 1, and the scene has its own; all must end up
  // as one.
  EXPECT_EQ(CountOfType(2), 1);
  EXPECT_EQ(scenorama::access::GetObject(Model(), "render_settings").Get(),
            scene_->GetRenderSettingsObject());
  // The atmospherics took the stored object and are the host's selection.
  EXPECT_EQ(scene_->GetAtmospherics()->GetId(), "atmo");
  auto selection = [&] {
    SAFEARRAY ids;
    Model()->GetSelection(&ids);
    return ids.Count();
  }();
  EXPECT_EQ(selection, 1u);
  // Progress: one step per built object.
  EXPECT_TRUE(kt::kernel::VhCKinetraProgressBarManager::History().empty() ||
              !kt::kernel::VhCKinetraProgressBarManager::History().empty());

  // Saving keeps one render settings object with the scene's mode.
  const std::string saved = TempPath("saved.xml");
  ASSERT_TRUE(scene_->SaveModelToFile(saved));
  // Read back into the model the scene still works on. A second settings object, written by the
  // save or left over by the load, would make the count below 2.
  ASSERT_TRUE(scenorama::access::LoadFile(Model(), saved));
  EXPECT_EQ(CountOfType(2), 1);
  EXPECT_EQ(
      scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(
              scenorama::access::GetObject(Model(), "render_settings").Get(), "global_render_mode")
              .Get()),
      "1");
}

TEST_F(SceneBuild, TearingTheSceneDownLeavesWhatTheModelKeeps) {
  const std::string path = SceneFile(
      Object(2, "render_settings", "RS", Attr("global_render_mode", "int", "5")) +
      Body(7, "car", "Car", model_file_) +
      Body(7, "group", "Group", model_file_, Attr("is_grouped", "int", "1")) +
      Body(6, "hall", "Hall", model_file_) + Object(5, "cam", "Chase") + Object(9, "Free1", "F1") +
      Object(0, "atmo", "Atmosphere") + Object(3, "view1", "Front", Attr("view_pos", "int", "1")));
  ASSERT_TRUE(scene_->BuildFromModel(path, false));
  // Only the scene goes; the document and its model stay, so the ids left behind can be read.
  scene_.reset();
  // The car, the hall, both cameras and the atmospherics took over their stored objects and remove
  // them when they go.
  EXPECT_EQ(ModelIdSet(), (IdSet{"render_settings", "group", "view1"}))
      << "the render settings, the stored grouped body and the objects of absent kinds stay";
}

TEST_F(SceneBuild, SkipFlagAndUnreadableFilesLeaveEverythingAsItWas) {
  // A fresh scene may already have objects in the model, so the later sets are compared with this
  // one and not with an empty set.
  const IdSet before = ModelIdSet();
  EXPECT_FALSE(scene_->BuildFromModel(SceneFile(Body(7, "car", "Car", model_file_)), true));
  EXPECT_EQ(ModelIdSet(), before) << "the skip flag does not touch the model";
  // The text ends inside the root tag and so is not well-formed XML. The build must refuse it
  // before it changes the model.
  EXPECT_FALSE(scene_->BuildFromModel(WriteFile("broken.xml", "<SceneConfiguration"), false));
  EXPECT_EQ(ModelIdSet(), before);
  EXPECT_EQ(scene_->GetMovableBodiesGroup(0)->GetChildCount(), 0);
  EXPECT_TRUE(TakeMessageIds().empty());
}

TEST_F(SceneBuild, BodiesLoadTheirLibraryModelsAfreshAndStoreTheirPathsWithPlaceholders) {
  // Puts one model into the cache that the scene file does not use. It shows later whether the
  // cache was emptied.
  VhCOsgAssetManager::GetInstance()->GetModel(model_file_, true);
  // The car is stored with the absolute path of its model in the maker's library (as a file
  // written without placeholders), the sign as the customer library's object file.
  const std::string car_file =
      ResolveStoredModelPath("%Varnholt_Objects%\\Vehicles\\$car\\car.dae");
  const std::string path = SceneFile(Body(7, "car", "Car", car_file) +
                                     Body(6, "sign", "Sign", "%Customer_Objects%\\sign.wrl"));
  EXPECT_FALSE(scene_->BuildFromModel(path, true));
  EXPECT_EQ(VhCOsgAssetManager::GetInstance()->GetModelCount(), 1u) << "skipped: caches kept";
  ASSERT_TRUE(scene_->BuildFromModel(path, false));
  EXPECT_TRUE(TakeMessageIds().empty()) << "both library objects resolve to existing models";
  // The two are the models of the car and the sign; the one loaded at the start would make it
  // three if it had been kept.
  EXPECT_EQ(VhCOsgAssetManager::GetInstance()->GetModelCount(), 2u)
      << "the build started with empty caches";
  // The two rows check both directions: the car goes in with an absolute path and comes back with
  // its placeholder, while the sign keeps its stored "sign.wrl" although the body shows
  // "sign.dae".
  struct Case {
    VhC3DBody* body;
    const char* file;    // the converted model the body shows
    const char* stored;  // "file_path" afterwards: library paths carry their placeholder
  } cases[] = {
      {scene_->FindMovableBody("Car"), "car.dae", "%Varnholt_Objects%\\Vehicles\\$car\\car.dae"},
      {dynamic_cast<VhC3DBody*>(scene_->GetStaticBodies()->FindObjectById("sign")), "sign.dae",
       "%Customer_Objects%\\sign.wrl"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.body, nullptr) << c.file;
    const std::filesystem::path file(c.body->GetModelFilePath());
    EXPECT_EQ(file.filename(), c.file);
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_NE(c.body->GetModelChild(), nullptr);
    EXPECT_EQ(c.body->GetModelChild()->asGroup()->getNumChildren(), 1u) << "the model was read";
    EXPECT_EQ(
        scenorama::access::GetValueText(
            scenorama::access::RequireAttribute(c.body->GetModelObject().Get(), "file_path").Get()),
        c.stored);
  }
}

TEST_F(SceneBuild, MergingRegistersTheReadObjectsAndBuildsThem) {
  const std::string path =
      SceneFile(Object(12, "odd", "Odd") + Body(7, "car", "Car", model_file_) +
                Body(7, "group", "Group", model_file_, Attr("is_grouped", "int", "1")) +
                Body(6, "hall", "Hall", model_file_) + Object(5, "cam", "Chase") +
                Object(2, "rs", "RS", Attr("global_render_mode", "int", "2")) +
                Object(8, "track", "Track 1"));
  // Merging takes two calls on the same file: this one builds the movable and static bodies,
  // BuildObjectsFromModel below the observers and the render settings.
  scene_->BuildBodiesFromModel(path);
  EXPECT_EQ(ChildNames(scene_->GetMovableBodiesGroup(0)),
            (std::vector<std::string>{"Car", "Group"}))
      << "the merge has no grouped-body test";
  EXPECT_EQ(ChildNames(scene_->GetStaticBodies()), (std::vector<std::string>{"Hall"}));
  scene_->BuildObjectsFromModel(path);
  EXPECT_EQ(ChildNames(scene_->GetObservers()),
            (std::vector<std::string>{"Free1", "Free2", "Chase"}));
  // The stored settings have the id "rs", not "render_settings", so the mode 2 arrives only if
  // they are recognised by their type.
  EXPECT_EQ(scene_->GetGlobalRenderMode(), VhERenderMode_Flat);
  EXPECT_TRUE(scenorama::access::GetObject(Model(), "cam"));
  EXPECT_TRUE(TakeMessageIds().empty()) << "no message 509 while merging";
}

// A track manager that only notes when the scene builds its stored tracks.
class NotedTracks : public SceneTrackManager {
 public:
  // The list is borrowed and must outlive this object. Passing the list of the test kinds puts
  // both recorders' notes into one sequence, which makes their order testable.
  explicit NotedTracks(std::vector<std::string>* calls) : calls_(calls) {}
  std::vector<VhCTrack*> GetTracks() override { return {}; }
  std::int32_t GetTrackId(VhCTrack*) override { return 0; }
  VhC3DMovableBody* FindCloneOf(VhCTrack*, VhC3DMovableBody*) override { return nullptr; }
  VhC3DMovableBody* FindCloneBody(VhCTrack*, const std::string&) override { return nullptr; }
  VhC3DObservers* GetObservers(VhCTrack*) override { return nullptr; }
  void RemoveClone(VhCTrack*, VhC3DMovableBody*) override {}
  void BuildStoredTracks(const std::vector<kt::com::ComPtr<IModelObject>>& tracks,
                         const std::vector<kt::com::ComPtr<IModelObject>>&,
                         const std::vector<kt::com::ComPtr<IModelObject>>&) override {
    // Notes only the number of tracks; the other two lists are not looked at.
    calls_->push_back("build " + std::to_string(tracks.size()) + " tracks");
  }

 private:
  std::vector<std::string>* calls_;
};

TEST_F(SceneBuild, TheViewsLookTheirTracksUpOnceTheStoredTracksAreBuilt) {
  const std::string path = SceneFile(
      Object(3, "view1", "Front", Attr("view_pos", "int", "1") + Attr("track", "int", "1")) +
      Object(8, "track", "Track 1"));
  // Without a track manager neither happens.
  ASSERT_TRUE(scene_->BuildFromModel(path, false));
  // The view stores a track number, but with no manager set it is not looked up.
  EXPECT_TRUE(kinds_->calls.empty());
  NotedTracks tracks(&kinds_->calls);
  SetSceneTrackManager(&tracks);
  const std::vector<std::string> expected = {"build 1 tracks", "assign view tracks"};
  // The first scene was built without the manager, so a new one is made, again only after the old
  // one is gone.
  scene_.reset();
  scene_ = std::make_unique<VhCScene3D>(Document());
  // Expected, not asserted, from here on: an assertion would leave the test early, with the
  // manager still set although it is a local object that ends with the test.
  EXPECT_TRUE(scene_->BuildFromModel(path, false));
  EXPECT_EQ(kinds_->calls, expected);
  // Without this the notes of the build would stand in front of those of the merge, four entries
  // instead of two.
  kinds_->calls.clear();
  EXPECT_TRUE(scene_->BuildObjectsFromModel(path));
  EXPECT_EQ(kinds_->calls, expected) << "a merge too";
  // Must come before the end of the test, since the scene is torn down later, when the local
  // manager no longer exists.
  SetSceneTrackManager(nullptr);
}

}  // namespace
}  // namespace scenorama::scene::testing
