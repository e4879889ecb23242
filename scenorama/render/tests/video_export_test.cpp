// The video export: its dialog logic, and whole exports of a rendered view (run under a display,
// e.g. xvfb-run with Mesa), read back with ffprobe and ffmpeg.
#include "scenorama/render/video_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <osg/Geode>

#include "ffmpeg_probe.h"
#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/base/log.h"
#include "kt/host/host.h"
#include "kt/res/chain.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"
#include "scenorama/ids.h"
#include "scenorama/render/graphics_helpers.h"
#include "scenorama/render/viewer.h"
#include "test_support.h"

namespace ids = scenorama::ids;

namespace {

using scenorama::render::AnimationSpeedAt;
using scenorama::render::DecideVideoFrame;

// ---- Dialog logic ---------------------------------------------------------------------------------

TEST(VideoDialogLogicTest, SkipDecisionKeepsRealTimeSpeed) {
  // renders[i] is the expected decision of call i and accumulators[i] the value left after it, so
  // both lists need the same length.
  struct Case {
    int fps;
    int data_ms;
    std::vector<int> renders;
    std::vector<int> accumulators;
  };
  // At 25 frames a second a video frame lasts 40 ms. Data frames of 10 ms add up to 10, 20, 30,
  // and the fourth reaches 40: it is rendered and 0 remains. Data frames of 40 ms or more are each
  // rendered and leave 0, so the extra 10 ms of a 50 ms frame is not carried over. At 30 a second,
  // 20 + 20 = 40 passes 33 and leaves 7, then 27, then 47 leaves 14.
  const Case cases[] = {
      {25, 10, {0, 0, 0, 1, 0, 0, 0, 1}, {10, 20, 30, 0, 10, 20, 30, 0}},
      {25, 50, {1, 1, 1}, {0, 0, 0}},
      {25, 40, {1, 1}, {0, 0}},
      {30, 20, {0, 1, 0, 1}, {20, 7, 27, 14}},
  };
  for (const Case& c : cases) {
    const int video_ms = 1000 / c.fps;
    // The function updates the accumulator in place, so it must live across the calls of one case
    // and start at 0 for the next.
    int accumulator = 0;
    for (std::size_t i = 0; i < c.renders.size(); ++i) {
      EXPECT_EQ(DecideVideoFrame(c.data_ms, video_ms, accumulator), c.renders[i])
          << c.fps << "/" << c.data_ms << " #" << i;
      EXPECT_EQ(accumulator, c.accumulators[i]) << c.data_ms << " #" << i;
    }
  }
  EXPECT_EQ(1000 / 30, 33);  // frame rate 30: the video frame lasts 33 ms
}

TEST(VideoDialogLogicTest, SpeedsFieldsCouplingAndSizes) {
  const char* texts[] = {"1/32x", "1/16x", "1/8x", "1/4x", "1/2x", "1x",
                         "2x",    "4x",    "8x",   "16x",  "32x"};
  for (int position = 0; position <= 10; ++position) {
    ASSERT_NE(AnimationSpeedAt(position), nullptr);
    EXPECT_STREQ(AnimationSpeedAt(position)->text, texts[position]);
    // The factor doubles with each position around 1x at position 5: position 0 gives 2^-5 = 1/32
    // and position 10 gives 2^5 = 32.
    EXPECT_DOUBLE_EQ(AnimationSpeedAt(position)->factor, std::ldexp(1.0, position - 5));
  }
  EXPECT_EQ(AnimationSpeedAt(-1), nullptr);
  EXPECT_EQ(AnimationSpeedAt(11), nullptr);
  // An empty field reads as one less than the minimum passed in, 0 for 1 and 119 for 120, so it
  // falls outside the allowed range instead of passing for a valid entry.
  EXPECT_EQ(scenorama::render::FieldValueOrBelow("", 1), 0);
  EXPECT_EQ(scenorama::render::FieldValueOrBelow("", 120), 119);
  EXPECT_EQ(scenorama::render::FieldValueOrBelow("77", 1), 77);
  // 4:3 coupling with the fallbacks through the other limit.
  EXPECT_EQ(scenorama::render::CoupledHeight(1000, 1200, 600), 600);
  // The height is three quarters of the width: 640 gives 480. A width of 1000 asks for 750, which
  // fits under 800 but not under 600, where the limit itself is the result.
  EXPECT_EQ(scenorama::render::CoupledHeight(640, 1200, 600), 480);
  EXPECT_EQ(scenorama::render::CoupledHeight(1000, 1200, 800), 750);
  // The other direction takes four thirds: 600 gives 800, which is cut to 700 when that is the
  // largest width.
  EXPECT_EQ(scenorama::render::CoupledWidth(600, 1200, 600), 800);
  EXPECT_EQ(scenorama::render::CoupledWidth(600, 700, 600), 700);
  EXPECT_EQ(scenorama::render::RoundDownTo4(801), 800);
  // A stored size fitted to the dialog's limits (120 to the view's size), its aspect kept.
  struct Fit {
    int width, height, max_width, max_height, fitted_width, fitted_height;
  };
  // With 640 x 480 and a width limit of 312 the height follows as 312 * 3 / 4 = 234; a height
  // limit of 300 gives 400 x 300. The minimum of 120 wins over the aspect: 2000 x 100 scaled to
  // 400 wide would be 20 high and becomes 120. A size of 0 x 0 has no aspect and ends at the
  // minimum on both sides.
  const Fit fits[] = {{640, 480, 312, 400, 312, 234},  {640, 480, 800, 300, 400, 300},
                      {320, 240, 800, 600, 320, 240},  {100, 50, 800, 600, 120, 120},
                      {2000, 100, 400, 300, 400, 120}, {0, 0, 400, 300, 120, 120}};
  for (const Fit& f : fits) {
    // The size is fitted in place, so the case is copied first and its own numbers stay available
    // for the failure texts.
    int width = f.width, height = f.height;
    scenorama::render::FitVideoSize(width, height, 120, f.max_width, f.max_height);
    EXPECT_EQ(width, f.fitted_width) << f.width << "x" << f.height;
    EXPECT_EQ(height, f.fitted_height) << f.width << "x" << f.height;
  }
  EXPECT_EQ(scenorama::render::RoundDownTo4(603), 600);
}

TEST(VideoDialogLogicTest, DefaultFileNameCountsOnFromTheExistingFiles) {
  const std::filesystem::path folder = kt::video::testing::MakeTempFolder("kt-video-names");
  EXPECT_EQ(scenorama::render::DefaultVideoFileName(folder.string() + "/", "Run"),
            folder.string() + "/Run0.avi");
  // Only names with the prefix Run and the extension .avi count, so Other9.avi and Run12.txt are
  // passed over. The highest number left is 7 and the next name gets 8; the free numbers below it
  // are not reused. The project name's own extension is dropped.
  for (const char* name : {"Run3.avi", "Run7.avi", "Other9.avi", "Run12.txt"}) {
    std::ofstream(folder / name) << "x";
  }
  EXPECT_EQ(scenorama::render::DefaultVideoFileName(folder.string() + "/", "Run.kxp"),
            folder.string() + "/Run8.avi");
  std::filesystem::remove_all(folder);
}

// ---- Exports -----------------------------------------------------------------------------------------

constexpr int kClientWidth = 161;
// Neither side is a multiple of 4, so the exports below also go through the rounding down to 160 x
// 120.
constexpr int kClientHeight = 123;

// The rectangle is fixed, whatever size an export asks for, which is what lets a test provoke a
// video of a different size than requested.
class WindowStub : public scenorama::render::RenderWindow {
 public:
  scenorama::render::PixelRect GetClientRectOnScreen() const override {
    return {0, 0, kClientWidth, kClientHeight};
  }
};

// A buffer of `frames` data frames, 40 ms apart when `timestamps`.
class ControllerStub : public scenorama::render::VideoReplayController {
 public:
  int GetFrameBufferSize() override { return frames; }
  bool HasActiveDataPoint() override { return true; }
  bool CurrentDataPointHasTimestamps() override { return timestamps; }
  // Data frames are numbered from 1. An index outside the buffer is refused and leaves the current
  // frame as it was; with no frames, every index is refused.
  bool ShowFrameAtIndex(int index) override {
    if (index < 1 || index > frames) return false;
    current = index;
    return true;
  }
  bool ShowFrameAtIndexClamped(int index) override {
    return ShowFrameAtIndex(std::clamp(index, 1, frames));
  }
  int GetCurrentFrameIndex() override { return current; }
  bool GetCurrentFrameTime(double& time) override {
    // Frame 1 lies at 0 s, frame 2 at 0.04 s, and so on. Before a frame has been shown the index
    // is 0 and the result is false, so the time written then has no meaning.
    time = (current - 1) * 0.04;
    return current >= 1;
  }
  // Starting only records the arguments. The current frame moves in Step(), which derives it from
  // the replay time when the data has time stamps.
  void StartScaledReplay(double time, double speed) override {
    replay_started = true;
    replay_time = time;
    replay_speed = speed;
  }
  void SetReplayClockTime(double time) override { replay_time = time; }
  int Step() override {
    ++steps;
    // The views drawn while the replay steps, as the program's idle work draws them.
    if (render_on_step) ::RenderFrame();
    if (timestamps) {
      // A time of 0.08 s gives 2, plus 1 is frame 3. The small addend keeps a quotient that
      // rounding left just below a whole number from being truncated to the frame before, and the
      // clamp holds times past the end on the last frame.
      current = std::clamp(static_cast<int>(replay_time / 0.04 + 1e-9) + 1, 1, frames);
    } else if (current < frames) {
      ++current;
    }
    return 1;
  }
  void EndReplayMode() override { ++replay_ends; }
  void SetReplaySpeed(double) override {}

  int frames = 10;
  bool timestamps = false;
  int current = 0;
  bool replay_started = false;
  double replay_time = 0.0;
  double replay_speed = 0.0;
  int steps = 0;
  int replay_ends = 0;
  bool render_on_step = false;
};

class ServicesStub : public scenorama::render::VideoExportServices {
 public:
  scenorama::render::VideoReplayController* GetReplayController() override { return &controller; }
  // The call inside needs its leading colons: this member hides the free function of the same
  // name, and without them it would call itself without end.
  void RenderFrame() override {
    ++renders;
    ::RenderFrame();
  }
  void DisplayError(std::int32_t id) override { errors.push_back(id); }
  void DisplayHelp(std::uint32_t topic, kt::ui::Handle) override { help.push_back(topic); }
  std::vector<std::uint32_t> help;
  void BeginProgress(int frames) override { progress.push_back(-frames); }
  void ReportProgress(int frames_done) override { progress.push_back(frames_done); }
  void EndProgress() override { progress.push_back(0); }
  ControllerStub controller;
  int renders = 0;
  std::vector<std::int32_t> errors;
  // BeginProgress(n) as -n, each ReportProgress(done), EndProgress as 0.
  std::vector<int> progress;
};

bool HasDisplay() {
  // A DISPLAY variable that is set but empty counts as no display.
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

class VideoExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves SetUp at once, but TearDown still runs, which is why it makes the same
    // check before touching a viewer that was never started.
    if (!HasDisplay()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(kt::video::testing::HaveFfmpeg()) << "install ffmpeg";
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    kt::host::PublishDataPointBufferSettings();
    std::string error;
    ASSERT_TRUE(scenorama::render::testing::UseComponentResources(&error)) << error;

    // This is a process-wide setting, made before the viewer and its shared context exist and
    // taken back in TearDown.
    scenorama::render::SetOffscreenRendering(true);
    InitViewer();
    CreateSharedGraphicsContext(&window_);
    view_ = CreateOsgView(&window_, {0, 0, kClientWidth, kClientHeight});
    ASSERT_NE(view_->getCamera()->getGraphicsContext(), nullptr);
    // With this projection and an identity view matrix one unit is one pixel and y grows upwards,
    // so the rectangle that starts at half the height covers the upper part of the picture and the
    // blue clear colour stays visible below it.
    view_->getCamera()->setProjectionMatrixAsOrtho2D(0, kClientWidth, 0, kClientHeight);
    view_->getCamera()->setViewMatrix(osg::Matrixd::identity());
    view_->getCamera()->setClearColor(osg::Vec4f(0, 0, 1, 1));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(CreateFilledRectangle(0, kClientHeight / 2.0f, kClientWidth, kClientHeight,
                                             osg::Vec4f(1, 0, 0, 1), 0)
                           .get());
    // Lighting would shade the rectangle's colour, and the tests compare the colour channels of
    // the recorded pixels.
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    view_->setSceneData(geode.get());
    AddViewToViewer(view_.get());
    scenorama::render::SetVideoExportServices(&services_);
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    // A test that failed midway can leave an export running, so it is ended while the services,
    // the view and the viewer it uses still exist. The services pointer is cleared next because
    // services_ dies with the fixture.
    EndVideoExport();
    scenorama::render::SetVideoExportServices(nullptr);
    SetVideoSizeLimitForTesting(0);
    // The fixture's own reference goes first, so it does not keep the view alive past the viewer's
    // shutdown.
    view_ = nullptr;
    ShutdownViewer();
    scenorama::render::SetOffscreenRendering(false);
    kt::ui::SetResourceSource({});
    kt::host::ResetHost();
    std::filesystem::remove_all(folder_);
  }
  int Run(const std::string& name, int start, int end, std::uint32_t codec, int fps = 25,
          int duration = 40) {
    // The callback is installed for each run because a finished export takes it off the camera
    // again. With the defaults, 25 frames a second and 40 ms a data frame, each data frame becomes
    // one video frame.
    InstallReadPixelCallback(view_.get());
    return RunVideoRecording({view_.get(), &window_}, (folder_ / name).string(), fps, duration,
                             start, end, codec, 1.0);
  }

  // Each scope object refers to the member declared just before it, so this order has to stay: the
  // clock and the responder are built before their scopes and destroyed after them.
  kt::FakeClock clock_;
  kt::ScopedClock scoped_clock_{clock_};
  kt::ui::ScriptedResponder responder_;
  kt::ui::ScopedResponder scoped_responder_{responder_};
  WindowStub window_;
  osg::ref_ptr<osgViewer::View> view_;
  ServicesStub services_;
  std::filesystem::path folder_ = kt::video::testing::MakeTempFolder("kt-video-export");
};

TEST_F(VideoExportTest, EveryRequestedFrameIsWrittenWithBothCodecs) {
  struct Case {
    int start;
    int end;
    std::uint32_t codec;
    const char* codec_name;
  };
  // The cases cover a single frame, a range that does not start at 1, and the compressed codec.
  // Their end frames differ, so each case writes a file of its own.
  const Case cases[] = {{1, 1, kt::video::kCodecUncompressed, "rawvideo"},
                        {3, 4, kt::video::kCodecUncompressed, "rawvideo"},
                        {1, 6, kt::video::kCodecMotionJpeg, "mjpeg"}};
  for (const Case& c : cases) {
    const std::string name = "export" + std::to_string(c.end) + "_" + std::to_string(c.codec) + ".avi";
    ASSERT_EQ(Run(name, c.start, c.end, c.codec), 0) << name;
    EXPECT_FALSE(IsVideoExportRunning());
    // The export must remove its draw callback, or later pictures of this view would still be read
    // back.
    EXPECT_EQ(view_->getCamera()->getFinalDrawCallback(), nullptr);
    EXPECT_EQ(services_.controller.replay_started, true);
    const auto probe = kt::video::testing::ProbeVideo(folder_ / name);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.frames, c.end - c.start + 1) << name;
    EXPECT_EQ(probe.width, 160);  // 161 x 123 captured as 160 x 120
    EXPECT_EQ(probe.height, 120);
    EXPECT_EQ(probe.codec, c.codec_name);
    // The last frame shows the view: red over blue, top half red.
    const std::vector<std::uint8_t> last =
        kt::video::testing::DecodeFrame(folder_ / name, probe.frames - 1);
    ASSERT_EQ(last.size(), 160u * 120u * 3u);
    // Three bytes a pixel, rows from the top, in the order blue, green, red. Column 80 of row 10
    // starts at byte (10 * 160 + 80) * 3 = 5040, in the red part; row 110 lies in the blue part.
    // The bounds of 200 and 60 leave room for the losses of Motion JPEG.
    const std::uint8_t* top = &last[(10 * 160 + 80) * 3];
    const std::uint8_t* bottom = &last[(110 * 160 + 80) * 3];
    EXPECT_GT(top[2], 200);     // red
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 200);  // blue
    EXPECT_LT(bottom[2], 60);
  }
}

TEST_F(VideoExportTest, DataWithTimeStampsIsExportedByTime) {
  services_.controller.timestamps = true;
  services_.controller.frames = 10;
  ASSERT_EQ(Run("timed.avi", 2, 5, kt::video::kCodecUncompressed), 0);
  EXPECT_DOUBLE_EQ(services_.controller.replay_speed, 1.0);
  const auto probe = kt::video::testing::ProbeVideo(folder_ / "timed.avi");
  ASSERT_TRUE(probe.ok) << probe.error;
  // Frames 2 to 5 lie at 0.04 to 0.16 s. At 25 frames a second the video advances by the same 0.04
  // s, so it has four frames.
  EXPECT_EQ(probe.frames, 4);
  EXPECT_GE(services_.controller.replay_ends, 1);
}

// The views are drawn also between the export's own renders (the idle work goes on while the
// progress dialog runs): those pictures are not recorded, the video has its frames once each.
TEST_F(VideoExportTest, PicturesDrawnBetweenTheExportsStepsAreNoFrames) {
  // Each step of the replay now draws the views once more while the read-pixel callback is
  // installed. If those pictures were recorded too, the count would be above 4.
  services_.controller.render_on_step = true;
  for (const bool timestamps : {false, true}) {
    SCOPED_TRACE(timestamps ? "by time" : "by data frame");
    services_.controller.timestamps = timestamps;
    const std::string name = timestamps ? "timed_idle.avi" : "idle.avi";
    ASSERT_EQ(Run(name, 2, 5, kt::video::kCodecUncompressed), 0);
    const auto probe = kt::video::testing::ProbeVideo(folder_ / name);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.frames, 4);
  }
}

TEST_F(VideoExportTest, ANameWithoutAviGetsTheExtensionAndAStopAtOnceLeavesNoFile) {
  // The recording dialog's Stop is pressed before the first tick.
  responder_.QueueDialogDriver(VhCVideoRecordingDlg::kTemplate,
                               [](kt::ui::Dialog& d) { d.PressButton(kt::ui::IDOK); });
  // An unrelated empty file of the name as given must survive.
  std::ofstream(folder_ / "clip").close();
  // Stopping by hand is not a failure, so the result is 0 even though no frame was written.
  ASSERT_EQ(Run("clip", 1, 5, kt::video::kCodecUncompressed), 0);
  EXPECT_EQ(GetVideoOutputName(), (folder_ / "clip.avi").string());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "clip.avi"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "clip"));
  EXPECT_FALSE(IsVideoExportRunning());
}

TEST_F(VideoExportTest, TheSizeLimitEndsTheExportCleanlyWithAMessage) {
  // Each uncompressed frame takes an 8-byte chunk header and 160 * 120 * 3 = 57600 bytes of
  // pixels, together 57608. The limit comes to 115484 bytes, which holds two frames with the
  // file's other parts; a third would need 57608 more.
  const std::uint64_t frame = 8 + 160 * 120 * 3;
  SetVideoSizeLimitForTesting(224 + 2 * frame + 8 + 2 * 16 + 4);
  // Reaching the limit also returns 0: the user learns of it from the message box, and the file is
  // closed so that it plays with the two frames it has.
  ASSERT_EQ(Run("limit.avi", 1, 8, kt::video::kCodecUncompressed), 0);
  ASSERT_EQ(responder_.message_boxes.size(), 1u);
  EXPECT_NE(responder_.message_boxes[0].text.find("size limit"), std::string::npos);
  const auto probe = kt::video::testing::ProbeVideo(folder_ / "limit.avi");
  ASSERT_TRUE(probe.ok) << probe.error;
  EXPECT_EQ(probe.frames, 2);
}

// A field is checked when it is left, with the resource library's texts: a width above the
// largest (the splitter's inside) is cut off, a height below 120 set to 120, a frame outside the
// buffer refused.
TEST_F(VideoExportTest, TheSettingsDialogChecksAFieldWhenItIsLeft) {
  VhCVideoConfigDlg dialog;
  // The limits are rounded down to multiples of 4, 402 to 400 and 301 to 300, as is the view's own
  // size, 161 x 123 to 160 x 120.
  ASSERT_TRUE(dialog.InitSizeLimits({view_.get(), &window_}, 402, 301));
  EXPECT_EQ(dialog.m_maxWidth, 400);
  EXPECT_EQ(dialog.m_maxHeight, 300);
  EXPECT_EQ(dialog.m_viewWidth, 160);
  EXPECT_EQ(dialog.m_viewHeight, 120);
  std::vector<std::string> fields;
  // The driver is only queued here and runs inside DoModal() below, so the list it fills by
  // reference is complete once that call returns.
  responder_.QueueDialogDriver(VhCVideoConfigDlg::kTemplate, [&](kt::ui::Dialog& d) {
    const auto leave = [&](std::uint32_t id, const char* text) {
      // The check hangs on the loss of focus, so the field must have the focus before its text
      // changes. The text is read after the focus has moved on, when a correction has already been
      // made.
      d.GetDlgItem(id)->SetFocus();
      d.SetDlgItemText(id, text);
      d.GetDlgItem(ids::ctl::kVideoFileName)->SetFocus();  // on to the file name
      fields.push_back(d.GetDlgItemText(id));
    };
    // The width and height come back corrected to 400 and 120, while the start frame keeps its
    // refused 0. Each of the three brings a message box; the rate brings none. The upper bound of
    // 10 in the third message is the controller stub's frame count.
    leave(ids::ctl::kVideoWidth, "5000");
    leave(ids::ctl::kVideoHeight, "50");
    leave(ids::ctl::kVideoStartFrame, "0");
    leave(ids::ctl::kVideoRate, "25");  // a good value says nothing
    d.PressButton(kt::ui::IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), kt::ui::IDCANCEL);
  EXPECT_EQ(fields, (std::vector<std::string>{"400", "120", "0", "25"}));
  ASSERT_EQ(responder_.message_boxes.size(), 3u);
  EXPECT_EQ(responder_.message_boxes[0].text,
            "You entered a width greater than the maximum of 400. The width has been cut off at "
            "400. ");
  EXPECT_EQ(responder_.message_boxes[1].text,
            "You entered a height less than the minimum of 120. The height has been set to the "
            "minimum.");
  EXPECT_EQ(responder_.message_boxes[2].text, "You must enter a value between 1 and 10.");
  for (const kt::ui::MessageBoxRequest& box : responder_.message_boxes) {
    EXPECT_EQ(box.caption, "Kinetra");
    EXPECT_EQ(box.flags, kt::ui::MB_OK | kt::ui::MB_ICONEXCLAMATION);
  }
  // The refusal kept (what kinetra prints) names the field and what it held.
  EXPECT_EQ(dialog.GetLastRefusal(), "the start frame \"0\": " + responder_.message_boxes[2].text);
}

// A size stored for a larger view opens fitted to this one: the dialog takes what it shows. Its
// Help asks for the dialog's help topic.
TEST_F(VideoExportTest, TheSettingsDialogOpensWithASizeItTakes) {
  scenorama::render::VideoExportSettings stored;
  stored.width = 640;
  stored.height = 480;
  // The settings must be stored before the dialog opens, since it takes its first values from
  // them.
  ASSERT_TRUE(scenorama::render::WriteVideoExportSettings(stored));
  VhCVideoConfigDlg dialog;
  // A limit of 314 becomes 312, so the stored 640 x 480 opens as 312 x 234 with its aspect kept.
  ASSERT_TRUE(dialog.InitSizeLimits({view_.get(), &window_}, 314, 301));
  std::vector<std::string> fields;
  responder_.QueueDialogDriver(VhCVideoConfigDlg::kTemplate, [&](kt::ui::Dialog& d) {
    // Each field is entered and left unchanged, so its check runs on the value the dialog chose
    // itself. That value must pass without a message.
    for (std::uint32_t id : {ids::ctl::kVideoWidth, ids::ctl::kVideoHeight}) {
      fields.push_back(d.GetDlgItemText(id));
      d.GetDlgItem(id)->SetFocus();
      d.GetDlgItem(ids::ctl::kVideoFileName)->SetFocus();  // left as it was
    }
    auto* spin = dynamic_cast<kt::ui::SpinButtonCtrl*>(d.GetDlgItem(ids::ctl::kVideoWidthSpin));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetPos(), 312);
    d.PressButton(6203);  // "Help": the dialog's help topic
    d.PressButton(kt::ui::IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), kt::ui::IDCANCEL);
  EXPECT_EQ(fields, (std::vector<std::string>{"312", "234"}));
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(responder_.message_boxes.empty()) << responder_.message_boxes.front().text;
  EXPECT_EQ(services_.help, (std::vector<std::uint32_t>{VhCVideoConfigDlg::kTemplate}));
}

// The export says when the picture is not the size asked for (the view's size, rounded down to
// multiples of 4), and reports its progress in data frames.
TEST_F(VideoExportTest, ASizeOtherThanAskedForIsSaidAndTheProgressReported) {
  std::vector<std::string> warnings;
  // The sink holds a reference to the local list, so it has to be removed before the test ends.
  // That happens right after the export, ahead of the assertion that can leave the test early. The
  // text arrives as a view and is copied into the list.
  const int sink = kt::AddLogSink([&](kt::LogLevel level, std::string_view, std::string_view text) {
    if (level >= kt::LogLevel::kWarning) warnings.emplace_back(text);
  });
  VhCVideoConfigDlg dialog;
  ASSERT_TRUE(dialog.InitSizeLimits({view_.get(), &window_}, 400, 300));
  dialog.m_width = 200;  // the stand-in window keeps its 161 x 123
  dialog.m_height = 150;
  dialog.m_fileName = (folder_ / "said.avi").string();
  dialog.m_startFrame = 1;
  dialog.m_endFrame = 3;
  dialog.m_frameDuration = 40;  // a video frame per data frame
  dialog.m_codec = kt::video::kCodecUncompressed;
  // Here 1 means that the export ran; how the recording went is a separate result, where 0 is
  // success.
  EXPECT_EQ(dialog.RunExport({view_.get(), &window_}), 1);
  kt::RemoveLogSink(sink);
  EXPECT_EQ(dialog.GetRecordingResult(), 0);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0],
            "the video is 160 x 120 pixels, not the 200 x 150 asked for (the view's size, each "
            "rounded down to a multiple of 4)");
  // The stub notes the start as minus the number of data frames, then each count of frames done,
  // then 0 for the end: three frames give -3, 1, 2, 3, 0.
  EXPECT_EQ(services_.progress, (std::vector<int>{-3, 1, 2, 3, 0}));
  EXPECT_EQ(GetVideoFramesWritten(), 3);
}

TEST_F(VideoExportTest, FailuresReturnTheirResults) {
  // Each failure has its own result: 1 without a window, 2 when the file cannot be opened because
  // its folder does not exist, 3 for data with time stamps whose buffer is empty. In the last case
  // no file is left behind.
  EXPECT_EQ(RunVideoRecording({view_.get(), nullptr}, (folder_ / "a.avi").string(), 25, 40, 1,
                              2, 0, 1.0),
            1);
  EXPECT_EQ(Run("missing/b.avi", 1, 2, 0), 2);
  EXPECT_FALSE(IsVideoExportRunning());
  services_.controller.timestamps = true;
  services_.controller.frames = 0;
  EXPECT_EQ(Run("c.avi", 1, 2, 0), 3);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "c.avi"));
  // The writer's texts.
  VhCAviWriter writer((folder_ / "nowhere" / "x.avi").string(), 25);
  writer.SetFrameSize({0, 0, 64, 48});
  EXPECT_NE(writer.Open(0), 0);
  // The text joins a general part naming the file with the reason for the failure, and no space
  // separates the two.
  EXPECT_EQ(writer.GetErrorText(),
            "AVI Engine failed to initialize. Check filename " + (folder_ / "nowhere" / "x.avi").string() +
                ".A disk error occurred while opening the file.");
  VhCAviWriter codec_writer((folder_ / "y.avi").string(), 25);
  codec_writer.SetFrameSize({0, 0, 64, 48});
  EXPECT_NE(codec_writer.Open(kt::video::MakeFourCC('X', 'V', 'I', 'D')), 0);
  EXPECT_EQ(codec_writer.GetErrorText(),
            "AVI Compressed Stream creation failed. A suitable compressor cannot be found.");
  VhCAviWriter ok_writer((folder_ / "z.avi").string(), 25);
  ok_writer.SetFrameSize({0, 0, 66, 50});
  // The writer rounds the size down to multiples of 4 as well: 66 x 50 becomes 64 x 48, and the
  // image size follows from the rounded sides, 64 * 48 * 3 = 9216 bytes.
  EXPECT_EQ(ok_writer.GetBitmapHeader().width, 64);
  EXPECT_EQ(ok_writer.GetBitmapHeader().size_image, 64u * 48u * 3u);
  EXPECT_EQ(ok_writer.Open(0), 0);
  EXPECT_EQ(ok_writer.GetErrorText(), "Ok");
}

}  // namespace
