// UDP sockets through the simulated module: open, send in pieces, receive one datagram a call.
#include "board_fixture.h"
#include "udp_peer.h"

namespace etb7720_test {
namespace {

// Drives the driver's socket calls against a simulated module and checks both sides: the status
// and data the host gets, and the raw messages or real UDP datagrams the module sees. Set-up
// leaves an initialised board, so a test starts by opening a socket and then passes the returned
// handle to sends and receives. Incoming traffic is either injected into the module and moved on
// with Pump, or sent by a UDP peer on the loopback network. Faults set on the board make the
// module refuse, stall or stay silent, and timeouts run on a simulated clock.
class SocketTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The base fixture has to be set up before this. When it returns, the log of host messages no
    // longer holds the IP set-up message: the first open of a test is expected to be the only
    // entry.
    InitBoard();
  }

  // Opens on the module's own address with a 1 s timeout. It checks with EXPECT rather than ASSERT
  // because a function that returns a value cannot use ASSERT, so a failed open is recorded and
  // the test runs on with whatever handle was stored.
  std::uint8_t Open(std::uint16_t port) {
    // A preset value that differs from the 0xFF of a failed open, so a handle that was never
    // written can be told apart in a failure report.
    std::uint8_t handle = 0xEE;
    EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, port, &handle, 1.0f), 0);
    return handle;
  }

  // The send-data messages the host handed over since the last clear.
  std::vector<Bytes> Pieces() const {
    std::vector<Bytes> pieces;
    for (const Bytes& m : board_->HostMessages()) {
      // Byte 6 tells the kinds of message apart: 53 is send data, 48 the open request and 17
      // received data. Filtering here keeps other traffic out of the piece counts.
      if (m[6] == 53) pieces.push_back(m);
    }
    return pieces;
  }
};

TEST_F(SocketTest, OpensASocketOnTheModulesAddress) {
  const std::uint16_t port = FreePort();
  const std::uint8_t handle = Open(port);
  ASSERT_EQ(board_->HostMessages().size(), 1u);
  EXPECT_EQ(board_->HostMessages()[0],
            (Bytes{6, 16, 8, 200, 0, 0, 48, 0, 2, 0, 0, 127, static_cast<std::uint8_t>(port),
                   static_cast<std::uint8_t>(port >> 8), 0, 2}));
  EXPECT_EQ(board_->SocketPort(handle), port);
  // The module hands out handles in sequence, and other tests rely on a second open giving the
  // first handle plus one.
  EXPECT_EQ(Open(FreePort()), handle + 1);
  EXPECT_TRUE(kt::rtlib::Messages().empty());
  // The module's ports live on its own address: the same port can be bound on 127.0.0.1.
  UdpPeer peer("127.0.0.1", port);
  EXPECT_TRUE(peer.ok());
}

TEST_F(SocketTest, OpenFailures) {
  std::uint8_t handle = 0;
  // A fault reported by the module comes back unchanged as the return value, whereas a missing
  // answer or a blocked mailbox gives one of the driver's own error codes.
  board_->Faults().open_answer_fault = 0x31;
  EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, FreePort(), &handle, 1.0f), 0x31);
  EXPECT_EQ(handle, 0xFF);  // the answer's handle is taken also with a fault
  EXPECT_TRUE(Has(0, 0, "-etb7720_eth_socket_open_get: RcsError: 0"));
  board_->Faults().open_answer_fault = 0;

  board_->Faults().missing_answers = true;
  EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, FreePort(), &handle, 1.0f),
            ETB7720_ERR_SOCKET_TIMEOUT);
  board_->Faults().missing_answers = false;

  // The same call fails in two ways. The first request still finds the mailbox free, is placed
  // there and then waits in vain for an answer. It is never taken out, so the second request
  // cannot be placed at all and gets the request error instead of the timeout.
  board_->Faults().stuck_mailbox = true;
  EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, FreePort(), &handle, 1.0f),
            ETB7720_ERR_SOCKET_TIMEOUT);
  EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, FreePort(), &handle, 1.0f),
            ETB7720_ERR_SOCKET_REQUEST);
}

TEST_F(SocketTest, PortInUseOnTheModulesAddressIsAFault) {
  // Port 0 lets the system choose a free port. The peer has to stay alive through the open call,
  // since its bound socket is what makes the port taken.
  UdpPeer taken("127.0.0.2", 0);
  ASSERT_TRUE(taken.ok());
  std::uint8_t handle = 0;
  EXPECT_GT(etb7720_eth_socket_open_get(base_, kLocalIp, taken.port(), &handle, 1.0f), 0);
}

TEST_F(SocketTest, OpenOnAModuleThatIsNotReady) {
  // The mask 0x3F clears the two top bits of the host flag and keeps the lower six, so the mailbox
  // state is not disturbed.
  board_->SetDpmByte(kHostFlag, board_->HostFlag() & 0x3F);  // not ready, flags kept
  std::uint8_t handle = 0;
  EXPECT_EQ(etb7720_eth_socket_open_get(base_, kLocalIp, FreePort(), &handle, 1.0f),
            ETB7720_ERR_NOT_READY);
  char line[64];
  std::snprintf(line, sizeof(line), "-etb7720_eth_socket_open_get: HOST_FLAG: 0x%02x",
                board_->HostFlag());
  EXPECT_TRUE(Has(0, 0, line));
  // Handle 0 was never opened here. The call still reports that the module is not ready, so
  // readiness decides the result before the handle matters.
  EXPECT_EQ(etb7720_eth_block_put_message_snd_all(base_, 0, kLoopback, 1, "x", 1, 1.0f),
            ETB7720_ERR_NOT_READY);
}

TEST_F(SocketTest, DataArrivingBeforeTheOpenAnswerStaysQueued) {
  const std::uint8_t first = Open(FreePort());
  // Received data is waiting in the module when the next socket is opened.
  board_->InjectDatagram(first, kLoopback, 5000, {1, 2, 3});
  // Moves the datagram to the host side before the second open, so that the open has to look past
  // it to find its own answer. If the open consumed whatever came first, the three bytes would be
  // lost to the later receive.
  board_->Pump();
  const std::uint8_t second = Open(FreePort());
  EXPECT_EQ(second, first + 1);
  std::uint8_t buffer[16];
  EXPECT_EQ(etb7720_udp_receive_from(base_, first, buffer, sizeof(buffer), kAnyIp, 0.0f), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
}

// Every length up to two datagrams' worth: the far end receives exactly the block, cut at
// 1472 bytes.
TEST_F(SocketTest, EveryLengthArrivesWholeAtTheFarEnd) {
  UdpPeer peer;
  ASSERT_TRUE(peer.ok());
  const std::uint16_t port = FreePort();
  const std::uint8_t handle = Open(port);
  const Bytes block = Pattern(2 * 1472 + 1);
  // The loop ends at 1772, so the second datagram grows from 1 to 300 bytes and itself passes the
  // 247-byte limit of a single piece. Each round must read everything the peer got, or the next
  // length would be compared with a leftover datagram.
  for (std::uint32_t length = 1; length <= 1472 + 300; ++length) {
    ASSERT_EQ(etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, peer.port(),
                                                    block.data(), length, 1.0f),
              0);
    const std::uint32_t first = std::min<std::uint32_t>(length, 1472);
    auto datagram = peer.Receive();
    ASSERT_TRUE(datagram) << length;
    ASSERT_EQ(*datagram, Bytes(block.begin(), block.begin() + first)) << length;
    if (length > 1472) {
      datagram = peer.Receive();
      ASSERT_TRUE(datagram) << length;
      ASSERT_EQ(*datagram, Bytes(block.begin() + 1472, block.begin() + length)) << length;
    }
  }
  EXPECT_TRUE(board_->ProtocolErrors().empty());
  // The datagrams must leave from the module's address and the port the socket was opened on, not
  // from a port picked by the system.
  EXPECT_EQ(board_->Sent().back().source, "127.0.0.2:" + std::to_string(port));
}

// One block length and the pieces expected for it. Code 2 marks a datagram that fits one piece;
// otherwise 6 is the first piece, 10 a middle one and 14 the last.
struct PieceCase {
  std::uint32_t length;
  std::vector<std::pair<int, int>> pieces;  // code, payload bytes
};

class PieceTest : public SocketTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceTest, BlockIsCutIntoPiecesWithTheirCodes) {
  const PieceCase c = GetParam();
  const std::uint8_t handle = Open(FreePort());
  // Drops the open request from the log, leaving the send as its only source of messages.
  board_->ClearObservations();
  const Bytes block = Pattern(c.length);
  ASSERT_EQ(etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 0x1234, block.data(),
                                                  c.length, 1.0f),
            0);
  const auto pieces = Pieces();
  ASSERT_EQ(pieces.size(), c.pieces.size());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Bytes& m = pieces[i];
    EXPECT_EQ(m[7], c.pieces[i].first) << i;
    // Byte 2 counts the eight address bytes as well as the payload: a full piece of 247 gives 255,
    // the largest value the byte can hold. That is where the piece limit comes from.
    EXPECT_EQ(m[2], 8 + c.pieces[i].second) << i;
    // The number runs on across datagrams of one call. With 1473 bytes the seventh piece starts a
    // new datagram and still carries 6, not 0.
    EXPECT_EQ(m[3], i % 256) << i;  // running number of the call
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 2), (Bytes{6, 16}));
    // The address block of a send: target address last byte first, port 0x1234 low byte first,
    // then the socket handle and a zero.
    EXPECT_EQ(Bytes(m.begin() + 8, m.begin() + 16), (Bytes{1, 0, 0, 127, 0x34, 0x12, handle, 0}));
    EXPECT_EQ(Bytes(m.begin() + 16, m.end()),
              Bytes(block.begin() + static_cast<std::ptrdiff_t>(offset),
                    block.begin() + static_cast<std::ptrdiff_t>(offset + c.pieces[i].second)));
    offset += c.pieces[i].second;
  }
  // Together with the payload comparison above, this proves that the pieces cover the block once,
  // without gap or overlap.
  EXPECT_EQ(offset, c.length);
}

// The lengths sit on both sides of each limit. A full datagram is 5 * 247 + 237 = 1472 bytes,
// hence six pieces; one byte more starts a second datagram with a code 2 piece of its own. Length
// 0 succeeds without sending a message.
INSTANTIATE_TEST_SUITE_P(
    Lengths, PieceTest,
    ::testing::Values(
        PieceCase{0, {}}, PieceCase{1, {{2, 1}}}, PieceCase{246, {{2, 246}}},
        PieceCase{247, {{2, 247}}}, PieceCase{248, {{6, 247}, {14, 1}}},
        PieceCase{494, {{6, 247}, {14, 247}}}, PieceCase{495, {{6, 247}, {10, 247}, {14, 1}}},
        PieceCase{741, {{6, 247}, {10, 247}, {14, 247}}},
        PieceCase{1472, {{6, 247}, {10, 247}, {10, 247}, {10, 247}, {10, 247}, {14, 237}}},
        PieceCase{1473, {{6, 247}, {10, 247}, {10, 247}, {10, 247}, {10, 247}, {14, 237}, {2, 1}}},
        PieceCase{1472 + 494,
                  {{6, 247},
                   {10, 247},
                   {10, 247},
                   {10, 247},
                   {10, 247},
                   {14, 237},
                   {6, 247},
                   {14, 247}}}));

TEST_F(SocketTest, MessageNumberRestartsWithEveryCall) {
  const std::uint8_t handle = Open(FreePort());
  const Bytes block = Pattern(1472 * 50);
  board_->ClearObservations();
  ASSERT_EQ(etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 9, block.data(),
                                                  static_cast<std::uint32_t>(block.size()), 1.0f),
            0);
  auto pieces = Pieces();
  // Each of the 50 datagrams takes six pieces, which makes 300. The last has index 299, and 299 -
  // 256 = 43.
  ASSERT_EQ(pieces.size(), 300u);
  EXPECT_EQ(pieces[255][3], 255);
  EXPECT_EQ(pieces[256][3], 0);  // modulo 256
  EXPECT_EQ(pieces[299][3], 43);
  board_->ClearObservations();
  ASSERT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 9, block.data(), 10, 1.0f),
      0);
  EXPECT_EQ(Pieces().at(0)[3], 0);
}

TEST_F(SocketTest, ALostMiddlePieceFailsTheSend) {
  UdpPeer peer;
  const std::uint8_t handle = Open(FreePort());
  board_->ClearObservations();
  // The module stalls 1.5 s before it takes the first piece: the second piece cannot be placed
  // within its 1 s, while the third could be.
  board_->Faults().stall_message = 2;  // the IP set-up and the open request came first
  board_->Faults().stall_seconds = 1.5;
  const Bytes block = Pattern(600);
  // The 600 bytes make pieces of 247, 247 and 106. The call has to give up at the second: going on
  // would place the third after 1.5 s and the module would get a datagram with a hole in it.
  EXPECT_EQ(etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, peer.port(),
                                                  block.data(), 600, 1.0f),
            ETB7720_ERR_MAILBOX_TIMEOUT);
  // Takes the clock past the end of the stall, so the module does fetch the first piece. Without a
  // last piece it must not send anything to the network.
  tsc_->AdvanceSeconds(1.0);
  board_->Pump();
  EXPECT_EQ(Pieces().size(), 1u);  // the module got the first piece only
  EXPECT_TRUE(board_->Sent().empty());
}

TEST_F(SocketTest, StuckMailboxFailsTheSendWithTheMailboxError) {
  const std::uint8_t handle = Open(FreePort());
  board_->Faults().stuck_mailbox = true;
  const Bytes block = Pattern(100);
  EXPECT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 1, block.data(), 100, 0.0f),
      0);  // the mailbox was free
  // The block from the first call still occupies the mailbox. With timeout 0 this is reported as
  // busy at once, while a call that was allowed to wait reports a timeout.
  EXPECT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 1, block.data(), 100, 0.0f),
      ETB7720_ERR_MAILBOX_BUSY);
  EXPECT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 1, block.data(), 100, 2.0f),
      ETB7720_ERR_MAILBOX_TIMEOUT);
}

TEST_F(SocketTest, SendFreesTheMailboxOfAnswersButLeavesReceivedData) {
  const std::uint8_t handle = Open(FreePort());
  board_->Faults().confirm_sends = true;
  const Bytes block = Pattern(10);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(
        etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 1, block.data(), 10, 1.0f),
        0);
  }
  EXPECT_LE(board_->QueuedToHost(), 1u);  // each datagram cleared one confirmation
  std::uint8_t buffer[16];
  // Empties the mailbox until the flush reports something other than 0, so the datagram injected
  // next is the first message the following send meets.
  while (etb7720_eth_rcv_mailbox_flush(base_) == 0) {
  }
  board_->InjectDatagram(handle, kLoopback, 7, {42});
  board_->Pump();
  ASSERT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, 1, block.data(), 10, 1.0f),
      0);
  board_->Faults().confirm_sends = false;
  // The send came across the datagram while looking for confirmations to clear. It must leave it
  // in place, as this receive is the only reader entitled to it.
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 1);
  EXPECT_EQ(buffer[0], 42);
}

TEST_F(SocketTest, ReceivesOneDatagramPerCall) {
  const std::uint8_t handle = Open(FreePort());
  std::uint8_t buffer[2000];
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
  const Bytes big = Pattern(1000, 3);
  board_->InjectDatagram(handle, kLoopback, 7, {1, 2, 3});
  // 1000 bytes are four pieces of 247 and one of 12. One call must join them and stop there,
  // without running into the single byte that follows.
  board_->InjectDatagram(handle, kLoopback, 7, big);  // five pieces
  board_->InjectDatagram(handle, kLoopback, 7, {9});
  board_->Pump();
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 1000);
  EXPECT_EQ(Bytes(buffer, buffer + 1000), big);
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 1);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
}

TEST_F(SocketTest, ReceiveFiltersAndLimits) {
  const std::uint8_t handle = Open(FreePort());
  const std::uint8_t other_ip[4] = {9, 9, 9, 10};
  std::uint8_t buffer[8] = {};
  // Another socket's datagram, another sender's, then the wanted one: one call skips to it.
  board_->InjectDatagram(handle + 1, kLoopback, 7, {1});
  board_->InjectDatagram(handle, other_ip, 7, {2});
  board_->InjectDatagram(handle, kLoopback, 7, Pattern(20));
  board_->Pump();
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kLoopback, 0.0f), 8);
  EXPECT_EQ(Bytes(buffer, buffer + 8), Pattern(8));  // the rest of the payload is dropped
  // Skipped datagrams and the cut-off tail are gone for good; a later call cannot fetch the
  // remaining 12 bytes.
  EXPECT_EQ(board_->QueuedToHost(), 0u);

  // A message of another kind is acknowledged and the call returns 0.
  board_->InjectMessage({16, 6, 0, 0, 0, 0, 77, 0});
  board_->InjectDatagram(handle, kLoopback, 7, {5});
  board_->Pump();
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
  // The datagram behind the foreign message was not lost, it only needed another call. A return of
  // 0 therefore does not prove that nothing is waiting.
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 1);

  // A received-data message too short for its address block is dropped.
  board_->InjectMessage({16, 6, 0, 0, 0, 0, 17, 2, 1, 0, 0});
  board_->Pump();
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
  EXPECT_EQ(board_->QueuedToHost(), 0u);
}

TEST_F(SocketTest, ZeroLengthDatagramIsDeliveredAsNothing) {
  const std::uint8_t handle = Open(FreePort());
  board_->InjectDatagram(handle, kLoopback, 7, {});
  board_->InjectDatagram(handle, kLoopback, 7, {4, 5});
  board_->Pump();
  std::uint8_t buffer[8];
  // The empty datagram uses up one call and looks the same as no data, which is why the next call
  // still finds two bytes.
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 2);
}

TEST_F(SocketTest, ReceiveWaitsForTheTimeout) {
  const std::uint8_t handle = Open(FreePort());
  std::uint8_t buffer[8];
  const double start = tsc_->Seconds();
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.25f), 0);
  // Measured on the simulated time stamp counter, so the wait costs no real time. Only the lower
  // bound is checked.
  EXPECT_GE(tsc_->Seconds() - start, 0.25);
}

TEST_F(SocketTest, IncompleteDatagramIsDropped) {
  const std::uint8_t handle = Open(FreePort());
  // A first piece whose last never comes, then a whole datagram.
  Bytes first = {16, 6, 0, 0, 0, 0, 17, 6, 1, 0, 0, 127, 7, 0, handle, 0};
  Bytes part = Pattern(247);
  first.insert(first.end(), part.begin(), part.end());
  board_->InjectMessage(first);
  board_->InjectDatagram(handle, kLoopback, 7, {8, 8});
  board_->Pump();
  std::uint8_t buffer[600];
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 2);
  EXPECT_EQ(buffer[0], 8);
}

TEST_F(SocketTest, AModuleThatLeavesThePieceCodeZeroDeliversEveryMessageAsADatagram) {
  // Some modules do not fill the extension byte of received data (code 0). Each such message is
  // taken as a whole datagram, as code 2 is: two requests back to back stay two requests, never
  // one joined buffer.
  const std::uint8_t handle = Open(FreePort());
  const auto message = [&](const Bytes& payload) {
    Bytes m = {16, 6, 0, 0, 0, 0, 17, 0, 1, 0, 0, 127, 7, 0, handle, 0};
    m.resize(16 + payload.size());
    std::copy(payload.begin(), payload.end(), m.begin() + 16);
    return m;
  };
  board_->InjectMessage(message({1, 0, 1, 0}));
  board_->InjectMessage(message({2, 0, 1, 0}));
  board_->Pump();
  std::uint8_t buffer[600] = {};
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 4);
  EXPECT_EQ(buffer[0], 1);
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 4);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 0);
  // Without codes the pieces of a longer datagram cannot be told apart from datagrams: each
  // arrives on its own (the sender's requests are 4 bytes, one piece).
  board_->InjectMessage(message(Pattern(247)));
  board_->InjectMessage(message(Pattern(53, 9)));
  board_->Pump();
  // The two messages could be one datagram of 300 bytes cut at 247, but nothing in them says so,
  // and the caller gets 247 and then 53.
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 247);
  EXPECT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kAnyIp, 0.0f), 53);
  EXPECT_EQ(buffer[0], Pattern(53, 9)[0]);
}

TEST_F(SocketTest, RealDatagramsFromTheLoopbackPeer) {
  const std::uint16_t port = FreePort();
  const std::uint8_t handle = Open(port);
  UdpPeer peer;
  ASSERT_TRUE(peer.ok());
  ASSERT_TRUE(peer.SendTo("127.0.0.2", port, Pattern(300)));
  ASSERT_TRUE(peer.SendTo("127.0.0.2", port, {1}));
  std::uint8_t buffer[1500];
  // Nothing pumps the module here and the timeout is 0, so the datagram has to come through in the
  // course of this one call.
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kLoopback, 0.0f), 300);
  EXPECT_EQ(Bytes(buffer, buffer + 300), Pattern(300));
  ASSERT_EQ(etb7720_udp_receive_from(base_, handle, buffer, sizeof(buffer), kLoopback, 0.0f), 1);
  // A reply goes back to the peer's port.
  ASSERT_EQ(
      etb7720_eth_block_put_message_snd_all(base_, handle, kLoopback, peer.port(), buffer, 1, 1.0f),
      0);
  auto reply = peer.Receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, Bytes{1});
}

}  // namespace
}  // namespace etb7720_test
