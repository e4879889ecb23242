// The automation objects of single bodies over a scene of the component's kinds: the placement
// mapping of movable and static bodies (body field, model element, getter), the range checks,
// the stream connection, visibility and selection, links whose body is gone, and late-bound
// calls by name.
#include "scenorama/automation/scene_objects.h"

#include <cmath>
#include <limits>

#include "kt/com/dispatch.h"
#include "model3_support.h"
#include "scenorama/access/host_model.h"
#include "scenorama/scene/movable_bodies.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene_ports.h"
#include "test_kinds.h"

namespace scenorama::scene::testing {
namespace {

// The size of `bodies` is the stream count that the index checks work against. A test passes the
// address of a local instance to SetSceneDataSource, so the pointer must be taken back when the
// test ends.
class FakeController : public SceneDataSource {
 public:
  std::string GetFirstActiveDataPointName() const override { return "point"; }
  std::vector<std::string> GetActiveBodyNames() const override { return bodies; }
  // Filled by the test before the index is put: two names make 0 and 1 the indexes that connect.
  std::vector<std::string> bodies;
};

class SceneObjectsTest : public Model3Test {
 protected:
  void TearDown() override {
    // The data source goes first, so that the base's teardown of the document runs without a
    // pointer to a test's local controller.
    SetSceneDataSource(nullptr);
    Model3Test::TearDown();
  }
  // The body is made below the scene's main movable bodies and returned as a plain pointer. The
  // fixture never deletes it; a test that wants it gone calls RemoveFromParent.
  VhC3DMovableBody* NewMovable(const std::string& name) {
    return new VhC3DMovableBody(Document(), Scene().GetMainMovableBodies(), name, "",
                                osg::Matrixd::identity(), 1,
                                MakeBox(1.0f, osg::Vec4f(1, 0, 0, 1)).get(), "");
  }
  VhC3DStaticBody* NewStatic(const std::string& name) {
    return new VhC3DStaticBody(Document(), &Statics(), name, std::string(),
                               osg::Matrixd::identity(), 1, std::string());
  }
  // Takes the base class pointer, so that the mapping test can pass either kind of body through
  // one variable. The object is created without a body and is linked by SetBody afterwards.
  kt::com::ComPtr<VhIKtMovableObjectImpl> MovableObject(VhC3DBody* body) {
    auto object = VhIKtMovableObjectImpl::Create();
    object->SetBody(body);
    return object;
  }
  kt::com::ComPtr<VhIKtStaticObjectImpl> StaticObject(VhC3DBody* body) {
    auto object = VhIKtStaticObjectImpl::Create();
    object->SetBody(body);
    return object;
  }
  // Gives the ids selected in the host model as strings, to be compared with a body's GetId. The
  // check is an EXPECT because a fatal assertion of the test library needs a function that returns
  // void.
  std::vector<std::string> Selection() {
    kt::com::SafeArray ids;
    EXPECT_EQ(Model()->GetSelection(&ids), S_OK);
    std::vector<std::string> out;
    ids.ToStrings(&out);
    return out;
  }
  // Reads the attribute from the body's model object and not from the body, so that a test sees
  // the host model's side of a put separately from the body field.
  static osg::Vec3f Element(VhC3DBody* body, const char* attribute) {
    return VhCSafeArrayValue(
               scenorama::access::GetAttributeValue(body->GetModelObject().Get(), attribute))
        .GetFloat3();
  }
};

// The placement properties by DISPID-independent name, for both kinds of object.
struct MappingCase {
  VhEKtPlacement property;
  const char* name;
  const char* attribute;
  // Index of the element (0 to 2) in the model attribute that takes the value unchanged. The other
  // two elements must keep their defaults.
  int element;
  // The body getter that shows the put. Its axis can differ from the property's: PositionY of a
  // static body is read through GetPositionZ.
  float (VhC3DBody::*field)() const;
  // Carries the sign and the unit of the body field: -1 where the axis is mirrored, 100 for
  // scales, so that a put of 2 is read from the body as 200.
  float field_factor;  // the body field = factor x v
};

// Lies within every placement range (scales end at 10), differs from the defaults 0 and 1, and is
// exact as a float, so the getter can be compared as a double.
constexpr float kV = 2.0f;

// For movable bodies, positions and rotations keep their axis, with rotation Y negated, while
// scale Y and Z change places. ScaleY = 2 gives GetScaleZ 200, yet element 1 of the model's
// "scale" is 2.
const MappingCase kMovableCases[] = {
    {VhEKtPlacement::kPositionX, "PositionX", "position", 0, &VhC3DBody::GetCenterTranslationX, 1},
    {VhEKtPlacement::kPositionY, "PositionY", "position", 1, &VhC3DBody::GetCenterTranslationY, 1},
    {VhEKtPlacement::kPositionZ, "PositionZ", "position", 2, &VhC3DBody::GetCenterTranslationZ, 1},
    {VhEKtPlacement::kRotationX, "RotationX", "rotation", 0, &VhC3DBody::GetCenterRotationX, 1},
    {VhEKtPlacement::kRotationY, "RotationY", "rotation", 1, &VhC3DBody::GetCenterRotationY, -1},
    {VhEKtPlacement::kRotationZ, "RotationZ", "rotation", 2, &VhC3DBody::GetCenterRotationZ, 1},
    {VhEKtPlacement::kScaleX, "ScaleX", "scale", 0, &VhC3DBody::GetScaleX, 100},
    {VhEKtPlacement::kScaleY, "ScaleY", "scale", 1, &VhC3DBody::GetScaleZ, 100},
    {VhEKtPlacement::kScaleZ, "ScaleZ", "scale", 2, &VhC3DBody::GetScaleY, 100},
};
// For static bodies Y and Z change places in all three groups, and the Y properties of position
// and rotation are negated too. PositionY = 2 gives GetPositionZ -2, while element 1 of the
// model's "position" is 2.
const MappingCase kStaticCases[] = {
    {VhEKtPlacement::kPositionX, "PositionX", "position", 0, &VhC3DBody::GetPositionX, 1},
    {VhEKtPlacement::kPositionY, "PositionY", "position", 1, &VhC3DBody::GetPositionZ, -1},
    {VhEKtPlacement::kPositionZ, "PositionZ", "position", 2, &VhC3DBody::GetPositionY, 1},
    {VhEKtPlacement::kRotationX, "RotationX", "rotation", 0, &VhC3DBody::GetCenterRotationX, 1},
    {VhEKtPlacement::kRotationY, "RotationY", "rotation", 1, &VhC3DBody::GetCenterRotationZ, -1},
    {VhEKtPlacement::kRotationZ, "RotationZ", "rotation", 2, &VhC3DBody::GetCenterRotationY, 1},
    {VhEKtPlacement::kScaleX, "ScaleX", "scale", 0, &VhC3DBody::GetScaleX, 100},
    {VhEKtPlacement::kScaleY, "ScaleY", "scale", 1, &VhC3DBody::GetScaleZ, 100},
    {VhEKtPlacement::kScaleZ, "ScaleZ", "scale", 2, &VhC3DBody::GetScaleY, 100},
};

TEST_F(SceneObjectsTest, PlacementMappingOfMovableAndStaticObjects) {
  for (bool is_static : {false, true}) {
    // Both tables must have the same number of rows: only then do the two operands have one array
    // type. With different lengths they would decay to pointers and the loop below would not
    // compile.
    const auto& cases = is_static ? kStaticCases : kMovableCases;
    for (const MappingCase& c : cases) {
      SCOPED_TRACE(std::string(is_static ? "static " : "movable ") + c.name);
      // Each case gets its own body, so the untouched elements are still at their defaults. The
      // cast gives the conditional a common type, since neither body class converts to the other.
      VhC3DBody* body = is_static ? static_cast<VhC3DBody*>(NewStatic(std::string("S") + c.name))
                                  : NewMovable(std::string("M") + c.name);
      // The selection is emptied first, so that the check at the end of the case proves that the
      // put itself selected the body.
      scenorama::access::SelectObjects(Model(), {});
      kt::com::ComPtr<IDispatch> object;
      if (is_static) {
        object = StaticObject(body);
      } else {
        object = MovableObject(body);
      }
      // The put goes through the name look-up of the dispatch interface, so a wrong name in the
      // object's table fails here as well as a wrong mapping.
      kt::com::InvokeByName(object.Get(), c.name, DISPATCH_PROPERTYPUT,
                            {kt::com::Variant(double{kV})});
      EXPECT_FLOAT_EQ((body->*c.field)(), c.field_factor * kV) << "body field";
      osg::Vec3f element = Element(body, c.attribute);
      for (int i = 0; i < 3; ++i) {
        // Scale elements not put stay 1, the others 0: RotationY = 2 expects (0, 2, 0) and ScaleY
        // = 2 expects (1, 2, 1).
        const float expected = i == c.element ? kV : (std::string(c.attribute) == "scale" ? 1 : 0);
        EXPECT_FLOAT_EQ(element[i], expected) << "model element " << i;
      }
      // The getter gives back the number that was put, whatever sign, factor or axis the body
      // field has.
      EXPECT_DOUBLE_EQ(kt::com::GetProperty(object.Get(), c.name).ToDouble(), kV) << "getter";
      EXPECT_EQ(Selection(), std::vector<std::string>{body->GetId()});
    }
  }
}

// The cases run in order on one body, so each starts from what the accepted ones before it left.
// The limits shown are 360 for rotations, 1e9 for positions and 10 for scales, on both sides of
// zero.
TEST_F(SceneObjectsTest, RangeChecksIncludeTheBoundsAndRefuseNanAndInfinity) {
  VhC3DMovableBody* body = NewMovable("Car");
  auto object = MovableObject(body);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    VhEKtPlacement property;
    // Kept as a double up to the put: -1e9 - 1 would round to -1e9 as a float and could no longer
    // be told from the bound.
    double value;
    bool accepted;
  } cases[] = {
      {VhEKtPlacement::kRotationX, 360, true},       {VhEKtPlacement::kRotationX, -360, true},
      {VhEKtPlacement::kRotationX, 360.0001, false}, {VhEKtPlacement::kRotationZ, nan, false},
      {VhEKtPlacement::kPositionX, 1e9, true},       {VhEKtPlacement::kPositionY, -1e9 - 1, false},
      {VhEKtPlacement::kPositionZ, inf, false},      {VhEKtPlacement::kScaleX, 10, true},
      {VhEKtPlacement::kScaleY, -10, true},          {VhEKtPlacement::kScaleZ, 10.001, false},
      {VhEKtPlacement::kScaleZ, -inf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const osg::Vec3f before = Element(body, "rotation");
    // Neither of the results expected below, so a property added to the table without a branch in
    // the switch fails its case.
    HRESULT hr = E_FAIL;
    switch (c.property) {
      case VhEKtPlacement::kRotationX:
        hr = object->put_RotationX(c.value);
        break;
      case VhEKtPlacement::kRotationZ:
        hr = object->put_RotationZ(c.value);
        break;
      case VhEKtPlacement::kPositionX:
        hr = object->put_PositionX(c.value);
        break;
      case VhEKtPlacement::kPositionY:
        hr = object->put_PositionY(c.value);
        break;
      case VhEKtPlacement::kPositionZ:
        hr = object->put_PositionZ(c.value);
        break;
      case VhEKtPlacement::kScaleX:
        hr = object->put_ScaleX(c.value);
        break;
      case VhEKtPlacement::kScaleY:
        hr = object->put_ScaleY(c.value);
        break;
      case VhEKtPlacement::kScaleZ:
        hr = object->put_ScaleZ(c.value);
        break;
      default:
        break;
    }
    if (c.accepted) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(kt::com::TakeErrorDescription(), "Range check was not successful.");
      EXPECT_EQ(Element(body, "rotation"), before);
      // These two fields are the ones that the infinite PositionZ and the NaN RotationZ would have
      // reached.
      EXPECT_TRUE(std::isfinite(body->GetCenterTranslationZ()));
      EXPECT_TRUE(std::isfinite(body->GetCenterRotationZ()));
    }
  }
  // -360 was the last accepted rotation about X. It is kept as put, not wrapped to 0, and the
  // refused 360.0001 after it left no trace.
  EXPECT_FLOAT_EQ(body->GetCenterRotationX(), -360.0f);
}

TEST_F(SceneObjectsTest, SimulationDataIndexConnectsWithinTheStreamCount) {
  VhC3DMovableBody* body = NewMovable("Car");
  auto object = MovableObject(body);
  // The index 0 is not judged here: without a data source the put fails with the controller's
  // message, not the range one.
  EXPECT_EQ(object->put_SimulationDataIndex(0), DISP_E_EXCEPTION) << "no controller";
  EXPECT_EQ(kt::com::TakeErrorDescription(), "Simulation Data Controller is not available.");

  FakeController controller;
  controller.bodies = {"car", "truck"};
  SetSceneDataSource(&controller);
  scenorama::access::SelectObjects(Model(), {});
  EXPECT_EQ(object->put_SimulationDataIndex(1), S_OK);
  // A value that no expectation below uses, so a getter that did not write its result would show.
  std::int32_t index = -5;
  EXPECT_EQ(object->get_SimulationDataIndex(&index), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Selection(), std::vector<std::string>{body->GetId()});
  // The nearest values outside the accepted -1 to 1: with two streams, 2 is the first past the
  // end, and -2 lies just below the -1 that disconnects.
  for (std::int32_t refused : {2, -2}) {
    EXPECT_EQ(object->put_SimulationDataIndex(refused), DISP_E_EXCEPTION) << refused;
    EXPECT_EQ(kt::com::TakeErrorDescription(), "ID range check was not successful.");
  }
  EXPECT_EQ(object->put_SimulationDataIndex(-1), S_OK);
  EXPECT_EQ(object->get_SimulationDataIndex(&index), S_OK);
  EXPECT_EQ(index, -1) << "disconnected";
  EXPECT_EQ(kt::com::GetProperty(object.Get(), "SimulationDataIndex").ToInt32(), -1);
}

TEST_F(SceneObjectsTest, VisibleShowsOnlyForVariantTrueAndTextsComeFromTheBody) {
  VhC3DStaticBody* body = NewStatic("House");
  auto object = StaticObject(body);
  struct Case {
    // VARIANT_TRUE is -1, so the plain 1 is a different value and hides the body. The third case
    // shows it again, so that VARIANT_FALSE has something to hide.
    VARIANT_BOOL value;
    bool shown;
  } cases[] = {{VARIANT_TRUE, true}, {1, false}, {VARIANT_TRUE, true}, {VARIANT_FALSE, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(object->put_Visible(c.value), S_OK);
    EXPECT_EQ(body->IsVisible(), c.shown) << c.value;
    VARIANT_BOOL read = 7;
    EXPECT_EQ(object->get_Visible(&read), S_OK);
    EXPECT_EQ(read, c.shown ? VARIANT_TRUE : VARIANT_FALSE);
  }
  kt::com::InvokeByName(object.Get(), "Name", DISPATCH_PROPERTYPUT, {kt::com::Variant("Villa")});
  EXPECT_EQ(body->GetName(), "Villa");
  // The name is written in lower case here and as "Name" above: the look-up ignores case.
  EXPECT_EQ(kt::com::GetProperty(object.Get(), "name").ToString(), "Villa");
  EXPECT_EQ(kt::com::GetProperty(object.Get(), "IsGrouped").AsVariantBool(), VARIANT_FALSE);
  EXPECT_EQ(object->get_Tag(nullptr), E_POINTER);
}

// A text property put with a value that is no text (an array, null) is refused like a number
// property put with one, and the body keeps its name and model.
TEST_F(SceneObjectsTest, TextPutsRefuseValuesThatAreNoText) {
  VhC3DMovableBody* car = NewMovable("Car");
  auto movable = MovableObject(car);
  VhC3DStaticBody* house = NewStatic("House");
  auto fixed = StaticObject(house);
  // The array's elements are texts, yet the array as a whole still counts as no text.
  kt::com::SafeArray names(VT_BSTR, 2);
  const kt::com::Variant refused[] = {kt::com::Variant(names), kt::com::Variant::Null()};
  for (IDispatch* object :
       {static_cast<IDispatch*>(movable.Get()), static_cast<IDispatch*>(fixed.Get())}) {
    // PositionX is the number property that the two text properties are compared with. Two
    // objects, three properties and two values give twelve puts, each of which must raise the type
    // mismatch.
    for (const char* property : {"Name", "GeometryFile", "PositionX"}) {
      for (const kt::com::Variant& value : refused) {
        try {
          kt::com::PutProperty(object, property, value);
          ADD_FAILURE() << property << " took a value of type " << value.Type();
        } catch (const kt::com::ComError& error) {
          EXPECT_EQ(error.Error(), DISP_E_TYPEMISMATCH) << property;
        }
      }
    }
  }
  EXPECT_EQ(car->GetName(), "Car");
  EXPECT_EQ(house->GetName(), "House");
  // A number is text enough.
  kt::com::PutProperty(fixed.Get(), "Name", kt::com::Variant(std::int32_t{7}));
  EXPECT_EQ(house->GetName(), "7");
}

// Fixes the order inside a placement put: the body field is written first, then the model
// attribute. With "rotation" removed the second step fails, and the body already holds 12.
TEST_F(SceneObjectsTest, MissingAttributeGivesEPointerAfterTheBodyWrite) {
  VhC3DMovableBody* body = NewMovable("Car");
  auto object = MovableObject(body);
  scenorama::access::RemoveAttribute(body->GetModelObject().Get(), "rotation");
  EXPECT_EQ(object->put_RotationX(12.0), E_POINTER);
  EXPECT_FLOAT_EQ(body->GetCenterRotationX(), 12.0f);
}

TEST_F(SceneObjectsTest, ObjectsWhoseBodyIsGoneAnswerAsEmptyLinks) {
  VhC3DMovableBody* body = NewMovable("Car");
  auto movable = MovableObject(body);
  VhC3DStaticBody* house = NewStatic("House");
  auto fixed = StaticObject(house);
  // The automation objects outlive their bodies' place in the scene. From here on their links
  // answer null, and each call below shows what it makes of that.
  body->RemoveFromParent();
  house->RemoveFromParent();

  EXPECT_EQ(movable->GetLink()->GetBody(), nullptr);
  // A placement put without a body is not an error: S_FALSE says that nothing was done.
  EXPECT_EQ(movable->put_PositionX(1.0), S_FALSE);
  EXPECT_EQ(fixed->put_ScaleX(1.0), S_FALSE);
  BSTR name = "x";
  EXPECT_EQ(movable->get_Name(&name), S_OK);
  EXPECT_EQ(name, "");
  double v = 5;
  EXPECT_EQ(fixed->get_PositionY(&v), S_OK);
  EXPECT_EQ(v, 0.0);
  std::int32_t index = 0;
  // Unlike the name and position getters, which succeed with an empty value, this one reports the
  // missing body.
  EXPECT_EQ(movable->get_SimulationDataIndex(&index), E_POINTER);
  EXPECT_EQ(movable->put_Visible(VARIANT_TRUE), S_OK);
  // No data source is set in this test, and that check comes before the look at the body, hence
  // the exception and not S_FALSE.
  EXPECT_EQ(movable->put_SimulationDataIndex(-1), DISP_E_EXCEPTION) << "controller first";
  EXPECT_EQ(fixed->put_GeometryFile("model.dae"), S_FALSE);
}

TEST_F(SceneObjectsTest, GeometryFileOutsideTheApplicationsSceneIsRefusedAndChangesNothing) {
  // The body is not in the application's open scene: the model loader does not find it.
  VhC3DStaticBody* house = NewStatic("House");
  auto object = StaticObject(house);
  // Kept to compare identity afterwards: a refused file must leave the very same node in place,
  // not an equal new one.
  osg::Group* node = house->GetNode();
  EXPECT_EQ(object->put_GeometryFile("%Varnholt_Objects%\\Roads\\$road\\road.dae"),
            DISP_E_EXCEPTION);
  kt::com::ComPtr<IErrorInfo> info;
  // Fatal, because `info` is dereferenced next. GetErrorInfo also clears the thread's error
  // object, so the description has to be read from this one fetch.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_EQ(text, "The geometry file could not be loaded.");
  EXPECT_EQ(house->GetNode(), node);
  BSTR path = "x";
  EXPECT_EQ(object->get_GeometryFile(&path), S_OK);
  EXPECT_EQ(path, "");
}

TEST_F(SceneObjectsTest, ErrorInfoNamesTheObjectClassAsSource) {
  auto object = StaticObject(NewStatic("House"));
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IKtStaticObject::kIid), S_OK);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IKtMovableObject::kIid), S_FALSE);
  // 400 lies beyond the rotation limit of 360; the refusal is only the means to get an error
  // object whose source can be read.
  EXPECT_EQ(object->put_RotationY(400), DISP_E_EXCEPTION);
  kt::com::ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string source;
  info->GetSource(&source);
  EXPECT_EQ(source, "{67BEEFAF-EDC8-4E6C-BED7-F80E4D2D54E6}");
}

}  // namespace
}  // namespace scenorama::scene::testing
