// A driver test bench: a fresh run-time library, a fake time-stamp counter, exit trapped, and a
// simulated board in slot 2.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "etb7720/etb7720_eth.h"
#include "kt/boardsim/etb7720_board.h"
#include "kt/rtlib/bus.h"
#include "kt/rtlib/rtlib.h"
#include "kt/rtlib/testing.h"

namespace etb7720_test {

using kt::boardsim::Bytes;
using kt::boardsim::Etb7720Board;

// DPM byte indices of the simulated board.
constexpr std::uint32_t kToModule = 0x1C00;
constexpr std::uint32_t kToHost = 0x1D40;
constexpr std::uint32_t kIpArea = 0x1EC4;
constexpr std::uint32_t kHostFlag = 0x1FFE;
// A byte index times 4 gives the bus offset: 0x1FFF becomes 0x7FFC, the word the mailbox tests see
// written at a handover.
constexpr std::uint32_t kDevFlag = 0x1FFF;

// Leaves the module running but the driver not started. Tests that need the receive table call
// InitBoard; a derived SetUp has to call this one first.
class BoardTest : public ::testing::Test {
 protected:
  // The library and driver state are cleared before the fakes and the board go in, so nothing from
  // the previous test is seen.
  void SetUp() override {
    kt::rtlib::ResetRuntime();
    etb7720_reset_driver_state();
    tsc_ = std::make_unique<kt::rtlib::FakeTimeStampCounter>(100e-6);
    scoped_tsc_ = std::make_unique<kt::rtlib::ScopedFakeTimeStamp>(*tsc_);
    exit_trap_ = std::make_unique<kt::rtlib::ScopedExitTrap>();
    board_ = MakeBoard(2);
    base_ = board_->Base();
  }

  void TearDown() override {
    // Read first, as the resets below would discard the faults. A stray bus access therefore fails
    // a test that checks nothing about it.
    for (const auto& fault : kt::rtlib::BusFaults()) ADD_FAILURE() << fault.Describe();
    board_.reset();
    exit_trap_.reset();
    // The scope refers to *tsc_, so it has to end while the counter still exists.
    scoped_tsc_.reset();
    etb7720_reset_driver_state();
    kt::rtlib::ResetRuntime();
  }

  static std::unique_ptr<Etb7720Board> MakeBoard(int slot, bool running = true) {
    Etb7720Board::Options options;
    options.slot = slot;
    options.start_running = running;
    auto board = std::make_unique<Etb7720Board>(options);
    EXPECT_TRUE(board->Mapped());
    return board;
  }

  // Sets the board up as the board layer does; the local address is 127.0.0.2.
  void InitBoard() {
    ASSERT_EQ(etb7720_eth_ip_init_all(base_, kLocalIp), 0);
    // Drops the start-up's own traffic, so tests count just the messages they cause.
    board_->ClearObservations();
    kt::rtlib::ClearMessages();
  }

  // Expects the code to end the application with exit code 1.
  template <typename F>
  void ExpectExit(F&& f) {
    // The exit trap turns rt_exit into this exception, so code after the exit does not run, as in
    // a real application.
    try {
      f();
      ADD_FAILURE() << "the application was expected to end";
    } catch (const kt::rtlib::ExitCalled& exit) {
      EXPECT_EQ(exit.code, 1);
    }
  }

  bool Has(int source, int number, const std::string& text) {
    const bool found = kt::rtlib::HasMessage(source, number, text);
    if (!found) {
      // On a miss, the recorded messages are listed as failures to show what was printed instead.
      for (const auto& m : kt::rtlib::Messages()) {
        ADD_FAILURE() << "message " << m.source << "/" << m.number << ": " << m.text;
      }
    }
    return found;
  }

  static constexpr std::uint8_t kLocalIp[4] = {2, 0, 0, 127};   // 127.0.0.2
  static constexpr std::uint8_t kLoopback[4] = {1, 0, 0, 127};  // 127.0.0.1
  static constexpr std::uint8_t kAnyIp[4] = {0, 0, 0, 0};

  std::unique_ptr<kt::rtlib::FakeTimeStampCounter> tsc_;
  std::unique_ptr<kt::rtlib::ScopedFakeTimeStamp> scoped_tsc_;
  std::unique_ptr<kt::rtlib::ScopedExitTrap> exit_trap_;
  std::unique_ptr<Etb7720Board> board_;
  std::uint32_t base_ = 0;
};

// Bytes step by 7 modulo 256, so lost or shifted data shows. With seed 1 they run 1, 8, 15, and
// index 37 wraps to 4.
inline Bytes Pattern(std::size_t size, std::uint8_t seed = 0) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

}  // namespace etb7720_test
