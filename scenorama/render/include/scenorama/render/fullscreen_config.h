// The property page "Single Fullscreen" of the visualisation settings: all screens, or an ordered
// list of screens (left to right) for full-screen mode, and a 5-second test of the choice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/guid.h"
#include "kt/ui/com_pages.h"
#include "kt/ui/dialog.h"
#include "scenorama/access/gdiplus_button.h"
#include "scenorama/ids.h"

namespace scenorama::render {

// The settings object as the page reads and writes it (the visualisation settings'
// "FullscreenUseAll" and "FullscreenUseScreens").
class FullscreenSettingsObject {
 public:
  virtual ~FullscreenSettingsObject() = default;
  virtual std::optional<bool> GetUseAll() = 0;
  virtual std::optional<std::string> GetUseScreens() = 0;
  virtual void PutUseAll(bool use_all) = 0;
  virtual void PutUseScreens(const std::string& screens) = 0;
};

// The settings of one of the page's objects: null when the object does not offer the settings
// interface; a failing query raises its COM error. The component that defines the interface
// installs it (without one, the page serves no object).
using FullscreenSettingsQuery =
    std::function<std::unique_ptr<FullscreenSettingsObject>(IUnknown* object)>;
void SetFullscreenSettingsQuery(FullscreenSettingsQuery query);

// "1,,3," -> 1, 3 (empty parts skipped, each part read as an integer).
std::vector<int> ParseScreenList(const std::string& text);
// 2, 0 -> "2,0".
std::string FormatScreenList(const std::vector<int>& screens);

}  // namespace scenorama::render

inline constexpr CLSID CLSID_FullscreenConfigPPG =
    kt::com::MakeGuid("{3D924F48-4E19-4DE6-AD46-7828B2EA90E6}");

// The COM property page "Single Fullscreen" (CLSID_FullscreenConfigPPG): it edits the page
// objects that offer the settings (through the installed query).
class VhCFullscreenConfig : public kt::ui::OlePropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = scenorama::ids::dlg::kFullScreenPage;
  static constexpr std::uint32_t kCaption = scenorama::ids::str::kSingleFullscreen;
  VhCFullscreenConfig();

  // Data exchange with one settings object.
  void LoadFrom(scenorama::render::FullscreenSettingsObject& settings);
  void SaveTo(scenorama::render::FullscreenSettingsObject& settings);
  // Loads from (saves into) every page object that offers the settings.
  void DoDataExchange(kt::ui::DataExchange& dx) override;

  const kt::ui::MessageMap& GetMessageMap() const override;
  bool OnInitDialog() override;

  bool m_useAll = false;
  std::vector<int> m_usedScreens;

  // The image buttons: add, remove, up and down.
  VhCGDIPlusButton& GetAddButton() { return m_add; }
  VhCGDIPlusButton& GetRemoveButton() { return m_remove; }
  VhCGDIPlusButton& GetUpButton() { return m_up; }
  VhCGDIPlusButton& GetDownButton() { return m_down; }

 private:
  // The four image buttons take their PNG images (50003 add, 50002 remove, 50000 up, 50001 down).
  void LoadButtonImages();
  VhCGDIPlusButton m_add;
  VhCGDIPlusButton m_remove;
  VhCGDIPlusButton m_up;
  VhCGDIPlusButton m_down;
  void OnUseAll();
  void OnAdd();
  void OnRemove();
  void OnUp();
  void OnDown();
  void OnTest();
  void EnableControls();
  void FillLists();
  // The check box, the lists and the enabling from the members (an empty list gets screen 0).
  void ShowChoice();
  void Move(int step);
};
