/*
 * Checks how messages are submitted, recorded, answered and put into words. A service instance
 * needs a registered source before it accepts a message; SubmitMessage then records it in the
 * shared MessageLog and hands back a message object, which ShowMessage takes to obtain an answer.
 * Answers come from the log's queue, its responder or its defaults, so no test waits for a user.
 * The last test needs no service: it fills in a record by hand and checks the line made from it.
 */
#include "kt/host/message_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/base/log.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"

namespace {

using kt::com::ComPtr;
using kt::com::Variant;
using kt::host::MessageLog;
using Varnholt_Common_MessageHandler::CLSID_ParameterListCollection;
using Varnholt_Common_MessageHandler::IComMessage;
using Varnholt_Common_MessageHandler::IParameterListCollection;
using namespace Varnholt_Common_MessageHandler_MessageService_Export;

// Starts each test with a reset host and one service registered as "Scenorama", number 31. The log
// is shared by all service instances, so tests that count messages or sources rely on that reset.
class MessageService : public ::testing::Test {
 protected:
  void SetUp() override {
    kt::host::ResetHost();
    ASSERT_EQ(service_.CreateInstance(CLSID_MessageService), S_OK);
    ASSERT_EQ(service_->RegisterMessageSource(31, 0, "Scenorama"), S_OK);
  }

  ComPtr<IParameterListCollection> Parameters(const std::vector<std::string>& texts) {
    ComPtr<IParameterListCollection> list;
    EXPECT_EQ(list.CreateInstance(CLSID_ParameterListCollection), S_OK);
    for (const auto& t : texts) list->Add(Variant(t));
    return list;
  }
  ComPtr<IComMessage> Submit(std::int32_t id, Severity severity, DialogFormat format,
                             const std::vector<std::string>& texts, IComMessage* parent = nullptr) {
    ComPtr<IComMessage> message;
    // The temporary list lives until the end of this full expression, so the raw pointer from Get
    // stays valid for the whole call.
    EXPECT_EQ(service_->SubmitMessage(id, severity, format, Parameters(texts).Get(), parent,
                                      message.Put()),
              S_OK);
    return message;
  }
  std::int32_t Show(IComMessage* message, const std::string& title = "") {
    std::int32_t answer = -1;
    EXPECT_EQ(service_->ShowMessage(message, nullptr, title, &answer), S_OK);
    return answer;
  }

  ComPtr<IMessageService> service_;
};

TEST_F(MessageService, RecordsEveryMessageWithItsSourceAndParameters) {
  ComPtr<IComMessage> info =
      Submit(1, Severity_Information, DialogFormat_MessageLog, {"Scenorama", ""});
  ASSERT_TRUE(info);
  const auto messages = MessageLog::Instance().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].source, "Scenorama");
  EXPECT_EQ(messages[0].source_number, 31);
  EXPECT_EQ(messages[0].id, 1);
  EXPECT_EQ(messages[0].severity, Severity_Information);
  EXPECT_EQ(messages[0].dialog_format, DialogFormat_MessageLog);
  EXPECT_EQ(messages[0].parameters, (std::vector<std::string>{"Scenorama", ""}));
  // Submitting only records a message. The shown flag, the title and the answer are filled in by
  // ShowMessage.
  EXPECT_FALSE(messages[0].shown);

  std::int32_t id = 0;
  info->GetId(&id);
  EXPECT_EQ(id, 1);
  BSTR source;
  info->GetSourceName(&source);
  EXPECT_EQ(source, "Scenorama");
  ComPtr<IParameterListCollection> parameters;
  ASSERT_EQ(info->GetParameters(parameters.Put()), S_OK);
  std::int32_t count = 0;
  parameters->GetCount(&count);
  EXPECT_EQ(count, 2);
}

TEST_F(MessageService, ChildrenJoinTheirParent) {
  ComPtr<IComMessage> stack = Submit(600, Severity_Warning, DialogFormat_MessageLog, {"a"});
  // The returned pointer is dropped at once, yet GetChild still finds both children below: they
  // live on without a reference held by the caller.
  Submit(601, Severity_Error, DialogFormat_MessageLog, {"b"}, stack.Get());
  Submit(602, Severity_Error, DialogFormat_MessageLog, {"c"}, stack.Get());
  std::int32_t children = 0;
  stack->GetChildCount(&children);
  EXPECT_EQ(children, 2);
  ComPtr<IComMessage> second;
  // Child indexes start at 0, so 1 is the second child and 2 is already out of range.
  ASSERT_EQ(stack->GetChild(1, second.Put()), S_OK);
  std::int32_t id = 0;
  second->GetId(&id);
  EXPECT_EQ(id, 602);
  EXPECT_EQ(stack->GetChild(2, second.Put()), DISP_E_BADINDEX);
  const auto messages = MessageLog::Instance().Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_FALSE(messages[0].parent);
  // The parent is recorded as the position of message 600 in the log, which is 0, and not as its
  // id.
  EXPECT_EQ(messages[2].parent, 0u);
}

TEST_F(MessageService, QuestionsAreAnsweredByScriptThenResponderThenDefault) {
  MessageLog& log = MessageLog::Instance();
  ComPtr<IComMessage> question = Submit(485, Severity_Question, DialogFormat_YesNo, {"", ""});
  EXPECT_EQ(Show(question.Get()), kt::host::kAnswerNo);  // documented default

  // A default is set per message id and replaces the built-in answer for that id.
  log.SetDefaultAnswer(485, kt::host::kAnswerYes);
  EXPECT_EQ(Show(question.Get()), kt::host::kAnswerYes);

  // Queued answers are used up in order, one for each message shown. The two here serve the next
  // two calls, and the third call falls through to the responder.
  log.QueueAnswers({kt::host::kAnswerNo, kt::host::kAnswerYes});
  // An empty optional means that the responder has no answer, and the default then applies.
  // Message 496 below takes that path and gets Ok.
  log.SetResponder([](const kt::host::RecordedMessage& m) -> std::optional<std::int32_t> {
    if (m.id == 485) return kt::host::kAnswerCancel;
    return std::nullopt;
  });
  EXPECT_EQ(Show(question.Get()), kt::host::kAnswerNo);
  EXPECT_EQ(Show(question.Get()), kt::host::kAnswerYes);
  EXPECT_EQ(Show(question.Get()), kt::host::kAnswerCancel);

  ComPtr<IComMessage> error = Submit(496, Severity_Error, DialogFormat_Ok, {"x.xml"});
  EXPECT_EQ(Show(error.Get(), "Scenorama"), kt::host::kAnswerOk);
  const auto last = log.WithId(496);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_TRUE(last[0].shown);
  EXPECT_EQ(last[0].title, "Scenorama");
  EXPECT_EQ(last[0].answer, kt::host::kAnswerOk);
}

TEST_F(MessageService, WritesEveryMessageToTheLog) {
  std::vector<std::string> lines;
  // The log level is shared by the whole process, so it is saved here and put back after the
  // message; otherwise later tests would run at debug level.
  const kt::LogLevel level = kt::GetLogLevel();
  kt::SetLogLevel(kt::LogLevel::kDebug);
  // The sink holds a reference to the local list of lines, so it must be removed before this test
  // returns.
  const int sink =
      kt::AddLogSink([&](kt::LogLevel, std::string_view category, std::string_view text) {
        if (category == "message") lines.emplace_back(text);
      });
  Submit(417, Severity_Warning, DialogFormat_Ok, {"OpenGL"});
  kt::RemoveLogSink(sink);
  kt::SetLogLevel(level);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("417"), std::string::npos);
  EXPECT_NE(lines[0].find("Scenorama"), std::string::npos);
  EXPECT_NE(lines[0].find("OpenGL"), std::string::npos);
}

TEST_F(MessageService, SourcesAndErrors) {
  ComPtr<IMessageService> second;
  // The registration belongs to the instance: the fixture's service already has a source, but this
  // one has none until it registers its own.
  ASSERT_EQ(second.CreateInstance(CLSID_MessageService), S_OK);
  ComPtr<IComMessage> message;
  EXPECT_EQ(second->SubmitMessage(1, Severity_Information, DialogFormat_MessageLog, nullptr,
                                  nullptr, message.Put()),
            E_UNEXPECTED);  // no source registered yet
  second->RegisterMessageSource(31, 0, "Simulation Data Points");
  EXPECT_EQ(MessageLog::Instance().RegisteredSources(),
            (std::vector<std::string>{"Scenorama", "Simulation Data Points"}));
  EXPECT_EQ(second->SubmitMessage(2, Severity_Trace, DialogFormat_LogFileOnly, nullptr, nullptr,
                                  message.Put()),
            S_OK);  // parameters are optional
  second->UnregisterMessageSource();
  second.Reset();
  // Only the second service's name is gone; the entry of the fixture's service stays.
  EXPECT_EQ(MessageLog::Instance().RegisteredSources(), (std::vector<std::string>{"Scenorama"}));
  std::int32_t answer = 0;
  EXPECT_EQ(service_->ShowMessage(nullptr, nullptr, "", &answer), E_POINTER);

  ComPtr<IParameterListCollection> list = Parameters({"p"});
  Variant item;
  // The list holds one item at index 0, so index 1 is the first one past its end.
  EXPECT_EQ(list->GetItem(1, &item), DISP_E_BADINDEX);
}

}  // namespace

namespace {

TEST(MessageText, EveryMessageGetsAReadableLine) {
  kt::host::RecordedMessage message;
  message.source = "Scenorama";
  message.severity = 3;
  message.dialog_format = 1;
  struct Case {
    std::int32_t id;
    std::vector<std::string> parameters;
    std::string line;
  };
  // Ids 533 and 496 have sentences of their own that take the parameters in. Id 777 has none, so
  // its parameters are quoted and the empty one is left out; with 778 nothing remains, and the
  // colon goes too.
  const Case cases[] = {
      {533,
       {"GDI Generic", "Microsoft Corporation"},
       "[Scenorama] message 533 (error, format 1): The graphics adapter \"GDI Generic\" "
       "(Microsoft Corporation) is not supported: it offers no OpenGL shading language (GLSL), "
       "which the visualisation needs."},
      {496,
       {"/tmp/demo.xml", "it does not exist"},
       "[Scenorama] message 496 (error, format 1): The scene configuration file "
       "\"/tmp/demo.xml\" cannot be opened: it does not exist."},
      {777,
       {"", "only the second"},
       "[Scenorama] message 777 (error, format 1): \"only the second\""},
      {778, {"", ""}, "[Scenorama] message 778 (error, format 1)"},
  };
  // One record serves all cases: only the id and the parameters change, while source, severity and
  // format stay as set above.
  for (const Case& c : cases) {
    message.id = c.id;
    message.parameters = c.parameters;
    EXPECT_EQ(kt::host::DescribeMessage(message), c.line);
  }
  // A component's string table comes first; "%1" and "%2" take the parameters in order.
  kt::host::SetMessageTextSource([](std::int32_t id) -> std::optional<std::string> {
    if (id == 6879) return std::string("You must enter a value between %1 and %2.");
    return std::nullopt;
  });
  message.id = 6879;
  message.parameters = {"1", "100"};
  EXPECT_EQ(kt::host::DescribeMessage(message),
            "[Scenorama] message 6879 (error, format 1): You must enter a value between 1 and 100.");
  // The text source stays in place beyond this test unless it is cleared, and it would then answer
  // for messages described later.
  kt::host::SetMessageTextSource(nullptr);
}

}  // namespace
