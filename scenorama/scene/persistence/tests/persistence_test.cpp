#include "scenorama/scene/persistence.h"

#include <gtest/gtest.h>

#include <set>

#include "kt/attributemodel/model.h"
#include "kt/com/error.h"
#include "scenorama/automation/host_model.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

class Receiver : public VhIAttributeChangeReceiver {
 public:
  void OnAttributeChanged(const std::string&, const std::string& name, const VARIANT&) override {
    names.push_back(name);
  }
  std::vector<std::string> names;
};

class PersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kt::attributemodel::CreateAttributeModel(model_.Put()), S_OK); }
  ComPtr<IAttributeModel> model_;
};

TEST_F(PersistenceTest, BindingFollowsTheFiveSteps) {
  Receiver owner;
  std::vector<std::string> order;
  auto binding = BindModelObject(
      model_.Get(), VhESceneObjectType::Observer, "", "",
      [&](IModelObject* object) {
        // Step 3: the id is written before the kind's attributes, registration comes after.
        order.push_back(
            hostmodel::GetValueText(hostmodel::GetAttribute(object, "internal_id").Get()));
        EXPECT_FALSE(hostmodel::GetObject(model_.Get(), order.back()));
        hostmodel::SetAttributeValue(object, "name", Variant("Observer 1"));
      },
      &owner);
  ASSERT_TRUE(binding.object);
  EXPECT_EQ(binding.internal_id.size(), 38u);  // a GUID text
  EXPECT_EQ(order, std::vector<std::string>{binding.internal_id});
  auto found = hostmodel::GetObject(model_.Get(), binding.internal_id);
  EXPECT_TRUE(found.IsEqualObject(binding.object.Get()));
  EXPECT_EQ(hostmodel::GetObjectType(found.Get()), 5);
  ASSERT_TRUE(binding.sink);
  EXPECT_TRUE(binding.sink->IsAdvised());
  hostmodel::SetAttributeValue(found.Get(), "attached_to", Variant("Car"));
  EXPECT_EQ(owner.names.back(), "attached_to");
  binding.sink->Unadvise();
  // Two new objects never share an id.
  auto second = BindModelObject(model_.Get(), VhESceneObjectType::Observer, "", "", {}, nullptr);
  EXPECT_NE(second.internal_id, binding.internal_id);
  EXPECT_FALSE(second.sink);
}

TEST_F(PersistenceTest, FixedIdsAndAttributeBlocks) {
  auto settings = BindModelObject(
      model_.Get(), VhESceneObjectType::RenderSettings, kRenderSettingsObjectId, "",
      [](IModelObject* object) {
        hostmodel::SetAttributeValue(object, "global_render_mode", Variant::Int(5));
      },
      nullptr);
  EXPECT_TRUE(hostmodel::GetObject(model_.Get(), "render_settings"));
  auto body = BindModelObject(
      model_.Get(), VhESceneObjectType::StaticBody, "house-1",
      "<vhattr:Attribute name=\"name\"><vhattr:value>House</vhattr:value></vhattr:Attribute>", {},
      nullptr);
  EXPECT_EQ(hostmodel::GetValueText(hostmodel::GetAttribute(body.object.Get(), "name").Get()),
            "House");
  EXPECT_EQ(
      hostmodel::GetValueText(hostmodel::GetAttribute(body.object.Get(), "internal_id").Get()),
      "house-1");
  EXPECT_THROW(
      BindModelObject(model_.Get(), VhESceneObjectType::View, "", "not a block", {}, nullptr),
      kt::com::ComError);
}

TEST_F(PersistenceTest, CreationTableCreatesOnlyWhatIsMissing) {
  auto object = hostmodel::CreateObject(model_.Get(), hostmodel::NewObjectId(model_.Get(), 7));
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "dye_color"));
  EXPECT_FALSE(EnsureModelAttribute(object.Get(), "dye_color"));
  EXPECT_EQ(hostmodel::GetTypeName(hostmodel::GetAttribute(object.Get(), "dye_color").Get()),
            "intTupel3");
  const std::string track = "3";
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "track_id", &track));
  EXPECT_EQ(hostmodel::GetValueText(hostmodel::GetAttribute(object.Get(), "track_id").Get()), "3");
  EXPECT_TRUE(EnsureModelAttribute(object.Get(), "last_transform_matrix"));
  EXPECT_EQ(
      hostmodel::GetValueText(hostmodel::GetAttribute(object.Get(), "last_transform_matrix").Get()),
      kIdentityMatrixText);
  EXPECT_THROW(EnsureModelAttribute(object.Get(), "unknown_name"), kt::com::ComError);
  std::set<std::string> names;
  for (const auto& row : AttributeCreationTable()) EXPECT_TRUE(names.insert(row.name).second);
}

TEST(SceneObjectTypeTest, KnownTypes) {
  EXPECT_TRUE(IsKnownSceneObjectType(0));
  EXPECT_TRUE(IsKnownSceneObjectType(9));
  EXPECT_FALSE(IsKnownSceneObjectType(12));
  EXPECT_FALSE(IsKnownSceneObjectType(-1));
  EXPECT_EQ(static_cast<int>(VhESceneObjectType::MovableBody), 7);
}

}  // namespace
