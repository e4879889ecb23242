/*
 * Tests how an event sink carries attribute changes from a model object to its owner. Advise
 * subscribes the sink at the object's connection point; a write to the object then arrives as
 * OnAttributeChanged at the receiver, which records it. The fixture supplies the model and the
 * object, and counts subscriptions at the connection point itself. Tests that leave a sink
 * subscribed end with Unadvise.
 */
#include "scenorama/access/pg_event_sink.h"

#include <gtest/gtest.h>

#include "kt/attributemodel/model.h"
#include "scenorama/access/host_model.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;

// One recorded notification. It holds copies, because the arguments arrive as references that need
// not outlive the call.
struct Change {
  std::string object_id;
  std::string name;
  Variant value;
};

class Receiver : public VhIAttributeChangeReceiver {
 public:
  void OnAttributeChanged(const std::string& object_id, const std::string& name,
                          const VARIANT& value) override {
    // Recorded before the possible raise, so that a failing owner still shows that it was called.
    changes.push_back({object_id, name, value});
    if (fail) kt::com::Raise(E_POINTER, IModelObject::kIid, "missing attribute");
  }
  std::vector<Change> changes;
  bool fail = false;
};

class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kt::attributemodel::CreateAttributeModel(model_.Put()), S_OK);
    object_ = scenorama::access::CreateObject(model_.Get(),
                                              scenorama::access::NewObjectId(model_.Get(), 7));
    // This text is what the events later report as the object id.
    scenorama::access::SetAttributeValue(object_.Get(), "internal_id", Variant("body"));
  }
  // Asks the connection point and not the sink, so a subscription left behind would show up. The
  // downcast relies on the model using kt's own ConnectionPoint class.
  std::size_t Sinks() {
    ComPtr<IConnectionPointContainer> container = object_.As<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(IPropertyChangedCOMEvents::kIid, point.Put());
    return static_cast<kt::com::ConnectionPoint*>(point.Get())->SinkCount();
  }
  ComPtr<IAttributeModel> model_;
  ComPtr<IModelObject> object_;
};

TEST_F(SinkTest, DispatchesEachEventToTheOwnerObject) {
  Receiver body, view;
  auto sink = VHIPGEventSink::Create();
  // With both owners set only the object's owner is served. The steps below clear one owner after
  // the other while the subscription stays in place.
  sink->SetOwnerObject(&body);
  sink->SetOwnerView(&view);
  sink->Advise(object_.Get());
  EXPECT_TRUE(sink->IsAdvised());
  scenorama::access::SetAttributeValue(object_.Get(), "name", Variant("Car"));
  ASSERT_EQ(body.changes.size(), 1u);
  EXPECT_TRUE(view.changes.empty());  // the scene object comes first
  EXPECT_EQ(body.changes[0].object_id, "body");
  EXPECT_EQ(body.changes[0].name, "name");
  EXPECT_EQ(body.changes[0].value, Variant("Car"));

  sink->SetOwnerObject(nullptr);  // a view's sink
  scenorama::access::SetAttributeValue(object_.Get(), "name", Variant("Truck"));
  ASSERT_EQ(view.changes.size(), 1u);
  sink->SetOwnerView(nullptr);  // no owner: nothing happens
  scenorama::access::SetAttributeValue(object_.Get(), "name", Variant("Bus"));
  EXPECT_EQ(view.changes.size(), 1u);
  // The fixture's object outlives the local receivers, so the subscription has to end before they
  // go out of scope.
  sink->Unadvise();
}

TEST_F(SinkTest, UnadviseIsSafeWhenNeverAdvisedAndTwice) {
  auto sink = VHIPGEventSink::Create();
  sink->Unadvise();
  EXPECT_FALSE(sink->IsAdvised());
  sink->Advise(object_.Get());
  EXPECT_EQ(Sinks(), 1u);
  sink->Unadvise();
  // The second call must find nothing to release; otherwise the count checked below would fall
  // short of the reference held by this test.
  sink->Unadvise();
  EXPECT_EQ(Sinks(), 0u);
  EXPECT_EQ(sink->RefCount(), 1u);  // the connection point released it exactly once
}

TEST_F(SinkTest, AdvisingAnewEndsTheOldSubscription) {
  Receiver owner;
  auto sink = VHIPGEventSink::Create();
  sink->SetOwnerObject(&owner);
  sink->Advise(object_.Get());
  auto other = scenorama::access::CreateObject(model_.Get(),
                                               scenorama::access::NewObjectId(model_.Get(), 6));
  sink->Advise(other.Get());
  // Counted at the first object: 0 shows that the second Advise ended the earlier subscription
  // without an explicit Unadvise.
  EXPECT_EQ(Sinks(), 0u);
  scenorama::access::SetAttributeValue(object_.Get(), "name", Variant("old"));
  EXPECT_TRUE(owner.changes.empty());
  scenorama::access::SetAttributeValue(other.Get(), "name", Variant("new"));
  EXPECT_EQ(owner.changes.size(), 1u);
  sink->Unadvise();
}

TEST_F(SinkTest, ObjectsWithoutConnectionPointsAreIgnored) {
  auto sink = VHIPGEventSink::Create();
  sink->Advise(model_.Get());  // the model itself has no connection points
  EXPECT_FALSE(sink->IsAdvised());
  sink->Advise(nullptr);
  EXPECT_FALSE(sink->IsAdvised());
}

TEST_F(SinkTest, MissingArgumentsAndOwnerErrorsChangeNothing) {
  Receiver owner;
  auto sink = VHIPGEventSink::Create();
  sink->SetOwnerObject(&owner);
  // Called directly, without the connection point, to pass a null argument. The sink answers S_OK
  // and does not notify the owner.
  EXPECT_EQ(sink->PropertyChanged(Variant(), nullptr), S_OK);
  EXPECT_TRUE(owner.changes.empty());
  sink->Advise(object_.Get());
  owner.fail = true;
  // The owner's COM error stays at the sink's boundary; the write itself succeeds.
  EXPECT_NO_THROW(scenorama::access::SetAttributeValue(object_.Get(), "name", Variant("x")));
  // Shows that the owner was reached and did raise, so the quiet write above is not just a lost
  // event.
  EXPECT_EQ(owner.changes.size(), 1u);
  EXPECT_EQ(
      scenorama::access::GetValueText(scenorama::access::GetAttribute(object_.Get(), "name").Get()),
      "x");
  sink->Unadvise();
}

}  // namespace
