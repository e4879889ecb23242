// The abstract simulation data point: one pluggable source (or sink) of simulation frames.
//
// A data point plug-in is a shared library that exports, by name and with C linkage,
//
//   extern "C" SimulationDataPoints::VhCSimulationDataPoint* DllCreateSimulationDataPointFactory();
//
// which returns a new point that the caller owns and deletes through the virtual destructor.
// The visualisation component loads the library by module name, calls the factory once, calls
// InitializeMessageHandler with the plug-in's kind number and keeps the library loaded until
// shutdown. From then on it talks to the point only through the virtual operations below and
// the non-virtual buffer wrappers, which tolerate a missing or empty buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/message_handler.h"
#include "feedcore/simulation_data.h"
#include "feedcore/simulation_data_frame.h"
#include "feedcore/simulation_data_frames.h"
#include "feedcore/simulation_data_point_helper.h"

namespace kt::ui {
class PropertyPage;  // the headless UI layer's property page
}

namespace SimulationDataPoints {

class VhCSimulationDataPoint;
class VhCSimulationDataTracker;

// Result of HandleNotification; the values belong to the plug-ins (the network point gives 0).
enum VHPOINT_StateEnum : std::int32_t { VHPOINT_STATE_NONE = 0 };
// Selector of getParameter; the values belong to the plug-ins, except these, which any plug-in
// may answer (a plug-in that does not know one answers -1):
// - SDP_PARAMETER_DATA_WAITING (value: int*): 1 when the last GetSimulationData call left
//   complete frames (or datagrams it had no time for) waiting, so that the next data step can
//   follow at once instead of after the next drawn frame; else 0.
enum VhTSDPParameterType : std::int32_t { SDP_PARAMETER_NONE = 0, SDP_PARAMETER_DATA_WAITING = 1 };

// A window handle of the UI layer (0 = none).
using VhTWindowHandle = std::uint32_t;

// The factory every data point plug-in exports.
using VhTCreateSimulationDataPointFactory = VhCSimulationDataPoint* (*)();
inline constexpr const char* kSimulationDataPointFactoryName =
    "DllCreateSimulationDataPointFactory";

class VhCSimulationDataPoint {
 public:
  using Severity = VhCSimulationDataPointsMessageHandler::Severity;
  using MessagePtr = VhCSimulationDataPointsMessageHandler::MessagePtr;
  using StringList = std::vector<std::string>;

  // A new unlimited frame buffer (repeat on); the caption is the name when empty.
  VhCSimulationDataPoint(const std::string& name, const std::string& caption);
  VhCSimulationDataPoint(const VhCSimulationDataPoint&) = delete;
  VhCSimulationDataPoint& operator=(const VhCSimulationDataPoint&) = delete;

  // ---- virtual operations, in their fixed order
  // 1. Empties and deletes the frame buffer.
  virtual ~VhCSimulationDataPoint();
  // 2. Stop delivering data.
  virtual void CloseConnection() = 0;
  // 3. Start delivering data; 1 ok, 0 not started.
  virtual int OpenConnection() = 0;
  // 4. Interface version of the plug-in.
  virtual std::int32_t GetVersion() = 0;
  // 5. Channel type text; with a non-empty stream the point counts as configured.
  virtual std::string GetType() = 0;
  // 6. Stream text: a file path or a connection name.
  virtual std::string GetStream() = 0;
  // 7.
  virtual std::int32_t GetCommunicationMode() = 0;
  // 8. Configure type, stream and mode.
  virtual int SetChannelProperties(const std::string& type, const std::string& stream,
                                   std::int32_t mode, std::uint32_t reserved) = 0;
  // 9. 1 when ready to run.
  virtual int CheckConsistency() = 0;
  // 10-15. Source and sink capabilities.
  virtual int IsSource() = 0;
  virtual int IsSink() = 0;
  virtual int CanBeSource() = 0;
  virtual int CanBeSink() = 0;
  virtual int IsStreamSource() = 0;
  virtual int IsBulkSource() = 0;
  // 16. '|'-joined body names; refresh asks the source again.
  virtual int GetBodies(std::string* names, int refresh) = 0;
  // 17. The point's type names.
  virtual std::int32_t GetTypes(StringList* types) = 0;
  // 18. A bulk or stream source fills its buffer; non-zero: take the recent frame.
  virtual int StreamToBuffer() = 0;
  // 19. The buffer's limit (GetSize); 0 without buffer.
  virtual int GetFrameBufferSize(std::uint32_t& n);
  // 20-21. The buffer's cursor steps; null without buffer.
  virtual VhCSimulationDataFrame* GetNext(std::uint32_t& id, int* ranOff);
  virtual VhCSimulationDataFrame* GetPrevious(std::uint32_t& id, int* ranOff);
  // 22. Sink side: receives the current frame list.
  virtual int SetSimulationData(VhCSimulationDataTracker& frames) = 0;
  // 23. Source side: the newest frame delivered by this call, or null.
  virtual VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) = 0;
  // 24.
  virtual VHPOINT_StateEnum HandleNotification(std::int32_t a, std::uint32_t b, std::int32_t c) = 0;
  // 25. A new settings page for the host's customise sheet; the caller owns it.
  virtual std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() = 0;
  // 26-27.
  virtual bool activateSimulationDataPoint() = 0;
  virtual bool deactivateSimulationDataPoint() = 0;
  // 28-29. Instrument names and units; refresh asks the source again.
  virtual int getInstrumentNames(StringList& names, bool refresh) = 0;
  virtual int getInstrumentUnits(StringList& units, bool refresh) = 0;
  // 30. Forwards to getSDPSpecificParameter.
  virtual int getParameter(VhTSDPParameterType type, void* value);
  // 31-33.
  virtual void setBodyNames(const StringList& names) = 0;
  virtual void setInstrumentNames(const StringList& names) = 0;
  virtual void setInstrumentUnits(const StringList& units) = 0;
  // 34. Non-zero: the router stamps the frames with its own clock (SetSimulationTime).
  virtual int NeedWindowsTimeStamp() = 0;
  // 35. TRACK_NOT_SAFE makes the router ignore the frames' time stamps.
  virtual TRACK_SAFETY IsTrackSafe(std::uint32_t& reason) = 0;
  // 36.
  virtual void SetTrackSafety(TRACK_SAFETY safety) = 0;
  // 37. Empties the buffer (the creation time is not retaken).
  virtual void Reset();
  // 38-39. Number of frames a bulk or stream source may put into the buffer at once, bounded
  // by the maximum number of simulation frames of the buffer settings.
  virtual void SetStreamToBufferSize(std::uint32_t n);
  virtual std::uint32_t GetStreamToBufferSize();
  // 40-41. The process-wide message handler.
  virtual void InitializeMessageHandler(std::int32_t kind);
  virtual void DestroyMessageHandler();

 protected:
  // 42.
  virtual int getSDPSpecificParameter(VhTSDPParameterType type, void* value) = 0;

 public:
  // ---- set-up
  const std::string& GetName() const { return name_; }
  const std::string& GetGuiCaption() const { return gui_caption_; }
  void SetNotificationTarget(VhTWindowHandle window) { notification_window_ = window; }
  VhTWindowHandle GetNotificationTarget() const { return notification_window_; }
  void SetSimulationTime(double t) { simulation_time_ = t; }
  double GetSimulationTime() const { return simulation_time_; }
  void SetInitialStreamMode(int mode) { initial_stream_mode_ = mode; }
  int GetInitialStreamMode() const { return initial_stream_mode_; }
  void SetProgressBarActivityID(std::int32_t id) { progress_bar_activity_id_ = id; }
  std::int32_t GetProgressBarActivityID() const { return progress_bar_activity_id_; }

  // ---- buffer wrappers (neutral results without a buffer)
  VhCSimulationDataFrame* GetRecent(std::uint32_t& id);
  int SetRecent(std::uint32_t n);
  int GetBufferedFrames(std::uint32_t& n);
  std::uint32_t GetFrameBufferSizeEx();
  std::uint32_t GetRequestedFrameBufferSize();
  void SetFrameBufferSize(std::uint32_t n);
  void SetTimestampSupport(int on);
  int GetTimestampsSupported();
  // The buffer's frame for time t (wrap on).
  VhCSimulationDataFrame* GetAtTime(double t);
  int PrepareBufferForTimeSyncReplay(int repeat, std::uint32_t start);
  // The buffer's creation time "hh:mm"; empty without buffer.
  std::string GetFrameBufferTime();
  TRACK_SAFETY GetFrameBufferTrackSafety();
  int GetTimeStampOfCurrentElement(double& t);
  int SetFrameBufferRepeat(int repeat);
  // id := 0, then the buffer's step with wrap on; null (and 0 flags) for an empty buffer.
  VhCSimulationDataFrame* Rewind(double now, double speed, double dt, std::uint32_t& id,
                                 int& atStart);
  VhCSimulationDataFrame* FastForward(double now, double speed, double dt, std::uint32_t& id,
                                      int& atEnd);
  // t := 0; 0 without frames; else the buffer's latest time and 1.
  int GetFrameBufferLatestTime(double& t);
  // t := 0; 0 without frames or without usable time stamps; else the earliest time and 1.
  int GetFrameBufferEarliestTime(double& t);
  // Hands the buffer to the caller and installs a new, empty, unlimited one (repeat on).
  std::unique_ptr<VhCSimulationDataFrames> RelinquishFrameBuffer();
  // A deep copy of the buffer for the caller; null without buffer.
  std::unique_ptr<VhCSimulationDataFrames> CopySimulationFrameBuffer();
  // A copy of the buffer whose frames share their samples with the point's frames: nothing of
  // the samples is copied (VhCSimulationDataFrames::ShareFramesOf), so a long recording is
  // handed on at once and without a second copy in memory. Null without buffer.
  std::unique_ptr<VhCSimulationDataFrames> ShareSimulationFrameBuffer();
  // The buffer's version (VhCSimulationDataFrames::GetVersion); 0 without buffer.
  std::uint64_t GetFrameBufferVersion() const {
    return frame_buffer_ ? frame_buffer_->GetVersion() : 0;
  }

  // ---- messages (through the process-wide handler)
  void ResetMessageStack();
  // The collected messages (null when none); the stack is emptied.
  MessagePtr GetMessageStack();
  void OnMessage(std::int32_t id, Severity severity, const std::string& text,
                 const std::string& parameter);
  // Asks the user a Yes/No question at once (not collected): the answer, 6 for Yes; 0 when it
  // could not be asked.
  std::int32_t AskQuestion(std::int32_t id, const std::string& text, const std::string& parameter);

  // ---- configuration info text: "caption : type : stream"
  static std::string GenerateConfigurationInfoText(const std::string& caption,
                                                   const std::string& type,
                                                   const std::string& stream);
  static int ExtractConfigurationInfoText(const std::string& text, std::string* caption,
                                          std::string* type, std::string* stream);
  // Caption, type and stream; unless full, a non-empty stream is cut to its file name.
  std::string GetConfigurationInfoText(int full);

 protected:
  // ---- for plug-ins
  // The buffer's ResetBuffer, then a new creation time.
  void ResetFrameBuffer();
  VhTFrameHandle GetNewFrameObject(std::uint32_t& id, int& appendable, int* lastSlot);
  VhCSimulationDataFrame* GetQueuedFrameObject(int* lastSlot);
  int Append(VhTFrameHandle&& frame, std::uint32_t& id);
  void SetReserveFrame(const VhCSimulationDataFrame& frame);
  // 1 without buffer.
  int IsFrameBufferAtLimit();
  // The buffer's frame at the simulation time (wrap on).
  VhCSimulationDataFrame* GetBufferedFrameAtSimulationTime();
  // The buffer itself (null when there is none).
  VhCSimulationDataFrames* GetFrameBuffer() { return frame_buffer_.get(); }

 private:
  void CreateSimulationDataPoint();

  VhTWindowHandle notification_window_ = 0;
  double simulation_time_ = 0.0;
  std::unique_ptr<VhCSimulationDataFrames> frame_buffer_;
  std::string name_;
  std::string gui_caption_;
  int initial_stream_mode_ = 1;
  std::uint32_t stream_to_buffer_size_ = 0;
  std::int32_t progress_bar_activity_id_ = 0;
};

// The base of a data point's transport object.
class VhCChannel {
 public:
  explicit VhCChannel(const std::string& type = "Display", VhCSimulationDataPoint* point = nullptr);
  virtual ~VhCChannel();

  // The stored type name.
  virtual std::string GetType();
  virtual std::string GetStream() = 0;
  virtual int CanBeSource() = 0;
  virtual int SetStream(const std::string& stream) = 0;
  virtual int CheckConsistency() = 0;
  virtual int IsSink() = 0;
  virtual int IsSource() = 0;
  virtual void CloseConnection() = 0;
  virtual int OpenConnection() = 0;
  virtual int GetBodies(std::string* names) = 0;
  // Fills the given frame; 1 when filled.
  virtual int GetSimulationData(VhCSimulationDataFrame* frame) = 0;
  virtual int SetSimulationData(VhCSimulationDataTracker& frames) = 0;
  virtual int HandleNotification(std::int32_t a, std::uint32_t b, std::int32_t c) = 0;

  std::uint32_t GetNumberOfBodies() const { return number_of_bodies_; }
  void SetSimulationDataPoint(VhCSimulationDataPoint* point) { data_point_ = point; }

 protected:
  VhCSimulationDataPoint* GetSimulationDataPoint() const { return data_point_; }
  void SetNumberOfBodies(std::uint32_t n) { number_of_bodies_ = n; }

 private:
  std::uint32_t number_of_bodies_ = 0;
  VhCSimulationDataPoint* data_point_ = nullptr;  // the owning point, not owned
  int reserved_ = 0;
  std::string type_name_;
};

}  // namespace SimulationDataPoints

// The export of every data point plug-in (defined by the plug-in, not by this library).
extern "C" SimulationDataPoints::VhCSimulationDataPoint* DllCreateSimulationDataPointFactory();
