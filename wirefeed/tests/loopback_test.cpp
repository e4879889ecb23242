// The network data point against the project's sender library over loopback, in one process:
// the simulation's steps run inside the data point's waits and between data steps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kt/base/free_port.h"
#include "channel_network.h"
#include "feedcore/simulation_data_point.h"
#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/ui/window.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_wire.h"
#include "scenorama/ids.h"
#include "sim_control_link.h"
#include "udp_broadcast_receiver.h"
#include "wirefeed.h"

namespace Wirefeed {
namespace {

using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

// The host main window: records the commands the data point sends it.
class HostWindow : public kt::ui::Window {
 public:
  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam) override {
    commands.push_back(static_cast<int>(wparam & 0xFFFF));
    if (on_command) on_command(static_cast<int>(wparam & 0xFFFF));
    return true;
  }
  std::vector<int> commands;
  std::function<void(int)> on_command;
};

// The point with its frame buffer's reserve frame in view.
class ObservedPoint : public VhCWirefeed {
 public:
  using VhCWirefeed::VhCWirefeed;
  const VhCSimulationDataFrame& ReserveFrame() { return GetFrameBuffer()->GetReserveFrame(); }
};

struct SimulationConfig {
  std::string bodies = "car|wheel";
  int body_count = 2;
  std::string names = "speed|gear|on";
  std::string units = "m/s||";
  std::vector<int> types = {12, 3, 13};
  int ctrl_out = 1472;
  int anim_out = 1472;
};

class LoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    port1_ = kt::FreeUdpPort();
    port2_ = kt::FreeUdpPort();
    port3_ = kt::FreeUdpPort();
    // The visualisation component publishes the data-point buffer settings service.
    settings_ = kt::host::PublishDataPointBufferSettings();
    ASSERT_TRUE(settings_);
    ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
    ASSERT_TRUE(host_.Create("Varnholt_Kinetra_WndClass", "Kinetra", 0, kt::ui::Rect{}, 0));
    SetReplyWaitPump([this] { SimulationStep(); });
  }

  void TearDown() override {
    SetReplyWaitPump(nullptr);
    point_.reset();
    if (sim_running_) KTNIClose();
    host_.DestroyWindow();
    kt::host::ResetHost();
  }

  void StartSimulation(const SimulationConfig& config = SimulationConfig()) {
    config_ = config;
    KTNISetupParameters p{};
    p.bodyNames = config_.bodies.c_str();
    p.numBodies = config_.body_count;
    p.ctrlOutBufferSize = config_.ctrl_out;
    p.ctrlInBufferSize = 64;
    p.ctrlSendPort = port3_;
    p.ctrlReceivePort = port2_;
    p.instrumentNames = config_.names.c_str();
    p.instrumentUnits = config_.units.c_str();
    p.numInstruments = static_cast<int>(config_.types.size());
    p.instrumentTypes = config_.types.data();
    p.animationPort = port1_;
    p.animationOutBufferSize = config_.anim_out;
    p.remoteIp = "127.0.0.1";
    p.localIp = "127.0.0.1";
    p.trackSafe = 1;
    ASSERT_EQ(KTNISetup(&p), 0);
    sim_running_ = true;
  }

  // One simulation step: the poses of frame n, then the send call (which also answers requests).
  void SimulationStep() {
    if (!sim_running_) return;
    ++frame_;
    std::vector<float> poses(static_cast<std::size_t>(config_.body_count) * 12);
    for (std::size_t i = 0; i < poses.size(); ++i) poses[i] = static_cast<float>(frame_ * 1000 + i);
    const double speed = frame_ * 0.5;
    KTNISetInstrumentData(&speed, 12, "speed");
    const std::int32_t gear = frame_ % 5;
    KTNISetInstrumentData(&gear, 3, "gear");
    const std::uint8_t on = frame_ & 1;
    KTNISetInstrumentData(&on, 13, "on");
    KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame_,
                          time_base_ + frame_ * 0.01, time_base_);
  }

  void CreatePoint() {
    point_ = std::make_unique<ObservedPoint>("Network");
  }

  int port1_ = 0, port2_ = 0, port3_ = 0;
  kt::com::ComPtr<IDataPointBufferSettingsService> settings_;
  HostWindow host_;
  SimulationConfig config_;
  bool sim_running_ = false;
  int frame_ = 0;
  double time_base_ = 100.0;
  std::unique_ptr<VhCWirefeed> point_;
};

TEST_F(LoopbackTest, ConfigurationStartFramesAndStop) {
  StartSimulation();
  CreatePoint();
  EXPECT_EQ(point_->GetPort(0), port1_);
  std::string bodies;
  ASSERT_EQ(point_->GetBodies(&bodies, 1), 1);
  EXPECT_EQ(bodies, "car|wheel");
  std::vector<std::string> names, units;
  EXPECT_EQ(point_->getInstrumentNames(names, false), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"speed", "gear", "on"}));
  point_->getInstrumentUnits(units, false);
  EXPECT_EQ(units, (std::vector<std::string>{"m/s", "", ""}));

  ASSERT_EQ(point_->OpenConnection(), 1);
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkRunning);
  EXPECT_EQ(point_->GetChannel()->GetProtocolVersion(), 4);
  std::uint32_t reason = 0;
  EXPECT_EQ(point_->IsTrackSafe(reason), SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);

  const int first_frame = frame_ + 1;
  SimulationStep();
  SimulationStep();
  std::uint32_t id = 0;
  VhCSimulationDataFrame* frame = point_->GetSimulationData(id);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 2u);
  // The newest frame, bit-exact: pose transposed, values with their variant codes, time minus
  // the time base.
  const int n = first_frame + 1;
  ASSERT_EQ(frame->GetCount(), 5u);
  const auto* m = frame->GetSimulationData(1)->GetMatrix4x4();
  const float base = static_cast<float>(n * 1000 + 12);
  EXPECT_EQ(m[0][1], base + 3);
  EXPECT_EQ(m[1][0], base + 1);
  EXPECT_EQ(m[2][3], base + 11);
  EXPECT_EQ(m[3][3], 0.0f);
  VhTInstrumentVariant v;
  ASSERT_EQ(frame->GetSimulationData(2)->getInstrumentValue(v), 0);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kDouble);
  EXPECT_DOUBLE_EQ(v.ToDouble(), n * 0.5);
  frame->GetSimulationData(3)->getInstrumentValue(v);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kInt32);
  EXPECT_DOUBLE_EQ(v.ToDouble(), n % 5);
  frame->GetSimulationData(4)->getInstrumentValue(v);
  EXPECT_EQ(v.type, VhTInstrumentVariant::kBool);
  EXPECT_EQ(v.value[0], n & 1);
  EXPECT_DOUBLE_EQ(frame->GetTimestamp(), VhCSimulationDataFrame::RoundTimeStamp(n * 0.01));

  point_->CloseConnection();
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkIdle);
  EXPECT_EQ(point_->GetChannel()->GetReceiver(), nullptr);
}

// A clock on a busy machine: every reading finds 10 ms gone (the thread waited for a core
// between two of its steps).
class WaitingForACoreClock : public kt::Clock {
 public:
  std::int64_t PerformanceCounter() override { return inner_.PerformanceCounter(); }
  std::int64_t PerformanceFrequency() override { return inner_.PerformanceFrequency(); }
  std::uint32_t TickCount() override { return inner_.TickCount(); }
  double MonotonicSeconds() override {
    inner_.AdvanceMilliseconds(10);
    return inner_.MonotonicSeconds();
  }
  double UtcEpochSeconds() override { return inner_.UtcEpochSeconds(); }
  std::int32_t UtcOffsetSeconds() override { return inner_.UtcOffsetSeconds(); }
  void Sleep(std::uint32_t milliseconds) override { inner_.Sleep(milliseconds); }

 private:
  kt::FakeClock inner_;
};

// A Stop keeps every frame that had arrived before it, however long the UI thread waits for a
// core while it parses what is still queued: 200 frames wait unparsed (the UI thread parses,
// as once the reader thread stopped), and the Stop's parse sees 10 ms pass at each look at the
// clock. Its bound is the thread's own work; a bound in time passed kept 16-32 of them and
// counted the rest lost.
TEST_F(LoopbackTest, AStopOnABusyMachineKeepsEveryFrameThatCameBeforeIt) {
  SetFrameAssemblyOnReaderThread(false);
  StartSimulation();
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  const std::uint32_t before = point_->GetFrameBufferSizeEx();
  constexpr int kFrames = 200;
  for (int i = 0; i < kFrames; ++i) SimulationStep();
  {
    WaitingForACoreClock busy;
    kt::ScopedClock scoped(busy);
    point_->CloseConnection();
  }
  SetFrameAssemblyOnReaderThread(true);
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkIdle);
  EXPECT_EQ(point_->GetFrameBufferSizeEx() - before, static_cast<std::uint32_t>(kFrames));
  EXPECT_EQ(kt::host::ApplicationVariables::Instance().Get(kDataLossVariable).value_or(""), "");
}

TEST_F(LoopbackTest, SixteenFramesPerCall) {
  StartSimulation();
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  for (int i = 0; i < 20; ++i) SimulationStep();
  // After each call the point tells whether data waits (the next data step may follow at once).
  const auto waiting = [&] {
    int value = -1;
    EXPECT_EQ(point_->getParameter(SimulationDataPoints::SDP_PARAMETER_DATA_WAITING, &value), 1);
    return value;
  };
  std::uint32_t id = 0;
  ASSERT_NE(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 16u);
  EXPECT_EQ(id, 16u);
  EXPECT_EQ(waiting(), 1) << "the call took its 16 frames";
  ASSERT_NE(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 20u);
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(waiting(), 0);
  EXPECT_EQ(point_->getParameter(SimulationDataPoints::SDP_PARAMETER_NONE, nullptr), -1);
}

TEST_F(LoopbackTest, ReserveFrameAtTheLimit) {
  StartSimulation();
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  point_->SetFrameBufferSize(2);
  for (int i = 0; i < 2; ++i) SimulationStep();
  std::uint32_t id = 0;
  ASSERT_NE(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 2u);
  SimulationStep();
  SimulationStep();
  const int newest = frame_;
  VhCSimulationDataFrame* frame = point_->GetSimulationData(id);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 2u);
  EXPECT_EQ(frame->GetSimulationData(0)->GetMatrix4x4()[0][0], static_cast<float>(newest * 1000));
  // The reserve frame holds the newest complete frame of the call.
  ObservedPoint* observed = static_cast<ObservedPoint*>(point_.get());
  const auto& reserve = observed->ReserveFrame();
  ASSERT_GT(reserve.GetCount(), 0u);
  EXPECT_EQ(reserve.GetSimulationData(0)->GetMatrix4x4()[0][0], static_cast<float>(newest * 1000));
  // A call in which nothing completes returns nothing and empties the reserve frame.
  EXPECT_EQ(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(observed->ReserveFrame().GetCount(), 0u);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 2u);
}

TEST_F(LoopbackTest, TimeBaseRestartEmptiesTheBufferAndKeepsTheFirstNewFrame) {
  StartSimulation();
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  for (int i = 0; i < 3; ++i) SimulationStep();
  std::uint32_t id = 0;
  ASSERT_NE(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 3u);
  // The simulation restarts with a new time base; the first frames of the new base arrive.
  time_base_ = 500.0;
  SimulationStep();
  SimulationStep();
  VhCSimulationDataFrame* frame = point_->GetSimulationData(id);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(point_->GetFrameBufferSizeEx(), 2u);  // both new frames, none of the old ones
  EXPECT_DOUBLE_EQ(frame->GetTimestamp(), VhCSimulationDataFrame::RoundTimeStamp(frame_ * 0.01));
  std::uint32_t reason = 0;
  EXPECT_EQ(point_->IsTrackSafe(reason), SimulationDataPoints::TRACK_CONDITIONALLY_SAFE);
}

TEST_F(LoopbackTest, DatagramsFromAnotherAddressAreIgnored) {
  StartSimulation();
  CreatePoint();
  ASSERT_EQ(point_->OpenConnection(), 1);
  // A whole version-4 frame from 127.0.0.2.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = inet_addr("127.0.0.2");
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  std::vector<std::uint8_t> datagram(32 + 24 * 4 + 8 + 4 + 1, 0);
  KTNIAnimationHeader h{};
  h.frameNumber = 1;
  h.firstFloat = 0;
  h.lastFloat = 23;
  h.instrumentCount = 3;
  std::memcpy(datagram.data(), &h, sizeof h);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port1_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
  std::uint32_t id = 0;
  EXPECT_EQ(point_->GetSimulationData(id), nullptr);
  EXPECT_EQ(point_->GetChannel()->GetReceiver()->Counters().foreign, 1u);
}

TEST_F(LoopbackTest, PushedStartAndStopReachTheHostWindow) {
  StartSimulation();
  CreatePoint();
  std::string bodies;
  ASSERT_EQ(point_->GetBodies(&bodies, 1), 1);
  host_.commands.clear();
  // The simulation announces a start on its own.
  ASSERT_EQ(KTNIStartAnimationNotify(), 1);
  kt::PollIoWatches();
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkRunning);
  ASSERT_FALSE(host_.commands.empty());
  EXPECT_EQ(host_.commands.front(), static_cast<int>(scenorama::ids::cmd::kStartSimulation));
  // The user stops: a stop request, the simulation acknowledges.
  point_->CloseConnection();
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkIdle);
}

TEST_F(LoopbackTest, StartFailsWithoutSimulation) {
  CreatePoint();
  kt::FakeClock clock;
  kt::ScopedClock scope(clock);
  EXPECT_EQ(point_->OpenConnection(), 0);
  EXPECT_EQ(point_->GetChannel()->GetLinkState(), kLinkIdle);
  // One reply time-out ends the request.
  EXPECT_GE(clock.MonotonicSeconds(), VhCSimControlLink::kReplyTimeout);
  EXPECT_LT(clock.MonotonicSeconds(), 2 * VhCSimControlLink::kReplyTimeout);
}

TEST_F(LoopbackTest, SecondBindOfTheAnimationPortFails) {
  StartSimulation();
  CreatePoint();
  VhCTimeoutSocket other;
  ASSERT_EQ(other.Create(port1_, SOCK_DGRAM, ""), 1);
  EXPECT_EQ(point_->OpenConnection(), 0);
}

TEST(WirefeedPlugin, LoadsThroughTheFactoryExport) {
  kt::DynamicLibrary library;
  ASSERT_TRUE(library.Load("WirefeedU.dll", kt::ExecutableFolder())) << library.LastError();
  auto factory = library.Function<SimulationDataPoints::VhTCreateSimulationDataPointFactory>(
      SimulationDataPoints::kSimulationDataPointFactoryName);
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<SimulationDataPoints::VhCSimulationDataPoint> point(factory());
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetName(), "Network");
  EXPECT_EQ(point->GetGuiCaption(), "Network");
  EXPECT_EQ(point->GetVersion(), 4);
  EXPECT_EQ(point->GetType(), "UDP");
  EXPECT_EQ(point->GetStream(), "Connection");
  SimulationDataPoints::VhCSimulationDataPoint::StringList types{"old", "entries"};
  EXPECT_EQ(point->GetTypes(&types), 3);
  EXPECT_EQ(types, (std::vector<std::string>{"Network"}));
  point->SetTrackSafety(static_cast<SimulationDataPoints::TRACK_SAFETY>(7));
  std::uint32_t reason = 0;
  EXPECT_EQ(point->IsTrackSafe(reason), SimulationDataPoints::TRACK_NOT_SAFE);
  EXPECT_EQ(point->GetTimestampsSupported(), 0);
}

}  // namespace
}  // namespace Wirefeed
