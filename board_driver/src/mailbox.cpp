#include "etb7720/etb7720_eth.h"

etb7720_rcv_table* etb7720_port_pp[16] = {};

int etb7720_eth_ip_init_all(std::uint32_t, const std::uint8_t*) { return 0; }
int etb7720_eth_socket_open_get(std::uint32_t, const std::uint8_t*, std::uint16_t,
                                std::uint8_t* socket_handle, float) {
  *socket_handle = 0;
  return 0;
}
int etb7720_eth_block_put_message_snd_all(std::uint32_t, std::uint8_t, const std::uint8_t*,
                                          std::uint16_t, const void*, std::uint32_t, float) {
  return 0;
}
int etb7720_udp_receive_from(std::uint32_t, std::uint8_t, void*, std::uint32_t,
                             const std::uint8_t*, float) {
  return 0;
}
