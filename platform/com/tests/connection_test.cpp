/*
 * Checks how events reach several listeners, above all when the list of listeners changes while an
 * event is being delivered. The fixture connects sinks a, b and c to one model, and each sink
 * writes its name and the value to a shared journal. A change to the model fires the event, and a
 * test compares the journal with the expected order. Hooks on a sink let a test connect or
 * disconnect listeners from inside a call.
 */
#include "kt/com/connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using kt::com::ComPtr;

struct IChangeEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F}");
  virtual HRESULT OnChanged(std::int32_t value) = 0;
};
struct IOtherEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E60}");
};
struct IModel : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E61}");
  virtual HRESULT Change(std::int32_t value) = 0;
};

// The model only forwards: lookups and events both go to points_, where the constructor registers
// IChangeEvents as the single event interface.
class Model final : public kt::com::Object<Model, IModel, IConnectionPointContainer> {
 public:
  Model() : points_(GetUnknown()) { points_.Add(IChangeEvents::kIid); }
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }
  HRESULT Change(std::int32_t value) override {
    return points_.Fire(&IChangeEvents::OnChanged, value);
  }

 private:
  kt::com::ConnectionPoints points_;
};

// A sink that records the calls it gets and runs an action on each.
class Sink final : public kt::com::Object<Sink, IChangeEvents> {
 public:
  Sink(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}
  HRESULT OnChanged(std::int32_t value) override {
    // The entry is written before the action and the result, so a sink that disconnects itself or
    // fails still shows that it was called.
    journal_->push_back(name_ + ":" + std::to_string(value));
    if (action) action();
    return result;
  }
  std::function<void()> action;
  HRESULT result = S_OK;
  // Filled in by Advise and needed for Unadvise; zero means not connected.
  std::uint32_t cookie = 0;

 private:
  std::string name_;
  // Borrowed from the fixture, which shares one journal among the sinks so that their order shows.
  std::vector<std::string>* journal_;
};

class ConnectionPoints : public ::testing::Test {
 protected:
  // The order of connection fixes both the order of delivery and the indexes: a is sinks_[0], c is
  // sinks_[2]. After each round the sink has two owners, sinks_ and the connection.
  void SetUp() override {
    model_ = Model::Create();
    for (const char* name : {"a", "b", "c"}) {
      auto sink = Sink::Create(name, &journal_);
      ASSERT_EQ(kt::com::Advise(model_->GetUnknown(), sink->GetUnknown(), IChangeEvents::kIid,
                                &sink->cookie),
                S_OK);
      EXPECT_NE(sink->cookie, 0u);
      sinks_.push_back(sink);
    }
  }
  HRESULT Unadvise(const ComPtr<Sink>& sink) {
    return kt::com::Unadvise(model_->GetUnknown(), IChangeEvents::kIid, sink->cookie);
  }

  ComPtr<Model> model_;
  std::vector<ComPtr<Sink>> sinks_;
  std::vector<std::string> journal_;
};

TEST_F(ConnectionPoints, FanOutReachesEverySinkInOrder) {
  EXPECT_EQ(model_->Change(1), S_OK);
  EXPECT_EQ(journal_, (std::vector<std::string>{"a:1", "b:1", "c:1"}));
}

TEST_F(ConnectionPoints, SinkUnadvisingItselfDuringFanOut) {
  // Only the connection goes; sinks_ still holds the object while its own call is running.
  sinks_[0]->action = [&] { EXPECT_EQ(Unadvise(sinks_[0]), S_OK); };
  model_->Change(1);
  model_->Change(2);
  EXPECT_EQ(journal_, (std::vector<std::string>{"a:1", "b:1", "c:1", "b:2", "c:2"}));
}

TEST_F(ConnectionPoints, SinkUnadvisingALaterSinkDuringFanOut) {
  // b is still connected when delivery starts, yet must not be called once a has removed it.
  sinks_[0]->action = [&] { Unadvise(sinks_[1]); };
  model_->Change(1);
  EXPECT_EQ(journal_, (std::vector<std::string>{"a:1", "c:1"}));
}

TEST_F(ConnectionPoints, SinkDroppingTheLastReferenceOfAnotherDuringFanOut) {
  // c is advised, then its only outside reference goes; a unadvises it during the fan-out.
  Sink* c = sinks_[2].Get();
  // The cookie is copied out first, because after pop_back the connection holds the only reference
  // to c.
  const std::uint32_t cookie = c->cookie;
  sinks_.pop_back();
  sinks_[0]->action = [&] { kt::com::Unadvise(model_->GetUnknown(), IChangeEvents::kIid, cookie); };
  model_->Change(3);
  EXPECT_EQ(journal_, (std::vector<std::string>{"a:3", "b:3"}));
}

TEST_F(ConnectionPoints, SinkAdvisedDuringFanOutJoinsTheNextOne) {
  auto late = Sink::Create("late", &journal_);
  sinks_[0]->action = [&] {
    // The action runs on both changes; without this test the second one would connect the sink
    // again and replace its cookie.
    if (late->cookie == 0) {
      kt::com::Advise(model_->GetUnknown(), late->GetUnknown(), IChangeEvents::kIid, &late->cookie);
    }
  };
  model_->Change(1);
  model_->Change(2);
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"a:1", "b:1", "c:1", "a:2", "b:2", "c:2", "late:2"}));
}

TEST_F(ConnectionPoints, FailingSinkDoesNotStopTheOthers) {
  sinks_[1]->result = E_FAIL;
  // The failure of b is returned although c succeeds after it.
  EXPECT_EQ(model_->Change(4), E_FAIL);
  EXPECT_EQ(journal_.size(), 3u);
}

TEST_F(ConnectionPoints, AdviseAndUnadviseErrors) {
  // Starts at a nonzero value so that the later check for zero proves that a failed Advise clears
  // it.
  std::uint32_t cookie = 99;
  auto wrong = Model::Create();  // offers no IChangeEvents
  EXPECT_EQ(
      kt::com::Advise(model_->GetUnknown(), wrong->GetUnknown(), IChangeEvents::kIid, &cookie),
      CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // The reverse case: the model itself has no connection point for this interface.
  EXPECT_EQ(
      kt::com::Advise(model_->GetUnknown(), sinks_[0]->GetUnknown(), IOtherEvents::kIid, &cookie),
      CONNECT_E_NOCONNECTION);
  EXPECT_EQ(kt::com::Unadvise(model_->GetUnknown(), IChangeEvents::kIid, 12345),
            CONNECT_E_NOCONNECTION);
  EXPECT_EQ(Unadvise(sinks_[0]), S_OK);
  EXPECT_EQ(Unadvise(sinks_[0]), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionPoints, PointKnowsItsContainerAndReleasesSinks) {
  ComPtr<IConnectionPointContainer> container = model_.As<IConnectionPointContainer>();
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IChangeEvents::kIid, point.Put()), S_OK);
  IID iid;
  point->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IChangeEvents::kIid);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
  EXPECT_TRUE(back.IsEqualObject(model_->GetUnknown()));
  // Both pointers hold references to the model and must go first, or resetting model_ below
  // wouldn't destroy it.
  back.Reset();
  container.Reset();

  EXPECT_EQ(sinks_[0]->RefCount(), 2u);  // ours and the point's
  model_.Reset();                        // the container goes; the point outlives it
  // The point doesn't keep its container alive, so it has to report that the container is gone.
  EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), E_UNEXPECTED);
  // This was the last reference to the point, whose end gives up its hold on the sinks.
  point.Reset();
  EXPECT_EQ(sinks_[0]->RefCount(), 1u);
}

}  // namespace
