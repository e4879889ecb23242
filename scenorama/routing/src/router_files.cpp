// Storing the active source's buffered frames into a motion data file and opening such a file
// as the data source; both through a point of the motion data file plug-in.
#include <filesystem>

#include "kt/base/text.h"
#include "kt/kernel/kernel.h"
#include "kt/ui/responder.h"
#include "scenorama/routing/customize_sheet.h"
#include "scenorama/routing/data_source_kinds.h"
#include "scenorama/routing/routing_ports.h"
#include "scenorama/routing/simulation_data_router.h"

using kt::kernel::VhCKinetraProgressBarManager;
using SimulationDataPoints::VhCSimulationDataFrame;
using SimulationDataPoints::VhCSimulationDataPoint;
using SimulationDataPoints::VhCSimulationDataTracker;

namespace {
constexpr std::int32_t kStoreProgress = 32;
constexpr std::int32_t kStoreFramesProgress = 44;
constexpr std::int32_t kLoadProgress = 41;
}  // namespace

// Copies the active source's buffer frame by frame into a file point that lives only for this
// call. Returns 1 only when the connection opened, each frame was accepted and a regular file
// stands at the path afterwards. The source's read position is moved by the copy and put back at
// the end.
int VhCSimulationDataRouter::StoreBufferToFile(const std::string& type, const std::string& path) {
  VhCSimulationDataPoint* source = GetActiveDataPoint(0);
  std::uint32_t count = 0;
  // An empty buffer ends here, before a file point is made or the path is touched.
  if (source == nullptr || source->GetBufferedFrames(count) == 0 || count == 0) return 0;
  std::unique_ptr<VhCSimulationDataPoint> file = CreateFileDataPoint();
  if (!file) return 0;
  file->SetTimestampSupport(source->GetTimestampsSupported());
  file->SetTrackSafety(source->GetFrameBufferTrackSafety());
  // The frame count travels modulo 65536 in the upper half of the mode word.
  const std::uint32_t mode = (count % 65536u) * 65536u + 2u;
  std::vector<std::string> bodies;
  int body_count = 0;
  GetBodyStreamNames(source->GetName(), body_count, &bodies, 0);
  file->setBodyNames(bodies);
  std::vector<std::string> names;
  std::vector<std::string> units;
  GetInstrumentNamesAndUnits(names, units, 0);
  file->setInstrumentNames(names);
  file->setInstrumentUnits(units);
  // The mode word holds the frame count above the value 2: for 3 frames it is 3 * 65536 + 2 =
  // 196610. A count of 65537 travels as 1, so the upper half is not the full count for a large
  // buffer.
  if (file->SetChannelProperties(type, path, static_cast<std::int32_t>(mode), 0) == 0) {
    // This has to come before the return, since the file point and its messages go away with the
    // unique_ptr.
    ForwardPointMessages(file.get());
    return 0;
  }
  int result = 0;
  if (file->OpenConnection() != 0) {
    VhCKinetraProgressBarManager::ConnectProgressActivity(kStoreProgress,
                                                          "Storing simulation data",
                                                          "Storing simulation data");
    VhCKinetraProgressBarManager::SetProgresStepCount(kStoreProgress, 2);
    VhCKinetraProgressBarManager::SetProgresStepCount(kStoreFramesProgress,
                                                      static_cast<std::int32_t>(count));
    VhCKinetraProgressBarManager::StepProgressActivity(kStoreProgress);
    // Reading the frames goes through the source's own current position, which the display uses
    // too, so it is noted here and restored after the loop.
    std::uint32_t remembered = 0;
    const bool had_current = source->GetRecent(remembered) != nullptr;
    source->SetRecent(1);
    std::uint32_t position = 0;
    VhCSimulationDataFrame* frame = source->GetRecent(position);
    VhCSimulationDataTracker list;
    list.SetSimulationDataPoints(source->GetName());
    bool written = true;
    while (frame != nullptr) {
      VhCKinetraProgressBarManager::SetProgressDescription(
          kStoreFramesProgress, kt::Format("Frame %u of %u", position, count));
      // The list is emptied for each frame, so the file gets them one at a time and in buffer
      // order.
      list.RemoveAll();
      list.AddTail(frame);
      // A frame the file could not take ends the store as a failure (the file is dropped).
      if (file->SetSimulationData(list) == 0) {
        written = false;
        break;
      }
      // Moves the source on and updates position for the next progress text; null after the last
      // frame ends the loop with written still true.
      frame = source->GetNext(position, nullptr);
      VhCKinetraProgressBarManager::StepProgressActivity(kStoreFramesProgress);
    }
    if (had_current) source->SetRecent(remembered);
    result = written ? 1 : 0;
    VhCKinetraProgressBarManager::StepProgressActivity(kStoreProgress);
    VhCKinetraProgressBarManager::DisconnectProgressActivity(kStoreProgress);
  }
  // Reached after a failed open as well; result is then still 0.
  file->CloseConnection();
  // What the plug-in reported goes to the user; a file that is not in place is not stored.
  ForwardPointMessages(file.get());
  std::error_code error;
  // With the error code overload a bad path yields false instead of an exception, which turns the
  // store into a failure.
  if (result == 1 && !std::filesystem::is_regular_file(path, error)) result = 0;
  return result;
}

// The result tells whether an active point of that name was found. A cancelled dialog therefore
// also returns 1 and leaves the point as it was.
int VhCSimulationDataRouter::OpenMotionDataFile(const std::string& name) {
  VhCSimulationDataPoint* point = FindActiveDataPoint(name);
  if (point == nullptr) return 0;
  if (scenorama::routing::SettingsOfPoint(name) ==
      scenorama::routing::DataSourceSettings::kMotionDataFile) {
    kt::ui::FileDialog dialog(true, "mdf", "*.mdf",
                              kt::ui::OFN_HIDEREADONLY | kt::ui::OFN_FILEMUSTEXIST,
                              "Motion Data file (*.mdf)|*.mdf||");
    if (dialog.DoModal() == kt::ui::IDOK) {
      ActivateDataPoint(point->GetName());
      VhCKinetraProgressBarManager::ConnectProgressActivity(
          kLoadProgress, "Loading simulation data....", "Loading simulation data....");
      VhCKinetraProgressBarManager::SetProgresStepCount(kLoadProgress, 1);
      VhCKinetraProgressBarManager::StepProgressActivity(kLoadProgress);
      point->SetChannelProperties("MDF", dialog.GetPathName(), 1, 0);
      VhCKinetraProgressBarManager::DisconnectProgressActivity(kLoadProgress);
      // Sent after the file has been set, so that the information text is read from the point in
      // its new configuration.
      NotifyDataPointChanged(point->GetConfigurationInfoText(0));
    }
    return 1;
  }
  // Any other source: a sheet with its own settings page only.
  ShowDataPointSheet(this, point);
  return 1;
}
