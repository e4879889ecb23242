/*
 * Runs the link between the network point and a simulation as a state machine with the states
 * idle, running and streaming. The control link carries requests and replies, and the receiver
 * takes in the animation data. The settings calls create the control link first, because the
 * receiver is built from the body count, instrument types and protocol version that the link
 * learns from the simulation. Transitions come either from the host's start and stop calls or from
 * the link's events, and the point is notified of what changed.
 */
#include "channel_network.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "wirefeed.h"

namespace Wirefeed {

using SimulationDataPoints::TRACK_SAFETY;

namespace {

// Why a UDP socket cannot be bound to the port (at ip_text, or any interface).
struct BindProblem {
  int error = 0;     // errno of the bind (EADDRINUSE, EADDRNOTAVAIL...); 0 when it binds now
  std::string text;  // the system's reason ("Address already in use"), or our own
};

// Repeats the bind on a throwaway socket just to learn why an earlier attempt failed. The result
// describes the moment of this probe: if the port has become free meanwhile, error is 0 and text
// is empty.
BindProblem FindBindProblem(int port, const std::string& ip_text) {
  // Port 0 is refused too, since bind would take it as a request for any free port and succeed.
  if (port <= 0 || port > 65535) return {EINVAL, "not a port number"};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!ip_text.empty() && !ParseDottedAddress(ip_text, &address.sin_addr)) {
    // Shares its code with an address that no card has, so LinkProblemText gives both the advice
    // about the network card.
    return {EADDRNOTAVAIL, "\"" + ip_text + "\" is not an address of this computer"};
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {errno, std::strerror(errno)};
  BindProblem problem;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // errno is saved before close, which may overwrite it.
    problem = {errno, std::strerror(errno)};
  }
  ::close(fd);
  return problem;
}

std::string PortText(int port, const char* use, const BindProblem& problem) {
  // The text is empty when the probe could bind the port, hence the fallback wording.
  return kt::Format("port %d (%s) cannot be used: %s", port, use,
                    problem.text.empty() ? "unknown reason" : problem.text.c_str());
}

// What the user is told when the control link cannot be opened: a network card address that no
// card of this computer has is a setting to correct, not a port another program holds.
std::string LinkProblemText(int port, const std::string& ip_text, const BindProblem& problem) {
  if (problem.error == EADDRNOTAVAIL && !ip_text.empty()) {
    return kt::Format(
        "the network card address %s in the data source's settings is not an address of this "
        "computer (no network card of this computer has it). Choose the address of one of this "
        "computer's network cards in the data source's settings, or none to use every card",
        ip_text.c_str());
  }
  return PortText(port, "control replies", problem) +
         ". Close the program that uses it, or choose other ports in the data source's settings";
}

}  // namespace

VhCChannelNetwork::VhCChannelNetwork(VhCWirefeed* point) : VhCChannel("Display"), point_(point) {}

// Both objects were given this channel at construction, so they go while all its members still
// exist. Left to the implicit order, members declared after them, such as ip_text_ and failure_,
// would be destroyed first.
VhCChannelNetwork::~VhCChannelNetwork() {
  receiver_.reset();
  control_link_.reset();
}

// Conditionally safe needs both a protocol version above 1 and a nonzero answer from the link.
// With version 1 the result is not safe, whatever the link says.
TRACK_SAFETY VhCChannelNetwork::StartingTrackSafety() const {
  if (protocol_version_ > 1 && control_link_ && control_link_->GetTrackSafe() != 0)
    return SimulationDataPoints::TRACK_CONDITIONALLY_SAFE;
  return SimulationDataPoints::TRACK_NOT_SAFE;
}

// Returns 1 with a new receiver in place, or 0 with none opened. A failed bind also records the
// failure for the user; a missing link, no bodies or animation port 0 returns before anything is
// touched.
int VhCChannelNetwork::OpenReceiver() {
  if (!control_link_ || control_link_->GetNumberOfBodies() < 1 || animation_port_ == 0) return 0;
  pushed_start_open_ = false;
  // The old receiver must release the port before a new one binds it.
  receiver_.reset();
  std::vector<std::uint8_t> types;
  control_link_->GetInstrumentTypes(types, 0);
  auto receiver = std::make_unique<VhCUdpBroadcastReceiver>(
      this, control_link_->GetNumberOfBodies(), protocol_version_, types);
  if (!receiver->Open(animation_port_, ip_text_)) {
    // Destroyed before the probe below, so a socket it might still hold cannot make the port look
    // taken.
    receiver.reset();  // (it binds any interface, see VhCUdpBroadcastReceiver::Open)
    Fail(kMessageSocketsFailed,
         "The network data point cannot receive the animation: " +
             PortText(animation_port_, "animation data", FindBindProblem(animation_port_, "")) +
             ". Another program may be using it; close it or choose other ports in the data "
             "source's settings.");
    point_->ResetFrameBufferForChannel();
    return 0;
  }
  receiver->SetExpectedSource(control_link_->GetSimulationAddress());
  SetNumberOfBodies(static_cast<std::uint32_t>(control_link_->GetNumberOfBodies()));
  // Stored only once fully set up, because CheckConsistency and GetSimulationData take a non-null
  // receiver_ as ready.
  receiver_ = std::move(receiver);
  return 1;
}

void VhCChannelNetwork::CloseReceiver() {
  pushed_start_open_ = false;
  receiver_.reset();
}

// Clears the flag whatever the answer, so a push that was refused here cannot be claimed by a
// later call.
bool VhCChannelNetwork::TakePushedStart() {
  const bool taken = pushed_start_open_ && link_state_ == kLinkRunning && receiver_ != nullptr;
  pushed_start_open_ = false;
  return taken;
}

// Asks the simulation to start, then opens the receiver from its configuration. It leaves
// link_state_ alone: the caller sets running or streaming on true, and stays idle on false.
bool VhCChannelNetwork::StartFromIdle() {
  if (!control_link_->RequestStartAnimation()) {
    // The causes are tested from the most specific to the least. With sent 40 and limit 32, for
    // example, the text says the simulation has 40 and must be configured with at most 32.
    const VhCSimControlLink::TooLarge& too_large = control_link_->LastTooLarge();
    if (too_large.sent > 0) {
      // The simulation answered, with a configuration this receiver cannot take.
      Fail(kMessageNoSimulation,
           kt::Format("The simulation's configuration is larger than this receiver takes: it "
                      "has %d %s, and the receiver takes at most %d. Configure the simulation "
                      "with at most %d %s.",
                      too_large.sent, too_large.what, too_large.limit, too_large.limit,
                      too_large.what));
    } else if (!control_link_->LastSendError().empty()) {
      // Not "refused": the request never left this computer (no card, no route).
      Fail(kMessageNoSimulation,
           kt::Format("The start request could not be sent to %s: %s. Connect this computer to "
                      "the simulation's network, or choose the network card in the data "
                      "source's settings.",
                      control_link_->DescribeRequestTarget().c_str(),
                      control_link_->LastSendError().c_str()));
    } else if (control_link_->LastRequestTimedOut()) {
      Fail(kMessageNoSimulation,
           kt::Format("No simulation answered the start request: it went to %s, and the replies "
                      "were awaited on port %d. Start the simulation, or check the data source's "
                      "network settings.",
                      control_link_->DescribeRequestTarget().c_str(),
                      control_link_->GetReplyPort()));
    } else {
      Fail(kMessageNoSimulation, "The simulation did not accept the start request.");
    }
    return false;
  }
  // Read before OpenReceiver and StartingTrackSafety, which both depend on it.
  protocol_version_ = control_link_->GetProtocolVersion();
  if (control_link_ && control_link_->NamesChanged()) point_->NotifiedBodiesChanged();
  // The link is tested again after the call into the point, since a settings change can leave the
  // channel without one.
  if (!control_link_ || control_link_->GetNumberOfBodies() < 1) {
    Fail(kMessageNoSimulation, "The simulation's configuration names no bodies.");
    return false;
  }
  if (!OpenReceiver()) return false;
  point_->ResetFrameBufferForChannel();
  point_->SetTrackSafety(StartingTrackSafety());
  return true;
}

// Ends a user start. Idle only resets the link, running is shut down in full, and streaming is
// left as it is.
void VhCChannelNetwork::CloseConnection() {
  if (!control_link_) return;
  int new_state = link_state_;
  switch (link_state_) {
    case kLinkIdle:
      control_link_->Reset();
      new_state = kLinkIdle;
      break;
    case kLinkRunning:
      // What arrived before the Stop belongs to the recording; what comes after it does not
      // (the simulation may go on sending, and it leaves out the datagram during which it
      // answers the request).
      point_->TakeFramesLeft();
      control_link_->RequestStopAnimation();  // the simulation may be gone: stop regardless
      control_link_->Reset();
      // From here on GetSimulationData returns 0, so frames still wanted must have been taken
      // before this step.
      CloseReceiver();
      new_state = kLinkIdle;
      break;
    default:
      break;  // streaming ends only with stop streaming
  }
  link_state_ = new_state;
}

// Sends a request only from idle. A link already running, for instance through a pushed start,
// gives 1 at once; a streaming link gives 0 and keeps streaming.
int VhCChannelNetwork::OpenConnection() {
  failure_ = {};
  if (!control_link_) {
    Fail(kMessageSocketsFailed,
         "The network data point has no control link: " + link_problem_ + ".");
    return 0;
  }
  int new_state = link_state_;
  if (link_state_ == kLinkIdle) new_state = StartFromIdle() ? kLinkRunning : kLinkIdle;
  link_state_ = new_state;
  return new_state == kLinkRunning ? 1 : 0;
}

// The counterpart of OpenConnection: already streaming gives 1 without a new request, while a
// running link gives 0 and keeps running.
int VhCChannelNetwork::StartStreaming() {
  failure_ = {};
  if (!control_link_) return 0;
  int new_state = link_state_;
  if (link_state_ == kLinkIdle) new_state = StartFromIdle() ? kLinkStreaming : kLinkIdle;
  link_state_ = new_state;
  return new_state == kLinkStreaming ? 1 : 0;
}

// Does nothing unless streaming. Unlike CloseConnection it takes no remaining frames and sends no
// stop request.
void VhCChannelNetwork::StopStreaming() {
  if (!control_link_ || link_state_ != kLinkStreaming) return;
  control_link_->Reset();
  CloseReceiver();
  link_state_ = kLinkIdle;
}

// Matters only when the body names changed. An idle link just passes the news on, but an active
// one is closed and goes back to idle, because its receiver was built for the old set of bodies.
void VhCChannelNetwork::OnConfigurationReceived() {
  if (!control_link_) return;
  int new_state = link_state_;
  switch (link_state_) {
    case kLinkIdle:
      if (control_link_->NamesChanged()) point_->NotifiedBodiesChanged();
      new_state = kLinkIdle;
      break;
    case kLinkRunning:
      if (control_link_->NamesChanged()) {
        CloseReceiver();
        control_link_->Reset();
        // Sent for a running link only; the streaming case below reports just the changed bodies.
        point_->NotifiedStopAnimation();
        point_->NotifiedBodiesChanged();
        new_state = kLinkIdle;
      }
      break;
    case kLinkStreaming:
      if (control_link_->NamesChanged()) {
        control_link_->Reset();
        CloseReceiver();
        point_->NotifiedBodiesChanged();
        new_state = kLinkIdle;
      }
      break;
  }
  link_state_ = new_state;
}

// Handles a start that the simulation sent unasked. From idle it announces the start to the point
// first and opens the receiver afterwards.
void VhCChannelNetwork::OnStartReceived(int /*maneuver_supported*/) {
  if (!control_link_) return;
  if (link_state_ != kLinkIdle) {
    OnConfigurationReceived();  // running and streaming handle a pushed start like a configuration
    return;
  }
  protocol_version_ = control_link_->GetProtocolVersion();
  const TRACK_SAFETY safety = StartingTrackSafety();
  point_->SetTrackSafety(safety);
  point_->NotifiedStartAnimation();
  if (control_link_ && control_link_->NamesChanged()) point_->NotifiedBodiesChanged();
  int new_state = kLinkIdle;
  if (OpenReceiver()) {
    point_->ResetFrameBufferForChannel();
    point_->SetTrackSafety(safety);
    new_state = kLinkRunning;
    // Set after OpenReceiver, which clears the flag at its beginning; set any earlier, it would be
    // lost.
    pushed_start_open_ = true;
  } else {
    // Takes back the start announced above, since no receiver could be opened and the link stays
    // idle.
    point_->NotifiedStopAnimation();
  }
  link_state_ = new_state;
}

// A stop is ignored while streaming; that state ends through StopStreaming, changed body names or
// new settings.
void VhCChannelNetwork::OnStopReceived() {
  if (!control_link_ || link_state_ != kLinkRunning) return;
  CloseReceiver();
  control_link_->Reset();
  link_state_ = kLinkIdle;  // written before the host hears of it
  point_->NotifiedStopAnimation();
}

int VhCChannelNetwork::GetBodies(std::string* names) {
  if (!control_link_ || !names) return 0;
  return control_link_->GetKnownBodyNames(*names);
}

int VhCChannelNetwork::GetSimulationData(SimulationDataPoints::VhCSimulationDataFrame* frame) {
  if (!receiver_) return 0;
  return receiver_->GetSimulationData(frame);
}

int VhCChannelNetwork::GetBodyNames(std::string& names) {
  if (!control_link_) return 0;
  return control_link_->GetBodyNames(names);
}

int VhCChannelNetwork::GetInstrumentNames(std::vector<std::string>& names, bool refresh) {
  // Here -1 marks the missing link, where GetBodies and GetBodyNames return 0.
  if (!control_link_) return -1;
  return control_link_->GetInstrumentNames(names, refresh ? 1 : 0);
}

int VhCChannelNetwork::GetInstrumentUnits(std::vector<std::string>& units, bool refresh) {
  if (!control_link_) return -1;
  return control_link_->GetInstrumentUnits(units, refresh ? 1 : 0);
}

int VhCChannelNetwork::GetAndClearRestart() {
  return receiver_ ? receiver_->GetAndClearRestart() : 0;
}

// Callers drop the old link first, so its sockets do not block the new ones. On failure
// control_link_ stays empty and the reason is kept in link_problem_.
bool VhCChannelNetwork::CreateControlLink(int port2, int port3) {
  link_problem_.clear();
  auto link = std::make_unique<VhCSimControlLink>(this);
  if (!link->Open(port2, port3, ip_text_)) {
    link.reset();  // its sockets are closed before the port is tried again
    link_problem_ = LinkProblemText(port3, ip_text_, FindBindProblem(port3, ip_text_));
    kt::Logf(kt::LogLevel::kError, "Wirefeed", "%s: %s", point_->GetName().c_str(),
             link_problem_.c_str());
    return false;
  }
  control_link_ = std::move(link);
  return true;
}

void VhCChannelNetwork::ApplySettings(int port1, int port2, int port3, const std::string& ip_text) {
  ip_text_ = ip_text;
  control_link_.reset();
  animation_port_ = port1;
  // The result is not needed here: a failure leaves its reason in link_problem_, and
  // OpenConnection reports it when the user starts.
  CreateControlLink(port2, port3);
}

int VhCChannelNetwork::ChangeSettings(int port1, int port2, int port3, const std::string& ip_text) {
  ip_text_ = ip_text;
  // Receiver and link are both destroyed before anything is opened, as the new settings may name
  // the same ports.
  receiver_.reset();
  control_link_.reset();
  animation_port_ = port1;
  if (!CreateControlLink(port2, port3)) return 0;
  link_state_ = kLinkIdle;
  // The old link went with the names it knew, so the point is told even if the new settings lead
  // to the same simulation.
  point_->NotifiedBodiesChanged();
  return 1;
}

}  // namespace Wirefeed
