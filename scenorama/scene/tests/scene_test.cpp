/*
 * Tests the scene apart from the real body kinds, with sample bodies that show coloured boxes. The
 * fixture installs its kinds and the scene factory before the document is first made, so that the
 * document creates its scene through them. The tests then take the scene from MakeScene and check
 * its node tree, track groups, cloning, render modes, picking and file handling. Tests that depend
 * on the maximum number of tracks publish or revoke the buffer settings before they call
 * MakeScene.
 */
#include "scenorama/scene/scene.h"

#include <map>
#include <osg/PolygonMode>
#include <osg/ShadeModel>
#include <osgViewer/View>

#include "kt/host/host.h"
#include "scene_fixture.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/scene/model_paths.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// Holds the order that the scene needs: host first, then kinds and factory, and the document last,
// on the first MakeScene.
class Scene : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    kinds_ = std::make_shared<TestKinds>();
    SetSceneKinds(kinds_);
    InstallSceneFactory();
  }
  void TearDown() override {
    // The document and the scene it holds must go while the factory and the kinds are still
    // installed; the two global hooks are then cleared so that the next test does not inherit
    // them.
    document_.reset();
    scenorama::shell::SetSceneFactory({});
    SetSceneKinds(nullptr);
    SceneTest::TearDown();
  }
  // The scene as the document makes it through the shell's scene factory.
  VhCScene3D& MakeScene() {
    VhCScene3D* scene = VhCScene3D::FromDocument(Document());
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  // Publishes the buffer settings with the given maximum number of tracks.
  static void PublishMaxTracks(std::uint32_t max) {
    auto service = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(service);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    ASSERT_EQ(service->GetBufferSettings(settings.Put()), S_OK);
    ASSERT_EQ(settings->put_MaxTracks(max), S_OK);
  }
  // Makes a body that joins the group by itself; the test keeps a plain pointer and does not
  // delete it. The path is just a label, as the box is handed over ready made: "Car" gets
  // "Car.dae" and no such file has to exist.
  SampleBody* AddBody(VhC3DBodies* group, const std::string& name, const osg::Vec4f& colour) {
    return new SampleBody(Document(), group, name, name + ".dae", VhESceneObjectType::MovableBody,
                        MakeBox(1.0f, colour).get());
  }

  // Kept here as well as in the scene code, so that a test can read its counters, such as the
  // number of updates.
  std::shared_ptr<TestKinds> kinds_;
};

TEST_F(Scene, BuildsItsRootsAndTheRenderSettingsObject) {
  VhCScene3D& scene = MakeScene();
  osg::Group* root = scene.GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getName(), "__SYSTEM_NODE_ROOT__");
  // The order of the children is part of the check, since OSG traverses them by index: the system
  // group comes before the scene root, and below that the overlay before the static and the
  // movable bodies.
  ASSERT_EQ(root->getNumChildren(), 2u);
  EXPECT_EQ(root->getChild(0), scene.GetSystemGroup());
  EXPECT_EQ(scene.GetSystemGroup()->getName(), "__SYSTEM_NODE_SYSTEM__");
  EXPECT_EQ(root->getChild(1), scene.GetSceneRootGroup());
  osg::Group* scene_root = scene.GetSceneRootGroup();
  EXPECT_EQ(scene_root->getName(), "__SYSTEM_NODE_SCENEROOT__");
  ASSERT_EQ(scene_root->getNumChildren(), 3u);
  EXPECT_EQ(scene_root->getChild(0), scene.GetOverlayProjection());
  EXPECT_EQ(scene_root->getChild(1)->getName(), "__SYSTEM_NODE_STATICGROUP__");
  EXPECT_EQ(scene_root->getChild(2)->getName(), "__SYSTEM_NODE_MOVABLESGROUP__");
  // An absolute reference frame makes the overlay ignore the matrices above it, so it does not
  // move with the scene's view.
  EXPECT_EQ(scene.GetOverlayTransform()->getReferenceFrame(), osg::Transform::ABSOLUTE_RF);
  EXPECT_NE(scene.GetOverlayTransform()->getCullCallback(), nullptr);
  // OVERRIDE keeps the stencil test on even where a state set further down turns it off, unless
  // that one is protected. Lighting has no such flag, so a node below may switch it off.
  EXPECT_EQ(root->getStateSet()->getMode(GL_STENCIL_TEST),
            osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
  EXPECT_EQ(root->getStateSet()->getMode(GL_LIGHTING), osg::StateAttribute::ON);
  EXPECT_EQ(scene.GetMovableBodiesGroupCount(), 1u);
  EXPECT_EQ(scene.GetGlobalRenderMode(), VhERenderMode_Mixed);
  auto settings = scenorama::access::GetObject(Model(), "render_settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings.Get(), scene.GetRenderSettingsObject());
  EXPECT_EQ(scenorama::access::GetObjectType(settings.Get()), 2);
  // The stored value is the number of the mode as text; 5 is the number of Mixed, the mode a new
  // scene starts in.
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(settings.Get(), "global_render_mode").Get()),
            "5");
  ASSERT_NE(scene.GetFirstFreeObserver(), nullptr);
  EXPECT_EQ(scene.GetFirstFreeObserver()->GetId(), "Free1");
  EXPECT_EQ(Document()->GetScene(), &scene) << "the document holds its scene";
}

TEST_F(Scene, GroupSlotsFollowTheMaximumNumberOfTracks) {
  PublishMaxTracks(2);
  VhCScene3D& scene = MakeScene();
  EXPECT_EQ(scene.GetMaxTracks(), 2u);
  // Made-up addresses: the tracks serve as keys to compare, and nothing on this path may follow
  // the pointers.
  auto* track_a = reinterpret_cast<VhCTrack*>(0x10);
  auto* track_b = reinterpret_cast<VhCTrack*>(0x20);
  VhC3DBodies* a = scene.AddMovableBodiesGroup(false, track_a);
  VhC3DBodies* b = scene.AddMovableBodiesGroup(false, track_b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // A maximum of 2 tracks gives three slots, the scene's own group in slot 0 and one for each
  // track, so the next request gets null.
  EXPECT_EQ(scene.GetMovableBodiesGroupCount(), 3u);
  EXPECT_EQ(scene.AddMovableBodiesGroup(false, nullptr), nullptr) << "no third track group";
  EXPECT_EQ(scene.FindTrackGroup(track_b), b);
  EXPECT_EQ(scene.RemoveMovableBodiesGroup(scene.GetMovableBodiesGroup(0)), 0)
      << "the scene's own group stays";
  // Removal closes the gap: b moves from slot 2 to slot 1, slot 2 becomes empty and the count
  // drops from 3 to 2. An index kept from before a removal may therefore name another group.
  EXPECT_EQ(scene.RemoveMovableBodiesGroup(a), 1);
  EXPECT_EQ(scene.GetMovableBodiesGroup(1), b) << "slot 2 moved down";
  EXPECT_EQ(scene.GetMovableBodiesGroup(2), nullptr);
  EXPECT_EQ(scene.GetMovableBodiesGroupCount(), 2u);
  EXPECT_EQ(scene.RemoveMovableBodiesGroup(a), 0) << "not in the array any more";
  // Four nodes remain: the overlay, the static group, the scene's own movable group and the group
  // of track b.
  EXPECT_EQ(scene.GetSceneRootGroup()->getNumChildren(), 4u) << "the removed group's node went";
}

TEST_F(Scene, WithoutReadableSettingsOnlyTheScenesOwnGroupFits) {
  // With the service revoked there is no maximum to read, so it counts as 0 and slot 0 is the one
  // slot left.
  kt::host::GetServiceRegistry()->RevokeService(kt::host::SID_DataPointBufferSettingsService);
  VhCScene3D& scene = MakeScene();
  EXPECT_EQ(scene.GetMaxTracks(), 0u);
  EXPECT_EQ(scene.AddMovableBodiesGroup(true, nullptr), nullptr);
  EXPECT_NE(scene.GetMovableBodiesGroup(0), nullptr);
}

TEST_F(Scene, ATrackGroupWithTheCloneFlagGetsClonesOfTheMainBodies) {
  PublishMaxTracks(1);
  VhCScene3D& scene = MakeScene();
  AddBody(scene.GetMovableBodiesGroup(0), "Car", osg::Vec4f(1, 0, 0, 1));
  AddBody(scene.GetMovableBodiesGroup(0), "Trailer", osg::Vec4f(1, 0, 0, 1));
  auto* track = reinterpret_cast<VhCTrack*>(0x10);
  VhC3DBodies* group = scene.AddMovableBodiesGroup(true, track);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetChildCount(), 2);
  // Names are compared without regard to case. With a track the search runs in that track's group;
  // without one it still finds the main body.
  EXPECT_NE(scene.FindMovableBody("trailer", track), nullptr);
  EXPECT_NE(scene.FindMovableBody("TRAILER"), nullptr);
  EXPECT_EQ(scene.FindMovableBody("Bus"), nullptr);
}

TEST_F(Scene, TrackClonesDrawWithTheCachedShaderPrograms) {
  PublishMaxTracks(1);
  VhCScene3D& scene = MakeScene();
  VhCOsgAssetManager* assets = VhCOsgAssetManager::GetInstance();
  const std::string path = ResolveStoredModelPath("%Varnholt_Objects%\\Vehicles\\$car\\car.dae");
  // Loading the car through the asset manager is what makes the CarPaint program known to it, so
  // the model is fetched before FindProgram is asked.
  new SampleBody(Document(), scene.GetMovableBodiesGroup(0), "Car", path,
                 VhESceneObjectType::MovableBody, assets->GetModel(path, true));
  osg::Program* cached = assets->FindProgram("CarPaint");
  ASSERT_NE(cached, nullptr) << "the car model names its paint program";
  // The programs of the clone's drawables, and which drawables they are.
  const auto programs = [](osg::Node* node) {
    // Maps a drawable to its program and leaves out drawables without a state set or a program, so
    // a size of 1 means that one part of the car is painted.
    VhCOsgDrawableCollector drawables;
    node->accept(drawables);
    std::map<osg::Drawable*, osg::StateAttribute*> found;
    for (osg::Drawable* drawable : drawables.GetDrawables()) {
      osg::StateSet* state = drawable->getStateSet();
      if (state == nullptr) continue;
      if (osg::StateAttribute* program = state->getAttribute(osg::StateAttribute::PROGRAM)) {
        found[drawable] = program;
      }
    }
    return found;
  };
  // A deep copy of the model alone carries copies of the program.
  osg::ref_ptr<osg::Node> copy =
      VhCOsgAssetManager::CloneModel(scene.FindMovableBody("Car")->GetModelChild());
  ASSERT_EQ(programs(copy.get()).size(), 1u);
  // This is the contrast to the check below: CloneModel by itself yields a second program object,
  // so the step that puts the cached one back belongs to the making of the track group.
  EXPECT_NE(programs(copy.get()).begin()->second, cached);

  auto* track = reinterpret_cast<VhCTrack*>(0x10);
  ASSERT_NE(scene.AddMovableBodiesGroup(true, track), nullptr);
  VhC3DBody* clone = scene.FindMovableBody("Car", track);
  ASSERT_NE(clone, nullptr);
  const auto shared = programs(clone->GetModelChild());
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared.begin()->second, cached) << "the clone draws with the cached program";
  EXPECT_EQ(programs(scene.FindMovableBody("Car")->GetModelChild()).begin()->first->getName(),
            shared.begin()->first->getName());
  // The names match but the drawables differ: the clone shares the program and still has its own
  // geometry nodes, so a change to one car's drawable leaves the other's alone.
  EXPECT_NE(programs(scene.FindMovableBody("Car")->GetModelChild()).begin()->first,
            shared.begin()->first)
      << "on the clone's own drawable";
}

TEST_F(Scene, RenderModeNamesRoundTrip) {
  // The trip is not exact for unknown input: mode 9 gives the name Mixed, which reads back as 5.
  // An empty or unknown name also reads as 5, and letter case does not matter.
  struct Case {
    std::int32_t mode;
    const char* name;
  } cases[] = {{0, "Gouraud"}, {1, "Textured"}, {2, "Flat"}, {3, "WireFrame"},
               {4, "Transparent"}, {5, "Mixed"}, {9, "Mixed"}};
  for (const Case& c : cases) EXPECT_EQ(VhCScene3D::RenderModeName(c.mode), c.name) << c.mode;
  struct Reading {
    const char* name;
    std::int32_t mode;
  } readings[] = {{"wireframe", 3}, {"GOURAUD", 0}, {"Transparent", 4}, {"", 5},
                  {"Shiny", 5}, {"mixed", 5}};
  for (const Reading& r : readings) {
    EXPECT_EQ(VhCScene3D::RenderModeFromName(r.name), r.mode) << r.name;
  }
}

TEST_F(Scene, TheGlobalModeOverridesAndThenRestoresTheBodiesOwnModes) {
  VhCScene3D& scene = MakeScene();
  SampleBody* car = AddBody(scene.GetMovableBodiesGroup(0), "Car", osg::Vec4f(1, 0, 0, 1));
  car->ApplyRenderMode(VhERenderMode_Flat);
  // Clears the mark left by adding and changing the body, so that the next check sees the effect
  // of the global mode alone.
  Document()->SetModifiedFlag(false);
  scene.SetGlobalRenderMode(VhERenderMode_WireFrame, false);
  EXPECT_TRUE(Document()->IsModified());
  EXPECT_EQ(scene.GetGlobalRenderMode(), VhERenderMode_WireFrame);
  osg::StateSet* state = car->GetNode()->getStateSet();
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->getAttribute(osg::StateAttribute::POLYGONMODE), nullptr);
  // The test reads this same pointer again after later mode changes, so the scene has to change
  // the PolygonMode in place; a newly set attribute would leave the pointer behind.
  const auto* polygon =
      dynamic_cast<const osg::PolygonMode*>(state->getAttribute(osg::StateAttribute::POLYGONMODE));
  EXPECT_EQ(polygon->getMode(osg::PolygonMode::FRONT), osg::PolygonMode::LINE);
  EXPECT_EQ(
      scenorama::access::GetValueText(
          scenorama::access::RequireAttribute(scene.GetRenderSettingsObject(), "global_render_mode")
              .Get()),
      "3");
  // A body's own mode is only stored while the global mode rules.
  car->ApplyRenderMode(VhERenderMode_Gouraud);
  EXPECT_EQ(polygon->getMode(osg::PolygonMode::FRONT), osg::PolygonMode::LINE);
  scene.SetGlobalRenderMode(VhERenderMode_Mixed, true);
  EXPECT_EQ(polygon->getMode(osg::PolygonMode::FRONT), osg::PolygonMode::FILL)
      << "back to the body's own mode";
  const auto* shade =
      dynamic_cast<const osg::ShadeModel*>(state->getAttribute(osg::StateAttribute::SHADEMODEL));
  ASSERT_NE(shade, nullptr);
  // The mode that comes back is Gouraud, set while WireFrame ruled, and not the earlier Flat: the
  // body's own mode is kept up to date even while it is not shown.
  EXPECT_EQ(shade->getMode(), osg::ShadeModel::SMOOTH) << "Gouraud";
  Document()->SetModifiedFlag(false);
  scene.SetGlobalRenderMode(VhERenderMode_Mixed, true);
  EXPECT_FALSE(Document()->IsModified()) << "the same mode changes nothing";
}

TEST_F(Scene, PickingFindsTheBodyUnlessItIsFixedToTheWorld) {
  VhCScene3D& scene = MakeScene();
  SampleBody* car = AddBody(scene.GetMovableBodiesGroup(0), "Car", osg::Vec4f(1, 0, 0, 1));
  osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
  // No window is needed, since picking uses just the camera's matrices and this viewport. The eye
  // stands 10 units in front of the box and pixel (50, 50) looks straight at it.
  view->getCamera()->setViewport(0, 0, 100, 100);
  view->getCamera()->setProjectionMatrixAsPerspective(40.0, 1.0, 0.1, 100.0);
  view->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -10, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
  view->setSceneData(scene.GetRootNode());
  EXPECT_EQ(scene.PickObject(view.get(), 50, 50), car);
  // At 10 units a 40 degree view reaches about 3.6 units from the middle; pixel (2, 2) passes
  // about 3.5 units to the side and below, well clear of the box.
  EXPECT_EQ(scene.PickObject(view.get(), 2, 2), nullptr) << "empty space";
  EXPECT_EQ(scene.PickObject(nullptr, 50, 50), nullptr);
  EXPECT_EQ(scene.PickObject(50, 50), nullptr) << "no current view";
  // Set through the host model, not through the body, so the next pick has to honour the attribute
  // as stored there.
  scenorama::access::SetAttributeValue(car->GetModelObject().Get(), "fixed_to_world",
                                       kt::com::Variant::Int(1));
  EXPECT_EQ(scene.PickObject(view.get(), 50, 50), nullptr);
}

TEST_F(Scene, FilesObserversAndRadius) {
  VhCScene3D& scene = MakeScene();
  AddBody(scene.GetMovableBodiesGroup(0), "car", osg::Vec4f(1, 0, 0, 1));
  new SampleBody(Document(), scene.GetStaticBodies(), "hall", "hall.dae",
               VhESceneObjectType::StaticBody, MakeBox(4.0f, osg::Vec4f(0, 0, 1, 1)).get());
  // The stale entry shows that the list is emptied before it is filled. Movable bodies come before
  // static ones in the result.
  std::vector<std::string> paths{"stale"};
  EXPECT_EQ(scene.CollectModelFilePaths(paths), 2u);
  EXPECT_EQ(paths, (std::vector<std::string>{"car.dae", "hall.dae"}));
  EXPECT_GT(scene.GetSceneRadius(), 1.0);
  // One call stands for one frame, and the kinds are updated once in each.
  scene.UpdateBeforeFrame();
  scene.UpdateBeforeFrame();
  EXPECT_EQ(kinds_->updates, 2);
  // A new scene has more than one free observer, and their ids are matched in any letter case.
  EXPECT_NE(scene.FindObserver("free2"), nullptr);
  const std::string saved = TempPath("saved.xml");
  EXPECT_TRUE(scene.SaveModelToFile(saved));
  EXPECT_TRUE(std::filesystem::exists(saved));
}

}  // namespace
}  // namespace scenorama::scene::testing
