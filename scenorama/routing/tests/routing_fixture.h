// Test doubles of the data path: a data point whose behaviour a test sets, a recording listener
// and a scene of recording bodies and instruments; and a fixture with a fake clock, a fresh host
// and a controller without plug-ins.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data_tracker.h"
#include "feedcore/stream_source_point.h"
#include "kt/base/clock.h"
#include "kt/ui/dialog.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_change_object.h"
#include "scenorama/routing/simulation_data_controller.h"
#include "scenorama/routing/simulation_data_receiver.h"

namespace scenorama::routing::testing {

using SimulationDataPoints::TRACK_SAFETY;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataPoint;
using SimulationDataPoints::VhCStreamSourcePoint;

// A source whose buffer, stream, open result and safety the test sets. Frame k of AddFrames has
// one pose per body with translation (k, 10 b, 0) and time stamp t0 + k dt. What it does not
// model (version, settings, notifications, activation, names handed back) is
// VhCStreamSourcePoint's default.
class FakePoint : public VhCStreamSourcePoint {
 public:
  explicit FakePoint(const std::string& name, bool source = true);

  // Appends n frames to the buffer (time stamps on when `stamps`).
  void AddFrames(int n, double t0 = 0.0, double dt = 0.01, bool stamps = true, int bodies = 2);
  // The live buffer itself.
  using VhCStreamSourcePoint::GetFrameBuffer;
  // Appends one frame per stamp, each stamped exactly so (time stamps on).
  void AddFramesAt(const std::vector<double>& stamps);
  // The buffer's track safety (time stamps on unless not safe).
  void SetBufferSafety(TRACK_SAFETY safety) { GetFrameBuffer()->SetTrackSafety(safety); }
  // What GetSimulationData delivers next: true appends a new frame and returns it, false nothing.
  std::deque<bool> deliveries;
  int open_result = 1;
  int opened = 0;
  int closed = 0;
  int asked = 0;
  int stream_to_buffer_calls = 0;
  TRACK_SAFETY safety = SimulationDataPoints::TRACK_SAFE;
  int need_time = 0;
  bool bulk = false;
  bool stream_source = false;
  bool source = true;
  std::string bodies = "Vehicle|Wheel";
  std::vector<std::string> instruments;
  std::vector<std::string> units;
  std::string stream = "stream";
  double next_time = 0.0;

  void CloseConnection() override { ++closed; }
  int OpenConnection() override {
    ++opened;
    return open_result;
  }
  std::string GetType() override { return "Fake"; }
  std::string GetStream() override { return stream; }
  int IsSource() override { return source ? 1 : 0; }
  int CanBeSource() override { return source ? 1 : 0; }
  int CanBeSink() override { return source ? 0 : 1; }
  int IsStreamSource() override { return stream_source ? 1 : 0; }
  int IsBulkSource() override { return bulk ? 1 : 0; }
  int GetBodies(std::string* names, int) override {
    if (names) *names = bodies;
    return bodies.empty() ? 0 : 1;
  }
  int StreamToBuffer() override;
  int SetSimulationData(SimulationDataPoints::VhCSimulationDataTracker&) override { return 1; }
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override;
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }
  int getInstrumentNames(StringList& names, bool) override {
    names = instruments;
    return instruments.empty() ? 0 : 1;
  }
  int getInstrumentUnits(StringList& u, bool) override {
    u = units;
    return units.empty() ? 0 : 1;
  }
  int NeedWindowsTimeStamp() override { return need_time; }
  TRACK_SAFETY IsTrackSafe(std::uint32_t& reason) override {
    reason = 0;
    return safety;
  }
  void SetTrackSafety(TRACK_SAFETY t) override { safety = t; }

 protected:
  int getSDPSpecificParameter(SimulationDataPoints::VhTSDPParameterType type,
                              void* value) override {
    if (type == SimulationDataPoints::SDP_PARAMETER_DATA_WAITING && report_waiting) {
      *static_cast<int*>(value) = deliveries.empty() ? 0 : 1;
      return 1;
    }
    return VhCStreamSourcePoint::getSDPSpecificParameter(type, value);
  }

 public:
  // Whether the point tells that data waits (while deliveries are left).
  bool report_waiting = false;

 private:
  int bodies_per_frame_ = 2;
};

// Records every notification as a line.
class RecordingListener : public VhCSimulationDataChangeObject {
 public:
  void OnAttached(int v) override { log.push_back("attached " + std::to_string(v)); }
  void OnRunStateChanged(int s) override { log.push_back("run " + std::to_string(s)); }
  void OnReplayModeChanged(const std::string& n, int m) override {
    log.push_back("mode " + n + " " + std::to_string(m));
  }
  void OnNewFrame(const std::string& n, VhCSimulationDataFrame* f, std::uint32_t i,
                  const double* t) override;
  void OnDataPointSelected(const std::string& t) override { log.push_back("selected " + t); }
  void OnNoDataPointSelected(const std::string&) override { log.push_back("none selected"); }
  std::vector<std::string> log;
  std::vector<const double*> times;  // whether a time was given (pointer kept only as a flag)
  std::vector<double> time_values;
};

// A movable body that records its poses.
class FakeBody : public scenorama::routing::ReceiverBody {
 public:
  FakeBody(std::int32_t index, bool grouped = false) : index_(index), grouped_(grouped) {}
  bool IsGrouped() const override { return grouped_; }
  void ForEachPart(const std::function<void(ReceiverBody&)>& visit) override {
    for (auto& part : parts) visit(*part);
  }
  std::int32_t GetSimulationDataIndex() const override { return index_; }
  void SetFrameMatrix(const osg::Matrixd& m) override {
    matrix = m;
    ++posed;
  }
  void UpdateConnectionState() override { ++connection_updates; }
  void RefreshNavigatorItem() override { ++item_refreshes; }

  std::vector<std::unique_ptr<FakeBody>> parts;
  osg::Matrixd matrix;
  int posed = 0;
  int connection_updates = 0;
  int item_refreshes = 0;

 private:
  std::int32_t index_;
  bool grouped_;
};

class FakeInstrument : public scenorama::routing::ReceiverInstrument {
 public:
  FakeInstrument(std::string signal, std::int32_t legacy = 0)
      : signal_(std::move(signal)), legacy_(legacy) {}
  std::string GetSignalName() const override { return signal_; }
  std::int32_t GetLegacyStreamIndex() const override { return legacy_; }
  void SetValue(const SimulationDataPoints::VhTInstrumentVariant& v) override {
    value = v;
    ++set;
  }
  SimulationDataPoints::VhTInstrumentVariant value;
  int set = 0;

 private:
  std::string signal_;
  std::int32_t legacy_;
};

// Groups of bodies by index; instruments with a mode.
class FakeScene : public scenorama::routing::ReceiverScene {
 public:
  bool ForEachMovableBody(std::uint32_t group,
                          const std::function<void(scenorama::routing::ReceiverBody&)>& visit) override {
    auto it = groups.find(group);
    if (it == groups.end()) return false;
    for (auto& body : it->second) visit(*body);
    return true;
  }
  void ForEachInstrument(
      const std::function<void(scenorama::routing::ReceiverInstrument&)>& visit) override {
    for (auto& instrument : instruments) visit(*instrument);
  }
  bool HasInstruments() override { return !instruments.empty(); }
  std::int32_t GetInstrumentMode() override { return mode; }
  void SetInstrumentMode(std::int32_t m) override { mode = m; }

  std::map<std::uint32_t, std::vector<std::unique_ptr<FakeBody>>> groups;
  std::vector<std::unique_ptr<FakeInstrument>> instruments;
  std::int32_t mode = 2;
};

// A plug-in set in which no module exists.
scenorama::routing::PlugInSet NoPlugIns();

// Fresh host, fake clock, the message handler of the component; a controller without plug-ins
// and with the given fake points, and a scene that the receiver finds.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds a fake point to the controller's router (owned by it) and returns it.
  FakePoint* AddPoint(const std::string& name, bool source = true);
  VhCSimulationDataRouter& Router() { return *controller_->GetRouter(); }

  kt::FakeClock clock_;
  std::unique_ptr<kt::ScopedClock> scoped_clock_;
  std::unique_ptr<VhCSimulationDataController> controller_;
  RecordingListener listener_;
  FakeScene scene_;
};

}  // namespace scenorama::routing::testing
