#include "reelfeed.h"

#include "feedcore/simulation_data_tracker.h"

namespace Reelfeed {

using SimulationDataPoints::VhCSimulationDataTracker;

VhCReelfeed::VhCReelfeed() : VhCSimulationDataPoint("File", "File") {}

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

int VhCReelfeed::LoadFile(const std::string& path) {
  MdfHeader header;
  std::string error;
  // Checked first, so that a refused file never leaves a partial buffer: the point keeps its
  // file and frames.
  if (!ReadMdfFile(path, header, {}, error)) {
    OnMessage(kMessageCannotRead, Severity::Severity_Error, path, error);
    return 0;
  }
  stream_ = path;
  mode_ = kModeRead;
  ResetFrameBuffer();
  auto* buffer = GetFrameBuffer();
  bool complete = true;
  const bool read = ReadMdfFile(
      path, header,
      [&](std::unique_ptr<VhCSimulationDataFrame> frame) {
        std::uint32_t id = 0;
        const std::uint32_t track = frame->GetTrackID();
        VhCSimulationDataFrame* raw = frame.get();
        if (buffer == nullptr || buffer->Append(std::move(frame), id) == 0) {
          complete = false;
          return;
        }
        raw->SetTrackID(track);
      },
      error);
  if (!read || !complete || buffer == nullptr) {
    ResetFrameBuffer();  // the file changed under us: nothing half-read stays
    loaded_ = false;
    Report(kMessageCannotRead, read ? "the frames cannot be stored" : error);
    return 0;
  }
  buffer->SetTrackSafety(header.track_safety);
  buffer->SetTimestampSupport(header.timestamps ? 1 : 0);
  if (buffer->GetCount() > 0) buffer->SetRecent(1);
  header_ = std::move(header);
  loaded_ = true;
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
  VhCSimulationDataPoint::Reset();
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
