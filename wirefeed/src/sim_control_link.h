// The control link: the network point's side of the control protocol with a simulation. It sends
// the configuration, start and stop requests, waits for and reassembles the replies (protocol
// versions 1 to 4), keeps the simulation's body and instrument lists with their change states,
// and turns replies that arrive unrequested into events of the link state machine.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kt/base/io_watch.h"
#include "timeout_socket.h"

namespace Wirefeed {

class VhCChannelNetwork;

// Change state of one list.
enum VhEChangeState : int { kChangeNew = 0, kChangeChanged = 1, kChangeUnchanged = 2, kChangeEmpty = 3 };

// Called between polls while a request waits for its reply (the host repaints its main window
// there; tests run an in-process simulation step). Empty by default.
void SetReplyWaitPump(std::function<void()> pump);
// A monotonic time (kt::GetClock()) after which no request waits any longer for its reply, for a
// program that must end on time (0: no limit, the default). A request that reaches it fails as
// one that timed out.
void SetReplyWaitDeadline(double monotonic_seconds);

class VhCSimControlLink {
 public:
  // Parse results.
  static constexpr int kRejected = 1;
  static constexpr int kComplete = 2;
  static constexpr int kMore = 4;

  static constexpr int kMaxBodies = 500;
  static constexpr int kMaxInstruments = 300;
  static constexpr int kReplyBufferSize = 0x20000;
  // Seconds a request waits for each reply datagram.
  static constexpr double kReplyTimeout = 5.0;

  explicit VhCSimControlLink(VhCChannelNetwork* channel);
  ~VhCSimControlLink();
  VhCSimControlLink(const VhCSimControlLink&) = delete;
  VhCSimControlLink& operator=(const VhCSimControlLink&) = delete;

  // Binds the reply socket to reply_port (at ip_text, or any interface) and creates the request
  // socket for request_port. 0 when a socket cannot be created or bound.
  int Open(int request_port, int reply_port, const std::string& ip_text);

  int RequestConfiguration();
  int RequestStartAnimation();
  int RequestStopAnimation();

  int GetKnownBodyNames(std::string& names);
  int GetBodyNames(std::string& names);
  int GetInstrumentNames(std::vector<std::string>& names, int refresh);
  int GetInstrumentUnits(std::vector<std::string>& units, int refresh);
  int GetInstrumentTypes(std::vector<std::uint8_t>& types, int refresh);

  int NamesChanged() const { return bodies_changed_ || instruments_changed_; }
  int GetNumberOfBodies() const { return state_.number_of_bodies; }
  int GetManeuverSupported() const { return maneuver_supported_; }
  int GetProtocolVersion() const { return protocol_version_; }
  int GetTrackSafe() const { return track_safe_; }
  int GetBodiesChanged() const { return bodies_changed_; }
  int GetInstrumentsChanged() const { return instruments_changed_; }
  VhEChangeState GetBodyChangeState() const { return state_.body_state; }
  VhEChangeState GetNameChangeState() const { return state_.name_state; }
  VhEChangeState GetUnitChangeState() const { return state_.unit_state; }
  VhEChangeState GetTypeChangeState() const { return state_.type_state; }
  int IsBodyListValid() const { return state_.body_list_valid; }

  // Forgets the simulation's configuration (the current lists stay for comparison).
  void Reset();

  // True when the last request failed because no reply came in time (or the host ended the
  // wait); false after a request that succeeded or failed otherwise.
  bool LastRequestTimedOut() const { return timed_out_; }
  // Why the last request could not be sent at all (the system's reason, "Network is
  // unreachable"); empty when it was sent.
  const std::string& LastSendError() const { return send_error_; }
  // What a reply to the last request had beyond this receiver's limits (the configuration is
  // refused and not asked for again): sent is 0 when nothing was.
  struct TooLarge {
    const char* what = "";  // "bodies", "instruments"
    int sent = 0;           // how many the simulation's configuration has
    int limit = 0;          // the most this receiver takes
  };
  const TooLarge& LastTooLarge() const { return too_large_; }
  // Where requests go, for the user: "127.0.0.1 port 50001" or the broadcast.
  std::string DescribeRequestTarget() const;

  // The simulation's address (network order) once a valid reply came from it; 0 before.
  std::uint32_t GetSimulationAddress() const { return simulation_address_; }
  int GetReplyPort() const { return reply_socket_.Port(); }

  // Reads and handles every reply waiting on the reply socket outside a request.
  void OnReplySocketReadable();

  // Parses one reply datagram (the socket-free core; tests feed datagrams through it).
  int ParseDatagram(const std::uint8_t* data, int length, bool continuation);
  // The dispatch of a complete reply that arrived unrequested.
  void DispatchReply(std::uint32_t reply_id);

  std::uint64_t ForeignReplies() const { return foreign_replies_; }
  // Reply datagrams dropped because they could not answer the request being made (they were
  // waiting before it was sent, or continued an earlier reply).
  std::uint64_t StaleReplies() const { return stale_replies_; }

 private:
  enum Section { kBodies, kNames, kUnits, kTypes };
  struct Cursor {
    const std::uint8_t* data;
    int length;
    int pos;
  };
  // What replies change: the simulation's lists, their accumulators and change states. A reply
  // that fails to parse restores the state it found.
  struct ParsedState {
    std::string body_names;
    std::vector<std::string> body_accumulator;
    int number_of_bodies = 0;
    int body_list_valid = 0;
    std::vector<std::string> names, units;
    std::vector<std::uint8_t> types;
    std::vector<std::string> name_accumulator, unit_accumulator;
    std::vector<std::uint8_t> type_accumulator;
    VhEChangeState body_state = kChangeEmpty, name_state = kChangeEmpty,
                   unit_state = kChangeEmpty, type_state = kChangeEmpty;
  };

  int SendAndWait(std::uint32_t request, int attempts);
  int SendRequest(std::uint32_t request);
  // Waits up to kReplyTimeout for a reply datagram from the simulation; its length or -1. For
  // the first datagram of an answer (first), a datagram that does not start a reply is dropped.
  int WaitForReply(std::vector<std::uint8_t>& buffer, bool first);
  // Reads and drops every datagram waiting on the reply socket; how many.
  int DrainStaleReplies();
  // The 0x00-ended text at the cursor (or the rest of the datagram), moved past its 0x00.
  static std::string ReadText(Cursor& c);
  int ParseBodyList(Cursor& c, std::int32_t total, std::int16_t first, std::int16_t last,
                    bool first_datagram);
  int ParseStringList(Cursor& c, Section section, std::int32_t count, std::int16_t first_index,
                      bool units_one_empty);
  int ParseTypesV4(Cursor& c, std::int32_t count, std::int16_t first, std::int16_t last);
  int ParseVersion1Or2(const std::uint8_t* data, int length, int body_offset, bool first_datagram);
  int ParseVersion3(const std::uint8_t* data, int length, bool first_datagram);
  int ParseVersion4(const std::uint8_t* data, int length, bool first_datagram);
  void RecomputeBodiesFlag();
  void RecomputeInstrumentsFlag();
  bool AcceptSource(const sockaddr_in& source);

  VhCChannelNetwork* channel_;
  VhCTimeoutSocket reply_socket_;
  int request_fd_ = -1;
  sockaddr_in request_target_{};
  kt::IoWatchId watch_ = 0;
  bool in_request_ = false;
  bool timed_out_ = false;
  std::string send_error_;
  TooLarge too_large_;

  ParsedState state_;
  ParsedState unrequested_before_;
  int request_made_ = 0;
  std::vector<std::uint8_t> reply_buffer_;
  int pending_ = 0;
  std::uint32_t previous_id_ = 0;
  std::int16_t previous_last_body_ = -1;
  Section next_section_ = kBodies;  // where a multi-datagram reply continues
  int bodies_changed_ = 0;
  int instruments_changed_ = 0;
  int maneuver_supported_ = 0;
  int track_safe_ = 0;
  int protocol_version_ = 0;
  std::uint32_t simulation_address_ = 0;
  std::uint32_t last_source_ = 0;
  std::uint64_t foreign_replies_ = 0;
  std::uint64_t stale_replies_ = 0;
};

// Reply ids of the four protocol versions for a request (index 0 = version 1).
void ExpectedReplyIds(std::uint32_t request, std::uint32_t ids[4]);
// Protocol version (1-4) of a reply id; 0 for an unknown id.
int ReplyVersion(std::uint32_t reply_id);
// Whether the reply id answers a stop request (any version).
bool IsStopReply(std::uint32_t reply_id);
bool IsConfigurationReply(std::uint32_t reply_id);
bool IsStartReply(std::uint32_t reply_id);
// Whether a reply datagram starts a reply (a stop reply, or a configuration or start reply whose
// first body index is 0) rather than continuing one.
bool StartsReply(const std::uint8_t* data, int length);

}  // namespace Wirefeed
