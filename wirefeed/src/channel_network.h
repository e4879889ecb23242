// The network channel: the transport object of the network point. It holds the control link and
// the animation receiver and runs the link state machine that decides when the receiver exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "feedcore/simulation_data_point.h"
#include "sim_control_link.h"
#include "udp_broadcast_receiver.h"

namespace Wirefeed {

class VhCWirefeed;

enum VhELinkState : int { kLinkIdle = 0, kLinkRunning = 1, kLinkStreaming = 2 };

class VhCChannelNetwork : public SimulationDataPoints::VhCChannel {
 public:
  explicit VhCChannelNetwork(VhCWirefeed* point);
  ~VhCChannelNetwork() override;

  std::string GetType() override { return "UDP"; }
  std::string GetStream() override { return "Connection"; }
  int CanBeSource() override { return 1; }
  int SetStream(const std::string&) override { return 0; }
  int CheckConsistency() override { return receiver_ ? 1 : 0; }
  int IsSink() override { return 0; }
  int IsSource() override { return 1; }
  // The user-stop event.
  void CloseConnection() override;
  // The user-start event; 1 when the link ends in the running state.
  int OpenConnection() override;
  int GetBodies(std::string* names) override;
  int GetSimulationData(SimulationDataPoints::VhCSimulationDataFrame* frame) override;
  int SetSimulationData(SimulationDataPoints::VhCSimulationDataTracker&) override { return 0; }
  int HandleNotification(std::int32_t, std::uint32_t, std::int32_t) override { return 0; }

  int GetBodyNames(std::string& names);
  int GetInstrumentNames(std::vector<std::string>& names, bool refresh);
  int GetInstrumentUnits(std::vector<std::string>& units, bool refresh);
  // 1 when the link ends in the streaming state.
  int StartStreaming();
  void StopStreaming();
  // Reads and clears the receiver's time-base restart report; 0 without receiver.
  int GetAndClearRestart();

  // Settings at construction of the point: a new control link on the given ports and address.
  void ApplySettings(int port1, int port2, int port3, const std::string& ip_text);
  // Settings changed by the user: receiver and link are rebuilt; 1 on success.
  int ChangeSettings(int port1, int port2, int port3, const std::string& ip_text);

  // Events of the control link (replies that arrived unrequested).
  void OnConfigurationReceived();
  void OnStartReceived(int maneuver_supported);
  void OnStopReceived();

  // Why the last start (user start or start streaming) failed, for the user: a message id of
  // the point and its text; id 0 when it did not fail.
  struct Failure {
    std::int32_t id = 0;
    std::string text;
  };
  const Failure& GetLastFailure() const { return failure_; }

  int GetLinkState() const { return link_state_; }
  // Whether a start the simulation pushed opened the receiver and no start of the host's has
  // taken it over yet; the first call after the push takes it over (true once).
  bool TakePushedStart();
  int GetProtocolVersion() const { return protocol_version_; }
  int GetAnimationPort() const { return animation_port_; }
  VhCSimControlLink* GetControlLink() const { return control_link_.get(); }
  VhCUdpBroadcastReceiver* GetReceiver() const { return receiver_.get(); }

 private:
  // Track safety of a starting animation (1 with time stamps, 2 without).
  SimulationDataPoints::TRACK_SAFETY StartingTrackSafety() const;
  int OpenReceiver();
  void CloseReceiver();
  // The common part of the user-start and start-streaming transitions.
  bool StartFromIdle();
  bool CreateControlLink(int port2, int port3);
  void Fail(std::int32_t id, std::string text) { failure_ = {id, std::move(text)}; }

  VhCWirefeed* point_;  // the owning point
  int link_state_ = kLinkIdle;
  bool pushed_start_open_ = false;  // see TakePushedStart
  std::unique_ptr<VhCSimControlLink> control_link_;
  std::unique_ptr<VhCUdpBroadcastReceiver> receiver_;
  int animation_port_ = 0;
  std::string ip_text_;
  int protocol_version_ = 4;
  Failure failure_;
  std::string link_problem_;  // why the control link could not be opened
};

}  // namespace Wirefeed
