// What the component's property dialogs share on top of the tab-page framework: help (a help
// button and the help key, WM_HELP, which the pages pass on to their dialog), the redraw when a
// page is shown, the numeric edits of the in-house controls with their set-up, validation and
// error handling, and the colour wells' notification record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/controls.h"
#include "scenorama/ids.h"
#include "scenorama/ui/dialogs/tab_page_manager.h"

namespace scenorama::ui::dialogs {

// The colour of a colour-well notification (message 1066: wparam the control id, lparam the
// well's record, whose fourth word is 0x00BBGGRR); nullopt without a record.
struct WellColor {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
};
std::optional<WellColor> ColorOfWellRecord(kt::ui::LParam lparam);

}  // namespace scenorama::ui::dialogs

class VhCContextMenuItem;

// A tab-page property dialog of the component: help topic and help button, redraw on page
// changes, the modeless dialog's OK and Close, and the navigator item that opened it.
class VhCTabPropertyDialog : public VhCAbstractTabPageManager {
 public:
  struct Ids {
    std::uint32_t template_id;
    std::uint32_t tab_control;
    std::uint32_t apply_command;
    std::uint32_t page_area;
    std::uint32_t help_command;
  };
  // The ids of the component's tab-page dialogs (all controls of the dialog's own template; the
  // close command is always 2, IDCANCEL, so the close box reaches the close path too).
  static constexpr Ids kAtmospherics{
      scenorama::ids::dlg::kAtmosphericsProperties, scenorama::ids::ctl::kAtmosphericsTabs,
      scenorama::ids::ctl::kAtmosphericsApply, scenorama::ids::ctl::kAtmosphericsPageArea,
      scenorama::ids::ctl::kAtmosphericsHelp};
  static constexpr Ids kBody{scenorama::ids::dlg::kBodyProperties, scenorama::ids::ctl::kBodyTabs,
                             scenorama::ids::ctl::kBodyApply, scenorama::ids::ctl::kBodyPageArea,
                             scenorama::ids::ctl::kHelpButton};
  static constexpr Ids kObserver{
      scenorama::ids::dlg::kObserverProperties, scenorama::ids::ctl::kPropertyTabs,
      scenorama::ids::ctl::kPropertyApply, scenorama::ids::ctl::kPropertyPageArea,
      scenorama::ids::ctl::kHelpButton};
  static constexpr Ids kView{scenorama::ids::dlg::kViewProperties,
                             scenorama::ids::ctl::kPropertyTabs, scenorama::ids::ctl::kViewApply,
                             scenorama::ids::ctl::kPropertyPageArea,
                             scenorama::ids::ctl::kHelpButton};
  static constexpr Ids kInstrument{
      scenorama::ids::dlg::kInstrumentProperties, scenorama::ids::ctl::kPropertyTabs,
      scenorama::ids::ctl::kPropertyApply, scenorama::ids::ctl::kPropertyPageArea,
      scenorama::ids::ctl::kHelpButton};

  VhCTabPropertyDialog(const Ids& ids, kt::ui::Window* parent);

  // The navigator item whose properties the dialog shows (null: none). A dialog that the item
  // deletes tells it when its window is gone (TellItemClosed).
  void SetContextMenuItem(VhCContextMenuItem* item) { m_item = item; }

  // The help of the dialog's topic (its template id) through the application's help display.
  void ShowHelp();
  // The dialog is redrawn at once.
  void OnPageShown(std::uint32_t key, bool shown) override;
  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) override;
  // OK: when CanApply and Apply agree, the dialog ends with IDOK and its window goes; else it
  // stays open. A dialog with more to do on OK overrides it.
  void OnOK() override;
  // The last step of Close: the dialog ends with IDCANCEL and its window goes. The owner may
  // release the dialog as soon as the window is gone, so nothing touches the dialog afterwards.
  void OnCancel() override;
  const kt::ui::MessageMap& GetMessageMap() const override;

 protected:
  // The item hears that its dialog is closed and is forgotten; the item deletes the dialog, so
  // this is the last thing the dialog does (the end of its PostNcDestroy).
  void TellItemClosed();
  // For the destructor of a dialog with an item: the window goes without telling the item.
  void DestroyWindowWithoutItem();

 private:
  kt::ui::LResult OnHelp(const kt::ui::Message& msg);
  std::uint32_t m_helpCommand;
  VhCContextMenuItem* m_item = nullptr;
};

// A page with numeric edits (the in-house VHCDoubleEdit over the template's edits): each edit is
// set up with error handling for the page, its range, display format and fixed step (automatic
// steps off, spin acceleration on); the page switches the error handling off when its window is
// destroyed. By default Revert and Apply have nothing to do on the page (a page that shows
// something again on Revert, or acts on Apply, says so).
class VhCNumericEditPage : public VhCAbstractPage {
 public:
  using VhCAbstractPage::VhCAbstractPage;

  void OnRevert() override {}
  void OnApplied() override {}

  const kt::ui::MessageMap& GetMessageMap() const override;

 protected:
  // Takes the template's edit `id` into `edit` and sets it up (once per window).
  bool SetUpNumericEdit(std::uint32_t id, kt::ui::VHCDoubleEdit& edit, double min, double max,
                        const char* format, double step);
  // True when none of the edits reports an error, asked in order (the first one that does shows
  // its message and ends the check).
  static bool EditsValid(std::initializer_list<kt::ui::VHCDoubleEdit*> edits);
  // The edit's value when it is a number within its bounds; nullopt otherwise (no message: the
  // edit reports it when the page is validated), so an invalid text never reaches the object.
  static std::optional<double> ValidValue(kt::ui::VHCDoubleEdit& edit);
  // Shows a value without the change handlers reacting (they check IsUpdating).
  void ShowValue(kt::ui::VHCDoubleEdit& edit, double value);
  bool IsUpdating() const { return m_updating; }
  void SetUpdating(bool updating) { m_updating = updating; }

 private:
  kt::ui::LResult OnDestroy(const kt::ui::Message& msg);
  std::vector<kt::ui::VHCDoubleEdit*> m_edits;
  bool m_updating = false;
};
