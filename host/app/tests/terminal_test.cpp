// What kinetra prints: progress silenced by --quiet, what a user must read always, and on a
// terminal one status line rewritten in place at most once a second.
#include "terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "output_test_util.h"

namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    ASSERT_NE(err_, nullptr);
    terminal_ = std::make_unique<kt::app::Terminal>(out_, err_);
  }
  void TearDown() override {
    terminal_.reset();
    std::fclose(out_);
    std::fclose(err_);
  }
  static std::string Read(std::FILE* file) { return kinetra_testing::ReadBack(file); }

  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::unique_ptr<kt::app::Terminal> terminal_;
};

TEST_F(TerminalTest, QuietSilencesProgressButNeverNoticesOrProblems) {
  EXPECT_FALSE(terminal_->ShowsStatus()) << "a file is no terminal";
  terminal_->Progress("scene opened");
  terminal_->SetQuiet(true);
  terminal_->Progress("command 38714 sent");
  terminal_->Notice("information [Scenorama 499]: stop it first");
  terminal_->Problem("the screenshot cannot be written");
  EXPECT_EQ(Read(out_), "scene opened\ninformation [Scenorama 499]: stop it first\n");
  EXPECT_EQ(Read(err_), "kinetra: the screenshot cannot be written\n");
}

TEST_F(TerminalTest, TheStatusLineIsRewrittenInPlaceAtMostOnceASecondAndClearedByOtherLines) {
  terminal_->SetStatusEnabled(true);
  ASSERT_TRUE(terminal_->ShowsStatus());
  terminal_->Status("1 s | DAQ: 50x/s", 10.0);
  terminal_->Status("1 s | DAQ: 51x/s", 10.5);  // within the second: not shown
  terminal_->Status("2 s | DAQ: 52x/s", 11.0);
  terminal_->Status("2 s | DAQ: 52x/s", 12.0);  // nothing new: not written again
  terminal_->Notice("warning [Scenorama 417]: text");
  terminal_->Status("3 s | DAQ: 53x/s", 11.5);  // the line was cleared, but within the second
  terminal_->Status("4 s | DAQ: 53x/s", 12.1);
  terminal_->EndStatus();
  EXPECT_EQ(Read(out_),
            "\r\033[K1 s | DAQ: 50x/s"
            "\r\033[K2 s | DAQ: 52x/s"
            "\r\033[Kwarning [Scenorama 417]: text\n"
            "\r\033[K4 s | DAQ: 53x/s"
            "\r\033[K");
  // --quiet: no status line either.
  terminal_->SetQuiet(true);
  EXPECT_FALSE(terminal_->ShowsStatus());
}

}  // namespace
