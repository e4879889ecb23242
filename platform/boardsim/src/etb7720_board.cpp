/*
 * Simulates the board behind two bus devices, one for the DPM window and one for the register
 * words. A driver access lets the module advance its start-up state and take a waiting host
 * message, which Handle carries out by command; answers wait in to_host_. Reading HOST_FLAG also
 * reads the sockets and fills the mailbox to the host. Each mailbox is guarded by one bit kept in
 * both flag bytes: for bit 1 a difference means a host message waits, for bit 0 equality means the
 * mailbox to the host is free. in_pump_ keeps these steps from nesting.
 */
#include "kt/boardsim/etb7720_board.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kt/base/log.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"

namespace kt::boardsim {
namespace {

// Each slot has its own window and register block: slot 3 gets 0x09800000 and 0x110000C0.
constexpr std::uint32_t kDpmWindowBase = 0x08000000;
constexpr std::uint32_t kDpmWindowStride = 0x800000;
constexpr std::uint32_t kDpmWindowSize = 0x8000;  // 8 KB of bytes, one per word
// 8192 bytes, so the last index is 0x1FFF, the DEV_FLAG byte.
constexpr std::uint32_t kDpmBytes = kDpmWindowSize / 4;
constexpr std::uint32_t kRegisterBase = 0x11000000;
constexpr std::uint32_t kRegisterStride = 64;

// DPM byte indices.
constexpr std::uint32_t kToModule = 0x1C00;
// The longest message, 8 header and 255 data bytes, ends at 0x1E46, well before the status bytes.
constexpr std::uint32_t kToHost = 0x1D40;
constexpr std::uint32_t kTcpTaskStatus = 0x1FDA;
constexpr std::uint32_t kIpTaskStatus = 0x1FEA;
constexpr std::uint32_t kRcsError = 0x1FF2;
constexpr std::uint32_t kHostFlag = 0x1FFE;
constexpr std::uint32_t kDevFlag = 0x1FFF;

constexpr std::uint32_t kControlWord = 0x38;
constexpr std::uint32_t kIdWord = 0x3C;
constexpr std::uint32_t kModuleReset = 0x10000000;

constexpr std::uint8_t kReady = 0x80;
constexpr std::uint8_t kRunning = 0x40;
// The same bit values mean ready and running in HOST_FLAG, but requests in DEV_FLAG.
constexpr std::uint8_t kResetRequest = 0x80;
constexpr std::uint8_t kWarmStartRequest = 0x40;

constexpr std::uint8_t kCmdReceived = 17;
constexpr std::uint8_t kCmdIpSetup = 32;
constexpr std::uint8_t kCmdOpenSocket = 48;
constexpr std::uint8_t kCmdSend = 53;

constexpr std::uint32_t kMaxDatagram = 1472;
// With the 8-byte address block a full piece makes 255, the most the one-byte length field can
// hold.
constexpr std::uint32_t kMaxPiece = 247;
// Checked before a datagram is read, not per piece: with 63 messages waiting, one of 1472 bytes
// adds 6 and brings the queue to 69.
constexpr std::size_t kNetworkQueueLimit = 64;  // sockets are read while fewer messages wait
constexpr std::size_t kMaxObservations = 200000;
constexpr std::uint8_t kSocketFault = 9;
constexpr std::uint8_t kRcsErrorValue = 0x2A;
constexpr int kMaxSockets = 32;

std::string Endpoint(const sockaddr_in& address) {
  char text[32];
  const std::uint32_t a = ntohl(address.sin_addr.s_addr);
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255,
                a & 255, ntohs(address.sin_port));
  return text;
}

}  // namespace

// The octets are printed from the last to the first: 1, 0, 0, 127 gives 127.0.0.1.
std::string AddressText(const std::uint8_t ip[4]) {
  char text[20];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ip[3], ip[2], ip[1], ip[0]);
  return text;
}

// Passes bus accesses to the DPM window on to the board. It keeps a reference, so the board has to
// stay at one address, which its deleted copy operations ensure.
class Etb7720Board::Dpm final : public rtlib::BusDevice {
 public:
  explicit Dpm(Etb7720Board& board) : board_(board) {}
  std::uint32_t Read32(std::uint32_t offset) override { return board_.ReadDpm(offset); }
  void Write32(std::uint32_t offset, std::uint32_t value) override {
    board_.WriteDpm(offset, value);
  }

 private:
  Etb7720Board& board_;
};

class Etb7720Board::Registers final : public rtlib::BusDevice {
 public:
  explicit Registers(Etb7720Board& board) : board_(board) {}
  std::uint32_t Read32(std::uint32_t offset) override { return board_.ReadRegister(offset); }
  void Write32(std::uint32_t offset, std::uint32_t value) override {
    board_.WriteRegister(offset, value);
  }

 private:
  Etb7720Board& board_;
};

Etb7720Board::Etb7720Board(Options options)
    : options_(std::move(options)),
      dpm_device_(std::make_unique<Dpm>(*this)),
      register_device_(std::make_unique<Registers>(*this)),
      dpm_(kDpmBytes, 0) {
  // Done before Base() is first used: slot 17 becomes slot 1.
  options_.slot &= 15;
  const bool dpm_ok = rtlib::MapBusDevice(Base(), kDpmWindowSize, dpm_device_.get());
  const bool reg_ok = rtlib::MapBusDevice(
      kRegisterBase + static_cast<std::uint32_t>(options_.slot) * kRegisterStride, kRegisterStride,
      register_device_.get());
  // A refused mapping does not throw; the caller has to ask Mapped().
  mapped_ = dpm_ok && reg_ok;
  if (options_.start_running) {
    // The same bytes that Advance leaves after a full start, but no start is counted.
    dpm_[kHostFlag] = kReady | kRunning;
    dpm_[kTcpTaskStatus] = 1;
    dpm_[kIpTaskStatus] = 1;
    state_ = State::kRunning;
  } else {
    // Requests in DEV_FLAG are ignored in this state; only setting and then clearing the reset bit
    // of the control word starts the module.
    state_ = State::kHeld;
  }
}

Etb7720Board::~Etb7720Board() {
  // The bus was given plain pointers to the devices, so they are unmapped before the members are
  // destroyed.
  rtlib::UnmapBusDevice(dpm_device_.get());
  rtlib::UnmapBusDevice(register_device_.get());
  for (auto& [handle, socket] : sockets_) ::close(socket.fd);
}

std::uint32_t Etb7720Board::Base() const {
  return kDpmWindowBase + static_cast<std::uint32_t>(options_.slot) * kDpmWindowStride;
}

std::uint8_t Etb7720Board::DpmByte(std::uint32_t index) const {
  return index < dpm_.size() ? dpm_[index] : 0;
}

// Changes the byte without letting the module act; it reacts at the next bus access or Pump.
void Etb7720Board::SetDpmByte(std::uint32_t index, std::uint8_t value) {
  if (index < dpm_.size()) dpm_[index] = value;
}

std::uint8_t Etb7720Board::HostFlag() const { return dpm_[kHostFlag]; }
std::uint8_t Etb7720Board::DevFlag() const { return dpm_[kDevFlag]; }
bool Etb7720Board::Running() const { return state_ == State::kRunning; }

std::uint16_t Etb7720Board::SocketPort(std::uint8_t handle) const {
  auto it = sockets_.find(handle);
  return it == sockets_.end() ? 0 : it->second.port;
}

void Etb7720Board::ClearObservations() {
  host_messages_.clear();
  sent_.clear();
  protocol_errors_.clear();
}

// Ticks of the time-stamp counter times the length of a tick, so start-up and stalls follow that
// counter and not the wall clock.
double Etb7720Board::Now() const {
  return static_cast<double>(rtlib::PeekTimeStamp()) * cpb3310_cpu_prd;
}

// A negative count never runs out; 2 gives true twice and then false. Asking uses up one, so
// StartBoot asks once per start and keeps the result.
bool Etb7720Board::Consume(int& counter) {
  if (counter < 0) return true;
  if (counter == 0) return false;
  --counter;
  return true;
}

void Etb7720Board::Protocol(std::string text) {
  Logf(LogLevel::kDebug, "boardsim", "slot %d: %s", options_.slot, text.c_str());
  if (protocol_errors_.size() < kMaxObservations) protocol_errors_.push_back(std::move(text));
}

std::uint32_t Etb7720Board::ReadDpm(std::uint32_t offset) {
  if (offset % 4 != 0) {
    Protocol("unaligned DPM read");
    return 0;
  }
  const std::uint32_t index = offset / 4;
  // Only a read of HOST_FLAG polls the sockets and may place a new message. Other reads just
  // advance the state and take a host message, so copying a mailbox byte by byte does not poll the
  // network each time.
  if (index == kHostFlag && !in_pump_) {
    Pump();
  } else if (!in_pump_) {
    in_pump_ = true;
    Advance();
    TakeHostMessage();
    in_pump_ = false;
  }
  return dpm_[index];
}

void Etb7720Board::WriteDpm(std::uint32_t offset, std::uint32_t value) {
  if (offset % 4 != 0) {
    Protocol("unaligned DPM write");
    return;
  }
  // Stored before the module acts, so a toggled handshake bit can take effect within the same
  // write. The driver therefore has to fill the mailbox before it toggles the bit.
  dpm_[offset / 4] = static_cast<std::uint8_t>(value & 0xFF);
  if (!in_pump_) {
    in_pump_ = true;
    Advance();
    TakeHostMessage();
    // An acknowledgement frees the mailbox: the next message is there at once.
    if (offset / 4 == kDevFlag && (state_ == State::kReady || state_ == State::kRunning) &&
        ((dpm_[kHostFlag] ^ dpm_[kDevFlag]) & 1) == 0 && !to_host_.empty()) {
      const Bytes message = std::move(to_host_.front());
      to_host_.pop_front();
      for (std::size_t i = 0; i < message.size(); ++i) dpm_[kToHost + i] = message[i];
      dpm_[kHostFlag] ^= 1;
    }
    in_pump_ = false;
  }
}

std::uint32_t Etb7720Board::ReadRegister(std::uint32_t offset) {
  if (offset == kIdWord) return options_.id_word;
  if (offset == kControlWord) return control_;
  return 0;
}

// Acts on changes of the reset bit, not on its level: setting it holds the module, clearing it
// boots. Writing the same level again only stores the word.
void Etb7720Board::WriteRegister(std::uint32_t offset, std::uint32_t value) {
  if (offset != kControlWord) return;  // the identification word is read-only
  const bool was_reset = (control_ & kModuleReset) != 0;
  control_ = value;
  const bool reset = (control_ & kModuleReset) != 0;
  if (reset && !was_reset) {
    state_ = State::kHeld;
    dpm_[kHostFlag] = 0;
    dpm_[kTcpTaskStatus] = 0;
    dpm_[kIpTaskStatus] = 0;
    for (auto& [handle, socket] : sockets_) ::close(socket.fd);
    sockets_.clear();
    to_host_.clear();
  } else if (!reset && was_reset) {
    StartBoot();
  }
}

// Reached from a released reset and from a DEV_FLAG request, so it closes the sockets itself.
// HOST_FLAG takes over the host's two handshake bits: a DEV_FLAG of 2 gives 2, and both pairs are
// equal. Starting from 0 would make the host's bit 1 look like a waiting message.
void Etb7720Board::StartBoot() {
  ++starts_;
  state_ = State::kBooting;
  state_since_ = Now();
  this_start_never_ready_ = Consume(faults_.never_ready_starts);
  this_start_no_standby_ = Consume(faults_.no_standby_starts);
  // Nothing pending in either direction after a start.
  dpm_[kHostFlag] = dpm_[kDevFlag] & 3;
  dpm_[kRcsError] = 0;
  for (auto& [handle, socket] : sockets_) ::close(socket.fd);
  sockets_.clear();
  next_handle_ = 0;
  to_host_.clear();
  ip_ = 0;
}

void Etb7720Board::Advance() {
  std::uint8_t& dev = dpm_[kDevFlag];
  if (state_ != State::kHeld && !faults_.ignore_reset_request &&
      (dev & (kResetRequest | kWarmStartRequest))) {
    // The request is cleared when it is taken; left set, it would restart the boot at each access
    // and the module would never become ready.
    dev = static_cast<std::uint8_t>(dev & ~(kResetRequest | kWarmStartRequest));
    StartBoot();
  }
  const double now = Now();
  if (state_ == State::kBooting && now - state_since_ >= options_.boot_seconds) {
    if (this_start_never_ready_) {
      // Time does not lead out of this state; a new reset or a DEV_FLAG request does.
      state_ = State::kDead;
      dpm_[kRcsError] = kRcsErrorValue;
      return;
    }
    state_ = State::kReady;
    // The wait for running is counted from here: with 0.05 s the module is ready after 0.05 s and
    // running 0.05 s later at the earliest. With 0 both steps happen in one call.
    state_since_ = now;
    dpm_[kHostFlag] |= kReady;
    dpm_[kRcsError] = Consume(faults_.rcs_error_starts) ? kRcsErrorValue : 0;
    dpm_[kTcpTaskStatus] = 1;
  }
  if (state_ == State::kReady && !this_start_no_standby_ &&
      now - state_since_ >= options_.boot_seconds) {
    state_ = State::kRunning;
    dpm_[kHostFlag] |= kRunning;
    dpm_[kIpTaskStatus] = 1;
  }
}

// One full turn of the module. Host messages are handled before the sockets are read, so a socket
// opened in this turn is already polled in it.
void Etb7720Board::Pump() {
  if (in_pump_) return;
  in_pump_ = true;
  Advance();
  TakeHostMessage();
  if (state_ == State::kRunning && to_host_.size() < kNetworkQueueLimit) PollSockets();
  // Messages also go out in the ready state, before the module takes any from the host. At most
  // one is placed, and only when the host has acknowledged the last.
  if ((state_ == State::kReady || state_ == State::kRunning) &&
      ((dpm_[kHostFlag] ^ dpm_[kDevFlag]) & 1) == 0 && !to_host_.empty()) {
    const Bytes message = std::move(to_host_.front());
    to_host_.pop_front();
    for (std::size_t i = 0; i < message.size(); ++i) dpm_[kToHost + i] = message[i];
    // Toggled after the copy: the differing bit tells the host that the message is complete and
    // blocks the next one until it is acknowledged.
    dpm_[kHostFlag] ^= 1;
  }
  in_pump_ = false;
}

void Etb7720Board::TakeHostMessage() {
  if (state_ != State::kRunning || faults_.stuck_mailbox) return;
  if (((dpm_[kHostFlag] ^ dpm_[kDevFlag]) & 2) == 0) return;
  // The first look at the chosen message sets the deadline, and -1 means none is set. Until it
  // passes, the handshake bit stays as it is and the host sees a busy mailbox.
  if (taken_ == faults_.stall_message) {
    if (stall_until_ < 0) stall_until_ = Now() + faults_.stall_seconds;
    if (Now() < stall_until_) return;
    stall_until_ = -1;
  }
  ++taken_;
  // Byte 2 counts the data after the 8-byte header, so a message has 8 to 263 bytes and Handle can
  // read the header unchecked.
  const std::size_t total = dpm_[kToModule + 2] + 8u;
  Bytes message(dpm_.begin() + kToModule, dpm_.begin() + kToModule + total);
  // Making the bits equal again frees the mailbox; the message has been copied out by then.
  dpm_[kHostFlag] ^= 2;
  if (host_messages_.size() < kMaxObservations) host_messages_.push_back(message);
  Handle(message);
}

// Builds the reply header from the request: the first two bytes change places, the number in byte
// 3 and the command in byte 6 are repeated, and byte 5 carries the fault. The data must not exceed
// 255 bytes, as its length is stored in one.
void Etb7720Board::Answer(const Bytes& request, std::uint8_t fault, const Bytes& data) {
  if (faults_.missing_answers) return;
  Bytes answer = {request[1], request[0], static_cast<std::uint8_t>(data.size()),
                  request[3], 0,          fault,
                  request[6], 0};
  answer.insert(answer.end(), data.begin(), data.end());
  to_host_.push_back(std::move(answer));
}

void Etb7720Board::Handle(const Bytes& message) {
  const std::uint8_t command = message[6];
  const std::size_t ln = message[2];
  if (command == kCmdIpSetup) {
    // Six data bytes reach up to message[13], so the length is tested before they are read.
    if (ln < 6 || message[8] != 3 || message[9] != 10) {
      Protocol("malformed IP set-up message");
      Answer(message, 1, {});
      return;
    }
    // The least significant octet comes first: 2, 0, 0, 127 gives 0x7F000002. The address is only
    // kept for IpAddress(); sockets bind to host_address.
    ip_ = static_cast<std::uint32_t>(message[10]) | (message[11] << 8) | (message[12] << 16) |
          (static_cast<std::uint32_t>(message[13]) << 24);
    Answer(message, faults_.ip_answer_fault, {});
    return;
  }
  if (command == kCmdOpenSocket) {
    if (ln < 6) {
      Protocol("malformed open-socket message");
      Answer(message, 1, {0xFF});
      return;
    }
    const std::uint16_t port = static_cast<std::uint16_t>(message[12] | (message[13] << 8));
    if (faults_.open_answer_fault != 0) {
      Answer(message, faults_.open_answer_fault, {0xFF});
      return;
    }
    int fd = -1;
    // At the limit fd stays -1 and the request ends in the same fault answer as a failed bind.
    if (static_cast<int>(sockets_.size()) < kMaxSockets) {
      fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (fd >= 0 && (::inet_pton(AF_INET, options_.host_address.c_str(), &address.sin_addr) != 1 ||
                    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)) {
      Protocol("cannot bind " + options_.host_address + ":" + std::to_string(port) + ": " +
               std::strerror(errno));
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) {
      Answer(message, kSocketFault, {0xFF});
      return;
    }
    // For port 0 the system picks one, so the port really bound is read back for SocketPort().
    socklen_t size = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    // No command closes a single socket, so the handles of one start run from 0 to 31 without
    // reuse.
    const std::uint8_t handle = next_handle_++;
    sockets_[handle] = Socket{fd, ntohs(address.sin_port), {}, false};
    Answer(message, 0, {handle});
    return;
  }
  if (command == kCmdSend) {
    SendPiece(message);
    // Each piece is answered with fault 0, whatever became of it; problems show in
    // ProtocolErrors().
    if (faults_.confirm_sends) Answer(message, 0, {});
    return;
  }
  Protocol("unknown command " + std::to_string(command));
  Answer(message, 1, {});
}

// Collects the pieces of a datagram per socket and sends it once complete. Codes 0 and 2 mark a
// whole datagram, 6 the first piece, 10 a middle one and 14 the last: 500 bytes come as 247 (6),
// 247 (10) and 6 (14). The data starts at byte 16, after the header and the address block.
void Etb7720Board::SendPiece(const Bytes& message) {
  if (message.size() < 16) {
    Protocol("send-data message without its address block");
    return;
  }
  const std::uint8_t handle = message[14];
  auto it = sockets_.find(handle);
  if (it == sockets_.end()) {
    Protocol("send on unknown socket " + std::to_string(handle));
    return;
  }
  Socket& socket = it->second;
  const std::uint8_t code = message[7];
  const Bytes piece(message.begin() + 16, message.end());
  if (code == 2 || code == 0) {
    if (socket.assembling) Protocol("datagram left incomplete");
    socket.assembly = piece;
    socket.assembling = false;
  } else if (code == 6) {
    // An unfinished datagram is reported and replaced, not sent.
    if (socket.assembling) Protocol("datagram left incomplete");
    socket.assembly = piece;
    socket.assembling = true;
    return;
  } else if (code == 10 || code == 14) {
    if (!socket.assembling) {
      Protocol("piece without a first piece");
      return;
    }
    socket.assembly.insert(socket.assembly.end(), piece.begin(), piece.end());
    if (code == 10) return;
    socket.assembling = false;
  } else {
    Protocol("unknown piece code " + std::to_string(code));
    return;
  }
  if (socket.assembly.size() > kMaxDatagram) {
    Protocol("datagram longer than 1472 bytes dropped");
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(message[12] | (message[13] << 8)));
  to.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(message[8]) | (message[9] << 8) |
                             (message[10] << 16) | (static_cast<std::uint32_t>(message[11]) << 24));
  if (::sendto(socket.fd, socket.assembly.data(), socket.assembly.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) {
    Protocol(std::string("sendto failed: ") + std::strerror(errno));
  }
  // The socket is asked for its own address so that the record names the port actually used.
  sockaddr_in from{};
  socklen_t from_size = sizeof(from);
  ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&from), &from_size);
  if (sent_.size() < kMaxObservations) {
    sent_.push_back(SentDatagram{handle, Endpoint(from), Endpoint(to), socket.assembly});
  }
}

void Etb7720Board::InjectMessage(Bytes message) {
  if (message.size() < 8) message.resize(8, 0);
  // The length byte is set to match the message: 300 bytes keep 255 data bytes and are cut to 263,
  // while one shorter than a header was padded with zeros above.
  message[2] = static_cast<std::uint8_t>(std::min<std::size_t>(message.size() - 8, 255));
  message.resize(message[2] + 8u);
  to_host_.push_back(std::move(message));
}

void Etb7720Board::InjectDatagram(std::uint8_t handle, const std::uint8_t source_ip[4],
                                  std::uint16_t port, const Bytes& payload) {
  // Rounded up, but at least one: 500 bytes give 3 pieces with codes 6, 10 and 14, and an empty
  // payload gives one piece with code 2 and no data.
  const std::size_t pieces = std::max<std::size_t>(1, (payload.size() + kMaxPiece - 1) / kMaxPiece);
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t begin = i * kMaxPiece;
    const std::size_t size = std::min<std::size_t>(kMaxPiece, payload.size() - begin);
    std::uint8_t code = 10;
    if (pieces == 1) {
      code = 2;
    } else if (i == 0) {
      code = 6;
    } else if (i + 1 == pieces) {
      code = 14;
    }
    Bytes message = {16,           6,   static_cast<std::uint8_t>(8 + size), next_number_++, 0, 0,
                     kCmdReceived, code};
    // Address, port, handle and a zero form the 8-byte block that SendPiece also expects, so the
    // data starts at byte 16 in both directions.
    message.insert(message.end(), source_ip, source_ip + 4);
    message.push_back(static_cast<std::uint8_t>(port & 0xFF));
    message.push_back(static_cast<std::uint8_t>(port >> 8));
    message.push_back(handle);
    message.push_back(0);
    message.insert(message.end(), payload.begin() + static_cast<std::ptrdiff_t>(begin),
                   payload.begin() + static_cast<std::ptrdiff_t>(begin + size));
    to_host_.push_back(std::move(message));
  }
}

void Etb7720Board::PollSockets() {
  // Larger than the accepted datagram, so an overlong one arrives with its real length and is
  // dropped instead of being cut to fit.
  std::uint8_t buffer[65536];
  for (auto& [handle, socket] : sockets_) {
    // When the queue is full the rest stays in the system's socket buffers until a later turn.
    // Lower handles are read first.
    while (to_host_.size() < kNetworkQueueLimit) {
      sockaddr_in from{};
      socklen_t from_size = sizeof(from);
      const ssize_t n = ::recvfrom(socket.fd, buffer, sizeof(buffer), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
      // Below 0 nothing is waiting or the read failed. A result of 0 is an empty datagram and is
      // passed on.
      if (n < 0) break;
      if (static_cast<std::size_t>(n) > kMaxDatagram) {
        Protocol("received datagram longer than 1472 bytes dropped");
        continue;
      }
      const std::uint32_t a = ntohl(from.sin_addr.s_addr);
      const std::uint8_t ip[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
                                  static_cast<std::uint8_t>(a >> 16),
                                  static_cast<std::uint8_t>(a >> 24)};
      InjectDatagram(handle, ip, ntohs(from.sin_port),
                     Bytes(buffer, buffer + static_cast<std::size_t>(n)));
    }
  }
}

}  // namespace kt::boardsim
