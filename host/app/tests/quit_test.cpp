// Ending a run while a component refuses to close: the user is asked in one box that shows the
// refusal's text and the question; Yes stops the data and quits, No goes on; without an answer
// the default (Yes) is taken and said; a script's end or an interrupt stops the data unasked.
#include "quit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/ui/modal.h"
#include "kt/ui/responder.h"
#include "output_test_util.h"
#include "user_messages.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;
using Varnholt_Common_MessageHandler::CLSID_ParameterListCollection;
using Varnholt_Common_MessageHandler::IComMessage;
using Varnholt_Common_MessageHandler::IParameterListCollection;
using namespace Varnholt_Common_MessageHandler_MessageService_Export;

constexpr const char* kRefusal =
    "The visualisation cannot be closed while the simulation data runs or is replayed. Stop it "
    "first.";
constexpr const char* kAsked = "\n\nStop the simulation data and quit?";

class QuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    terminal_ = std::make_unique<kt::app::Terminal>(out_, out_);
    responder_ = std::make_unique<kt::app::HostResponder>(*terminal_, shots_);
    messages_ = std::make_unique<kt::app::UserMessages>(*terminal_, *responder_);
    ASSERT_EQ(service_.CreateInstance(CLSID_MessageService), S_OK);
    ASSERT_EQ(service_->RegisterMessageSource(31, 0, "Scenorama"), S_OK);
    kt::ui::SetDefaultAnswerListener(
        [this](const std::string& question, const std::string& answer) {
          terminal_->Notice("answer: " + question + ": no answer given, " + answer);
        });
  }
  void TearDown() override {
    kt::ui::SetDefaultAnswerListener(nullptr);
    messages_.reset();
    service_.Reset();
    kt::host::ResetHost();
    std::fclose(out_);
  }

  // A message of the component, shown as the component shows it.
  void Show(std::int32_t id, Severity severity) {
    ComPtr<IParameterListCollection> list;
    ASSERT_EQ(list.CreateInstance(CLSID_ParameterListCollection), S_OK);
    list->Add(Variant(std::string()));
    list->Add(Variant(std::string()));
    ComPtr<IComMessage> message;
    ASSERT_EQ(
        service_->SubmitMessage(id, severity, DialogFormat_Ok, list.Get(), nullptr, message.Put()),
        S_OK);
    std::int32_t answer = 0;
    ASSERT_EQ(service_->ShowMessage(message.Get(), nullptr, "", &answer), S_OK);
  }

  // A component whose data runs: it refuses to close and says why (message 499) until its data
  // is stopped (`stoppable`: whether Stop stops it).
  kt::app::Quitting Component(bool& data_runs, bool stoppable = true) {
    return {[this, &data_runs] {
              ++requests_;
              if (data_runs) Show(499, Severity_Information);
              return !data_runs;
            },
            [this, &data_runs, stoppable] {
              ++stops_;
              if (stoppable) data_runs = false;
            }};
  }

  std::string Printed() { return kinetra_testing::ReadBack(out_); }
  std::size_t Count(const std::string& part) {
    const std::string text = Printed();
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  std::FILE* out_ = nullptr;
  std::unique_ptr<kt::app::Terminal> terminal_;
  kt::kernel::WindowShots shots_;
  std::unique_ptr<kt::app::HostResponder> responder_;
  std::unique_ptr<kt::app::UserMessages> messages_;
  ComPtr<IMessageService> service_;
  int requests_ = 0;
  int stops_ = 0;
};

// The user's answer decides: Yes stops the data and quits, No leaves the data running; no
// answer takes the default, Yes, and says so. In every case one box is asked, with the
// refusal's text and the question, and the refusal is printed once.
TEST_F(QuitTest, TheUserIsAskedInOneBoxAndTheAnswerDecides) {
  struct Case {
    const char* name;
    std::optional<int> answer;  // none: nobody answers
    bool quits;
    const char* printed;
  };
  const Case cases[] = {
      {"yes", static_cast<int>(kt::ui::IDYES), true, "? -> Yes"},
      {"no", static_cast<int>(kt::ui::IDNO), false, "? -> No"},
      {"no answer", std::nullopt, true, "no answer given, button 6 taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      kt::ui::ScopedResponder scoped(*responder_);
      if (c.answer) responder_->QueueMessageBoxAnswer(*c.answer);
      bool data_runs = true;
      EXPECT_EQ(kt::app::QuitAskingTheUser(Component(data_runs), 0, *terminal_), c.quits);
      ASSERT_EQ(responder_->message_boxes.size(), 1u);
      const kt::ui::MessageBoxRequest& box = responder_->message_boxes[0];
      EXPECT_EQ(box.text, std::string(kRefusal) + kAsked);
      EXPECT_EQ(box.caption, "Kinetra");
      EXPECT_EQ(box.flags, kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION);
      EXPECT_EQ(kt::ui::MessageBoxDefault(box.flags), static_cast<int>(kt::ui::IDYES));
      EXPECT_NE(box.window, 0u) << "the box is a window while it is asked";
      EXPECT_EQ(data_runs, !c.quits);
      EXPECT_EQ(stops_, c.quits ? 1 : 0);
      EXPECT_EQ(requests_, c.quits ? 2 : 1) << "asked again once the data stopped";
      EXPECT_EQ(Count(std::string("information [Scenorama 499]: ") + kRefusal), 1u) << Printed();
      EXPECT_NE(Printed().find(c.printed), std::string::npos) << Printed();
      EXPECT_EQ(Printed().find("still asks"), std::string::npos) << Printed();
    }
    // The next case starts afresh.
    TearDown();
    SetUp();
    requests_ = stops_ = 0;
  }
}

TEST_F(QuitTest, NothingIsAskedWhenTheComponentsAgree) {
  kt::ui::ScopedResponder scoped(*responder_);
  bool data_runs = false;
  EXPECT_TRUE(kt::app::QuitAskingTheUser(Component(data_runs), 0, *terminal_));
  EXPECT_TRUE(responder_->message_boxes.empty());
  EXPECT_EQ(requests_, 1);
  EXPECT_EQ(stops_, 0);
  EXPECT_TRUE(kt::app::QuitStoppingTheData(Component(data_runs)));
  EXPECT_EQ(stops_, 0);
  EXPECT_EQ(Printed(), "");
}

// A component that still refuses after its data was stopped: the user chose to quit, so the run
// ends, and that is said as a problem; the script's end reports it to its caller.
TEST_F(QuitTest, AComponentThatStillRefusesIsToldAndTheUsersYesStillQuits) {
  kt::ui::ScopedResponder scoped(*responder_);
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  bool data_runs = true;
  EXPECT_TRUE(kt::app::QuitAskingTheUser(Component(data_runs, false), 0, *terminal_));
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(requests_, 2);
  EXPECT_NE(Printed().find("kinetra: a component still asks to keep running; shutting down anyway"),
            std::string::npos)
      << Printed();
  EXPECT_FALSE(kt::app::QuitStoppingTheData(Component(data_runs, false)));
  EXPECT_EQ(stops_, 2);
}

// The script's end and an interrupt: nobody is asked; the data is stopped and the components are
// asked again.
TEST_F(QuitTest, WithoutAUserTheDataIsStoppedUnasked) {
  kt::ui::ScopedResponder scoped(*responder_);
  bool data_runs = true;
  EXPECT_TRUE(kt::app::QuitStoppingTheData(Component(data_runs)));
  EXPECT_FALSE(data_runs);
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(requests_, 2);
  EXPECT_TRUE(responder_->message_boxes.empty());
  EXPECT_EQ(Printed().find("no answer given"), std::string::npos) << Printed();
  EXPECT_EQ(Count("[Scenorama 499]"), 1u) << Printed();
}

// The box says what this refusal said: not an older refusal's text (an earlier attempt the user
// answered No), and another component's own reason when that one refuses.
TEST_F(QuitTest, TheBoxShowsTheReasonOfThisRefusal) {
  kt::ui::ScopedResponder scoped(*responder_);
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDNO));
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDNO));
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDNO));
  bool data_runs = true;
  EXPECT_FALSE(kt::app::QuitAskingTheUser(Component(data_runs), 0, *terminal_));
  // Another component refuses with a warning of its own.
  const kt::app::Quitting other{[this] {
                                  Show(417, Severity_Warning);
                                  return false;
                                },
                                [] {}};
  EXPECT_FALSE(kt::app::QuitAskingTheUser(other, 0, *terminal_));
  // One that refuses without a word.
  const kt::app::Quitting silent{[] { return false; }, [] {}};
  EXPECT_FALSE(kt::app::QuitAskingTheUser(silent, 0, *terminal_));
  ASSERT_EQ(responder_->message_boxes.size(), 3u);
  EXPECT_EQ(responder_->message_boxes[0].text, std::string(kRefusal) + kAsked);
  EXPECT_EQ(responder_->message_boxes[1].text.find(kRefusal), std::string::npos)
      << responder_->message_boxes[1].text;
  EXPECT_EQ(responder_->message_boxes[1].text,
            kt::host::MessageText(*kt::host::MessageLog::Instance().Last()) + kAsked);
  EXPECT_EQ(responder_->message_boxes[2].text,
            std::string("A component asks to keep running.") + kAsked);
}

}  // namespace
