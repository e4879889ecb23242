/*
 * Exercises the attribute model through its COM-style interfaces: creating objects, registering
 * them, converting and writing values, raising change events, and saving and loading scene files.
 * Most tests share a fixture with a fresh model and a temporary directory. An object is created
 * first, then given its values, and belongs to the model only once AddObject has registered it. A
 * table of cases checks the conversion of written values, and the closing tests reach the model
 * through the class registry and by member name through IDispatch.
 */
#include "kt/attributemodel/model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "kt/attributemodel/schema.h"
#include "kt/com/registry.h"
#include "model_test_util.h"

namespace kt::attributemodel {
namespace {

// The whole of a saved file.
std::string SavedText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using kt::com::ComPtr;
using kt::com::SafeArray;
using kt::com::Variant;
using testing::Attr;
using testing::Objects;
using testing::RecordingSink;
using testing::Text;

// The framework builds a new fixture object for each test, so registered ids, the selection and
// the modified state do not carry over from one test to the next.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests may use model_
    // without a check.
    ASSERT_EQ(CreateAttributeModel(model_.Put()), S_OK);
    // The process id keeps test programs that run at the same time out of each other's directory.
    // Tests of one process share the name, which works because they run one after another and
    // TearDown removes the directory.
    dir_ = std::filesystem::temp_directory_path() / ("kt_model_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A new object takes two steps: NewObjectId gives a key text for the type, and CreateObject
  // turns the key into an object with that type's attributes. The result is still outside the
  // model. EXPECT is used because ASSERT works only in functions that return void.
  ComPtr<IModelObject> Create(std::int32_t type) {
    std::string key;
    EXPECT_EQ(model_->NewObjectId(type, &key), S_OK);
    ComPtr<IModelObject> object;
    EXPECT_EQ(model_->CreateObject(key, object.Put()), S_OK);
    return object;
  }
  // Creates, names and registers an object as the scene objects do.
  ComPtr<IModelObject> Add(std::int32_t type, const std::string& id) {
    // The id goes into the attribute as well as into AddObject: the attribute is what a scene file
    // carries, and a loaded object is registered under it.
    auto object = Create(type);
    EXPECT_EQ(Attr(object.Get(), "internal_id")->SetValue(Variant(id)), S_OK);
    EXPECT_EQ(model_->AddObject(id, object.Get()), S_OK);
    return object;
  }
  // Holds the registered objects only; one that came from Create alone is not among them.
  std::vector<ComPtr<IModelObject>> All() {
    SAFEARRAY objects;
    EXPECT_EQ(model_->GetObjects(&objects), S_OK);
    return Objects(objects);
  }
  bool Modified() {
    VARIANT_BOOL modified = VARIANT_FALSE;
    model_->IsModified(&modified);
    // VARIANT_TRUE is -1 and not 1, hence the comparison with the constant.
    return modified == VARIANT_TRUE;
  }

  ComPtr<IAttributeModel> model_;
  std::filesystem::path dir_;
};

// The range goes past the known types 0 to 9 at both ends: -1, 10, 11 and 12 must give an object
// as well, with the common attributes that SchemaAttributes returns by default, and must keep
// their number as the type.
TEST_F(ModelTest, CreateByKeyGivesTheSchemaAttributesOfEveryType) {
  for (std::int32_t type = -1; type <= 12; ++type) {
    auto object = Create(type);
    ASSERT_TRUE(object) << type;
    // -99 is none of the types tried, so a call that leaves the variable alone fails the
    // comparison.
    std::int32_t object_type = -99;
    object->GetObjectType(&object_type);
    EXPECT_EQ(object_type, type);
    EXPECT_EQ(Text(object.Get(), "object_type"), std::to_string(type));
    SAFEARRAY attributes;
    ASSERT_EQ(object->GetAttributes(&attributes), S_OK);
    const auto schema = SchemaAttributes(type);
    ASSERT_EQ(attributes.Count(), schema.size()) << type;
    // Compared index by index, so the attributes must also come in the order of the schema table.
    for (std::size_t i = 0; i < schema.size(); ++i) {
      ComPtr<IModelAttribute> attribute;
      attribute.QueryFrom(attributes.At(static_cast<std::int32_t>(i))->AsUnknown());
      ASSERT_TRUE(attribute);
      std::string name, type_name;
      attribute->GetName(&name);
      attribute->GetTypeName(&type_name);
      EXPECT_EQ(name, schema[i].name);
      EXPECT_EQ(type_name, schema[i].type_name);
    }
  }
  // Default texts come back in the canonical form.
  auto body = Create(7);
  EXPECT_EQ(Text(body.Get(), "scale"), "1 1 1");
  EXPECT_EQ(Text(body.Get(), "visible"), "1");
  auto atmospherics = Create(0);
  EXPECT_EQ(Text(atmospherics.Get(), "rain_color"), "255 255 255 255");
}

// The text is a row of attribute elements and not a key. The object gets these two attributes and
// no others from a schema, and GetObjectType answers 6 although the block has no "object_type".
// The vhattr prefix is accepted without a namespace declaration.
TEST_F(ModelTest, CreateFromAnAttributeBlockCarriesTheBlocksAttributesOnly) {
  ComPtr<IModelObject> object;
  ASSERT_EQ(
      model_->CreateObject("<vhattr:Attribute name=\"name\"><vhattr:value>Crane</vhattr:value>"
                           "</vhattr:Attribute><vhattr:Attribute name=\"create_as\" type=\"int\">"
                           "<vhattr:value>1</vhattr:value></vhattr:Attribute>",
                           object.Put()),
      S_OK);
  std::int32_t count = 0, type = 0;
  object->GetAttributeCount(&count);
  object->GetObjectType(&type);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(Text(object.Get(), "name"), "Crane");
  Variant create_as;
  Attr(object.Get(), "create_as")->GetValue(&create_as);
  // An int attribute hands out VT_INT and not VT_I4, which is why the expected values elsewhere
  // are built with Variant::Int.
  EXPECT_EQ(create_as.Type(), VT_INT);
  EXPECT_EQ(create_as.AsInt(), 1);
  EXPECT_FALSE(Attr(object.Get(), "position"));  // not created: the block did not have it
  // The object is not part of the model until it is added.
  EXPECT_TRUE(All().empty());
}

// The attribute lies 100000 elements deep, where a reader that calls itself once per level could
// run out of stack.
TEST_F(ModelTest, CreateFromADeeplyNestedBlockNeitherCrashesNorChangesTheModel) {
  std::string block;
  for (int i = 0; i < 100000; ++i) block += "<a>";
  block += "<Attribute name=\"deep\" type=\"int\">7</Attribute>";
  for (int i = 0; i < 100000; ++i) block += "</a>";
  ComPtr<IModelObject> object;
  ASSERT_EQ(model_->CreateObject(block, object.Put()), S_OK);
  EXPECT_EQ(Text(object.Get(), "deep"), "7");
  EXPECT_TRUE(All().empty());
  // An unclosed one is refused with a reason.
  ComPtr<IModelObject> refused;
  // The last four characters are the final "</a>", so exactly one element stays open.
  EXPECT_EQ(model_->CreateObject(block.substr(0, block.size() - 4), refused.Put()), E_INVALIDARG);
  EXPECT_FALSE(kt::com::TakeErrorDescription().empty());
  EXPECT_TRUE(All().empty());
}

// Empty and blank text, a plain word, a key-like text without a number and unfinished markup all
// have to fail in the same way: E_INVALIDARG, a null pointer and a description.
TEST_F(ModelTest, CreateRejectsOtherTexts) {
  for (const char* text : {"", "   ", "hello", "kt-new-object:x", "<broken"}) {
    ComPtr<IModelObject> object;
    EXPECT_EQ(model_->CreateObject(text, object.Put()), E_INVALIDARG) << text;
    EXPECT_FALSE(object);
    EXPECT_FALSE(kt::com::TakeErrorDescription().empty()) << text;
  }
}

// S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK or look at the pointer to
// learn that nothing was found. Only the null out-pointer is a real error.
TEST_F(ModelTest, UnknownIdsAndNamesGiveNullWithoutError) {
  ComPtr<IModelObject> object;
  EXPECT_EQ(model_->GetObject("nope", object.Put()), S_FALSE);
  EXPECT_FALSE(object);
  EXPECT_EQ(model_->RemoveObject("nope"), S_FALSE);
  auto view = Create(3);
  ComPtr<IModelAttribute> attribute;
  EXPECT_EQ(view->GetAttribute("nope", attribute.Put()), S_FALSE);
  EXPECT_FALSE(attribute);
  EXPECT_EQ(view->RemoveAttribute("nope"), S_FALSE);
  EXPECT_EQ(model_->GetObject("x", nullptr), E_POINTER);
}

TEST_F(ModelTest, ObjectsAreRegisteredUnderTheirIds) {
  auto a = Add(7, "A");
  auto fixed = Add(2, "render_settings");
  ComPtr<IModelObject> found;
  ASSERT_EQ(model_->GetObject("render_settings", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(fixed.Get()));

  // A copy that carries A's stored internal id is registered (and found) under its own id.
  auto copy = Create(7);
  Attr(copy.Get(), "internal_id")->SetValue(Variant("A"));
  ASSERT_EQ(model_->AddObject("G", copy.Get()), S_OK);
  ASSERT_EQ(model_->GetObject("A", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(a.Get()));
  ASSERT_EQ(model_->GetObject("G", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(copy.Get()));
  // The three are "A", "render_settings" and "G"; the stored id that the copy shares with the
  // first object does not merge them.
  EXPECT_EQ(All().size(), 3u);

  EXPECT_EQ(model_->RemoveObject("G"), S_OK);
  EXPECT_EQ(model_->GetObject("G", found.Put()), S_FALSE);
  EXPECT_EQ(All().size(), 2u);

  // Adding another object under a taken id replaces the old one in its place.
  auto b = Create(7);
  ASSERT_EQ(model_->AddObject("A", b.Get()), S_OK);
  auto all = All();
  ASSERT_EQ(all.size(), 2u);
  // Index 0 was the place of the old "A", ahead of "render_settings", so the replacement did not
  // move to the end.
  EXPECT_TRUE(all[0].IsEqualObject(b.Get()));
  // Adding the same object again changes nothing.
  EXPECT_EQ(model_->AddObject("A", b.Get()), S_OK);
  EXPECT_EQ(All().size(), 2u);
  // An id and an object are both required, and each has its own error code.
  EXPECT_EQ(model_->AddObject("", b.Get()), E_INVALIDARG);
  EXPECT_EQ(model_->AddObject("x", nullptr), E_POINTER);
}

// An object knows its entry in the model that registered it last; a model that registered it
// before still finds it, adds ids to it and lets it go, in any order.
TEST_F(ModelTest, AnObjectInTwoModelsLeavesEachOnItsOwn) {
  ComPtr<IAttributeModel> other;
  ASSERT_EQ(CreateAttributeModel(other.Put()), S_OK);
  // The shared object is registered here as "S", in the other model as "T", here again as "S2" and
  // for a while in a third model as "U". No model may depend on having been the last to register
  // it.
  auto shared = Add(7, "S");
  auto mine = Add(7, "M");
  ASSERT_EQ(other->AddObject("T", shared.Get()), S_OK);
  // This model adds a second id to the object the other model registered after it.
  ASSERT_EQ(model_->AddObject("S2", shared.Get()), S_OK);
  // "S" and "S2" name one object, and GetObjects lists objects and not ids, so with "M" there are
  // two.
  EXPECT_EQ(All().size(), 2u);
  ComPtr<IModelObject> found;
  ASSERT_EQ(model_->GetObject("S2", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(shared.Get()));
  // A third model, then each lets it go; the others keep it until they do.
  {
    // The inner scope releases the third model while the other two still hold the object.
    ComPtr<IAttributeModel> third;
    ASSERT_EQ(CreateAttributeModel(third.Put()), S_OK);
    ASSERT_EQ(third->AddObject("U", shared.Get()), S_OK);
    EXPECT_EQ(third->RemoveObject("U"), S_OK);
  }
  // The third model registered the object after this one did, so the removal has to work for a
  // model that was not the last.
  EXPECT_EQ(other->RemoveObject("T"), S_OK);
  EXPECT_EQ(other->GetObject("T", found.Put()), S_FALSE);
  ASSERT_EQ(model_->GetObject("S", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(shared.Get()));
  // Either id takes it out of this model, with both ids.
  EXPECT_EQ(model_->RemoveObject("S2"), S_OK);
  EXPECT_EQ(model_->GetObject("S", found.Put()), S_FALSE);
  ASSERT_EQ(All().size(), 1u);
  EXPECT_TRUE(All()[0].IsEqualObject(mine.Get()));
  // Registered again in the other model, then here: replacing it here under its id keeps the
  // other model's registration.
  ASSERT_EQ(other->AddObject("T", shared.Get()), S_OK);
  ASSERT_EQ(model_->AddObject("S", shared.Get()), S_OK);
  auto replacement = Create(7);
  ASSERT_EQ(model_->AddObject("S", replacement.Get()), S_OK);
  ASSERT_EQ(model_->GetObject("S", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(replacement.Get()));
  ASSERT_EQ(other->GetObject("T", found.Put()), S_OK);
  EXPECT_TRUE(found.IsEqualObject(shared.Get()));
  // These are "M" and the replacement; the shared object has left this model for the second time.
  EXPECT_EQ(All().size(), 2u);
}

// AddAttribute does not overwrite: for a name that exists it answers S_FALSE and keeps the stored
// value. A caller can therefore offer defaults without looking first whether the attribute is
// there.
TEST_F(ModelTest, AddAttributeCreatesAndKeepsExisting) {
  auto body = Create(7);
  EXPECT_EQ(body->AddAttribute("dye_color", "10 20 30", "intTupel3"), S_OK);
  EXPECT_EQ(Text(body.Get(), "dye_color"), "10 20 30");
  EXPECT_EQ(body->AddAttribute("dye_color", "0 0 0", "intTupel3"), S_FALSE);
  EXPECT_EQ(Text(body.Get(), "dye_color"), "10 20 30");
  // The text is parsed and formatted again, so "0.0 0.0 0.0" is read back as "0 0 0".
  EXPECT_EQ(body->AddAttribute("center", "0.0 0.0 0.0", "floatTupel3"), S_OK);
  EXPECT_EQ(Text(body.Get(), "center"), "0 0 0");
  // "x" is no int, and an attribute needs a name; both calls are refused.
  EXPECT_EQ(body->AddAttribute("bad", "x", "int"), E_INVALIDARG);
  EXPECT_EQ(body->AddAttribute("", "1", "int"), E_INVALIDARG);
  EXPECT_EQ(body->AddAttribute("custom", "a b", "quaternion"), S_OK);  // unknown type: text
  std::string type_name;
  Attr(body.Get(), "custom")->GetTypeName(&type_name);
  // The attribute remembers the name it was created with. The name cannot be derived from the
  // type, since all unlisted names become kOpaque.
  EXPECT_EQ(type_name, "quaternion");
  EXPECT_EQ(body->RemoveAttribute("center"), S_OK);
  EXPECT_FALSE(Attr(body.Get(), "center"));
}

// One row of the conversion table: an attribute of type `type_name` is written with `input` and
// must then hold `expected`. `label` becomes part of the test's name, so it must be unique and
// consist of letters, digits and underscores.
struct ConversionCase {
  const char* label;
  const char* type_name;
  Variant input;
  Variant expected;
};

class SetValueConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SetValueConversionTest, StoresInTheAttributesType) {
  const auto& c = GetParam();
  ComPtr<IAttributeModel> model;
  ASSERT_EQ(CreateAttributeModel(model.Put()), S_OK);
  ComPtr<IModelObject> object;
  std::string key;
  // Type 12 has no schema of its own, so the object starts with the three common attributes and
  // "a" is a new name.
  model->NewObjectId(12, &key);
  model->CreateObject(key, object.Put());
  // The empty text starts the attribute at its type's empty value, such as 0 or 0 0 0.
  ASSERT_EQ(object->AddAttribute("a", "", c.type_name), S_OK);
  auto attribute = Attr(object.Get(), "a");
  // SetValue answers S_OK even if the value equals the stored one, as in the row float_from_bool,
  // where 0 is written over the initial 0. WriteValue answers S_FALSE in that case.
  ASSERT_EQ(attribute->SetValue(c.input), S_OK) << c.input.DebugString();
  Variant stored;
  attribute->GetValue(&stored);
  // Variants are compared with their type, so an int attribute that came back as VT_I4 would not
  // pass for Variant::Int.
  EXPECT_EQ(stored, c.expected) << stored.DebugString() << " expected " << c.expected.DebugString();
}

SafeArray FloatArray(std::vector<float> v) { return SafeArray::FromFloats(v); }
SafeArray IntArray(std::vector<std::int32_t> v) { return SafeArray::FromInt32s(v); }
SafeArray Texts(std::vector<std::string> v) { return SafeArray::FromStrings(v); }

// Some rows show rules that are easy to break. A 2.5 becomes int 2, because halves round to even,
// and -3.7 becomes -4. True becomes 1 and not the -1 of VARIANT_TRUE. An empty VARIANT is int 0.
// Arrays are cut or filled to the tuple's length, {1} giving 1 0 0, while a floatList keeps its 16
// numbers. An array may mix element types, as in int4_from_variants, where 1, 2.0 and 3 give 1 2 3
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SetValueConversionTest,
    ::testing::Values(
        ConversionCase{"string_from_text", "string", Variant("x y"), Variant("x y")},
        ConversionCase{"string_from_i4", "string", Variant(std::int32_t{-5}), Variant("-5")},
        ConversionCase{"string_from_int", "string", Variant::Int(7), Variant("7")},
        ConversionCase{"string_from_r4", "string", Variant(0.1f), Variant("0.1")},
        ConversionCase{"string_from_r8", "string", Variant(2.5), Variant("2.5")},
        ConversionCase{"string_from_bool", "string", Variant(true), Variant("1")},
        ConversionCase{"string_from_array", "string", Variant(FloatArray({1, 2})), Variant("1 2")},
        ConversionCase{"int_from_i4", "int", Variant(std::int32_t{3}), Variant::Int(3)},
        ConversionCase{"int_from_int", "int", Variant::Int(-1), Variant::Int(-1)},
        ConversionCase{"int_from_i2", "int", Variant(std::int16_t{9}), Variant::Int(9)},
        ConversionCase{"int_from_r4", "int", Variant(2.5f), Variant::Int(2)},
        ConversionCase{"int_from_r8", "int", Variant(-3.7), Variant::Int(-4)},
        ConversionCase{"int_from_bool", "int", Variant(true), Variant::Int(1)},
        ConversionCase{"int_from_text", "int", Variant(" 42 "), Variant::Int(42)},
        ConversionCase{"int_from_empty", "int", Variant(), Variant::Int(0)},
        ConversionCase{"float_from_r4", "float", Variant(0.25f), Variant(0.25f)},
        ConversionCase{"float_from_r8", "float", Variant(0.1), Variant(0.1f)},
        ConversionCase{"float_from_int", "float", Variant::Int(5), Variant(5.0f)},
        ConversionCase{"float_from_text", "float", Variant("1.5"), Variant(1.5f)},
        ConversionCase{"float_from_bool", "float", Variant(false), Variant(0.0f)},
        ConversionCase{"tuple3_from_r4", "floatTupel3", Variant(FloatArray({1, 2, 3})),
                       Variant(FloatArray({1, 2, 3}))},
        ConversionCase{"tuple3_from_short", "floatTupel3", Variant(FloatArray({1})),
                       Variant(FloatArray({1, 0, 0}))},
        ConversionCase{"tuple3_from_long", "floatTupel3", Variant(FloatArray({1, 2, 3, 4})),
                       Variant(FloatArray({1, 2, 3}))},
        ConversionCase{"tuple3_from_i4", "floatTupel3", Variant(IntArray({1, 2, 3})),
                       Variant(FloatArray({1, 2, 3}))},
        ConversionCase{"tuple3_from_r8", "floatTupel3",
                       Variant(SafeArray::FromDoubles({0.5, 1.5, 2.5})),
                       Variant(FloatArray({0.5f, 1.5f, 2.5f}))},
        ConversionCase{"tuple3_from_text", "floatTupel3", Variant("4 5 6"),
                       Variant(FloatArray({4, 5, 6}))},
        ConversionCase{"tuple2_from_3", "floatTupel2", Variant(FloatArray({0.1f, 0.2f, 0})),
                       Variant(FloatArray({0.1f, 0.2f}))},
        ConversionCase{"list_keeps_length", "floatList",
                       Variant(FloatArray(std::vector<float>(16, 1))),
                       Variant(FloatArray(std::vector<float>(16, 1)))},
        ConversionCase{"int3_from_i4", "intTupel3", Variant(IntArray({255, 0, 7})),
                       Variant(IntArray({255, 0, 7}))},
        ConversionCase{"int3_from_r4", "intTupel3", Variant(FloatArray({1.4f, 2.6f, 3})),
                       Variant(IntArray({1, 3, 3}))},
        ConversionCase{"int4_from_variants", "intTupel4",
                       Variant(SafeArray::FromVariants({Variant(std::int16_t{1}), Variant(2.0),
                                                        Variant::Int(3)})),
                       Variant(IntArray({1, 2, 3, 0}))},
        ConversionCase{"int2_from_text", "intTupel2", Variant("6 1"), Variant(IntArray({6, 1}))},
        ConversionCase{"strings_from_bstr_array", "stringList", Variant(Texts({"a", "b"})),
                       Variant(Texts({"a", "b"}))},
        ConversionCase{"strings_from_text", "stringList", Variant("a|b"),
                       Variant(Texts({"a", "b"}))},
        ConversionCase{"strings_from_ints", "stringList", Variant(IntArray({1, 2})),
                       Variant(Texts({"1", "2"}))}),
    [](const auto& info) { return std::string(info.param.label); });

// Two kinds of refusal are told apart. A number too large for the type gives DISP_E_OVERFLOW: 3e12
// or 2^40 for an int, 1e300 for a float. A value of the wrong kind gives DISP_E_TYPEMISMATCH. Null
// is refused although an empty VARIANT reads as int 0, and the text "1 2 3 4" is refused for a
// tuple of three although an array of four is cut.
TEST_F(ModelTest, ValuesThatDoNotConvertAreRefusedAndTheOldValueStays) {
  auto object = Create(12);
  object->AddAttribute("i", "5", "int");
  object->AddAttribute("f", "1", "float");
  object->AddAttribute("t", "1 2 3", "floatTupel3");
  struct Bad {
    const char* name;
    Variant value;
    HRESULT hr;
  };
  for (const Bad& bad : {
           Bad{"i", Variant("five"), DISP_E_TYPEMISMATCH},
           Bad{"i", Variant(3e12), DISP_E_OVERFLOW},
           Bad{"i", Variant::I8(std::int64_t{1} << 40), DISP_E_OVERFLOW},
           Bad{"i", Variant(IntArray({1})), DISP_E_TYPEMISMATCH},
           Bad{"i", Variant::Null(), DISP_E_TYPEMISMATCH},
           Bad{"f", Variant(1e300), DISP_E_OVERFLOW},
           Bad{"f", Variant(static_cast<IUnknown*>(object.Get())), DISP_E_TYPEMISMATCH},
           Bad{"t", Variant(1.0f), DISP_E_TYPEMISMATCH},
           Bad{"t", Variant(Texts({"1", "x", "3"})), DISP_E_TYPEMISMATCH},
           Bad{"t", Variant("1 2 3 4"), DISP_E_TYPEMISMATCH},
       }) {
    // Read anew for each row, as several rows write to the same attribute and each must leave it
    // as it found it.
    const std::string before = Text(object.Get(), bad.name);
    EXPECT_EQ(Attr(object.Get(), bad.name)->SetValue(bad.value), bad.hr) << bad.value.DebugString();
    EXPECT_FALSE(kt::com::TakeErrorDescription().empty());
    EXPECT_EQ(Text(object.Get(), bad.name), before);
  }
}

// An event is raised once per sink and per real change. "Real" is judged on the converted value,
// and StoreValue is the way to change a value without an event.
TEST_F(ModelTest, ChangesReachEverySinkOnceAndEqualWritesAreSilent) {
  auto body = Add(7, "body-1");
  auto own = RecordingSink::Create();
  auto other = RecordingSink::Create();
  const auto own_cookie = testing::AdviseOn(body.Get(), own->GetUnknown());
  testing::AdviseOn(body.Get(), other->GetUnknown());
  // A connection cookie of 0 would mean that the sink was not connected.
  ASSERT_NE(own_cookie, 0u);

  auto visible = Attr(body.Get(), "visible");
  ASSERT_EQ(visible->SetValue(Variant::Int(0)), S_OK);
  ASSERT_EQ(own->events.size(), 1u);  // the writer's own sink sees its own write
  ASSERT_EQ(other->events.size(), 1u);
  EXPECT_EQ(own->events[0].object_id, "body-1");
  EXPECT_EQ(own->events[0].attribute, "visible");
  EXPECT_EQ(own->events[0].value, Variant::Int(0));
  EXPECT_TRUE(kt::com::IsSameObject(own->events[0].sender, body.Get()));

  // False and "0" both convert to int 0, which is stored already; the comparison comes after the
  // conversion, so neither write raises an event.
  visible->SetValue(Variant(false));  // same value in another form
  visible->SetValue(Variant("0"));
  EXPECT_EQ(own->events.size(), 1u);

  visible->StoreValue(Variant::Int(1));  // stored without an event
  EXPECT_EQ(own->events.size(), 1u);
  EXPECT_EQ(Text(body.Get(), "visible"), "1");

  kt::com::Unadvise(body.Get(), IPropertyChangedCOMEvents::kIid, own_cookie);
  // StoreValue has made the value 1, so writing 0 is a change again. It is the second event for
  // the sink that is still connected, and the disconnected one stays at its first.
  visible->SetValue(Variant::Int(0));
  EXPECT_EQ(own->events.size(), 1u);
  EXPECT_EQ(other->events.size(), 2u);
}

// Covers the typed counterparts of SetValue. WriteValue and WriteValues take an AttributeValue and
// a type name, ReadValue gives the stored value back, and BeginOwnWrites with EndOwnWrites
// encloses writes that the writer's own sink need not hear.
TEST_F(ModelTest, TypedWritesConvertAsSetValueAndOwnWritesSkipTheWritersOnlySink) {
  auto body = Add(7, "body-1");
  auto own = RecordingSink::Create();
  const auto own_cookie = testing::AdviseOn(body.Get(), own->GetUnknown());

  // Typed values convert as their VARIANTs would; an equal value answers S_FALSE.
  EXPECT_EQ(body->WriteValue("position", std::vector<float>{1, 2, 3, 4}, "floatTupel3"), S_OK);
  EXPECT_EQ(Text(body.Get(), "position"), "1 2 3");
  EXPECT_EQ(body->WriteValue("position", std::vector<float>{1, 2, 3}, "floatTupel3"), S_FALSE);
  EXPECT_EQ(body->WriteValue("visible", std::string("0"), "int"), S_OK);
  EXPECT_EQ(body->WriteValue("visible", std::string("many"), "int"), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Text(body.Get(), "visible"), "0");
  // The first write of "position" and the write of "0" to "visible" count; the equal write and the
  // refused one raised nothing.
  EXPECT_EQ(own->events.size(), 2u);
  AttributeValue read;
  EXPECT_EQ(body->ReadValue("position", &read), S_OK);
  EXPECT_TRUE(ValuesEqual(read, std::vector<float>{1, 2, 3}));
  EXPECT_EQ(body->ReadValue("nothing", &read), S_FALSE);

  // A missing attribute is created with the type, at the end, in the order written.
  const NamedAttributeValue written[] = {{"extra_a", "float", 0.5f},
                                         {"extra_b", "intTupel3", std::vector<std::int32_t>{1, 2}}};
  // "extra_b" gets two numbers for a type with three places and is filled up to 1 2 0.
  EXPECT_EQ(body->WriteValues(written), S_OK);
  SAFEARRAY attributes;
  ASSERT_EQ(body->GetAttributes(&attributes), S_OK);
  std::string last_two;
  // Starts two before the end, since new attributes are appended behind those of the schema.
  for (std::int32_t i = static_cast<std::int32_t>(attributes.Count()) - 2;
       i < static_cast<std::int32_t>(attributes.Count()); ++i) {
    ComPtr<IModelAttribute> attribute;
    attribute.QueryFrom(attributes.At(i)->AsUnknown());
    std::string name;
    attribute->GetName(&name);
    last_two += name + "=" + Text(body.Get(), name) + ";";
  }
  EXPECT_EQ(last_two, "extra_a=0.5;extra_b=1 2 0;");
  EXPECT_EQ(own->events.size(), 4u) << "created and changed: an event each";

  // The writer's own writes: no event while its sink is the only one...
  EXPECT_EQ(body->BeginOwnWrites(own_cookie), S_OK);
  // "visible" goes from 0 to 1, a real change, so the missing event is due to the own-write state
  // and not to an equal value.
  EXPECT_EQ(body->WriteValue("visible", 1, "int"), S_OK);
  EXPECT_EQ(own->events.size(), 4u);
  // ...and every sink gets it when another listens.
  auto other = RecordingSink::Create();
  const auto other_cookie = testing::AdviseOn(body.Get(), other->GetUnknown());
  EXPECT_EQ(Attr(body.Get(), "visible")->SetValue(Variant::Int(0)), S_OK);
  EXPECT_EQ(other->events.size(), 1u);
  // The fifth event: with a second sink connected, the writer's sink is no longer left out, even
  // between BeginOwnWrites and EndOwnWrites.
  EXPECT_EQ(own->events.size(), 5u);
  // The other sink goes first, so the last check again concerns the writer's sink alone.
  kt::com::Unadvise(body.Get(), IPropertyChangedCOMEvents::kIid, other_cookie);
  EXPECT_EQ(body->EndOwnWrites(), S_OK);
  // Begin and End go in pairs; an End without an open Begin changes nothing and answers S_FALSE.
  EXPECT_EQ(body->EndOwnWrites(), S_FALSE) << "not nested any more";
  // The SetValue above left 0 in "visible", so this is a change and the sink must hear it.
  EXPECT_EQ(body->WriteValue("visible", 1, "int"), S_OK);
  EXPECT_EQ(own->events.size(), 6u) << "the writer's sink hears other writes again";
}

// A caller may hold on to an attribute pointer for as long as it likes. The pointer keeps naming
// the same attribute while others are removed, and keeps its last value once its own attribute,
// the object or the whole model is gone.
TEST_F(ModelTest, AnAttributeObjectKeepsItsIdentityAndItsValueAfterItLeaves) {
  auto body = Add(7, "body-1");
  auto first = Attr(body.Get(), "visible");
  EXPECT_EQ(Attr(body.Get(), "visible").Get(), first.Get()) << "one object per attribute";
  // Fetched before the removal below: "internal_id" stands ahead of "name" in the schema, so an
  // attribute object that remembered only a position would end up at the wrong attribute.
  auto name = Attr(body.Get(), "name");
  ASSERT_EQ(first->SetValue(Variant::Int(0)), S_OK);
  // Removing an attribute before "name" moves the object's attributes: "name" still is "name".
  ASSERT_EQ(body->RemoveAttribute("internal_id"), S_OK);
  ASSERT_EQ(name->SetValue(Variant("Car")), S_OK);
  EXPECT_EQ(Text(body.Get(), "name"), "Car");
  ASSERT_EQ(body->RemoveAttribute("visible"), S_OK);
  std::string text;
  first->GetValueText(&text);
  EXPECT_EQ(text, "0") << "a removed attribute keeps its value";
  // The write succeeds on the detached attribute alone. The object does not get "visible" back
  // through it.
  EXPECT_EQ(first->SetValue(Variant::Int(1)), S_OK);
  EXPECT_FALSE(Attr(body.Get(), "visible")) << "and writes to it reach no object";
  // Object and model are both given up, and only the attribute pointers remain. TearDown does not
  // use model_, so it may be null by then.
  body.Reset();
  model_.Reset();
  std::string after;
  EXPECT_EQ(name->GetValueText(&after), S_OK) << "the object outlives its model object";
  EXPECT_EQ(after, "Car");
}

// While an event for an attribute is being delivered, a write to that same attribute stores its
// value but raises no further event. Without this rule a handler that corrects the value it is
// told about would call itself without end.
TEST_F(ModelTest, AHandlerWritingBackItsOwnAttributeTerminates) {
  auto instrument = Add(4, "gauge");
  auto sink = RecordingSink::Create();
  testing::AdviseOn(instrument.Get(), sink->GetUnknown());
  auto size = Attr(instrument.Get(), "size");
  auto unit = Attr(instrument.Get(), "unit");
  int writes = 0;
  sink->handler = [&](const testing::SeenEvent& event) {
    // The limit of 100 makes a failure show up as a wrong count and not as endless recursion.
    if (event.attribute == "size" && writes < 100) {
      ++writes;  // an instrument that keeps correcting its own size
      size->SetValue(Variant(FloatArray({0.05f, 0.2f, 0.f})));
      unit->SetValue(Variant("m/s"));  // another attribute still raises its own event
    }
  };
  // Writing {1, 1} raises the "size" event. The handler stores 0.05 0.2, the third number being
  // cut off, without a second "size" event, and then writes "unit", which raises its own. That
  // makes one handler write and two events.
  ASSERT_EQ(size->SetValue(Variant(FloatArray({1, 1}))), S_OK);
  EXPECT_EQ(writes, 1);
  ASSERT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[0].attribute, "size");
  EXPECT_EQ(sink->events[1].attribute, "unit");
  EXPECT_EQ(Text(instrument.Get(), "size"), "0.05 0.2");  // the handler's value is stored
  // After delivery the attribute raises events again.
  size->SetValue(Variant(FloatArray({2, 2})));
  EXPECT_EQ(writes, 2);
}

// Saves one object of each known type, a body with varied values and an object of unknown type,
// loads the file into a second model and compares the two attribute by attribute.
TEST_F(ModelTest, SaveAndLoadRoundTripEveryObjectType) {
  for (std::int32_t type = 0; type <= 9; ++type) {
    auto object = Add(type, "id-" + std::to_string(type));
    Attr(object.Get(), "name")->SetValue(Variant("Object " + std::to_string(type)));
  }
  auto body = Add(7, "car");
  Attr(body.Get(), "position")->SetValue(Variant(FloatArray({1.5f, -2, 1e-3f})));
  body->AddAttribute("last_transform_matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "floatList");
  body->AddAttribute("child_ids", "", "stringList");
  Attr(body.Get(), "child_ids")->SetValue(Variant(Texts({"p1", "p2"})));
  body->AddAttribute("dye_color", "12 34 56", "intTupel3");
  // The double 0.3 is stored as the nearest float. The text in the file must lead back to exactly
  // that float, or the comparison of the values below fails.
  Attr(body.Get(), "transparency")->SetValue(Variant(0.3));
  auto odd = Add(12, "future");  // an object type this version does not know
  odd->AddAttribute("whatever", "kept as is", "someNewType");
  const std::string path = (dir_ / "scene.xml").string();
  VARIANT_BOOL ok = VARIANT_FALSE;
  // S_OK says only that the call itself worked; whether the file was written is told by `ok`.
  // LoadFile reports in the same way.
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  // A save that succeeds clears the modified state.
  EXPECT_FALSE(Modified());

  ComPtr<IAttributeModel> loaded;
  ASSERT_EQ(CreateAttributeModel(loaded.Put()), S_OK);
  ASSERT_EQ(loaded->LoadFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  SAFEARRAY a, b;
  model_->GetObjects(&a);
  loaded->GetObjects(&b);
  const auto before = Objects(a);
  const auto after = Objects(b);
  ASSERT_EQ(before.size(), after.size());
  // Objects and attributes are paired by index, so the file has to keep the order of both.
  for (std::size_t i = 0; i < before.size(); ++i) {
    std::int32_t ta = 0, tb = 0;
    before[i]->GetObjectType(&ta);
    after[i]->GetObjectType(&tb);
    EXPECT_EQ(ta, tb);
    SAFEARRAY attributes_a, attributes_b;
    before[i]->GetAttributes(&attributes_a);
    after[i]->GetAttributes(&attributes_b);
    ASSERT_EQ(attributes_a.Count(), attributes_b.Count());
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(attributes_a.Count()); ++j) {
      // Name, type name and value are compared. The type name matters for "someNewType", which
      // must survive although it has no entry among the known types.
      ComPtr<IModelAttribute> x, y;
      x.QueryFrom(attributes_a.At(j)->AsUnknown());
      y.QueryFrom(attributes_b.At(j)->AsUnknown());
      std::string nx, ny, tx, ty;
      Variant vx, vy;
      x->GetName(&nx), y->GetName(&ny), x->GetTypeName(&tx), y->GetTypeName(&ty);
      x->GetValue(&vx), y->GetValue(&vy);
      EXPECT_EQ(nx, ny);
      EXPECT_EQ(tx, ty);
      EXPECT_EQ(vx, vy) << nx << ": " << vx.DebugString() << " vs " << vy.DebugString();
    }
  }
  // Loaded objects are registered under their internal ids.
  ComPtr<IModelObject> car;
  ASSERT_EQ(loaded->GetObject("car", car.Put()), S_OK);
  EXPECT_EQ(Text(car.Get(), "child_ids"), "p1|p2");
}

// A file's tuple with fewer numbers than its type stays short (its reader tells "1 2" from
// "1 2 0"), and is saved back as it came; a writer's short tuple is still filled with zeros.
TEST_F(ModelTest, AFilesShortTupleStaysShortAndAWritersIsFilled) {
  const std::string path = (dir_ / "short.xml").string();
  // The stream is a temporary, so the file is complete and closed at the end of this statement,
  // before LoadFile opens it.
  std::ofstream(path, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n"
         "  <Object type=\"7\">\n"
         "    <Attribute name=\"internal_id\" type=\"string\">car</Attribute>\n"
         "    <Attribute name=\"position\" type=\"floatTupel3\">1 2</Attribute>\n"
         "    <Attribute name=\"dye_color\" type=\"intTupel3\">1 2</Attribute>\n"
         "    <Attribute name=\"scale\" type=\"floatTupel3\"></Attribute>\n"
         "  </Object>\n</SceneConfiguration>\n";
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(model_->LoadFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  ComPtr<IModelObject> car;
  ASSERT_EQ(model_->GetObject("car", car.Put()), S_OK);
  EXPECT_EQ(Text(car.Get(), "position"), "1 2");
  EXPECT_EQ(Text(car.Get(), "dye_color"), "1 2");
  // Only the empty text is filled, as ParseValueText does even when zero_fill is off; the
  // two-number tuples above are left alone.
  EXPECT_EQ(Text(car.Get(), "scale"), "0 0 0") << "an empty tuple is the zero tuple";
  const std::string saved = (dir_ / "saved.xml").string();
  ASSERT_EQ(model_->SaveFile(saved, &ok), S_OK);
  std::ifstream in(saved, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("type=\"floatTupel3\">1 2</Attribute>"), std::string::npos) << text;
  Attr(car.Get(), "position")->SetValue(Variant(FloatArray({4, 5})));
  EXPECT_EQ(Text(car.Get(), "position"), "4 5 0");
}

// A load that fails must be all or nothing: the object, its registration and the modified state
// stay as they were, and the reason can be asked for afterwards.
TEST_F(ModelTest, MalformedFilesAreRejectedAndTheModelStaysAsItWas) {
  Add(7, "car");
  // Adding the car has set the modified state. It is cleared here so that the loop can show that a
  // failed load does not set it.
  model_->ResetModified();
  const auto path = dir_ / "bad.xml";
  // The texts are an empty file, elements that are never closed, a value that is no int, and a
  // root element of another kind.
  for (const char* text :
       {"",
        "<SceneConfiguration version=\"1\"><Object type=\"7\"><Attribute name=\"a\" "
        "type=\"int\">1</Attribute>",
        "<SceneConfiguration><Object type=\"7\"><Attribute name=\"a\" type=\"int\">x"
        "</Attribute></Object></SceneConfiguration>",
        "<html/>"}) {
    std::ofstream(path) << text;
    // Starts as true, so a load that fails without writing its result does not go unnoticed.
    VARIANT_BOOL ok = VARIANT_TRUE;
    ASSERT_EQ(model_->LoadFile(path.string(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE) << text;
    std::string error;
    model_->GetLastFileError(&error);
    EXPECT_NE(error.find("bad.xml"), std::string::npos) << error;
    ASSERT_EQ(All().size(), 1u);
    ComPtr<IModelObject> car;
    EXPECT_EQ(model_->GetObject("car", car.Put()), S_OK);
    EXPECT_FALSE(Modified());
  }
  VARIANT_BOOL ok = VARIANT_TRUE;
  model_->LoadFile((dir_ / "missing.xml").string(), &ok);
  EXPECT_EQ(ok, VARIANT_FALSE);
  SAFEARRAY read;
  // ReadObjects has no separate result flag, so the missing file comes back as E_FAIL, where
  // LoadFile answers S_OK with a false `ok`.
  EXPECT_EQ(model_->ReadObjects((dir_ / "missing.xml").string(), &read), E_FAIL);
}

// The directories "no" and "such" do not exist, and SaveFile is expected to fail and not to create
// them. The modified state must stay set, as the change has not reached a file.
TEST_F(ModelTest, SaveToAnUnwritablePlaceFailsAndKeepsTheModifiedState) {
  Add(7, "car");
  VARIANT_BOOL ok = VARIANT_TRUE;
  ASSERT_EQ(model_->SaveFile((dir_ / "no" / "such" / "x.xml").string(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_TRUE(Modified());
}

// Two models (two programs) hold one scene file: the second save is refused, names the file and
// the reason, keeps the first one's content on disk and the second's changes for a save under
// another name. A file rewritten with the same bytes, or one that is gone, is written as usual.
TEST_F(ModelTest, ASaveDoesNotWriteOverAFileAnotherProgramChangedSinceItWasRead) {
  auto car = Add(7, "car");
  const std::string path = (dir_ / "shared.xml").string();
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  ComPtr<IAttributeModel> other;
  ASSERT_EQ(CreateAttributeModel(other.Put()), S_OK);
  // From here on the second model knows the file as it is now, with the car still visible.
  ASSERT_EQ(other->LoadFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  // The first program changes the car and saves; then the second, which read the file before.
  Attr(car.Get(), "visible")->SetValue(Variant::Int(0));
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  ASSERT_EQ(ok, VARIANT_TRUE);
  const std::string first = SavedText(path);
  ComPtr<IModelObject> other_car;
  ASSERT_EQ(other->GetObject("car", other_car.Put()), S_OK);
  Attr(other_car.Get(), "transparency")->SetValue(Variant(0.5));
  // Set back to true, since the refused save has to write the false itself.
  ok = VARIANT_TRUE;
  ASSERT_EQ(other->SaveFile(path, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  std::string error;
  other->GetLastFileError(&error);
  // The message must hold the path in quotes, directly followed by the reason.
  EXPECT_NE(error.find("\"" + path + "\" was changed by another program"), std::string::npos)
      << error;
  EXPECT_EQ(SavedText(path), first) << "the first program's save stays";
  VARIANT_BOOL modified = VARIANT_FALSE;
  other->IsModified(&modified);
  EXPECT_EQ(modified, VARIANT_TRUE) << "the second keeps its changes";
  // The refusal concerns this one file, so the second model can still save its changes under a new
  // name.
  const std::string elsewhere = (dir_ / "elsewhere.xml").string();
  ASSERT_EQ(other->SaveFile(elsewhere, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE) << "saved under another name";
  EXPECT_NE(SavedText(elsewhere).find("<Attribute name=\"transparency\" type=\"float\">0.5<"),
            std::string::npos);
  // The first program goes on saving its own file; the same bytes written by someone else, and a
  // file that is gone, are no change of another program.
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // This renews the file's time but not its content. The save after it must go through, so the
  // time alone cannot decide whether another program changed the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << first;
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  std::filesystem::remove(path);
  ASSERT_EQ(model_->SaveFile(path, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  // The first model has not changed since `first` was read, so the file it creates anew must have
  // the same text.
  EXPECT_EQ(SavedText(path), first);
}

// ReadObjects hands a file's objects to the caller and leaves it to the caller to add them.
TEST_F(ModelTest, ReadObjectsGivesTheFilesObjectsWithoutAddingThem) {
  Add(6, "house");
  const std::string path = (dir_ / "merge.xml").string();
  VARIANT_BOOL ok;
  model_->SaveFile(path, &ok);
  // Taken out before the read, so that an empty model at the end proves that nothing was added.
  model_->RemoveObject("house");
  SAFEARRAY read;
  ASSERT_EQ(model_->ReadObjects(path, &read), S_OK);
  auto objects = Objects(read);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(Text(objects[0].Get(), "internal_id"), "house");
  EXPECT_TRUE(All().empty());
}

// The modified state follows additions, removals and real value changes, but only those of objects
// that are registered in the model.
TEST_F(ModelTest, ModifiedStateFollowsChangesOfRegisteredObjects) {
  EXPECT_FALSE(Modified());
  auto body = Add(7, "car");
  EXPECT_TRUE(Modified());
  model_->ResetModified();
  // The schema's default for "visible" is 1, which makes this an equal write.
  Attr(body.Get(), "visible")->SetValue(Variant::Int(1));  // equal: no change
  EXPECT_FALSE(Modified());
  Attr(body.Get(), "visible")->SetValue(Variant::Int(0));
  EXPECT_TRUE(Modified());
  model_->ResetModified();
  auto loose = Create(7);  // not in the model
  Attr(loose.Get(), "visible")->SetValue(Variant::Int(0));
  EXPECT_FALSE(Modified());
  // A removal is a change too, although no attribute was written.
  model_->RemoveObject("car");
  EXPECT_TRUE(Modified());
}

TEST_F(ModelTest, SelectionKeepsKnownIds) {
  Add(7, "a");
  Add(7, "b");
  // The order is part of the result: "b" stays ahead of "a". The unknown id is dropped without an
  // error, as SelectObjects still answers S_OK.
  const SafeArray ids = SafeArray::FromStrings({"b", "unknown", "a"});
  ASSERT_EQ(model_->SelectObjects(&ids), S_OK);
  SAFEARRAY selection;
  model_->GetSelection(&selection);
  std::vector<std::string> texts;
  selection.ToStrings(&texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a"}));
  // Removing an object also takes its id out of the selection, so GetSelection does not name
  // objects that are gone.
  model_->RemoveObject("b");
  model_->GetSelection(&selection);
  selection.ToStrings(&texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"a"}));
  EXPECT_EQ(model_->SelectObjects(nullptr), E_POINTER);
}

// The type and the "object_type" attribute are one value seen from two sides: SetObjectType shows
// in the attribute, and a write to the attribute shows in GetObjectType.
TEST_F(ModelTest, ObjectTypeFollowsTheAttribute) {
  auto object = Create(6);
  ASSERT_EQ(object->SetObjectType(7), S_OK);
  EXPECT_EQ(Text(object.Get(), "object_type"), "7");
  Attr(object.Get(), "object_type")->SetValue(Variant::Int(5));
  std::int32_t type = 0;
  object->GetObjectType(&type);
  EXPECT_EQ(type, 5);
}

// IsConnected answers with S_OK or S_FALSE, both of which pass the SUCCEEDED test, so a caller
// must compare with S_OK. Connect takes a null argument and the model counts as connected after
// it; Disconnect without a connection answers S_FALSE.
TEST_F(ModelTest, ConnectionToTheHostFrame) {
  auto connection = model_.As<IAttributeModelConnection>();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->IsConnected(), S_FALSE);
  EXPECT_EQ(connection->Disconnect(), S_FALSE);
  EXPECT_EQ(connection->Connect(nullptr), S_OK);
  EXPECT_EQ(connection->IsConnected(), S_OK);
  EXPECT_EQ(connection->Disconnect(), S_OK);
  EXPECT_EQ(connection->IsConnected(), S_FALSE);
}

// The class has to be registered before CreateInstance can find it. The program id must lead to
// the same class id, and each creation gives a model of its own, not one shared instance.
TEST(ModelClassTest, CreatedThroughTheClassRegistryByClassIdAndProgId) {
  ASSERT_EQ(RegisterAttributeModelClass(), S_OK);
  ComPtr<IAttributeModel> model;
  ASSERT_EQ(model.CreateInstance(kAttributeModelClsid), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(kAttributeModelProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, kAttributeModelClsid);
  ComPtr<IAttributeModel> second;
  ASSERT_EQ(second.CreateInstance(clsid), S_OK);
  EXPECT_FALSE(second.IsEqualObject(model.Get()));
}

}  // namespace
}  // namespace kt::attributemodel

namespace kt::attributemodel {
namespace {

// Goes through the model as a late-bound client does, with member names and VARIANTs only. Results
// such as the new key or the found object come back as return values and not through out-pointers,
// and objects arrive as VT_DISPATCH, ready for the next call.
TEST(ModelDispatchTest, MembersAreReachableByName) {
  kt::com::ComPtr<IAttributeModel> model;
  ASSERT_EQ(CreateAttributeModel(model.Put()), S_OK);
  IDispatch* dispatch = model.Get();
  const auto key = kt::com::InvokeByName(dispatch, "NewObjectId", DISPATCH_METHOD,
                                         {kt::com::Variant(std::int32_t{3})});
  // The name is written in lower case here, so the lookup of members must not depend on case.
  const auto object = kt::com::InvokeByName(dispatch, "createobject", DISPATCH_METHOD, {key});
  ASSERT_EQ(object.Type(), VT_DISPATCH);
  kt::com::InvokeByName(dispatch, "AddObject", DISPATCH_METHOD,
                        {kt::com::Variant("view-1"), object});
  const auto found =
      kt::com::InvokeByName(dispatch, "GetObject", DISPATCH_METHOD, {kt::com::Variant("view-1")});
  EXPECT_TRUE(kt::com::IsSameObject(found.AsUnknown(), object.AsUnknown()));
  const auto attribute = kt::com::InvokeByName(found.AsDispatch(), "GetAttribute", DISPATCH_METHOD,
                                               {kt::com::Variant("view_angle")});
  ASSERT_EQ(attribute.Type(), VT_DISPATCH);
  // A property put converts like SetValue: the text "55.5" is stored as a float and read back as
  // 55.5f, not as text.
  kt::com::InvokeByName(attribute.AsDispatch(), "Value", DISPATCH_PROPERTYPUT,
                        {kt::com::Variant("55.5")});
  EXPECT_EQ(kt::com::GetProperty(attribute.AsDispatch(), "Value"), kt::com::Variant(55.5f));
  EXPECT_EQ(kt::com::GetProperty(attribute.AsDispatch(), "TypeName"), kt::com::Variant("float"));
  EXPECT_EQ(kt::com::GetProperty(found.AsDispatch(), "ObjectType"),
            kt::com::Variant(std::int32_t{3}));
  EXPECT_EQ(kt::com::GetProperty(dispatch, "Modified"), kt::com::Variant::Bool(VARIANT_TRUE));
  // By name, a failed call arrives as a ComError exception and not as a result code. "wide" is no
  // number for the float attribute.
  EXPECT_THROW(kt::com::InvokeByName(attribute.AsDispatch(), "Value", DISPATCH_PROPERTYPUT,
                                     {kt::com::Variant("wide")}),
               kt::com::ComError);
  // GetObject needs an id, so a call without arguments has to throw as well.
  EXPECT_THROW(kt::com::InvokeByName(dispatch, "GetObject", DISPATCH_METHOD), kt::com::ComError);
}

}  // namespace
}  // namespace kt::attributemodel
