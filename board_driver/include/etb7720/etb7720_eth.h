// Driver of the ETB7720 Ethernet interface board on the processor board's peripheral bus.
//
// The board carries an Ethernet module that the driver reaches only through the board's
// dual-port memory (DPM): one mailbox in each direction and a pair of handshake flag bytes.
// Every function takes the board's base address first: its DPM window 0x08000000 + slot x
// 0x800000 (slot 0-15), as get_peripheral_addr(0xED040000, n) returns it. IPv4 addresses are
// four bytes, least significant octet first (a.b.c.d is d, c, b, a). Functions return 0 or a
// negative error number; fatal errors are reported through the run-time library's message
// module and end the application (rt_exit(1)).
//
// The driver has no threads; it expects to be called from one task.
#pragma once

#include <cstdint>

// ---- What an application's board layer calls ----------------------------------------------

// Sets up the board once (identification, registration, module start, IP set-up, receive
// table). A second call for the same board returns 0 at once. Returns 0, or a negative error
// number when the board could not be set up and the application asked to avoid exiting.
int etb7720_eth_ip_init_all(std::uint32_t base, const std::uint8_t local_ip[4]);

// Opens a UDP socket on the module for the local address and port; the module's handle is
// written to *socket_handle (one byte: a caller that keeps the handle in an int passes that
// int's first byte). 0 on success, a negative error number, or the module's fault code (1-255).
int etb7720_eth_socket_open_get(std::uint32_t base, const std::uint8_t local_ip[4],
                                std::uint16_t port, std::uint8_t* socket_handle, float timeout_s);

// Sends `length` bytes to remote_ip:port as UDP datagrams of at most 1472 bytes each. 0 when
// every datagram was handed to the module; -1048 when the module is not ready; otherwise the
// mailbox error of the piece that failed.
int etb7720_eth_block_put_message_snd_all(std::uint32_t base, std::uint8_t socket_handle,
                                          const std::uint8_t remote_ip[4], std::uint16_t port,
                                          const void* data, std::uint32_t length, float timeout_s);

// Polls for one received datagram on the socket from source_ip (0.0.0.0: any sender) and copies
// its payload (at most `size` bytes, the rest is dropped) into buffer. Returns the number of
// bytes copied, 0 when nothing was received.
int etb7720_udp_receive_from(std::uint32_t base, std::uint8_t socket_handle, void* buffer,
                             std::uint32_t size, const std::uint8_t source_ip[4], float timeout_s);

// ---- Error numbers ------------------------------------------------------------------------
enum : int {
  ETB7720_ERR_WARM_START = -1032,
  ETB7720_ERR_MAILBOX_TIMEOUT = -1033,
  ETB7720_ERR_MAILBOX_BUSY = -1034,
  ETB7720_ERR_NO_MESSAGE_TIMEOUT = -1035,
  ETB7720_ERR_NO_MESSAGE = -1036,
  ETB7720_ERR_RESET_MODE = -1038,
  ETB7720_ERR_BUFFER_SMALL = -1039,
  ETB7720_ERR_SOCKET_REQUEST = -1041,
  ETB7720_ERR_SOCKET_TIMEOUT = -1042,
  ETB7720_ERR_IP_SETTING = -1045,
  ETB7720_ERR_NO_RESET = -1047,
  ETB7720_ERR_NOT_READY = -1048,
  ETB7720_ERR_NOT_RUNNING = -1049,
  ETB7720_ERR_RCV_SOCKET = -1050,
  ETB7720_ERR_PORT_IN_USE = -1051,
  ETB7720_ERR_RCV_FULL = -1052,
  ETB7720_ERR_NO_MEMORY = -1053,
  ETB7720_ERR_BOARD_NOT_FOUND = -1054,
  ETB7720_ERR_SOCKET_STORE = -1056,
  ETB7720_ERR_IP_TIMEOUT = -1057,
  // Message number of an invalid bus base address; etb7720_init returns it negated.
  ETB7720_MSG_INVALID_BASE = 201,
  ETB7720_ERR_INVALID_BASE = -201,
};

// ---- Mailbox layer ------------------------------------------------------------------------
// A send request: the first 16 message bytes (8 header bytes, destination address, destination
// port low byte first, socket handle, 0) and the remaining data bytes, which
// etb7720_eth_put_message_snd advances past what it wrote.
struct etb7720_snd_request {
  std::uint8_t head[16];
  const std::uint8_t* data;
};

int etb7720_eth_put_message(std::uint32_t base, const std::uint8_t* message, float timeout_s);
int etb7720_eth_get_message(std::uint32_t base, std::uint16_t size, std::uint8_t* buffer,
                            float timeout_s);
int etb7720_eth_put_message_snd(std::uint32_t base, etb7720_snd_request* request, float timeout_s);
int etb7720_eth_rcv_mailbox_flush(std::uint32_t base);
int etb7720_dpmem_interrupt_clear(std::uint32_t base);
void etb7720_eth_error_msg_output(std::uint32_t base, const char* function_name);

// ---- Start-up and IP set-up ---------------------------------------------------------------
// Checks and registers the board and allocates its receive table. Returns 0, or a negative
// number when the base is invalid and the application asked to avoid exiting.
int etb7720_init(std::uint32_t base);
void etb7720_eth_reset(std::uint32_t base, std::uint8_t mode);
void etb7720_eth_init(std::uint32_t base);
void etb7720_eth_ip_msg_set(std::uint32_t base, const std::uint8_t address[4]);
void etb7720_eth_direct_ip_set(std::uint32_t base, const std::uint8_t address[4]);

// ---- Receive port table and ring buffers --------------------------------------------------
enum : std::uint32_t { ETB7720_RING_SIZE = 32768 };

struct etb7720_rcv_entry {
  std::uint16_t port;
  std::uint8_t source_ip[4];
  std::uint8_t handle;
  std::uint32_t read_index;
  std::uint32_t write_index;
  std::uint32_t unread;
  std::uint32_t total;
  std::uint32_t end;
  std::uint8_t overflow;
  std::uint8_t ring[ETB7720_RING_SIZE];
};

struct etb7720_rcv_table {
  std::uint16_t socket_ports[16];
  std::uint8_t socket_handles[16];
  std::uint16_t used_mask;
  std::uint8_t mode;
  etb7720_rcv_entry entries[16];
};

// One receive table per board slot (null until etb7720_init allocates it).
extern etb7720_rcv_table* etb7720_port_pp[16];

void etb7720_rcv_init_check_modify(std::uint32_t base, std::uint8_t mode);
int etb7720_eth_socket_store(std::uint32_t base, std::uint16_t port, std::uint8_t handle);
int etb7720_eth_socket_seek(std::uint32_t base, std::uint16_t port);
int etb7720_eth_rcv_port_init(std::uint32_t base, const std::uint8_t local_ip[4],
                              const std::uint8_t source_ip[4], std::uint16_t port,
                              std::uint8_t* handle, float timeout_s);
int etb7720_eth_interrupt_decode(std::uint32_t base);
int etb7720_eth_get_message_receive(std::uint32_t base, std::uint8_t reset_on_overflow,
                                    float timeout_s);
int etb7720_eth_data_output(std::uint32_t base, const std::uint8_t source_ip[4], std::uint16_t port,
                            std::uint32_t count, std::uint8_t* buffer, std::uint32_t* length);

// Forgets every board's state (receive tables, queued messages). For tests that start over.
void etb7720_reset_driver_state();
