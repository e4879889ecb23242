// The listener interface of the windows that follow the data path (motion player, diagnostics):
// the router tells them about run state, replay mode, new frames and data point changes. Every
// notification does nothing unless a listener overrides it.
#pragma once

#include <cstdint>
#include <string>

namespace SimulationDataPoints {
class VhCSimulationDataFrame;
}

class VhCSimulationDataChangeObject {
 public:
  virtual ~VhCSimulationDataChangeObject() = default;
  // Told with 1 when the listener is added (also when it was registered already).
  virtual void OnAttached(int) {}
  // 0 started, 1 stopped.
  virtual void OnRunStateChanged(int) {}
  // The first active point's name and the new replay mode.
  virtual void OnReplayModeChanged(const std::string&, int) {}
  // A frame was made current; neither pointer stays valid after the call.
  virtual void OnNewFrame(const std::string&, SimulationDataPoints::VhCSimulationDataFrame*,
                          std::uint32_t, const double*) {}
  virtual void OnDataPointSelected(const std::string&) {}
  virtual void OnNoDataPointSelected(const std::string&) {}
  virtual void OnDataPointChanged(const std::string&) {}
};
