/*
 * Replaces the Ethernet driver and the run-time library calls at link time. Each driver function
 * stores its arguments as a BoardCall in the one FakeBoard behind Board(), then answers with the
 * result the test has set there. Receives are served from the pending queue, which a test fills
 * beforehand. The state lives as long as the process, so a test that counts calls or handles has
 * to start from ResetBoard().
 */
#include "fake_board.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etb7720/etb7720_eth.h"
#include "kt/rtlib/rtlib.h"

namespace ktni_test {

FakeBoard& Board() {
  static FakeBoard board;
  return board;
}

// Assigns in place, so a reference taken from Board() earlier stays valid and sees the cleared
// state.
void ResetBoard() { Board() = FakeBoard{}; }

namespace {
Ip ToIp(const std::uint8_t ip[4]) { return {ip[0], ip[1], ip[2], ip[3]}; }
}  // namespace

}  // namespace ktni_test

using ktni_test::Board;
using ktni_test::BoardCall;

int etb7720_eth_ip_init_all(std::uint32_t base, const std::uint8_t local_ip[4]) {
  BoardCall c;
  c.name = "init";
  c.base = base;
  c.ip = ktni_test::ToIp(local_ip);
  Board().calls.push_back(c);
  return Board().initResult;
}

int etb7720_eth_socket_open_get(std::uint32_t base, const std::uint8_t local_ip[4],
                                std::uint16_t port, std::uint8_t* socket_handle, float timeout_s) {
  BoardCall c;
  c.name = "open";
  c.base = base;
  c.ip = ktni_test::ToIp(local_ip);
  c.port = port;
  c.timeout = timeout_s;
  // Only a successful open uses up a handle. A failed one is recorded with handle 0 and leaves
  // *socket_handle as it was.
  if (Board().openResult == 0) {
    c.handle = Board().nextHandle++;
    *socket_handle = static_cast<std::uint8_t>(c.handle);
  }
  Board().calls.push_back(c);
  return Board().openResult;
}

int etb7720_eth_block_put_message_snd_all(std::uint32_t base, std::uint8_t socket_handle,
                                          const std::uint8_t remote_ip[4], std::uint16_t port,
                                          const void* data, std::uint32_t length, float timeout_s) {
  BoardCall c;
  c.name = "send";
  c.base = base;
  c.handle = socket_handle;
  c.ip = ktni_test::ToIp(remote_ip);
  c.port = port;
  const auto* p = static_cast<const std::uint8_t*>(data);
  c.data.assign(p, p + length);
  c.timeout = timeout_s;
  Board().calls.push_back(c);
  return Board().sendResult;
}

int etb7720_udp_receive_from(std::uint32_t base, std::uint8_t socket_handle, void* buffer,
                             std::uint32_t size, const std::uint8_t source_ip[4], float timeout_s) {
  BoardCall c;
  c.name = "receive";
  c.base = base;
  c.handle = socket_handle;
  c.ip = ktni_test::ToIp(source_ip);
  c.timeout = timeout_s;
  // BoardCall has no size field, so for "receive" the port holds the buffer size.
  c.port = static_cast<int>(size);
  Board().calls.push_back(c);
  // Returns before the queue is searched, so waiting datagrams survive a simulated error.
  if (Board().receiveError != 0) return Board().receiveError;
  const ktni_test::Ip any = {0, 0, 0, 0};
  auto& pending = Board().pending;
  // Takes the oldest datagram that fits both handle and source; skipped ones keep their place.
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->handle != socket_handle) continue;
    if (c.ip != any && it->source != c.ip) continue;
    // A datagram longer than the buffer is cut and its rest is lost: 100 bytes read with size 64
    // return 64, and the whole entry is erased.
    const std::uint32_t n =
        std::min<std::uint32_t>(size, static_cast<std::uint32_t>(it->data.size()));
    std::memcpy(buffer, it->data.data(), n);
    pending.erase(it);
    return static_cast<int>(n);
  }
  return 0;
}

std::uint32_t get_peripheral_addr(std::uint32_t board_id, std::uint8_t index) {
  Board().peripheralQueries.emplace_back(board_id, index);
  // Index 0 gives 0x08000000, index 1 gives 0x08800000; board_id is recorded but doesn't change
  // the address.
  return 0x08000000u + index * 0x800000u;
}

void msg_info_printf(int source, int number, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Board().infoMessages.push_back(std::to_string(source) + "/" + std::to_string(number) + "/" +
                                 text);
}

void* rt_malloc(std::size_t size) { return std::malloc(size); }
void rt_free(void* pointer) { std::free(pointer); }
void* rt_memcpy(void* destination, const void* source, std::size_t count) {
  return std::memcpy(destination, source, count);
}
void* rt_memset(void* destination, int value, std::size_t count) {
  return std::memset(destination, value, count);
}
