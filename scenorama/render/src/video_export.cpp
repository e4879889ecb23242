/*
 * Records a replay into an AVI file, one step per timer tick, and holds the settings access and
 * the arithmetic of the settings dialog. RunVideoRecording fills the process-wide ExportState,
 * opens the writer and runs a modal dialog whose ticks call AdvanceVideoExport. That steps the
 * replay and renders with frame_due set; the camera's final draw callback then takes the pixels
 * through ExportSink, and WriteVideoFrame hands them to VhCAviWriter. The draw just marks the
 * export as finished; the file is closed between frames. InstallReadPixelCallback must run
 * beforehand, or no picture is taken.
 */
#include "scenorama/render/video_export.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <osg/observer_ptr>
#include <osgViewer/View>
#include <system_error>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"
#include "kt/host/service_lookup.h"
#include "kt/ui/controls.h"
#include "kt/ui/responder.h"
#include "scenorama/ids.h"
#include "scenorama/render/renderer.h"
#include "scenorama/render/viewer.h"

namespace ids = scenorama::ids;

namespace scenorama::render {

// ---- Services -----------------------------------------------------------------------------------

void VideoExportServices::RenderFrame() { ::RenderFrame(); }

// This implementation writes the message to the log and shows no box.
void VideoExportServices::DisplayError(std::int32_t id) {
  kt::Logf(kt::LogLevel::kError, "video", "video export message %d", static_cast<int>(id));
}

void VideoExportServices::ReportExportFailure(const std::string& reason) {
  kt::Logf(kt::LogLevel::kError, "video", "no video was written: %s", reason.c_str());
}

namespace {
// Not owned: whoever installs services must set null again before destroying them.
VideoExportServices* g_services = nullptr;
}  // namespace

// Callers get a usable object even when nothing is installed. The fallback is created on first
// use, which avoids any dependence on initialisation order.
VideoExportServices& GetVideoExportServices() {
  static VideoExportServices fallback;
  return g_services != nullptr ? *g_services : fallback;
}

void SetVideoExportServices(VideoExportServices* services) { g_services = services; }
bool IsVideoExportServicesInstalled() { return g_services != nullptr; }

// ---- Settings -----------------------------------------------------------------------------------

namespace {

// The result can be null, which both callers test for; they also catch ComError, so a failure
// costs the stored settings but not the dialog.
kt::com::ComPtr<IVideoExportSettings> VideoSettingsObject() {
  kt::com::ComPtr<IDataPointBufferSettingsService> service =
      kt::host::GetHostService<IDataPointBufferSettingsService>(
          kt::host::SID_DataPointBufferSettingsService);
  kt::com::ComPtr<IVideoExportSettings> settings;
  service.Call(&IDataPointBufferSettingsService::GetVideoExportSettings, settings.Put());
  return settings;
}

}  // namespace

bool ReadVideoExportSettings(VideoExportSettings& settings) {
  try {
    kt::com::ComPtr<IVideoExportSettings> object = VideoSettingsObject();
    if (!object) return false;
    // Read into a copy and assigned at the end, so an exception halfway leaves the caller's values
    // complete instead of half replaced.
    VideoExportSettings read = settings;
    object.Call(&IVideoExportSettings::get_FrameDuration, &read.frame_duration);
    object.Call(&IVideoExportSettings::get_FramesPerSecond, &read.frames_per_second);
    object.Call(&IVideoExportSettings::get_Codec, &read.codec);
    object.Call(&IVideoExportSettings::get_Width, &read.width);
    object.Call(&IVideoExportSettings::get_Height, &read.height);
    settings = read;
    return true;
  } catch (const kt::com::ComError& error) {
    kt::Logf(kt::LogLevel::kWarning, "video", "video export settings not read: %s", error.what());
    return false;
  }
}

bool WriteVideoExportSettings(const VideoExportSettings& settings) {
  try {
    kt::com::ComPtr<IVideoExportSettings> object = VideoSettingsObject();
    if (!object) return false;
    // The values are handed over one by one; an exception leaves the earlier ones set.
    object.Call(&IVideoExportSettings::put_FrameDuration, settings.frame_duration);
    object.Call(&IVideoExportSettings::put_FramesPerSecond, settings.frames_per_second);
    object.Call(&IVideoExportSettings::put_Codec, settings.codec);
    object.Call(&IVideoExportSettings::put_Width, settings.width);
    object.Call(&IVideoExportSettings::put_Height, settings.height);
    return true;
  } catch (const kt::com::ComError& error) {
    kt::Logf(kt::LogLevel::kWarning, "video", "video export settings not written: %s",
             error.what());
    return false;
  }
}

// ---- Dialog logic -------------------------------------------------------------------------------

const AnimationSpeed* AnimationSpeedAt(int position) {
  static const AnimationSpeed kSpeeds[] = {
      {"1/32x", 0.03125}, {"1/16x", 0.0625}, {"1/8x", 0.125}, {"1/4x", 0.25},
      {"1/2x", 0.5},      {"1x", 1.0},       {"2x", 2.0},     {"4x", 4.0},
      {"8x", 8.0},        {"16x", 16.0},     {"32x", 32.0},
  };
  if (position < 0 || position > 10) return nullptr;
  return &kSpeeds[position];
}

// Reads digits and nothing else. Empty text, a sign or a blank gives minimum - 1, which fails the
// caller's range check: "-5" with minimum 1 gives 0.
int FieldValueOrBelow(const std::string& text, int minimum) {
  if (text.empty()) return minimum - 1;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return minimum - 1;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the sum cannot overflow. "99999999999" becomes 1000000000, still
    // far above the dialog's frame rate and duration limits.
    if (value > 1000000000) return 1000000000;
  }
  return static_cast<int>(value);
}

// A height that does not fit is replaced by the one that belongs to the widest picture, and capped
// if that is still too high. With limits of 1000 x 800, a width of 1200 wants 900 and gets 750;
// with 1200 x 800, a width of 1600 wants 1200, then 900, and ends at 800.
int CoupledHeight(int width, int max_width, int max_height) {
  int height = width * 3 / 4;
  if (height > max_height) height = max_width * 3 / 4;
  if (height > max_height) height = max_height;
  return height;
}

// Shrinks both sides by the same factor, the smaller of the two ratios: 1600 x 1200 within 800 x
// 800 is halved to 800 x 600. A side of zero or less takes no part in the choice.
void FitVideoSize(int& width, int& height, int min_size, int max_width, int max_height) {
  if (width > max_width || height > max_height) {
    const double scale = std::min(width > 0 ? static_cast<double>(max_width) / width : 1.0,
                                  height > 0 ? static_cast<double>(max_height) / height : 1.0);
    width = static_cast<int>(width * scale);
    height = static_cast<int>(height * scale);
  }
  // The clamp can change the proportions: 2000 x 200 within 1000 x 1000 is scaled to 1000 x 100
  // and then raised to 1000 x 120. Where the limits conflict, the minimum wins.
  width = std::max(min_size, std::min(width, max_width));
  height = std::max(min_size, std::min(height, max_height));
}

// The counterpart of CoupledHeight: with limits of 1000 x 700, a height of 900 wants a width of
// 1200 and gets 700 * 4 / 3 = 933.
int CoupledWidth(int height, int max_width, int max_height) {
  int width = height * 4 / 3;
  if (width > max_width) width = max_height * 4 / 3;
  if (width > max_width) width = max_width;
  return width;
}

std::string DefaultVideoFileName(const std::string& folder, const std::string& experiment_name) {
  // The experiment name without path and extension.
  std::string base = std::filesystem::path(experiment_name).stem().string();
  // The stem is empty for a name that ends in a separator, for example; the name is then used as
  // it is.
  if (base.empty()) base = experiment_name;
  // Stays -1 while nothing matches, so that adding one gives the first file the number 0.
  int largest = -1;
  std::error_code error;
  const std::filesystem::path directory =
      folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  // With the error code, a folder that cannot be opened yields an empty range instead of an
  // exception, and numbering starts at 0.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    // The length test keeps base name and extension from overlapping and the substr calls below
    // within the name.
    if (name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0) continue;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".avi") continue;
    // The text between the base name and the extension, read as a number (0 when it is none).
    const std::string middle = name.substr(base.size(), name.size() - 4 - base.size());
    int number = 0;
    bool negative = false;
    std::size_t i = 0;
    if (!middle.empty() && (middle[0] == '-' || middle[0] == '+')) {
      negative = middle[0] == '-';
      i = 1;
    }
    // Reading stops at the first other character: "12b" counts as 12, "_12" as 0. The cap keeps
    // number * 10 + 9 within an int however many digits there are.
    for (; i < middle.size() && middle[i] >= '0' && middle[i] <= '9'; ++i) {
      number = std::min(number * 10 + (middle[i] - '0'), 100000000);
    }
    largest = std::max(largest, negative ? -number : number);
  }
  const int next = largest < 0 && largest != -1 ? 0 : largest + 1;
  // An empty folder gives a bare file name, relative to the current directory that was searched
  // above.
  std::string result = folder;
  if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
  return result + base + std::to_string(next) + ".avi";
}

// Tells whether the next data frame produces a video frame, carrying unused time in the
// accumulator. Data frames of 15 ms at 40 ms per video frame: the first two leave 15 and 30 and
// return 0; the third makes 45, returns 1 and keeps 5. A data frame at least as long as a video
// frame gives one picture and leaves the accumulator alone.
int DecideVideoFrame(int data_frame_ms, int video_frame_ms, int& accumulator_ms) {
  if (data_frame_ms >= video_frame_ms) return 1;
  if (accumulator_ms + data_frame_ms < video_frame_ms) {
    accumulator_ms += data_frame_ms;
    return 0;
  }
  accumulator_ms = accumulator_ms + data_frame_ms - video_frame_ms;
  return 1;
}

}  // namespace scenorama::render

// ---- The AVI writer
// ------------------------------------------------------------------------------

namespace {

// Words the failures that Open does not name itself. An overlong file name is cut to fit the
// buffer.
std::string OpenFailureText(std::int32_t code, const std::string& file_name) {
  using namespace kt::video;
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), "AVI Engine failed to initialize. Check filename %s.",
                file_name.c_str());
  std::string text = buffer;
  switch (code) {
    case kAviErrBadFormat:
      return text +
             "The file couldn't be read, indicating a corrupt file or an unrecognized "
             "format.";
    case kAviErrMemory:
      return text + "The file could not be opened because of insufficient memory.";
    case kAviErrFileRead:
      return text + "A disk error occurred while reading the file.";
    case kAviErrFileOpen:
      return text + "A disk error occurred while opening the file.";
    case kAviErrReadOnly:
      return text + " Read only file.";
    default:
      return text;
  }
}

}  // namespace

VhCAviWriter::VhCAviWriter(std::string file_name, int frames_per_second)
    : m_fileName(std::move(file_name)), m_framesPerSecond(frames_per_second) {}

// Closes the file if the owner did not. EndVideoExport closes explicitly and then destroys the
// writer, so Close runs twice there and has to allow that.
VhCAviWriter::~VhCAviWriter() { Close(); }

// Has to come before Open, which takes the header. size_image is also the length of the pixel
// buffer and of each frame written.
void VhCAviWriter::SetFrameSize(const scenorama::render::PixelRect& rect) {
  m_bitmapHeader = kt::video::BitmapHeader{};
  // Bitmap rows are padded to 4 bytes. With a width divisible by 4, a row of 3-byte pixels needs
  // no padding (100 pixels are 300 bytes), so the tightly packed pixels of the grab fit as they
  // are.
  m_bitmapHeader.width = scenorama::render::RoundDownTo4(rect.width);
  m_bitmapHeader.height = scenorama::render::RoundDownTo4(rect.height);
  m_bitmapHeader.size_image =
      kt::video::BitmapImageSize(m_bitmapHeader.width, m_bitmapHeader.height);
}

// Returns 0 or the AVI error code, with the matching sentence in m_errorText. The frame counter
// restarts on success.
std::int32_t VhCAviWriter::Open(std::uint32_t codec) {
  using namespace kt::video;
  m_errorText = "Ok";
  const std::int32_t result = m_file.Open(m_fileName, m_bitmapHeader, m_framesPerSecond, codec);
  switch (result) {
    case kAviOk:
      m_frameCounter = 0;
      return 0;
    case kAviErrNoCompressor:
      m_errorText = "AVI Compressed Stream creation failed. A suitable compressor cannot be found.";
      break;
    case kAviErrUnsupported:
      m_errorText =
          "AVI Compressed Stream creation failed.Compression is not supported for this type of "
          "data. This error might be returned if you try to compress data that is not audio or "
          "video.";
      break;
    case kAviErrBadFormat:
      m_errorText = "AVI Compressed Stream format setting failed.";
      break;
    case kAviErrBadParam:
      m_errorText = "AVI Stream creation failed. Check Bitmap info.";
      break;
    default:
      m_errorText = OpenFailureText(result, m_fileName);
      break;
  }
  return result;
}

// Takes size_image bytes. The counter advances on success only, so after a failure it still tells
// how many frames the file holds.
std::int32_t VhCAviWriter::WriteFrame(const std::uint8_t* pixels) {
  const std::int32_t result = m_file.WriteFrame(pixels, m_bitmapHeader.size_image);
  if (result == kt::video::kAviOk) {
    ++m_frameCounter;
    return 0;
  }
  char buffer[256];
  // At the size limit the text names the last frame written, otherwise the one that failed, hence
  // the + 1. The shift by 20 turns bytes into MiB: 2147483648 becomes 2048.
  if (result == kt::video::kAviErrSizeLimit) {
    std::snprintf(buffer, sizeof(buffer),
                  "The video file has reached its size limit of %llu MiB; it ends with frame %d.",
                  static_cast<unsigned long long>(m_file.GetSizeLimit() >> 20), m_frameCounter);
  } else {
    std::snprintf(buffer, sizeof(buffer),
                  "Frame %d could not be written to the video file (disk error).",
                  m_frameCounter + 1);
  }
  m_errorText = buffer;
  return result;
}

void VhCAviWriter::Close() { m_file.Close(); }

// ---- The export
// -----------------------------------------------------------------------------------

namespace {

// The process-wide export state (user-interface thread only).
struct ExportState {
  // Does not keep the view alive; a view closed during the export is noticed when the pointer is
  // locked.
  osg::observer_ptr<osgViewer::View> view;
  // Non-null exactly while an export runs; IsVideoExportRunning and the guards in the functions
  // below rest on this.
  std::unique_ptr<VhCAviWriter> writer;
  std::vector<std::uint8_t> pixels;
  int capture_width = 0;
  int capture_height = 0;
  // Counts data frames of the chosen range, as frames_done does. frames_written counts pictures in
  // the file and can be smaller or larger.
  int frames_requested = 0;
  int frames_done = 0;
  int start_frame = 0;
  // The three millisecond values pace an export without timestamps; the times in seconds below
  // pace one with them.
  int data_frame_ms = 0;
  int video_frame_ms = 0;
  int accumulator_ms = 0;
  double time_step = 0.0;
  double current_time = 0.0;
  double end_time = 0.0;
  double speed = 1.0;
  // Kept together with frames_written after the export ends, for the getters.
  std::string output_name;
  bool timestamps = false;
  // Set by the grab: the export has all its frames, or a write failed (with the writer's text).
  bool finished = false;
  std::string failure_text;
  int frames_written = 0;
  bool progress = false;  // the host shows the export's progress
  // The export renders the next frame itself: only its own renders are recorded. The views are
  // drawn also between its steps (the program's idle work goes on while the progress dialog
  // runs), and those pictures are no frames of the video.
  bool frame_due = false;
};

ExportState& Export() {
  static ExportState state;
  return state;
}

// Zero leaves the writer's own limit in place.
std::uint64_t g_size_limit_for_testing = 0;

// The grab's view of the export.
class ExportSink : public scenorama::render::VideoFrameSink {
 public:
  // The order matters: ::IsVideoFrameWanted can mark the export as finished, and a redraw between
  // two steps must not cause that. With frame_due false it is not called.
  bool IsVideoFrameWanted() override { return Export().frame_due && ::IsVideoFrameWanted(); }
  int VideoFrameWidth() const override { return Export().capture_width; }
  int VideoFrameHeight() const override { return Export().capture_height; }
  std::uint8_t* VideoFrameBuffer() override {
    // A null buffer makes the draw callback skip the grab.
    return Export().pixels.empty() ? nullptr : Export().pixels.data();
  }
  std::size_t VideoFrameBufferSize() const override { return Export().pixels.size(); }
  void WriteVideoFrame() override { ::WriteVideoFrame(); }
};

ExportSink& Sink() {
  static ExportSink sink;
  return sink;
}

scenorama::render::VideoReplayController* Controller() {
  return scenorama::render::GetVideoExportServices().GetReplayController();
}

}  // namespace

// Replaces any final draw callback of the camera, which takes ownership of the new one. The sink
// is static and so outlives it.
bool InstallReadPixelCallback(osgViewer::View* view) {
  if (view == nullptr || view->getCamera() == nullptr) return false;
  view->getCamera()->setFinalDrawCallback(new VhCOsgReadPixelCallback(&Sink()));
  return true;
}

bool IsVideoExportRunning() { return Export().writer != nullptr; }
std::string GetVideoOutputName() { return Export().output_name; }
int GetVideoFramesWritten() { return Export().frames_written; }
void SetVideoSizeLimitForTesting(std::uint64_t bytes) { g_size_limit_for_testing = bytes; }

// More than a query: once all requested frames are done it marks the export as finished, which the
// next AdvanceVideoExport acts on.
bool IsVideoFrameWanted() {
  ExportState& s = Export();
  if (s.writer == nullptr || s.finished) return false;
  if (s.frames_done < s.frames_requested) return true;
  // All frames are done: the export ends after this frame, not inside the draw.
  s.finished = true;
  return false;
}

void WriteVideoFrame() {
  ExportState& s = Export();
  if (s.writer == nullptr || s.finished) return;
  // This runs inside the draw, where the callback cannot be removed from under itself, so a
  // failure is recorded and left to AdvanceVideoExport to report.
  if (s.writer->WriteFrame(s.pixels.data()) != 0) {
    s.failure_text = s.writer->GetErrorText();
    s.finished = true;
    return;
  }
  ++s.frames_written;
}

// The order counts: the callback goes first so that no later draw reaches the writer, the file is
// closed before its size is read, and the state is cleared last.
void EndVideoExport() {
  ExportState& s = Export();
  if (osg::ref_ptr<osgViewer::View> view; s.view.lock(view) && view->getCamera() != nullptr) {
    view->getCamera()->setFinalDrawCallback(nullptr);
  }
  if (s.writer != nullptr) {
    s.writer->Close();
    s.writer.reset();
    // EndProgress must pair with BeginProgress; an export that failed on opening its file has not
    // begun any.
    if (s.progress) scenorama::render::GetVideoExportServices().EndProgress();
  }
  // The file written: an export that wrote no frame leaves nothing behind. (A file of headers
  // only counts as empty as well.)
  if (!s.output_name.empty()) {
    std::error_code error;
    const auto size = std::filesystem::file_size(s.output_name, error);
    if (!error && (size == 0 || s.frames_written == 0)) {
      std::filesystem::remove(s.output_name, error);
    }
  }
  // Saved across the reset because callers ask for the name and the count after the export is
  // over.
  const std::string output_name = s.output_name;
  const int written = s.frames_written;
  s = ExportState{};
  s.output_name = output_name;
  s.frames_written = written;
}

void EndVideoExportAndReplay() {
  EndVideoExport();
  if (scenorama::render::VideoReplayController* controller = Controller())
    controller->EndReplayMode();
}

// Returns 1 without a window or view or when an export is already running, 2 when the file cannot
// be opened, 3 when the end frame has no time, and 0 otherwise. Zero also covers a recording that
// was stopped or failed while writing; that shows in the frames written.
int RunVideoRecording(const VhTVideoExportTarget& target, const std::string& file_name,
                      int frames_per_second, int frame_duration, int start_frame, int end_frame,
                      std::uint32_t codec, double speed) {
  ExportState& s = Export();
  if (target.window == nullptr || target.view == nullptr || s.writer != nullptr) return 1;
  s = ExportState{};  // also the frames written: they count this export's
  // Also keeps the divisions by the rate below away from zero.
  frames_per_second = std::clamp(frames_per_second, 1, 50);
  s.writer = std::make_unique<VhCAviWriter>(file_name, frames_per_second);
  if (g_size_limit_for_testing != 0) s.writer->SetSizeLimit(g_size_limit_for_testing);
  // Read once here: the picture size stays fixed for the whole file, so the view must already have
  // its final size.
  const scenorama::render::PixelRect client = target.window->GetClientRectOnScreen();
  s.capture_width = scenorama::render::RoundDownTo4(client.width);
  s.capture_height = scenorama::render::RoundDownTo4(client.height);
  s.writer->SetFrameSize({0, 0, s.capture_width, s.capture_height});
  if (file_name.find("avi") == std::string::npos) s.writer->SetFileName(file_name + ".avi");
  // The file that is checked and removed when it stays empty is the file written.
  s.output_name = s.writer->GetFileName();
  // The size comes from the header, so SetFrameSize has to run first.
  s.pixels.assign(s.writer->GetBitmapHeader().size_image, 0);
  s.view = target.view;

  if (s.writer->Open(codec) != 0) {
    kt::Logf(kt::LogLevel::kError, "video", "%s", s.writer->GetErrorText().c_str());
    // Nothing was begun with the host yet, so this drops the writer and the callback and removes
    // an empty file.
    EndVideoExport();
    return 2;
  }
  // Both ends count: frames 10 to 20 are 11. A reversed range gives 0.
  s.frames_requested = std::max(0, end_frame - start_frame + 1);
  scenorama::render::GetVideoExportServices().BeginProgress(s.frames_requested);
  s.progress = true;
  s.start_frame = start_frame;
  // Whole milliseconds, rounded down: 30 frames per second give 33. The clamp above keeps this at
  // 20 or more.
  s.video_frame_ms = 1000 / frames_per_second;
  s.data_frame_ms = frame_duration;
  s.accumulator_ms = 0;
  s.frames_done = 0;

  scenorama::render::VideoReplayController* controller = Controller();
  s.timestamps = controller != nullptr && controller->CurrentDataPointHasTimestamps();
  // Without recorded times the chosen speed is ignored and the data frames are stepped one by one.
  if (!s.timestamps) {
    s.speed = 1.0;
    if (controller != nullptr) {
      controller->ShowFrameAtIndex(start_frame);
      controller->StartScaledReplay(s.current_time, s.speed);
    }
  } else {
    s.speed = speed;
    s.time_step = 1.0 / frames_per_second;
    double end_time = 0.0;
    double start_time = 0.0;
    // The end frame is shown first just to read its time; the start frame is shown afterwards, so
    // the replay begins there. The controller cannot be null here, since timestamps is set only
    // when there is one.
    if (!controller->ShowFrameAtIndexClamped(end_frame) ||
        !controller->GetCurrentFrameTime(end_time)) {
      EndVideoExport();
      return 3;
    }
    s.end_time = end_time;
    if (controller->ShowFrameAtIndex(start_frame) && controller->GetCurrentFrameTime(start_time)) {
      s.current_time = start_time;
      controller->StartScaledReplay(s.current_time, s.speed);
    }
  }
  VhCVideoRecordingDlg dialog(s.frames_requested);
  // Blocks while the dialog's timers record frame after frame; the whole export happens inside
  // this call.
  dialog.DoModal();
  // Whatever ended the dialog, nothing of the export outlives it.
  if (IsVideoExportRunning()) EndVideoExportAndReplay();
  return 0;
}

// Does one step of the export and tells whether it is still running. Called by the recording
// dialog between draws, where the file may be closed.
bool AdvanceVideoExport() {
  ExportState& s = Export();
  if (s.writer == nullptr) return false;
  if (s.finished) {
    // The grab found every frame done or could not write: end between frames.
    const std::string failure = s.failure_text;
    // Ending clears the state, so the failure text is copied beforehand. The box comes last:
    // messages are handled while it is open, and they must find no running export.
    EndVideoExportAndReplay();
    if (!failure.empty()) kt::ui::MessageBox(0, failure, "Kinetra", kt::ui::MB_OK);
    return false;
  }
  scenorama::render::VideoExportServices& services = scenorama::render::GetVideoExportServices();
  scenorama::render::VideoReplayController* controller = services.GetReplayController();
  if (s.timestamps && controller != nullptr) {
    if (s.current_time > s.end_time) {
      // The whole range is done (a video frame spans several data frames, so the last frame
      // shown may lie a few data frames before the end frame).
      services.ReportProgress(s.frames_requested);
      EndVideoExportAndReplay();
      return false;
    }
    // The replay clock follows the video's time and not the wall clock: at 25 frames per second it
    // advances 0.04 s per step, however long rendering takes.
    controller->SetReplayClockTime(s.current_time);
    s.current_time += s.time_step;
    controller->Step();
    // Set around the draw alone, so that pictures drawn at other times are not recorded.
    s.frame_due = true;
    services.RedrawIfRequested();
    s.frame_due = false;
    // Taken from the replay position, so progress can jump by several frames: index 30 with start
    // 10 gives 21.
    s.frames_done = controller->GetCurrentFrameIndex() - s.start_frame + 1;
    services.ReportProgress(s.frames_done);
  } else {
    // Gives 0 or 1. The replay steps in both cases, so a data frame too short for a picture of its
    // own still passes.
    const int renders =
        scenorama::render::DecideVideoFrame(s.data_frame_ms, s.video_frame_ms, s.accumulator_ms);
    if (controller != nullptr) controller->Step();
    for (int i = 0; i < renders; ++i) {
      s.frame_due = true;
      services.RenderFrame();
      s.frame_due = false;
    }
    // Counted after the render, so that the last requested frame is still written.
    ++s.frames_done;
    services.ReportProgress(s.frames_done);
  }
  return IsVideoExportRunning();
}

// ---- Recording dialog ---------------------------------------------------------------------------

namespace {
constexpr std::uint32_t kTimerStart = 2;
constexpr std::uint32_t kTimerTick = 1;
// The export does not run in real time: frames are stepped by data index or replay time, never by
// the wall clock, so the dialog takes them as fast as they are rendered. The start timer fires
// once the messages queued while the dialog opened (resizes, paints) are handled; the frame timer
// is due again as soon as a frame is done (a shortest period of the window layer), and messages
// (Stop) are still handled between frames.
constexpr std::uint32_t kStartDelayMs = 0;
constexpr std::uint32_t kFramePeriodMs = 0;
constexpr std::uint32_t kStopReplayCommand = ids::cmd::kStopReplay;
}  // namespace

VhCVideoRecordingDlg::VhCVideoRecordingDlg(int frames_requested, kt::ui::Window* parent)
    : kt::ui::Dialog(kTemplate, parent), m_framesRequested(frames_requested) {}

const kt::ui::MessageMap& VhCVideoRecordingDlg::GetMessageMap() const {
  static const kt::ui::MessageMap map = kt::ui::MessageMap(&Dialog::GetMessageMap())
                                            .On(kt::ui::WM_TIMER, &VhCVideoRecordingDlg::OnTimer)
                                            .Command(kt::ui::IDOK, &VhCVideoRecordingDlg::OnStop);
  return map;
}

bool VhCVideoRecordingDlg::OnInitDialog() {
  kt::ui::Dialog::OnInitDialog();
  // The bar runs in data frames, the unit of frames_done, not in pictures written.
  if (auto* progress = Control<kt::ui::ProgressCtrl>(ids::ctl::kVideoProgress))
    progress->SetRange(0, m_framesRequested);
  SetTimer(kTimerStart, kStartDelayMs);
  return true;
}

// Closes the dialog; the export itself must have been ended by the caller. The command is posted,
// not sent, so the parent handles it after the current handler has returned.
void VhCVideoRecordingDlg::Finish() {
  if (kt::ui::Window* parent = GetParent())
    parent->PostMessage(kt::ui::WM_COMMAND, kStopReplayCommand);
  KillTimer(kTimerTick);
  EndDialog(kt::ui::IDOK);
}

kt::ui::LResult VhCVideoRecordingDlg::OnTimer(const kt::ui::Message& message) {
  // The start timer fires once and hands over to the frame timer.
  if (message.wparam == kTimerStart) {
    KillTimer(kTimerStart);
    SetTimer(kTimerTick, kFramePeriodMs);
    return 0;
  }
  // A step can open a message box or handle messages, which may deliver the next tick. The flag
  // drops such a tick, as a nested step would advance the replay in the middle of a frame.
  if (message.wparam != kTimerTick || m_busy) return 0;
  m_busy = true;
  // This call marks the export as finished when all frames are done; the step below then closes
  // it. It is also false when the previous step already ended the export, and then just the dialog
  // is left to close.
  if (!IsVideoFrameWanted()) {
    // Ended between frames: the writer, the callback and the replay go now.
    AdvanceVideoExport();
    if (IsVideoExportRunning()) EndVideoExportAndReplay();
    Finish();
    m_busy = false;
    return 0;
  }
  AdvanceVideoExport();
  if (auto* progress = Control<kt::ui::ProgressCtrl>(ids::ctl::kVideoProgress))
    progress->SetPos(Export().frames_done);
  // Shows the number of ticks, refreshed at every fifth one.
  if (m_tickCounter % 5 == 0) SetDlgItemInt(ids::ctl::kVideoFrameCounter, m_tickCounter);
  ++m_tickCounter;
  m_busy = false;
  return 0;
}

// Stopping keeps what was recorded: the file is closed normally, and EndVideoExport removes it
// only if it holds no frame.
void VhCVideoRecordingDlg::OnStop() {
  EndVideoExportAndReplay();
  Finish();
}
