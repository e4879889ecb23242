// Dual-port memory access, the mailboxes in both directions, waits and the status report.
#include <cstring>
#include <deque>

#include "etb7720/etb7720_eth.h"
#include "etb7720_internal.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"

namespace etb7720 {
namespace {

// Messages put aside per board while the driver waited for a particular answer. Bounded: the
// oldest is dropped (with a warning) when a module floods the mailbox.
constexpr std::size_t kMaxQueued = 64;
// Indexed by board slot. The messages in here were already acknowledged in the DPM, so this is the
// last copy of them.
std::deque<Message> g_queued[16];

}  // namespace

std::uint8_t ReadByte(std::uint32_t base, std::uint32_t offset) {
  // OR works as addition here: a base from the DPM window formula has its low 23 bits clear and
  // the offsets stay below 0x8000.
  return static_cast<std::uint8_t>(bus_read32(base | offset) & 0xFF);
}

void WriteByte(std::uint32_t base, std::uint32_t offset, std::uint8_t value) {
  bus_write32(base | offset, value);
}

std::uint32_t ReadRegister(std::uint32_t base, std::uint32_t reg) {
  // For slot 3 the identification word is at 0x11000000 + 3 * 64 + 0x3C = 0x110000FC.
  return bus_read32(kRegisterBase + Slot(base) * kRegisterStride + reg);
}

void WriteRegister(std::uint32_t base, std::uint32_t reg, std::uint32_t value) {
  bus_write32(kRegisterBase + Slot(base) * kRegisterStride + reg, value);
}

bool ModuleReady(std::uint32_t base) { return (ReadByte(base, kHostFlag) & kFlagReady) != 0; }

Stopwatch::Stopwatch() : start_(rt_time_stamp_read()) {}

bool Stopwatch::Reached(double seconds) const {
  // Unsigned difference: a counter that wrapped still gives the true elapsed count.
  const std::uint64_t elapsed = rt_time_stamp_read() - start_;
  // cpb3310_cpu_prd scales counter ticks to seconds.
  return static_cast<double>(elapsed) * cpb3310_cpu_prd >= seconds;
}

void Delay(double seconds) {
  if (seconds <= 0.0) return;
  Stopwatch watch;
  while (!watch.Reached(seconds)) {
  }
}

void StatusReport(std::uint32_t base, const char* name) {
  msg_info_printf(0, 0, "-%s: TCP-UDP-Task-Status: %d", name, ReadByte(base, kTcpTaskStatus));
  msg_info_printf(0, 0, "-%s: IPTask-Status: %d", name, ReadByte(base, kIpTaskStatus));
  msg_info_printf(0, 0, "-%s: RcsError: %d", name, ReadByte(base, kRcsError));
  msg_info_printf(0, 0, "-%s: HOST_FLAG: 0x%02x", name, ReadByte(base, kHostFlag));
  msg_info_printf(0, 0, "-%s: DEV_FLAG   : 0x%02x", name, ReadByte(base, kDevFlag));
  bus_store_fence();
}

bool DpmMessagePending(std::uint32_t base) {
  // Bit 0 of the two flags differs while a message waits: HOST_FLAG 0x01 against DEV_FLAG 0x00
  // gives 1, and once DEV_FLAG is toggled to 0x01 the XOR is 0 again.
  return ((ReadByte(base, kHostFlag) ^ ReadByte(base, kDevFlag)) & kFlagToHostPending) != 0;
}

Message ReadDpmMessage(std::uint32_t base) {
  // The ln byte counts the data after the header, so the result has 8 to 263 bytes and the header
  // bytes can be indexed without a length check.
  const int total = ReadByte(base, kToHostMailbox + 4 * kLn) + kHeaderSize;
  Message message(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) {
    message[static_cast<std::size_t>(i)] =
        ReadByte(base, kToHostMailbox + 4 * static_cast<std::uint32_t>(i));
  }
  return message;
}

void AcknowledgeDpm(std::uint32_t base) {
  // The toggle is blind and needs a pending message: with equal bits it would make them differ and
  // look like a new message. Copy the message first, because the mailbox may be refilled
  // afterwards.
  WriteByte(base, kDevFlag, ReadByte(base, kDevFlag) ^ kFlagToHostPending);
  bus_store_fence();
}

bool MessagePending(std::uint32_t base) {
  return !g_queued[Slot(base)].empty() || DpmMessagePending(base);
}

bool WaitForMessage(std::uint32_t base, double timeout_s) {
  return WaitFor([base] { return MessagePending(base); }, timeout_s);
}

// Needs a pending message; otherwise it copies whatever the mailbox holds. The queue goes first
// because its messages arrived before the one in the DPM.
Message PeekMessage(std::uint32_t base) {
  auto& queue = g_queued[Slot(base)];
  if (!queue.empty()) return queue.front();
  return ReadDpmMessage(base);
}

// Has to pick the same source as PeekMessage. WaitForAnswer must not run between the two: it could
// queue a message, and this call would then remove that one.
void AcknowledgeMessage(std::uint32_t base) {
  auto& queue = g_queued[Slot(base)];
  if (!queue.empty()) {
    queue.pop_front();
    return;
  }
  AcknowledgeDpm(base);
}

// Looks at the DPM, not at messages queued earlier, and matches on the command byte alone. The
// caller must free the mailbox with AcknowledgeDpm, since AcknowledgeMessage would drop a queued
// message instead when there is one. On a time-out *answer is left unchanged.
bool WaitForAnswer(std::uint32_t base, std::uint8_t command, double timeout_s, Message* answer) {
  auto& queue = g_queued[Slot(base)];
  return WaitFor(
      [&] {
        // One test drains all waiting messages up to the answer, so even a time-out of 0 can get
        // past unrelated ones.
        while (DpmMessagePending(base)) {
          Message message = ReadDpmMessage(base);
          if (message[kB] == command) {
            *answer = std::move(message);
            return true;
          }
          if (queue.size() >= kMaxQueued) {
            msg_warning_printf(kSourceDriver, 0,
                               "etb7720(0x%02lX): module message queue full, oldest dropped",
                               SlotTag(base));
            queue.pop_front();
          }
          queue.push_back(std::move(message));
          AcknowledgeDpm(base);
        }
        return false;
      },
      timeout_s);
}

void ResetQueues() {
  for (auto& queue : g_queued) queue.clear();
}

// The pointers set in *data refer to the message's own bytes, so the message must outlive it.
// *data is unchanged when the result is false.
bool ParseReceivedData(const Message& message, ReceivedData* data) {
  // A received-data message carries at least the sender, port and handle block of 8 bytes.
  if (message.size() < static_cast<std::size_t>(kHeaderSize) + 8) return false;
  if (message[kB] != kCmdReceivedUdp) return false;
  data->source_ip = &message[8];
  data->handle = message[8 + 6];
  data->piece = message[kE];
  data->payload = message.data() + 16;
  // An ln of 8 gives a payload of 0 bytes, the largest ln of 255 gives 255 + 8 - 16 = 247.
  data->length = static_cast<std::uint32_t>(message.size() - 16);
  return true;
}

bool SameAddress(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 4) == 0; }

bool AnyAddress(const std::uint8_t* a) { return a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0; }

}  // namespace etb7720

using namespace etb7720;

namespace {

bool ToModuleBusy(std::uint32_t base) {
  return ((ReadByte(base, kHostFlag) ^ ReadByte(base, kDevFlag)) & kFlagToModuleBusy) != 0;
}

// Step 1 of placing a message: 0 when the mailbox is free.
int WaitToModuleFree(std::uint32_t base, float timeout_s) {
  if (!ToModuleBusy(base)) return 0;
  // A time-out of 0 means a single test and has its own error number, distinct from a wait that
  // ran out.
  if (timeout_s == 0.0f) return ETB7720_ERR_MAILBOX_BUSY;
  Stopwatch watch;
  while (ToModuleBusy(base)) {
    if (watch.Reached(timeout_s)) return ETB7720_ERR_MAILBOX_TIMEOUT;
  }
  return 0;
}

void HandOver(std::uint32_t base) {
  // The first fence puts the message bytes ahead of the flag toggle, so that the module does not
  // see the flag change before the message is complete.
  bus_store_fence();
  WriteByte(base, kDevFlag, ReadByte(base, kDevFlag) ^ kFlagToModuleBusy);
  bus_store_fence();
}

}  // namespace

// The length comes from the message's own ln byte, so ln + 8 bytes must be readable. On an error
// nothing was written and the call can be repeated.
int etb7720_eth_put_message(std::uint32_t base, const std::uint8_t* message, float timeout_s) {
  const int result = WaitToModuleFree(base, timeout_s);
  if (result != 0) return result;
  const std::uint32_t total = message[kLn] + static_cast<std::uint32_t>(kHeaderSize);
  for (std::uint32_t i = 0; i < total; ++i) WriteByte(base, kToModuleMailbox + 4 * i, message[i]);
  HandOver(base);
  return 0;
}

int etb7720_eth_put_message_snd(std::uint32_t base, etb7720_snd_request* request, float timeout_s) {
  const int result = WaitToModuleFree(base, timeout_s);
  if (result != 0) return result;
  const std::uint32_t total = request->head[kLn] + static_cast<std::uint32_t>(kHeaderSize);
  const std::uint32_t head = total < 16 ? total : 16;
  for (std::uint32_t i = 0; i < head; ++i) {
    WriteByte(base, kToModuleMailbox + 4 * i, request->head[i]);
  }
  // With ln 255 the total is 263: 16 bytes come from the head and 247 from data, which then points
  // at the next piece. A total of 16 or less leaves data where it was.
  for (std::uint32_t i = 16; i < total; ++i) {
    WriteByte(base, kToModuleData + 4 * (i - 16), *request->data++);
  }
  HandOver(base);
  return 0;
}

int etb7720_eth_get_message(std::uint32_t base, std::uint16_t size, std::uint8_t* buffer,
                            float timeout_s) {
  if (!ModuleReady(base)) return ETB7720_ERR_NOT_READY;
  if (!MessagePending(base)) {
    if (timeout_s == 0.0f) return ETB7720_ERR_NO_MESSAGE;
    if (!WaitForMessage(base, timeout_s)) return ETB7720_ERR_NO_MESSAGE_TIMEOUT;
  }
  const Message message = PeekMessage(base);
  // The message stays pending when the buffer is too small, so the caller can retry with a larger
  // one; 263 bytes hold any message.
  if (size < message.size()) return ETB7720_ERR_BUFFER_SMALL;
  std::memcpy(buffer, message.data(), message.size());
  AcknowledgeMessage(base);
  bus_store_fence();
  return 0;
}

// Drops one message, not all that wait: 0 when one was dropped, 1 when there was none.
int etb7720_eth_rcv_mailbox_flush(std::uint32_t base) {
  if (!MessagePending(base)) return 1;
  AcknowledgeMessage(base);
  return 0;
}

int etb7720_dpmem_interrupt_clear(std::uint32_t base) {
  bus_store_fence();
  return ReadByte(base, kHostFlag);
}

void etb7720_eth_error_msg_output(std::uint32_t base, const char* function_name) {
  StatusReport(base, function_name);
}
