// Board identification and registration, module reset and start, IP set-up.
#include <cstring>

#include "etb7720/etb7720_eth.h"
#include "etb7720_internal.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"

using namespace etb7720;

namespace {

constexpr double kStartDelay = 2.0;
constexpr double kResetPulse = 0.001;
constexpr double kFlagTimeout = 10.0;
// Seconds, as the mailbox test measures the same timeout. etb7720_eth_ip_msg_set applies it twice,
// once to placing the message and once to the answer, so setting the address can take close to 20
// s before it fails.
constexpr double kIpTimeout = 10.0;
// Counts the repeats after the first attempt: etb7720_eth_ip_init_all runs etb7720_eth_init up to
// 11 times.
constexpr int kInitRetries = 10;

// The board's DPM window: 0x08000000 + slot x 0x800000. Only this form puts the slot where the
// driver takes it from (bits 23-26) and leaves room for the DPM offsets below the next window.
bool ValidBase(std::uint32_t base) { return (base & 0xF87FFFFFu) == 0x08000000u; }

bool HostFlagSet(std::uint32_t base, std::uint8_t bit) {
  return (ReadByte(base, kHostFlag) & bit) != 0;
}

bool DevFlagClear(std::uint32_t base, std::uint8_t bit) {
  return (ReadByte(base, kDevFlag) & bit) == 0;
}

// The text needs exactly one conversion for the slot tag. A null report skips the status lines.
// Callers rely on this not returning: the code after a call assumes that the check passed.
[[noreturn]] void Fatal(std::uint32_t base, int number, const char* text, const char* report) {
  msg_error_printf(kSourceDriver, number, text, SlotTag(base));
  if (report != nullptr) StatusReport(base, report);
  rt_exit(1);
}

}  // namespace

// Returns 0 for a board that is ready, also when an earlier call set it up. The one non-zero
// result is the invalid base with zlb_avoid_exit set; the other failures end the application.
int etb7720_init(std::uint32_t base) {
  // The base is checked before anything is written: an invalid one addresses no board.
  if (!ValidBase(base)) {
    // Example: 0x09000000 masks to 0x08000000 and is slot 2, while 0x09000010 masks to 0x08000010
    // and is refused.
    msg_error_printf(kSourceInit, ETB7720_MSG_INVALID_BASE,
                     "%s(): invalid ZLB-bus base address 0x%08lX!", "etb7720_init",
                     static_cast<unsigned long>(base));
    if (base == 0) {
      msg_error_set(kSourceInit, ETB7720_MSG_INVALID_BASE,
                    " Please check if the I/O board is properly connected to the ZLB-bus.");
    }
    // The caller has to test the result, because in this mode the application goes on without a
    // board and without a receive table for it.
    if (zlb_avoid_exit) {
      zlb_exit_val = 1;
      return ETB7720_ERR_INVALID_BASE;
    }
    rt_exit(1);
  }
  WriteRegister(base, kIdWord, 0);
  // The identity sits in the upper 16 bits of the word; the lower half is ignored.
  if ((ReadRegister(base, kIdWord) >> 16) != kBoardId) {
    msg_error_printf(kSourceInit, ETB7720_ERR_BOARD_NOT_FOUND,
                     "etb7720_init(0x%02lX): Board not found!", SlotTag(base));
    rt_exit(1);
  }
  const std::uint32_t bit = 1u << Slot(base);
  // A repeated call stops before the control word is cleared, so a running module is not
  // disturbed, the board is not registered twice and its receive table stays.
  if (zlb_peripheral_init & bit) return 0;
  vcm_module_type* parent = vcm_module_find(0x3000, nullptr);
  vcm_module_type* module = vcm_module_register(0x3020, parent, "Fieldbus Interface Board", 2, 3, 1,
                                                15, 0, 0, 0, 0, base, 0);
  // An existing table is kept, as other code reaches it through this array by slot number.
  if (etb7720_port_pp[Slot(base)] == nullptr) {
    auto* table = static_cast<etb7720_rcv_table*>(rt_malloc(sizeof(etb7720_rcv_table)));
    if (table == nullptr) {
      msg_error_printf(kSourceInit, ETB7720_ERR_NO_MEMORY,
                       " etb7720_init(0x%02lx): Memory access error!", SlotTag(base));
      rt_exit(1);
    }
    rt_memset(table, 0, sizeof(etb7720_rcv_table));
    etb7720_port_pp[Slot(base)] = table;
  }
  // Clears the whole word, kControlModuleReset included, so the module's reset line is not
  // asserted from here on.
  WriteRegister(base, kControlWord, 0);
  // Set after the identity check, the registration and the allocation, because
  // etb7720_eth_ip_init_all takes this bit as proof that the slot is done.
  zlb_peripheral_init |= bit;
  // Slots take bits 0 to 15 (slot 2 is 0x4), so the top bit is free to serve as the switch for
  // this message.
  if (zlb_peripheral_init & 0x80000000u) {
    msg_info_printf(kSourceInit, 0, "etb7720_init(0x%02lX): Board initialized!", SlotTag(base));
  }
  bus_store_fence();
  vcm_module_status_set(module, 1);
  return 0;
}

// Requests the restart through the device flag, whereas etb7720_eth_init pulses the reset bit in
// the control word. Three waits follow in the order the module comes up: request taken back,
// ready, running. A failure in any of them ends the application.
void etb7720_eth_reset(std::uint32_t base, std::uint8_t mode) {
  static constexpr char kName[] = "etb7720_eth_reset";
  // Starts from an empty flag, so that the request written next is the one bit set. This also
  // happens before an invalid mode is rejected.
  WriteByte(base, kDevFlag, 0);
  if (mode == 1) {
    WriteByte(base, kDevFlag, kDevResetRequest);
  } else if (mode == 2) {
    WriteByte(base, kDevFlag, kDevWarmStartRequest);
  } else {
    Fatal(base, ETB7720_ERR_RESET_MODE, "etb7720_eth_reset(0x%02lX): Parameter Mode invalid ",
          nullptr);
  }
  // The module acknowledges by clearing the bit it was sent, so the wait has to watch the bit that
  // belongs to the mode.
  if (mode == 2) {
    if (!WaitFor([base] { return DevFlagClear(base, kDevWarmStartRequest); }, kFlagTimeout)) {
      Fatal(base, ETB7720_ERR_WARM_START, "etb7720_eth_reset(0x%02lX): Warm start failure", kName);
    }
  } else if (!WaitFor([base] { return DevFlagClear(base, kDevResetRequest); }, kFlagTimeout)) {
    Fatal(base, ETB7720_ERR_NO_RESET,
          "etb7720_eth_reset(0x%02lX): Ethernet module can not be reset ", kName);
  }
  if (!WaitFor([base] { return HostFlagSet(base, kFlagReady); }, kFlagTimeout)) {
    Fatal(base, ETB7720_ERR_NOT_READY, "etb7720_eth_reset(0x%02lX): Ethernet module not ready) ",
          kName);
  }
  if (!WaitFor([base] { return HostFlagSet(base, kFlagRunning); }, kFlagTimeout)) {
    Fatal(base, ETB7720_ERR_NOT_RUNNING,
          "etb7720_eth_reset(0x%02lX): Ethernet module not running (no standby)", kName);
  }
}

// A failure here is reported as information and the function returns normally. The caller has to
// read kRcsError to learn whether the module runs, which is what lets etb7720_eth_ip_init_all try
// again.
void etb7720_eth_init(std::uint32_t base) {
  auto fail = [base](int number, const char* text) {
    msg_info_printf(kSourceDriver, number, text, SlotTag(base));
    StatusReport(base, "etb7720_eth_init");
  };
  Delay(kStartDelay);
  // Both flags are cleared before the pulse; otherwise ready and running bits left from an earlier
  // run could satisfy the waits below at once.
  WriteByte(base, kHostFlag, 0);
  WriteByte(base, kDevFlag, 0);
  // Read, change and write back, here and at the release, so that the other control bits keep
  // their values.
  WriteRegister(base, kControlWord, ReadRegister(base, kControlWord) | kControlModuleReset);
  Delay(kResetPulse);
  WriteRegister(base, kControlWord, ReadRegister(base, kControlWord) & ~kControlModuleReset);
  // Pushes the release of the reset out to the board before the polling starts.
  bus_store_fence();
  if (!WaitFor([base] { return DevFlagClear(base, kDevResetRequest); }, kFlagTimeout)) {
    return fail(ETB7720_ERR_NO_RESET,
                "etb7720_eth_init(0x%02lX): Ethernet module can not be reset ");
  }
  if (!WaitFor([base] { return HostFlagSet(base, kFlagReady); }, kFlagTimeout)) {
    return fail(ETB7720_ERR_NOT_READY, "etb7720_eth_init(0x%02lX): Ethernet module not ready) ");
  }
  if (!WaitFor([base] { return HostFlagSet(base, kFlagRunning); }, kFlagTimeout)) {
    return fail(ETB7720_ERR_NOT_RUNNING,
                "etb7720_eth_init(0x%02lX): Ethernet module not running (no standby)");
  }
}

void etb7720_eth_ip_msg_set(std::uint32_t base, const std::uint8_t address[4]) {
  static constexpr char kName[] = "etb7720_eth_ip_msg_set";
  if (!ModuleReady(base)) {
    Fatal(base, ETB7720_ERR_NOT_READY,
          "etb7720_eth_ip_msg_set(0x%02lX): Ethernet module not ready) ", kName);
  }
  std::uint8_t message[kHeaderSize + 14] = {
      kTaskIp, kTaskHost, 14, kSetupMessageNumber, 0, 0, kCmdIpSetup, 0, 3, 10};
  std::memcpy(message + kHeaderSize + 2, address, 4);
  const int r = etb7720_eth_put_message(base, message, static_cast<float>(kIpTimeout));
  if (r != 0) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_IP_SETTING,
                     "etb7720_eth_ip_msg_set(0x%02lX): IP Setting Failure", SlotTag(base));
    msg_info_printf(kSourceDriver, ETB7720_ERR_IP_SETTING, "IP put command message error (%d) ", r);
    StatusReport(base, kName);
    rt_exit(1);
  }
  // The answer is the module's IP set-up message; anything else that arrives first is kept for
  // the readers that expect it.
  Message answer;
  if (!WaitForAnswer(base, kCmdIpSetup, kIpTimeout, &answer)) {
    Fatal(base, ETB7720_ERR_IP_TIMEOUT,
          "etb7720_eth_ip_msg_set(0x%02lX): IP Setting Timeout Failure", kName);
  }
  // Zero means accepted. Any other value is the module's error code and is printed before the
  // exit.
  if (answer[kF] != 0) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_IP_SETTING,
                     "etb7720_eth_ip_msg_set(0x%02lX): IP Setting Failure", SlotTag(base));
    msg_info_printf(kSourceDriver, ETB7720_ERR_IP_SETTING,
                    "Hilscher COM-EN answer message error (%d) ", answer[kF]);
    StatusReport(base, kName);
    rt_exit(1);
  }
  AcknowledgeDpm(base);
}

// Writes the address straight into dual-port memory. No message is sent and no answer awaited, so
// the caller gets no confirmation.
void etb7720_eth_direct_ip_set(std::uint32_t base, const std::uint8_t address[4]) {
  if (!ModuleReady(base)) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_NOT_READY,
                     "etb7720_eth_ip_set(0x%02lX): Ethernet module not ready) ", SlotTag(base));
    StatusReport(base, "etb7720_eth_direct_ip_set");
    rt_exit(1);
  }
  bus_store_fence();
  const std::uint8_t area[10] = {3, 10, address[0], address[1], address[2], address[3], 0, 0, 0, 0};
  // Each DPM byte occupies a 32-bit bus word, hence the step of 4: the tenth byte lands at offset
  // 36.
  for (std::uint32_t i = 0; i < 10; ++i) WriteByte(base, kIpArea + 4 * i, area[i]);
  bus_store_fence();
}

// Runs the whole start-up in the order the parts depend on each other: board, module, address,
// then the receive table. A slot already marked returns 0 at once, and local_ip is not applied
// again.
int etb7720_eth_ip_init_all(std::uint32_t base, const std::uint8_t local_ip[4]) {
  // An invalid base falls through to etb7720_init, which reports it. The bit is set by
  // etb7720_init, so a board set up by that function alone counts as done here too.
  if (ValidBase(base) && (zlb_peripheral_init & (1u << Slot(base)))) return 0;
  // A board that could not be set up stops the start-up here (the application asked to carry
  // on): nothing further is written at the base.
  const int result = etb7720_init(base);
  if (result != 0) return result;
  etb7720_eth_init(base);
  for (int retry = 0; retry < kInitRetries && ReadByte(base, kRcsError) != 0; ++retry) {
    etb7720_eth_init(base);
  }
  // The loop also ends when the retries run out, so the error byte has to be read once more.
  if (ReadByte(base, kRcsError) != 0) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_NOT_RUNNING,
                     "etb7720_eth_ip_init_all(0x%02lX): Ethernet module not running (no standby)",
                     SlotTag(base));
    rt_exit(1);
  }
  etb7720_eth_ip_msg_set(base, local_ip);

  // Mode 1 makes etb7720_eth_rcv_port_init open sockets and fill entries; mode 0 makes it look up
  // stored handles instead.
  etb7720_rcv_init_check_modify(base, 1);
  etb7720_rcv_table* table = etb7720_port_pp[Slot(base)];
  table->used_mask = 0;
  for (etb7720_rcv_entry& entry : table->entries) {
    entry.port = 0;
    std::memset(entry.source_ip, 0xFF, sizeof(entry.source_ip));
    // 0xFF marks "no handle", because 0 is a handle that can be stored.
    entry.handle = 0xFF;
    entry.read_index = 0;
    entry.write_index = 0;
    entry.unread = 0;
    entry.total = 0;
    entry.end = 0;
    entry.overflow = 0;
  }
  // Ports and handles are also kept apart from the entries, as several entries may share one
  // socket.
  for (int i = 0; i < 16; ++i) {
    table->socket_ports[i] = 0;
    table->socket_handles[i] = 0xFF;
  }
  // Comes last, when the table is ready. The other bits are written back unchanged, because bits 0
  // and 1 are mailbox handshake toggles and a change in them would count as a handover.
  WriteByte(base, kDevFlag, ReadByte(base, kDevFlag) & ~kDevInitPending);
  bus_store_fence();
  return 0;
}
