/*
 * Runs the binding steps and the attribute creation table against a real attribute model, made
 * fresh for each fixture test. The tests bind objects and then look them up again through the
 * model, so they check what is registered and not only what the binding returns. Further cases
 * cover the two written forms of an id, creation from an attribute block, and the bounds of the
 * known object types.
 */
#include "scenorama/scene/persistence.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "kt/attributemodel/model.h"
#include "kt/com/error.h"
#include "scenorama/access/host_model.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

// Records the names of reported changes in the order they arrive; ids and values are ignored.
class Receiver : public VhIAttributeChangeReceiver {
 public:
  void OnAttributeChanged(const std::string&, const std::string& name, const VARIANT&) override {
    names.push_back(name);
  }
  std::vector<std::string> names;
};

class PersistenceTest : public ::testing::Test {
 protected:
  // The assertion stops a test whose model could not be created, before its body uses a null
  // pointer.
  void SetUp() override { ASSERT_EQ(kt::attributemodel::CreateAttributeModel(model_.Put()), S_OK); }
  ComPtr<IAttributeModel> model_;
};

TEST_F(PersistenceTest, BindingFollowsTheFiveSteps) {
  Receiver owner;
  std::vector<std::string> order;
  // Both the id and the block are empty, so the id is generated and the object is created from the
  // type alone.
  auto binding = BindModelObject(
      model_.Get(), VhESceneObjectType::Observer, "", "",
      [&](IModelObject* object) {
        // Step 3: the id is written before the kind's attributes, registration comes after.
        order.push_back(scenorama::access::GetValueText(
            scenorama::access::GetAttribute(object, "internal_id").Get()));
        // The id can already be read from the object, but the model does not find it yet, because
        // AddObject runs after this callback.
        EXPECT_FALSE(scenorama::access::GetObject(model_.Get(), order.back()));
        scenorama::access::SetAttributeValue(object, "name", Variant("Observer 1"));
      },
      &owner);
  ASSERT_TRUE(binding.object);
  // A GUID text in the form of the ids a scene file holds: upper case, in braces.
  ASSERT_EQ(binding.internal_id.size(), 38u);
  EXPECT_EQ(binding.internal_id.front(), '{');
  EXPECT_EQ(binding.internal_id.back(), '}');
  EXPECT_EQ(binding.internal_id.substr(1, 36).find_first_not_of("0123456789ABCDEF-"),
            std::string::npos);
  // Equality with a one-element list also shows that the callback ran exactly once.
  EXPECT_EQ(order, std::vector<std::string>{binding.internal_id});
  auto found = scenorama::access::GetObject(model_.Get(), binding.internal_id);
  EXPECT_TRUE(found.IsEqualObject(binding.object.Get()));
  // Observer is 5 in the enumeration; the number must survive creation through NewObjectId.
  EXPECT_EQ(scenorama::access::GetObjectType(found.Get()), 5);
  ASSERT_TRUE(binding.sink);
  EXPECT_TRUE(binding.sink->IsAdvised());
  // The write goes through the looked-up pointer, so the report to the owner shows that the sink
  // listens to the registered object.
  scenorama::access::SetAttributeValue(found.Get(), "attached_to", Variant("Car"));
  EXPECT_EQ(owner.names.back(), "attached_to");
  // The subscription ends while the receiver still exists; the model belongs to the fixture and
  // outlives this function's locals.
  binding.sink->Unadvise();
  // Two new objects never share an id.
  auto second = BindModelObject(model_.Get(), VhESceneObjectType::Observer, "", "", {}, nullptr);
  // An empty callback and a null owner are both allowed; the binding then has no sink.
  EXPECT_NE(second.internal_id, binding.internal_id);
  EXPECT_FALSE(second.sink);
}

TEST_F(PersistenceTest, StoredIdsOfEitherFormFindTheSameObject) {
  // Files carry braced upper-case ids, and ids an earlier version made are lower case without
  // braces; the model finds, selects and removes an object by its id in either form.
  auto older = BindModelObject(model_.Get(), VhESceneObjectType::StaticBody,
                               "{6C0E3A41-1D2B-4C55-9E0F-0A1B2C3D4E01}", "", {}, nullptr);
  auto newer = BindModelObject(model_.Get(), VhESceneObjectType::StaticBody, "", "", {}, nullptr);
  ASSERT_EQ(newer.internal_id.size(), 38u);
  // Dropping the two braces from 38 characters leaves the 36 of the bare form.
  std::string plain = newer.internal_id.substr(1, 36);
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string id;
    IModelObject* object;
  };
  // The cases are bare lower case, mixed case in braces, a generated id made bare, and the
  // generated id unchanged.
  for (const Case& c :
       {Case{"6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4e01", older.object.Get()},
        Case{"{6c0e3a41-1D2B-4c55-9e0f-0a1b2c3d4e01}", older.object.Get()},
        Case{plain, newer.object.Get()}, Case{newer.internal_id, newer.object.Get()}}) {
    EXPECT_TRUE(scenorama::access::GetObject(model_.Get(), c.id).IsEqualObject(c.object)) << c.id;
  }
  // Other ids compare exactly, and a GUID-like text that is not a GUID stays itself.
  EXPECT_FALSE(scenorama::access::GetObject(model_.Get(), "6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4e0"));
  // The first text lacks its last digit and the second its closing brace, so neither is matched to
  // the stored GUID.
  EXPECT_FALSE(scenorama::access::GetObject(model_.Get(), "{6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4e01"));
  // Removal uses the bare form and the check the braced one, so both must lead to the same entry.
  scenorama::access::RemoveObject(model_.Get(), plain);
  EXPECT_FALSE(scenorama::access::GetObject(model_.Get(), newer.internal_id));
}

// Covers ids that are not GUIDs, which are kept exactly as given, and creation from a block
// instead of from a type.
TEST_F(PersistenceTest, FixedIdsAndAttributeBlocks) {
  auto settings = BindModelObject(
      model_.Get(), VhESceneObjectType::RenderSettings, kRenderSettingsObjectId, "",
      [](IModelObject* object) {
        scenorama::access::SetAttributeValue(object, "global_render_mode", Variant::Int(5));
      },
      nullptr);
  EXPECT_TRUE(scenorama::access::GetObject(model_.Get(), "render_settings"));
  // The block carries only a name. The id read back further down must therefore come from the
  // binding's own write.
  auto body = BindModelObject(
      model_.Get(), VhESceneObjectType::StaticBody, "house-1",
      "<vhattr:Attribute name=\"name\"><vhattr:value>House</vhattr:value></vhattr:Attribute>", {},
      nullptr);
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::GetAttribute(body.object.Get(), "name").Get()),
            "House");
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::GetAttribute(body.object.Get(), "internal_id").Get()),
            "house-1");
  // Any non-empty text is taken as a block, so malformed text fails in creation and does not fall
  // back to the type.
  EXPECT_THROW(
      BindModelObject(model_.Get(), VhESceneObjectType::View, "", "not a block", {}, nullptr),
      kt::com::ComError);
}

TEST_F(PersistenceTest, CreationTableCreatesOnlyWhatIsMissing) {
  // The object is created directly, without binding or registration; type 7 is a movable body.
  auto object = scenorama::access::CreateObject(model_.Get(),
                                                scenorama::access::NewObjectId(model_.Get(), 7));
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "dye_color"));
  // The second call finds the attribute and returns false, which callers can use to tell a new
  // attribute from a stored one.
  EXPECT_FALSE(EnsureModelAttribute(object.Get(), "dye_color"));
  EXPECT_EQ(scenorama::access::GetTypeName(
                scenorama::access::GetAttribute(object.Get(), "dye_color").Get()),
            "intTupel3");
  // The given text "3" must win over the table's "0".
  const std::string track = "3";
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "track_id", &track));
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::GetAttribute(object.Get(), "track_id").Get()),
            "3");
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "last_transform_matrix"));
  EXPECT_EQ(scenorama::access::GetValueText(
                scenorama::access::GetAttribute(object.Get(), "last_transform_matrix").Get()),
            kIdentityMatrixText);
  EXPECT_THROW(EnsureModelAttribute(object.Get(), "unknown_name"), kt::com::ComError);
  // insert reports false for a repeated name, so a duplicate row fails here; the lookup would
  // never reach such a row.
  std::set<std::string> names;
  for (const auto& row : AttributeCreationTable()) EXPECT_TRUE(names.insert(row.name).second);
}

// Checks both ends of the range, 0 and 9, and a value outside on either side.
TEST(SceneObjectTypeTest, KnownTypes) {
  EXPECT_TRUE(IsKnownSceneObjectType(0));
  EXPECT_TRUE(IsKnownSceneObjectType(9));
  EXPECT_FALSE(IsKnownSceneObjectType(12));
  EXPECT_FALSE(IsKnownSceneObjectType(-1));
  // The numbers are stored in the model, so reordering the enumeration would change what stored
  // objects mean.
  EXPECT_EQ(static_cast<int>(VhESceneObjectType::MovableBody), 7);
}

}  // namespace
