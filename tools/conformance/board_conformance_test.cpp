// The data path of the board build: the sender's API core with the board platform layer and the
// board driver, over the simulated Ethernet board (its module answers on 127.0.0.2), streams to
// the network data point. The point asks on 127.0.0.1, so a plain relay hands its requests to
// the module's address. Every delivered frame is checked bit for bit.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "udp_broadcast_receiver.h"
#include "etb7720/etb7720_eth.h"
#include "kt/boardsim/etb7720_board.h"
#include "kt/impair/udp_impair.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"
#include "ktni/ktni_platform_etb7720.h"
#include "point_fixture.h"
#include "stream_model.h"

// The simulation model's callbacks of the board build.
extern "C" {
void KTNIOnConfigDataReq() {}
void KTNIOnStartAnimationReq() {}
void KTNIOnStopAnimationReq() {}
}

namespace kt::datapath {
namespace {

// A read right after a send sees what reached the socket: the reader thread is waited for
// (only tests do that; the program never waits for it).
const bool kSettledReads = (Wirefeed::SetSettledAnimationReads(true), true);

using SimulationDataPoints::VhCSimulationDataFrame;

class BoardConformanceTest : public DataPathFixture,
                             public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    kt::rtlib::ResetRuntime();
    etb7720_reset_driver_state();
    KTNIPlatformEtb7720Reset();
    tsc_ = std::make_unique<kt::rtlib::FakeTimeStampCounter>(100e-6);
    scoped_tsc_ = std::make_unique<kt::rtlib::ScopedFakeTimeStamp>(*tsc_);
    exit_trap_ = std::make_unique<kt::rtlib::ScopedExitTrap>();
    kt::boardsim::Etb7720Board::Options options;
    options.slot = 2;
    board_ = std::make_unique<kt::boardsim::Etb7720Board>(options);
    ASSERT_TRUE(board_->Mapped());
    DataPathFixture::SetUp();
  }

  void TearDown() override {
    DataPathFixture::TearDown();
    relay_.reset();
    anim_relay_.reset();
    board_.reset();
    exit_trap_.reset();
    scoped_tsc_.reset();
    KTNIPlatformEtb7720Reset();
    etb7720_reset_driver_state();
    kt::rtlib::ResetRuntime();
  }

  // The module takes requests on 127.0.0.2:port 2. The point's first requests go to
  // 127.0.0.1:port 2, where the relay hands them on; once the point knows the simulation's
  // address from its replies it asks 127.0.0.2 directly.
  void StartBoardSimulation(StreamShape shape) {
    shape.local_ip = "127.0.0.2";
    // The ports were free when they were picked, but tests run in parallel and another one may
    // have bound one of them since: before the point exists, fresh ports are picked.
    int result = -1;
    for (int attempt = 0; attempt < 5 && result != 0; ++attempt) {
      if (attempt > 0) {
        sim_.Stop();
        relay_.reset();
        anim_relay_.reset();
        port1_ = FreeUdpPort();
        port2_ = FreeUdpPort();
        port3_ = FreeUdpPort();
        ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
      }
      const int module_request_port = port2_;
      relay_ = std::make_unique<kt::impair::UdpImpairRelay>([] {
        kt::impair::ImpairSettings s;
        s.target_address = "127.0.0.2";
        return s;
      }());
      if (!relay_->Open(module_request_port, port2_)) continue;
      // The module binds its animation socket to the animation port on 127.0.0.2, which the
      // point's animation socket (bound to every interface) cannot share on one computer: the
      // module streams to a second relay that hands the datagrams on from 127.0.0.2.
      anim_relay_ = std::make_unique<kt::impair::UdpImpairRelay>([] {
        kt::impair::ImpairSettings s;
        s.source_address = "127.0.0.2";
        return s;
      }());
      if (!anim_relay_->Open(port1_)) continue;
      result = sim_.Start(shape, anim_relay_->ListenPort(), module_request_port, port3_);
    }
    ASSERT_EQ(result, 0);
    pump_ = [this] {
      relay_->Pump();
      sim_.Step();
      anim_relay_->Pump();
    };
  }

  std::unique_ptr<kt::rtlib::FakeTimeStampCounter> tsc_;
  std::unique_ptr<kt::rtlib::ScopedFakeTimeStamp> scoped_tsc_;
  std::unique_ptr<kt::rtlib::ScopedExitTrap> exit_trap_;
  std::unique_ptr<kt::boardsim::Etb7720Board> board_;
  std::unique_ptr<kt::impair::UdpImpairRelay> relay_;
  std::unique_ptr<kt::impair::UdpImpairRelay> anim_relay_;
};

TEST_P(BoardConformanceTest, EveryFrameArrivesBitExact) {
  StreamShape shape;
  shape.bodies = std::get<0>(GetParam());
  shape.instruments = std::get<1>(GetParam());
  StartBoardSimulation(shape);
  if (HasFatalFailure()) return;
  CreatePoint();
  std::string bodies;
  ASSERT_EQ(point_->GetBodies(&bodies, 1), 1);
  EXPECT_EQ(bodies, sim_.BodyNames());
  std::vector<std::string> names;
  point_->getInstrumentNames(names, false);
  EXPECT_EQ(names, sim_.InstrumentNames());
  ASSERT_EQ(point_->OpenConnection(), 1);
  ASSERT_EQ(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkRunning);
  anim_relay_->Pump();
  Drain();
  const int first = sim_.LastFrame() + 1;
  for (int batch = 0; batch < 4; ++batch) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(sim_.Step(), 1);
      anim_relay_->Pump();
    }
    std::uint32_t id = 0;
    VhCSimulationDataFrame* newest = point_->GetSimulationData(id);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(FrameNumberOf(*newest), sim_.LastFrame());
  }
  const int last = sim_.LastFrame();
  point_->CloseConnection();
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), Wirefeed::kLinkIdle);

  std::set<int> got;
  int previous = 0;
  for (const VhCSimulationDataFrame* frame : BufferedFrames()) {
    const int n = FrameNumberOf(*frame);
    EXPECT_GT(n, previous);
    previous = n;
    EXPECT_EQ(CheckFrame(*frame, shape, n, sim_.TimeBase()), "");
    got.insert(n);
  }
  for (int n = first; n <= last; ++n) EXPECT_TRUE(got.count(n)) << "frame " << n << " lost";
  std::string errors;
  for (const std::string& error : board_->ProtocolErrors()) errors += error + "\n";
  EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(BodiesAndInstruments, BoardConformanceTest,
                         ::testing::Combine(::testing::Values(1, 31, 500),
                                            ::testing::Values(0, 1, 60)),
                         [](const auto& info) {
                           return "Bodies" + std::to_string(std::get<0>(info.param)) +
                                  "Instruments" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kt::datapath
