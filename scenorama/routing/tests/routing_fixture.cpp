/*
 * Supplies the scripted data source and the surroundings that the router tests run in. The fake
 * point fills its inherited frame buffer with numbered frames, either ahead of time or one at a
 * time when data is requested, and a queue of flags set by the test decides whether a request
 * yields a frame. Set-up replaces shared state (host, clock, message handler, scene provider)
 * before it builds the controller, and tear-down destroys the controller before it removes that
 * state.
 */
#include "routing_fixture.h"

#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "scenorama/access/message_handler.h"

namespace scenorama::routing::testing {

FakePoint::FakePoint(const std::string& name, bool is_source)
    : VhCStreamSourcePoint(name, name), source(is_source) {}

namespace {
// Frame `number` of a fake point: one pose per body, translation (number, 10 b, 0).
std::unique_ptr<VhCSimulationDataFrame> MakeFakeFrame(int number, int bodies) {
  auto frame = std::make_unique<VhCSimulationDataFrame>();
  for (int b = 0; b < bodies; ++b) {
    // The translation sits in the last column: body 1 of frame 4 is at (4, 10, 0).
    float m[4][4] = {{1, 0, 0, static_cast<float>(number)},
                     {0, 1, 0, static_cast<float>(10 * b)},
                     {0, 0, 1, 0},
                     {0, 0, 0, 0}};
    SimulationDataPoints::VhCSimulationData pose;
    pose.SetMatrix4x4(m);
    frame->AddTail(pose);
  }
  return frame;
}
}  // namespace

void FakePoint::AddFrames(int n, double t0, double dt, bool stamps, int bodies_per_frame) {
  auto* buffer = GetFrameBuffer();
  bodies_per_frame_ = bodies_per_frame;
  for (int k = 0; k < n; ++k) {
    // Numbering continues from the buffer's count: after three frames the next is number 3, even
    // in a later call.
    auto frame = MakeFakeFrame(static_cast<int>(buffer->GetCount()), bodies_per_frame);
    frame->SetTimestamp(t0 + k * dt);
    std::uint32_t id = 0;
    buffer->Append(std::move(frame), id);
  }
  if (stamps) {
    buffer->SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
    buffer->SetTimestampSupport(1);
  }
}

void FakePoint::AddFramesAt(const std::vector<double>& stamps) {
  auto* buffer = GetFrameBuffer();
  for (double stamp : stamps) {
    auto frame = MakeFakeFrame(static_cast<int>(buffer->GetCount()), bodies_per_frame_);
    frame->SetTimestampExact(stamp);
    std::uint32_t id = 0;
    buffer->Append(std::move(frame), id);
  }
  buffer->SetTrackSafety(SimulationDataPoints::TRACK_SAFE);
  buffer->SetTimestampSupport(1);
}

int FakePoint::StreamToBuffer() {
  ++stream_to_buffer_calls;
  AddFrames(3);
  return 1;
}

VhCSimulationDataFrame* FakePoint::GetSimulationData(std::uint32_t& id) {
  ++asked;
  id = 0;
  // An empty queue means no data, so a test must queue a true for each frame it wants.
  if (deliveries.empty()) return nullptr;
  const bool deliver = deliveries.front();
  deliveries.pop_front();
  if (!deliver) return nullptr;
  // The frame takes next_time before it advances: starting at 1.25, deliveries are stamped 1.25,
  // then 1.26.
  AddFrames(1, next_time, 0.0, true, bodies_per_frame_);
  next_time += 0.01;
  return GetRecent(id);
}

void RecordingListener::OnNewFrame(const std::string& n, VhCSimulationDataFrame* f,
                                   std::uint32_t i, const double* t) {
  log.push_back("frame " + n + " " + (f ? "yes" : "null") + " " + std::to_string(i) + " " +
                (t ? "time" : "notime"));
  times.push_back(t);
  // The value is copied because the pointer may not outlive the call; -1.0 marks a notice without
  // a time.
  time_values.push_back(t ? *t : -1.0);
}

scenorama::routing::PlugInSet NoPlugIns() {
  scenorama::routing::PlugInSet set;
  set.modules = {"RoutingMissing1U.dll", "", "", "", "", ""};
  set.folder = kt::ExecutableFolder();
  return set;
}

void RoutingTest::SetUp() {
  kt::host::ResetHost();
  scoped_clock_ = std::make_unique<kt::ScopedClock>(clock_);
  GetScenoramaMessageHandler()->Initialize(nullptr);
  scenorama::routing::SetReceiverSceneProvider([this] { return &scene_; });
  controller_ = std::make_unique<VhCSimulationDataController>(NoPlugIns());
  // Drops what building the controller logged, such as the warning about having no data point, so
  // tests count only their own messages.
  kt::host::MessageLog::Instance().Clear();
}

void RoutingTest::TearDown() {
  controller_.reset();
  scenorama::routing::SetReceiverSceneProvider(nullptr);
  GetScenoramaMessageHandler()->Shutdown();
  scoped_clock_.reset();
  kt::host::ResetHost();
}

FakePoint* RoutingTest::AddPoint(const std::string& name, bool source) {
  auto point = std::make_unique<FakePoint>(name, source);
  // Taken before the move; it stays usable only while the router keeps the point.
  FakePoint* raw = point.get();
  Router().AddCreatedDataPoint(std::move(point));
  return raw;
}

}  // namespace scenorama::routing::testing
