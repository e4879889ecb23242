// The network data point: receives a running simulation over UDP. It keeps the three ports and
// the network card address of the host's network settings, owns one network channel (control
// link, link state machine, animation receiver), fills its frame buffer from the receiver and
// tells the host main window when bodies change and when an animation starts or stops.
#pragma once

#include <memory>
#include <string>

#include "channel_network.h"
#include "feedcore/stream_source_point.h"

namespace Wirefeed {

// The point sends the host main window the component's commands ids::cmd::kBodiesChanged,
// kStartSimulation and kStopSimulation (scenorama/ids.h).
// Window class of the host main window.
inline constexpr const char* kHostMainWindowClass = "Varnholt_Kinetra_WndClass";
// Most frames one GetSimulationData call takes from the socket.
inline constexpr int kMaxFramesPerCall = 16;
// Message id (source "Simulation Data Points") of a point whose sockets could not be started.
inline constexpr std::int32_t kMessageSocketsFailed = 100;
// Message id of a start that no simulation answered (or that the simulation refused).
inline constexpr std::int32_t kMessageNoSimulation = 101;

// Starts the sockets of a network point: 1 when this process can open IPv4 UDP sockets, else 0
// with the reason in *error. Tests replace it (nullptr restores the real one).
using VhTSocketsStartup = int (*)(std::string* error);
void SetSocketsStartup(VhTSocketsStartup startup);

class VhCWirefeed : public SimulationDataPoints::VhCStreamSourcePoint {
 public:
  using TRACK_SAFETY = SimulationDataPoints::TRACK_SAFETY;
  using VhCSimulationDataFrame = SimulationDataPoints::VhCSimulationDataFrame;

  explicit VhCWirefeed(const std::string& name = "Network");
  ~VhCWirefeed() override;

  void CloseConnection() override;
  int OpenConnection() override;
  std::int32_t GetVersion() override { return 4; }
  std::string GetType() override;
  std::string GetStream() override;
  std::int32_t GetCommunicationMode() override { return 1; }
  int CheckConsistency() override;
  int IsSource() override;
  int IsStreamSource() override { return IsSource(); }
  int GetBodies(std::string* names, int refresh) override;
  std::int32_t GetTypes(StringList* types) override;
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override;
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override;
  int getInstrumentNames(StringList& names, bool refresh) override;
  int getInstrumentUnits(StringList& units, bool refresh) override;
  TRACK_SAFETY IsTrackSafe(std::uint32_t& reason) override;
  void SetTrackSafety(TRACK_SAFETY safety) override;
  void Reset() override {}
  // Reads ports and card address from the host's network settings and rebuilds the control
  // link. 0 when a port reads as 0.
  virtual int ReadInitialSettings();

  // The settings page's OK: ReadInitialSettings, then the channel rebuilds its control link. A
  // point without channel (its sockets could not be started) tries to start them again first.
  int ChangeSetup();
  // Whether the point has its channel; without it every link operation returns 0 or null.
  bool HasChannel() const { return channel_ != nullptr; }
  // Why the sockets could not be started (empty while the point has its channel).
  const std::string& GetSocketsError() const { return sockets_error_; }
  void ClearFrameBuffer() { ResetFrameBuffer(); }

  void NotifiedBodiesChanged();
  void NotifiedStartAnimation();
  void NotifiedStopAnimation();

  // Every IPv4 address of this host as dotted text, and "127.0.0.1". 0 and the list unchanged
  // when the host's addresses cannot be listed.
  static int GetIpAddresses(StringList* list);

  // For the channel.
  void ResetFrameBufferForChannel() { ResetFrameBuffer(); }
  // A user stop ends the stream: the complete frames still queued or in the socket go into the
  // buffer (within about 25 ms), and the stream's losses are counted up to here.
  void TakeFramesLeft();
  VhCChannelNetwork* GetChannel() const { return channel_.get(); }
  int GetPort(int index) const { return ports_[index]; }
  const std::string& GetIpAddressText() const { return ip_text_; }

 protected:
  // SDP_PARAMETER_DATA_WAITING: whether the last GetSimulationData call left data waiting;
  // -1 for any other selector.
  int getSDPSpecificParameter(SimulationDataPoints::VhTSDPParameterType type, void* value) override;
  int StartStreaming();
  void StopStreaming();

 private:
  void NotifyHost(int command);
  // Starts the sockets and creates the channel; false (with the reason reported) when the
  // sockets cannot be started.
  bool CreateChannel();
  // Tells the host's message service why the point has no channel.
  void ReportNoSockets();
  // Tells the user why the last start of the channel failed (its message), when it did.
  void ReportStartFailure();

  int ports_[3] = {0, 0, 0};
  std::unique_ptr<VhCChannelNetwork> channel_;
  std::string ip_text_;
  std::string sockets_error_;
  bool data_waiting_ = false;  // the last GetSimulationData call left data waiting
};

}  // namespace Wirefeed
