// The receive port table: registered ports with 32 KB ring buffers, filled from received-data
// messages by an application's interrupt handler and read per port.
#include <cstring>

#include "etb7720/etb7720_eth.h"
#include "etb7720_internal.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"

using namespace etb7720;

// Indexed by Slot(base). etb7720_reset_driver_state releases the tables with rt_free, so they have
// to come from the matching run-time library allocator.
etb7720_rcv_table* etb7720_port_pp[16] = {};

namespace {

// Works as a wrap-around because the ring size is a power of two: (32767 + 1) & 0x7FFF is 0.
constexpr std::uint32_t kRingMask = ETB7720_RING_SIZE - 1;

etb7720_rcv_table* Table(std::uint32_t base) { return etb7720_port_pp[Slot(base)]; }

bool InUse(const etb7720_rcv_table* table, int k) { return (table->used_mask >> k) & 1u; }

// The entry a received-data message belongs to: the first in index order with the message's
// handle and its sender (or any sender). Null when none.
etb7720_rcv_entry* FindEntry(etb7720_rcv_table* table, const ReceivedData& data) {
  if (table == nullptr) return nullptr;
  for (int k = 0; k < 16; ++k) {
    etb7720_rcv_entry& entry = table->entries[k];
    if (!InUse(table, k)) continue;
    if (entry.handle == data.handle &&
        (SameAddress(entry.source_ip, data.source_ip) || AnyAddress(entry.source_ip))) {
      return &entry;
    }
  }
  return nullptr;
}

void Append(etb7720_rcv_entry& entry, const ReceivedData& data, bool reset_on_overflow,
            bool* marked) {
  // An empty payload carries nothing; on an empty ring it would otherwise read as a full one.
  if (data.length == 0) return;
  // Writes without checking for free space; what was overwritten is worked out afterwards from the
  // indices. That needs a payload shorter than the ring, which holds because one message carries
  // at most 247 bytes.
  for (std::uint32_t i = 0; i < data.length; ++i) {
    entry.ring[entry.write_index] = data.payload[i];
    entry.write_index = (entry.write_index + 1) & kRingMask;
  }
  entry.total += data.length;
  // Equal indices after a write of at least one byte mean the ring is exactly full, not empty. The
  // unread count is what tells the two states apart.
  if (entry.write_index == entry.read_index) {
    entry.unread = ETB7720_RING_SIZE;
    entry.overflow = 0;
    return;
  }
  // Without a lap the distance grows by the payload: 100 unread plus 50 new gives 150. With 32700
  // unread plus 100 new it is 32800 & 0x7FFF = 32, less than 32700, which shows that the writer
  // passed the reader.
  const std::uint32_t d = (entry.write_index - entry.read_index) & kRingMask;
  if (d >= entry.unread) {
    entry.unread = d;
    entry.overflow = 0;
  } else {
    // The writer passed the reader: the ring keeps the newest bytes.
    entry.overflow = 1;
    // The oldest surviving byte sits at the write index, so reading restarts there with a full
    // ring.
    entry.read_index = entry.write_index;
    entry.unread = ETB7720_RING_SIZE;
    if (reset_on_overflow) *marked = true;
  }
}

}  // namespace

void etb7720_rcv_init_check_modify(std::uint32_t base, std::uint8_t mode) {
  bus_store_fence();
  // Mode 1 lets etb7720_eth_rcv_port_init register ports and open sockets; any other value makes
  // it look up stored handles. Without a table the call changes nothing.
  if (etb7720_rcv_table* table = Table(base)) table->mode = mode;
  bus_store_fence();
}

int etb7720_eth_socket_store(std::uint32_t base, std::uint16_t port, std::uint8_t handle) {
  etb7720_rcv_table* table = Table(base);
  if (table == nullptr) return ETB7720_ERR_SOCKET_STORE;
  for (int i = 0; i < 16; ++i) {
    // Port 0 marks a free slot. Slots fill from the front without gaps, which is why
    // etb7720_eth_socket_seek can stop at the first 0.
    if (table->socket_ports[i] == 0) {
      table->socket_ports[i] = port;
      table->socket_handles[i] = handle;
      return 0;
    }
  }
  return ETB7720_ERR_SOCKET_STORE;
}

int etb7720_eth_socket_seek(std::uint32_t base, std::uint16_t port) {
  etb7720_rcv_table* table = Table(base);
  if (table == nullptr) return -1;
  for (int i = 0; i < 16 && table->socket_ports[i] != 0; ++i) {
    if (table->socket_ports[i] == port) return table->socket_handles[i];
  }
  return -1;
}

int etb7720_eth_rcv_port_init(std::uint32_t base, const std::uint8_t local_ip[4],
                              const std::uint8_t source_ip[4], std::uint16_t port,
                              std::uint8_t* handle, float timeout_s) {
  etb7720_rcv_table* table = Table(base);
  if (table == nullptr) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_NO_MEMORY,
                     "etb7720_eth_rcv_port_init(0x%02lX): receive table not allocated",
                     SlotTag(base));
    return ETB7720_ERR_NO_MEMORY;
  }
  // Outside mode 1 nothing is registered: the call restores the handle stored for the port.
  // Success returns that handle, which may be above 0, and failure returns -1 with *handle set to
  // 0xFF.
  if (table->mode != 1) {
    const int found = etb7720_eth_socket_seek(base, port);
    if (found < 0) {
      *handle = 0xFF;
      msg_warning_printf(kSourceDriver, ETB7720_ERR_SOCKET_STORE,
                         "The socket handle of the receive port %d could not be restored "
                         "successfully",
                         port);
      msg_warning_printf(kSourceDriver, ETB7720_ERR_SOCKET_STORE,
                         "Unpredictable bahaviour may accur!");
      return found;
    }
    *handle = static_cast<std::uint8_t>(found);
    return found;
  }
  if (table->used_mask == 0xFFFF) {
    msg_error_printf(kSourceDriver, ETB7720_ERR_RCV_FULL,
                     "etb7720_eth_rcv_port_init(0x%02lX): Maximum number of 16 receive "
                     "instances exceeded",
                     SlotTag(base));
    rt_exit(1);
  }
  for (int k = 0; k < 16; ++k) {
    const etb7720_rcv_entry& entry = table->entries[k];
    if (!(table->used_mask & (1u << k)) || entry.port != port) continue;
    // Two entries may share a port if they name different senders. An any-sender entry overlaps
    // with every other one on its port, so it is refused in either order; FindEntry then has no
    // ambiguous match on a port.
    if (SameAddress(entry.source_ip, source_ip) || AnyAddress(source_ip) ||
        AnyAddress(entry.source_ip)) {
      msg_error_printf(kSourceDriver, ETB7720_ERR_PORT_IN_USE,
                       "etb7720_eth_rcv_port_init(0x%02lX): Specified port/IP pair already in "
                       "use",
                       SlotTag(base));
      msg_error_printf(kSourceDriver, ETB7720_ERR_PORT_IN_USE,
                       "Receive-Port = %d  --  Source-IP = %d.%d.%d.%d          ", port,
                       source_ip[3], source_ip[2], source_ip[1], source_ip[0]);
      rt_exit(1);
    }
  }
  // The check for a full mask above guarantees a clear bit, so the search ends with an index below
  // 16.
  int index = 0;
  while (table->used_mask & (1u << index)) ++index;

  // A port needs one socket, however many senders are registered on it, so a stored handle is
  // reused before a new socket is opened.
  const int found = etb7720_eth_socket_seek(base, port);
  if (found >= 0) {
    *handle = static_cast<std::uint8_t>(found);
  } else {
    const int r = etb7720_eth_socket_open_get(base, local_ip, port, handle, timeout_s);
    if (r != 0) {
      msg_error_printf(kSourceDriver, ETB7720_ERR_RCV_SOCKET,
                       "etb7720_eth_rcv_port_init(0x%02lX): Error creating socket for specified "
                       "port",
                       SlotTag(base));
      msg_info_printf(kSourceDriver, ETB7720_ERR_RCV_SOCKET, "Socket command message error (%d) ",
                      r);
      rt_exit(1);
    }
    if (etb7720_eth_socket_store(base, port, *handle) != 0) {
      msg_warning_printf(kSourceDriver, ETB7720_ERR_SOCKET_STORE,
                         "The socket handle %d of the receive port %d could not be stored "
                         "successfully",
                         *handle, port);
      msg_warning_printf(kSourceDriver, ETB7720_ERR_SOCKET_STORE,
                         "Unpredictable bahaviour may accur!");
    }
  }
  etb7720_rcv_entry& entry = table->entries[index];
  entry.port = port;
  std::memcpy(entry.source_ip, source_ip, 4);
  entry.handle = *handle;
  // Set last, once port, sender and handle are in place, because the lookups skip entries whose
  // bit is clear.
  table->used_mask = static_cast<std::uint16_t>(table->used_mask | (1u << index));
  return 0;
}

// Returns 0 when the next message belongs to a registered entry and leaves it pending for
// etb7720_eth_get_message_receive. Anything else is removed from the mailbox or queue, so that it
// cannot block later data, and gives -1.
int etb7720_eth_interrupt_decode(std::uint32_t base) {
  if (!MessagePending(base)) return -1;
  ReceivedData data;
  const Message message = PeekMessage(base);
  if (ParseReceivedData(message, &data) && FindEntry(Table(base), data) != nullptr) return 0;
  AcknowledgeMessage(base);
  bus_store_fence();
  return -1;
}

int etb7720_eth_get_message_receive(std::uint32_t base, std::uint8_t reset_on_overflow,
                                    float timeout_s) {
  if (!ModuleReady(base)) return ETB7720_ERR_NOT_READY;
  if (!MessagePending(base)) {
    if (timeout_s == 0.0f || !WaitForMessage(base, timeout_s)) return 0;
  }
  // When the first message is not received data, it is dropped and the call ends without waiting
  // for more.
  if (PeekMessage(base)[kB] != kCmdReceivedUdp) {
    AcknowledgeMessage(base);
    return 0;
  }
  etb7720_rcv_table* table = Table(base);
  bool marked[16] = {};
  // Keeps going until no message arrives within timeout_s, which starts anew for each one; 0 takes
  // what is already pending. Messages without a matching entry are acknowledged too, otherwise the
  // loop would see the same one forever.
  do {
    const Message message = PeekMessage(base);
    ReceivedData data;
    if (ParseReceivedData(message, &data)) {
      if (etb7720_rcv_entry* entry = FindEntry(table, data)) {
        Append(*entry, data, reset_on_overflow == 1, &marked[entry - table->entries]);
      }
    }
    AcknowledgeMessage(base);
  } while (WaitForMessage(base, timeout_s));
  // The reset waits until the loop is done, so data appended after the overflow in this call is
  // discarded as well. The overflow flag is kept, and a read before the next append still reports
  // it.
  for (int k = 0; k < 16; ++k) {
    if (!marked[k]) continue;
    etb7720_rcv_entry& entry = table->entries[k];
    entry.read_index = 0;
    entry.write_index = 0;
    entry.unread = 0;
    entry.total = 0;
  }
  return 0;
}

// Returns the entry's overflow flag and clears it, so a loss is reported once. Without a table or
// a matching entry the result is also 0, and buffer and *length are left untouched.
int etb7720_eth_data_output(std::uint32_t base, const std::uint8_t source_ip[4], std::uint16_t port,
                            std::uint32_t count, std::uint8_t* buffer, std::uint32_t* length) {
  etb7720_rcv_table* table = Table(base);
  if (table == nullptr) return 0;
  for (int k = 0; k < 16; ++k) {
    etb7720_rcv_entry& entry = table->entries[k];
    if (!InUse(table, k) || entry.port != port ||
        !(SameAddress(entry.source_ip, source_ip) || AnyAddress(entry.source_ip))) {
      continue;
    }
    const std::uint32_t n = entry.unread < count ? entry.unread : count;
    *length = n;
    for (std::uint32_t i = 0; i < n; ++i) {
      buffer[i] = entry.ring[(entry.read_index + i) & kRingMask];
    }
    // The caller gets count defined bytes even when fewer were unread: with 10 unread and a count
    // of 16, the last 6 are zero and *length is 10.
    if (count > n) std::memset(buffer + n, 0, count - n);
    entry.read_index = (entry.read_index + n) & kRingMask;
    // What is left unread (a read of 0 bytes leaves a full ring full).
    entry.unread -= n;
    const int overflow = entry.overflow;
    entry.overflow = 0;
    return overflow;
  }
  return 0;
}

void etb7720_reset_driver_state() {
  for (auto*& table : etb7720_port_pp) {
    rt_free(table);
    // The other functions test for null, so a cleared pointer keeps them off the freed table until
    // a new one is allocated.
    table = nullptr;
  }
  // Clears the messages put aside in memory; one still in a DPM mailbox is not acknowledged and
  // stays pending.
  ResetQueues();
}
