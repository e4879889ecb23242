// The windows with demo-sim: the component in the stand-in host takes the network source from the
// Motion Player's list, streams demo-sim over loopback, and the windows show it: the Motion
// Player's time and frame, the selector's streams and the Motion Diagnostics' pose; the buffer
// is stored through the Store button and replayed through the replay buttons.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data_windows_fixture.h"
#include "demo_sim_process.h"
#include "kt/base/free_port.h"
#include "kt/base/io_watch.h"
#include "kt/base/text.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "scenorama/ids.h"

namespace ids = scenorama::ids;

namespace scenorama::routing::testing::data_windows {
namespace {

namespace fs = std::filesystem;
using Dialog = VhCSimulationDataControllerDialog;

class DataWindowsDemoTest : public DataWindowsTest {
 protected:
  void SetUp() override {
    start_in_test_ = true;
    standard_plugins_ = true;
    DataWindowsTest::SetUp();
    // The sockets and the simulation run in real time.
    scoped_clock_.reset();
    path_ = (fs::temp_directory_path() / ("kt_windows_" + std::to_string(::getpid()) + ".mdf"))
                .string();
  }
  void TearDown() override {
    if (sim_ > 0) {
      ::kill(sim_, SIGTERM);
      int status = 0;
      ::waitpid(sim_, &status, 0);
    }
    DataWindowsTest::TearDown();
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  void SetNetwork(int anim, int request, int reply) {
    auto user_data = kt::host::GetService<IUserDataService>(kt::host::SID_UserDataService);
    ASSERT_TRUE(user_data);
    kt::com::ComPtr<IUnknown> object;
    ASSERT_EQ(user_data->GetUserDataObject(StringFromCLSID(kt::host::CLSID_DataPointBufferSettings),
                                           VARIANT_TRUE, object.Put()),
              S_OK);
    auto service = object.As<IDataPointBufferSettingsService>();
    ASSERT_TRUE(service);
    kt::com::ComPtr<INetworkSettings> network;
    ASSERT_EQ(service->GetNetworkSettings(network.Put()), S_OK);
    network->put_Port1(anim);
    network->put_Port2(request);
    network->put_Port3(reply);
    network->put_IpAddress("127.0.0.1");
  }
  // The host's idle work for a while: sockets, one data step, the window messages.
  void Run(double seconds, const std::function<bool()>& done = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      kt::PollIoWatches();
      Controller().Step();
      kt::ui::PumpMessages();
      if (done && done()) return;
      ::usleep(2000);
    }
  }
  std::string path_;
  pid_t sim_ = -1;
};

TEST_F(DataWindowsDemoTest, TheWindowsShowDemoSimStoreAndReplay) {
  const int anim = kt::FreeUdpPort();
  const int request = kt::FreeUdpPort();
  const int reply = kt::FreeUdpPort();
  SetNetwork(anim, request, reply);
  sim_ = scenorama::routing::testing::StartDemoSim(
      {"--anim-port", std::to_string(anim), "--request-port", std::to_string(request),
       "--reply-port", std::to_string(reply), "--rate", "200", "--duration", "60"});
  ASSERT_GT(sim_, 0);
  Start();
  // The network source from the Motion Player's list.
  auto* sources = Player().Control<kt::ui::ComboBox>(Dialog::kSourceList);
  int network = -1;
  for (int i = 0; i < sources->GetCount(); ++i) {
    if (kt::StartsWithIgnoreCase(sources->GetLBText(i), "Network : ")) network = i;
  }
  ASSERT_GE(network, 0);
  ASSERT_TRUE(sources->UserSelect(network));
  ASSERT_EQ(Controller().GetActiveDataPointName(0), "Network");
  // The simulation answers the configuration request once it runs.
  std::string bodies;
  for (int i = 0; i < 200 && !Controller().GetActiveDataPoint()->GetBodies(&bodies, 1); ++i) {
    kt::PollIoWatches();
    kt::ui::PumpMessages();
    ::usleep(100000);
  }
  ASSERT_EQ(bodies.substr(0, 15), "Vehicle|WheelFL");
  // The Diagnostics' list of streams opens on the new names; the vehicle is chosen.
  Diagnostics().RefreshSources();
  ASSERT_GT(Diagnostics().GetStreamList().GetCount(), 1);
  ASSERT_EQ(Diagnostics().GetStreamList().GetLBText(1), "Vehicle");
  ASSERT_TRUE(Diagnostics().GetStreamList().UserSelect(1));
  // Start, a second of data, stop.
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kStartSimulation));
  ASSERT_TRUE(Controller().IsRunning());
  Run(20.0, [&] { return Controller().GetActiveFrameCount() >= 200; });
  ASSERT_GE(Controller().GetActiveFrameCount(), 200u);
  // The selector lists the streams.
  VhCMotionDataSelector& selector = Selector();
  ASSERT_GT(selector.GetItemCount(), 5);
  EXPECT_EQ(selector.GetItemText(0, 0), "Disconnect");
  EXPECT_EQ(selector.GetItemText(1, 0), "Vehicle");
  EXPECT_EQ(selector.GetItemText(1, 1), "Motion data");
  // The Diagnostics shows the vehicle's pose.
  EXPECT_EQ(Diagnostics().GetTranslationList().GetItemCount(), 3);
  EXPECT_EQ(Diagnostics().GetRotationList().GetItemCount(), 3);
  EXPECT_TRUE(kt::StartsWithIgnoreCase(Diagnostics().GetSourceText(), "Network"));
  ASSERT_TRUE(kt::kernel::HostFrame::Instance().SendCommand(ids::cmd::kStopSimulation));
  ASSERT_FALSE(Controller().IsRunning());
  // The frame number of the last frame, once the Motion Player's tick after the stop came (the
  // stop takes the frames that arrived before it into the buffer first).
  std::uint32_t index = 0;
  ASSERT_TRUE(Controller().GetCurrentFrameIndex("", index));
  Run(2.0, [&] { return Player().GetDlgItemText(Dialog::kFrameEdit) == std::to_string(index); });
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kFrameEdit), std::to_string(index));
  // Store.
  responder_.QueueFileChoice(std::vector<std::string>{path_});
  Player().RefreshControls();
  ASSERT_TRUE(Player().PressButton(ids::cmd::kStoreBufferedFrames));
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_GT(fs::file_size(path_), 1000u);
  // Replay from the first frame: the frame number moves on by itself.
  ASSERT_TRUE(Player().PressButton(ids::cmd::kFirstFrame));
  EXPECT_EQ(Player().GetDlgItemText(Dialog::kFrameEdit), "1");
  // demo-sim declares its stream track safe: its frames carry their times, and the Time field
  // shows the first frame's (seconds with three decimals).
  const std::string time = Player().GetDlgItemText(Dialog::kTimeEdit);
  ASSERT_TRUE(kt::ParseDouble(time).has_value()) << time;
  EXPECT_EQ(time.size() - time.find('.'), 4u) << time;
  Player().RefreshControls();
  ASSERT_TRUE(Player().PressButton(ids::cmd::kStartReplay));
  EXPECT_TRUE(Controller().IsReplaying());
  Run(1.0);
  EXPECT_NE(Player().GetDlgItemText(Dialog::kFrameEdit), "1");
  Player().RefreshControls();
  if (Controller().IsReplaying()) {
    ASSERT_TRUE(Player().PressButton(ids::cmd::kStopReplay));
  }
  EXPECT_FALSE(Controller().IsReplaying());
}

}  // namespace
}  // namespace scenorama::routing::testing::data_windows
