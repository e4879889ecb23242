/*
 * Sends requests to a simulation by UDP and assembles its reply datagrams into lists of bodies and
 * of instrument names, units and types. Replies arrive by two paths: SendAndWait polls the socket
 * for the answer to its own request, while OnReplySocketReadable takes what the simulation sends
 * unasked and reports it to the channel. Both use the same buffer, parser position and state_, so
 * in_request_ keeps the second path out while the first is waiting. Each path snapshots state_
 * before a reply and restores it if the reply fails. Open must succeed before a request can be
 * sent.
 */
#include "sim_control_link.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "channel_network.h"
#include "kt/base/clock.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/host/host.h"
#include "ktni/ktni_wire.h"

namespace Wirefeed {
namespace {

// One pump serves all links of the process; an empty function means that there is none.
std::function<void()>& WaitPump() {
  static std::function<void()> pump;
  return pump;
}

// Names travel as the simulation's 8-bit text: valid UTF-8 stays as it is, anything else is
// taken as Latin-1 so that every name is valid UTF-8 here.
std::string ToUtf8(std::string_view bytes) {
  bool ascii = true;
  for (unsigned char c : bytes) ascii = ascii && c < 0x80;
  if (ascii) return std::string(bytes);
  // Malformed sequences do not survive the conversion to UTF-16 and back, so an unchanged result
  // shows that the bytes were valid UTF-8.
  const std::u16string wide = kt::Utf8ToUtf16(bytes);
  if (kt::Utf16ToUtf8(wide) == bytes) return std::string(bytes);
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // A Latin-1 character from 0x80 up becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80
      // | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A valid body list: not empty, no '|' at either end, no empty name inside.
bool IsValidList(const std::string& text) {
  return !text.empty() && text.front() != '|' && text.back() != '|' &&
         text.find("||") == std::string::npos;
}

// An empty list counts as kChangeEmpty only if there was no list before; a list that becomes empty
// after holding entries is kChangeChanged.
VhEChangeState CompareLists(bool had_previous, bool equal, bool new_empty) {
  if (!had_previous) return new_empty ? kChangeEmpty : kChangeNew;
  return equal ? kChangeUnchanged : kChangeChanged;
}

// An absolute time on the monotonic clock, shared by all links; 0 or less means that no outer
// deadline applies.
double& WaitDeadline() {
  static double deadline = 0.0;
  return deadline;
}

}  // namespace

void SetReplyWaitPump(std::function<void()> pump) { WaitPump() = std::move(pump); }
void SetReplyWaitDeadline(double monotonic_seconds) { WaitDeadline() = monotonic_seconds; }

// Fills the ids from version 1 to version 4. Any request other than configuration or start is
// treated as a stop request. SendAndWait also compares against ids[0], so the version 1 id must
// stay in front.
void ExpectedReplyIds(std::uint32_t request, std::uint32_t ids[4]) {
  switch (request) {
    case KTNI_REQUEST_CONFIG_DATA:
      ids[0] = KTNI_REPLY_CONFIG_DATA_V1; ids[1] = KTNI_REPLY_CONFIG_DATA_V2;
      ids[2] = KTNI_REPLY_CONFIG_DATA_V3; ids[3] = KTNI_REPLY_CONFIG_DATA;
      break;
    case KTNI_REQUEST_START_ANIMATION:
      ids[0] = KTNI_REPLY_START_ANIMATION_V1; ids[1] = KTNI_REPLY_START_ANIMATION_V2;
      ids[2] = KTNI_REPLY_START_ANIMATION_V3; ids[3] = KTNI_REPLY_START_ANIMATION;
      break;
    default:
      ids[0] = KTNI_REPLY_STOP_ANIMATION_V1; ids[1] = KTNI_REPLY_STOP_ANIMATION_V2;
      ids[2] = KTNI_REPLY_STOP_ANIMATION_V3; ids[3] = KTNI_REPLY_STOP_ANIMATION;
      break;
  }
}

// 0 marks an id that is no known reply; ParseDatagram rejects such a datagram and DispatchReply
// ignores it.
int ReplyVersion(std::uint32_t id) {
  switch (id) {
    case KTNI_REPLY_CONFIG_DATA_V1: case KTNI_REPLY_START_ANIMATION_V1: case KTNI_REPLY_STOP_ANIMATION_V1:
      return 1;
    case KTNI_REPLY_CONFIG_DATA_V2: case KTNI_REPLY_START_ANIMATION_V2: case KTNI_REPLY_STOP_ANIMATION_V2:
      return 2;
    case KTNI_REPLY_CONFIG_DATA_V3: case KTNI_REPLY_START_ANIMATION_V3: case KTNI_REPLY_STOP_ANIMATION_V3:
      return 3;
    case KTNI_REPLY_CONFIG_DATA: case KTNI_REPLY_START_ANIMATION: case KTNI_REPLY_STOP_ANIMATION:
      return 4;
    default:
      return 0;
  }
}

bool IsStopReply(std::uint32_t id) {
  return id == KTNI_REPLY_STOP_ANIMATION_V1 || id == KTNI_REPLY_STOP_ANIMATION_V2 ||
         id == KTNI_REPLY_STOP_ANIMATION_V3 || id == KTNI_REPLY_STOP_ANIMATION;
}
bool IsConfigurationReply(std::uint32_t id) {
  return id == KTNI_REPLY_CONFIG_DATA_V1 || id == KTNI_REPLY_CONFIG_DATA_V2 ||
         id == KTNI_REPLY_CONFIG_DATA_V3 || id == KTNI_REPLY_CONFIG_DATA;
}
bool IsStartReply(std::uint32_t id) {
  return id == KTNI_REPLY_START_ANIMATION_V1 || id == KTNI_REPLY_START_ANIMATION_V2 ||
         id == KTNI_REPLY_START_ANIMATION_V3 || id == KTNI_REPLY_START_ANIMATION;
}

// The buffer is allocated once and reused for every datagram. Receives ask for one byte less than
// its size, which leaves room for a terminating zero.
VhCSimControlLink::VhCSimControlLink(VhCChannelNetwork* channel)
    : channel_(channel), reply_buffer_(kReplyBufferSize) {}

// The watch callback holds a pointer to this object, so it has to be gone before the members it
// uses are destroyed.
VhCSimControlLink::~VhCSimControlLink() {
  if (watch_) kt::RemoveIoWatch(watch_);
  if (request_fd_ >= 0) ::close(request_fd_);
}

// Returns 1 only when both sockets are ready. The watch is registered as the last step, so no
// failing return leaves a callback behind.
int VhCSimControlLink::Open(int request_port, int reply_port, const std::string& ip_text) {
  if (request_port <= 0 || request_port > 65535) return 0;
  if (!reply_socket_.Create(reply_port, SOCK_DGRAM, ip_text)) return 0;
  // SOCK_CLOEXEC keeps the descriptor from being inherited by programs that the process executes.
  request_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (request_fd_ < 0) return 0;
  // Requests go out as broadcasts until the simulation has answered; the option must be set
  // before the first send to 255.255.255.255.
  const int on = 1;
  ::setsockopt(request_fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // With a card chosen, requests leave by that card: a socket bound to the card's address sends
  // its broadcasts to 255.255.255.255 out of that card's interface, whatever the routing table
  // says (an unbound one follows the default route, or fails without one).
  if (!ip_text.empty()) {
    // The port stays 0, so the system picks a free source port; only the address is fixed.
    sockaddr_in card{};
    card.sin_family = AF_INET;
    if (!ParseDottedAddress(ip_text, &card.sin_addr) ||
        ::bind(request_fd_, reinterpret_cast<sockaddr*>(&card), sizeof card) != 0) {
      ::close(request_fd_);
      request_fd_ = -1;
      return 0;
    }
  }
  request_target_ = sockaddr_in{};
  request_target_.sin_family = AF_INET;
  request_target_.sin_port = htons(static_cast<std::uint16_t>(request_port));
  // Broadcasts do not reach the loopback interface, so a simulation on this machine is addressed
  // directly.
  request_target_.sin_addr.s_addr =
      ip_text == "127.0.0.1" ? htonl(INADDR_LOOPBACK) : htonl(INADDR_BROADCAST);
  watch_ = kt::AddIoWatch(reply_socket_.Handle(), [this] { OnReplySocketReadable(); });
  return 1;
}

int VhCSimControlLink::SendRequest(std::uint32_t request) {
  std::uint8_t bytes[KTNI_REQUEST_SIZE];
  KTNIStore(bytes, request);
  sockaddr_in target = request_target_;
  // Once a simulation has answered, requests go to its address alone; the port remains the
  // configured one.
  if (simulation_address_ != 0) target.sin_addr.s_addr = simulation_address_;
  const ssize_t sent = ::sendto(request_fd_, bytes, sizeof bytes, 0,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
  if (sent == static_cast<ssize_t>(sizeof bytes)) return 1;
  // errno is saved at once because the calls below may overwrite it. A send that went out short
  // sets no errno, hence the separate text.
  const int error = sent < 0 ? errno : 0;
  send_error_ = error != 0 ? std::strerror(error) : "short send";
  kt::Logf(kt::LogLevel::kWarning, "Wirefeed", "control link: request 0x%x not sent to %s:%d: %s",
           static_cast<unsigned>(request), FormatAddress(target.sin_addr.s_addr).c_str(),
           static_cast<int>(ntohs(target.sin_port)),
           error != 0 ? std::strerror(error) : "short send");
  return 0;
}

// Until a simulation is known, any sender is accepted. Afterwards datagrams from other addresses
// are dropped and counted, so that two simulations on one network do not mix their lists.
bool VhCSimControlLink::AcceptSource(const sockaddr_in& source) {
  if (simulation_address_ == 0 || source.sin_addr.s_addr == simulation_address_) return true;
  ++foreign_replies_;
  return false;
}

// Empties the socket without parsing and returns how many datagrams were dropped, whoever sent
// them.
int VhCSimControlLink::DrainStaleReplies() {
  int drained = 0;
  while (reply_socket_.IsOpen()) {
    sockaddr_in source{};
    if (reply_socket_.Receive(reply_buffer_.data(), static_cast<int>(reply_buffer_.size()) - 1,
                              &source) < 0) {
      break;
    }
    ++drained;
  }
  // An unrequested reply whose tail was just dropped can no longer complete: what its first
  // datagrams changed is undone.
  if (drained > 0 && pending_) {
    pending_ = 0;
    state_ = unrequested_before_;
  }
  stale_replies_ += static_cast<std::uint64_t>(drained);
  return drained;
}

// Tells the first datagram of a reply from a later one. Twelve bytes are needed because the id at
// offset 0 and the first body index at offset 8 are read. A stop reply has no lists and always
// counts as a start; a configuration datagram whose first body index is 40 does not.
bool StartsReply(const std::uint8_t* data, int length) {
  if (length < 12) return false;
  const std::uint32_t id = KTNILoad<std::uint32_t>(data);
  return IsStopReply(id) ||
         ((IsConfigurationReply(id) || IsStartReply(id)) && KTNILoad<std::int16_t>(data + 8) == 0);
}

// Polls for one datagram from an accepted sender and returns its length, or -1 when time runs out
// or the host ends the wait. With first set, datagrams that only continue a reply are skipped.
int VhCSimControlLink::WaitForReply(std::vector<std::uint8_t>& buffer, bool first) {
  kt::Clock& clock = kt::GetClock();
  // The timeout starts anew for each datagram, so a long reply may take longer in total. The outer
  // deadline can only shorten the wait, never extend it.
  double deadline = clock.MonotonicSeconds() + kReplyTimeout;
  if (WaitDeadline() > 0.0 && WaitDeadline() < deadline) deadline = WaitDeadline();
  while (true) {
    sockaddr_in source{};
    const int n = reply_socket_.Receive(buffer.data(), static_cast<int>(buffer.size()) - 1, &source);
    if (n >= 0) {
      if (!AcceptSource(source)) continue;
      // The answer to a request starts a reply: a datagram that only continues one is the tail
      // of an earlier reply (still on its way when the request was sent) and answers nothing.
      if (first && !StartsReply(buffer.data(), n)) {
        ++stale_replies_;
        continue;
      }
      buffer[static_cast<std::size_t>(n)] = 0;
      last_source_ = source.sin_addr.s_addr;
      return n;
    }
    // Tested only after a receive found nothing, so a datagram that is already queued is still
    // taken when the deadline has passed.
    if (clock.MonotonicSeconds() >= deadline) return -1;
    // The pump may run arbitrary work here; in_request_ is set meanwhile, so the socket watch does
    // not take the awaited datagrams.
    if (WaitPump()) WaitPump()();
    // The host keeps its windows drawn meanwhile; when the user closes it, the wait ends.
    if (!kt::host::WhileWaiting()) return -1;
    clock.Sleep(1);
  }
}

// Follows the same choice of address as SendRequest, so the text names the place where the next
// request will go.
std::string VhCSimControlLink::DescribeRequestTarget() const {
  const int port = ntohs(request_target_.sin_port);
  if (simulation_address_ != 0)
    return kt::Format("%s port %d", FormatAddress(simulation_address_).c_str(), port);
  if (request_target_.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
    return kt::Format(
        "port %d of every computer on the network (the broadcast address "
        "255.255.255.255)",
        port);
  }
  return kt::Format("%s port %d", FormatAddress(request_target_.sin_addr.s_addr).c_str(), port);
}

// Returns 1 once a complete reply of the expected kind has been parsed, otherwise 0. Further
// attempts are made only after a rejected reply; a failed send, a timeout or an oversized
// configuration ends the loop at once.
int VhCSimControlLink::SendAndWait(std::uint32_t request, int attempts) {
  timed_out_ = false;
  send_error_.clear();
  too_large_ = {};
  if (request_fd_ < 0 || !reply_socket_.IsOpen()) return 0;
  std::uint32_t ids[4];
  ExpectedReplyIds(request, ids);
  in_request_ = true;
  bool timed_out = false;
  int result_code = 0;
  for (int attempt = 0; attempt < attempts && result_code == 0; ++attempt) {
    // Whatever waits on the reply socket now was sent before this request and cannot answer
    // it: the tail of a reply rejected earlier (a caller that asks again without letting the
    // host's idle loop read the socket would otherwise take it as the answer, and every later
    // answer would be one request behind).
    if (const int stale = DrainStaleReplies()) {
      kt::Logf(kt::LogLevel::kInfo, "Wirefeed",
               "control link: %d stale reply datagram(s) dropped before request 0x%x", stale,
               static_cast<unsigned>(request));
    }
    if (!SendRequest(request)) break;
    // Taken after the drain, because the drain may itself roll state_ back; an earlier copy would
    // bring the abandoned partial reply back.
    const ParsedState before = state_;
    bool first = true;
    std::uint32_t id = 0;
    int result = 0;
    int length = 0;
    // Gathers the datagrams of one reply: the loop goes on only while the id is an expected one
    // and the parser asks for more.
    while (true) {
      length = WaitForReply(reply_buffer_, first);
      if (length < 0) break;
      result = ParseDatagram(reply_buffer_.data(), length, !first);
      first = false;
      id = length >= 4 ? KTNILoad<std::uint32_t>(reply_buffer_.data()) : 0;
      const bool expected = id == ids[0] || id == ids[1] || id == ids[2] || id == ids[3];
      if (!(expected && result == kMore)) break;
    }
    if (length < 0) {  // no (further) reply in time: the request fails
      timed_out = true;
      state_ = before;
      break;
    }
    const int version = ReplyVersion(id);
    const bool expected = id == ids[0] || id == ids[1] || id == ids[2] || id == ids[3];
    if (expected && result == kComplete) {
      protocol_version_ = version;
      // The address is learned from a complete reply only, so a stray or broken datagram cannot
      // tie the link to its sender.
      if (simulation_address_ == 0) simulation_address_ = last_source_;
      result_code = 1;
    } else if (expected || id <= ids[0] || result == kRejected) {
      state_ = before;  // a reply that fails to parse changes nothing; ask again
      if (too_large_.sent > 0) {
        // Beyond this receiver's limits: asking again brings the same configuration.
        kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
                 "control link: the simulation's configuration has %d %s; this receiver takes "
                 "at most %d",
                 too_large_.sent, too_large_.what, too_large_.limit);
        break;
      }
    } else {
      // Another reply (the simulation pushed something else): handle it as unrequested.
      if (result == kComplete) {
        if (simulation_address_ == 0) simulation_address_ = last_source_;
        // Cleared before the dispatch because the channel may issue a request of its own or delete
        // this link in the callback; for the latter reason the method returns without touching a
        // member again. The result is 0 since the request itself was not answered.
        in_request_ = false;
        DispatchReply(id);
        return 0;
      }
      pending_ = result == kMore ? 1 : 0;
      break;
    }
  }
  in_request_ = false;
  timed_out_ = result_code == 0 && timed_out;
  if (result_code == 0 && timed_out && simulation_address_ != 0) {
    // The simulation went silent: the next request looks for it on the whole network again.
    simulation_address_ = 0;
  }
  return result_code;
}

// The configuration is asked for once, whereas start and stop get up to three attempts when
// replies are rejected.
int VhCSimControlLink::RequestConfiguration() { return SendAndWait(KTNI_REQUEST_CONFIG_DATA, 1); }

int VhCSimControlLink::RequestStartAnimation() {
  const int ok = SendAndWait(KTNI_REQUEST_START_ANIMATION, 3);
  // A start reply carries the configuration lists too, so the change flags are brought up to date
  // here. After a failure they keep their earlier values.
  if (ok) {
    RecomputeBodiesFlag();
    RecomputeInstrumentsFlag();
  }
  return ok;
}

int VhCSimControlLink::RequestStopAnimation() { return SendAndWait(KTNI_REQUEST_STOP_ANIMATION, 3); }

// Answers from the stored list when there is one. Otherwise it asks the simulation, but only once
// until Reset clears request_made_, so repeated calls do not each wait for a timeout. On 0 the
// caller's text is left alone.
int VhCSimControlLink::GetKnownBodyNames(std::string& names) {
  if (state_.body_list_valid) {
    names = state_.body_names;
    return 1;
  }
  if (request_made_) return 0;
  request_made_ = 1;
  if (!RequestConfiguration() || !state_.body_list_valid) return 0;
  names = state_.body_names;
  return 1;
}

// Always asks the simulation, even when a list is already known, and updates the flag that tells
// whether the bodies changed.
int VhCSimControlLink::GetBodyNames(std::string& names) {
  if (!RequestConfiguration()) return 0;
  names = state_.body_names;
  RecomputeBodiesFlag();
  return 1;
}

// Without refresh the stored list is handed out as it is, possibly empty, and the result is still
// 1.
int VhCSimControlLink::GetInstrumentNames(std::vector<std::string>& names, int refresh) {
  if (refresh) {
    if (!RequestConfiguration()) return 0;
    RecomputeInstrumentsFlag();
  }
  names = state_.names;
  return 1;
}

// A refresh requests the whole configuration, not just the units. Refreshing for names and then
// again for units compares the second reply with the first, finds kChangeUnchanged and clears the
// change flag; refresh once and read the other lists without it.
int VhCSimControlLink::GetInstrumentUnits(std::vector<std::string>& units, int refresh) {
  if (refresh) {
    if (!RequestConfiguration()) return 0;
    RecomputeInstrumentsFlag();
  }
  units = state_.units;
  return 1;
}

int VhCSimControlLink::GetInstrumentTypes(std::vector<std::uint8_t>& types, int refresh) {
  if (refresh) {
    if (!RequestConfiguration()) return 0;
    RecomputeInstrumentsFlag();
  }
  types = state_.types;
  return 1;
}

// Drops partial lists and the negotiated version but keeps the finished lists and the simulation's
// address. The next request therefore still goes to that address, and an identical configuration
// afterwards counts as unchanged, not new.
void VhCSimControlLink::Reset() {
  state_.body_accumulator.clear();
  state_.name_accumulator.clear();
  state_.unit_accumulator.clear();
  state_.type_accumulator.clear();
  state_.number_of_bodies = 0;
  // The known body list stays valid until a new configuration replaces it, so a plain
  // GetKnownBodyNames after a stop answers at once instead of asking the simulation again.
  request_made_ = 0;
  pending_ = 0;
  maneuver_supported_ = 0;
  protocol_version_ = 0;
  state_.body_state = state_.name_state = state_.unit_state = state_.type_state = kChangeEmpty;
}

void VhCSimControlLink::RecomputeBodiesFlag() {
  bodies_changed_ = state_.body_state == kChangeNew || state_.body_state == kChangeChanged;
}

// One changed section is enough: new units with the same names and types still set the flag.
void VhCSimControlLink::RecomputeInstrumentsFlag() {
  const auto changed = [](VhEChangeState s) { return s == kChangeNew || s == kChangeChanged; };
  instruments_changed_ =
      changed(state_.name_state) || changed(state_.unit_state) || changed(state_.type_state);
}

void VhCSimControlLink::OnReplySocketReadable() {
  if (in_request_) return;  // the waiting request reads the socket itself
  while (reply_socket_.IsOpen()) {
    sockaddr_in source{};
    const int n = reply_socket_.Receive(reply_buffer_.data(),
                                        static_cast<int>(reply_buffer_.size()) - 1, &source);
    if (n < 0) return;
    if (!AcceptSource(source)) continue;
    reply_buffer_[static_cast<std::size_t>(n)] = 0;
    last_source_ = source.sin_addr.s_addr;
    // Copied only at the start of a reply. If the third datagram of a reply is rejected, state_
    // goes back to what it was before the first.
    if (!pending_) unrequested_before_ = state_;
    const int result = ParseDatagram(reply_buffer_.data(), n, pending_ != 0);
    if (result == kComplete) {
      // All bookkeeping is finished before the dispatch, as nothing may follow it.
      pending_ = 0;
      if (simulation_address_ == 0) simulation_address_ = last_source_;
      // The dispatch may end in the host deleting this link (a settings change): nothing of this
      // object is used after it.
      DispatchReply(previous_id_);
      return;
    }
    if (result == kMore) {
      pending_ = 1;
    } else {
      pending_ = 0;
      state_ = unrequested_before_;
      // Datagrams that continue an oversized configuration are rejected too; logging only for the
      // starting one gives a single warning per configuration.
      if (too_large_.sent > 0 && StartsReply(reply_buffer_.data(), n)) {
        kt::Logf(kt::LogLevel::kWarning, "Wirefeed",
                 "control link: a configuration the simulation sent has %d %s; this receiver "
                 "takes at most %d",
                 too_large_.sent, too_large_.what, too_large_.limit);
      }
      too_large_ = {};
    }
  }
}

// Records the version, updates the change flags and then calls the channel method for the kind of
// reply. A version 1 configuration updates the body flag but causes no channel call.
void VhCSimControlLink::DispatchReply(std::uint32_t id) {
  const int version = ReplyVersion(id);
  if (version == 0) return;
  protocol_version_ = version;
  if (!IsStopReply(id)) {
    RecomputeBodiesFlag();
    // Versions 1 and 2 carry no instrument sections, so the instrument states say nothing about
    // such a reply.
    if (version >= 3) RecomputeInstrumentsFlag();
  }
  // Copied and cleared before the callback: the value belongs to this reply alone, and the link
  // may no longer exist when the callback returns.
  const int maneuver = maneuver_supported_;
  maneuver_supported_ = 0;
  if (!channel_) return;
  if (IsStopReply(id)) {
    channel_->OnStopReceived();
  } else if (IsStartReply(id)) {
    channel_->OnStartReceived(maneuver);
  } else if (version >= 2) {
    channel_->OnConfigurationReceived();
  }
}

// ---- parsing

int VhCSimControlLink::ParseDatagram(const std::uint8_t* data, int length, bool continuation) {
  // The fields up to offset 11 are read for every version, so anything below 12 bytes is rejected
  // before the first load.
  if (length <= 11) {
    maneuver_supported_ = 0;
    track_safe_ = 0;
    return kRejected;
  }
  const std::uint32_t id = KTNILoad<std::uint32_t>(data);
  const bool starts_reply = StartsReply(data, length);
  bool is_new = !continuation;
  // A different id is accepted only if the datagram starts a reply of its own. The same id with a
  // first body index of 0 means that the sender has begun again, so parsing starts over and does
  // not append.
  if (continuation) {
    if (id != previous_id_) {
      if (!starts_reply) return kRejected;
      is_new = true;
    } else if (starts_reply) {
      is_new = true;
    }
  }
  // A continuation keeps the section in which the previous datagram stopped; a new reply always
  // begins with the bodies.
  if (is_new) next_section_ = kBodies;
  previous_id_ = id;

  const int version = ReplyVersion(id);
  int result = kRejected;
  switch (version) {
    case 1:
      // Version 1 returns here because its text begins at byte 12, where the later versions hold
      // the two fields read at the end of this method.
      result = IsStopReply(id) ? kComplete : ParseVersion1Or2(data, length, 12, is_new);
      return result;
    case 2:
      // The header length is checked before the fields at offsets 12 and 16 are loaded. It applies
      // to stop replies as well.
      if (length < KTNI_CONFIG_HEADER_SIZE_V2) result = kRejected;
      else result = IsStopReply(id) ? kComplete : ParseVersion1Or2(data, length, 20, is_new);
      break;
    case 3:
      if (length < KTNI_CONFIG_HEADER_SIZE_V3) result = kRejected;
      else result = IsStopReply(id) ? kComplete : ParseVersion3(data, length, is_new);
      break;
    case 4:
      if (length < KTNI_CONFIG_HEADER_SIZE_V4) result = kRejected;
      else result = IsStopReply(id) ? kComplete : ParseVersion4(data, length, is_new);
      break;
    default:
      maneuver_supported_ = 0;
      return kRejected;
  }
  if (result == kRejected) {
    maneuver_supported_ = 0;
    track_safe_ = 0;
  } else if (is_new && !IsStopReply(id)) {
    maneuver_supported_ = KTNILoad<std::int32_t>(data + 12) != 0 ? 1 : 0;
    track_safe_ = KTNILoad<std::int32_t>(data + 16);
  }
  return result;
}

// Reads up to the next zero byte or the end of the datagram and moves the cursor past both text
// and zero. With "a|b", a zero and more data, the cursor goes from 0 to 4. An unterminated text
// leaves it at the end, where further reads give empty strings.
std::string VhCSimControlLink::ReadText(Cursor& c) {
  if (c.pos >= c.length) return std::string();
  const auto* start = c.data + c.pos;
  const auto* end = static_cast<const std::uint8_t*>(
      std::memchr(start, 0, static_cast<std::size_t>(c.length - c.pos)));
  const int size = end ? static_cast<int>(end - start) : c.length - c.pos;
  c.pos += size + (end ? 1 : 0);
  return ToUtf8(std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(size)));
}

// Adds one datagram's names to the accumulator and replaces the known list only when all have
// arrived. With a total of 50, names 0 to 29 give kMore and names 30 to 49 then give kComplete.
int VhCSimControlLink::ParseBodyList(Cursor& c, std::int32_t total, std::int16_t first,
                                     std::int16_t last, bool first_datagram) {
  const std::string text = ReadText(c);
  auto reject = [&] {
    state_.body_accumulator.clear();
    return kRejected;
  };
  // Only noted here; the caller uses it for its warning and, in SendAndWait, to stop asking again.
  if (total > kMaxBodies) too_large_ = {"bodies", total, kMaxBodies};
  if (!(total > 0 && total <= kMaxBodies && first >= 0 && (!first_datagram || first == 0)))
    return reject();
  if (!IsValidList(text)) return reject();
  std::vector<std::string> names = kt::Split(text, '|');
  const int count = static_cast<int>(names.size());
  // Both indices are inclusive: first 30 and last 49 must come with exactly 20 names.
  if (count != last - first + 1 || count > total) return reject();
  if (first_datagram) {
    state_.body_accumulator = std::move(names);
  } else {
    // Each continuation has to begin right after the last index received, so a lost, repeated or
    // reordered datagram rejects the reply and cannot shift the names.
    if (first != previous_last_body_ + 1 ||
        static_cast<int>(state_.body_accumulator.size()) + count > total)
      return reject();
    for (std::string& name : names) state_.body_accumulator.push_back(std::move(name));
  }
  previous_last_body_ = last;
  if (static_cast<int>(state_.body_accumulator.size()) < total) return kMore;
  const std::string joined = kt::Join(state_.body_accumulator, "|");
  // The comparison has to come before the assignment below, which overwrites the previous list.
  state_.body_state = CompareLists(!state_.body_names.empty(), joined == state_.body_names,
                                   joined.empty());
  state_.body_names = joined;
  state_.number_of_bodies = total;
  state_.body_list_valid = joined.empty() ? 0 : 1;
  state_.body_accumulator.clear();
  return kComplete;
}

// Collects names or units, depending on the section, and replaces the current list once count
// entries are there. With a count of 10 and 6 entries held, 3 more give kMore, 4 complete the list
// and 5 reject it.
int VhCSimControlLink::ParseStringList(Cursor& c, Section section, std::int32_t count,
                                       std::int16_t first_index, bool units_one_empty) {
  std::vector<std::string>& accumulator =
      section == kNames ? state_.name_accumulator : state_.unit_accumulator;
  std::vector<std::string>& current = section == kNames ? state_.names : state_.units;
  VhEChangeState& change = section == kNames ? state_.name_state : state_.unit_state;
  const std::string text = ReadText(c);
  if (count > kMaxInstruments) too_large_ = {"instruments", count, kMaxInstruments};
  if (count < 0 || count > kMaxInstruments) {
    accumulator.clear();
    return kRejected;
  }
  // Index 0 marks the beginning of the list, so leftovers of an abandoned reply are dropped and
  // not counted.
  if (first_index == 0) accumulator.clear();
  std::vector<std::string> entries;
  if (!text.empty()) entries = kt::Split(text, '|');
  auto complete = [&](std::vector<std::string> list) {
    const bool had_previous = !current.empty();
    // Compared before the move, which overwrites the old list. The accumulator is cleared
    // afterwards because it may have been moved from.
    change = CompareLists(had_previous, list == current, list.empty());
    current = std::move(list);
    accumulator.clear();
    return kComplete;
  };
  if (section == kUnits) {
    if (count == 0) return complete({});
    // One instrument with an empty unit arrives as empty text, which yields no entries. Without
    // the added one the total would stay at 0 and the parser would wait for more.
    if (count == 1 && units_one_empty && entries.empty()) entries.emplace_back();
  }
  const int total = static_cast<int>(accumulator.size() + entries.size());
  if (total > count) {
    accumulator.clear();
    return kRejected;
  }
  for (std::string& entry : entries) accumulator.push_back(std::move(entry));
  if (total == count) return complete(std::move(accumulator));
  return kMore;
}

// Types are raw bytes, one per instrument, with neither separator nor terminator, so the index
// range decides how many are read.
int VhCSimControlLink::ParseTypesV4(Cursor& c, std::int32_t count, std::int16_t first,
                                    std::int16_t last) {
  std::vector<std::uint8_t>& accumulator = state_.type_accumulator;
  if (count > kMaxInstruments) too_large_ = {"instruments", count, kMaxInstruments};
  if (count < 0 || count > kMaxInstruments) {
    accumulator.clear();
    return kRejected;
  }
  if (first == 0) accumulator.clear();
  auto complete = [&](std::vector<std::uint8_t> list) {
    state_.type_state = CompareLists(!state_.types.empty(), list == state_.types, list.empty());
    state_.types = std::move(list);
    accumulator.clear();
    return kComplete;
  };
  if (count == 0) return complete({});
  // An inclusive range: first 0 and last 7 give 8 bytes. A last index below the first gives 0, not
  // a negative count.
  const int n = last - first + 1 > 0 ? last - first + 1 : 0;
  // Checks the range against the bytes left in the datagram and against the announced count before
  // anything is copied.
  if (n > c.length - c.pos || static_cast<int>(accumulator.size()) + n > count) {
    accumulator.clear();
    return kRejected;
  }
  accumulator.insert(accumulator.end(), c.data + c.pos, c.data + c.pos + n);
  c.pos += n;
  if (static_cast<int>(accumulator.size()) == count) return complete(std::move(accumulator));
  return kMore;
}

// Both versions share the same list fields and differ only in where the text begins, at byte 12 or
// byte 20.
int VhCSimControlLink::ParseVersion1Or2(const std::uint8_t* data, int length, int body_offset,
                                        bool first_datagram) {
  Cursor c{data, length, body_offset};
  return ParseBodyList(c, KTNILoad<std::int32_t>(data + 4), KTNILoad<std::int16_t>(data + 8),
                       KTNILoad<std::int16_t>(data + 10), first_datagram);
}

int VhCSimControlLink::ParseVersion3(const std::uint8_t* data, int length, bool first_datagram) {
  Cursor c{data, length, KTNI_CONFIG_HEADER_SIZE_V3};
  // ParseDatagram has already compared the length with the version 3 header size, so the header
  // fields can be loaded.
  const std::int32_t instruments = KTNILoad<std::int32_t>(data + 20);
  const int bodies = ParseBodyList(c, KTNILoad<std::int32_t>(data + 4),
                                   KTNILoad<std::int16_t>(data + 8),
                                   KTNILoad<std::int16_t>(data + 10), first_datagram);
  // A version-3 reply must fit into one datagram, and it is complete only when every section
  // of it is: a rejected body list or name list rejects the whole reply.
  if (bodies != kComplete) {
    state_.body_accumulator.clear();
    return kRejected;
  }
  // The first index is passed as 0 because the lists are never split, which also makes each one
  // start with an empty accumulator. Here kMore counts as a failure.
  if (ParseStringList(c, kNames, instruments, 0, false) != kComplete) return kRejected;
  if (ParseStringList(c, kUnits, instruments, 0, false) != kComplete) return kRejected;
  // The count is known to lie between 0 and kMaxInstruments by now, since ParseStringList rejects
  // other values; the pointer range below relies on that.
  if (c.length - c.pos < instruments) return kRejected;  // announces types it does not hold
  std::vector<std::uint8_t> types(c.data + c.pos, c.data + c.pos + instruments);
  state_.type_state = CompareLists(!state_.types.empty(), types == state_.types, types.empty());
  state_.types = std::move(types);
  return kComplete;
}

// Reads bodies, names, units and types in turn, as far as the datagram goes. If it completes the
// bodies but brings only 60 of 100 names, next_section_ becomes kNames and the next datagram is
// read from there.
int VhCSimControlLink::ParseVersion4(const std::uint8_t* data, int length, bool first_datagram) {
  Cursor c{data, length, KTNI_CONFIG_HEADER_SIZE_V4};
  const std::int32_t total_bodies = KTNILoad<std::int32_t>(data + 4);
  const std::int32_t instruments = KTNILoad<std::int32_t>(data + 20);
  const std::int16_t first_name = KTNILoad<std::int16_t>(data + 24);
  const std::int16_t first_unit = KTNILoad<std::int16_t>(data + 28);
  const std::int16_t last_unit_field = KTNILoad<std::int16_t>(data + 30);
  const std::int16_t first_type = KTNILoad<std::int16_t>(data + 32);
  const std::int16_t last_type = KTNILoad<std::int16_t>(data + 34);
  // The sections are read in order; one that needs more datagrams ends the parse, one that is
  // rejected rejects the whole reply (the caller then restores the lists it found).
  const auto stop = [this](int result, Section section) {
    // Only kMore remembers the section; completion and rejection both set the position back to the
    // bodies.
    next_section_ = result == kMore ? section : kBodies;
    return result;
  };
  // If the previous datagram stopped at the types, none of the blocks below apply and the text
  // offset holds type bytes directly.
  Section section = first_datagram ? kBodies : next_section_;
  if (section == kBodies) {
    // A configuration without bodies has no body section to pass.
    const int result = total_bodies == 0 && first_datagram
                           ? kRejected
                           : ParseBodyList(c, total_bodies, KTNILoad<std::int16_t>(data + 8),
                                           KTNILoad<std::int16_t>(data + 10), first_datagram);
    if (result != kComplete) return stop(result, kBodies);
    section = kNames;
  }
  // If the datagram ended with the last body, the name text is empty and a non-zero instrument
  // count gives kMore, so the names are expected in the next datagram.
  if (section == kNames) {
    const int result = ParseStringList(c, kNames, instruments, first_name, false);
    if (result != kComplete) return stop(result, kNames);
    section = kUnits;
  }
  if (section == kUnits) {
    // This pair of index values is what allows an empty text to stand for a single empty unit.
    const bool one_empty = first_unit == 0 && last_unit_field == 1;
    const int result = ParseStringList(c, kUnits, instruments, first_unit, one_empty);
    if (result != kComplete) return stop(result, kUnits);
  }
  return stop(ParseTypesV4(c, instruments, first_type, last_type), kTypes);
}

}  // namespace Wirefeed
