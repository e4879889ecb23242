/*
 * Runs the host-model wrappers against a freshly created attribute model and pins down how they
 * report trouble. Lookups that find nothing return null or false, while failing calls raise a
 * ComError with a code, an interface id and a text. The single test is one long sequence, so later
 * steps depend on the object added and the attributes written before them.
 */
#include "scenorama/access/host_model.h"

#include <gtest/gtest.h>

#include "kt/attributemodel/model.h"
#include "kt/com/error.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

TEST(HostModelTest, WrappersPassCallsAndRaiseFailures) {
  ComPtr<IAttributeModel> model;
  ASSERT_EQ(kt::attributemodel::CreateAttributeModel(model.Put()), S_OK);
  // The type travels in the id: an id made for type 3 yields an object that reports type 3.
  auto view =
      scenorama::access::CreateObject(model.Get(), scenorama::access::NewObjectId(model.Get(), 3));
  ASSERT_TRUE(view);
  EXPECT_EQ(scenorama::access::GetObjectType(view.Get()), 3);
  // The id attribute is set before the object is added, with the same text that serves as its key
  // in the model.
  scenorama::access::SetAttributeValue(view.Get(), "internal_id", Variant("v1"));
  scenorama::access::AddObject(model.Get(), "v1", view.Get());
  EXPECT_TRUE(scenorama::access::GetObject(model.Get(), "v1"));
  EXPECT_FALSE(scenorama::access::GetObject(model.Get(), "nope"));  // null, no error
  EXPECT_FALSE(scenorama::access::GetAttribute(view.Get(), "nope"));
  EXPECT_FALSE(scenorama::access::HasAttribute(view.Get(), "nope"));
  EXPECT_EQ(scenorama::access::GetObjects(model.Get()).size(), 1u);

  // Writing an attribute that the object lacks is an E_POINTER COM error.
  try {
    scenorama::access::SetAttributeValue(view.Get(), "nope", Variant::Int(1));
    // Without this, a call that raises nothing would let the test pass.
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
  }
  // A failing host call carries the interface id and the host's text.
  try {
    scenorama::access::CreateObject(model.Get(), "garbage");
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_EQ(e.Iid(), IAttributeModel::kIid);
    EXPECT_FALSE(e.Description().empty());
  }
  try {
    scenorama::access::SetAttributeValue(view.Get(), "view_pos", Variant("not a number"));
    FAIL() << "no error";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    // The error comes from the attribute that refused the text, so it carries the attribute's
    // interface id and not the model's.
    EXPECT_EQ(e.Iid(), IModelAttribute::kIid);
  }
  EXPECT_THROW(scenorama::access::GetObjects(nullptr), kt::com::ComError);
  EXPECT_THROW(scenorama::access::GetObjectType(nullptr), kt::com::ComError);

  scenorama::access::AddAttribute(view.Get(), "extra", "1 2", "floatTupel2");
  EXPECT_EQ(
      scenorama::access::GetTypeName(scenorama::access::GetAttribute(view.Get(), "extra").Get()),
      "floatTupel2");
  // The ten include the "extra" attribute added above, so the number changes whenever the default
  // attributes of type 3 do.
  EXPECT_EQ(scenorama::access::GetAttributes(view.Get()).size(), 10u);
  scenorama::access::RemoveAttribute(view.Get(), "extra");
  scenorama::access::SelectObjects(model.Get(), {"v1"});
  scenorama::access::RemoveObject(model.Get(), "v1");
  scenorama::access::RemoveObject(model.Get(), "v1");  // unknown id tolerated
  scenorama::access::ResetModified(model.Get());
  // The same missing file is a plain false from LoadFile but an exception from ReadObjects.
  EXPECT_FALSE(scenorama::access::LoadFile(model.Get(), "/nonexistent/scene.xml"));
  EXPECT_THROW(scenorama::access::ReadObjects(model.Get(), "/nonexistent/scene.xml"),
               kt::com::ComError);
}

}  // namespace
