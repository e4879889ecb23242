// The router: plug-in loading, data point selection, the running data step and listeners.
#include <gtest/gtest.h>

#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "routing_fixture.h"

namespace scenorama::routing::testing {
namespace {

using kt::host::MessageLog;

// The position in modules fixes the kind: slot 0 is kind 1 and slot 5 is kind 6, so reordering the
// names changes which kind each module is loaded as.
scenorama::routing::PlugInSet FixturePlugIns() {
  scenorama::routing::PlugInSet set;
  // Kind 1 missing, 2 "Alpha", 3 "Beta", 4 no export, 5 null factory, 6 none.
  set.modules = {"RoutingMissingU.dll", "RoutingTestPoint_goodU.dll", "RoutingTestPoint_secondU.dll",
                 "RoutingTestPoint_noexportU.dll", "RoutingTestPoint_nullfactoryU.dll", ""};
  set.folder = kt::ExecutableFolder();
  return set;
}

TEST_F(RoutingTest, PlugInsLoadInKindOrderAndSkipWhatGivesNoPoint) {
  VhCSimulationDataRouter router(FixturePlugIns());
  // Kinds load in the order 1, 3, 5, 2, 6, 4: Beta (kind 3) before Alpha (kind 2).
  std::vector<std::string> names;
  // The names are copied out as strings here because UnloadPlugIns below empties the point list,
  // after which these pointers must not be used.
  for (auto* point : router.GetCreatedDataPoints()) names.push_back(point->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Alpha"}));
  const struct {
    int kind;
    bool loaded;
  } table[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}};
  // Loaded refers to the module, not to a point: kinds 4 and 5 count as loaded although neither
  // contributes a name above, while a missing file (1) and an empty name (6) do not.
  for (const auto& row : table) EXPECT_EQ(router.IsPlugInLoaded(row.kind), row.loaded) << row.kind;
  EXPECT_TRUE(MessageLog::Instance().WithId(303).empty()) << "points were created: no warning";
  EXPECT_EQ(router.CreateFileDataPoint(), nullptr) << "no kind-1 module";
  router.UnloadPlugIns();
  EXPECT_TRUE(router.GetCreatedDataPoints().empty());
  for (int kind = 1; kind <= 6; ++kind) EXPECT_FALSE(router.IsPlugInLoaded(kind));
}

TEST_F(RoutingTest, APlugInSetShorterThanTheKindTableLoadsWhatItNames) {
  scenorama::routing::PlugInSet set;
  // Slot 1 names kind 2, so this set ends before kind 3. The loop below probes numbers outside the
  // kinds (-1, 0, 7), an empty name (1) and kinds past the end of the vector (3, 6); all must be
  // refused without reading beyond it.
  set.modules = {"", "RoutingTestPoint_goodU.dll"};
  set.folder = kt::ExecutableFolder();
  VhCSimulationDataRouter router(set);
  ASSERT_EQ(router.GetCreatedDataPoints().size(), 1u);
  EXPECT_EQ(router.GetCreatedDataPoints()[0]->GetName(), "Alpha");
  EXPECT_TRUE(router.IsPlugInLoaded(2));
  for (int kind : {-1, 0, 1, 3, 6, 7}) {
    EXPECT_FALSE(router.IsPlugInLoaded(kind)) << kind;
    EXPECT_EQ(router.LoadPlugIn(kind), nullptr) << kind;
  }
}

TEST_F(RoutingTest, NoDataPointGivesTheQuietWarning303) {
  MessageLog::Instance().Clear();
  VhCSimulationDataRouter router(NoPlugIns());
  const auto messages = MessageLog::Instance().WithId(303);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].severity, 2);
  EXPECT_FALSE(messages[0].shown);
  // The entry "x" is there so that the empty check proves the call clears the caller's list even
  // when it finds nothing and returns 0.
  std::vector<std::string> names{"x"};
  EXPECT_EQ(router.GetDataPointNames(&names, 1), 0);
  EXPECT_TRUE(names.empty());
}

// The steps build on one another: Network becomes active, File takes its place, then nothing is
// active. Moving a step changes what the later ones expect.
TEST_F(RoutingTest, ActivationTable) {
  FakePoint* network = AddPoint("Network");
  FakePoint* file = AddPoint("File");
  AddPoint("Sink", false);
  Router().AddListener(&listener_);
  // AddListener itself logs an "attached" line, so the log is emptied before the refusals are
  // checked for silence.
  listener_.log.clear();
  auto& variables = kt::host::ApplicationVariables::Instance();

  EXPECT_FALSE(Router().ActivateDataPoint("Nobody"));
  EXPECT_FALSE(Router().ActivateDataPoint("Sink")) << "a point that cannot be a source";
  EXPECT_FALSE(Router().ActivateDataPoint(""));
  EXPECT_TRUE(listener_.log.empty());

  EXPECT_TRUE(Router().ActivateDataPoint("network")) << "names compare ignoring case";
  EXPECT_EQ(Router().GetActiveDataPoint(0), network);
  // The text joins the point's name, GetType and GetStream; the name is the registered "Network",
  // not the "network" that was asked for.
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"selected Network : Fake : stream"}));
  EXPECT_EQ(variables.Get("simulationDatapointInfo"), "SimulationDataPoint-Network");

  listener_.log.clear();
  EXPECT_TRUE(Router().ActivateDataPoint("Network")) << "already active";
  EXPECT_TRUE(listener_.log.empty()) << "not announced again";

  EXPECT_TRUE(Router().ActivateDataPoint("File"));
  EXPECT_EQ(Router().GetActiveDataPoint(0), file) << "the first entry is replaced";
  EXPECT_EQ(Router().GetActiveDataPoint(1), nullptr);
  EXPECT_EQ(network->closed, 0) << "activation closes nothing";

  EXPECT_FALSE(Router().DeactivateDataPoint("Network")) << "not active";
  EXPECT_EQ(network->closed, 1) << "but its connection is closed";

  listener_.log.clear();
  EXPECT_TRUE(Router().DeactivateDataPoint("File"));
  EXPECT_EQ(Router().GetActiveDataPoint(0), nullptr);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"none selected"}));
  EXPECT_EQ(variables.Get("simulationDatapointInfo"), "No SimulationDataPoint");
}

TEST_F(RoutingTest, ABulkSourceFillsItsBufferWhenActivated) {
  FakePoint* bulk = AddPoint("Bulk");
  bulk->bulk = true;
  ASSERT_TRUE(Router().ActivateDataPoint("Bulk"));
  // The fake's StreamToBuffer appends three frames. They survive the deactivation below, so the
  // second activation finds a filled buffer and the call count stays at 1.
  EXPECT_EQ(bulk->stream_to_buffer_calls, 1);
  Router().DeactivateDataPoint("Bulk");
  ASSERT_TRUE(Router().ActivateDataPoint("Bulk"));
  EXPECT_EQ(bulk->stream_to_buffer_calls, 1) << "a buffer with frames is kept";
}

// The flags add up: 1 asks for sources (Network), 2 adds the point that is no source (Sink), 4
// adds the receiver. So 3 = 1 + 2 gives two points, and 5 = 1 + 4 gives Network and the receiver.
// With flag 4 the returned count can exceed the length of the list, here 2 against one name, until
// a receiver is registered.
TEST_F(RoutingTest, NameListsCountTheReceiverWithFlag4) {
  AddPoint("Network");
  AddPoint("Sink", false);
  std::vector<std::string> names;
  EXPECT_EQ(Router().GetDataPointNames(&names, 1), 1);
  EXPECT_EQ(Router().GetDataPointNames(&names, 3), 2);
  EXPECT_EQ(Router().GetDataPointNames(nullptr, 5), 2) << "the receiver counts without a list";
  EXPECT_EQ(Router().GetDataPointNames(&names, 5), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Network"})) << "no receiver registered";
  VhCSimulationDataReceiver receiver(controller_.get());
  Router().AddReceiver(&receiver);
  Router().AddReceiver(&receiver);
  EXPECT_EQ(Router().GetReceivers().size(), 1u);
  EXPECT_EQ(Router().GetDataPointNames(&names, 5), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Network", "Scene3D"}));
  // The router lives until TearDown while the receiver is a local, so it is taken out before it
  // goes out of scope and leaves the router a dangling pointer.
  Router().RemoveReceiver(&receiver);
}

TEST_F(RoutingTest, AListenerAddedTwiceIsToldTwiceAndKeptOnce) {
  Router().AddListener(&listener_);
  Router().AddListener(&listener_);
  Router().AddListener(nullptr);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"attached 1", "attached 1"}));
  listener_.log.clear();
  // One "run 0" line shows that the second AddListener made no second entry and that the null one
  // was ignored. For the same reason a single RemoveListener is enough to silence the listener.
  Router().NotifyRunState(0);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"run 0"}));
  Router().RemoveListener(&listener_);
  Router().NotifyRunState(1);
  EXPECT_EQ(listener_.log.size(), 1u);
}

// The running step, case by case.
TEST_F(RoutingTest, StreamStepWithoutAnActivePointKeepsTheFrameList) {
  FakePoint* point = AddPoint("Network");
  point->AddFrames(1);
  ASSERT_TRUE(Router().ActivateDataPoint("Network"));
  ASSERT_EQ(Router().ShowFirstFrame(""), 1);
  // The pointer is fetched while the list still holds the frame, because the deactivation below
  // empties the list and the test then puts the frame back by hand.
  auto* shown = Router().GetCurrentFrames().GetHead();
  Router().GetCurrentFrames().SetSimulationDataPoints("Network");
  // Deactivation empties it; a step without an active point leaves whatever it holds.
  Router().DeactivateDataPoint("Network");
  Router().GetCurrentFrames().AddTail(shown);
  // With no active point the step still returns 1, unlike a step whose active point delivers
  // nothing, which returns 0. A step that cleared the list would leave a count of 0 below.
  EXPECT_EQ(Router().StreamStep(), 1);
  EXPECT_EQ(Router().GetCurrentFrames().GetCount(), 1u);
}

TEST_F(RoutingTest, StreamStepDistributesTheNewFrameAndTakesItsTime) {
  FakePoint* point = AddPoint("Network");
  auto body = std::make_unique<FakeBody>(0);
  // The raw pointer is kept because ownership moves into group 0 of the scene. Index 0 ties the
  // body to the first pose of a frame.
  FakeBody* vehicle = body.get();
  scene_.groups[0].push_back(std::move(body));
  VhCSimulationDataReceiver receiver(controller_.get());
  Router().AddReceiver(&receiver);
  ASSERT_TRUE(Router().ActivateDataPoint("Network"));
  Router().AddListener(&listener_);
  listener_.log.clear();
  point->next_time = 1.25;
  // One delivery is queued. The first step uses it up, with 1.25 passing from next_time to the
  // frame's stamp, the replay clock and the listener; the second finds the queue empty and gets
  // null with id 0.
  point->deliveries = {true};
  EXPECT_EQ(Router().StreamStep(), 1);
  EXPECT_EQ(vehicle->posed, 1);
  EXPECT_DOUBLE_EQ(Router().GetReplayClockTime(), 1.25);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"frame Network yes 1 time"}));
  EXPECT_DOUBLE_EQ(listener_.time_values[0], 1.25);

  // No frame: the step fails, the listeners hear of it, nothing is posed.
  listener_.log.clear();
  EXPECT_EQ(Router().StreamStep(), 0);
  EXPECT_EQ(vehicle->posed, 1);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"frame Network null 0 notime"}));
  Router().RemoveReceiver(&receiver);
}

TEST_F(RoutingTest, AnUnsafePointsFrameIsDeliveredWithoutTakingTheClock) {
  FakePoint* point = AddPoint("Network");
  // This changes only what IsTrackSafe answers; the fake still marks its buffer TRACK_SAFE when it
  // delivers. The clock therefore stays at 7.0 instead of going to the frame's 3.0, and the
  // listener receives a null time.
  point->safety = SimulationDataPoints::TRACK_NOT_SAFE;
  ASSERT_TRUE(Router().ActivateDataPoint("Network"));
  Router().AddListener(&listener_);
  listener_.log.clear();
  Router().SetReplayClockTime(7.0);
  point->next_time = 3.0;
  point->deliveries = {true};
  EXPECT_EQ(Router().StreamStep(), 1);
  EXPECT_EQ(Router().GetCurrentFrames().GetCount(), 1u);
  EXPECT_DOUBLE_EQ(Router().GetReplayClockTime(), 7.0);
  EXPECT_EQ(listener_.log, (std::vector<std::string>{"frame Network yes 1 notime"}));
}

TEST_F(RoutingTest, OpenAllThatFailsClosesWhatItOpened) {
  FakePoint* point = AddPoint("Network");
  FakePoint* sink = AddPoint("Sink", false);
  ASSERT_TRUE(Router().ActivateDataPoint("Network"));
  Router().AddSinkDataPoint(sink);
  // The source opens and the sink then refuses. Both are expected to be closed once, including the
  // sink whose own opening failed, and run state 0 must not be announced.
  sink->open_result = 0;
  Router().AddListener(&listener_);
  listener_.log.clear();
  EXPECT_FALSE(Router().OpenAll());
  EXPECT_EQ(point->opened, 1);
  EXPECT_EQ(point->closed, 1) << "a stopped data path holds no open connection";
  EXPECT_EQ(sink->closed, 1);
  EXPECT_EQ(std::count(listener_.log.begin(), listener_.log.end(), "run 0"), 0);
}

}  // namespace
}  // namespace scenorama::routing::testing
