// Shared internals of the driver: DPM layout, byte access, waits on the time-stamp counter, the
// status report and the per-board queue of module messages put aside while waiting for an
// answer.
#pragma once

#include <cstdint>
#include <vector>

namespace etb7720 {

// DPM offsets, ORed into the base (byte n of the DPM is the word at base | 4n).
constexpr std::uint32_t kToModuleMailbox = 0x7000;
constexpr std::uint32_t kToModuleData = 0x7040;  // message bytes 16 and up
constexpr std::uint32_t kToHostMailbox = 0x7500;
constexpr std::uint32_t kIpArea = 0x7B10;
constexpr std::uint32_t kTcpTaskStatus = 0x7F68;
constexpr std::uint32_t kIpTaskStatus = 0x7FA8;
constexpr std::uint32_t kRcsError = 0x7FC8;
constexpr std::uint32_t kHostFlag = 0x7FF8;
constexpr std::uint32_t kDevFlag = 0x7FFC;

// Flag bits.
constexpr std::uint8_t kFlagReady = 0x80;
constexpr std::uint8_t kFlagRunning = 0x40;
constexpr std::uint8_t kDevResetRequest = 0x80;
constexpr std::uint8_t kDevWarmStartRequest = 0x40;
constexpr std::uint8_t kDevInitPending = 0x20;
constexpr std::uint8_t kFlagToModuleBusy = 0x02;
constexpr std::uint8_t kFlagToHostPending = 0x01;

// Board registers outside the DPM, per slot.
constexpr std::uint32_t kRegisterBase = 0x11000000;
constexpr std::uint32_t kRegisterStride = 64;
constexpr std::uint32_t kControlWord = 0x38;
constexpr std::uint32_t kIdWord = 0x3C;
constexpr std::uint32_t kControlModuleReset = 0x10000000;
constexpr std::uint32_t kBoardId = 0xED04;

// Message layout.
constexpr int kHeaderSize = 8;
constexpr int kMaxMessage = kHeaderSize + 255;
constexpr std::uint8_t kTaskTcpUdp = 6;
constexpr std::uint8_t kTaskIp = 7;
constexpr std::uint8_t kTaskHost = 16;
constexpr std::uint8_t kSetupMessageNumber = 200;
constexpr std::uint8_t kCmdIpSetup = 32;
constexpr std::uint8_t kCmdOpenSocket = 48;
constexpr std::uint8_t kCmdSendUdp = 53;
constexpr std::uint8_t kCmdReceivedUdp = 17;
enum MessageByte { kRx = 0, kTx = 1, kLn = 2, kNr = 3, kA = 4, kF = 5, kB = 6, kE = 7 };

// Piece codes of the extension byte.
constexpr std::uint8_t kPieceSingle = 2;
constexpr std::uint8_t kPieceFirst = 6;
constexpr std::uint8_t kPieceMiddle = 10;
constexpr std::uint8_t kPieceLast = 14;

// Message sources of the run-time library's message module.
constexpr int kSourceInit = 5;
constexpr int kSourceDriver = 33;

inline std::uint32_t Slot(std::uint32_t base) { return (base >> 23) & 15; }
// The slot as messages print it.
inline unsigned long SlotTag(std::uint32_t base) { return Slot(base) * 16ul; }

std::uint8_t ReadByte(std::uint32_t base, std::uint32_t offset);
void WriteByte(std::uint32_t base, std::uint32_t offset, std::uint8_t value);
std::uint32_t ReadRegister(std::uint32_t base, std::uint32_t reg);
void WriteRegister(std::uint32_t base, std::uint32_t reg, std::uint32_t value);

bool ModuleReady(std::uint32_t base);

// Elapsed-time measurement on the time-stamp counter.
class Stopwatch {
 public:
  Stopwatch();
  bool Reached(double seconds) const;

 private:
  std::uint64_t start_;
};
// Polls until the condition holds (true) or the time-out passes (false). Time-out 0: one test.
template <typename Condition>
bool WaitFor(Condition condition, double timeout_s) {
  if (condition()) return true;
  if (timeout_s <= 0.0) return false;
  Stopwatch watch;
  for (;;) {
    if (condition()) return true;
    if (watch.Reached(timeout_s)) return false;
  }
}
void Delay(double seconds);

// Status report: five lines with the function name.
void StatusReport(std::uint32_t base, const char* function_name);

// ---- Module messages --------------------------------------------------------------------
using Message = std::vector<std::uint8_t>;

// A module message in the DPM mailbox, not yet acknowledged.
bool DpmMessagePending(std::uint32_t base);
// Reads the pending DPM message (header and ln data bytes) without acknowledging it.
Message ReadDpmMessage(std::uint32_t base);
// Frees the module-to-host mailbox (toggle DEV_FLAG bit 0, store fence).
void AcknowledgeDpm(std::uint32_t base);

// The next module message: one put aside earlier, else the one in the DPM mailbox.
bool MessagePending(std::uint32_t base);
bool WaitForMessage(std::uint32_t base, double timeout_s);
Message PeekMessage(std::uint32_t base);
void AcknowledgeMessage(std::uint32_t base);

// Waits for the module's answer with the command; other messages that arrive meanwhile are
// taken from the mailbox and put aside in arrival order (they stay pending for later reads).
// The answer stays in the DPM mailbox, to be acknowledged by the caller.
bool WaitForAnswer(std::uint32_t base, std::uint8_t command, double timeout_s, Message* answer);

void ResetQueues();

// Received-data message fields.
struct ReceivedData {
  const std::uint8_t* source_ip = nullptr;
  std::uint8_t handle = 0;
  std::uint8_t piece = 0;
  const std::uint8_t* payload = nullptr;
  std::uint32_t length = 0;
};
// False for anything but a well-formed received-data message.
bool ParseReceivedData(const Message& message, ReceivedData* data);
bool SameAddress(const std::uint8_t* a, const std::uint8_t* b);
bool AnyAddress(const std::uint8_t* a);

}  // namespace etb7720
