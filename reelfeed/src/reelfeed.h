// The motion data file point ("File"): opens a ".mdf" motion data file into its frame buffer, so
// that the visualisation replays it like any buffered source, and writes the frames it is given
// into a new ".mdf" file. The layout of the files is mdf_format.h.
//
// Reading:  SetChannelProperties("MDF", path, 1, 0) loads the whole file before it returns.
// Writing:  SetChannelProperties("MDF", path, (frames % 65536) * 65536 + 2, 0), the names, time
//           stamp support and track safety (in any order before OpenConnection), OpenConnection,
//           one SetSimulationData per frame, CloseConnection (which puts the file in place).
// Problems are reported only through the point's message stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feedcore/stream_source_point.h"
#include "kt/ui/dialog.h"
#include "mdf_format.h"

namespace Reelfeed {

// Message ids of the file point (texts in the host's catalogue): parameters path and reason.
inline constexpr std::int32_t kMessageCannotRead = 620;
inline constexpr std::int32_t kMessageCannotWrite = 621;
// Read, with a remark (time stamps that go backwards): a warning.
inline constexpr std::int32_t kMessageReadWithRemark = 622;
// The question before a file whose samples take many times its size in memory is loaded:
// parameters path and what it would take.
inline constexpr std::int32_t kMessageLoadLargeSamples = 623;
// A file is loaded without asking while its samples take at most this many times its size in
// memory (poses and instrument values take about as much as on disk; "no data" samples, one
// byte on disk, take a whole sample each).
inline constexpr std::uint64_t kMemoryPerFileByteUnasked = 4;
// Samples of at most this many bytes are loaded without asking, whatever their multiple.
inline constexpr std::uint64_t kSampleBytesUnasked = std::uint64_t{16} << 20;

// The host setting that limits the memory a motion data file's frames may take, in MB; 0 or
// missing: half of the physical memory.
inline constexpr const char* kMotionDataLimitSetting = "Kinetra.MotionDataMemoryLimitMB";
// The limit in bytes as the host's settings give it now.
std::uint64_t MotionDataMemoryLimit();

// Low half of the channel mode.
inline constexpr std::uint32_t kModeRead = 1;
inline constexpr std::uint32_t kModeWrite = 2;

// A bulk source and a sink on the defaults of VhCStreamSourcePoint for everything else (version 1,
// no notifications, nothing to do on activation, no own time stamps, no parameters).
class VhCReelfeed : public SimulationDataPoints::VhCStreamSourcePoint {
 public:
  using TRACK_SAFETY = SimulationDataPoints::TRACK_SAFETY;
  using VhCSimulationDataFrame = SimulationDataPoints::VhCSimulationDataFrame;

  VhCReelfeed();
  ~VhCReelfeed() override;

  void CloseConnection() override;
  int OpenConnection() override;
  std::string GetType() override { return stream_.empty() ? std::string() : "MDF"; }
  std::string GetStream() override { return stream_; }
  std::int32_t GetCommunicationMode() override { return static_cast<std::int32_t>(mode_); }
  int SetChannelProperties(const std::string& type, const std::string& stream,
                           std::int32_t mode, std::uint32_t reserved) override;
  int CheckConsistency() override { return stream_.empty() ? 0 : 1; }
  int IsSource() override;
  int IsSink() override { return mode_ == kModeWrite ? 1 : 0; }
  int CanBeSink() override { return 1; }
  int IsStreamSource() override { return 0; }
  int IsBulkSource() override { return 1; }
  int GetBodies(std::string* names, int refresh) override;
  std::int32_t GetTypes(StringList* types) override;
  int StreamToBuffer() override;
  int SetSimulationData(SimulationDataPoints::VhCSimulationDataTracker& frames) override;
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override;
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }
  int getInstrumentNames(StringList& names, bool refresh) override;
  int getInstrumentUnits(StringList& units, bool refresh) override;
  void setBodyNames(const StringList& names) override { header_.body_names = names; }
  void setInstrumentNames(const StringList& names) override { header_.instrument_names = names; }
  void setInstrumentUnits(const StringList& units) override { header_.instrument_units = units; }
  TRACK_SAFETY IsTrackSafe(std::uint32_t& reason) override;
  // Kept for the next write, whether given before or after SetChannelProperties.
  void SetTrackSafety(TRACK_SAFETY safety) override { header_.track_safety = safety; }
  void Reset() override;

  // Loads a file into the buffer and makes it the point's stream; 1 when it was read (a refused
  // or cancelled file leaves stream and buffer as they were and puts the reason on the message
  // stack). The file is read in one pass under a progress activity whose Cancel stops it; a file
  // whose frames would need more memory than the limit is refused before they are made.
  int LoadFile(const std::string& path);

 private:
  void Report(std::int32_t id, const std::string& reason);

  std::string stream_;
  std::uint32_t mode_ = 0;
  bool loaded_ = false;
  bool write_failed_ = false;
  bool played_ = false;
  MdfHeader header_;
  std::unique_ptr<MdfWriter> writer_;
};

}  // namespace Reelfeed
