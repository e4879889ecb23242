// The settings dialog of the video export.
#include <algorithm>
#include <cstdio>

#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "kt/ui/responder.h"
#include "kt/video/avi.h"
#include "scenorama/access/component_string.h"
#include "scenorama/ids.h"
#include "scenorama/render/video_export.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

namespace {

// Most settings have two controls, an edit field and the spin button beside it. The values are
// read back from the edit fields; the spin is filled along with them.
constexpr std::uint32_t kStartFrame = ids::ctl::kVideoStartFrame,
                        kStartSpin = ids::ctl::kVideoStartSpin;
constexpr std::uint32_t kEndFrame = ids::ctl::kVideoEndFrame, kEndSpin = ids::ctl::kVideoEndSpin;
constexpr std::uint32_t kSpeedText = ids::ctl::kVideoSpeedText,
                        kSpeedSpin = ids::ctl::kVideoSpeedSpin;
constexpr std::uint32_t kDuration = ids::ctl::kVideoDuration,
                        kDurationSpin = ids::ctl::kVideoDurationSpin;
constexpr std::uint32_t kRate = ids::ctl::kVideoRate, kRateSpin = ids::ctl::kVideoRateSpin;
constexpr std::uint32_t kAspect = ids::ctl::kVideoAspect;
constexpr std::uint32_t kWidth = ids::ctl::kVideoWidth, kWidthSpin = ids::ctl::kVideoWidthSpin;
constexpr std::uint32_t kHeight = ids::ctl::kVideoHeight, kHeightSpin = ids::ctl::kVideoHeightSpin;
constexpr std::uint32_t kCodec = ids::ctl::kVideoCodec;
constexpr std::uint32_t kFileName = ids::ctl::kVideoFileName;
constexpr std::uint32_t kBrowse = ids::ctl::kVideoBrowse, kGenerate = ids::ctl::kVideoGenerate;
// The template's "&Help" button (no name in the resource ids).
constexpr std::uint32_t kHelpButton = 6203;
// The smallest width and height in pixels. The spin ranges, ClampSize and FitVideoSize must agree
// on it, or the dialog would open with a size that it refuses itself.
constexpr int kMinSize = 120;

// A string of the component with %1 and %2 filled in.
std::string Text(std::uint32_t id, int first, int second = 0) {
  std::string text = ComponentString(id);
  // Both marks are looked for in each text, so a caller that passes one number needs a text
  // without %2, which would otherwise show 0.
  for (const auto& [mark, value] : {std::pair<std::string, int>{"%1", first}, {"%2", second}}) {
    const std::string number = std::to_string(value);
    // The search goes on behind the inserted number, so inserted text is not scanned again and the
    // loop ends.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + number.size())) {
      text.replace(at, mark.size(), number);
    }
  }
  return text;
}

std::string Caption() { return ComponentString(ids::str::kVideoCaption); }

// The label of a checked field, as the dialog shows it beside the field; null for others.
const char* FieldLabel(std::uint32_t id) {
  switch (id) {
    case kStartFrame:
      return "the start frame";
    case kEndFrame:
      return "the end frame";
    case kRate:
      return "the frame rate [fps]";
    case kDuration:
      return "the frame duration [ms]";
    case kWidth:
      return "the width";
    case kHeight:
      return "the height";
    default:
      return nullptr;
  }
}

}  // namespace

// Refuses an input: keeps the reason in m_lastRefusal, logs it and shows a message box. A caller
// that has already overwritten the field passes the old text in entered, since the field no longer
// shows what the user typed.
void VhCVideoConfigDlg::Warn(const std::string& text, std::uint32_t field,
                             const std::optional<std::string>& entered) {
  // The reason is also logged, with the field it is about and what the field holds: without a
  // user (kinetra) it is what says why nothing happened, and a box at a field that a script
  // filled does not show which field it means.
  m_lastRefusal = text;
  if (const char* label = FieldLabel(field)) {
    const std::string value = entered.value_or(GetDlgItemText(field));
    // The quoted text is a temporary; its c_str() stays valid because it lives until the whole
    // Format expression ends.
    m_lastRefusal = kt::Format("%s %s: %s", label,
                               value.empty() ? "(empty)" : ("\"" + value + "\"").c_str(),
                               text.c_str());
  }
  kt::Log(kt::LogLevel::kWarning, "video", m_lastRefusal);
  kt::ui::MessageBox(GetHandle(), text, Caption(), kt::ui::MB_OK | kt::ui::MB_ICONEXCLAMATION);
}

VhCVideoConfigDlg::VhCVideoConfigDlg(kt::ui::Window* parent) : kt::ui::Dialog(kTemplate, parent) {}

// Must succeed before the dialog opens, because OnInitDialog takes its default size and its limits
// from here. The view's own size is kept apart from the chosen one, so that RunExport can tell
// whether the view has to be resized. On a missing view or window nothing is changed.
bool VhCVideoConfigDlg::InitSizeLimits(const VhTVideoExportTarget& target, int splitter_width,
                                       int splitter_height) {
  if (target.view == nullptr || target.window == nullptr) return false;
  const scenorama::render::PixelRect client = target.window->GetClientRectOnScreen();
  // Sizes are kept as multiples of 4, as the recording uses them: a splitter width of 1023 gives a
  // limit of 1020.
  m_maxWidth = scenorama::render::RoundDownTo4(splitter_width);
  m_maxHeight = scenorama::render::RoundDownTo4(splitter_height);
  m_width = m_viewWidth = scenorama::render::RoundDownTo4(client.width);
  m_height = m_viewHeight = scenorama::render::RoundDownTo4(client.height);
  return true;
}

const kt::ui::MessageMap& VhCVideoConfigDlg::GetMessageMap() const {
  using kt::ui::EN_CHANGE;
  // Built once on the first call and shared by all dialogs of this class; it is chained to the
  // base map for messages not listed here. Sizes are coupled while typing (EN_CHANGE), but limits
  // are checked when a field is left: checking each keystroke would already reject the "1" of
  // "1024".
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&Dialog::GetMessageMap())
          .Command(kGenerate, &VhCVideoConfigDlg::OnGenerate)
          .Command(kBrowse, &VhCVideoConfigDlg::OnBrowse)
          .Command(kHelpButton, &VhCVideoConfigDlg::OnHelpButton)
          .Command(kAspect, &VhCVideoConfigDlg::OnAspectClicked)
          .Control(EN_CHANGE, kWidth, &VhCVideoConfigDlg::OnWidthChanged)
          .Control(EN_CHANGE, kHeight, &VhCVideoConfigDlg::OnHeightChanged)
          .Control(kt::ui::EN_KILLFOCUS, kStartFrame, &VhCVideoConfigDlg::OnStartFrameLeft)
          .Control(kt::ui::EN_KILLFOCUS, kEndFrame, &VhCVideoConfigDlg::OnEndFrameLeft)
          .Control(kt::ui::EN_KILLFOCUS, kRate, &VhCVideoConfigDlg::OnRateLeft)
          .Control(kt::ui::EN_KILLFOCUS, kDuration, &VhCVideoConfigDlg::OnDurationLeft)
          .Control(kt::ui::EN_KILLFOCUS, kWidth, &VhCVideoConfigDlg::OnWidthLeft)
          .Control(kt::ui::EN_KILLFOCUS, kHeight, &VhCVideoConfigDlg::OnHeightLeft)
          .Control(kt::ui::CBN_SELCHANGE, kCodec, &VhCVideoConfigDlg::OnCodecChanged)
          .On(kt::ui::WM_VSCROLL, &VhCVideoConfigDlg::OnSpeedSpin);
  return map;
}

// Loads the stored settings, refuses to open without recorded frames, then fills the controls. The
// size must be fitted before the spins get their positions.
bool VhCVideoConfigDlg::OnInitDialog() {
  kt::ui::Dialog::OnInitDialog();
  scenorama::render::VideoExportSettings settings;
  // The view's size is the default. ReadVideoExportSettings leaves the structure untouched when it
  // fails, so this size then stands.
  settings.width = m_width;
  settings.height = m_height;
  scenorama::render::ReadVideoExportSettings(settings);
  m_frameDuration = settings.frame_duration;
  m_framesPerSecond = settings.frames_per_second;
  m_codec = static_cast<std::uint32_t>(settings.codec);
  m_width = settings.width;
  m_height = settings.height;
  // The stored size was chosen for another view: the dialog opens with one it takes.
  scenorama::render::FitVideoSize(m_width, m_height, kMinSize, m_maxWidth, m_maxHeight);

  scenorama::render::VideoExportServices& services = scenorama::render::GetVideoExportServices();
  scenorama::render::VideoReplayController* controller = services.GetReplayController();
  // A refusal ends the dialog with IDCANCEL before the error is displayed, and returns before any
  // control is filled. m_lastRefusal keeps the reason.
  if (controller == nullptr || !controller->HasActiveDataPoint()) {
    m_lastRefusal = "there is no active data point (message 454)";
    EndDialog(kt::ui::IDCANCEL);
    services.DisplayError(454);
    return true;
  }
  // Frames are numbered from 1 in this dialog, so the count is also the number of the last frame.
  m_maxFrame = controller->GetFrameBufferSize();
  if (m_maxFrame <= 0) {
    m_lastRefusal = "the active data point holds no frames (message 455)";
    EndDialog(kt::ui::IDCANCEL);
    services.DisplayError(455);
    return true;
  }
  m_hasTimestamps = controller->CurrentDataPointHasTimestamps();
  auto spin = [this](std::uint32_t id, int low, int high, int pos) {
    if (auto* s = Control<kt::ui::SpinButtonCtrl>(id)) {
      s->SetRange(low, high);
      s->SetPos(pos);
    }
  };
  // Setting a field triggers its change handler. Without the flag, a checked aspect box would let
  // the width overwrite the stored height while the dialog is being filled.
  m_suppressCoupling = true;
  m_endFrame = m_maxFrame;
  spin(kStartSpin, 1, m_maxFrame, 1);
  SetField(kStartFrame, 1);
  spin(kEndSpin, 1, m_maxFrame, m_maxFrame);
  SetField(kEndFrame, m_maxFrame);
  spin(kRateSpin, 1, 50, m_framesPerSecond);
  SetField(kRate, m_framesPerSecond);
  spin(kDurationSpin, 1, 10000, m_frameDuration);
  SetField(kDuration, m_frameDuration);
  spin(kWidthSpin, kMinSize, m_maxWidth, m_width);
  SetField(kWidth, m_width);
  spin(kHeightSpin, kMinSize, m_maxHeight, m_height);
  SetField(kHeight, m_height);
  m_suppressCoupling = false;
  // Duration and speed exclude each other. With timestamps the recorded times pace the export and
  // the speed applies; without them each data frame lasts the given duration and RunVideoRecording
  // uses speed 1.
  if (kt::ui::Window* duration = GetDlgItem(kDuration)) duration->EnableWindow(!m_hasTimestamps);
  if (kt::ui::Window* speed = GetDlgItem(kSpeedSpin)) speed->EnableWindow(m_hasTimestamps);

  std::string folder;
  std::string experiment;
  // The name stays empty without an active experiment; OnGenerate then refuses until one is chosen
  // with Browse.
  m_fileName = services.GetActiveExperiment(folder, experiment)
                   ? scenorama::render::DefaultVideoFileName(folder, experiment)
                   : std::string();
  SetDlgItemText(kFileName, m_fileName);

  // Position 5 is the "1x" entry of AnimationSpeedAt, whose table covers exactly the range 0 to
  // 10. Range, start position and the two members below must change together with that table.
  spin(kSpeedSpin, 0, 10, 5);
  m_animationSpeed = 1.0;
  m_animationSpeedText = "1x";
  SetDlgItemText(kSpeedText, m_animationSpeedText);

  bool found = false;
  if (auto* codecs = Control<kt::ui::ComboBox>(kCodec)) {
    codecs->ResetContent();
    // The item data carries the codec code, with 0 for uncompressed. OnGenerate reads it from the
    // selected item, so the order of the entries does not matter.
    codecs->SetItemData(codecs->AddString("Uncompressed"), 0);
    for (const kt::video::CompressorInfo& info : kt::video::InstalledCompressors()) {
      const int index = codecs->AddString(info.description);
      codecs->SetItemData(index, info.fourcc);
      // The stored codec is selected when a compressor with that code is installed. Without a
      // match Generate stays disabled until the user picks an entry, which OnCodecChanged notices.
      if (info.fourcc == m_codec) {
        codecs->SetCurSel(index);
        found = true;
      }
    }
  }
  if (kt::ui::Window* generate = GetDlgItem(kGenerate)) generate->EnableWindow(found);
  return true;
}

// Text that is no number comes back as minimum - 1, so callers treat it like a value that is too
// small.
int VhCVideoConfigDlg::FieldValue(std::uint32_t id, int minimum) {
  return scenorama::render::FieldValueOrBelow(GetDlgItemText(id), minimum);
}

void VhCVideoConfigDlg::SetField(std::uint32_t id, int value) { SetDlgItemInt(id, value); }

// Warns but leaves the field as it was typed. An empty rate field reads as 0, fails the range 1 to
// 50 and stays empty.
bool VhCVideoConfigDlg::CheckRange(std::uint32_t id, int minimum, int maximum) {
  const int value = FieldValue(id, minimum);
  if (value >= minimum && value <= maximum) return true;
  Warn(Text(ids::str::kValueOutOfRange, minimum, maximum), id);
  return false;
}

// Unlike CheckRange this repairs the field, yet still returns false, so that the user sees the new
// size before anything is generated. With a maximum of 800, "1000" becomes 800 and stops Generate;
// pressing it again passes.
bool VhCVideoConfigDlg::ClampSize(std::uint32_t id, int maximum, std::uint32_t above_message,
                                  std::uint32_t below_message) {
  const int value = FieldValue(id, kMinSize);
  int replaced = value;
  std::uint32_t message = 0;
  if (value > maximum) {
    replaced = maximum;
    message = above_message;
  } else if (value < kMinSize) {
    replaced = kMinSize;
    message = below_message;
  }
  if (message == 0) return true;
  // Read before the field is overwritten, so that the warning quotes what was typed and not the
  // replacement.
  const std::string entered = GetDlgItemText(id);
  // The replacement must not run through the aspect coupling, which would change the other size as
  // well.
  m_suppressCoupling = true;
  SetField(id, replaced);
  m_suppressCoupling = false;
  Warn(Text(message, replaced), id, entered);
  return false;
}

// The limits here repeat those of CheckFields; a change to one belongs in the other too.
void VhCVideoConfigDlg::OnFrameFieldLeft(std::uint32_t id) {
  // A field is checked when it is left, as on Generate.
  if (id == kStartFrame || id == kEndFrame) {
    CheckRange(id, m_minFrame, m_maxFrame);
  } else if (id == kRate) {
    CheckRange(id, 1, 50);
  } else if (id == kDuration) {
    CheckRange(id, 1, 10000);
  } else if (id == kWidth) {
    ClampSize(id, m_maxWidth, ids::str::kWidthCutOff, ids::str::kWidthRaised);
  } else if (id == kHeight) {
    ClampSize(id, m_maxHeight, ids::str::kHeightCutOff, ids::str::kHeightRaised);
  }
}

bool VhCVideoConfigDlg::CheckFields() {
  // The && chain stops at the first bad field, so at most one of these four shows a box.
  bool ok = CheckRange(kStartFrame, m_minFrame, m_maxFrame) &&
            CheckRange(kEndFrame, m_minFrame, m_maxFrame) && CheckRange(kRate, 1, 50) &&
            CheckRange(kDuration, 1, 10000);
  // ClampSize stands before && ok so that it runs even after a failed check: both sizes are
  // repaired in one pass.
  ok = ClampSize(kWidth, m_maxWidth, ids::str::kWidthCutOff, ids::str::kWidthRaised) && ok;
  ok = ClampSize(kHeight, m_maxHeight, ids::str::kHeightCutOff, ids::str::kHeightRaised) && ok;
  return ok;
}

// Keeps 4:3 with the width leading, so 640 sets the height to 480. The flag stops the change of
// the height from coming back through OnHeightChanged. A width that is still empty while typing
// reads as 119 and gives 89; the limits are applied later, when the field is left.
void VhCVideoConfigDlg::OnWidthChanged() {
  if (m_suppressCoupling || IsDlgButtonChecked(kAspect) == 0) return;
  m_suppressCoupling = true;
  SetField(kHeight,
           scenorama::render::CoupledHeight(FieldValue(kWidth, kMinSize), m_maxWidth, m_maxHeight));
  m_suppressCoupling = false;
}

// The mirror of OnWidthChanged with the height leading: 480 sets the width to 640.
void VhCVideoConfigDlg::OnHeightChanged() {
  if (m_suppressCoupling || IsDlgButtonChecked(kAspect) == 0) return;
  m_suppressCoupling = true;
  SetField(kWidth,
           scenorama::render::CoupledWidth(FieldValue(kHeight, kMinSize), m_maxWidth, m_maxHeight));
  m_suppressCoupling = false;
}

void VhCVideoConfigDlg::OnAspectClicked() {
  if (IsDlgButtonChecked(kAspect) == 0) return;
  m_suppressCoupling = true;
  // Ticking the box lets the width lead. The width itself stays, and the height is capped: with a
  // maximum height of 600, a width of 1000 gives 600 and not 750.
  SetField(kHeight, std::min(FieldValue(kWidth, kMinSize) * 3 / 4, m_maxHeight));
  m_suppressCoupling = false;
}

void VhCVideoConfigDlg::OnCodecChanged() {
  auto* codecs = Control<kt::ui::ComboBox>(kCodec);
  if (kt::ui::Window* generate = GetDlgItem(kGenerate)) {
    generate->EnableWindow(codecs != nullptr && codecs->GetCurSel() >= 0);
  }
}

kt::ui::LResult VhCVideoConfigDlg::OnSpeedSpin(const kt::ui::Message& message) {
  auto* spin = Control<kt::ui::SpinButtonCtrl>(kSpeedSpin);
  // The spin buttons of the dialog share WM_VSCROLL, and lparam names the sender; scrolls from the
  // others are left alone.
  if (spin == nullptr || static_cast<kt::ui::Handle>(message.lparam) != spin->GetHandle()) return 0;
  const scenorama::render::AnimationSpeed* speed =
      scenorama::render::AnimationSpeedAt(spin->GetPos());
  if (speed == nullptr) return 0;
  m_animationSpeed = speed->factor;
  m_animationSpeedText = speed->text;
  SetDlgItemText(kSpeedText, m_animationSpeedText);
  // The new speed goes to the replay at once, not just into the export.
  if (auto* controller = scenorama::render::GetVideoExportServices().GetReplayController()) {
    controller->SetReplaySpeed(m_animationSpeed);
  }
  return 0;
}

void VhCVideoConfigDlg::OnHelpButton() {
  scenorama::render::GetVideoExportServices().DisplayHelp(kTemplate, GetHandle());
}

void VhCVideoConfigDlg::OnBrowse() {
  kt::ui::FileDialog dialog(false, "avi", m_fileName.empty() ? "*.avi" : m_fileName,
                            kt::ui::OFN_HIDEREADONLY | kt::ui::OFN_OVERWRITEPROMPT,
                            "Avi files (*.avi)|*.avi||", GetHandle());
  // Cancelling keeps the name chosen before.
  if (dialog.DoModal() != kt::ui::IDOK) return;
  m_fileName = dialog.GetPathName();
  SetDlgItemText(kFileName, m_fileName);
}

// Checks codec, fields, file name and frame order in turn, and leaves at the first refusal with
// the dialog still open. Settings are stored and the dialog ends with IDOK after all of them have
// passed.
void VhCVideoConfigDlg::OnGenerate() {
  scenorama::render::VideoExportServices& services = scenorama::render::GetVideoExportServices();
  auto* codecs = Control<kt::ui::ComboBox>(kCodec);
  if (codecs == nullptr || codecs->GetCurSel() < 0) {
    m_lastRefusal = ComponentString(ids::str::kVideoCodecMissing);
    services.DisplayError(ids::str::kVideoCodecMissing);
    return;
  }
  m_codec = static_cast<std::uint32_t>(codecs->GetItemData(codecs->GetCurSel()));
  if (!CheckFields()) return;
  if (m_fileName.empty()) {
    m_lastRefusal = "no file name was chosen (message 456)";
    services.DisplayError(456);
    return;
  }
  m_startFrame = FieldValue(kStartFrame, m_minFrame);
  m_endFrame = FieldValue(kEndFrame, m_minFrame);
  // The end frame is moved up to the start, but the user has to confirm it: start 40 and end 10
  // leaves 40 in both fields, and the next Generate goes through.
  if (m_endFrame < m_startFrame) {
    m_lastRefusal = "the end frame lies before the start frame (message 457)";
    services.DisplayError(457);
    m_endFrame = m_startFrame;
    SetField(kEndFrame, m_endFrame);
    return;
  }
  // CheckFields has passed, so these reads give real values and not the minimum - 1 of unreadable
  // text.
  m_framesPerSecond = FieldValue(kRate, 1);
  m_frameDuration = FieldValue(kDuration, 1);
  m_width = FieldValue(kWidth, kMinSize);
  m_height = FieldValue(kHeight, kMinSize);
  if (auto* controller = services.GetReplayController()) controller->ShowFrameAtIndex(25);
  // Frame range, file name and speed belong to this export and are not stored. The codec is stored
  // as a signed number; OnInitDialog casts it back, so codes with the top bit set survive.
  scenorama::render::VideoExportSettings settings;
  settings.frame_duration = m_frameDuration;
  settings.frames_per_second = m_framesPerSecond;
  settings.codec = static_cast<std::int32_t>(m_codec);
  settings.width = m_width;
  settings.height = m_height;
  scenorama::render::WriteVideoExportSettings(settings);
  EndDialog(kt::ui::IDOK);
}

// Runs after the dialog has been accepted and blocks until the recording is over. The return value
// is 1 whatever happens; the outcome is in m_recordingResult.
int VhCVideoConfigDlg::RunExport(const VhTVideoExportTarget& target) {
  scenorama::render::VideoExportServices& services = scenorama::render::GetVideoExportServices();
  std::vector<int> panes;
  // The pane sizes are taken before the resize, since they are what gets restored at the end. When
  // the view already has the wanted size, the layout is not touched.
  const bool resize = m_width != m_viewWidth || m_height != m_viewHeight;
  if (resize) {
    panes = services.GetPaneSizes();
    services.ResizeViewTo(m_width, m_height);
  }
  if (target.window != nullptr) {
    // The picture is the view's size rounded down to multiples of 4; a size that is not what
    // was asked for is said.
    const scenorama::render::PixelRect client = target.window->GetClientRectOnScreen();
    const int width = scenorama::render::RoundDownTo4(client.width);
    const int height = scenorama::render::RoundDownTo4(client.height);
    if (width != m_width || height != m_height) {
      kt::Logf(kt::LogLevel::kWarning, "video",
               "the video is %d x %d pixels, not the %d x %d asked for (the view's size, each "
               "rounded down to a multiple of 4)",
               width, height, m_width, m_height);
    }
  }
  // Has to be in place before recording starts, because the frames are fetched by this callback.
  // The resize comes first as well: the recording takes its picture size from the window.
  InstallReadPixelCallback(target.view);
  const int result = RunVideoRecording(target, m_fileName, m_framesPerSecond, m_frameDuration,
                                       m_startFrame, m_endFrame, m_codec, m_animationSpeed);
  m_recordingResult = result;
  // Results 1 to 3 map to messages 458 to 460, so a file that could not be opened (2) shows 459.
  if (result >= 1 && result <= 3) services.DisplayError(457 + result);
  // Reached after failed recordings too, so the user's layout comes back in either case.
  if (resize) services.SetPaneSizes(panes);
  return 1;
}
