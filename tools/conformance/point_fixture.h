// A network data point wired to the in-process sender library over loopback: the host's buffer
// settings service with three free ports, the host main window, and the simulation's steps run
// inside the point's reply waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "feedcore/simulation_data_frames.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/host/interfaces.h"
#include "kt/ui/window.h"
#include "stream_model.h"
#include "wirefeed.h"

namespace kt::datapath {

// A free UDP port on 127.0.0.1 (bound and released at once).
int FreeUdpPort();

// The network data point with its frame buffer open to the test.
class InspectablePoint : public Wirefeed::VhCWirefeed {
 public:
  InspectablePoint() : VhCWirefeed("Network") {}
  using VhCSimulationDataPoint::GetFrameBuffer;
};

class HostMainWindow : public kt::ui::Window {
 public:
  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam) override {
    commands.push_back(static_cast<int>(wparam & 0xFFFF));
    return true;
  }
  std::vector<int> commands;
};

class DataPathFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the simulation with the shape (frames go to anim_port, the point's port 1 unless
  // given) and creates the point.
  void StartSimulation(const StreamShape& shape, int anim_port = 0);
  void CreatePoint();

  // Calls GetSimulationData until it delivers nothing (at most `calls` times). The number of
  // calls that delivered a frame.
  int Drain(int calls = 1000);
  // The frames in the point's buffer, oldest first.
  std::vector<const SimulationDataPoints::VhCSimulationDataFrame*> BufferedFrames();

  int port1_ = 0, port2_ = 0, port3_ = 0;
  kt::com::ComPtr<IDataPointBufferSettingsService> settings_;
  HostMainWindow host_;
  StreamSimulation sim_;
  std::unique_ptr<InspectablePoint> point_;
  // What the reply-wait pump does; by default one simulation step.
  std::function<void()> pump_;
};

}  // namespace kt::datapath
