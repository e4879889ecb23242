// The object managers over a scene of the component's kinds: counting direct children, finding
// by name (any depth, any case), position and tag, adding from the object libraries with the
// library errors, removing, the parts of a body, and managers whose served object is gone.
#include "scenorama/automation/object_managers.h"

#include "kt/com/dispatch.h"
#include "model3_support.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// Fills the scene with a small tree of movable bodies and hands out a manager bound to its top
// level. The tests then compare what the manager answers with the bodies themselves.
class ObjectManagersTest : public Model3Test {
 protected:
  // The constructor hangs the new body under its parent, as the counts in the tests show, so
  // callers neither add nor delete it. The pointer returned is only borrowed.
  VhC3DMovableBody* NewMovable(const std::string& name, VhCKinetraAbstractNavigatorObject* parent) {
    return new VhC3DMovableBody(Document(), parent, name, "", osg::Matrixd::identity(), 1,
                                MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get(), "");
  }
  // Car (tag "lead") with the part Wheel, and Truck (tag "follow").
  kt::com::ComPtr<VhIKtMovableObjectManagerImpl> MovableScene() {
    VhCKinetraAbstractNavigatorObject* bodies = Scene().GetMainMovableBodies();
    car_ = NewMovable("Car", bodies);
    NewMovable("Wheel", car_);
    truck_ = NewMovable("Truck", bodies);
    SetTag(car_, "lead");
    SetTag(truck_, "follow");
    auto manager = VhIKtMovableObjectManagerImpl::Create();
    // A fresh manager serves nothing until SetBodies names the parent whose children it counts.
    // Wheel sits one level below and is thus found by name but not counted.
    manager->SetBodies(bodies);
    return manager;
  }
  // SetExtraText cannot be called from here directly. The using declaration in Access makes the
  // name reachable, yet the member pointer still belongs to VhC3DBody, so it applies to any body
  // without an Access object being made. The static_cast picks the overload that takes a string.
  static void SetTag(VhC3DBody* body, const std::string& tag) {
    struct Access : VhC3DBody {
      using VhC3DBody::SetExtraText;
    };
    (body->*static_cast<void (VhC3DBody::*)(const std::string&)>(&Access::SetExtraText))(tag);
  }
  static std::string NameOf(IKtMovableObject* object) {
    BSTR name;
    EXPECT_EQ(object->get_Name(&name), S_OK);
    return name;
  }

  // Borrowed from the scene, which owns the bodies. Once a body is removed from its parent, its
  // pointer here dangles and must not be used again.
  VhC3DMovableBody* car_ = nullptr;
  VhC3DMovableBody* truck_ = nullptr;
};

TEST_F(ObjectManagersTest, ItemFindsByNamePositionAndTag) {
  auto manager = MovableScene();
  // Starts at a value no count can have, so an output left unwritten would show.
  std::int32_t count = -1;
  EXPECT_EQ(manager->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2) << "direct children only";
  // The column kind selects how the key is read: 0 as a name, 1 as a position, 2 as a tag. Kind 3
  // finds nothing although a body named Car exists. A null name means that no object may come back
  // and that Item answers S_FALSE, which is not an error.
  struct Case {
    kt::com::Variant key;
    std::int32_t kind;
    HRESULT hr;
    const char* name;
  } cases[] = {
      {kt::com::Variant("wHEEL"), 0, S_OK, "Wheel"},  // grandchild, any case
      {kt::com::Variant("Plane"), 0, S_FALSE, nullptr},
      {kt::com::Variant(std::int32_t{1}), 1, S_OK, "Truck"},     // Count - 1
      {kt::com::Variant(std::int32_t{2}), 1, S_FALSE, nullptr},  // Count
      {kt::com::Variant(std::int32_t{-1}), 1, S_FALSE, nullptr},
      {kt::com::Variant("0"), 1, S_OK, "Car"},
      {kt::com::Variant("follow"), 2, S_OK, "Truck"},
      {kt::com::Variant("Follow"), 2, S_FALSE, nullptr},         // tags match exactly
      {kt::com::Variant(std::int32_t{5}), 0, S_FALSE, nullptr},  // a number is no name here
      {kt::com::Variant(kt::com::SafeArray::FromInt32s({1})), 0, S_FALSE, nullptr},
      {kt::com::Variant("Car"), 3, S_FALSE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.DebugString() + " kind " + std::to_string(c.kind));
    IKtMovableObject* object = nullptr;
    EXPECT_EQ(manager->Item(c.key, c.kind, &object), c.hr);
    if (c.name == nullptr) {
      EXPECT_EQ(object, nullptr);
    } else {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(NameOf(object), c.name);
      // Item hands out a reference that the caller owns, so each object found has to be released.
      object->Release();
    }
  }
  // Key 5 of kind 0 found nothing in the table because no body bore that name. With a body "5"
  // under Truck the same call succeeds, which shows that the number is turned into text and that
  // the search goes below the direct children.
  NewMovable("5", truck_);
  IKtMovableObject* object = nullptr;
  EXPECT_EQ(manager->Item(kt::com::Variant(std::int32_t{5}), 0, &object), S_OK)
      << "a numeric key of kind 0 is converted to text";
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(NameOf(object), "5");
  object->Release();
  EXPECT_EQ(manager->Item(kt::com::Variant("Car"), 0, nullptr), E_POINTER);
}

TEST_F(ObjectManagersTest, RemoveDetachesTheFirstMatchAtAnyDepth) {
  auto manager = MovableScene();
  VARIANT_BOOL removed = VARIANT_FALSE;
  EXPECT_EQ(manager->Remove("WHEEL", &removed), S_OK);
  EXPECT_EQ(removed, VARIANT_TRUE);
  EXPECT_EQ(car_->GetChildCount(), 0);
  // The flag still holds VARIANT_TRUE from the first call, so reading VARIANT_FALSE afterwards
  // proves that a search without a match writes it too.
  EXPECT_EQ(manager->Remove("Wheel", &removed), S_FALSE);
  EXPECT_EQ(removed, VARIANT_FALSE);
  EXPECT_EQ(manager->Remove("Truck", nullptr), E_POINTER);
}

TEST_F(ObjectManagersTest, AddCreatesBodiesFromTheLibrariesAndRefusesBadInput) {
  VhC3DBodies* statics = Scene().GetStaticBodies();
  auto manager = VhIKtStaticObjectManagerImpl::Create();
  manager->SetBodies(statics);
  // The scene may already hold static bodies, so later counts are compared with this one and not
  // with fixed numbers.
  const std::int32_t before = statics->GetChildCount();
  const std::vector<std::string> ids_before = ModelIds();
  // Types 2 and -1 are refused before the path matters. Type 1 is accepted as a type, but
  // "Roads\road" is only found under type 0, as the successful Add below shows, so the last row
  // fails on the lookup instead.
  struct Bad {
    std::int32_t type;
    const char* path;
    const char* text;
  } bad[] = {
      {2, "Roads\\road", "Invalid library element type specified."},
      {-1, "Roads\\road", "Invalid library element type specified."},
      {0, "Roads\\nothing", "Specified object does not exist in the library."},
      {1, "Roads\\road", "Specified object does not exist in the library."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path);
    // A non-null start value that is never dereferenced: finding null afterwards proves that the
    // failing Add cleared its output.
    IKtStaticObject* object = reinterpret_cast<IKtStaticObject*>(0x1);
    EXPECT_EQ(manager->Add(b.type, b.path, "New", &object), DISP_E_EXCEPTION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(kt::com::TakeErrorDescription(), b.text);
    EXPECT_EQ(statics->GetChildCount(), before) << "scene untouched";
    // The child count alone would miss an object left behind in the attribute model, so its ids
    // are compared as well.
    EXPECT_EQ(ModelIds(), ids_before);
  }
  // Late-bound, as scripts call it.
  kt::com::Variant added =
      kt::com::InvokeByName(manager.Get(), "Add", DISPATCH_METHOD,
                            {kt::com::Variant(std::int32_t{0}), kt::com::Variant("Roads\\road"),
                             kt::com::Variant("Road")});
  // The call passes three arguments, and the object that the direct call returns through its last
  // parameter comes back here as the result.
  ASSERT_NE(added.AsDispatch(), nullptr);
  EXPECT_EQ(kt::com::GetProperty(added.AsDispatch(), "Name").ToString(), "Road");
  EXPECT_EQ(statics->GetChildCount(), before + 1);
  EXPECT_EQ(kt::com::GetProperty(manager.Get(), "Count").ToInt32(), before + 1);
  kt::com::Variant item =
      kt::com::InvokeByName(manager.Get(), "Item", DISPATCH_METHOD,
                            {kt::com::Variant("road"), kt::com::Variant(std::int32_t{0})});
  ASSERT_NE(item.AsDispatch(), nullptr);
  kt::com::InvokeByName(item.AsDispatch(), "PositionY", DISPATCH_PROPERTYPUT,
                        {kt::com::Variant(5.0)});
  EXPECT_DOUBLE_EQ(kt::com::GetProperty(item.AsDispatch(), "PositionY").ToDouble(), 5.0);
}

TEST_F(ObjectManagersTest, PartsServeTheBodysChildren) {
  auto manager = MovableScene();
  IKtMovableObject* car = nullptr;
  ASSERT_EQ(manager->Item(kt::com::Variant("Car"), 0, &car), S_OK);
  IKtMovableObjectManager* parts = nullptr;
  ASSERT_EQ(car->get_Parts(&parts), S_OK);
  // Car has Wheel as its one child, so both the direct call and the lookup by property name must
  // count 1.
  std::int32_t count = 0;
  EXPECT_EQ(parts->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  kt::com::Variant parts_by_name = kt::com::GetProperty(car, "Parts");
  EXPECT_EQ(kt::com::GetProperty(parts_by_name.AsDispatch(), "Count").ToInt32(), 1);
  parts->Release();
  car->Release();
}

TEST_F(ObjectManagersTest, ManagersAndObjectsOutliveTheirSceneObjects) {
  auto manager = MovableScene();
  IKtMovableObject* car = nullptr;
  ASSERT_EQ(manager->Item(kt::com::Variant("Car"), 0, &car), S_OK);
  IKtMovableObjectManager* parts = nullptr;
  ASSERT_EQ(car->get_Parts(&parts), S_OK);
  // The interface pointers stay valid because they keep their own reference counts; only the scene
  // object behind them goes. From here the parts manager answers E_POINTER, while the body's
  // setter answers the milder S_FALSE.
  car_->RemoveFromParent();  // the car and its wheel are destroyed
  // Starting at 7 shows that the count is set to 0 even though the call fails.
  std::int32_t count = 7;
  EXPECT_EQ(parts->get_Count(&count), E_POINTER);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(car->put_PositionX(1.0), S_FALSE);
  IKtMovableObject* wheel = nullptr;
  EXPECT_EQ(parts->Item(kt::com::Variant("Wheel"), 0, &wheel), E_POINTER);
  parts->Release();
  car->Release();

  // Truck is still in the scene, so the errors below come from the manager having been unbound and
  // not from a missing body.
  manager->ReleaseBodies();
  EXPECT_EQ(manager->get_Count(&count), E_POINTER);
  VARIANT_BOOL removed = VARIANT_TRUE;
  EXPECT_EQ(manager->Remove("Truck", &removed), E_POINTER);
}

}  // namespace
}  // namespace scenorama::scene::testing

#include "scenorama/automation/managers.h"

namespace scenorama::scene::testing {
namespace {

TEST_F(ObjectManagersTest, VisualizationManagerServesTheSceneItWasBoundTo) {
  // No scene document in the application: no object managers, no frame rate.
  auto without = VhIKtVisualizationManagerImpl::Create();
  IKtMovableObjectManager* movable = reinterpret_cast<IKtMovableObjectManager*>(0x1);
  EXPECT_EQ(without->get_MovableObjects(&movable), DISP_E_EXCEPTION);
  EXPECT_EQ(movable, nullptr);
  EXPECT_EQ(kt::com::TakeErrorDescription(), "Movable object manager is not available.");
  IKtStaticObjectManager* statics = nullptr;
  EXPECT_EQ(without->get_StaticObjects(&statics), DISP_E_EXCEPTION);
  EXPECT_EQ(kt::com::TakeErrorDescription(), "Static object manager is not available.");
  // No real frame rate is negative, so an overwritten value would be noticed.
  double rate = -3.0;
  EXPECT_EQ(without->get_FrameRate(&rate), S_FALSE);
  EXPECT_EQ(rate, -3.0) << "untouched";
  EXPECT_EQ(without->get_FrameRate(nullptr), E_POINTER);

  auto manager = VhIKtVisualizationManagerImpl::Create();
  // Called only to fill the scene. The manager it returns is dropped at once, but the bodies stay
  // because the scene owns them.
  MovableScene();
  manager->BindScene(&Scene());
  kt::com::Variant by_name = kt::com::GetProperty(manager.Get(), "MovableObjects");
  ASSERT_NE(by_name.AsDispatch(), nullptr);
  // Car and Truck; Wheel is a part of Car and not counted.
  EXPECT_EQ(kt::com::GetProperty(by_name.AsDispatch(), "Count").ToInt32(), 2);
  ASSERT_EQ(manager->get_StaticObjects(&statics), S_OK);
  std::int32_t count = -1;
  EXPECT_EQ(statics->get_Count(&count), S_OK);
  EXPECT_EQ(count, Scene().GetStaticBodies()->GetChildCount());
  statics->Release();
}

}  // namespace
}  // namespace scenorama::scene::testing
