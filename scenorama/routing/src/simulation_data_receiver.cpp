#include "scenorama/routing/simulation_data_receiver.h"

#include <osg/Matrixd>

#include <chrono>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_controller.h"

using scenorama::routing::ReceiverBody;
using scenorama::routing::ReceiverInstrument;
using scenorama::routing::ReceiverScene;
using SimulationDataPoints::VhCSimulationData;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhTInstrumentVariant;

namespace {

// Poses the body from the frame's sample at its index, when that sample is a pose. The scene
// graph multiplies row vectors: its matrix is the transpose of the row-major pose.
void TakeSample(ReceiverBody& body, const VhCSimulationDataFrame& frame) {
  const std::int32_t index = body.GetSimulationDataIndex();
  if (index == -1) return;
  const VhCSimulationData* sample = frame.GetSimulationData(index);
  if (sample == nullptr || !sample->isMovableStream()) return;
  const auto* p = sample->GetMatrix4x4();
  osg::Matrixd m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m(i, j) = p[j][i];
  }
  body.SetFrameMatrix(m);
}

}  // namespace

VhCSimulationDataReceiver::VhCSimulationDataReceiver(VhCSimulationDataController* controller)
    : controller_(controller) {}

VhCSimulationDataReceiver::~VhCSimulationDataReceiver() {
  if (applied_ == 0) return;
  kt::Logf(kt::LogLevel::kInfo, "Scenorama",
           "scene data receiver: %llu frame lists applied, %.1f us each on average",
           static_cast<unsigned long long>(applied_),
           apply_seconds_ * 1e6 / static_cast<double>(applied_));
}

VhCSimulationDataController* VhCSimulationDataReceiver::Controller() const {
  if (controller_ != nullptr) return controller_;
  return dynamic_cast<VhCSimulationDataController*>(
      scenorama::routing::GetAppServices().GetSimulationDataController());
}

ReceiverScene* VhCSimulationDataReceiver::GetScene() const {
  return scenorama::routing::GetReceiverScene();
}

void VhCSimulationDataReceiver::ApplyFrames(SimulationDataPoints::VhCSimulationDataTracker& frames) {
  ReceiverScene* scene = GetScene();
  if (scene == nullptr || frames.IsEmpty()) return;
  // The cost of the data path's last step is measured (the call's duration; nothing waits on
  // this clock): the benchmark of a stream into the host reads it from the log.
  const auto start = std::chrono::steady_clock::now();
  ApplyFramesToScene(*scene, frames);
  apply_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++applied_;
}

void VhCSimulationDataReceiver::ApplyFramesToScene(
    ReceiverScene& scene_ref, SimulationDataPoints::VhCSimulationDataTracker& frames) {
  ReceiverScene* scene = &scene_ref;
  // Bodies: each frame poses the group of its track; the walk ends at a track without group.
  // The list's first frame is the data source's own (the live frame, or the buffered frame a
  // replay shows): it poses the scene's bodies whatever track id it carries. A motion data file
  // stored from a track keeps the track's id in its frames, and opened as the data source it
  // must still move the scene.
  bool first = true;
  for (VhCSimulationDataFrame* frame : frames) {
    if (frame == nullptr) continue;
    const std::uint32_t group = first ? 0u : frame->GetTrackID();
    first = false;
    const bool found = scene->ForEachMovableBody(group, [frame](ReceiverBody& body) {
      if (body.IsGrouped()) {
        body.ForEachPart([frame](ReceiverBody& part) { TakeSample(part, *frame); });
      } else {
        TakeSample(body, *frame);
      }
    });
    if (!found) break;
  }
  // Instruments: from the live frame only.
  if (!scene->HasInstruments()) return;
  VhCSimulationDataController* controller = Controller();
  std::vector<std::string> bodies;
  const int body_count = controller != nullptr ? controller->GetCurrentBodyNames(bodies) : 0;
  std::vector<std::string> names;
  const int n = controller != nullptr ? controller->GetInstrumentNames(names, 0) : 0;
  VhCSimulationDataFrame* live = frames.GetHead();
  if (live == nullptr) return;
  if (n > 0) {
    scene->ForEachInstrument([&](ReceiverInstrument& instrument) {
      VhTInstrumentVariant value = VhTInstrumentVariant::FromDouble(0.0);
      const std::string signal = instrument.GetSignalName();
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (!kt::EqualsIgnoreCase(names[k], signal)) continue;
        const VhCSimulationData* sample =
            live->GetSimulationData(static_cast<std::int32_t>(body_count + static_cast<int>(k)));
        if (sample != nullptr && sample->isInstrumentStream()) sample->getInstrumentValue(value);
        break;
      }
      instrument.SetValue(value);
    });
  } else if (scene->GetInstrumentMode() == 1) {
    const auto samples = static_cast<std::int32_t>(live->GetCount());
    scene->ForEachInstrument([&](ReceiverInstrument& instrument) {
      const std::int32_t ids = instrument.GetLegacyStreamIndex();
      double value = 0.0;
      if (ids > 0) {
        const VhCSimulationData* sample = live->GetSimulationData(samples + ids / 13 - 2);
        if (sample != nullptr && sample->isMovableStream()) {
          const std::int32_t e = (ids - 1) % 12;
          value = sample->GetMatrix4x4()[e / 3][e % 3];
        }
      }
      instrument.SetValue(VhTInstrumentVariant::FromDouble(value));
    });
  }
}

void VhCSimulationDataReceiver::RefreshMovableItems() {
  ReceiverScene* scene = GetScene();
  if (scene == nullptr) return;
  scene->ForEachMovableBody(0, [](ReceiverBody& body) {
    body.UpdateConnectionState();
    body.RefreshNavigatorItem();
  });
}
