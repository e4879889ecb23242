// The visualisation settings (mouse sensitivity, renderer mode, the full-screen screens): a COM
// object the host keeps in its user data (section "Visualisation") and edits in its options
// dialog through the pages the object names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/dispatch.h"
#include "kt/com/object.h"
#include "kt/host/interfaces.h"
#include "kt/ui/com_pages.h"
#include "scenorama/ids.h"

inline constexpr CLSID CLSID_VisualizationPPGSettings =
    kt::com::MakeGuid("{F1C002BB-7AA1-4531-A987-F39728E2E080}");
inline constexpr CLSID CLSID_VisualizationPPG =
    kt::com::MakeGuid("{29288220-DB0A-443C-87B7-E1DB92623E7B}");
inline constexpr CLSID CLSID_RendererPropPage =
    kt::com::MakeGuid("{80A11E6D-B4DC-480E-900A-3F2F2788ABDC}");
// The third page, "Single Fullscreen", is CLSID_FullscreenConfigPPG of the rendering core
// (scenorama/render/fullscreen_config.h), served over IVisualizationPPGSettings.

struct IVisualizationPPGSettings : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{0E307B50-BE26-402F-8030-06D65BC1A624}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_MouseSensitivity(std::int32_t* value) = 0;
  virtual HRESULT put_MouseSensitivity(std::int32_t value) = 0;
  virtual HRESULT get_RendererMode(std::int32_t* value) = 0;
  virtual HRESULT put_RendererMode(std::int32_t value) = 0;
  virtual HRESULT get_FullscreenUseAll(std::int32_t* value) = 0;
  virtual HRESULT put_FullscreenUseAll(std::int32_t value) = 0;
  virtual HRESULT get_FullscreenUseScreens(BSTR* value) = 0;
  virtual HRESULT put_FullscreenUseScreens(const BSTR& value) = 0;
};

// The screen numbers of a "1,3" text: pieces split at ',', empty pieces skipped, a piece that is
// not a number counts 0.
std::vector<int> ParseScreenList(const std::string& text);

class VhCVisualizationPPGSettings final
    : public kt::com::Object<VhCVisualizationPPGSettings, IVisualizationPPGSettings,
                             ISpecifyPropertyPages, IVHUserDataInternal> {
 public:
  HRESULT get_MouseSensitivity(std::int32_t* value) override;
  HRESULT put_MouseSensitivity(std::int32_t value) override;
  HRESULT get_RendererMode(std::int32_t* value) override;
  HRESULT put_RendererMode(std::int32_t value) override;
  HRESULT get_FullscreenUseAll(std::int32_t* value) override;
  HRESULT put_FullscreenUseAll(std::int32_t value) override;
  HRESULT get_FullscreenUseScreens(BSTR* value) override;
  HRESULT put_FullscreenUseScreens(const BSTR& value) override;

  HRESULT GetPages(std::vector<CLSID>* pages) override;

  HRESULT IsModified(std::int32_t* modified) override;
  HRESULT InitNew() override { return S_OK; }
  HRESULT Save(IUserDataWriter* writer) override;
  HRESULT Load(IUserDataReader* reader) override;
  HRESULT GetVersion(std::int32_t* version) override;
  HRESULT OnUserDataChanged() override { return S_OK; }

  static const kt::com::DispatchTable<VhCVisualizationPPGSettings>& DispatchMembers();

 private:
  std::int32_t m_rendererMode = 0;
  std::int32_t m_mouseSensitivity = 5;
  bool m_useAllScreens = true;
  std::string m_usedScreens = "0";
};

// The visualisation page (mouse sensitivity, renderer mode, object-library folders).
class VhCVisualizationPPG : public kt::ui::OlePropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kVisualizationPage;
  enum ControlId : std::uint32_t {
    kSlider = scenorama::ids::ctl::kVisualizationSlider,
    kRendererCombo = scenorama::ids::ctl::kVisualizationRendererList,
    kMakerPath = scenorama::ids::ctl::kVisualizationMakerPath,
    kCustomerPath = scenorama::ids::ctl::kVisualizationCustomerPath
  };
  VhCVisualizationPPG();
  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange& dx) override;
  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnHelp(const std::string& folder) override;
  std::int32_t GetHeldSensitivity() const { return m_mouseSensitivity; }

 private:
  // Edits kMakerPath and kCustomerPath: the maker's and the customer's object library folders.
  void ShowObjectLibraryFolders();
  // WM_HSCROLL from the slider: its new position is the sensitivity Apply takes.
  kt::ui::LResult OnSliderScrolled(const kt::ui::Message& msg);
  void OnRendererChanged() { SetModifiedFlag(true); }
  std::int32_t m_mouseSensitivity = 5;
};

// The renderer page: the graphics capability report as a tree, and the log file.
class VhCRendererPropPage : public kt::ui::OlePropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kRendererInformationPage;
  enum ControlId : std::uint32_t {
    kTree = scenorama::ids::ctl::kRendererInformationTree,
    kLogButton = scenorama::ids::ctl::kRendererLogButton
  };
  VhCRendererPropPage();
  bool OnInitDialog() override;
  void DoDataExchange(kt::ui::DataExchange&) override {}
  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnHelp(const std::string& folder) override;
  // Fills the tree from report lines (a "\r\n" line is a separator, the next line a caption).
  void FillTree(const std::vector<std::string>& lines);
  void OnGenerateLogFile();
  // The log file path: the log-path setting with "{COMMONGLOBALSETTINGSPATH}" replaced.
  static std::string LogFilePath();
};

HRESULT CreateVisualizationPage(IUnknown* outer, const IID& iid, void** out);
HRESULT CreateRendererPage(IUnknown* outer, const IID& iid, void** out);
// The full-screen page: it serves every page object that offers IVisualizationPPGSettings.
HRESULT CreateFullscreenConfigPage(IUnknown* outer, const IID& iid, void** out);
