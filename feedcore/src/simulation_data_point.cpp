/*
 * Forwards a data point's calls to the frame buffer it owns and to the message handler, and keeps
 * the stream buffer size in the settings store. Construction creates the buffer and then gives it
 * its starting state. Apart from RelinquishFrameBuffer, which installs a new buffer itself, the
 * methods that use the buffer test the pointer first and fall back to a fixed result without one.
 * Messages bypass the buffer and go through Handler(). Caption, type and stream are joined into
 * one text and split again by two functions that must agree on separator and placeholders.
 */
#include "feedcore/simulation_data_point.h"

#include <algorithm>
#include <new>

#include "feedcore/settings_accessor.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"

namespace SimulationDataPoints {

namespace {

// Turns a null instance into std::bad_alloc, so the message methods below can call through the
// reference without a test of their own. Their callers must therefore expect that exception.
VhCSimulationDataPointsMessageHandler& Handler() {
  VhCSimulationDataPointsMessageHandler* handler =
      VhCSimulationDataPointsMessageHandler::Instance();
  if (handler == nullptr) throw std::bad_alloc();
  return *handler;
}

// Three characters long, spaces included. ExtractConfigurationInfoText takes its offsets from this
// length, so texts already stored with another separator would no longer split.
constexpr const char* kSeparator = " : ";

}  // namespace

// An empty caption falls back to the name, so the info text has a caption whenever the point has a
// name. The buffer exists before the body runs, which lets CreateSimulationDataPoint configure it.
VhCSimulationDataPoint::VhCSimulationDataPoint(const std::string& name, const std::string& caption)
    : frame_buffer_(std::make_unique<VhCSimulationDataFrames>(0)),
      name_(name),
      gui_caption_(caption.empty() ? name : caption) {
  CreateSimulationDataPoint();
}

// Restores the starting state: buffer reset with its time taken anew, stream mode 1, repeat on and
// no progress activity.
void VhCSimulationDataPoint::CreateSimulationDataPoint() {
  ResetFrameBuffer();
  initial_stream_mode_ = 1;
  if (frame_buffer_) frame_buffer_->SetRepeat(1);
  progress_bar_activity_id_ = 0;
}

VhCSimulationDataPoint::~VhCSimulationDataPoint() {
  if (frame_buffer_) frame_buffer_->ResetBuffer();
  frame_buffer_.reset();
}

// ---- virtual operations with a base body

int VhCSimulationDataPoint::GetFrameBufferSize(std::uint32_t& n) {
  return frame_buffer_ ? frame_buffer_->GetSize(n) : 0;
}

// id and ranOff are written by the buffer alone; without one they keep what the caller put in, so
// test the returned pointer before using them.
VhCSimulationDataFrame* VhCSimulationDataPoint::GetNext(std::uint32_t& id, int* ranOff) {
  return frame_buffer_ ? frame_buffer_->GetNext(id, ranOff) : nullptr;
}

VhCSimulationDataFrame* VhCSimulationDataPoint::GetPrevious(std::uint32_t& id, int* ranOff) {
  return frame_buffer_ ? frame_buffer_->GetPrevious(id, ranOff) : nullptr;
}

int VhCSimulationDataPoint::getParameter(VhTSDPParameterType type, void* value) {
  return getSDPSpecificParameter(type, value);
}

// Unlike ResetFrameBuffer, this does not take a new buffer time.
void VhCSimulationDataPoint::Reset() {
  if (frame_buffer_) frame_buffer_->ResetBuffer();
}

void VhCSimulationDataPoint::SetStreamToBufferSize(std::uint32_t n) {
  std::uint32_t max_track_frames = 0;
  std::uint32_t max_simulation_frames = 0;
  VhCSimulationDataPointsSettingsAccessor::ReadMaxSimulationAndTrackFramesFromUDO(
      max_track_frames, max_simulation_frames);
  // A size above the limit is dropped without notice, and neither the member nor the stored
  // setting changes. With a limit of 100, 100 is accepted and 101 ignored. Both limits start at 0,
  // so if the read leaves them alone only n = 0 passes.
  if (n <= max_simulation_frames) {
    stream_to_buffer_size_ = n;
    VhCSimulationDataPointsSettingsAccessor::WriteStreamBufferSizeToUDO(n);
  }
}

std::uint32_t VhCSimulationDataPoint::GetStreamToBufferSize() {
  std::uint32_t max_track_frames = 0;
  std::uint32_t max_simulation_frames = 0;
  std::uint32_t stream_buffer_size = 0;
  VhCSimulationDataPointsSettingsAccessor::ReadMaxSimulationAndTrackFramesFromUDO(
      max_track_frames, max_simulation_frames);
  VhCSimulationDataPointsSettingsAccessor::ReadStreamBufferSizeFromUDO(stream_buffer_size);
  // The stored setting is read afresh instead of stream_to_buffer_size_, and the limit is applied
  // again because it may have dropped since the size was written. A stored 500 under a limit of
  // 300 yields 300.
  return std::min(max_simulation_frames, stream_buffer_size);
}

void VhCSimulationDataPoint::InitializeMessageHandler(std::int32_t kind) {
  Handler().Init(kind, name_);
}

void VhCSimulationDataPoint::DestroyMessageHandler() { Handler().Destroy(); }

// ---- buffer wrappers

VhCSimulationDataFrame* VhCSimulationDataPoint::GetRecent(std::uint32_t& id) {
  return frame_buffer_ ? frame_buffer_->GetRecent(id) : nullptr;
}

int VhCSimulationDataPoint::SetRecent(std::uint32_t n) {
  return frame_buffer_ ? frame_buffer_->SetRecent(n) : 0;
}

int VhCSimulationDataPoint::GetBufferedFrames(std::uint32_t& n) {
  return frame_buffer_ ? frame_buffer_->GetFrames(n) : 0;
}

std::uint32_t VhCSimulationDataPoint::GetFrameBufferSizeEx() {
  return frame_buffer_ ? frame_buffer_->GetCount() : 0;
}

std::uint32_t VhCSimulationDataPoint::GetRequestedFrameBufferSize() {
  return frame_buffer_ ? frame_buffer_->GetRequestedSize() : 0;
}

void VhCSimulationDataPoint::SetFrameBufferSize(std::uint32_t n) {
  if (frame_buffer_) frame_buffer_->SetSize(n);
}

void VhCSimulationDataPoint::SetTimestampSupport(int on) {
  if (frame_buffer_) frame_buffer_->SetTimestampSupport(on);
}

int VhCSimulationDataPoint::GetTimestampsSupported() {
  return frame_buffer_ ? frame_buffer_->GetTimestampsSupported() : 0;
}

VhCSimulationDataFrame* VhCSimulationDataPoint::GetAtTime(double t) {
  return frame_buffer_ ? frame_buffer_->GetAtTime(t, 1) : nullptr;
}

int VhCSimulationDataPoint::PrepareBufferForTimeSyncReplay(int repeat, std::uint32_t start) {
  return frame_buffer_ ? frame_buffer_->PrepareForTimeSyncReplay(repeat, start) : 0;
}

std::string VhCSimulationDataPoint::GetFrameBufferTime() {
  return frame_buffer_ ? frame_buffer_->GetTime() : std::string();
}

TRACK_SAFETY VhCSimulationDataPoint::GetFrameBufferTrackSafety() {
  // Without a buffer the answer is the cautious one, TRACK_NOT_SAFE.
  return frame_buffer_ ? frame_buffer_->GetTrackSafety() : TRACK_NOT_SAFE;
}

int VhCSimulationDataPoint::GetTimeStampOfCurrentElement(double& t) {
  return frame_buffer_ ? frame_buffer_->GetTimeStampOfCurrentElement(t) : 0;
}

// The result tells only whether there was a buffer to receive the setting.
int VhCSimulationDataPoint::SetFrameBufferRepeat(int repeat) {
  if (!frame_buffer_) return 0;
  frame_buffer_->SetRepeat(repeat);
  return 1;
}

VhCSimulationDataFrame* VhCSimulationDataPoint::Rewind(double now, double speed, double dt,
                                                       std::uint32_t& id, int& atStart) {
  // Both outputs are cleared before the early return, so an absent or empty buffer leaves id and
  // atStart at 0 rather than at stale values. FastForward does the same with atEnd.
  id = 0;
  atStart = 0;
  if (!frame_buffer_ || frame_buffer_->IsEmpty()) return nullptr;
  return frame_buffer_->Rewind(now, speed, dt, id, atStart, 1);
}

VhCSimulationDataFrame* VhCSimulationDataPoint::FastForward(double now, double speed, double dt,
                                                            std::uint32_t& id, int& atEnd) {
  id = 0;
  atEnd = 0;
  if (!frame_buffer_ || frame_buffer_->IsEmpty()) return nullptr;
  return frame_buffer_->FastForward(now, speed, dt, id, atEnd, 1);
}

// Callers must look at the result, not at t: 0.0 is what t holds on failure, but it can also be a
// real time.
int VhCSimulationDataPoint::GetFrameBufferLatestTime(double& t) {
  t = 0.0;
  if (!frame_buffer_ || frame_buffer_->IsEmpty()) return 0;
  t = frame_buffer_->ComputeLatestTime();
  return 1;
}

int VhCSimulationDataPoint::GetFrameBufferEarliestTime(double& t) {
  t = 0.0;
  if (!frame_buffer_ || frame_buffer_->IsEmpty()) return 0;
  // Stamps before 0 are times like others: only a buffer without usable stamps has none.
  if (frame_buffer_->GetTimestampsSupported() == 0) return 0;
  t = frame_buffer_->ComputeInitialTime();
  return 1;
}

// Ownership of the filled buffer passes to the caller while the point goes on with an empty one,
// so later calls still find a buffer. Of the settings only repeat is set again here; a size or
// timestamp setting made on the old buffer has to be repeated by the caller.
std::unique_ptr<VhCSimulationDataFrames> VhCSimulationDataPoint::RelinquishFrameBuffer() {
  std::unique_ptr<VhCSimulationDataFrames> old = std::move(frame_buffer_);
  frame_buffer_ = std::make_unique<VhCSimulationDataFrames>(0);
  frame_buffer_->SetRepeat(1);
  return old;
}

// Copy-constructs a second buffer that the caller owns; the point keeps its own.
// ShareSimulationFrameBuffer instead starts from a new buffer and lets it share the frames.
std::unique_ptr<VhCSimulationDataFrames> VhCSimulationDataPoint::CopySimulationFrameBuffer() {
  if (!frame_buffer_) return nullptr;
  return std::make_unique<VhCSimulationDataFrames>(*frame_buffer_);
}

std::unique_ptr<VhCSimulationDataFrames> VhCSimulationDataPoint::ShareSimulationFrameBuffer() {
  if (!frame_buffer_) return nullptr;
  auto shared = std::make_unique<VhCSimulationDataFrames>(0);
  shared->ShareFramesOf(*frame_buffer_);
  return shared;
}

// ---- for plug-ins

void VhCSimulationDataPoint::ResetFrameBuffer() {
  if (!frame_buffer_) return;
  frame_buffer_->ResetBuffer();
  // The time is taken after the reset, so it belongs to the emptied buffer.
  frame_buffer_->TakeTime();
}

VhTFrameHandle VhCSimulationDataPoint::GetNewFrameObject(std::uint32_t& id, int& appendable,
                                                         int* lastSlot) {
  // Without a buffer the caller gets an empty handle and appendable = 0, while id is left
  // unwritten. lastSlot is optional and may be null.
  if (!frame_buffer_) {
    appendable = 0;
    if (lastSlot) *lastSlot = 0;
    return VhTFrameHandle();
  }
  return frame_buffer_->GetNewFrameObject(id, appendable, lastSlot);
}

VhCSimulationDataFrame* VhCSimulationDataPoint::GetQueuedFrameObject(int* lastSlot) {
  return frame_buffer_ ? frame_buffer_->GetQueuedFrameObject(lastSlot) : nullptr;
}

int VhCSimulationDataPoint::Append(VhTFrameHandle&& frame, std::uint32_t& id) {
  // The handle is moved from only when a buffer exists. Otherwise the result is 0 and the caller
  // still holds its frame, because the parameter is merely a reference.
  return frame_buffer_ ? frame_buffer_->Append(std::move(frame), id) : 0;
}

void VhCSimulationDataPoint::SetReserveFrame(const VhCSimulationDataFrame& frame) {
  if (frame_buffer_) frame_buffer_->SetReserveFrame(frame);
}

int VhCSimulationDataPoint::IsFrameBufferAtLimit() {
  // No buffer counts as full, so a caller that fills until the limit stops at once.
  return frame_buffer_ ? frame_buffer_->IsAtLimit() : 1;
}

VhCSimulationDataFrame* VhCSimulationDataPoint::GetBufferedFrameAtSimulationTime() {
  return frame_buffer_ ? frame_buffer_->GetAtTime(simulation_time_, 1) : nullptr;
}

// ---- messages

void VhCSimulationDataPoint::ResetMessageStack() { Handler().ResetMessageStack(); }

VhCSimulationDataPoint::MessagePtr VhCSimulationDataPoint::GetMessageStack() {
  return Handler().GetMessageStack();
}

void VhCSimulationDataPoint::OnMessage(std::int32_t id, Severity severity, const std::string& text,
                                       const std::string& parameter) {
  Handler().OnMessage(id, severity, text, parameter);
}

std::int32_t VhCSimulationDataPoint::AskQuestion(std::int32_t id, const std::string& text,
                                                 const std::string& parameter) {
  return Handler().AskQuestion(id, text, parameter);
}

// ---- configuration info text

std::string VhCSimulationDataPoint::GenerateConfigurationInfoText(const std::string& caption,
                                                                  const std::string& type,
                                                                  const std::string& stream) {
  // An empty type or stream is written as a placeholder, which keeps three parts in the text.
  // "Cam", "File" and an empty stream give "Cam : File : <Stream>".
  return caption + kSeparator + (type.empty() ? std::string("<Type>") : type) + kSeparator +
         (stream.empty() ? std::string("<Stream>") : stream);
}

// Splits at the first two separators. "Cam : File : a.dat" has a = 3 and b = 10, so the type is
// the 4 characters from 6 and the stream starts at 13. The stream may itself contain a separator,
// caption and type may not. The result 1 says that both separators were found, not that each
// output was written.
int VhCSimulationDataPoint::ExtractConfigurationInfoText(const std::string& text,
                                                         std::string* caption, std::string* type,
                                                         std::string* stream) {
  if (text.empty()) return 0;
  const std::size_t sep = std::string(kSeparator).size();
  const std::size_t a = text.find(kSeparator);
  // The second separator is searched from two characters after the first (from 1 without one).
  const std::size_t b = text.find(kSeparator, a == std::string::npos ? 1 : a + 2);
  // A text that begins with the separator writes no output at all. One without a separator only
  // empties the caption.
  if (a != 0) {
    if (caption) *caption = a == std::string::npos ? std::string() : text.substr(0, a);
    // Demands at least one character of type between the separators; otherwise type and stream
    // keep their former values.
    if (a != std::string::npos && b != std::string::npos && b > a + sep) {
      std::string t = text.substr(a + sep, b - (a + sep));
      std::string s = text.substr(b + sep);
      // Placeholders are turned back into empty strings, in whatever letter case they come.
      if (kt::EqualsIgnoreCase(t, "<Type>")) t.clear();
      if (kt::EqualsIgnoreCase(s, "<Stream>")) s.clear();
      if (type) *type = t;
      if (stream) *stream = s;
    }
  }
  return (a != std::string::npos && b != std::string::npos) ? 1 : 0;
}

std::string VhCSimulationDataPoint::GetConfigurationInfoText(int full) {
  std::string stream = GetStream();
  // The short form keeps only the file name. An empty stream skips this step and reaches the text
  // as its placeholder.
  if (!full && !stream.empty()) stream = kt::FromStoredPath(stream).filename().string();
  return GenerateConfigurationInfoText(gui_caption_, GetType(), stream);
}

// ---- VhCChannel

VhCChannel::VhCChannel(const std::string& type, VhCSimulationDataPoint* point)
    : data_point_(point), type_name_(type) {}

VhCChannel::~VhCChannel() = default;

std::string VhCChannel::GetType() { return type_name_; }

}  // namespace SimulationDataPoints
