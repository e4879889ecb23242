// Replacing the model of one scene object by a model file: static bodies keep their place and
// take the model's road attributes, movable bodies and track clones are found by id, and an
// unknown id, a file without a model or an object without its data-model object change nothing.
#include <osg/Program>

#include "kt/com/error.h"
#include "model3_support.h"
#include "scenorama/access/host_model.h"
#include "scenorama/render/renderer.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/model_paths.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene_ports.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// Stored form of the paths, with the library placeholder. The scene keeps the resolved file-system
// path beside it, so the tests check the two forms separately.
constexpr const char* kRoad = "%Varnholt_Objects%\\Roads\\$road\\road.dae";
constexpr const char* kGround = "%Varnholt_Objects%\\Terrain\\$ground\\ground.dae";

// A track manager with one track whose clones are the bodies it was given.
class OneTrack final : public SceneTrackManager {
 public:
  std::vector<VhCTrack*> GetTracks() override { return {track}; }
  std::int32_t GetTrackId(VhCTrack*) override { return 1; }
  // Answers null on purpose: a clone can be reached only through FindCloneBody, the lookup by id.
  VhC3DMovableBody* FindCloneOf(VhCTrack*, VhC3DMovableBody*) override { return nullptr; }
  // Notes the request before deciding, so misses are recorded too. The comparison with the clone's
  // id is exact, including letter case.
  VhC3DMovableBody* FindCloneBody(VhCTrack* t, const std::string& name) override {
    asked.push_back(name);
    return t == track && clone != nullptr && name == clone->GetId() ? clone : nullptr;
  }
  VhC3DObservers* GetObservers(VhCTrack*) override { return nullptr; }
  void RemoveClone(VhCTrack*, VhC3DMovableBody*) override {}
  // An invented address, used for comparison only.
  VhCTrack* track = reinterpret_cast<VhCTrack*>(0x10);
  VhC3DMovableBody* clone = nullptr;
  std::vector<std::string> asked;
};

class ObjectModelFileTest : public Model3Test {
 protected:
  // The registered manager is a local variable of a test, so it is also cleared here in case the
  // test ends early.
  void TearDown() override {
    SetSceneTrackManager(nullptr);
    Model3Test::TearDown();
  }
  // Placed at (1, 2, 3) rather than at the origin, so that a replacement which loses the placement
  // is noticed.
  VhC3DStaticBody* NewStatic(const std::string& name, const std::string& stored) {
    return new VhC3DStaticBody(Document(), &Statics(), name, DemoModel(stored),
                               osg::Matrixd::translate(1, 2, 3), 1, std::string());
  }
  // The group is a parameter because a clone has to live outside the main collection. The body
  // starts with a box and an empty model path.
  VhC3DMovableBody* NewMovable(VhC3DBodies* group, const std::string& name) {
    return new VhC3DMovableBody(Document(), group, name, "", osg::Matrixd::identity(), 1,
                                MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get(), "");
  }
  // The file-system path the scene keeps for a stored model path.
  static std::string Resolved(const char* stored) { return ResolveStoredModelPath(stored); }
  static std::string Text(VhC3DBody* body, const char* name) {
    return scenorama::access::GetValueText(
        scenorama::access::RequireAttribute(body->GetModelObject().Get(), name).Get());
  }
  static bool Has(VhC3DBody* body, const char* name) {
    return scenorama::access::HasAttribute(body->GetModelObject().Get(), name);
  }
  // Looks at the node's own state set only, not at state inherited from parents. Without a state
  // set or program it gives an empty text, so the caller can compare strings without a null check.
  // The pointer belongs to the program and is valid only while that lives.
  static const char* ProgramName(osg::Node* node) {
    osg::StateSet* state = node->getStateSet();
    auto* program = state != nullptr ? dynamic_cast<osg::Program*>(
                                           state->getAttribute(osg::StateAttribute::PROGRAM))
                                     : nullptr;
    return program != nullptr ? program->getName().c_str() : "";
  }
};

TEST_F(ObjectModelFileTest, AStaticBodyShowsTheNewModelInPlaceWithTheModelsRoadAttributes) {
  VhC3DStaticBody* body = NewStatic("Ground", kGround);
  // Read before the load, because the load replaces the outer transform that carries the
  // placement.
  const osg::Matrixd placed = WorldMatrix(body->GetOuterTransform());
  // Held, so that the check below can see it leave the scene.
  const osg::ref_ptr<osg::Group> old_node = body->GetNode();
  // Establishes that the ground model brings no such attribute, so finding it after the load shows
  // that it came from the road.
  ASSERT_FALSE(Has(body, "basetexture"));

  ASSERT_TRUE(Scene().LoadObjectModelFile(body->GetId(), kRoad));

  osg::Group* node = body->GetNode();
  // The reference held on the old node also keeps its address from being reused, which makes this
  // pointer comparison meaningful.
  ASSERT_NE(node, old_node.get());
  EXPECT_EQ(old_node->getNumParents(), 0u) << "the old node left the scene";
  EXPECT_EQ(body->GetOuterTransform(), node) << "placement writes reach the new node";
  ASSERT_EQ(node->getNumChildren(), 1u);
  EXPECT_EQ(body->GetModelNode(), node->getChild(0));
  // Pointer equality shows that the body uses the asset manager's own node, not a copy. The flag
  // is false for this static body and true for the movable body in the next test.
  EXPECT_EQ(node->getChild(0),
            VhCOsgAssetManager::GetInstance()->GetModel(Resolved(kRoad), false));
  EXPECT_TRUE(NearMatrix(WorldMatrix(node), placed)) << "the body stays where it was";
  EXPECT_EQ(body->GetModelFilePath(), Resolved(kRoad));
  EXPECT_EQ(Text(body, "file_path"), kRoad) << "stored with the library placeholder";
  EXPECT_TRUE(Has(body, "basetexture")) << "the road's attributes came with the model";
  EXPECT_STREQ(ProgramName(node), "streetShader");
  // The new node needs user data of its own that names the same body, since the user data of the
  // replaced node left the scene with it.
  EXPECT_EQ(dynamic_cast<VhCOsgUserData*>(node->getUserData())->GetOwner(),
            static_cast<VhCKinetraAbstractNavigatorObject*>(body))
      << "picking still finds the body";
}

TEST_F(ObjectModelFileTest, MovableBodiesAndTrackClonesAreFoundByIdWithoutModelAttributes) {
  VhC3DMovableBody* body = NewMovable(Scene().GetMainMovableBodies(), "Car");
  // The body showed a box without a file until now, so this also covers going from no model path
  // to a real one.
  ASSERT_TRUE(Scene().LoadObjectModelFile(body->GetId(), kRoad));
  EXPECT_EQ(body->GetModelFilePath(), Resolved(kRoad));
  EXPECT_EQ(Text(body, "file_path"), kRoad);
  EXPECT_FALSE(Has(body, "basetexture")) << "only static bodies take the model's attributes";
  EXPECT_EQ(body->GetNode()->getChild(0),
            VhCOsgAssetManager::GetInstance()->GetModel(Resolved(kRoad), true));

  // A clone outside the scene's groups is reached through the tracks, by its id.
  auto* clones = new VhCMovableBodies(Document(), Scene().GetSceneRootGroup(), "clones");
  OneTrack tracks;
  // These clones hang in a separate collection that the test creates and releases itself, so the
  // main collection cannot supply the match.
  tracks.clone = NewMovable(clones, "Car clone");
  SetSceneTrackManager(&tracks);
  EXPECT_TRUE(Scene().LoadObjectModelFile(tracks.clone->GetId(), kGround));
  EXPECT_EQ(tracks.clone->GetModelFilePath(), Resolved(kGround));
  // A list with one entry: the scene asked the single track exactly once, and with the id.
  EXPECT_EQ(tracks.asked, std::vector<std::string>{tracks.clone->GetId()});
  // Unregistered before the clones are released and before the local manager goes out of scope, so
  // the scene keeps no pointer to either.
  SetSceneTrackManager(nullptr);
  clones->Release();
}

TEST_F(ObjectModelFileTest, UnknownIdsFilesWithoutModelAndDetachedObjectsChangeNothing) {
  VhC3DStaticBody* body = NewStatic("Ground", kGround);
  osg::Group* node = body->GetNode();
  // Four refusals, each reported by the return value and not by an exception: an unknown id, an
  // empty id, a file that does not exist and an empty path.
  EXPECT_FALSE(Scene().LoadObjectModelFile("no-such-id", kRoad));
  EXPECT_FALSE(Scene().LoadObjectModelFile("", kRoad));
  EXPECT_FALSE(Scene().LoadObjectModelFile(body->GetId(), TempPath("missing.dae")));
  EXPECT_FALSE(Scene().LoadObjectModelFile(body->GetId(), ""));
  EXPECT_EQ(body->GetNode(), node);
  // The constructor was given the file-system path, while the attribute holds the placeholder
  // form. Both must still name the ground model after the refused loads.
  EXPECT_EQ(body->GetModelFilePath(), DemoModel(kGround));
  EXPECT_EQ(Text(body, "file_path"), kGround);

  // The body can still be found by its id, but it has no data-model object left to store the new
  // path in. That case raises E_POINTER instead of returning false.
  body->DetachModelObject();
  try {
    Scene().LoadObjectModelFile(body->GetId(), kRoad);
    // Reached only if the call returns normally. The try block is written out because the error
    // code is checked as well as the type.
    ADD_FAILURE() << "no COM error";
  } catch (const kt::com::ComError& error) {
    EXPECT_EQ(error.hr(), E_POINTER);
  }
  // The error has to come before the node is exchanged, otherwise the body would show a model that
  // its data does not name.
  EXPECT_EQ(body->GetNode(), node);
}

}  // namespace
}  // namespace scenorama::scene::testing
