// The receive port table: registration, lookup, decoding, ring buffers with wrap and overflow.
#include <set>

#include "board_fixture.h"
#include "udp_peer.h"

namespace etb7720_test {
namespace {

// Runs the full start-up for each test, so the table of slot 2 exists, is empty and is in
// registration mode. Entries fill in the order of registration, which is why tests refer to them
// as Entry(0) and Entry(1).
class RcvTableTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    InitBoard();
    // The set drops a port that is handed out twice. 17 ports are one more than the table holds,
    // which leaves P(16) for the cases that must not find an entry.
    std::set<std::uint16_t> ports;
    while (ports.size() < 17) ports.insert(FreePort());
    ports_.assign(ports.begin(), ports.end());
  }

  // Distinct ports that are free on the module's address.
  std::uint16_t P(int k) const { return ports_[static_cast<std::size_t>(k)]; }
  std::vector<std::uint16_t> ports_;

  // The handle starts as 0xEE, so a call that reports success without storing a handle stands out.
  // An exit inside passes through as an exception to ExpectExit.
  std::uint8_t Register(std::uint16_t port, const std::uint8_t source[4]) {
    std::uint8_t handle = 0xEE;
    EXPECT_EQ(etb7720_eth_rcv_port_init(base_, kLocalIp, source, port, &handle, 1.0f), 0);
    return handle;
  }

  // Delivers datagrams of the given sizes to the handle and moves them into the rings.
  void Deliver(std::uint8_t handle, const std::uint8_t source[4], const std::vector<Bytes>& data,
               std::uint8_t reset_on_overflow = 0) {
    for (const Bytes& d : data) board_->InjectDatagram(handle, source, 7, d);
    board_->Pump();
    // One call has to move all waiting datagrams; the check below makes sure that none is left
    // queued.
    ASSERT_EQ(etb7720_eth_get_message_receive(base_, reset_on_overflow, 0.0f), 0);
    EXPECT_EQ(board_->QueuedToHost(), 0u);
  }

  etb7720_rcv_entry& Entry(int k) { return etb7720_port_pp[2]->entries[k]; }

  int OpenRequests() const {
    int n = 0;
    // Byte 6 of a message is its command. InitBoard cleared the earlier messages, so the count
    // covers this test alone.
    for (const Bytes& m : board_->HostMessages()) n += m[6] == 48;
    return n;
  }

  static constexpr std::uint8_t kSenderA[4] = {10, 0, 0, 127};
  static constexpr std::uint8_t kSenderB[4] = {11, 0, 0, 127};
};

TEST_F(RcvTableTest, SamePortWithTwoSendersSharesOneSocket) {
  const std::uint8_t a = Register(P(0), kSenderA);
  const std::uint8_t b = Register(P(0), kSenderB);
  EXPECT_EQ(a, b);
  // The second registration adds an entry, hence the mask 0x3, but reuses the open socket and its
  // handle.
  EXPECT_EQ(OpenRequests(), 1);
  EXPECT_EQ(etb7720_port_pp[2]->used_mask, 0x3);
  EXPECT_EQ(etb7720_eth_socket_seek(base_, P(0)), a);
  EXPECT_EQ(Entry(1).port, P(0));
  EXPECT_EQ(Entry(1).source_ip[0], 11);

  ExpectExit([&] { Register(P(0), kAnyIp); });
  EXPECT_TRUE(
      Has(33, -1051, "etb7720_eth_rcv_port_init(0x20): Specified port/IP pair already in use"));
  EXPECT_TRUE(Has(
      33, -1051, "Receive-Port = " + std::to_string(P(0)) + "  --  Source-IP = 0.0.0.0          "));
  ExpectExit([&] { Register(P(0), kSenderA); });
  EXPECT_TRUE(
      Has(33, -1051,
          "Receive-Port = " + std::to_string(P(0)) + "  --  Source-IP = 127.0.0.10          "));
}

// The mask has one bit per entry, so 16 registrations give 0xFFFF and the next one ends the
// application.
TEST_F(RcvTableTest, SixteenEntriesAtMost) {
  for (std::uint16_t i = 0; i < 16; ++i) Register(P(i), kAnyIp);
  EXPECT_EQ(etb7720_port_pp[2]->used_mask, 0xFFFF);
  ExpectExit([&] { Register(P(16), kAnyIp); });
  EXPECT_TRUE(Has(33, -1052,
                  "etb7720_eth_rcv_port_init(0x20): Maximum number of 16 receive instances "
                  "exceeded"));
}

TEST_F(RcvTableTest, FailedSocketEndsTheApplication) {
  // The simulated module answers the open request with this code, which has to appear in the
  // second message.
  board_->Faults().open_answer_fault = 5;
  ExpectExit([&] { Register(P(1), kAnyIp); });
  EXPECT_TRUE(
      Has(33, -1050, "etb7720_eth_rcv_port_init(0x20): Error creating socket for specified port"));
  EXPECT_TRUE(Has(33, -1050, "Socket command message error (5) "));
}

// The store of ports and handles works without any registered entry. Here 16 pairs fill it, so
// port 115 is found with handle 15 and port 200 is turned away.
TEST_F(RcvTableTest, SocketStoreAndSeek) {
  EXPECT_EQ(etb7720_eth_socket_seek(base_, 1), -1);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(etb7720_eth_socket_store(base_, static_cast<std::uint16_t>(100 + i),
                                       static_cast<std::uint8_t>(i)),
              0);
  }
  EXPECT_EQ(etb7720_eth_socket_store(base_, 200, 20), ETB7720_ERR_SOCKET_STORE);
  EXPECT_EQ(etb7720_eth_socket_seek(base_, 115), 15);
  EXPECT_EQ(etb7720_eth_socket_seek(base_, 200), -1);

  // A full store only warns: the entry still works.
  const std::uint8_t handle = Register(P(2), kAnyIp);
  // The texts are compared letter for letter, spelling included.
  EXPECT_TRUE(Has(33, -1056, "Unpredictable bahaviour may accur!"));
  char text[100];
  std::snprintf(text, sizeof(text),
                "The socket handle %d of the receive port %d could not be stored successfully",
                handle, P(2));
  EXPECT_TRUE(Has(33, -1056, text));
}

// In mode 0 nothing is opened: the handle comes from the pairs that registration stored, both as
// the result and through the pointer.
TEST_F(RcvTableTest, LookupMode) {
  const std::uint8_t handle = Register(P(3), kAnyIp);
  etb7720_rcv_init_check_modify(base_, 0);
  std::uint8_t found = 0;
  EXPECT_EQ(etb7720_eth_rcv_port_init(base_, kLocalIp, kAnyIp, P(3), &found, 1.0f), handle);
  EXPECT_EQ(found, handle);
  EXPECT_EQ(OpenRequests(), 1);
  kt::rtlib::ClearMessages();
  etb7720_eth_rcv_port_init(base_, kLocalIp, kAnyIp, P(4), &found, 1.0f);
  // An unknown port yields 0xFF in place of a handle and two messages, but the application goes
  // on.
  EXPECT_EQ(found, 0xFF);
  EXPECT_TRUE(Has(33, -1056,
                  "The socket handle of the receive port " + std::to_string(P(4)) +
                      " could not be restored successfully"));
  EXPECT_EQ(kt::rtlib::Messages().size(), 2u);
}

// The result is the index of the entry that a pending datagram belongs to, or -1. A match is left
// in the mailbox for etb7720_eth_get_message_receive; anything else is acknowledged, so that it
// cannot block what follows.
TEST_F(RcvTableTest, InterruptDecode) {
  const std::uint8_t handle = Register(P(5), kSenderA);
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), -1);
  board_->InjectDatagram(handle, kSenderA, 7, {1});
  board_->Pump();
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), 0);
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), 0);  // left pending
  ASSERT_EQ(etb7720_eth_get_message_receive(base_, 0, 0.0f), 0);
  board_->InjectDatagram(handle, kSenderB, 7, {1});  // a sender without an entry
  board_->InjectMessage({16, 6, 0, 0, 0, 0, 77, 0});
  board_->Pump();
  // One item is dropped per call: first the datagram from the unknown sender, then the other
  // message. The third call finds the mailbox empty, and all three return -1.
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), -1);  // acknowledged
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), -1);
  EXPECT_EQ(etb7720_eth_interrupt_decode(base_), -1);
  EXPECT_EQ(board_->QueuedToHost(), 0u);
}

// The ring is a byte stream without datagram limits: the first read takes all 100 bytes of the
// first datagram and 50 of the second.
TEST_F(RcvTableTest, RingDeliversInOrderAndZeroFillsShortReads) {
  const std::uint8_t handle = Register(P(6), kAnyIp);
  Deliver(handle, kSenderA, {Pattern(100, 1), Pattern(300, 2)});
  EXPECT_EQ(Entry(0).unread, 400u);
  EXPECT_EQ(Entry(0).total, 400u);
  std::uint8_t buffer[500];
  std::uint32_t length = 12345;
  EXPECT_EQ(etb7720_eth_data_output(base_, kSenderA, P(6), 150, buffer, &length), 0);
  EXPECT_EQ(length, 150u);
  Bytes expected = Pattern(100, 1);
  const Bytes second = Pattern(300, 2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Bytes(buffer, buffer + 150), Bytes(expected.begin(), expected.begin() + 150));
  // Filled with 0xAA so that the zeros behind the data can only come from the call.
  std::memset(buffer, 0xAA, sizeof(buffer));
  // Asks for 500 with 400 - 150 = 250 left. The length reports the real bytes, and the remaining
  // 250 of the buffer are zeroed.
  EXPECT_EQ(etb7720_eth_data_output(base_, kSenderA, P(6), 500, buffer, &length), 0);
  EXPECT_EQ(length, 250u);
  EXPECT_EQ(Bytes(buffer, buffer + 250), Bytes(expected.begin() + 150, expected.end()));
  EXPECT_EQ(Bytes(buffer + 250, buffer + 500), Bytes(250, 0));
  EXPECT_EQ(Entry(0).unread, 0u);

  // No entry for the port: nothing read, the length untouched.
  length = 77;
  // The result is 0 here as well, so a caller that wants to notice a missing entry has to preset
  // the length.
  EXPECT_EQ(etb7720_eth_data_output(base_, kSenderA, P(16), 10, buffer, &length), 0);
  EXPECT_EQ(length, 77u);
}

TEST_F(RcvTableTest, RingWrittenExactlyFullAndWrapping) {
  const std::uint8_t handle = Register(P(7), kAnyIp);
  // 32768 = 132 x 247 + 164 bytes, across the wrap after a first read.
  Deliver(handle, kSenderA, {Pattern(1000, 9)});
  std::vector<std::uint8_t> buffer(ETB7720_RING_SIZE);
  std::uint32_t length = 0;
  // Moves both indices to 1000. Filling the ring then writes 31768 bytes up to its end and 1000
  // more from its start.
  ASSERT_EQ(etb7720_eth_data_output(base_, kSenderA, P(7), 1000, buffer.data(), &length), 0);
  std::vector<Bytes> chunks(132, Pattern(247, 4));
  chunks.push_back(Pattern(164, 4));
  Deliver(handle, kSenderA, chunks);
  EXPECT_EQ(Entry(0).unread, ETB7720_RING_SIZE);
  // Equal indices mean either full or empty; the unread count is what tells the two apart.
  EXPECT_EQ(Entry(0).write_index, Entry(0).read_index);

  // Reading none of a full ring keeps it full.
  EXPECT_EQ(etb7720_eth_data_output(base_, kSenderA, P(7), 0, buffer.data(), &length), 0);
  EXPECT_EQ(Entry(0).unread, ETB7720_RING_SIZE);

  EXPECT_EQ(
      etb7720_eth_data_output(base_, kSenderA, P(7), ETB7720_RING_SIZE, buffer.data(), &length), 0);
  EXPECT_EQ(length, ETB7720_RING_SIZE);
  // The first and the last chunk are compared, which shows that the order survived the wrap.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 247), Pattern(247, 4));
  EXPECT_EQ(Bytes(buffer.end() - 164, buffer.end()), Pattern(164, 4));
  EXPECT_EQ(Entry(0).unread, 0u);
}

// 28000 + 741 + 4940 = 33681 bytes go into a ring of 32768, so the oldest 913 are lost and the
// reader finds a full ring.
TEST_F(RcvTableTest, OverflowKeepsTheNewestBytesAndIsReportedOnce) {
  const std::uint8_t handle = Register(P(8), kAnyIp);
  std::vector<Bytes> chunks;
  for (int i = 0; i < 140; ++i) chunks.push_back(Bytes(200, static_cast<std::uint8_t>(i)));
  Deliver(handle, kSenderA, chunks);  // 28000 bytes
  Deliver(handle, kSenderA, {Bytes(247, 200), Bytes(247, 201), Bytes(247, 202)});
  Deliver(handle, kSenderA, std::vector<Bytes>(20, Bytes(247, 203)));  // passes the reader
  EXPECT_EQ(Entry(0).overflow, 1);
  EXPECT_EQ(Entry(0).unread, ETB7720_RING_SIZE);
  std::vector<std::uint8_t> buffer(ETB7720_RING_SIZE);
  std::uint32_t length = 0;
  // The result 1 reports the loss and clears the mark, so the next read returns 0 again.
  EXPECT_EQ(etb7720_eth_data_output(base_, kAnyIp, P(8), ETB7720_RING_SIZE, buffer.data(), &length),
            1);
  EXPECT_EQ(length, ETB7720_RING_SIZE);
  EXPECT_EQ(buffer.back(), 203);  // the newest byte last
  EXPECT_EQ(etb7720_eth_data_output(base_, kAnyIp, P(8), 1, buffer.data(), &length), 0);
}

// The ring holds 24700 bytes when 40 more chunks of 247 arrive. The 33rd would bring it to 32851,
// past 32768. The entry still ends empty, so the seven chunks after that one are not kept either.
TEST_F(RcvTableTest, ResetOnOverflowEmptiesTheEntry) {
  const std::uint8_t handle = Register(P(9), kAnyIp);
  Deliver(handle, kSenderA, std::vector<Bytes>(100, Bytes(247, 1)));
  std::vector<Bytes> more(40, Bytes(247, 2));
  Deliver(handle, kSenderA, more, /*reset_on_overflow=*/1);
  EXPECT_EQ(Entry(0).unread, 0u);
  EXPECT_EQ(Entry(0).read_index, 0u);
  EXPECT_EQ(Entry(0).write_index, 0u);
  EXPECT_EQ(Entry(0).total, 0u);
  // The mark outlives the reset, as it is the one trace of the lost data.
  EXPECT_EQ(Entry(0).overflow, 1);
}

// After an empty datagram both indices are still equal, which must not be mistaken for a full
// ring.
TEST_F(RcvTableTest, ZeroLengthDatagramLeavesAnEmptyRingEmpty) {
  const std::uint8_t handle = Register(P(10), kAnyIp);
  Deliver(handle, kSenderA, {{}});
  EXPECT_EQ(Entry(0).unread, 0u);
  std::uint8_t buffer[64];
  std::uint32_t length = 99;
  EXPECT_EQ(etb7720_eth_data_output(base_, kAnyIp, P(10), 64, buffer, &length), 0);
  // Set to 0 because the entry exists; without an entry the length would have stayed at 99.
  EXPECT_EQ(length, 0u);
  Deliver(handle, kSenderA, {{3, 4}, {}});
  EXPECT_EQ(Entry(0).unread, 2u);
}

// Both entries share one handle, so the sender's address decides: B's two bytes go to entry 1 and
// A's single byte to entry 0.
TEST_F(RcvTableTest, FirstMatchingEntryTakesTheData) {
  const std::uint8_t handle = Register(P(11), kSenderA);
  Register(P(11), kSenderB);
  Deliver(handle, kSenderB, {{7, 7}});
  Deliver(handle, kSenderA, {{8}});
  EXPECT_EQ(Entry(0).unread, 1u);
  EXPECT_EQ(Entry(1).unread, 2u);
  Deliver(handle + 1, kSenderA, {{9}});  // no entry for the handle: dropped
  EXPECT_EQ(Entry(0).unread, 1u);
}

TEST_F(RcvTableTest, ModuleNotReady) {
  // Clears bits 6 and 7 of the host flag and keeps the lower ones, handshake bits included, so the
  // state is all that changes.
  board_->SetDpmByte(kHostFlag, board_->HostFlag() & 0x3F);
  EXPECT_EQ(etb7720_eth_get_message_receive(base_, 0, 0.0f), ETB7720_ERR_NOT_READY);
}

}  // namespace
}  // namespace etb7720_test
