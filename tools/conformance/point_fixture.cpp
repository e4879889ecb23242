#include "point_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kt/base/free_port.h"
#include "sim_control_link.h"

namespace kt::datapath {

int FreeUdpPort() { return kt::FreeUdpPort(); }

void DataPathFixture::SetUp() {
  kt::host::ResetHost();
  port1_ = FreeUdpPort();
  port2_ = FreeUdpPort();
  port3_ = FreeUdpPort();
  settings_ = kt::host::PublishDataPointBufferSettings();
  ASSERT_TRUE(settings_);
  ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
  ASSERT_TRUE(host_.Create(Wirefeed::kHostMainWindowClass, "Kinetra", 0, kt::ui::Rect{}, 0));
  pump_ = [this] { sim_.Step(); };
  Wirefeed::SetReplyWaitPump([this] {
    if (pump_) pump_();
  });
}

void DataPathFixture::TearDown() {
  Wirefeed::SetReplyWaitPump(nullptr);
  point_.reset();
  sim_.Stop();
  host_.DestroyWindow();
  settings_ = nullptr;
  kt::host::ResetHost();
}

void DataPathFixture::StartSimulation(const StreamShape& shape, int anim_port) {
  // The ports were free when they were picked, but tests run in parallel and another one may
  // have bound one of them since (the simulation binds its request port on every address).
  // Before a point exists, fresh ports are picked; afterwards the same ports are tried again
  // once the other socket may have gone.
  int result = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    result = sim_.Start(shape, anim_port ? anim_port : port1_, port2_, port3_);
    if (result == 0) return;
    sim_.Stop();
    if (!point_) {
      port2_ = FreeUdpPort();
      port3_ = FreeUdpPort();
      ASSERT_TRUE(kt::host::SetNetworkSettings(port1_, port2_, port3_, "127.0.0.1"));
    } else {
      ::usleep(200 * 1000);
    }
  }
  ASSERT_EQ(result, 0);
}

void DataPathFixture::CreatePoint() { point_ = std::make_unique<InspectablePoint>(); }

int DataPathFixture::Drain(int calls) {
  int delivered = 0;
  for (int i = 0; i < calls; ++i) {
    std::uint32_t id = 0;
    if (!point_->GetSimulationData(id)) break;
    ++delivered;
  }
  return delivered;
}

std::vector<const SimulationDataPoints::VhCSimulationDataFrame*>
DataPathFixture::BufferedFrames() {
  std::vector<const SimulationDataPoints::VhCSimulationDataFrame*> frames;
  const auto& list = point_->GetFrameBuffer()->GetFrameList();
  for (auto pos = list.GetHeadPosition(); pos; pos = list.Next(pos)) {
    frames.push_back(list.GetAt(pos));
  }
  return frames;
}

}  // namespace kt::datapath
