// UDP sockets on the module: open, send a block as datagrams in mailbox pieces, receive.
#include <algorithm>
#include <cstring>

#include "etb7720/etb7720_eth.h"
#include "etb7720_internal.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"

using namespace etb7720;

namespace {

constexpr std::uint32_t kMaxDatagram = 1472;
constexpr std::uint32_t kMaxPiece = 247;

}  // namespace

int etb7720_eth_socket_open_get(std::uint32_t base, const std::uint8_t local_ip[4],
                                std::uint16_t port, std::uint8_t* socket_handle, float timeout_s) {
  static constexpr char kName[] = "etb7720_eth_socket_open_get";
  if (!ModuleReady(base)) {
    StatusReport(base, kName);
    return ETB7720_ERR_NOT_READY;
  }
  std::uint8_t request[kHeaderSize + 8] = {kTaskTcpUdp, kTaskHost,      8, kSetupMessageNumber, 0,
                                           0,           kCmdOpenSocket, 0};
  std::memcpy(request + kHeaderSize, local_ip, 4);
  request[kHeaderSize + 4] = static_cast<std::uint8_t>(port & 0xFF);
  request[kHeaderSize + 5] = static_cast<std::uint8_t>(port >> 8);
  request[kHeaderSize + 6] = 0;
  request[kHeaderSize + 7] = 2;
  if (etb7720_eth_put_message(base, request, timeout_s) != 0) {
    StatusReport(base, kName);
    return ETB7720_ERR_SOCKET_REQUEST;
  }
  // Only the module's open-socket answer is taken; received data or other messages that arrive
  // first stay queued for the receive functions.
  Message answer;
  if (!WaitForAnswer(base, kCmdOpenSocket, timeout_s, &answer)) {
    StatusReport(base, kName);
    return ETB7720_ERR_SOCKET_TIMEOUT;
  }
  *socket_handle =
      answer.size() > static_cast<std::size_t>(kHeaderSize) ? answer[kHeaderSize] : 0xFF;
  const int fault = answer[kF];
  if (fault != 0) StatusReport(base, kName);
  AcknowledgeDpm(base);
  return fault;
}

int etb7720_eth_block_put_message_snd_all(std::uint32_t base, std::uint8_t socket_handle,
                                          const std::uint8_t remote_ip[4], std::uint16_t port,
                                          const void* data, std::uint32_t length, float timeout_s) {
  if (!ModuleReady(base)) return ETB7720_ERR_NOT_READY;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint8_t number = 0;  // running message number of this call
  for (std::uint32_t offset = 0; offset < length; offset += kMaxDatagram) {
    const std::uint32_t size = std::min(kMaxDatagram, length - offset);
    // Free the module's mailbox of answers nobody waits for; received data stays pending.
    if (DpmMessagePending(base) && ReadByte(base, kToHostMailbox + 4 * kB) != kCmdReceivedUdp) {
      AcknowledgeDpm(base);
    }
    const std::uint32_t full = size / kMaxPiece;
    const std::uint32_t rest = size % kMaxPiece;
    const std::uint32_t pieces = full + (rest ? 1 : 0);
    const std::uint8_t* cursor = bytes + offset;
    for (std::uint32_t i = 0; i < pieces; ++i) {
      const std::uint32_t piece_size = (i < full) ? kMaxPiece : rest;
      std::uint8_t code = kPieceMiddle;
      if (pieces == 1) {
        code = kPieceSingle;
      } else if (i == 0) {
        code = kPieceFirst;
      } else if (i + 1 == pieces) {
        code = kPieceLast;
      }
      etb7720_snd_request request{};
      request.head[kRx] = kTaskTcpUdp;
      request.head[kTx] = kTaskHost;
      request.head[kLn] = static_cast<std::uint8_t>(8 + piece_size);
      request.head[kNr] = number++;
      request.head[kB] = kCmdSendUdp;
      request.head[kE] = code;
      std::memcpy(request.head + 8, remote_ip, 4);
      request.head[12] = static_cast<std::uint8_t>(port & 0xFF);
      request.head[13] = static_cast<std::uint8_t>(port >> 8);
      request.head[14] = socket_handle;
      request.head[15] = 0;
      request.data = cursor;
      // Every piece counts: a datagram with a lost piece is a failed send.
      const int result = etb7720_eth_put_message_snd(base, &request, timeout_s);
      if (result != 0) return static_cast<std::int16_t>(result);
      cursor = request.data;
    }
  }
  return 0;
}

int etb7720_udp_receive_from(std::uint32_t base, std::uint8_t socket_handle, void* buffer,
                             std::uint32_t size, const std::uint8_t source_ip[4], float timeout_s) {
  if (!MessagePending(base)) {
    if (timeout_s == 0.0f || !WaitForMessage(base, timeout_s)) return 0;
  }
  if (PeekMessage(base)[kB] != kCmdReceivedUdp) {
    AcknowledgeMessage(base);
    return 0;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t count = 0;
  bool in_datagram = false;  // the first piece of a datagram was taken, more follow
  for (;;) {
    const Message message = PeekMessage(base);
    ReceivedData data;
    if (ParseReceivedData(message, &data) && data.handle == socket_handle &&
        (AnyAddress(source_ip) || SameAddress(data.source_ip, source_ip))) {
      const bool starts = data.piece != kPieceMiddle && data.piece != kPieceLast;
      if (starts) {
        count = 0;  // a datagram whose last piece never came is dropped
      }
      if (starts || in_datagram) {
        const std::uint32_t n = std::min(data.length, size - count);
        if (n > 0) rt_memcpy(out + count, data.payload, n);
        count += n;
        in_datagram = data.piece == kPieceFirst || data.piece == kPieceMiddle;
        AcknowledgeMessage(base);
        // One datagram per call: the next one stays pending for the next call.
        if (!in_datagram) return static_cast<int>(count);
      } else {
        AcknowledgeMessage(base);  // a piece without its first piece
      }
    } else {
      AcknowledgeMessage(base);  // other sockets, senders or commands are dropped
    }
    if (!WaitForMessage(base, timeout_s)) break;
  }
  // The module stopped delivering the pieces of a datagram: nothing complete arrived.
  return in_datagram ? 0 : static_cast<int>(count);
}
