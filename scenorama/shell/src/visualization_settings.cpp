// The visualisation settings object and its pages.
#include "scenorama/shell/visualization_settings.h"

#include <optional>

#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/host/host.h"
#include "kt/ui/controls.h"
#include "kt/ui/resources.h"
#include "scenorama/access/component_string.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/ids.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/fullscreen_config.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/shell/app.h"

using scenorama::access::ComponentString;
namespace ids = scenorama::ids;

using kt::com::ComPtr;
using kt::com::Variant;

namespace {
// Used by Save and Load alike, and part of the stored user data: with another spelling, Load would
// miss what was saved before.
constexpr const char* kSection = "Visualisation";

// The settings object keeps the text as given, while the render state holds the parsed numbers;
// this brings the second in line with the first.
void ApplyScreensToFullscreen(const std::string& text) {
  scenorama::render::GetFullscreenState().screens = ParseScreenList(text);
}
}  // namespace

// Empty pieces are skipped, but a piece that is not a number counts as screen 0: "0, 2" gives 0
// and 2, and "1,,x" gives 1 and 0. Order and duplicates are kept, and an empty text gives an empty
// list.
std::vector<int> ParseScreenList(const std::string& text) {
  std::vector<int> screens;
  for (const std::string& piece : kt::Split(text, ',')) {
    if (piece.empty()) continue;
    screens.push_back(kt::ParseInt32(kt::Trim(piece)).value_or(0));
  }
  return screens;
}

// ---- Settings -----------------------------------------------------------------------------------

HRESULT VhCVisualizationPPGSettings::get_MouseSensitivity(std::int32_t* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_mouseSensitivity;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::put_MouseSensitivity(std::int32_t value) {
  m_mouseSensitivity = value;
  // The application is told at once, so a put from a page or a script takes effect without a
  // further step. The range from 1 to 10 is not checked here; Load checks stored values itself.
  GetScenoramaApp().SetMouseSensitivity(value);
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::get_RendererMode(std::int32_t* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_rendererMode;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::put_RendererMode(std::int32_t value) {
  m_rendererMode = value;
  // Runs on every put, even when the mode is the one already set.
  GetScenoramaApp().ApplyRendererMode(value);
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::get_FullscreenUseAll(std::int32_t* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_useAllScreens ? 1 : 0;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::put_FullscreenUseAll(std::int32_t value) {
  // Any non-zero number switches it on and the getter answers 1 or 0, so a put of 5 reads back as
  // 1.
  m_useAllScreens = value != 0;
  scenorama::render::GetFullscreenState().use_all_screens = m_useAllScreens;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::get_FullscreenUseScreens(BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = m_usedScreens;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::put_FullscreenUseScreens(const BSTR& value) {
  // An empty text is replaced by "0" because it would otherwise parse to no screen at all. Setting
  // the list does not touch the choice to use all screens.
  m_usedScreens = value.empty() ? "0" : value;
  ApplyScreensToFullscreen(m_usedScreens);
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::GetPages(std::vector<CLSID>* pages) {
  if (pages == nullptr) return E_POINTER;
  // Each of these CLSIDs must be creatable through the class table and the in-process
  // registration; a page added here needs an entry in both.
  pages->assign({CLSID_VisualizationPPG, CLSID_RendererPropPage, CLSID_FullscreenConfigPPG});
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::IsModified(std::int32_t* modified) {
  // Answers "not modified" whatever has been put before. Unlike the getters, this method accepts a
  // null pointer.
  if (modified != nullptr) *modified = 0;
  return S_OK;
}

HRESULT VhCVisualizationPPGSettings::GetVersion(std::int32_t* version) {
  if (version != nullptr) *version = 1;
  return S_OK;
}

// Answers S_OK on every path shown to the host: a missing writer, a section that cannot be opened
// and a failed write do not count as errors of the call. Only the failed write is logged.
HRESULT VhCVisualizationPPGSettings::Save(IUserDataWriter* writer) {
  if (writer == nullptr) return S_OK;
  if (FAILED(writer->OpenSection(kSection))) return S_OK;
  try {
    // Numbers are written as unsigned 32-bit values, so Load has to accept VT_UI4 as well as the
    // signed types. The first write that fails throws, and the values after it are not written.
    kt::com::Check(writer->WriteValue("MouseSensitivity",
                                      Variant(static_cast<std::uint32_t>(m_mouseSensitivity))),
                   IUserDataWriter::kIid);
    kt::com::Check(writer->WriteValue("RendererMode",
                                      Variant(static_cast<std::uint32_t>(m_rendererMode))),
                   IUserDataWriter::kIid);
    kt::com::Check(writer->WriteValue("FullscreenUseAll", Variant(static_cast<std::uint32_t>(m_useAllScreens ? 1 : 0))),
                   IUserDataWriter::kIid);
    // The list matters only while not all screens are used; otherwise it is left out of the
    // section.
    if (!m_useAllScreens) {
      kt::com::Check(writer->WriteValue("FullscreenUseScreens", Variant(m_usedScreens)),
                     IUserDataWriter::kIid);
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("saving the settings: ") + error.what());
  }
  // Placed after the catch so that the section opened above is also closed when a write failed.
  writer->CloseSection();
  return S_OK;
}

namespace {
// Has to be asked before Int32Of, whose default branch reads the value as VT_I4. Strings, booleans
// and 16-bit numbers are refused, not converted.
bool IsInteger32(const Variant& value) {
  return value.vt() == VT_I4 || value.vt() == VT_UI4 || value.vt() == VT_INT ||
         value.vt() == VT_UINT;
}
// Unsigned values above 2147483647 turn negative: 4294967295 becomes -1 and so fails the range
// checks in Load.
std::int32_t Int32Of(const Variant& value) {
  switch (value.vt()) {
    case VT_UI4:
      return static_cast<std::int32_t>(value.AsUI4());
    case VT_UINT:
      return static_cast<std::int32_t>(value.AsUInt());
    case VT_INT:
      return value.AsInt();
    default:
      return value.AsI4();
  }
}
}  // namespace

// Like Save, answers S_OK whatever happens. The mouse and renderer values go only into the members
// here, while the full-screen values are also copied to the render state.
HRESULT VhCVisualizationPPGSettings::Load(IUserDataReader* reader) {
  if (reader == nullptr) return S_OK;
  if (FAILED(reader->OpenSection(kSection))) return S_OK;
  try {
    Variant value;
    // Only S_OK counts as a value that was read. Another success code leaves the member as it was,
    // and a failure throws, which skips the values still to come.
    if (kt::com::Check(reader->ReadValue("MouseSensitivity", &value), IUserDataReader::kIid) ==
            S_OK &&
        IsInteger32(value)) {
      // The pages offer 1 to 10; another number is left out (the default stays, and is kept).
      if (Int32Of(value) >= 1 && Int32Of(value) <= 10) {
        m_mouseSensitivity = Int32Of(value);
      } else {
        kt::Log(kt::LogLevel::kWarning, "Scenorama",
                "user data Visualisation.MouseSensitivity = " + value.ToString() +
                    " is not from 1 to 10: it is left out");
      }
    }
    // Modes other than 0 and 1 are ignored without a log entry: a stored 2 leaves the current mode
    // in place.
    if (kt::com::Check(reader->ReadValue("RendererMode", &value), IUserDataReader::kIid) == S_OK &&
        IsInteger32(value) && (Int32Of(value) == 0 || Int32Of(value) == 1)) {
      m_rendererMode = Int32Of(value);
    }
    if (kt::com::Check(reader->ReadValue("FullscreenUseAll", &value), IUserDataReader::kIid) ==
            S_OK &&
        IsInteger32(value)) {
      // Only numbers above zero switch it on.
      m_useAllScreens = Int32Of(value) > 0;
      scenorama::render::GetFullscreenState().use_all_screens = m_useAllScreens;
    }
    if (kt::com::Check(reader->ReadValue("FullscreenUseScreens", &value), IUserDataReader::kIid) ==
            S_OK &&
        value.vt() == VT_BSTR) {
      // The same replacement of an empty text as in put_FullscreenUseScreens, so both ways lead to
      // at least one screen.
      m_usedScreens = value.AsBstr().empty() ? "0" : value.AsBstr();
      ApplyScreensToFullscreen(m_usedScreens);
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("loading the settings: ") + error.what());
  }
  // Runs after a caught read error too, so the section does not stay open; values read before the
  // error are kept.
  reader->CloseSection();
  return S_OK;
}

const kt::com::DispatchTable<VhCVisualizationPPGSettings>&
VhCVisualizationPPGSettings::DispatchMembers() {
  using Self = VhCVisualizationPPGSettings;
  // Makes the two dispatch functions of an integer property from its getter and setter. The member
  // pointers are captured by value because the functions live on in the static table after this
  // call has returned.
  const auto int_property = [](HRESULT (Self::*get)(std::int32_t*),
                               HRESULT (Self::*put)(std::int32_t)) {
    return std::make_pair(
        [get](Self& self, Variant* result) {
          std::int32_t value = 0;
          const HRESULT hr = (self.*get)(&value);
          if (SUCCEEDED(hr)) *result = Variant(value);
          return hr;
        },
        [put](Self& self, const Variant& value) {
          Variant number;
          // Converts first, so that any value that can become a 32-bit integer is accepted; the
          // setter is not called for the others.
          if (FAILED(value.ChangeType(VT_I4, &number))) return DISP_E_TYPEMISMATCH;
          return (self.*put)(number.AsI4());
        });
  };
  // Filled by a lambda that is called on the spot, so the table is built once and is constant
  // afterwards. The ids 1 to 4 are what clients may hold on to and must keep their meaning.
  static const kt::com::DispatchTable<Self> table = [&] {
    kt::com::DispatchTable<Self> t;
    auto sensitivity = int_property(&Self::get_MouseSensitivity, &Self::put_MouseSensitivity);
    t.Property("MouseSensitivity", 1, sensitivity.first, sensitivity.second);
    auto mode = int_property(&Self::get_RendererMode, &Self::put_RendererMode);
    t.Property("RendererMode", 2, mode.first, mode.second);
    auto use_all = int_property(&Self::get_FullscreenUseAll, &Self::put_FullscreenUseAll);
    t.Property("FullscreenUseAll", 3, use_all.first, use_all.second);
    t.Property(
        "FullscreenUseScreens", 4,
        [](Self& self, Variant* result) {
          std::string text;
          const HRESULT hr = self.get_FullscreenUseScreens(&text);
          if (SUCCEEDED(hr)) *result = Variant(text);
          return hr;
        },
        [](Self& self, const Variant& value) {
          // A number is turned into text first, so a script that passes 2 sets the list "2".
          Variant text;
          if (FAILED(value.ChangeType(VT_BSTR, &text))) return DISP_E_TYPEMISMATCH;
          return self.put_FullscreenUseScreens(text.AsBstr());
        });
    return t;
  }();
  return table;
}

// ---- Visualisation page ---------------------------------------------------------------------------

VhCVisualizationPPG::VhCVisualizationPPG()
    : kt::ui::OlePropertyPage(kTemplate, ids::str::kVisualization) {
  // The caption should come from the string resource named above; the fixed text stands in when
  // that yields nothing.
  if (GetCaption().empty()) SetCaption("Visualization");
  SetHelpInfo("Dummy", "Dummy.chm", kTemplate);
}

const kt::ui::MessageMap& VhCVisualizationPPG::GetMessageMap() const {
  // Starts from the base page's map, so the base handlers stay in force. A slider reports its
  // moves through WM_HSCROLL to its parent and not as a control notification, hence the separate
  // kind of entry.
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::OlePropertyPage::GetMessageMap())
          .On(kt::ui::WM_HSCROLL, &VhCVisualizationPPG::OnSliderScrolled)
          .Control(kt::ui::CBN_SELCHANGE, kRendererCombo, &VhCVisualizationPPG::OnRendererChanged);
  return map;
}

bool VhCVisualizationPPG::OnInitDialog() {
  kt::ui::OlePropertyPage::OnInitDialog();
  if (auto* slider = Control<kt::ui::SliderCtrl>(kSlider)) {
    slider->SetTipSide(0);  // tips above the slider
    // The same limits as the check in Load; change both together, or stored values and the slider
    // will disagree.
    slider->SetRange(1, 10, true);
  }
  ShowObjectLibraryFolders();
  return true;
}

void VhCVisualizationPPG::ShowObjectLibraryFolders() {
  // The folders come from the application's object library service (the host's library path
  // service), in the file system's form. Without the service the edits stay empty; a failing
  // service is logged and leaves them empty as well.
  std::optional<VhTObjectLibraryFolders> folders;
  try {
    // If this throws, the optional stays empty and the test after the catch ends the method, just
    // as when there is no service.
    folders = scenorama::access::GetObjectLibraryFolders();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            std::string("object library folders not available: ") + error.what());
  }
  if (!folders) return;
  const auto local = [](const std::string& stored) {
    // An empty stored path stays an empty edit and is not put through the path conversion.
    return stored.empty() ? std::string() : kt::FromStoredPath(stored).string();
  };
  SetDlgItemText(kMakerPath, local(folders->maker));
  SetDlgItemText(kCustomerPath, local(folders->customer));
}

// Works in both directions: when not saving, values go from the objects to the controls, otherwise
// from the controls to the objects. Objects without the settings interface are skipped, while any
// other failure throws. With several objects the last one read determines what the page shows, and
// saving writes the same values to all of them.
void VhCVisualizationPPG::DoDataExchange(kt::ui::DataExchange& dx) {
  auto* slider = Control<kt::ui::SliderCtrl>(kSlider);
  auto* combo = Control<kt::ui::ComboBox>(kRendererCombo);
  if (!dx.saving()) {
    // Gives the slider a text even if none of the objects has the settings interface.
    if (slider != nullptr) slider->SetWindowText(std::to_string(m_mouseSensitivity));
    for (const auto& object : GetObjects()) {
      ComPtr<IVisualizationPPGSettings> settings;
      const HRESULT hr =
          object->QueryInterface(IVisualizationPPGSettings::kIid, settings.PutVoid());
      if (hr == E_NOINTERFACE) continue;
      kt::com::Check(hr, IVisualizationPPGSettings::kIid);
      std::int32_t value = 0;
      kt::com::Check(settings->get_MouseSensitivity(&value), IVisualizationPPGSettings::kIid);
      // Kept equal to the slider's position, because OnSliderScrolled compares the two to tell a
      // real change from a repeated message.
      m_mouseSensitivity = value;
      if (slider != nullptr) {
        slider->SetPos(value);
        slider->SetWindowText(std::to_string(value));
      }
      kt::com::Check(settings->get_RendererMode(&value), IVisualizationPPGSettings::kIid);
      // The mode serves directly as the index in the list, so the entries must stay in the order
      // of the mode numbers. Saving relies on the same order when it writes the selected index
      // back.
      if (combo != nullptr) combo->SetCurSel(value);
    }
    return;
  }
  // The slider's position, however it got there (a drag, a key, a click beside the thumb, the
  // wheel).
  if (slider != nullptr) m_mouseSensitivity = slider->GetPos();
  for (const auto& object : GetObjects()) {
    ComPtr<IVisualizationPPGSettings> settings;
    const HRESULT hr = object->QueryInterface(IVisualizationPPGSettings::kIid, settings.PutVoid());
    if (hr == E_NOINTERFACE) continue;
    kt::com::Check(hr, IVisualizationPPGSettings::kIid);
    // On this component's settings object, the setter also passes the value to the application, so
    // it takes effect when the page is applied.
    kt::com::Check(settings->put_MouseSensitivity(m_mouseSensitivity),
                   IVisualizationPPGSettings::kIid);
    if (combo != nullptr) {
      kt::com::Check(settings->put_RendererMode(combo->GetCurSel()),
                     IVisualizationPPGSettings::kIid);
    }
  }
}

// WM_HSCROLL carries the handle of the scrolled control in lparam, which is how messages from
// other controls are told apart and ignored.
kt::ui::LResult VhCVisualizationPPG::OnSliderScrolled(const kt::ui::Message& msg) {
  auto* slider = Control<kt::ui::SliderCtrl>(kSlider);
  // Every move of the thumb, by any input, is the value Apply takes; the end of a move (after
  // its last position) changes nothing.
  if (slider == nullptr || static_cast<kt::ui::Handle>(msg.lparam) != slider->GetHandle() ||
      kt::ui::LoWord(msg.wparam) == kt::ui::SB_ENDSCROLL) {
    return 0;
  }
  // Several messages can arrive for one position. Moving from 5 to 6 updates the text and marks
  // the page as modified; a second message at 6 ends here.
  if (slider->GetPos() == m_mouseSensitivity) return 0;
  m_mouseSensitivity = slider->GetPos();
  slider->SetWindowText(std::to_string(m_mouseSensitivity));
  SetModifiedFlag(true);
  return 0;
}

bool VhCVisualizationPPG::OnHelp(const std::string&) {
  GetScenoramaApp().WinHelp(kTemplate);
  return true;
}

// ---- Renderer page --------------------------------------------------------------------------------

VhCRendererPropPage::VhCRendererPropPage()
    : kt::ui::OlePropertyPage(kTemplate, ids::str::kRendererPage) {
  if (GetCaption().empty()) SetCaption("Renderer");
  SetHelpInfo("Dummy", "Dummy.chm", kTemplate);
}

const kt::ui::MessageMap& VhCRendererPropPage::GetMessageMap() const {
  static const kt::ui::MessageMap map =
      kt::ui::MessageMap(&kt::ui::OlePropertyPage::GetMessageMap())
          .Command(kLogButton, &VhCRendererPropPage::OnGenerateLogFile);
  return map;
}

bool VhCRendererPropPage::OnInitDialog() {
  kt::ui::OlePropertyPage::OnInitDialog();
  std::vector<std::string> lines;
  // Without a capabilities object the lines stay empty and the tree shows only its root.
  if (VhCOsgCapabilities* probe = GetScenoramaApp().GetCapabilities()) probe->BuildReport(lines);
  FillTree(lines);
  return true;
}

void VhCRendererPropPage::FillTree(const std::vector<std::string>& lines) {
  auto* tree = Control<kt::ui::TreeCtrl>(kTree);
  if (tree == nullptr) return;
  using kt::ui::TreeItem;
  tree->DeleteAllItems();
  const TreeItem root = tree->InsertItem(ComponentString(ids::str::kSystemOpenGlInformation));
  // Rows go below the current caption; the other two remember the parents for nested captions. All
  // start at the root, so a caption that arrives before its group hangs directly from the root.
  TreeItem current = root;
  TreeItem driver = root;
  TreeItem implementation = root;
  // Captions go below the caption they belong to (an unknown caption is left out, its rows stay
  // under the previous one); rows below the latest caption.
  VhCOsgCapabilities::VisitReportLines(lines, [&](const std::string& line, bool caption) {
    if (!caption) {
      tree->Expand(tree->InsertItem(line, current), kt::ui::TVE_EXPAND);
      return;
    }
    // Captions are recognised by their exact text, so rewording one in the report also means
    // changing it here, or it will be left out of the tree.
    TreeItem parent = 0;
    if (line == "Video Memory Information" || line == "OpenGL Driver Capabilities") {
      parent = root;
    } else if (line == "Implementation-specific" || line == "Extension-specific" ||
               line == "OpenGL Extensions") {
      parent = driver;
    } else if (line == "Frame buffer properties" || line == "Maximum stack depths" ||
               line == "Diverse limitations") {
      parent = implementation;
    } else {
      return;
    }
    // For example, "OpenGL Driver Capabilities" goes below the root and becomes the driver parent,
    // "Implementation-specific" goes below that, and "Maximum stack depths" ends up one level
    // deeper with its rows beneath it.
    current = tree->InsertItem(line, parent);
    tree->Expand(current, kt::ui::TVE_EXPAND);
    if (line == "OpenGL Driver Capabilities") driver = current;
    if (line == "Implementation-specific") implementation = current;
  });
  // Expanded at the end, when the children are in place; an item has nothing to unfold at the
  // moment it is inserted.
  tree->Expand(implementation, kt::ui::TVE_EXPAND);
  tree->Expand(root, kt::ui::TVE_EXPAND);
}

// Gives the configured log path with its placeholder filled in. Without the settings service or
// its path settings the result is empty; without the folder service the path comes back with the
// placeholder still in it. A failing call throws and is caught in OnGenerateLogFile.
std::string VhCRendererPropPage::LogFilePath() {
  std::string path;
  auto service = kt::host::GetService<IDataPointBufferSettingsService>(
      kt::host::SID_DataPointBufferSettingsService);
  if (!service) return path;
  ComPtr<ILogPathSettings> settings;
  kt::com::Check(service->GetLogPathSettings(settings.Put()),
                 IDataPointBufferSettingsService::kIid);
  if (!settings) return path;
  kt::com::Check(settings->get_LogPath(&path), ILogPathSettings::kIid);
  auto folders = kt::host::GetService<IHostFolders>(kt::host::SID_HostFolders);
  if (!folders) return path;
  std::string global;
  kt::com::Check(folders->get_CommonGlobalSettingsFolder(&global), IHostFolders::kIid);
  const std::string placeholder = "{COMMONGLOBALSETTINGSPATH}";
  // The search goes on behind the inserted folder, so a folder name that contains the placeholder
  // itself cannot cause an endless loop. With the folder "/g", "{COMMONGLOBALSETTINGSPATH}/a.log"
  // becomes "/g/a.log" and the next search starts at position 2.
  for (std::size_t at = path.find(placeholder); at != std::string::npos;
       at = path.find(placeholder, at + global.size())) {
    path.replace(at, placeholder.size(), global);
  }
  return path;
}

void VhCRendererPropPage::OnGenerateLogFile() {
  try {
    const std::string path = LogFilePath();
    VhCOsgCapabilities* probe = GetScenoramaApp().GetCapabilities();
    // Information 416 tells where the report went; it only follows a written file (error 419
    // names the path that could not be written).
    if (!path.empty() && probe != nullptr && probe->WriteReportFile(path)) {
      GetScenoramaMessageHandler()->DisplayInfo(416, path, "");
    } else {
      // Also reached when there is no path or no capabilities object; in the first case the
      // message carries an empty path.
      GetScenoramaMessageHandler()->DisplayError(419, path, "");
    }
  } catch (const kt::com::ComError& error) {
    // A COM failure while finding the path is only logged; neither of the two messages appears.
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("graphics log file: ") + error.what());
  }
}

bool VhCRendererPropPage::OnHelp(const std::string&) {
  GetScenoramaApp().WinHelp(kTemplate);
  return true;
}

// ---- Classes ----------------------------------------------------------------------------------------

namespace {
// Shared by the three page creators, which differ only in the page class. The out pointer is
// cleared before anything can fail, so the caller finds null after a refused aggregation or a
// failed creation.
template <class Page>
HRESULT CreatePage(IUnknown* outer, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // The COM wrapper is given a function that makes the dialog page, not the page itself. The
  // reference held here ends on return, and the caller keeps the one from QueryInterface.
  auto page = kt::ui::ComPropertyPage::Create(
      []() -> std::unique_ptr<kt::ui::OlePropertyPage> { return std::make_unique<Page>(); });
  if (!page) return E_OUTOFMEMORY;
  return page->QueryInterface(iid, out);
}
}  // namespace

HRESULT CreateVisualizationPage(IUnknown* outer, const IID& iid, void** out) {
  return CreatePage<VhCVisualizationPPG>(outer, iid, out);
}

HRESULT CreateRendererPage(IUnknown* outer, const IID& iid, void** out) {
  return CreatePage<VhCRendererPropPage>(outer, iid, out);
}

namespace {

// The settings interface as the full-screen page reads and writes it; a failing call raises its
// COM error (the page site's boundary reports it).
class FullscreenSettings final : public scenorama::render::FullscreenSettingsObject {
 public:
  explicit FullscreenSettings(ComPtr<IVisualizationPPGSettings> settings)
      : settings_(std::move(settings)) {}
  // The optional is always filled here, since a failing call throws instead of giving an empty
  // answer; the same holds for the screen list.
  std::optional<bool> GetUseAll() override {
    std::int32_t value = 0;
    kt::com::Check(settings_->get_FullscreenUseAll(&value), IVisualizationPPGSettings::kIid);
    return value != 0;
  }
  std::optional<std::string> GetUseScreens() override {
    std::string text;
    kt::com::Check(settings_->get_FullscreenUseScreens(&text), IVisualizationPPGSettings::kIid);
    return text;
  }
  void PutUseAll(bool use_all) override {
    kt::com::Check(settings_->put_FullscreenUseAll(use_all ? 1 : 0),
                   IVisualizationPPGSettings::kIid);
  }
  void PutUseScreens(const std::string& screens) override {
    kt::com::Check(settings_->put_FullscreenUseScreens(screens), IVisualizationPPGSettings::kIid);
  }

 private:
  // Holds a reference of its own, so the settings object lives at least as long as this adapter.
  ComPtr<IVisualizationPPGSettings> settings_;
};

// Null means that there is no object or that it is not a settings object. Any other failure of the
// query throws, so it is not mistaken for a missing interface.
std::unique_ptr<scenorama::render::FullscreenSettingsObject> QueryFullscreenSettings(
    IUnknown* object) {
  if (object == nullptr) return nullptr;
  ComPtr<IVisualizationPPGSettings> settings;
  const HRESULT hr = object->QueryInterface(IVisualizationPPGSettings::kIid, settings.PutVoid());
  if (hr == E_NOINTERFACE) return nullptr;
  kt::com::Check(hr, IVisualizationPPGSettings::kIid);
  return std::make_unique<FullscreenSettings>(std::move(settings));
}

// The page with the component's help.
class FullscreenConfigPage final : public VhCFullscreenConfig {
 public:
  bool OnHelp(const std::string&) override {
    GetScenoramaApp().WinHelp(kTemplate);
    return true;
  }
};

}  // namespace

HRESULT CreateFullscreenConfigPage(IUnknown* outer, const IID& iid, void** out) {
  // Installed before the page is created, so the page can find its settings from the start.
  // Repeating this for each page sets the same function again and changes nothing. The page's base
  // works only with the adapter type, which keeps the COM settings interface on this side.
  scenorama::render::SetFullscreenSettingsQuery(&QueryFullscreenSettings);
  return CreatePage<FullscreenConfigPage>(outer, iid, out);
}
