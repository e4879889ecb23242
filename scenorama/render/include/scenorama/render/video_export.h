// Video export: what the current 3-D view shows during a replay of the buffered simulation data,
// written frame by frame into an AVI file (KtVideo).
//
// The export puts a final draw callback on the view's camera that reads every rendered image,
// positions the replay at the start frame and runs the recording dialog, whose timer steps the
// replay and renders: by time for data with time stamps, by data frame otherwise. Every captured
// image becomes one key frame. The export ends between frames, never inside the draw: the grab
// only marks it finished (or failed), and the next timer tick tears it down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/dialog.h"
#include "kt/video/avi.h"
#include "scenorama/ids.h"
#include "scenorama/render/render_services.h"

namespace osgViewer {
class View;
}

// ---- The simulation data controller as the export drives it -----------------------------------

namespace scenorama::render {

class VideoReplayController {
 public:
  virtual ~VideoReplayController() = default;
  // Frames in the active data point's buffer (0 without one).
  virtual int GetFrameBufferSize() = 0;
  virtual bool HasActiveDataPoint() = 0;
  virtual bool CurrentDataPointHasTimestamps() = 0;
  // Makes the 1-based frame current; false when there is no such frame.
  virtual bool ShowFrameAtIndex(int index) = 0;
  virtual bool ShowFrameAtIndexClamped(int index) = 0;
  // 1-based index of the current frame; 0 without one.
  virtual int GetCurrentFrameIndex() = 0;
  virtual bool GetCurrentFrameTime(double& time) = 0;
  virtual void StartScaledReplay(double time, double speed) = 0;
  virtual void SetReplayClockTime(double time) = 0;
  virtual int Step() = 0;
  virtual void EndReplayMode() = 0;
  virtual void SetReplaySpeed(double speed) = 0;
};

// The component around the export.
class VideoExportServices {
 public:
  virtual ~VideoExportServices() = default;
  // The application's controller (null without one).
  virtual VideoReplayController* GetReplayController() { return nullptr; }
  // Renders one frame of all views.
  virtual void RenderFrame();
  // Renders when a redraw was requested (by default: always).
  virtual void RedrawIfRequested() { RenderFrame(); }
  // An error message of the component's message handler, by id, with empty parameters.
  virtual void DisplayError(std::int32_t id);
  // The help of the dialog with the topic (its template id), over `window`.
  virtual void DisplayHelp(std::uint32_t topic, kt::ui::Handle window) {
    (void)topic;
    (void)window;
  }
  // The folder (with its trailing separator) and name of the active experiment; false when the
  // host project has none.
  virtual bool GetActiveExperiment(std::string& folder, std::string& name) {
    (void)folder;
    (void)name;
    return false;
  }
  // The child frame's splitter: the pane sizes as they stand (handed back to SetPaneSizes as they
  // are, which puts every pane back as it was), and resizing the panes for the export so that the
  // view gets the given size.
  virtual std::vector<int> GetPaneSizes() { return {}; }
  virtual void SetPaneSizes(const std::vector<int>& sizes) { (void)sizes; }
  virtual void ResizeViewTo(int width, int height) {
    (void)width;
    (void)height;
  }
  // The inside size of the child frame's splitter: the largest picture a pane can show. False
  // without a splitter.
  virtual bool GetSplitterInsideSize(int& width, int& height) {
    (void)width;
    (void)height;
    return false;
  }
  // The progress of a running export (data frames done of the frames requested), shown through
  // the host's progress service.
  virtual void BeginProgress(int frames) { (void)frames; }
  virtual void ReportProgress(int frames_done) { (void)frames_done; }
  virtual void EndProgress() {}
  // An export that was asked for and wrote nothing, with the reason (by default: logged).
  virtual void ReportExportFailure(const std::string& reason);
};
VideoExportServices& GetVideoExportServices();
void SetVideoExportServices(VideoExportServices* services);
bool IsVideoExportServicesInstalled();

// The persistent settings (the host's video export settings object).
struct VideoExportSettings {
  std::int32_t frame_duration = 10;
  std::int32_t frames_per_second = 25;
  std::int32_t codec = 0;
  std::int32_t width = 640;
  std::int32_t height = 480;
};
// Read and write through the data-point buffer settings service; a host failure keeps the values
// (read) or is ignored (write). False when the settings object could not be reached.
bool ReadVideoExportSettings(VideoExportSettings& settings);
bool WriteVideoExportSettings(const VideoExportSettings& settings);

// ---- Settings dialog logic ---------------------------------------------------------------------

struct AnimationSpeed {
  const char* text;
  double factor;
};
// Spin positions 0-10: "1/32x" ... "1x" (5) ... "32x"; null for other positions.
const AnimationSpeed* AnimationSpeedAt(int position);
// An empty field counts as minimum - 1.
int FieldValueOrBelow(const std::string& text, int minimum);
// The 4:3 coupling: the height for a width, the width for a height, within the limits.
int CoupledHeight(int width, int max_width, int max_height);
int CoupledWidth(int height, int max_width, int max_height);
// A stored size made one the dialog takes: larger than the limits, it shrinks to them keeping
// its own aspect; then each side is held between `min_size` and its limit.
void FitVideoSize(int& width, int& height, int min_size, int max_width, int max_height);
// The default output name: folder + base + N + ".avi", N one more than the largest number
// that follows the base in the existing "<base>*.avi" files of the folder (0 when none).
std::string DefaultVideoFileName(const std::string& folder, const std::string& experiment_name);
// The skip decision for data without time stamps: 1 to render this data frame, 0 to skip it.
int DecideVideoFrame(int data_frame_ms, int video_frame_ms, int& accumulator_ms);
// Rounds a size down to a multiple of 4.
constexpr int RoundDownTo4(int value) { return value > 0 ? value - value % 4 : 0; }

}  // namespace scenorama::render

// ---- The AVI writer ------------------------------------------------------------------------------

class VhCAviWriter {
 public:
  explicit VhCAviWriter(std::string file_name = "Untitled.avi", int frames_per_second = 30);
  ~VhCAviWriter();

  // Width and height of the rectangle, each rounded down to a multiple of 4.
  void SetFrameSize(const scenorama::render::PixelRect& rect);
  // 0, or the failing code with its description in the error text ("Ok" after success).
  std::int32_t Open(std::uint32_t codec);
  std::int32_t WriteFrame(const std::uint8_t* pixels);
  void Close();

  const std::string& GetFileName() const { return m_fileName; }
  void SetFileName(const std::string& name) { m_fileName = name; }
  const std::string& GetErrorText() const { return m_errorText; }
  const kt::video::BitmapHeader& GetBitmapHeader() const { return m_bitmapHeader; }
  int GetFrameCounter() const { return m_frameCounter; }
  void SetSizeLimit(std::uint64_t bytes) { m_file.SetSizeLimit(bytes); }

 private:
  std::string m_fileName;
  int m_framesPerSecond;
  kt::video::BitmapHeader m_bitmapHeader;
  int m_frameCounter = 0;
  std::string m_errorText;
  kt::video::AviWriter m_file;
};

// ---- The export -----------------------------------------------------------------------------------

// The view to export from: its scene-graph view and its window.
struct VhTVideoExportTarget {
  osgViewer::View* view = nullptr;
  const scenorama::render::RenderWindow* window = nullptr;
};

// Installs a new read-pixel callback as the final draw callback of the view's camera; false
// without the view's camera.
bool InstallReadPixelCallback(osgViewer::View* view);
// 0 when the recording dialog ran, 1 without the view's window or while an export runs, 2 when
// the AVI file could not be opened, 3 when the replay could not be positioned.
int RunVideoRecording(const VhTVideoExportTarget& target, const std::string& file_name,
                      int frames_per_second, int frame_duration, int start_frame, int end_frame,
                      std::uint32_t codec, double speed);
// True while the export wants frames; once all are done it marks the export finished.
bool IsVideoFrameWanted();
// Writes the grabbed buffer as the next frame (called by the grab).
void WriteVideoFrame();
// Tears the export down (callback, writer, an output file that stayed empty, buffer, state).
void EndVideoExport();
void EndVideoExportAndReplay();
// One timer tick of the recording dialog. False when the export has ended.
bool AdvanceVideoExport();
// The export between ticks: true while a writer exists.
bool IsVideoExportRunning();
// The file the running (or last) export writes.
std::string GetVideoOutputName();
// Frames written into the running export's file.
int GetVideoFramesWritten();
// For tests: a smaller file size limit for the next export's writer (0: the default).
void SetVideoSizeLimitForTesting(std::uint64_t bytes);

// The progress dialog "Video Generation" (template dlg::kVideoGeneration).
class VhCVideoRecordingDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kVideoGeneration;
  explicit VhCVideoRecordingDlg(int frames_requested, kt::ui::Window* parent = nullptr);
  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnInitDialog() override;
  int GetTickCount() const { return m_tickCounter; }

 private:
  kt::ui::LResult OnTimer(const kt::ui::Message& message);
  void OnStop();
  void Finish();

  bool m_busy = false;
  int m_tickCounter = 0;
  int m_framesRequested;
};

// The settings dialog "Video Export Properties" (template dlg::kVideoExportProperties).
class VhCVideoConfigDlg : public kt::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kVideoExportProperties;
  explicit VhCVideoConfigDlg(kt::ui::Window* parent = nullptr);
  // False without a view window; otherwise takes the size limits and the view's size.
  bool InitSizeLimits(const VhTVideoExportTarget& target, int splitter_width,
                      int splitter_height);
  // Runs the export with the dialog's values; returns 1.
  int RunExport(const VhTVideoExportTarget& target);

  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnInitDialog() override;

  int m_startFrame = 1;
  int m_endFrame = 1;
  int m_framesPerSecond = 25;
  int m_frameDuration = 10;
  int m_width = 0;
  int m_height = 0;
  int m_maxWidth = 0;
  int m_maxHeight = 0;
  int m_viewWidth = 0;
  int m_viewHeight = 0;
  std::uint32_t m_codec = 0;
  double m_animationSpeed = 1.0;
  std::string m_animationSpeedText = "1x";
  std::string m_fileName;
  int m_minFrame = 1;
  int m_maxFrame = 0;

 private:
  void OnGenerate();
  void OnBrowse();
  // "Help": the dialog's section of the help.
  void OnHelpButton();
  kt::ui::LResult OnSpeedSpin(const kt::ui::Message& message);
  void OnWidthChanged();
  void OnHeightChanged();
  void OnAspectClicked();
  void OnCodecChanged();
  bool CheckFields();
  // Field checks when a field is left.
  void OnFrameFieldLeft(std::uint32_t id);
  void OnStartFrameLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoStartFrame); }
  void OnEndFrameLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoEndFrame); }
  void OnRateLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoRate); }
  void OnDurationLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoDuration); }
  void OnWidthLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoWidth); }
  void OnHeightLeft() { OnFrameFieldLeft(scenorama::ids::ctl::kVideoHeight); }
  // A message box (exclamation, caption str::kVideoCaption) with the text, which is also logged and
  // kept as the last refusal.
  // A message box with the text; the refusal kept (and logged) also names the field and what
  // it holds (`entered`: what it held before a correction; else its text now).
  void Warn(const std::string& text, std::uint32_t field = 0,
            const std::optional<std::string>& entered = std::nullopt);
  bool CheckRange(std::uint32_t id, int minimum, int maximum);
  bool ClampSize(std::uint32_t id, int maximum, std::uint32_t above_message,
                 std::uint32_t below_message);
  int FieldValue(std::uint32_t id, int minimum);
  void SetField(std::uint32_t id, int value);

  bool m_suppressCoupling = false;
  bool m_hasTimestamps = false;
  std::string m_lastRefusal;

 public:
  // The text of the last field check or setting that refused a value (empty: none).
  const std::string& GetLastRefusal() const { return m_lastRefusal; }
  // What RunVideoRecording answered in the last RunExport (-1: none ran).
  int GetRecordingResult() const { return m_recordingResult; }

 private:
  int m_recordingResult = -1;
};
