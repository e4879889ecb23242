// The messages a user sees: every message of the host's message service is printed with its
// text whatever the log level, and questions are answered by the command line's answers, then
// by their default.
#include "user_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kt/base/log.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/ui/dialog.h"
#include "kt/ui/modal.h"
#include "kt/ui/window.h"
#include "output_test_util.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;
using Varnholt_Common_MessageHandler::CLSID_ParameterListCollection;
using Varnholt_Common_MessageHandler::IComMessage;
using Varnholt_Common_MessageHandler::IParameterListCollection;
using namespace Varnholt_Common_MessageHandler_MessageService_Export;

// Joins the host's message service to a terminal that writes into a temporary file. The tests
// construct UserMessages themselves, because its lifetime decides whether messages are printed at
// all.
class UserMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    // Output and errors share one file, so Printed() returns notices and problems together in the
    // order they were written.
    terminal_ = std::make_unique<kt::app::Terminal>(out_, out_);
    responder_ = std::make_unique<kt::app::HostResponder>(*terminal_, shots_);
    ASSERT_EQ(service_.CreateInstance(CLSID_MessageService), S_OK);
    // The name registered here is the one the expected lines show in brackets before the message
    // id, as in "[Scenorama 499]".
    ASSERT_EQ(service_->RegisterMessageSource(31, 0, "Scenorama"), S_OK);
    // The log level outlives a test, and one test switches it off, so it is kept here and put back
    // in TearDown.
    previous_level_ = kt::GetLogLevel();
  }
  void TearDown() override {
    kt::SetLogLevel(previous_level_);
    // The fixture lets go of its service before the host is reset, so it holds no reference across
    // the reset.
    service_.Reset();
    kt::host::ResetHost();
    std::fclose(out_);
  }
  // Submits a message whose parameters are the given texts, in order. For message 100 the second
  // text is printed in parentheses; for 101 it is empty and the parentheses are left out.
  ComPtr<IComMessage> Submit(std::int32_t id, Severity severity, DialogFormat format,
                             const std::vector<std::string>& texts = {"", ""}) {
    ComPtr<IParameterListCollection> list;
    EXPECT_EQ(list.CreateInstance(CLSID_ParameterListCollection), S_OK);
    for (const auto& t : texts) list->Add(Variant(t));
    ComPtr<IComMessage> message;
    // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(service_->SubmitMessage(id, severity, format, list.Get(), nullptr, message.Put()),
              S_OK);
    return message;
  }
  // Submitting a question does not yet answer it: ShowMessage does, and writes the answer through
  // its last argument.
  std::int32_t Ask(std::int32_t id) {
    ComPtr<IComMessage> question = Submit(id, Severity_Question, DialogFormat_YesNo);
    std::int32_t answer = 0;
    EXPECT_EQ(service_->ShowMessage(question.Get(), nullptr, "", &answer), S_OK);
    return answer;
  }
  std::string Printed() { return kinetra_testing::ReadBack(out_); }

  std::FILE* out_ = nullptr;
  std::unique_ptr<kt::app::Terminal> terminal_;
  kt::kernel::WindowShots shots_;
  // Declared after the terminal and the shots it is built from, so it is destroyed before them.
  std::unique_ptr<kt::app::HostResponder> responder_;
  ComPtr<IMessageService> service_;
  kt::LogLevel previous_level_ = kt::LogLevel::kWarning;
};

TEST_F(UserMessagesTest, EveryUserMessageIsPrintedWithItsTextWhateverTheLogLevelAndQuiet) {
  kt::SetLogLevel(kt::LogLevel::kOff);
  terminal_->SetQuiet(true);
  kt::app::UserMessages messages(*terminal_, *responder_);
  // This message is both submitted and shown, yet the expected output holds its line once.
  ComPtr<IComMessage> refused = Submit(499, Severity_Information, DialogFormat_Ok);
  std::int32_t answer = 0;
  ASSERT_EQ(service_->ShowMessage(refused.Get(), nullptr, "", &answer), S_OK);
  EXPECT_EQ(answer, kt::host::kAnswerOk);
  Submit(417, Severity_Warning, DialogFormat_Ok);
  Submit(528, Severity_Error, DialogFormat_Ok, {"Car", "car.dae"});
  Submit(101, Severity_Error, DialogFormat_MessageLog, {"No simulation answered.", ""});
  Submit(100, Severity_Error, DialogFormat_MessageLog, {"No sockets.", "Address in use"});
  // Neither this message nor the next may appear. This one has the severity of 499, which is
  // printed, so its log-file-only format keeps it out; the next has the format of 101, so its
  // trace severity does.
  Submit(7, Severity_Information, DialogFormat_LogFileOnly, {"only for the log file", ""});
  Submit(8, Severity_Trace, DialogFormat_MessageLog, {"a trace", ""});
  EXPECT_EQ(Printed(),
            "information [Scenorama 499]: The visualisation cannot be closed while the "
            "simulation data runs or is replayed. Stop it first.\n"
            "warning [Scenorama 417]: The OpenGL check failed: the scene cannot be shown with "
            "this graphics adapter.\n"
            "error [Scenorama 528]: The model file of \"Car\" was not found: \"car.dae\".\n"
            "error [Scenorama 101]: No simulation answered.\n"
            "error [Scenorama 100]: No sockets. (Address in use)\n");
  // The three are 528, 101 and 100; the warning and the information are not counted.
  EXPECT_EQ(messages.ErrorCount(), 3u);
}

TEST_F(UserMessagesTest, QuestionsTakeTheCommandLinesAnswersThenTheirDefaultAndArePrintedSo) {
  std::string error;
  // Answers are used up in the order given, one for each question. The third, "ok", fits no button
  // of a Yes/No question but is still spent on 485, so the fourth question finds none left.
  ASSERT_TRUE(responder_->LoadAnswers({"messagebox=yes", "messagebox=no", "messagebox=ok"}, &error))
      << error;
  kt::app::UserMessages messages(*terminal_, *responder_);
  EXPECT_EQ(Ask(510), kt::host::kAnswerYes);
  EXPECT_EQ(Ask(527), kt::host::kAnswerNo);
  EXPECT_EQ(Ask(485), kt::host::kAnswerNo) << "OK is no button of a question: its default";
  EXPECT_EQ(Ask(510), kt::host::kAnswerNo) << "no answer left: the default";
  // No loaded answer remains at this point, so the Yes below can only come from this default.
  kt::host::MessageLog::Instance().SetDefaultAnswer(527, kt::host::kAnswerYes);
  EXPECT_EQ(Ask(527), kt::host::kAnswerYes) << "a question's own default";
  const std::string printed = Printed();
  const std::string convert =
      "question [Scenorama 510]: The experiment was made with a version older than 2.3.0. "
      "Convert it to the current version?";
  EXPECT_NE(printed.find(convert + " -> Yes\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(convert + " -> No\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("question [Scenorama 485]: Some files of the legacy experiment lie "
                         "outside its folder. Copy them into the experiment? -> No\n"),
            std::string::npos)
      << printed;
  // The search starts one character after the last answer to 510, the one ending in No, so it
  // would find a second printing of that question.
  EXPECT_EQ(printed.find("question [Scenorama 510]", printed.find(convert + " -> No") + 1),
            std::string::npos)
      << "each question printed once";
  // The responder saw each question as a Yes/No box whose default is the question's default.
  ASSERT_EQ(responder_->message_boxes.size(), 5u);
  EXPECT_EQ(responder_->message_boxes[0].flags & kt::ui::MB_TYPEMASK, kt::ui::MB_YESNO);
  // Boxes are recorded in the order of the questions: index 3 is the second asking of 510, with No
  // as default, and index 4 is 527 after its default became Yes.
  EXPECT_EQ(kt::ui::MessageBoxDefault(responder_->message_boxes[3].flags),
            static_cast<int>(kt::ui::IDNO));
  EXPECT_EQ(kt::ui::MessageBoxDefault(responder_->message_boxes[4].flags),
            static_cast<int>(kt::ui::IDYES));
}

// With a user at the display (a modal loop is installed), a question of the message service is a
// box on the screen that waits for the user's button; the command line's answer comes first.
// Either way the question is printed once, with its answer.
TEST_F(UserMessagesTest, OnTheDisplayAQuestionWaitsForTheUsersButton) {
  kt::app::UserMessages messages(*terminal_, *responder_);
  kt::ui::ScopedResponder scope(*responder_);
  int turns = 0;
  // The loop body runs once per turn while the box waits. Two turns only pump messages; the third
  // finds the box through the window handle the responder recorded last, and presses its button.
  kt::ui::SetModalLoop([&] {
    if (++turns == 3) {  // the user reads it, then presses Yes
      auto* box = dynamic_cast<kt::ui::Dialog*>(
          kt::ui::Window::FromHandle(responder_->message_boxes.back().window));
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->IsWindowVisible());
      box->PressButton(kt::ui::IDYES);
    }
    kt::ui::PumpMessages();
  });
  EXPECT_EQ(Ask(510), kt::host::kAnswerYes) << "its default is No: the user's Yes counts";
  EXPECT_EQ(turns, 3);
  std::string error;
  // Loaded only now, because the first question would otherwise have taken this answer and never
  // waited.
  ASSERT_TRUE(responder_->LoadAnswers({"messagebox=no"}, &error)) << error;
  turns = 0;
  EXPECT_EQ(Ask(510), kt::host::kAnswerNo);
  EXPECT_EQ(turns, 0) << "the command line answered: nobody waited";
  // The loop holds a reference to the local turn counter, so it must be removed before this test
  // returns.
  kt::ui::SetModalLoop(nullptr);
  const std::string convert =
      "question [Scenorama 510]: The experiment was made with a version older than 2.3.0. "
      "Convert it to the current version?";
  EXPECT_EQ(Printed(), convert + " -> Yes\n" + convert + " -> No\n");
}

TEST_F(UserMessagesTest, MessageBoxesOfDialogsArePrintedWithTheAnswerTaken) {
  std::string error;
  ASSERT_TRUE(responder_->LoadAnswers({"messagebox=cancel"}, &error)) << error;
  // While this object lives, plain message boxes go to the responder, which takes the loaded
  // answer and prints the line.
  kt::ui::ScopedResponder scope(*responder_);
  EXPECT_EQ(kt::ui::MessageBox(0, "Overwrite the file?", "Export", kt::ui::MB_OKCANCEL),
            static_cast<int>(kt::ui::IDCANCEL));
  // No answers are left and no flags are given: the box returns OK, and its line ends without the
  // "->" part.
  EXPECT_EQ(kt::ui::MessageBox(0, "The value is out of range.", "Scenorama"),
            static_cast<int>(kt::ui::IDOK));
  EXPECT_EQ(Printed(),
            "message box \"Export\": Overwrite the file? -> Cancel\n"
            "message box \"Scenorama\": The value is out of range.\n");
}

TEST_F(UserMessagesTest, WithoutTheWiringNothingIsPrintedAndQuestionsGetTheirDefault) {
  { kt::app::UserMessages messages(*terminal_, *responder_); }
  std::string error;
  ASSERT_TRUE(responder_->LoadAnswers({"messagebox=yes"}, &error)) << error;
  // The loaded "yes" is not used: answers reach the service's questions only while a UserMessages
  // object exists, and the one above ended with its block.
  EXPECT_EQ(Ask(510), kt::host::kAnswerNo);
  Submit(417, Severity_Warning, DialogFormat_Ok);
  EXPECT_EQ(Printed(), "");
}

}  // namespace
