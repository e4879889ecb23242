// The current frame list: one frame per active data point, addressed by the data point's name.
// The frames belong to their data points' buffers (or are their reserve frames); the list owns
// none and is valid only until the next data step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "feedcore/list.h"
#include "feedcore/simulation_data_frame.h"

namespace SimulationDataPoints {

class VhCSimulationDataTracker : public VhCPtrList<VhCSimulationDataFrame> {
 public:
  VhCSimulationDataTracker();
  VhCSimulationDataTracker(const VhCSimulationDataTracker& other);
  // The same frames (not copies) and the same name list. Assigning to itself changes nothing.
  VhCSimulationDataTracker& operator=(const VhCSimulationDataTracker& other);
  ~VhCSimulationDataTracker();

  // Removes every entry; the frames are not deleted.
  void clean();
  // The names of the points whose frames the list holds, joined with "|"; returns 1.
  int SetSimulationDataPoints(const std::string& names);
  const std::string& GetSimulationDataPoints() const { return names_; }
  // The frame at the position of name in the name list (without regard to case); null when the
  // name is absent or the list is shorter.
  VhCSimulationDataFrame* GetFrameOfSimulationDataPoint(const std::string& name) const;
  // Writes t ("%f;"), then "%d;%f;" (frame id, time stamp) per frame, then a line break.
  void DebugPrintTimeStamps(std::FILE* file, double t) const;

 private:
  std::string names_;
};

}  // namespace SimulationDataPoints
