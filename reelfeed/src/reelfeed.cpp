#include "reelfeed.h"

#include <unistd.h>

#include "feedcore/simulation_data_tracker.h"
#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"
#include "kt/base/heap.h"
#include "kt/base/interrupt.h"
#include "kt/base/text.h"
#include "kt/host/interfaces.h"
#include "kt/host/service_lookup.h"
#include "kt/kernel/kernel.h"

namespace Reelfeed {

using kt::kernel::VhCKinetraProgressBarManager;
using SimulationDataPoints::VhCSimulationDataTracker;

namespace {
// The data path's load of a motion data file (the router connects it around the load).
constexpr std::int32_t kLoadActivity = 41;
// A load's progress in per cent.
constexpr std::int32_t kProgressSteps = 100;
// The answer Yes of a question.
constexpr std::int32_t kAnswerYes = 6;
}  // namespace

VhCReelfeed::VhCReelfeed() : VhCStreamSourcePoint("File", "File") {}

VhCReelfeed::~VhCReelfeed() {
  // A write that was never closed leaves no file behind.
  if (writer_) writer_->Abandon();
}

int VhCReelfeed::SetChannelProperties(const std::string&, const std::string& stream,
                                      std::int32_t mode, std::uint32_t) {
  // The mode word: the low half says read or write; the high half carries the writer's frame
  // count modulo 65536 and is not used (the file's own count is what is written).
  const std::uint32_t low = static_cast<std::uint32_t>(mode) & 0xFFFFu;
  if (writer_) {
    writer_->Abandon();
    writer_.reset();
  }
  if (stream.empty() || (low != kModeRead && low != kModeWrite)) {
    Report(low == kModeWrite ? kMessageCannotWrite : kMessageCannotRead,
           stream.empty() ? "no file was given" : "unknown channel mode");
    return 0;
  }
  write_failed_ = false;
  if (low == kModeWrite) {
    stream_ = stream;
    mode_ = low;
    return 1;
  }
  return LoadFile(stream);
}

std::uint64_t MotionDataMemoryLimit() {
  std::int32_t megabytes = 0;
  try {
    kt::com::ComPtr<IHostSettings> settings =
        kt::host::GetHostService<IHostSettings>(kt::host::SID_HostSettings);
    kt::com::Variant value;
    settings.Call(&IHostSettings::GetValue, std::string(kMotionDataLimitSetting), &value);
    megabytes = value.ToInt32(0);
  } catch (const kt::com::ComError&) {
    megabytes = 0;
  }
  if (megabytes > 0) return static_cast<std::uint64_t>(megabytes) << 20;
  // Half of the physical memory: the rest stays for the scene, its models and the host.
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return std::uint64_t{1} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

int VhCReelfeed::LoadFile(const std::string& path) {
  // The load is a progress activity of the host's frame with a Cancel: the one the point was
  // given, else the data path's load; one that nobody connected is connected for the load.
  const std::int32_t activity =
      GetProgressBarActivityID() != 0 ? GetProgressBarActivityID() : kLoadActivity;
  const bool connected_here =
      !VhCKinetraProgressBarManager::IsConnected(activity) &&
      VhCKinetraProgressBarManager::ConnectProgressActivity(activity, "Loading simulation data....",
                                                            "Loading simulation data....");
  VhCKinetraProgressBarManager::SetProgresStepCount(activity, kProgressSteps);
  std::int32_t shown = 0;
  MdfReadOptions options;
  options.memory_limit = MotionDataMemoryLimit();
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    const auto step =
        static_cast<std::int32_t>(total == 0 ? kProgressSteps : done * kProgressSteps / total);
    while (shown < step) {
      VhCKinetraProgressBarManager::StepProgressActivity(activity);
      ++shown;
    }
    return !VhCKinetraProgressBarManager::IsProgressActivityCancelled(activity);
  };
  options.confirm_multiple = kMemoryPerFileByteUnasked;
  options.confirm_above = kSampleBytesUnasked;
  options.confirm_memory = [&](std::uint64_t needed, std::uint64_t file_bytes) {
    const std::string what = kt::Format(
        "would take about %.1f MB of memory, %.0f times its %.1f MB on disk",
        static_cast<double>(needed) / 1048576.0,
        static_cast<double>(needed) / static_cast<double>(file_bytes),
        static_cast<double>(file_bytes) / 1048576.0);
    return AskQuestion(kMessageLoadLargeSamples, path, what) == kAnswerYes;
  };
  // The frames go into a buffer of their own and replace the point's only once the whole file
  // was read: a refused file leaves the point's file and frames as they were.
  SimulationDataPoints::VhCSimulationDataFrames staging;
  MdfBufferSink sink(staging);
  MdfHeader header;
  const MdfReadResult result = ReadMdfFile(path, header, &sink, options);
  if (connected_here) VhCKinetraProgressBarManager::DisconnectProgressActivity(activity);
  if (!result.Read() && result.outcome == MdfReadOutcome::kCancelled && kt::InterruptRequested()) {
    // Cancelled because the program ends (Ctrl+C, SIGTERM): the frames read so far are left to
    // the process's end. Freed here, frame by frame, they held the end for seconds.
    auto left = std::make_shared<SimulationDataPoints::VhCSimulationDataFrames>();
    left->TakeFramesFrom(staging);
    kt::KeepUntilExit(std::move(left));
  }
  if (!result.Read()) {
    // Stopped or declined by the user: a warning.
    const Severity severity = result.outcome == MdfReadOutcome::kCancelled ||
                                      result.outcome == MdfReadOutcome::kDeclined
                                  ? Severity::Severity_Warning
                                  : Severity::Severity_Error;
    OnMessage(kMessageCannotRead, severity, path, result.error);
    return 0;
  }
  stream_ = path;
  mode_ = kModeRead;
  auto* buffer = GetFrameBuffer();
  if (buffer == nullptr) {
    loaded_ = false;
    Report(kMessageCannotRead, "the frames cannot be stored");
    return 0;
  }
  buffer->TakeFramesFrom(staging);
  buffer->TakeTime();
  buffer->SetTrackSafety(header.track_safety);
  buffer->SetTimestampSupport(header.timestamps ? 1 : 0);
  if (buffer->GetCount() > 0) buffer->SetRecent(1);
  header_ = std::move(header);
  loaded_ = true;
  if (!result.warning.empty()) {
    OnMessage(kMessageReadWithRemark, Severity::Severity_Warning, path, result.warning);
  }
  return 1;
}

int VhCReelfeed::OpenConnection() {
  if (mode_ == kModeWrite) {
    MdfHeader header = header_;
    header.timestamps = GetTimestampsSupported() != 0;
    writer_ = std::make_unique<MdfWriter>();
    std::string error;
    if (!writer_->Open(stream_, header, error)) {
      writer_.reset();
      Report(kMessageCannotWrite, error);
      return 0;
    }
    write_failed_ = false;
    return 1;
  }
  if (mode_ == kModeRead) {
    std::uint32_t n = 0;
    // Replay from the oldest frame.
    if (GetBufferedFrames(n) != 0) {
      PrepareBufferForTimeSyncReplay(0, 0);
      played_ = false;
      return 1;
    }
    return 0;
  }
  return 0;
}

void VhCReelfeed::CloseConnection() {
  if (!writer_) return;
  std::string error;
  if (write_failed_) {
    writer_->Abandon();
  } else if (!writer_->Finish(error)) {
    Report(kMessageCannotWrite, error);
  }
  writer_.reset();
}

int VhCReelfeed::SetSimulationData(VhCSimulationDataTracker& frames) {
  if (!writer_ || write_failed_) return 0;
  for (VhCSimulationDataFrame* frame : frames) {
    if (frame == nullptr) continue;
    std::string error;
    if (!writer_->WriteFrame(*frame, error)) {
      write_failed_ = true;
      Report(kMessageCannotWrite, error);
      return 0;
    }
  }
  return 1;
}

SimulationDataPoints::VhCSimulationDataFrame* VhCReelfeed::GetSimulationData(std::uint32_t& id) {
  // Running from a file plays its frames one per call, oldest first.
  id = 0;
  if (mode_ != kModeRead || !loaded_) return nullptr;
  if (!played_) {
    played_ = true;
    return GetRecent(id);
  }
  return GetNext(id, nullptr);
}

int VhCReelfeed::IsSource() {
  std::uint32_t n = 0;
  return (mode_ == kModeRead && loaded_ && GetBufferedFrames(n) != 0) ? 1 : 0;
}

int VhCReelfeed::GetBodies(std::string* names, int) {
  if (names == nullptr) return 0;
  names->clear();
  for (std::size_t i = 0; i < header_.body_names.size(); ++i) {
    if (i > 0) names->push_back('|');
    names->append(header_.body_names[i]);
  }
  return header_.body_names.empty() ? 0 : 1;
}

std::int32_t VhCReelfeed::GetTypes(StringList* types) {
  if (types == nullptr) return 0;
  types->assign(1, "MDF");
  return 1;
}

int VhCReelfeed::StreamToBuffer() {
  std::uint32_t n = 0;
  if (GetBufferedFrames(n) == 0 && mode_ == kModeRead && !stream_.empty()) LoadFile(stream_);
  return GetBufferedFrames(n) != 0 ? 1 : 0;
}

int VhCReelfeed::getInstrumentNames(StringList& names, bool) {
  names = header_.instrument_names;
  return names.empty() ? 0 : 1;
}

int VhCReelfeed::getInstrumentUnits(StringList& units, bool) {
  units = header_.instrument_units;
  units.resize(header_.instrument_names.size());
  return units.empty() ? 0 : 1;
}

SimulationDataPoints::TRACK_SAFETY VhCReelfeed::IsTrackSafe(std::uint32_t& reason) {
  reason = 0;
  return loaded_ ? GetFrameBufferTrackSafety() : header_.track_safety;
}

void VhCReelfeed::Reset() {
  VhCStreamSourcePoint::Reset();
  if (writer_) {
    writer_->Abandon();
    writer_.reset();
  }
  header_ = MdfHeader();
  stream_.clear();
  mode_ = 0;
  loaded_ = false;
  write_failed_ = false;
}

void VhCReelfeed::Report(std::int32_t id, const std::string& reason) {
  OnMessage(id, Severity::Severity_Error, stream_, reason);
}

}  // namespace Reelfeed

extern "C" __attribute__((visibility("default"))) SimulationDataPoints::VhCSimulationDataPoint*
DllCreateSimulationDataPointFactory() {
  return new Reelfeed::VhCReelfeed();
}
