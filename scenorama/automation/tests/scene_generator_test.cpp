// The scene generator over a scene of the component's kinds with the demo assets: insertion and
// addition (kinds, placement, the "generated" mark, taken ids), the hierarchy moves with their
// reference balance, deletion, the lookups, late binding by the type library's names, and
// generated bodies that keep their places through a save, a reload and an edit, also in the demo
// scene.
#include "scenorama/automation/scene_generator.h"

#include <map>
#include <osg/ComputeBoundsVisitor>
#include <set>

#include "kt/com/dispatch.h"
#include "model3_support.h"
#include "scenorama/access/host_model.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/observer.h"
#include "scenorama/scene/observers.h"
#include "scenorama/ui/navigator_install.h"

namespace scenorama::scene::testing {
namespace {

using kt::com::SafeArray;
using kt::com::Variant;

// Gives failure messages readable coordinates. std::to_string prints six decimals, so a very small
// deviation can look like an exact match in the message.
std::string Text(const osg::Vec3d& v) {
  return std::to_string(v.x()) + " " + std::to_string(v.y()) + " " + std::to_string(v.z());
}

// The model file does not decide the kind of a body. This box becomes a movable body in the
// InsertObject test when the type argument is 0, and a static one for the other types there.
const char kBox[] = "%Varnholt_Objects%\\Terrain\\$ground\\ground.dae";
const char kCar[] = "%Varnholt_Objects%\\Vehicles\\$car\\car.dae";

// Gives each test a generator that works on the fixture's current document. The generator is not
// handed a scene; it reaches one through the document source installed in SetUp, and that lets a
// test swap the document or take it away while keeping the same generator.
class SceneGeneratorTest : public Model3Test {
 protected:
  void SetUp() override {
    Model3Test::SetUp();
    InstallSceneFactory();
    scenorama::ui::InstallNavigatorItems();
    // The source is a callback and not a stored pointer, so the generator made here still works
    // after SaveAndReload has dropped the document and a new one has been made.
    SetSceneGeneratorDocumentSource([this] { return Document(); });
    generator_ = VHIVisualization_SceneGeneratorImpl::Create();
    ASSERT_TRUE(generator_);
  }
  // The source and the removal listener are set through free functions and would outlive the
  // fixture. The source captures this, and one test's listener captures a local vector, so both
  // are cleared before these go away. The generator is released first, and the document goes
  // before the scene factory is taken out.
  void TearDown() override {
    generator_.Reset();
    SetSceneGeneratorDocumentSource({});
    SetSceneGeneratorRemovalListener({});
    document_.reset();
    scenorama::shell::SetSceneFactory({});
    Model3Test::TearDown();
  }

  // The scene of the fixture's document (made with the document).
  VhCScene3D& Generated() { return *VhCScene3D::FromDocument(Document()); }
  // Both collections are looked up afresh on each call, so they belong to the current document
  // after a reload too. Do not keep the references across SaveAndReload.
  VhCKinetraAbstractNavigatorObject& StaticBodies() { return *Generated().GetStaticBodies(); }
  VhCKinetraAbstractNavigatorObject& MovableBodies() { return *Generated().GetMainMovableBodies(); }

  // Here a movable of 1 makes a movable body and 0 a static one, the reverse of InsertObject's
  // type argument. Positions and angles (in degrees) are passed in the caller's axis order; the
  // generator does the exchange of Y and Z. The two arrays are locals that live until the call has
  // returned.
  HRESULT Add(const std::string& id, const char* model, osg::Vec3f p, osg::Vec3f r, int movable,
              bool generated = false) {
    const SafeArray position = SafeArray::FromFloats({p.x(), p.y(), p.z()});
    const SafeArray rotation = SafeArray::FromFloats({r.x(), r.y(), r.z()});
    return generated
               ? generator_->AddGeneratedObjectToScene(id, model, &position, &rotation, movable)
               : generator_->AddObjectToScene(id, model, &position, &rotation, movable);
  }
  // Searches the whole scene, so a body that was moved below another is still found. The result is
  // null both when nothing has the id and when the object with the id is not a body.
  VhC3DBody* Body(const std::string& id) {
    return dynamic_cast<VhC3DBody*>(FindSceneObjectById(&Generated(), id));
  }
  static std::vector<std::string> Ids(const SafeArray& array) {
    std::vector<std::string> ids;
    for (std::uint32_t i = 0; i < array.Count(); ++i) ids.push_back(array.At(i)->AsBstr());
    return ids;
  }
  // Lists the direct children only, in the order of the list, so that tests can check where a
  // moved body ends up. A parent without a child list counts as having no children, and
  // GetChildren is not called on it.
  static std::vector<std::string> ChildIds(VhCKinetraAbstractNavigatorObject& parent) {
    std::vector<std::string> ids;
    if (!parent.HasChildList()) return ids;
    for (auto* child : parent.GetChildren()) ids.push_back(child->GetId());
    return ids;
  }
  static std::string ErrorText() { return kt::com::TakeErrorDescription(); }
  // Saves the scene and builds it again from the file in a new document.
  void SaveAndReload() {
    // A failed assertion here leaves only this helper, and the test goes on. Body pointers taken
    // before the call belong to the dropped document; look the bodies up again by id, as the tests
    // do.
    const std::string file = TempPath("generated.xml");
    ASSERT_TRUE(Generated().SaveModelToFile(file));
    document_.reset();
    ASSERT_TRUE(Generated().BuildFromModel(file, false));
  }
  // For static bodies only: the result of the cast is not checked, so a movable body or an unknown
  // id would dereference null. The matrix is returned by value and can be compared after the body
  // itself is gone.
  static osg::Matrixd OuterWorld(VhC3DBody* body) {
    return WorldMatrix(dynamic_cast<VhC3DStaticBody*>(body)->GetOuterTransform());
  }

  kt::com::ComPtr<VHIVisualization_SceneGeneratorImpl> generator_;
};

TEST_F(SceneGeneratorTest, InsertObjectMakesMovableForZeroAndStaticOtherwise) {
  // The editor's insertion uses the opposite numbers; here 0 is movable.
  struct Case {
    // The values 7 and -1 show that any number tried other than 0 gives a static body, not just 1.
    std::int32_t type;
    bool movable;
  } cases[] = {{0, true}, {1, false}, {7, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Cleared in each round, so that the check below proves that this very insertion marked the
    // document and not an earlier one.
    Document()->SetModifiedFlag(false);
    // The out parameter starts with text in it, so a call that forgets to write it shows up. The
    // failing call further down uses the same trick and must leave the id empty.
    BSTR id = "stale";
    ASSERT_EQ(generator_->InsertObject(4, 5, 6, kBox, c.type, &id), S_OK);
    ASSERT_FALSE(id.empty());
    VhC3DBody* body = Body(id);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(dynamic_cast<VhC3DMovableBody*>(body) != nullptr, c.movable);
    EXPECT_EQ(body->GetParent(), c.movable ? &MovableBodies() : &StaticBodies());
    EXPECT_TRUE(Document()->IsModified());
    if (!c.movable) {
      // The model stands upright with its origin on the point (the collection turns the model
      // frame into the scene, the placement turns it back).
      EXPECT_TRUE(Near(OuterWorld(body).getTrans(), {4, 5, 6}))
          << Text(OuterWorld(body).getTrans());
      // OSG multiplies row vectors from the left, so this turns the Z axis by the body's rotation
      // alone. It must stay Z, which shows that the two turns described above cancel out.
      EXPECT_TRUE(
          Near(osg::Vec3d(0, 0, 1) * osg::Matrixd(OuterWorld(body).getRotate()), {0, 0, 1}));
    }
  }
  // A file without geometry creates nothing and says why.
  BSTR id = "stale";
  const std::int32_t before = StaticBodies().GetChildCount();
  // Type 1 would have made a static body, so the count of the static collection is the one that
  // would reveal a leftover.
  EXPECT_EQ(generator_->InsertObject(0, 0, 0, "missing.dae", 1, &id), E_INVALIDARG);
  EXPECT_NE(ErrorText().find("cannot be loaded"), std::string::npos);
  EXPECT_EQ(id, "");
  EXPECT_EQ(StaticBodies().GetChildCount(), before);
}

TEST_F(SceneGeneratorTest, AddObjectExchangesYAndZAndTakesTheCallersId) {
  ASSERT_EQ(Add("Mover", kCar, {1, 2, 3}, {0, 0, 0}, 1), S_OK);
  ASSERT_EQ(Add("Stayer", kBox, {1, 2, 3}, {0, 0, 0}, 0), S_OK);
  auto* mover = dynamic_cast<VhC3DMovableBody*>(Body("Mover"));
  auto* stayer = dynamic_cast<VhC3DStaticBody*>(Body("Stayer"));
  ASSERT_NE(mover, nullptr);
  ASSERT_NE(stayer, nullptr);
  osg::Matrixd m;
  // The position (1, 2, 3) must arrive as (1, 3, 2) in both kinds of body, though they are read
  // through different matrices: the movable one's own and the static one's outer one.
  mover->GetMatrix(m);
  EXPECT_TRUE(Near(m.getTrans(), {1, 3, 2})) << Text(m.getTrans());
  stayer->GetOuterMatrix(m);
  EXPECT_TRUE(Near(m.getTrans(), {1, 3, 2})) << Text(m.getTrans());
  EXPECT_EQ(mover->GetName(), "Mover");
  EXPECT_EQ(stayer->GetName(), "Stayer");
  EXPECT_TRUE(scenorama::access::GetObject(Model(), "Mover"));
  // The angles are exchanged as well: (90, 0, 0) turns about X, (0, 90, 0) about Z.
  ASSERT_EQ(Add("TurnedY", kBox, {0, 0, 0}, {0, 90, 0}, 0), S_OK);
  dynamic_cast<VhC3DStaticBody*>(Body("TurnedY"))->GetOuterMatrix(m);
  // After the exchange the angles (0, 90, 0) are (0, 0, 90). A quarter turn about Z takes the X
  // axis to +Y, which fixes the sense of the turn as well; the opposite sense would give -Y.
  EXPECT_TRUE(Near(osg::Vec3d(1, 0, 0) * m, {0, 1, 0})) << Text(osg::Vec3d(1, 0, 0) * m);
  // A short array or one of another element type reads as zeros.
  const SafeArray short_array = SafeArray::FromFloats({5});
  const SafeArray ints = SafeArray::FromInt32s({4, 5, 6});
  // The integer array is the position and reads as (0, 0, 0), so there is no shift. The
  // one-element array is the rotation: its 5 is kept and the two missing angles are 0, which
  // leaves a turn of 5 degrees about X.
  ASSERT_EQ(generator_->AddObjectToScene("Odd", kBox, &ints, &short_array, 0), S_OK);
  dynamic_cast<VhC3DStaticBody*>(Body("Odd"))->GetOuterMatrix(m);
  EXPECT_TRUE(NearMatrix(m, osg::Matrixd::rotate(osg::DegreesToRadians(5.0), osg::X_AXIS)));
}

TEST_F(SceneGeneratorTest, ATakenIdIsRefusedAndNothingIsCreated) {
  ASSERT_EQ(Add("Box1", kBox, {0, 0, 0}, {0, 0, 0}, 0, true), S_OK);
  // The count of model objects is taken besides the two child counts, because a refused addition
  // could leave a model object behind without a body in either collection.
  const std::size_t objects = scenorama::access::GetObjects(Model()).size();
  const std::int32_t statics = StaticBodies().GetChildCount();
  const std::int32_t movables = MovableBodies().GetChildCount();
  // The same id in any letter case, in either collection, or the id of another scene object.
  const std::string atmospherics = Generated().GetAtmospherics()->GetId();
  for (const std::string& id : {std::string("Box1"), std::string("bOX1"), atmospherics}) {
    for (int movable : {0, 1}) {
      SCOPED_TRACE(id + " " + std::to_string(movable));
      EXPECT_EQ(Add(id, kCar, {1, 1, 1}, {0, 0, 0}, movable, true), E_INVALIDARG);
      EXPECT_NE(ErrorText().find("already exists"), std::string::npos);
    }
  }
  EXPECT_EQ(scenorama::access::GetObjects(Model()).size(), objects);
  EXPECT_EQ(StaticBodies().GetChildCount(), statics);
  EXPECT_EQ(MovableBodies().GetChildCount(), movables);
  // The first body keeps its model object through the refusals and its deletion takes it.
  EXPECT_EQ(generator_->DeleteObject("Box1"), S_OK);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), "Box1"));
  EXPECT_EQ(Add("Box1", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK) << "a freed id may be used again";
}

TEST_F(SceneGeneratorTest, SetObjectParentMovesWithinTheCollectionKeepingOneReference) {
  for (const char* id : {"A", "B", "C"}) ASSERT_EQ(Add(id, kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  ASSERT_EQ(Add("M", kCar, {0, 0, 0}, {0, 0, 0}, 1), S_OK);
  // The raw pointers stay usable through all the steps because moves do not destroy a body. They
  // must not be used after the deletion at the end of the test.
  VhC3DBody* a = Body("A");
  VhC3DBody* b = Body("B");
  VhC3DBody* c = Body("C");
  // The steps run in order and each starts from the state the previous one left, so a step cannot
  // be added or moved without adjusting those after it. The movable number picks the collection in
  // which both ids are looked up. An id not found there is answered with S_OK and no change; only
  // a move that would close a loop is an error.
  struct Step {
    const char* child;
    const char* parent;
    std::int32_t movable;
    HRESULT hr;
    std::vector<std::string> top;    // the collection's children afterwards
    std::vector<std::string> under;  // A's children afterwards
  } steps[] = {
      {"B", "A", 0, S_OK, {"A", "C"}, {"B"}},
      {"C", "b", 0, S_OK, {"A"}, {"B"}},          // below a part, any letter case
      {"A", "C", 0, E_INVALIDARG, {"A"}, {"B"}},  // below its own part: refused
      {"B", "B", 0, E_INVALIDARG, {"A"}, {"B"}},
      {"C", "-1", 0, S_OK, {"A", "C"}, {"B"}},  // to the top of the collection
      {"B", "-1", 0, S_OK, {"A", "C", "B"}, {}},
      {"B", "-1", 0, S_OK, {"A", "C", "B"}, {}},  // already there
      {"B", "M", 0, S_OK, {"A", "C", "B"}, {}},   // a parent of the other collection: unknown
      {"M", "A", 0, S_OK, {"A", "C", "B"}, {}},   // a child of the other collection: unknown
      {"A", "M", 1, S_OK, {"A", "C", "B"}, {}},   // looked up among the movable bodies
      {"X", "-1", 0, S_OK, {"A", "C", "B"}, {}},  // unknown child
      {"A", "B", 0, S_OK, {"C", "B"}, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.child) + " -> " + s.parent);
    EXPECT_EQ(generator_->SetObjectParent(s.child, s.parent, s.movable), s.hr);
    EXPECT_EQ(ChildIds(StaticBodies()), s.top);
    // Only direct children count here: after the second step C lies below B, so A still lists just
    // B. When C then goes to the top it is appended behind A, while B stays where it was.
    EXPECT_EQ(ChildIds(*a), s.under);
    for (VhC3DBody* body : {a, b, c}) {
      // The parent's list holds the single reference. A move has to hand it over: releasing it
      // before the new list has the body would destroy the body, and not releasing it would leave
      // a count of 2.
      EXPECT_EQ(body->GetReferenceCount(), 1u) << body->GetId();
      EXPECT_EQ(FindSceneObjectById(&Generated(), body->GetId()), body);
      ASSERT_NE(body->GetParent(), nullptr);
      EXPECT_NE(body->GetParent()->FindObjectById(body->GetId()), nullptr)
          << "in its parent's list";
    }
  }
  // The scene graph stays as it was; deleting the new parent takes its children with it.
  EXPECT_EQ(b->GetNode()->getParent(0), a->GetHolderGroup());
  // The last step put A below B, so this one call must remove both bodies and A's model object,
  // and C is all that remains.
  EXPECT_EQ(generator_->DeleteObject("B"), S_OK);
  EXPECT_EQ(Body("A"), nullptr);
  EXPECT_FALSE(scenorama::access::GetObject(Model(), "A"));
  EXPECT_EQ(ChildIds(StaticBodies()), std::vector<std::string>{"C"});
}

TEST_F(SceneGeneratorTest, DeleteObjectLetsObserversAndTheEditorGoFirst) {
  ASSERT_EQ(Add("Car", kCar, {0, 0, 0}, {0, 0, 0}, 1, true), S_OK);
  ASSERT_EQ(Add("Box", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  auto* car = dynamic_cast<VhC3DMovableBody*>(Body("Car"));
  ASSERT_NE(car, nullptr);
  VhC3DObservers* observers = Generated().GetObserverCollection();
  ASSERT_NE(observers, nullptr);
  auto* driver = dynamic_cast<VhC3DObserver*>(Generated().GetFirstFreeObserver());
  ASSERT_NE(driver, nullptr);
  // Attaches an observer to the car, so that deleting the car has a link to undo. Without that the
  // observer would keep pointing to a destroyed body.
  driver->SetAttachedBodyLocal(car);
  std::vector<std::string> told;
  // The listener reads the id from the body it is given, so the body must still be intact when the
  // listener is called. It holds a reference to a local of this test and is cleared in TearDown.
  SetSceneGeneratorRemovalListener([&](VhC3DBody* body) { told.push_back(body->GetId()); });

  struct Case {
    const char* id;
    bool generated_call;
  } cases[] = {{"car", true}, {"Box", false}, {"Nothing", false}};
  // The id "car" finds "Car" in spite of the letter case, and the listener reports the body's own
  // spelling. An unknown id is answered with S_OK and tells the listener nothing, hence two
  // entries for three calls.
  for (const Case& c : cases) {
    EXPECT_EQ(
        c.generated_call ? generator_->DeleteGeneratedObject(c.id) : generator_->DeleteObject(c.id),
        S_OK);
  }
  EXPECT_EQ(told, (std::vector<std::string>{"Car", "Box"}));
  EXPECT_EQ(driver->GetAttachedBody(), nullptr);
  EXPECT_EQ(Body("Car"), nullptr);
  EXPECT_EQ(Body("Box"), nullptr);
  // The bodies' model objects went with them: a reload does not bring them back.
  EXPECT_FALSE(scenorama::access::GetObject(Model(), "Car"));
  SaveAndReload();
  EXPECT_EQ(Body("Car"), nullptr);
  EXPECT_EQ(Body("Box"), nullptr);
}

TEST_F(SceneGeneratorTest, GeneratedObjectsAreThoseWithTheMarkWhateverItsValue) {
  ASSERT_EQ(Add("G1", kBox, {0, 0, 0}, {0, 0, 0}, 0, true), S_OK);
  ASSERT_EQ(Add("G2", kCar, {0, 0, 0}, {0, 0, 0}, 1, true), S_OK);
  ASSERT_EQ(Add("Plain", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  ASSERT_EQ(Add("Zero", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  // Puts the mark by hand on a body that was added without it, with the value 0. A lookup that
  // tested the value instead of the presence of the attribute would miss this body.
  scenorama::access::AddAttribute(Body("Zero")->GetModelObject().Get(), "generated", "0", "string");
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::RequireAttribute(Body("G1")->GetModelObject().Get(), "generated")
                    .Get()),
            "1");
  SafeArray ids(VT_I4, 3);  // replaced whatever it held
  ASSERT_EQ(generator_->GetGeneratedObjects(&ids), S_OK);
  EXPECT_EQ(ids.ElementType(), VT_BSTR);
  const std::vector<std::string> listed = Ids(ids);
  // Compared as sets, since the test does not fix the order in which static and movable bodies are
  // listed.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"G1", "G2", "Zero"}));
  EXPECT_EQ(generator_->GetGeneratedObjects(nullptr), E_POINTER);
}

TEST_F(SceneGeneratorTest, ObjectsByTypeListTheTopLevelAndWantATextArray) {
  ASSERT_EQ(Add("S1", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  ASSERT_EQ(Add("S2", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  ASSERT_EQ(Add("M1", kCar, {0, 0, 0}, {0, 0, 0}, 1), S_OK);
  // S2 now lies below S1 and must be missing from the static list, as only direct children of the
  // collection are reported.
  ASSERT_EQ(generator_->SetObjectParent("S2", "S1", 0), S_OK);
  // The sign decides here: 1 and 5 ask for the movable bodies, 0 and -1 for the static ones. This
  // is not the rule of InsertObject, where -1 and 7 fall on the same side.
  struct Case {
    std::int32_t movable;
    std::vector<std::string> ids;
  } cases[] = {{1, {"M1"}}, {5, {"M1"}}, {0, {"S1"}}, {-1, {"S1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movable);
    // Starts with an entry in it, because this call appends to the caller's array, whereas
    // GetGeneratedObjects replaces what it is given.
    SafeArray ids = SafeArray::FromStrings({"kept"});
    ASSERT_EQ(generator_->GetObjectsByType(c.movable, &ids), S_OK);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(Ids(ids), expected) << "appended to what the array held";
  }
  SafeArray floats(VT_R4);
  EXPECT_EQ(generator_->GetObjectsByType(1, &floats), E_INVALIDARG);
  EXPECT_EQ(floats.Count(), 0u);
  EXPECT_EQ(generator_->GetObjectsByType(1, nullptr), E_POINTER);
  // Late bound the same: the array goes in and comes back filled.
  EXPECT_THROW(kt::com::CallMethod(generator_.Get(), "GetObjectsByType",
                                   {Variant(std::int32_t{1}), Variant(SafeArray(VT_R4))}),
               kt::com::ComError);
  const Variant filled =
      kt::com::CallMethod(generator_.Get(), "GetObjectsByType",
                          {Variant(std::int32_t{0}), Variant(SafeArray(VT_BSTR))});
  ASSERT_NE(filled.AsArray(), nullptr);
  EXPECT_EQ(Ids(*filled.AsArray()), std::vector<std::string>{"S1"});
}

TEST_F(SceneGeneratorTest, DimensionsOfKnownAndUnknownIds) {
  // Placed away from the origin and turned, so that a box which included the placement would
  // differ from the model's own box compared below.
  ASSERT_EQ(Add("Ground", kBox, {10, 20, 30}, {0, 45, 0}, 0), S_OK);
  // The arrays start with a wrong element type and size or with nothing at all; the call must
  // replace each with three floats whatever it held.
  SafeArray low(VT_BSTR, 2), high, centre;
  ASSERT_EQ(generator_->GetObjectDimension("ground", &low, &high, &centre), S_OK);
  ASSERT_EQ(low.Count(), 3u);
  ASSERT_EQ(high.Count(), 3u);
  ASSERT_EQ(centre.Count(), 3u);
  EXPECT_EQ(low.ElementType(), VT_R4);
  // The model's own box: the body's placement is not applied.
  osg::ComputeBoundsVisitor bounds;
  Body("Ground")->GetModelChild()->accept(bounds);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(low.At(axis)->AsR4(), bounds.getBoundingBox()._min[axis]);
    EXPECT_FLOAT_EQ(high.At(axis)->AsR4(), bounds.getBoundingBox()._max[axis]);
    EXPECT_FLOAT_EQ(centre.At(axis)->AsR4(), (low.At(axis)->AsR4() + high.At(axis)->AsR4()) / 2);
  }
  // Guards against an empty box, which would satisfy the comparisons above as well: OSG starts a
  // bounding box with its minimum above its maximum.
  EXPECT_LT(low.At(0)->AsR4(), high.At(0)->AsR4());
  // An unknown id answers three empty arrays.
  ASSERT_EQ(generator_->GetObjectDimension("nobody", &low, &high, &centre), S_OK);
  EXPECT_EQ(low.Count() + high.Count() + centre.Count(), 0u);
  EXPECT_EQ(low.ElementType(), VT_R4);
  EXPECT_EQ(generator_->GetObjectDimension("Ground", &low, nullptr, &centre), E_POINTER);
}

TEST_F(SceneGeneratorTest, LookupsAndTheReservedMembers) {
  ASSERT_EQ(Add("id-ground", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  ASSERT_EQ(Add("id-car", kCar, {0, 0, 0}, {0, 0, 0}, 1), S_OK);
  // Makes the name differ from the id, so that the lookup by name cannot pass by matching ids. The
  // id stays "id-car", and that is what the call returns.
  Body("id-car")->SetName("Red Car");
  struct Case {
    const char* name;
    const char* id;
  } cases[] = {{"id-ground", "id-ground"}, {"RED CAR", "id-car"}, {"Blue Car", ""}};
  for (const Case& c : cases) {
    BSTR id = "stale";
    EXPECT_EQ(generator_->GetObjectIdByName(c.name, &id), S_OK);
    EXPECT_EQ(id, c.id) << c.name;
  }
  // Both results start at 7, so the zeros checked below must have been written by the call.
  float z = 7.0f;
  std::int32_t result = 7;
  const SafeArray p = SafeArray::FromFloats({1, 2, 3});
  EXPECT_EQ(generator_->CheckObjectCollision(&p, &p, kBox, &z, &result), S_OK);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(result, 0);
  const std::int32_t statics = StaticBodies().GetChildCount();
  EXPECT_EQ(generator_->CreateNewScene("Other"), S_OK);
  EXPECT_EQ(StaticBodies().GetChildCount(), statics);
  BSTR name = "stale";
  EXPECT_EQ(generator_->GetCurrentScenename(&name), S_OK);
  EXPECT_EQ(name, "") << "no active experiment";
  // The reloaded model goes below the body's transform: the placement stays.
  ASSERT_EQ(Add("Placed", kBox, {3, 4, 5}, {0, 0, 0}, 0), S_OK);
  // Taken before the reload as a copy, to show that exchanging the model leaves the placement
  // alone. The node check afterwards makes sure that the outer transform is still the body's
  // topmost node.
  const osg::Matrixd before = OuterWorld(Body("Placed"));
  EXPECT_EQ(generator_->ReloadObject("Placed"), S_OK);
  EXPECT_TRUE(NearMatrix(OuterWorld(Body("Placed")), before));
  EXPECT_EQ(Body("Placed")->GetNode(),
            dynamic_cast<VhC3DStaticBody*>(Body("Placed"))->GetOuterTransform());
  EXPECT_EQ(generator_->ReloadObject("nobody"), S_OK);
}

TEST_F(SceneGeneratorTest, WithoutASceneNothingHappens) {
  // Replaces the fixture's source for this test only; the next SetUp installs the usual one again.
  // The calls below then succeed without effect: texts come back empty, arrays stay empty and no
  // error is raised.
  SetSceneGeneratorDocumentSource([] { return nullptr; });
  BSTR text = "stale";
  EXPECT_EQ(generator_->InsertObject(0, 0, 0, kBox, 1, &text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(generator_->GetCurrentScenename(&text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Add("X", kBox, {0, 0, 0}, {0, 0, 0}, 0), S_OK);
  EXPECT_EQ(generator_->GetObjectIdByName("X", &text), S_OK);
  EXPECT_EQ(text, "");
  SafeArray ids(VT_BSTR);
  EXPECT_EQ(generator_->GetGeneratedObjects(&ids), S_OK);
  EXPECT_EQ(ids.Count(), 0u);
  EXPECT_EQ(generator_->DeleteObject("X"), S_OK);
  EXPECT_EQ(generator_->SetObjectParent("X", "-1", 0), S_OK);
}

TEST_F(SceneGeneratorTest, LateBindingUsesTheTypeLibrarysNamesAndIds) {
  const std::vector<VhTGeneratorMethodInfo>& methods = SceneGeneratorTypeInfo();
  ASSERT_EQ(methods.size(), 15u);
  // The dispatch id is the position in the table plus one, so entry 4 has id 5. The order of the
  // table is therefore part of the interface: a method put in between would shift the ids of all
  // that follow.
  for (std::size_t i = 0; i < methods.size(); ++i) {
    DISPID id = 0;
    EXPECT_EQ(generator_->GetIDsOfNames(methods[i].name, &id), S_OK) << methods[i].name;
    EXPECT_EQ(id, static_cast<DISPID>(i + 1)) << methods[i].name;
  }
  // The parameter names as the type library spells them.
  EXPECT_EQ(methods[4].parameters, std::vector<std::string>{"obectId"});
  EXPECT_EQ(methods[7].parameters, std::vector<std::string>{"obectId"});
  EXPECT_EQ(methods[10].parameters, (std::vector<std::string>{"obectName", "objectId"}));
  EXPECT_EQ(methods[14].parameters,
            (std::vector<std::string>{"objectId", "minDim", "maxDim", "centerPos"}));

  IDispatch* dispatch = generator_.Get();
  // The name is matched in any letter case, and the coordinates arrive as a float, a double and a
  // text to show that they are converted. The out parameter for the id is not passed; it becomes
  // the return value.
  const Variant id = kt::com::CallMethod(
      dispatch, "insertobject",
      {Variant(1.0f), Variant(2.0), Variant("3"), Variant(kBox), Variant(std::int32_t{1})});
  ASSERT_EQ(id.vt(), VT_BSTR);
  ASSERT_NE(Body(id.AsBstr()), nullptr);
  kt::com::CallMethod(dispatch, "AddGeneratedObjectToScene",
                      {Variant("Late"), Variant(kCar), Variant(SafeArray::FromFloats({1, 2, 3})),
                       Variant(SafeArray::FromFloats({0, 0, 0})), Variant(std::int32_t{1})});
  EXPECT_EQ(kt::com::CallMethod(dispatch, "GetObjectIdByName", {Variant("late")}).AsBstr(), "Late");
  const Variant generated = kt::com::CallMethod(dispatch, "GetGeneratedObjects");
  ASSERT_NE(generated.AsArray(), nullptr);
  // The body inserted above is not listed: InsertObject does not set the mark.
  EXPECT_EQ(Ids(*generated.AsArray()), std::vector<std::string>{"Late"});
  const Variant dims = kt::com::CallMethod(dispatch, "GetObjectDimension", {Variant("Late")});
  ASSERT_NE(dims.AsArray(), nullptr);
  // Several out parameters come back as one array in the order of their declaration. Here it holds
  // three arrays of three numbers each; the collision call below gives the height at index 0 and
  // the result at index 1.
  ASSERT_EQ(dims.AsArray()->Count(), 3u);
  EXPECT_EQ(dims.AsArray()->At(0)->AsArray()->Count(), 3u);
  const Variant collision =
      kt::com::CallMethod(dispatch, "CheckObjectCollision",
                          {Variant(SafeArray::FromFloats({0, 0, 0})),
                           Variant(SafeArray::FromFloats({0, 0, 0})), Variant(kBox)});
  ASSERT_NE(collision.AsArray(), nullptr);
  EXPECT_EQ(collision.AsArray()->At(0)->AsR4(), 0.0f);
  EXPECT_EQ(collision.AsArray()->At(1)->AsI4(), 0);
  kt::com::CallMethod(dispatch, "SetObjectParent",
                      {Variant("Late"), Variant("-1"), Variant(std::int32_t{1})});
  kt::com::CallMethod(dispatch, "DeleteObject", {Variant("Late")});
  EXPECT_EQ(Body("Late"), nullptr);
  // Missing arguments and a taken id fail with their codes.
  try {
    // Leaves out the third argument. The count is what gets reported, although "Late" has been
    // deleted by now and could not be found either.
    kt::com::CallMethod(dispatch, "SetObjectParent", {Variant("Late"), Variant("-1")});
    ADD_FAILURE() << "no error";
  } catch (const kt::com::ComError& error) {
    EXPECT_EQ(error.Error(), DISP_E_BADPARAMCOUNT);
  }
  // Empty variants are accepted in place of the position and rotation arrays. This first call has
  // to succeed, since its exception would not be caught here; only the repetition meets the taken
  // id.
  kt::com::CallMethod(
      dispatch, "AddObjectToScene",
      {Variant("Twice"), Variant(kBox), Variant(), Variant(), Variant(std::int32_t{0})});
  try {
    kt::com::CallMethod(
        dispatch, "AddObjectToScene",
        {Variant("Twice"), Variant(kBox), Variant(), Variant(), Variant(std::int32_t{0})});
    ADD_FAILURE() << "no error";
  } catch (const kt::com::ComError& error) {
    EXPECT_EQ(error.Error(), E_INVALIDARG);
    EXPECT_NE(error.Description().find("already exists"), std::string::npos);
  }
  // Error info is offered for the generator's interface only.
  EXPECT_EQ(generator_->InterfaceSupportsErrorInfo(IVisualization_SceneGenerator::kIid), S_OK);
  kt::com::ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(generator_->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid()), S_OK);
  // The generator offers a connection point container, but the container has no point for this
  // interface. The search fails, so no reference is received and none has to be released.
  IConnectionPoint* point = nullptr;
  EXPECT_EQ(container->FindConnectionPoint(IVisualization_SceneGenerator::kIid, &point),
            CONNECT_E_NOCONNECTION);
}

TEST_F(SceneGeneratorTest, StaticBodiesKeepTheirPlacesThroughSaveReloadAndEdit) {
  struct Case {
    const char* id;
    osg::Vec3f position;
    osg::Vec3f rotation;
  } cases[] = {{"Turned", {5, 2, 7}, {30, 45, 10}},
               {"Flat", {-3, 0, 1}, {0, 0, 90}},
               {"Tilted", {0, 8, -2}, {-60, 0, 0}}};
  std::map<std::string, osg::Matrixd> placed;
  // The world matrices are stored before the save, as the bodies do not survive the reload. The
  // rotations cover several angles at once as well as single ones, so that an error in the order
  // of the turns would show.
  for (const Case& c : cases) {
    ASSERT_EQ(Add(c.id, kBox, c.position, c.rotation, 0, true), S_OK);
    placed[c.id] = OuterWorld(Body(c.id));
  }
  BSTR inserted;
  ASSERT_EQ(generator_->InsertObject(6, -2, 1, kBox, 1, &inserted), S_OK);
  // The body from InsertObject goes through the same checks, because its placement is made
  // differently from that of an added body. Its id is only known from the call.
  placed[inserted] = OuterWorld(Body(inserted));
  SaveAndReload();
  for (const auto& [id, world] : placed) {
    SCOPED_TRACE(id);
    VhC3DBody* body = Body(id);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(NearMatrix(OuterWorld(body), world)) << "after the reload";
    // The first edits of the values rebuild the matrix from them: nothing moves.
    body->SetScaleX(body->GetScaleX());
    EXPECT_TRUE(NearMatrix(OuterWorld(body), world)) << "after an edit";
    // An edit through the model moves it by exactly that much.
    kt::com::ComPtr<IModelObject> object = body->GetModelObject();
    const osg::Vec3f stored =
        VhCSafeArrayValue(scenorama::access::GetAttributeValue(object.Get(), "position"))
            .GetFloat3();
    // The stored position must equal the translation in the world, so a shift written to the
    // attribute can be compared with a shift of the world matrix.
    EXPECT_TRUE(Near(osg::Vec3d(stored), world.getTrans())) << Text(osg::Vec3d(stored));
    scenorama::access::SetAttributeValue(
        object.Get(), "position",
        Variant(SafeArray::FromFloats({stored.x() + 1, stored.y(), stored.z()})));
    // With row vectors the factor on the right is applied last, so this shifts along the scene's X
    // axis and not along the turned body's own. Adding 1 to the stored x must give exactly that.
    EXPECT_TRUE(NearMatrix(OuterWorld(body), world * osg::Matrixd::translate(1, 0, 0)));
  }
}

TEST_F(SceneGeneratorTest, BodiesGeneratedIntoTheDemoSceneSurviveASaveAndReload) {
  const std::string demo = SourcePath("examples/scenes/demo.xml");
  // The qualified name calls the base class's own version and bypasses any override, so it only
  // opens the document; the scene is built by the explicit call that follows.
  ASSERT_TRUE(Document()->kt::kernel::VHCManagedDocument::OnOpenDocument(demo));
  ASSERT_TRUE(Generated().BuildFromModel(demo, false));
  BSTR ground;
  ASSERT_EQ(generator_->GetObjectIdByName("ground", &ground), S_OK);
  ASSERT_FALSE(ground.empty());
  // Taken after the demo scene is built, since it brings bodies of its own. Later checks compare
  // against these numbers and not against fixed ones.
  const std::int32_t statics = StaticBodies().GetChildCount();
  const std::int32_t movables = MovableBodies().GetChildCount();
  // A row of generated signs and a second car, the signs moved below the ground.
  std::map<std::string, osg::Matrixd> placed;
  for (int i = 0; i < 3; ++i) {
    const std::string id = "Sign" + std::to_string(i);
    // Gives the signs x values of 0, 10 and 20 and third angles of 0, 15 and 30 degrees, so that a
    // mix-up between them after the reload would be noticed.
    ASSERT_EQ(
        Add(id, "%Customer_Objects%\\sign.wrl", {10.0f * i, 4, 0}, {0, 0, 15.0f * i}, 0, true),
        S_OK);
    ASSERT_EQ(generator_->SetObjectParent(id, ground, 0), S_OK);
    placed[id] = OuterWorld(Body(id));
  }
  ASSERT_EQ(Add("Second car", kCar, {0, -4, 0}, {0, 0, 0}, 1, true), S_OK);
  SafeArray before(VT_BSTR);
  ASSERT_EQ(generator_->GetGeneratedObjects(&before), S_OK);
  // Three signs and one car; the demo scene contributes no marked bodies itself.
  EXPECT_EQ(before.Count(), 4u);
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{});

  SaveAndReload();
  // Before the save the signs lay below the ground and did not count among the direct children.
  // They come back directly in the collection, which makes three more than at the start.
  EXPECT_EQ(StaticBodies().GetChildCount(), statics + 3) << "the hierarchy is not stored";
  EXPECT_EQ(MovableBodies().GetChildCount(), movables + 1);
  SafeArray after(VT_BSTR);
  ASSERT_EQ(generator_->GetGeneratedObjects(&after), S_OK);
  const std::vector<std::string> ids = Ids(after);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
            (std::set<std::string>{"Sign0", "Sign1", "Sign2", "Second car"}));
  for (const auto& [id, world] : placed) {
    ASSERT_NE(Body(id), nullptr) << id;
    // The signs return under a different parent but must stand in the same place, so their
    // position cannot depend on the hierarchy.
    EXPECT_TRUE(NearMatrix(OuterWorld(Body(id)), world)) << id;
  }
  BSTR car;
  ASSERT_EQ(generator_->GetObjectIdByName("second CAR", &car), S_OK);
  EXPECT_EQ(car, "Second car");
  EXPECT_EQ(TakeMessageIds(), std::vector<std::int32_t>{});
}

}  // namespace
}  // namespace scenorama::scene::testing
