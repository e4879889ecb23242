// Ending a run while a component refuses to close: the user is asked in one box that shows the
// refusal's text and the question; Yes stops the data and quits, No goes on; without an answer
// the default (Yes) is taken and said; a script's end or an interrupt stops the data unasked.
// Then unsaved work: the user is asked for each changed document and the changed project whether
// to save it (Yes saves, No leaves it, Cancel goes on; nobody answering takes No).
#include "quit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/ptr.h"
#include "kt/host/host.h"
#include "kt/kernel/projects.h"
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

// Another scene to open while the data runs: the same box asks whether to stop the data and open
// the file; Yes stops it and lets the scene close, No keeps everything; a component that still
// refuses keeps the scene open. While the data does not run nothing is asked.
TEST_F(QuitTest, OpeningAnotherSceneWhileTheDataRunsAsksToStopItFirst) {
  struct Case {
    const char* name;
    bool data_runs;
    int answer;  // 0: no box
    bool stoppable;
    bool closes;
  };
  const Case cases[] = {
      {"yes", true, kt::ui::IDYES, true, true},
      {"no", true, kt::ui::IDNO, true, false},
      {"yes, still refused", true, kt::ui::IDYES, false, false},
      {"the data does not run", false, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      kt::ui::ScopedResponder scoped(*responder_);
      if (c.answer != 0) responder_->QueueMessageBoxAnswer(c.answer);
      bool data_runs = c.data_runs;
      EXPECT_EQ(kt::app::LetTheSceneCloseForOpen(Component(data_runs, c.stoppable), 0,
                                                 "/tmp/other scene.xml", *terminal_),
                c.closes);
      ASSERT_EQ(responder_->message_boxes.size(), c.answer != 0 ? 1u : 0u);
      if (c.answer != 0) {
        EXPECT_EQ(responder_->message_boxes[0].text,
                  std::string(kRefusal) + "\n\nStop the simulation data and open other scene.xml?");
      }
      EXPECT_EQ(stops_, c.answer == kt::ui::IDYES ? 1 : 0);
      EXPECT_EQ(Printed().find("the open scene stays open") != std::string::npos,
                c.answer == kt::ui::IDYES && !c.closes)
          << Printed();
    }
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

// A piece of unsaved work for the tests: counts its saves; `saves_ok` decides whether they work.
struct FakeWork {
  std::string title;
  bool modified = true;
  bool saves_ok = true;
  int saves = 0;
  kt::app::UnsavedWork Work() {
    return {title, [this] { return modified; },
            [this] {
              ++saves;
              if (saves_ok) modified = false;
              return saves_ok;
            }};
  }
};

constexpr std::uint32_t kSaveFlags =
    kt::ui::MB_YESNOCANCEL | kt::ui::MB_ICONQUESTION | kt::ui::MB_DEFBUTTON2;

// Once the components agreed, each changed document and the changed project is asked about in
// order: Yes saves it, No leaves it, Cancel keeps the program running (what follows is not
// asked); nobody answering takes the default, No, and says so: nothing is written unasked.
TEST_F(QuitTest, EachChangedDocumentIsAskedAboutAndTheAnswerDecides) {
  struct Case {
    const char* name;
    std::vector<int> answers;  // for the scene, then the project; none: nobody answers
    bool quits;
    int scene_saves, project_saves, boxes;
    const char* printed;
  };
  const int yes = kt::ui::IDYES, no = kt::ui::IDNO, cancel = kt::ui::IDCANCEL;
  const Case cases[] = {
      {"yes, yes", {yes, yes}, true, 1, 1, 2, "Save changes to demo.xml? -> Yes"},
      {"no, yes", {no, yes}, true, 0, 1, 2, "Save changes to demo.xml? -> No"},
      {"no, no", {no, no}, true, 0, 0, 2, "Save changes to Lab? -> No"},
      {"cancel", {cancel}, false, 0, 0, 1, "Save changes to demo.xml? -> Cancel"},
      {"yes, cancel", {yes, cancel}, false, 1, 0, 2, "Save changes to Lab? -> Cancel"},
      {"no answer", {}, true, 0, 0, 2, "no answer given, button 7 taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      kt::ui::ScopedResponder scoped(*responder_);
      for (int answer : c.answers) responder_->QueueMessageBoxAnswer(answer);
      FakeWork scene{"demo.xml"}, unchanged{"other.xml", false}, project{"Lab"};
      bool data_runs = false;
      kt::app::Quitting quitting = Component(data_runs);
      quitting.unsaved = [&] {
        return std::vector<kt::app::UnsavedWork>{scene.Work(), unchanged.Work(), project.Work()};
      };
      EXPECT_EQ(kt::app::QuitAskingTheUser(quitting, 0, *terminal_), c.quits);
      EXPECT_EQ(scene.saves, c.scene_saves);
      EXPECT_EQ(project.saves, c.project_saves);
      EXPECT_EQ(unchanged.saves, 0);
      ASSERT_EQ(responder_->message_boxes.size(), static_cast<std::size_t>(c.boxes));
      const char* titles[] = {"demo.xml", "Lab"};
      for (int i = 0; i < c.boxes; ++i) {
        const kt::ui::MessageBoxRequest& box = responder_->message_boxes[i];
        EXPECT_EQ(box.text, std::string("Save changes to ") + titles[i] + "?");
        EXPECT_EQ(box.caption, "Kinetra");
        EXPECT_EQ(box.flags, kSaveFlags);
        EXPECT_EQ(kt::ui::MessageBoxDefault(box.flags), no);
      }
      EXPECT_NE(Printed().find(c.printed), std::string::npos) << Printed();
      EXPECT_EQ(Printed().find("not saved"), std::string::npos) << Printed();
    }
    TearDown();
    SetUp();
    requests_ = stops_ = 0;
  }
}

// A save that fails (a file that cannot be written, a Save As the user cancelled) keeps the
// program running, and the work after it is not asked about.
TEST_F(QuitTest, AFailedSaveKeepsTheProgramRunning) {
  kt::ui::ScopedResponder scoped(*responder_);
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  FakeWork scene{"demo.xml"}, project{"Lab"};
  scene.saves_ok = false;
  bool data_runs = false;
  kt::app::Quitting quitting = Component(data_runs);
  quitting.unsaved = [&] {
    return std::vector<kt::app::UnsavedWork>{scene.Work(), project.Work()};
  };
  EXPECT_FALSE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  EXPECT_EQ(scene.saves, 1);
  EXPECT_EQ(project.saves, 0);
  EXPECT_EQ(responder_->message_boxes.size(), 1u);
  EXPECT_NE(Printed().find("kinetra: demo.xml was not saved"), std::string::npos) << Printed();
}

// The data's question comes first; the save questions follow once the data stopped. A "No" to
// the data's question asks nothing more. Whether work is still changed is asked when its turn
// comes (saving the scene may have saved the project's part with it). The script's end and an
// interrupt never ask.
TEST_F(QuitTest, TheSaveQuestionsFollowTheDataQuestion) {
  kt::ui::ScopedResponder scoped(*responder_);
  FakeWork scene{"demo.xml"}, project{"Lab"};
  bool data_runs = true;
  kt::app::Quitting quitting = Component(data_runs);
  quitting.unsaved = [&] {
    return std::vector<kt::app::UnsavedWork>{{scene.title, [&] { return scene.modified; },
                                              [&] {
                                                ++scene.saves;
                                                scene.modified = project.modified = false;
                                                return true;
                                              }},
                                             project.Work()};
  };
  EXPECT_TRUE(kt::app::QuitStoppingTheData(quitting));
  EXPECT_TRUE(responder_->message_boxes.empty());
  data_runs = true;
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDNO));
  EXPECT_FALSE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  EXPECT_EQ(responder_->message_boxes.size(), 1u);
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  EXPECT_TRUE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  ASSERT_EQ(responder_->message_boxes.size(), 3u);
  EXPECT_EQ(responder_->message_boxes[1].flags, kt::ui::MB_YESNO | kt::ui::MB_ICONQUESTION);
  EXPECT_EQ(responder_->message_boxes[2].text, "Save changes to demo.xml?");
  EXPECT_FALSE(data_runs);
  EXPECT_EQ(scene.saves, 1);
  EXPECT_EQ(project.saves, 0) << "saved with the scene: not asked";
}

// Through the host's project manager: a new experiment makes the project changed; "No" leaves it
// so, "Yes" saves the project file and it is no longer changed.
TEST_F(QuitTest, TheHostsChangedProjectIsAskedAboutAndSaved) {
  namespace fs = std::filesystem;
  kt::ui::ScopedResponder scoped(*responder_);
  const fs::path folder =
      fs::temp_directory_path() /
      ("kt_quit_project_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(folder);
  kt::kernel::ProjectManagerControl& projects = kt::kernel::Projects();
  ASSERT_EQ(projects.CreateProject(folder.string()), S_OK);
  ASSERT_EQ(projects.CreateExperiment("Run 1", false), S_OK);
  ASSERT_TRUE(projects.IsProjectModified());
  bool data_runs = false;
  kt::app::Quitting quitting = Component(data_runs);
  quitting.unsaved = kt::app::UnsavedWorkInHost;
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDNO));
  EXPECT_TRUE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  ASSERT_EQ(responder_->message_boxes.size(), 1u);
  EXPECT_EQ(responder_->message_boxes[0].text,
            kt::app::SaveChangesQuestion(projects.ProjectName()));
  EXPECT_TRUE(projects.IsProjectModified());
  responder_->QueueMessageBoxAnswer(static_cast<int>(kt::ui::IDYES));
  EXPECT_TRUE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  EXPECT_EQ(responder_->message_boxes.size(), 2u);
  EXPECT_FALSE(projects.IsProjectModified());
  std::error_code error;
  EXPECT_TRUE(fs::exists(folder / kt::kernel::kProjectFileName, error));
  EXPECT_TRUE(kt::app::QuitAskingTheUser(quitting, 0, *terminal_));
  EXPECT_EQ(responder_->message_boxes.size(), 2u) << "nothing changed: nothing asked";
  projects.CloseProject();
  fs::remove_all(folder, error);
}

}  // namespace
