/*
 * Keeps a list of frame pointers beside a "|"-separated list of names, where the position of a
 * name is also the index of its frame. Both must therefore be filled in the same order.
 */
#include "feedcore/simulation_data_tracker.h"

#include "feedcore/simulation_data_point_helper.h"
#include "kt/base/text.h"

namespace SimulationDataPoints {

VhCSimulationDataTracker::VhCSimulationDataTracker() = default;

VhCSimulationDataTracker::VhCSimulationDataTracker(const VhCSimulationDataTracker& other)
    : VhCPtrList<VhCSimulationDataFrame>(), names_(other.names_) {
  for (VhCSimulationDataFrame* frame : other) AddTail(frame);
}

VhCSimulationDataTracker& VhCSimulationDataTracker::operator=(
    const VhCSimulationDataTracker& other) {
  // Without this test, clean() would empty the very list that is about to be copied.
  if (this == &other) return *this;
  clean();
  for (VhCSimulationDataFrame* frame : other) AddTail(frame);
  names_ = other.names_;
  return *this;
}

VhCSimulationDataTracker::~VhCSimulationDataTracker() { clean(); }

void VhCSimulationDataTracker::clean() { RemoveAll(); }

int VhCSimulationDataTracker::SetSimulationDataPoints(const std::string& names) {
  names_ = names;
  return 1;
}

VhCSimulationDataFrame* VhCSimulationDataTracker::GetFrameOfSimulationDataPoint(
    const std::string& name) const {
  const std::int32_t index = VhCSimulationDataPointHelper::GetPosition(names_, name, "|");
  // An unknown name and an index beyond the frames both end in nullptr.
  if (index < 0) return nullptr;
  VhCSimulationDataFrame* const* frame = GetAtIndex(index);
  return frame ? *frame : nullptr;
}

void VhCSimulationDataTracker::DebugPrintTimeStamps(std::FILE* file, double t) const {
  if (file == nullptr) return;
  std::string line = kt::Format("%f;", t);
  for (const VhCSimulationDataFrame* frame : *this) {
    // Null frames write no columns, so later frames move left in that row.
    if (frame) line += kt::Format("%d;%f;", frame->GetFrameId(), frame->GetTimestamp());
  }
  line += "\n";
  std::fputs(line.c_str(), file);
}

}  // namespace SimulationDataPoints
