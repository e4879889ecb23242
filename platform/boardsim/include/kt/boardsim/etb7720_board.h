// A simulated ETB7720 Ethernet interface board on the simulated peripheral bus.
//
// The board serves its register words (control, read-only identification) and its dual-port
// memory (DPM): the mailboxes in both directions, the IP parameter area, the task status bytes,
// the RCS error byte and the HOST_FLAG / DEV_FLAG handshake bytes. Its network module answers
// the mailbox messages (reset and start, IP set-up, open socket, send UDP data in pieces) and
// turns them into real UDP traffic on a loopback address of its own (default 127.0.0.2), so that
// its ports never collide with a receiver on 127.0.0.1. Received datagrams come back to the host
// as received-data messages (command 17), in pieces of up to 247 bytes.
//
// The module runs inside the caller's thread: it acts whenever the driver touches the DPM, and
// takes its time from the run-time library's time-stamp counter (install a
// kt::rtlib::FakeTimeStampCounter and seconds of start-up pass in a few thousand bus reads).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kt/rtlib/bus.h"

namespace kt::boardsim {

using Bytes = std::vector<std::uint8_t>;

// Faults the module can be told to show.
struct ModuleFaults {
  bool stuck_mailbox = false;          // host messages are never taken (the mailbox stays busy)
  bool missing_answers = false;        // requests are taken but never answered
  std::uint8_t ip_answer_fault = 0;    // fault byte of the IP set-up answer
  std::uint8_t open_answer_fault = 0;  // fault byte of open-socket answers
  int never_ready_starts = 0;         // starts after which the module never reports ready (-1: all)
  int no_standby_starts = 0;          // starts that become ready but never running (-1: all)
  int rcs_error_starts = 0;           // starts that end with the RCS error byte set (-1: all)
  bool ignore_reset_request = false;  // DEV_FLAG reset requests are never taken
  bool confirm_sends = false;         // answer every send-data message (command 53)
  int stall_message = -1;             // the module waits before taking this host message (0-based)
  double stall_seconds = 0;           // ... for this long
};

// One UDP datagram the module sent.
struct SentDatagram {
  std::uint8_t handle = 0;
  std::string source;  // "a.b.c.d:port" of the module's socket
  std::string destination;
  Bytes payload;
};

class Etb7720Board {
 public:
  static constexpr std::uint32_t kBoardId = 0xED040000;

  struct Options {
    int slot = 0;                            // 0-15
    std::string host_address = "127.0.0.2";  // the module's own address for its sockets
    double boot_seconds = 0.05;              // reset to ready; ready to running takes as long
    bool start_running = true;               // powered up and running before any reset
    std::uint32_t id_word = 0xED040001;      // another value simulates another kind of board
  };

  explicit Etb7720Board(Options options);
  Etb7720Board() : Etb7720Board(Options{}) {}
  ~Etb7720Board();
  Etb7720Board(const Etb7720Board&) = delete;
  Etb7720Board& operator=(const Etb7720Board&) = delete;

  // The DPM window base address that the driver takes (0x08000000 + slot x 0x800000).
  std::uint32_t Base() const;
  int Slot() const { return options_.slot; }
  bool Mapped() const { return mapped_; }

  ModuleFaults& Faults() { return faults_; }

  // ---- Observation
  std::uint8_t DpmByte(std::uint32_t index) const;  // DPM byte n (offset 4n)
  void SetDpmByte(std::uint32_t index, std::uint8_t value);
  std::uint8_t HostFlag() const;
  std::uint8_t DevFlag() const;
  std::uint32_t ControlWord() const { return control_; }
  // Every message the host handed over (header and data), oldest first.
  const std::vector<Bytes>& HostMessages() const { return host_messages_; }
  const std::vector<SentDatagram>& Sent() const { return sent_; }
  void ClearObservations();
  int Starts() const { return starts_; }
  bool Running() const;
  std::uint32_t IpAddress() const { return ip_; }  // as set up, a.b.c.d = 0xaabbccdd
  // The port the socket with this handle is bound to (0 when none).
  std::uint16_t SocketPort(std::uint8_t handle) const;
  int OpenSockets() const { return static_cast<int>(sockets_.size()); }
  // Module messages waiting behind the module-to-host mailbox.
  std::size_t QueuedToHost() const { return to_host_.size(); }
  // Protocol errors the module met (pieces out of order, unknown sockets, bad lengths).
  const std::vector<std::string>& ProtocolErrors() const { return protocol_errors_; }

  // ---- Injection
  // Queues a module message for the host (a stray one, or any the test builds).
  void InjectMessage(Bytes message);
  // Queues received data for a socket as if a datagram had arrived (any length, also 0).
  void InjectDatagram(std::uint8_t handle, const std::uint8_t source_ip[4], std::uint16_t port,
                      const Bytes& payload);

  // Lets the module act now: take a host message, place the next message for the host, read
  // the sockets. Called on every DPM access; tests may call it too.
  void Pump();

 private:
  class Dpm;
  class Registers;
  struct Socket {
    int fd = -1;
    std::uint16_t port = 0;
    Bytes assembly;  // pieces of the datagram being sent
    bool assembling = false;
  };
  enum class State { kHeld, kBooting, kReady, kRunning, kDead };

  std::uint32_t ReadDpm(std::uint32_t offset);
  void WriteDpm(std::uint32_t offset, std::uint32_t value);
  std::uint32_t ReadRegister(std::uint32_t offset);
  void WriteRegister(std::uint32_t offset, std::uint32_t value);
  void Advance();
  void StartBoot();
  void TakeHostMessage();
  void Handle(const Bytes& message);
  void Answer(const Bytes& request, std::uint8_t fault, const Bytes& data);
  void SendPiece(const Bytes& message);
  void PollSockets();
  void Protocol(std::string text);
  double Now() const;
  static bool Consume(int& counter);

  Options options_;
  std::unique_ptr<Dpm> dpm_device_;
  std::unique_ptr<Registers> register_device_;
  bool mapped_ = false;
  std::vector<std::uint8_t> dpm_;
  std::uint32_t control_ = 0;
  ModuleFaults faults_;
  State state_ = State::kRunning;
  double state_since_ = 0;
  bool this_start_never_ready_ = false;
  bool this_start_no_standby_ = false;
  int starts_ = 0;
  std::uint32_t ip_ = 0;
  std::uint8_t next_number_ = 0;
  std::map<std::uint8_t, Socket> sockets_;
  std::uint8_t next_handle_ = 0;
  std::deque<Bytes> to_host_;
  std::vector<Bytes> host_messages_;
  std::vector<SentDatagram> sent_;
  std::vector<std::string> protocol_errors_;
  bool in_pump_ = false;
  int taken_ = 0;  // host messages taken so far
  double stall_until_ = -1;
};

// Dotted text of an address kept least significant octet first.
std::string AddressText(const std::uint8_t ip[4]);

}  // namespace kt::boardsim
