// The data path end to end: the sender library in this process streams over loopback to the
// network data point; every delivered frame is compared bit for bit with what the simulation
// handed to the library.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ktni/ktni_api.h"
#include "point_fixture.h"
#include "udp_broadcast_receiver.h"
#include "stream_model.h"

namespace kt::datapath {
namespace {

// A read right after a send sees what reached the socket: the reader thread is waited for
// (only tests do that; the program never waits for it).
const bool kSettledReads = (Wirefeed::SetSettledAnimationReads(true), true);

using SimulationDataPoints::VhCSimulationDataFrame;

// Checks every buffered frame against its frame number and the time base; frame numbers must
// rise. Returns the frame numbers found.
std::vector<int> CheckBuffered(const std::vector<const VhCSimulationDataFrame*>& frames,
                               const StreamShape& shape, double time_base) {
  std::vector<int> numbers;
  for (const VhCSimulationDataFrame* frame : frames) {
    const int n = FrameNumberOf(*frame);
    EXPECT_GT(n, 0);
    if (!numbers.empty()) {
      EXPECT_GT(n, numbers.back()) << "frames out of order";
    }
    const std::string error = CheckFrame(*frame, shape, n, time_base);
    EXPECT_EQ(error, "");
    numbers.push_back(n);
  }
  return numbers;
}

class ConformanceTest : public DataPathFixture {
 protected:
  // Configuration, start, `frames` frames sent in batches (each batch drained), stop; then
  // every frame sent while running must be in the buffer, bit-exact.
  void RunStream(const StreamShape& shape, int frames) {
    StartSimulation(shape);
    CreatePoint();
    std::string bodies;
    ASSERT_EQ(point_->GetBodies(&bodies, 1), 1);
    EXPECT_EQ(bodies, sim_.BodyNames());
    std::vector<std::string> names, units;
    point_->getInstrumentNames(names, false);
    point_->getInstrumentUnits(units, false);
    EXPECT_EQ(names, sim_.InstrumentNames());
    EXPECT_EQ(units, sim_.InstrumentUnits());

    ASSERT_EQ(point_->OpenConnection(), 1);
    ASSERT_EQ(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkRunning);
    EXPECT_EQ(point_->GetChannel()->GetProtocolVersion(), 4);
    Drain();
    const int first = sim_.LastFrame() + 1;
    const int batch = shape.bodies >= 500 ? 4 : 8;
    for (int sent = 0; sent < frames;) {
      int this_batch = 0;
      for (; this_batch < batch && sent < frames; ++this_batch, ++sent) ASSERT_EQ(sim_.Step(), 1);
      const std::uint32_t before = point_->GetFrameBufferSizeEx();
      std::uint32_t id = 0;
      VhCSimulationDataFrame* newest = point_->GetSimulationData(id);
      ASSERT_NE(newest, nullptr);
      // The newest frame of the call is the buffer's last, with the id the call reported.
      EXPECT_EQ(FrameNumberOf(*newest), sim_.LastFrame());
      EXPECT_EQ(id, point_->GetFrameBufferSizeEx());
      EXPECT_EQ(point_->GetFrameBufferSizeEx() - before, static_cast<std::uint32_t>(this_batch))
          << "one call takes every waiting frame up to its cap";
      EXPECT_EQ(point_->GetSimulationData(id), nullptr);
    }
    const int last = sim_.LastFrame();
    point_->CloseConnection();
    EXPECT_EQ(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkIdle);
    // Frames after the stop reach nobody.
    sim_.Step();
    std::uint32_t id = 0;
    EXPECT_EQ(point_->GetSimulationData(id), nullptr);

    const std::vector<int> numbers = CheckBuffered(BufferedFrames(), shape, sim_.TimeBase());
    const std::set<int> got(numbers.begin(), numbers.end());
    for (int n = first; n <= last; ++n) EXPECT_TRUE(got.count(n)) << "frame " << n << " lost";
  }
};

class ShapeTest : public ConformanceTest,
                  public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ShapeTest, EveryFrameArrivesBitExact) {
  StreamShape shape;
  shape.bodies = std::get<0>(GetParam());
  shape.instruments = std::get<1>(GetParam());
  RunStream(shape, shape.bodies >= 500 ? 16 : 40);
}

INSTANTIATE_TEST_SUITE_P(BodiesAndInstruments, ShapeTest,
                         ::testing::Combine(::testing::Values(1, 30, 31, 500),
                                            ::testing::Values(0, 1, 60)),
                         [](const auto& info) {
                           return "Bodies" + std::to_string(std::get<0>(info.param)) +
                                  "Instruments" + std::to_string(std::get<1>(info.param));
                         });

class WireTypeTest : public ConformanceTest, public ::testing::WithParamInterface<int> {};

// One instrument of each wire type behind a frame that needs a second datagram.
TEST_P(WireTypeTest, SingleInstrumentOfTheType) {
  StreamShape shape;
  shape.bodies = 31;
  shape.instruments = 1;
  shape.first_type = GetParam();
  RunStream(shape, 16);
}

INSTANTIATE_TEST_SUITE_P(WireTypes, WireTypeTest, ::testing::Range(1, 14));

// Small datagrams: every frame spreads over many datagrams, instruments included.
TEST_F(ConformanceTest, SmallDatagramsSplitPosesAndInstruments) {
  StreamShape shape;
  shape.bodies = 30;
  shape.instruments = 60;
  shape.anim_out = 100;
  shape.ctrl_out = 64;
  RunStream(shape, 24);
}

// The control link takes at most 500 bodies: a larger configuration is refused cleanly and no
// animation starts.
TEST_F(ConformanceTest, ThreeHundredInstrumentsInASmallAnimationBuffer) {
  // The instrument values of every frame fill the float datagram and three instrument-only ones.
  StreamShape shape;
  shape.bodies = 5;
  shape.instruments = 300;
  shape.anim_out = 512;
  RunStream(shape, 24);
}

TEST_F(ConformanceTest, ConfigurationOfMoreThan500BodiesIsRefused) {
  StreamShape shape;
  shape.bodies = 1000;
  shape.instruments = 60;
  StartSimulation(shape);
  CreatePoint();
  std::string bodies;
  EXPECT_EQ(point_->GetBodies(&bodies, 1), 0);
  EXPECT_EQ(point_->OpenConnection(), 0);
  EXPECT_NE(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkRunning);
}

// 1000 bodies and 60 instruments (every wire type) through the animation receiver alone: 34
// datagrams per frame, each frame bit-exact, one frame per call.
TEST_F(ConformanceTest, ReceiverAssemblesThousandBodyFrames) {
  StreamShape shape;
  shape.bodies = 1000;
  shape.instruments = 60;
  StartSimulation(shape);
  std::vector<std::uint8_t> types;
  for (int k = 0; k < shape.instruments; ++k) types.push_back(static_cast<std::uint8_t>(WireType(shape, k)));
  Wirefeed::VhCUdpBroadcastReceiver receiver(nullptr, shape.bodies, 4, types);
  ASSERT_EQ(receiver.Open(port1_, ""), 1);
  receiver.SetExpectedSource(htonl(INADDR_LOOPBACK));
  VhCSimulationDataFrame frame;
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(sim_.Step(), 1);
    ASSERT_EQ(sim_.Step(), 1);
    for (int n = sim_.LastFrame() - 1; n <= sim_.LastFrame(); ++n) {
      ASSERT_EQ(receiver.GetSimulationData(&frame), 1);
      EXPECT_EQ(CheckFrame(frame, shape, n, sim_.TimeBase()), "");
    }
    EXPECT_EQ(receiver.GetSimulationData(&frame), 0);
  }
  EXPECT_EQ(receiver.Counters().frames, 16u);
  EXPECT_EQ(receiver.Counters().rejected + receiver.Counters().out_of_order +
                receiver.Counters().incomplete_frames,
            0u);
}

class RestartTest : public DataPathFixture, public ::testing::WithParamInterface<bool> {};

// The simulation restarts with a new time base (in the same setup, or set up anew) while old
// frames still wait in the socket: the buffer keeps none of the old run and the stream resumes.
TEST_P(RestartTest, NewTimeBaseEmptiesTheBufferAndTheStreamResumes) {
  const bool set_up_again = GetParam();
  StreamShape shape;
  shape.bodies = 31;
  shape.instruments = 60;
  StartSimulation(shape);
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  Drain();
  for (int i = 0; i < 5; ++i) sim_.Step();
  Drain();
  ASSERT_GE(point_->GetFrameBufferSizeEx(), 5u);
  CheckBuffered(BufferedFrames(), shape, sim_.TimeBase());

  // Old frames queue up; then the new run starts at frame 1 with a later time base.
  for (int i = 0; i < 3; ++i) sim_.Step();
  if (set_up_again) {
    sim_.Stop();
    ASSERT_EQ(sim_.Start(shape, port1_, port2_, port3_), 0);
  }
  sim_.SetTimeBase(sim_.TimeBase() + 250.0);
  sim_.SetLastFrame(0);
  for (int i = 0; i < 4; ++i) sim_.Step();
  Drain();
  std::vector<int> numbers = CheckBuffered(BufferedFrames(), shape, sim_.TimeBase());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
  for (int i = 0; i < 6; ++i) sim_.Step();
  Drain();
  numbers = CheckBuffered(BufferedFrames(), shape, sim_.TimeBase());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkRunning);
  point_->CloseConnection();
}

INSTANTIATE_TEST_SUITE_P(SameOrNewSetup, RestartTest, ::testing::Bool());

}  // namespace
}  // namespace kt::datapath
