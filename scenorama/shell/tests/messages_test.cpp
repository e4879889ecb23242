// The message handler and the progress activities.
#include <string>
#include <vector>

#include "kt/host/host.h"
#include "kt/kernel/kernel.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/shell/ports.h"
#include "scenorama/shell/progress_sink.h"
#include "shell_fixture.h"

namespace scenorama::shell::testing {
namespace {

using kt::kernel::VhCKinetraProgressBarManager;

// Each case goes out through the component's own handler and is read back from the host's log, so
// the table pins what the handler fills in by itself: infos get severity 1 and format 8, warnings
// severity 2 and errors severity 3, both with format 1. A trailing true, as in 604 and 606, keeps
// the message in the log but not shown. The text "x|y" must come back as one parameter, so a bar
// inside a text does not split it.
TEST_F(ShellTest, MessagesCarryTheirIdSeverityFormatAndParameters) {
  StartHost();
  VhCScenoramaMessageHandler* handler = GetScenoramaMessageHandler();
  EXPECT_TRUE(handler->Initialize(nullptr)) << "a second Initialize keeps the service";
  struct Case {
    std::function<void()> send;
    std::int32_t id, severity, format;
    bool shown;
    std::vector<std::string> parameters;  // the text first, then the parameter
  };
  const Case cases[] = {
      {[&] { handler->DisplayInfo(601, "a1", "b1"); }, 601, 1, 8, false, {"a1", "b1"}},
      {[&] { handler->DisplayInfoWithFormat(602, 7, "a2", ""); }, 602, 1, 7, false, {"a2", ""}},
      {[&] { handler->DisplayWarning(603, "", "b3"); }, 603, 2, 1, true, {"", "b3"}},
      {[&] { handler->DisplayWarning(604, "a4", "b4", true); }, 604, 2, 1, false, {"a4", "b4"}},
      {[&] { handler->DisplayError(605, "a5", "b5"); }, 605, 3, 1, true, {"a5", "b5"}},
      {[&] { handler->DisplayError(606, "x|y", "b6", true); }, 606, 3, 1, false, {"x|y", "b6"}},
  };
  for (const Case& c : cases) {
    c.send();
    // Last() is read straight after each send, before the next case adds its own entry. The ASSERT
    // stops the test on an empty log, because the lines below dereference the result.
    const auto recorded = kt::host::MessageLog::Instance().Last();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->id, c.id);
    EXPECT_EQ(recorded->source, "Scenorama");
    EXPECT_EQ(recorded->severity, c.severity) << c.id;
    EXPECT_EQ(recorded->dialog_format, c.format) << c.id;
    EXPECT_EQ(recorded->shown, c.shown) << c.id;
    EXPECT_EQ(recorded->parameters, c.parameters) << c.id;
  }
  // Questions: severity 6, format 5, the user's answer.
  EXPECT_EQ(handler->DisplayQuestion(485, "q", ""), kt::host::kAnswerNo);
  // The question before this one had no queued answer and came back as No. The Yes has to be
  // queued before the next question is asked, since DisplayQuestion returns the answer at once.
  kt::host::MessageLog::Instance().QueueAnswers({kt::host::kAnswerYes});
  EXPECT_EQ(handler->DisplayQuestion(485, "q", ""), kt::host::kAnswerYes);
  const auto question = kt::host::MessageLog::Instance().Last();
  EXPECT_EQ(question->severity, 6);
  EXPECT_EQ(question->dialog_format, 5);
  EXPECT_EQ(question->title, "Scenorama") << "an empty title becomes the component name";
}

TEST_F(ShellTest, AnAdapterWithEveryCapabilityIsNoError) {
  // The fixture's probe ("Test Renderer" by "Test", OpenGL and GLSL 4.5) is no NVIDIA adapter,
  // and has everything the visualisation needs: no verdict at all.
  StartHost();
  // StartHost has to come first: these ids are looked up among the messages that the startup left
  // in the log.
  for (std::int32_t id : {532, 533, 534, 535, 536}) {
    EXPECT_TRUE(kt::host::MessageLog::Instance().WithId(id).empty()) << id;
  }
  // Also with the host's check switched on, the scene may open.
  kt::host::Settings::Instance().SetInt("ScenoramaFeatures.OpenGLCheckEnabled", 1);
  EXPECT_TRUE(App().IsOpenGLCheckPassed());
}

TEST_F(ShellTest, TheProbesVerdictNamesTheClassifiedRenderer) {
  // An adapter without a shading language: message 533 names it.
  SetCapabilityProbeFactory([] {
    // This factory replaces the one from SetUp and must be set before StartHost, because the
    // verdict is already in the log when StartHost returns. The GLSL fields keep their defaults.
    VhTGraphicsFindings findings;
    findings.vendor = "Test";
    findings.renderer = "Test Renderer";
    findings.gl_version = 1.4f;
    return osg::ref_ptr<VhCOsgCapabilities>(new VhCOsgCapabilities(findings, true));
  });
  StartHost();
  const auto refused = kt::host::MessageLog::Instance().WithId(533);
  ASSERT_EQ(refused.size(), 1u);
  // The renderer comes first and the vendor second; the message text relies on that order.
  EXPECT_EQ(refused[0].parameters, (std::vector<std::string>{"Test Renderer", "Test"}));
  const std::string line = kt::host::DescribeMessage(refused[0]);
  EXPECT_NE(line.find("message 533 (error, format 1): The graphics adapter \"Test Renderer\""),
            std::string::npos)
      << line;
}

// The handler is built locally and never initialized, and no host is started. Submitting then
// reports false, or 0 where an answer is expected. SetUp has emptied the log, so a count of 0
// proves that nothing got through.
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
  // The lists are compared in order, so 13/40 must connect 51 before 50. In category 13, 105 gives
  // 155 and 129 gives 179, while 130 connects nothing.
  const Case cases[] = {
      {2, 1, {40, 41}}, {2, 0, {40, 41}}, {13, 40, {51, 50}}, {13, 41, {52}}, {13, 30, {40, 43}},
      {13, 32, {44}},   {13, 105, {155}}, {13, 129, {179}},   {13, 130, {}},  {3, 1, {}},
  };
  for (const Case& c : cases) {
    // The reset keeps activities left over from one case from counting for the next.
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
