// The simulated board seen from the bus, without the driver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kt/boardsim/etb7720_board.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"

namespace {

using kt::boardsim::Bytes;
using kt::boardsim::Etb7720Board;

// These tests drive a simulated board through raw bus reads and writes, with a fake clock in place
// of real time. Messages go in as one byte per 32-bit word from offset 0x7000, and answers are
// read the same way from 0x7500. Two flag bytes carry the handshake: a toggle of bit 1 in the
// device flag hands a message over, and differing bits 0 mean an answer is waiting. The upper bits
// of the host flag show the start-up state.
constexpr std::uint32_t kHostFlag = 0x7FF8;
constexpr std::uint32_t kDevFlag = 0x7FFC;

class SimBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::rtlib::ResetRuntime();
    // The fake clock is installed before the board exists and removed after it is gone, so the
    // board only ever runs on simulated time.
    tsc_ = std::make_unique<kt::rtlib::FakeTimeStampCounter>(100e-6);
    scoped_ = std::make_unique<kt::rtlib::ScopedFakeTimeStamp>(*tsc_);
    Etb7720Board::Options options;
    options.slot = 3;
    board_ = std::make_unique<Etb7720Board>(options);
    base_ = board_->Base();
  }
  void TearDown() override {
    // Applies to each test, so even the write to the read-only register and the refused second
    // board must leave no bus fault. It runs before the runtime is reset.
    EXPECT_TRUE(kt::rtlib::BusFaults().empty());
    board_.reset();
    scoped_.reset();
    kt::rtlib::ResetRuntime();
  }

  std::uint8_t Byte(std::uint32_t offset) { return bus_read32(base_ | offset) & 0xFF; }

  // Hands a message to the module as the driver does.
  void Put(const Bytes& message) {
    for (std::size_t i = 0; i < message.size(); ++i) {
      bus_write32(base_ | (0x7000 + 4 * static_cast<std::uint32_t>(i)), message[i]);
    }
    // The toggle comes last because it hands the message over, so all bytes must be in place. XOR
    // with 2 leaves bit 0, the answer acknowledgement, as it was.
    bus_write32(base_ | kDevFlag, Byte(kDevFlag) ^ 2);
  }

  std::unique_ptr<kt::rtlib::FakeTimeStampCounter> tsc_;
  std::unique_ptr<kt::rtlib::ScopedFakeTimeStamp> scoped_;
  std::unique_ptr<Etb7720Board> board_;
  std::uint32_t base_ = 0;
};

TEST_F(SimBoardTest, WindowAndRegisters) {
  EXPECT_EQ(base_, 0x09800000u);
  EXPECT_TRUE(board_->Mapped());
  // Each slot has 64 bytes of registers: 3 * 64 + 0x3C gives 0x110000FC.
  const std::uint32_t id = 0x11000000 + 3 * 64 + 0x3C;
  bus_write32(id, 0);
  EXPECT_EQ(bus_read32(id), 0xED040001u);  // read-only
  // A second board in the same slot cannot map itself.
  Etb7720Board::Options options;
  options.slot = 3;
  Etb7720Board twin(options);
  EXPECT_FALSE(twin.Mapped());
}

TEST_F(SimBoardTest, HardwareResetAndBoot) {
  EXPECT_EQ(Byte(kHostFlag), 0xC0);
  const std::uint32_t control = 0x11000000 + 3 * 64 + 0x38;
  bus_write32(control, 0x10000000);
  EXPECT_EQ(Byte(kHostFlag), 0x00);
  bus_write32(control, 0);
  // The board was already running after construction, so only the release from reset counts as a
  // start.
  EXPECT_EQ(board_->Starts(), 1);
  EXPECT_EQ(Byte(kHostFlag) & 0x80, 0);
  tsc_->AdvanceSeconds(0.05);
  EXPECT_EQ(Byte(kHostFlag), 0x80);  // ready
  tsc_->AdvanceSeconds(0.05);
  EXPECT_EQ(Byte(kHostFlag), 0xC0);  // running
  EXPECT_TRUE(board_->Running());
}

TEST_F(SimBoardTest, ResetRequestThroughTheDeviceFlag) {
  bus_write32(base_ | kDevFlag, 0x80);
  EXPECT_EQ(Byte(kDevFlag), 0x00);  // taken
  EXPECT_EQ(board_->Starts(), 1);
  tsc_->AdvanceSeconds(0.1);
  EXPECT_EQ(Byte(kHostFlag), 0x80);
  tsc_->AdvanceSeconds(0.1);
  EXPECT_EQ(Byte(kHostFlag), 0xC0);
}

TEST_F(SimBoardTest, UnknownCommandIsAnsweredWithAFault) {
  // Byte 2 counts the bytes after the eight-byte header, here 1. Byte 3 (9) and the command in
  // byte 6 (99) come back in the answer.
  Put({6, 16, 1, 9, 0, 0, 99, 0, 5});
  EXPECT_EQ((Byte(kHostFlag) ^ Byte(kDevFlag)) & 2, 0);  // taken
  EXPECT_EQ((Byte(kHostFlag) ^ Byte(kDevFlag)) & 1, 1);  // answer pending
  EXPECT_EQ(Byte(0x7500 + 4 * 5), 1);                    // fault
  EXPECT_EQ(Byte(0x7500 + 4 * 6), 99);
  EXPECT_EQ(Byte(0x7500 + 4 * 3), 9);
  ASSERT_EQ(board_->ProtocolErrors().size(), 1u);
}

TEST_F(SimBoardTest, PiecesOutOfOrderAreReported) {
  Put({6, 16, 8, 200, 0, 0, 48, 0, 2, 0, 0, 127, 0, 0, 0, 2});  // any free port
  const std::uint8_t handle = Byte(0x7500 + 4 * 8);
  bus_write32(base_ | kDevFlag, Byte(kDevFlag) ^ 1);
  Put({6, 16, 9, 0, 0, 0, 53, 14, 1, 0, 0, 127, 1, 0, handle, 0, 7});
  // The handle 0x77 is 119 in the error text.
  Put({6, 16, 9, 0, 0, 0, 53, 2, 1, 0, 0, 127, 1, 0, 0x77, 0, 7});
  ASSERT_EQ(board_->ProtocolErrors().size(), 2u);
  EXPECT_EQ(board_->ProtocolErrors()[0], "piece without a first piece");
  EXPECT_EQ(board_->ProtocolErrors()[1], "send on unknown socket 119");
  EXPECT_TRUE(board_->Sent().empty());
}

TEST_F(SimBoardTest, OversizedDatagramIsDropped) {
  Put({6, 16, 8, 200, 0, 0, 48, 0, 2, 0, 0, 127, 0, 0, 0, 2});
  const std::uint8_t handle = Byte(0x7500 + 4 * 8);
  // Acknowledges the open answer; otherwise bit 0 would still differ in the final check.
  bus_write32(base_ | kDevFlag, Byte(kDevFlag) ^ 1);
  ASSERT_NE(board_->SocketPort(handle), 0);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(board_->SocketPort(handle));
  ::inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
  const Bytes big(2000, 1);
  // The full count shows that the datagram left the sender whole, so the drop happens in the
  // board.
  ASSERT_EQ(::sendto(fd, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
            2000);
  ::close(fd);
  board_->Pump();
  EXPECT_EQ(board_->QueuedToHost(), 0u);
  EXPECT_EQ((Byte(kHostFlag) ^ Byte(kDevFlag)) & 1, 0);
  ASSERT_EQ(board_->ProtocolErrors().size(), 1u);
}

}  // namespace
