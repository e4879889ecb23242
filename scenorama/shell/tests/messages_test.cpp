// The message handler and the progress activities.
#include "kt/host/host.h"
#include "kt/kernel/kernel.h"
#include "scenorama/shell/message_handler.h"
#include "scenorama/shell/progress_sink.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {
namespace {

using kt::kernel::VhCKinetraProgressBarManager;

TEST_F(ShellTest, MessagesCarryTheirIdSeverityFormatAndParameters) {
  StartHost();
  VhCScenoramaMessageHandler* handler = GetScenoramaMessageHandler();
  EXPECT_TRUE(handler->Initialize(nullptr)) << "a second Initialize keeps the service";
  struct Case {
    std::function<void()> send;
    std::int32_t id, severity, format;
    bool shown;
  };
  const Case cases[] = {
      {[&] { handler->DisplayInfo(601, "a", "b"); }, 601, 1, 8, false},
      {[&] { handler->DisplayInfoWithFormat(602, 7, "a", ""); }, 602, 1, 7, false},
      {[&] { handler->DisplayWarning(603, "a", "b"); }, 603, 2, 1, true},
      {[&] { handler->DisplayWarning(604, "a", "b", true); }, 604, 2, 1, false},
      {[&] { handler->DisplayError(605, "a", "b"); }, 605, 3, 1, true},
      {[&] { handler->DisplayError(606, "a", "b", true); }, 606, 3, 1, false},
  };
  for (const Case& c : cases) {
    c.send();
    const auto recorded = kt::host::MessageLog::Instance().Last();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->id, c.id);
    EXPECT_EQ(recorded->source, "Scenorama");
    EXPECT_EQ(recorded->severity, c.severity) << c.id;
    EXPECT_EQ(recorded->dialog_format, c.format) << c.id;
    EXPECT_EQ(recorded->shown, c.shown) << c.id;
    EXPECT_EQ(recorded->parameters.size(), 2u);
  }
  // Questions: severity 6, format 5, the user's answer.
  EXPECT_EQ(handler->DisplayQuestion(485, "q", ""), kt::host::kAnswerNo);
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  EXPECT_EQ(handler->DisplayQuestion(485, "q", ""), kt::host::kAnswerYes);
  const auto question = kt::host::MessageLog::Instance().Last();
  EXPECT_EQ(question->severity, 6);
  EXPECT_EQ(question->dialog_format, 5);
  EXPECT_EQ(question->title, "Scenorama") << "an empty title becomes the component name";
}

TEST_F(ShellTest, WithoutAServiceNothingIsSubmitted) {
  VhCScenoramaMessageHandler handler;
  EXPECT_FALSE(handler.DisplayInfo(1, "", ""));
  EXPECT_FALSE(handler.DisplayError(2, "", ""));
  EXPECT_EQ(handler.DisplayQuestion(3, "", ""), 0);
  EXPECT_EQ(handler.DisplayMessageStack(nullptr, nullptr, ""), 0);
  EXPECT_EQ(kt::host::MessageLog::Instance().Count(), 0u);
}

TEST_F(ShellTest, HostProgressNotificationsConnectTheComponentsActivities) {
  StartHost();
  struct Case {
    std::int32_t category, id;
    std::vector<std::int32_t> connected;
  };
  const Case cases[] = {
      {2, 1, {40, 41}}, {2, 0, {40, 41}}, {13, 40, {51, 50}}, {13, 41, {52}}, {13, 30, {40, 43}},
      {13, 32, {44}},   {13, 105, {155}}, {13, 129, {179}},   {13, 130, {}},  {3, 1, {}},
  };
  for (const Case& c : cases) {
    VhCKinetraProgressBarManager::Reset();
    kt::host::NotifyProgressStarted(c.category, c.id);
    EXPECT_EQ(VhCKinetraProgressBarManager::ConnectedActivities(), c.connected)
        << c.category << "/" << c.id;
    kt::host::NotifyProgressStep(c.category, c.id, 5);
    kt::host::NotifyProgressFinished(c.category, c.id);
    EXPECT_TRUE(VhCKinetraProgressBarManager::ConnectedActivities().empty())
        << c.category << "/" << c.id;
  }
  auto sink = VhIProgressNotificationSinkImpl::Create();
  VARIANT_BOOL cancel = VARIANT_FALSE;
  EXPECT_EQ(sink->OnQueryCancel(nullptr, &cancel), E_POINTER);
  EXPECT_EQ(sink->OnProgressStarted(nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace scenorama::shell::testing
