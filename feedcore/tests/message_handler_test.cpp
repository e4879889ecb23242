/*
 * Drives the message handler against a recording host and checks what reaches the message log.
 * Init must come first, because without a service the calls do nothing. OnMessage gathers messages
 * into a stack: the first becomes the parent, later ones its children, and an immediate repeat is
 * dropped. GetMessageStack hands that stack over and starts afresh. The remaining tests cover the
 * direct submit and display calls, quiet mode, copies, replacement of the instance and forwarding
 * from a data point.
 */
#include "feedcore/message_handler.h"

#include <gtest/gtest.h>

#include <functional>

#include "kt/com/registry.h"
#include "kt/host/host.h"
#include "test_support.h"

namespace feedcore_test {
namespace {

using Handler = VhCSimulationDataPointsMessageHandler;
namespace MS = Varnholt_Common_MessageHandler_MessageService_Export;
using kt::host::MessageLog;
using kt::host::RecordedMessage;

// The handler and the host outlive a single test, so both are reset before and after each one.
// Otherwise sources and messages of one test would show up in the next.
class MessageHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    Handler::ReleaseInstance().reset();
    kt::host::ResetHost();
    handler_ = Handler::Instance();
  }
  void TearDown() override {
    Handler::ReleaseInstance().reset();
    kt::host::ResetHost();
  }
  // Returns a copy of the log. An entry needed beyond one statement must be copied out, as m is in
  // the tests below.
  static std::vector<RecordedMessage> Log() { return MessageLog::Instance().Messages(); }

  // Not owned here. It dangles as soon as the pointer returned by ReleaseInstance is destroyed.
  Handler* handler_ = nullptr;
};

TEST_F(MessageHandlerTest, InitRegistersTheOneSourceOnce) {
  // The handler exists already at this point; IsCreated speaks of its service, which only Init
  // creates.
  EXPECT_FALSE(Handler::IsCreated());
  EXPECT_TRUE(handler_->Init(1, "File"));
  // A second Init with another kind and name still succeeds, but the list of sources must stay at
  // one entry.
  EXPECT_TRUE(handler_->Init(3, "Network"));  // creates nothing more
  EXPECT_EQ(MessageLog::Instance().RegisteredSources(),
            std::vector<std::string>{"Simulation Data Points"});
  handler_->DisplayWarning(5, "t", "");
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].source, "Simulation Data Points");
  EXPECT_EQ(Log()[0].source_number, 31);
  EXPECT_EQ(Log()[0].source_sub_number, 0);

  // Destroy gives a false result even when it worked; the empty source list is what shows success.
  EXPECT_FALSE(handler_->Destroy());
  EXPECT_TRUE(MessageLog::Instance().RegisteredSources().empty());
  handler_->DisplayWarning(5, "t", "");  // no service: nothing
  // The count is still 1, so the warning sent after Destroy was neither logged nor kept back for
  // later.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(handler_->Init(1, "File"));  // creates it again
  EXPECT_EQ(MessageLog::Instance().RegisteredSources().size(), 1u);
}

// Init is left out on purpose, so the calls meet a handler that has no service. Results must be
// empty and the log must stay empty.
TEST_F(MessageHandlerTest, WithoutServiceEverythingIsANoOp) {
  handler_->OnMessage(1, MS::Severity_Error, "a", "b");
  EXPECT_FALSE(handler_->GetMessageStack());
  EXPECT_FALSE(handler_->SubmitInfo(1, "a", "b", nullptr));
  EXPECT_FALSE(handler_->DisplayInfo(1, "a", "b"));
  handler_->DisplayError(1, "a", "b");
  handler_->DisplayLastMessage();
  EXPECT_TRUE(Log().empty());
}

TEST_F(MessageHandlerTest, FailedServiceCreationIsRetried) {
  // Revoking the class makes the service creation fail. The failure must not be remembered, or the
  // second Init could not succeed after the class is registered again.
  kt::com::ClassRegistry::Instance().RevokeClass(MS::CLSID_MessageService);
  EXPECT_FALSE(handler_->Init(1, "x"));
  EXPECT_FALSE(Handler::IsCreated());
  kt::host::RegisterMessageServiceClasses();  // the class is back
  EXPECT_TRUE(handler_->Init(1, "x"));
}

// One call and its expected outcome. child matters only for steps that are submitted.
struct StackStep {
  std::int32_t id;
  const char* text;
  const char* parameter;
  bool submitted;
  bool child;  // of the first message
};

TEST_F(MessageHandlerTest, CollectsRepeatedMessagesOnce) {
  handler_->Init(1, "x");
  // The order of the steps matters, because each message is compared with the last accepted one
  // only. The repeated 100/"Text"/"P" near the end goes through since 101 came in between. Five of
  // the seven steps reach the log.
  const StackStep steps[] = {
      {100, "Text", "P", true, false},   // the stack
      {100, "TEXT", "p", false, false},  // the same, other letter case
      {100, "Text", "Q", true, true},    // another parameter
      {101, "Text", "Q", true, true},    // another id
      {101, "Text", "Q", false, false},
      {100, "Text", "P", true, true},  // not the last message any more
      {102, "", "", true, true},
  };
  std::size_t expected = 0;
  for (const StackStep& s : steps) {
    handler_->OnMessage(s.id, MS::Severity_Warning, s.text, s.parameter);
    if (s.submitted) ++expected;
    // Stops the test on a mismatch, since Log().back() would then belong to another step.
    ASSERT_EQ(Log().size(), expected) << s.id << " " << s.text << " " << s.parameter;
    if (s.submitted) {
      const RecordedMessage m = Log().back();
      EXPECT_EQ(m.id, s.id);
      EXPECT_EQ(m.severity, MS::Severity_Warning);
      EXPECT_EQ(m.dialog_format, MS::DialogFormat_MessageLog);
      EXPECT_FALSE(m.shown);
      if (s.child) {
        // Asserted before the dereference, because reading an empty optional is undefined.
        ASSERT_TRUE(m.parent.has_value());
        EXPECT_EQ(*m.parent, Log().front().index);
      } else {
        EXPECT_FALSE(m.parent.has_value());
      }
    }
  }
}

TEST_F(MessageHandlerTest, StackIsHandedOverOnce) {
  handler_->Init(1, "x");
  handler_->OnMessage(7, MS::Severity_Error, "a", "");
  handler_->OnMessage(8, MS::Severity_Error, "b", "");
  Handler::MessagePtr stack = handler_->GetMessageStack();
  ASSERT_TRUE(stack);
  // Message 7 opened the stack and 8 was added below it, hence id 7 with one child.
  std::int32_t id = 0, children = 0;
  stack->GetId(&id);
  stack->GetChildCount(&children);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(children, 1);
  EXPECT_FALSE(handler_->GetMessageStack());
  // The last message was forgotten: the same message starts a new stack.
  handler_->OnMessage(8, MS::Severity_Error, "b", "");
  Handler::MessagePtr next = handler_->GetMessageStack();
  ASSERT_TRUE(next);
  next->GetId(&id);
  EXPECT_EQ(id, 8);
  handler_->OnMessage(9, MS::Severity_Error, "c", "");
  // Discards the stack without handing it over, so the next request finds nothing.
  handler_->ResetMessageStack();
  EXPECT_FALSE(handler_->GetMessageStack());
}

TEST_F(MessageHandlerTest, QuietModeMapsCollectedMessagesOnly) {
  handler_->Init(1, "x");
  EXPECT_FALSE(handler_->GetQuietMode());
  handler_->SetQuietMode(true);
  handler_->OnMessage(1, MS::Severity_Error, "a", "");
  // An error collected in quiet mode is logged with Severity_Quiet, and so is a submitted info.
  // DisplayError below keeps its own severity and is shown.
  EXPECT_EQ(Log().back().severity, MS::Severity_Quiet);
  handler_->SubmitInfo(2, "a", "", nullptr);
  EXPECT_EQ(Log().back().severity, MS::Severity_Quiet);
  handler_->DisplayError(3, "a", "");
  EXPECT_EQ(Log().back().severity, MS::Severity_Error);
  EXPECT_TRUE(Log().back().shown);
  handler_->DisplayLastMessage();
  // The last message is the one OnMessage collected, id 1. The later submit and display calls, 2
  // and 3, do not replace it.
  EXPECT_EQ(Log().back().id, 1);
  EXPECT_EQ(Log().back().severity, MS::Severity_Quiet);
  EXPECT_EQ(Log().back().dialog_format, MS::DialogFormat_Default);
}

TEST_F(MessageHandlerTest, ParameterListHoldsTheNonEmptyTexts) {
  handler_->Init(1, "x");
  struct Case {
    const char* text;
    const char* parameter;
    std::vector<std::string> expected;
  };
  // Empty texts are left out, not passed as blanks. With an empty text, "P" therefore becomes the
  // first parameter instead of the second.
  for (const Case& c :
       {Case{"", "P", {"P"}}, Case{"T", "", {"T"}}, Case{"T", "P", {"T", "P"}}, Case{"", "", {}}}) {
    handler_->DisplayWarning(1, c.text, c.parameter);
    EXPECT_EQ(Log().back().parameters, c.expected) << c.text << "/" << c.parameter;
  }
}

// Expected values are written as plain numbers, so the table also notices a change in the numeric
// values of the constants.
struct OperationCase {
  const char* name;
  std::function<void(Handler&)> call;
  std::int32_t severity;
  std::int32_t format;
  bool shown;
};

TEST_F(MessageHandlerTest, OperationsSubmitTheirSeverityAndFormat) {
  handler_->Init(1, "x");
  // A name with Display does not mean that a dialog appears: DisplayInfo and DisplayWarning are
  // expected with shown = false, DisplayError with true.
  const OperationCase cases[] = {
      {"SubmitChildMessage",
       [](Handler& h) {
         h.SubmitChildMessage(1, MS::Severity_Warning, MS::DialogFormat_Ok, "t", "p", nullptr);
       },
       2, 1, false},
      {"SubmitInfo", [](Handler& h) { h.SubmitInfo(1, "t", "p", nullptr); }, 1, 8, false},
      {"DisplayChildMessage",
       [](Handler& h) {
         h.DisplayChildMessage(1, MS::Severity_Error, MS::DialogFormat_Ok, "t", "p", nullptr);
       },
       3, 1, true},
      {"DisplayInfo", [](Handler& h) { h.DisplayInfo(1, "t", "p"); }, 1, 8, false},
      {"DisplayInfo format", [](Handler& h) { h.DisplayInfo(1, MS::DialogFormat_Ok, "t", "p"); }, 1,
       1, false},
      {"DisplayWarning", [](Handler& h) { h.DisplayWarning(1, "t", "p"); }, 2, 8, false},
      {"DisplayError", [](Handler& h) { h.DisplayError(1, "t", "p"); }, 3, 1, true},
      {"DisplayQuestion", [](Handler& h) { h.DisplayQuestion(1, "t", "p", MS::DialogFormat_Ok); },
       6, 5, true},
      {"DisplayTrace", [](Handler& h) { h.DisplayTrace(1, "t", "p"); }, 0, 7, false},
      {"InfoToLogfile", [](Handler& h) { h.InfoToLogfile(1, "t", "p"); }, 1, 7, false},
      {"ErrorToLogfile", [](Handler& h) { h.ErrorToLogfile(1, "t", "p"); }, 3, 7, false},
  };
  for (const OperationCase& c : cases) {
    const std::size_t before = Log().size();
    c.call(*handler_);
    // Each operation must log exactly one message. Stopping here keeps the checks below from
    // reading the entry of an earlier case.
    ASSERT_EQ(Log().size(), before + 1) << c.name;
    const RecordedMessage m = Log().back();
    EXPECT_EQ(m.severity, c.severity) << c.name;
    EXPECT_EQ(m.dialog_format, c.format) << c.name;
    EXPECT_EQ(m.shown, c.shown) << c.name;
    EXPECT_EQ(m.parameters, (std::vector<std::string>{"t", "p"})) << c.name;
  }
}

TEST_F(MessageHandlerTest, ChildMessagesGoUnderTheirParent) {
  handler_->Init(1, "x");
  Handler::MessagePtr parent = handler_->SubmitInfo(1, "parent", "", nullptr);
  ASSERT_TRUE(parent);
  Handler::MessagePtr child = handler_->SubmitChildMessage(
      2, MS::Severity_Information, MS::DialogFormat_MessageLog, "child", "", parent.Get());
  ASSERT_TRUE(child);
  EXPECT_EQ(Log().back().parent, Log().front().index);
}

TEST_F(MessageHandlerTest, NewHandlerAfterReleaseReportsAgain) {
  EXPECT_TRUE(handler_->Init(1, "x"));
  std::unique_ptr<Handler> released = Handler::ReleaseInstance();
  // ReleaseInstance hands over the very object that Instance returned, and with it the ownership.
  // After the reset below, handler_ must not be used any more.
  EXPECT_EQ(released.get(), handler_);
  released.reset();
  EXPECT_FALSE(Handler::IsCreated());
  Handler* fresh = Handler::Instance();
  EXPECT_TRUE(fresh->Init(1, "x"));
  fresh->OnMessage(4, MS::Severity_Error, "a", "");
  EXPECT_EQ(Log().size(), 1u);

  // A handler taken away but still alive does not stop the next one either.
  std::unique_ptr<Handler> kept = Handler::ReleaseInstance();
  Handler* third = Handler::Instance();
  EXPECT_TRUE(third->Init(1, "x"));
  third->OnMessage(5, MS::Severity_Error, "b", "");
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(MessageHandlerTest, CopiesShareServiceAndStack) {
  handler_->Init(1, "x");
  handler_->SetQuietMode(true);
  handler_->OnMessage(1, MS::Severity_Error, "a", "");
  // The copy takes over quiet mode and the last message. "A" with id 1 therefore counts as a
  // repeat of "a", and message 2 goes under the parent that the original created.
  Handler copy(*handler_);
  EXPECT_TRUE(copy.GetQuietMode());
  copy.OnMessage(1, MS::Severity_Error, "A", "");  // same last message: dropped
  copy.OnMessage(2, MS::Severity_Error, "b", "");
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log().back().parent, Log().front().index);
}

TEST_F(MessageHandlerTest, DataPointForwardsToTheHandler) {
  // The point has no handler of its own; its calls end in the same instance that the fixture
  // created.
  TestPoint point("Network", "");
  point.InitializeMessageHandler(3);
  EXPECT_TRUE(Handler::IsCreated());
  point.OnMessage(10, MS::Severity_Warning, "x", "y");
  point.OnMessage(10, MS::Severity_Warning, "x", "y");
  Handler::MessagePtr stack = point.GetMessageStack();
  ASSERT_TRUE(stack);
  // Two identical messages went in, and the handler's rule against repeats leaves one entry.
  EXPECT_EQ(Log().size(), 1u);
  // The first request already took the stack away, so the second one comes back empty.
  EXPECT_FALSE(point.GetMessageStack());
  point.OnMessage(11, MS::Severity_Warning, "x", "y");
  point.ResetMessageStack();
  EXPECT_FALSE(point.GetMessageStack());
  // Removes the service for every user of the shared handler, not just for this point.
  point.DestroyMessageHandler();
  EXPECT_FALSE(Handler::IsCreated());
}

}  // namespace
}  // namespace feedcore_test
