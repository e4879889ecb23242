/*
 * Runs the host model wrappers against a live attribute model from CreateAttributeModel, in one
 * test whose steps build on each other. A view object is created, given its id and added under
 * "v1"; the later lookups, counts, selection and removal work on that same object. Looking up a
 * missing object or attribute gives null, whereas failed writes, bad ids and null arguments must
 * arrive as a ComError.
 */
#include "scenorama/automation/host_model.h"

#include <gtest/gtest.h>

#include "kt/attributemodel/model.h"
#include "kt/com/error.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

TEST(HostModelTest, WrappersPassCallsAndRaiseFailures) {
  ComPtr<IAttributeModel> model;
  ASSERT_EQ(kt::attributemodel::CreateAttributeModel(model.Put()), S_OK);
  auto view = hostmodel::CreateObject(model.Get(), hostmodel::NewObjectId(model.Get(), 3));
  ASSERT_TRUE(view);
  EXPECT_EQ(hostmodel::GetObjectType(view.Get()), 3);
  hostmodel::SetAttributeValue(view.Get(), "internal_id", Variant("v1"));
  hostmodel::AddObject(model.Get(), "v1", view.Get());
  EXPECT_TRUE(hostmodel::GetObject(model.Get(), "v1"));
  EXPECT_FALSE(hostmodel::GetObject(model.Get(), "nope"));  // null, no error
  EXPECT_FALSE(hostmodel::GetAttribute(view.Get(), "nope"));
  EXPECT_FALSE(hostmodel::HasAttribute(view.Get(), "nope"));
  EXPECT_EQ(hostmodel::GetObjects(model.Get()).size(), 1u);

  // Writing an attribute that the object lacks is an E_POINTER COM error.
  try {
    hostmodel::SetAttributeValue(view.Get(), "nope", Variant::Int(1));
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    // E_POINTER alone does not say what was missing, so the text has to name the attribute.
    EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
  }
  // A failing host call carries the interface id and the host's text.
  try {
    hostmodel::CreateObject(model.Get(), "garbage");
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_EQ(e.Iid(), IAttributeModel::kIid);
    EXPECT_FALSE(e.Description().empty());
  }
  try {
    // view_pos exists on the object, so the write reaches the attribute, which cannot convert the
    // text. The error therefore carries the attribute's interface id and not the model's.
    hostmodel::SetAttributeValue(view.Get(), "view_pos", Variant("not a number"));
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(e.Iid(), IModelAttribute::kIid);
  }
  EXPECT_THROW(hostmodel::GetObjects(nullptr), kt::com::ComError);
  EXPECT_THROW(hostmodel::GetObjectType(nullptr), kt::com::ComError);

  hostmodel::AddAttribute(view.Get(), "extra", "1 2", "floatTupel2");
  EXPECT_EQ(hostmodel::GetTypeName(hostmodel::GetAttribute(view.Get(), "extra").Get()),
            "floatTupel2");
  // The ten include "extra" from just above, so the object brings nine attributes of its own.
  EXPECT_EQ(hostmodel::GetAttributes(view.Get()).size(), 10u);
  hostmodel::RemoveAttribute(view.Get(), "extra");
  hostmodel::SelectObjects(model.Get(), {"v1"});
  hostmodel::RemoveObject(model.Get(), "v1");
  hostmodel::RemoveObject(model.Get(), "v1");  // unknown id tolerated
  hostmodel::ResetModified(model.Get());
  // The two readers differ on the same missing path: LoadFile answers false, ReadObjects throws.
  EXPECT_FALSE(hostmodel::LoadFile(model.Get(), "/nonexistent/scene.xml"));
  EXPECT_THROW(hostmodel::ReadObjects(model.Get(), "/nonexistent/scene.xml"), kt::com::ComError);
}

}  // namespace
