// Dialogs (modal and modeless), their templates, data exchange, and property sheets and pages.
//
// A dialog is built from a template: a caption, a size and controls (id, class, text, style,
// rectangle). Templates come from the resource library (see resources.h, by template id) or are
// built in code (DialogLayout). A modal dialog runs DoModal: the responder (responder.h) drives it
// (a test fills controls and presses buttons) or the dialog ends itself (EndDialog from a
// handler or a timer); a modeless dialog is created with Create and lives until DestroyWindow.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

class Button;
class ComboBox;
class Edit;
class ListBox;

// Dialog styles.
constexpr std::uint32_t DS_MODALFRAME = 0x0080;
constexpr std::uint32_t DS_CONTROL = 0x0400;
constexpr std::uint32_t DS_CENTER = 0x0800;

// One control of a dialog template, in pixels.
struct ControlLayout {
  std::int32_t id = -1;
  std::string class_name;  // "Button", "Edit", "SysTreeView32", ...
  std::string text;
  std::uint32_t style = WS_CHILD | WS_VISIBLE;
  std::uint32_t ex_style = 0;
  Rect rect;
};

// A dialog template in pixels. Combo and list box strings of the template's init data are
// listed per control.
struct DialogLayout {
  std::uint32_t id = 0;
  std::string caption;
  std::uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  std::uint32_t ex_style = 0;
  Rect rect{0, 0, 300, 200};
  std::vector<ControlLayout> controls;  // in tab order
  struct InitString {
    std::int32_t control_id;
    std::string text;
  };
  std::vector<InitString> init_strings;

  // Builder helpers for code-built templates.
  DialogLayout& Add(std::int32_t id, const std::string& class_name, const std::string& text,
                    std::uint32_t style, const Rect& rect, std::uint32_t ex_style = 0);
  const ControlLayout* Find(std::int32_t id) const;
};

// Finds a template by id: the one registered in code (RegisterDialogLayout), else the resource
// source's (resources.h). nullopt when neither has it.
std::optional<DialogLayout> FindDialogLayout(std::uint32_t template_id);
void RegisterDialogLayout(const DialogLayout& layout);
void ClearRegisteredDialogLayouts();

// Direction and state of a data exchange between a dialog's members and its controls.
class DataExchange {
 public:
  DataExchange(class Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  bool saving() const { return save_; }
  class Dialog& dialog() {
    return dialog_;
  }
  // A failed exchange: the control gets the focus, the user is told (through the responder)
  // and UpdateData returns false.
  void Fail(std::uint32_t control_id, const std::string& message);
  bool failed() const { return failed_; }

 private:
  class Dialog& dialog_;
  bool save_;
  bool failed_ = false;
};

// Exchange helpers: the control's text / check / selection <-> the member. Numbers are read
// and written locale-independently; a malformed number fails the exchange with a message.
void DdxText(DataExchange& dx, std::uint32_t id, std::string& value);
void DdxText(DataExchange& dx, std::uint32_t id, int& value);
void DdxText(DataExchange& dx, std::uint32_t id, std::uint32_t& value);
void DdxText(DataExchange& dx, std::uint32_t id, double& value, const char* format = "%g");
void DdxCheck(DataExchange& dx, std::uint32_t id, int& value);
// The index of the checked radio button of the group that starts at `first_id` (-1: none).
void DdxRadio(DataExchange& dx, std::uint32_t first_id, int& value);
void DdxCBIndex(DataExchange& dx, std::uint32_t id, int& index);
void DdxCBString(DataExchange& dx, std::uint32_t id, std::string& value);
void DdxLBIndex(DataExchange& dx, std::uint32_t id, int& index);
void DdxSlider(DataExchange& dx, std::uint32_t id, int& position);
// Range checks (only when saving): fail with a message when out of range.
void DdvMinMax(DataExchange& dx, std::uint32_t id, int value, int min, int max);
void DdvMinMax(DataExchange& dx, std::uint32_t id, double value, double min, double max);

class Dialog : public Window {
 public:
  // template_id 0: a template must be given with SetTemplate before creation.
  explicit Dialog(std::uint32_t template_id = 0, Window* parent = nullptr);
  ~Dialog() override;

  std::uint32_t GetTemplateId() const { return template_id_; }
  void SetTemplate(const DialogLayout& layout);
  void SetParentWindow(Window* parent) { parent_window_ = parent; }

  // Modal run: creates the window, initialises it, lets the responder drive it and pumps
  // messages (timers included, waiting through the clock) until EndDialog. Returns the result
  // given to EndDialog, or -1 when the window could not be created.
  std::int64_t DoModal();
  // Modeless creation (a template id of 0 uses the current template). The window is shown
  // when the template has WS_VISIBLE. False when the template is missing or creation failed.
  bool CreateModeless(std::uint32_t template_id = 0, Window* parent = nullptr);
  bool IsModal() const { return modal_; }
  // Ends a modal run with the result (the window is hidden); for a modeless dialog it only
  // hides the window and stores the result.
  void EndDialog(std::int64_t result);
  bool IsEnded() const { return ended_; }
  std::int64_t GetResult() const { return result_; }

  // Overridables.
  virtual bool OnInitDialog();
  virtual void OnOK();      // UpdateData(true), then EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  virtual void DoDataExchange(DataExchange& dx);
  bool UpdateData(bool save = true);

  // Controls. Every control of the template exists as a window; typed access casts it
  // (nullptr when the id is missing or of another kind).
  template <class T>
  T* Control(std::uint32_t id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }
  // Replaces the template's control `id` with the given object (a member of the dialog, of the
  // same kind or a subclass): it takes over the handle, rectangle, style and text. False when
  // there is no such control or the object already has a window.
  bool SubclassDlgItem(std::uint32_t id, Window& object);
  // Declares a member object for a control before the window is created: the template's
  // control is then created into that object.
  void BindControl(std::uint32_t id, Window& object);

  std::string GetDlgItemText(std::uint32_t id) const;
  void SetDlgItemText(std::uint32_t id, const std::string& text);
  std::optional<int> GetDlgItemInt(std::uint32_t id) const;
  void SetDlgItemInt(std::uint32_t id, int value);
  int IsDlgButtonChecked(std::uint32_t id) const;
  void CheckDlgButton(std::uint32_t id, int check);
  void CheckRadioButton(std::uint32_t first_id, std::uint32_t last_id, std::uint32_t check_id);
  // The id of the default push button: the one set with SetDefaultButtonId, else the template's
  // BS_DEFPUSHBUTTON, else IDOK. 0 means none (Enter then does nothing).
  std::uint32_t GetDefaultButtonId() const;
  void SetDefaultButtonId(std::uint32_t id) { default_button_ = id; }

  // What a user does: click a button (enabled and visible), as a test drives a dialog.
  // Returns false when there is no such enabled button.
  bool PressButton(std::uint32_t id);

  // Escape -> IDCANCEL; Enter -> the default button (or the focused push button), unless the
  // focused control is a multi-line edit that wants Return.
  bool PreTranslateMessage(Message& msg) override;
  const MessageMap& GetMessageMap() const override;
  LResult WindowProc(const Message& msg) override;
  // The client background (the button face); the controls draw themselves over it.
  void PaintClient(Canvas& canvas) override;

 protected:
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  // Creates the window and the template's controls; sends WM_INITDIALOG.
  bool CreateFromTemplate(Handle parent, bool child);

 private:
  std::uint32_t template_id_;
  Window* parent_window_;
  std::optional<DialogLayout> layout_;
  std::vector<std::pair<std::uint32_t, Window*>> bound_;
  std::optional<std::uint32_t> default_button_;
  bool modal_ = false;
  bool ended_ = false;
  std::int64_t result_ = 0;
};

// ---- Property sheets and pages ----------------------------------------------------------

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(std::uint32_t template_id = 0, std::uint32_t caption_string_id = 0);

  const std::string& GetCaption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }
  std::uint32_t GetCaptionStringId() const { return caption_string_id_; }
  PropertySheet* GetSheet() const { return sheet_; }

  // Modified state: enables the sheet's Apply.
  void SetModified(bool modified = true);
  bool IsModified() const { return modified_; }

  // Overridables (sheet protocol).
  virtual bool OnSetActive();   // true: may be shown
  virtual bool OnKillActive();  // false: the page stays (its values are invalid)
  virtual bool OnApply();       // default: OnOK(); clears the modified flag; true
  void OnOK() override {}       // the sheet's OK/Apply for this page
  void OnCancel() override {}   // the sheet's Cancel for this page
  virtual bool OnQueryCancel() { return true; }
  virtual void OnReset() {}
  // Wizard buttons: return 0 to go on, -1 to stay, or a template id to jump to.
  virtual std::int64_t OnWizardNext() { return 0; }
  virtual std::int64_t OnWizardBack() { return 0; }
  virtual bool OnWizardFinish() { return true; }
  // Enter and Escape in a page belong to its sheet.
  bool PreTranslateMessage(Message&) override { return false; }

 private:
  friend class PropertySheet;
  std::string caption_;
  std::uint32_t caption_string_id_;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
  bool created_ = false;
};

// Property sheet flags.
constexpr std::uint32_t PSH_NOAPPLYNOW = 0x0080;
constexpr std::uint32_t PSH_HASHELP = 0x0200;

// The application's help (installed by the host; none by default): shows the help topic for a
// window. A sheet's Help on a page without a help handler of its own asks it for the page's
// template id, the topic of the page's window.
using ApplicationHelp = std::function<void(std::uint32_t topic, Handle window)>;
void SetApplicationHelp(ApplicationHelp help);
// Shows the topic through the application's help; false when none is installed.
bool ShowApplicationHelp(std::uint32_t topic, Handle window);

// A tabbed sheet of pages with OK, Cancel and Apply, or a wizard with Back, Next and Finish.
// Pages are created when first activated. The sheet's own window holds the pages as children.
class PropertySheet : public Dialog {
 public:
  explicit PropertySheet(const std::string& caption = {}, Window* parent = nullptr);

  void AddPage(PropertyPage* page);  // not owned
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  PropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Activates a page: the active page must accept OnKillActive, the new one OnSetActive.
  bool SetActivePage(int index);
  void SetWizardMode(bool on = true) { wizard_ = on; }
  // PSH_NOAPPLYNOW hides Apply, PSH_HASHELP shows a Help button (IDHELP), which asks the
  // active page for help (WM_COMMANDHELP); a page that gives none of its own gets the
  // application's help for its template (SetApplicationHelp).
  void SetFlags(std::uint32_t flags) { flags_ = flags; }
  std::uint32_t GetFlags() const { return flags_; }
  // The page shown first (an index out of range: the first page).
  void SetStartPage(int index) { start_page_ = index; }
  int GetStartPage() const { return start_page_; }
  bool IsWizardMode() const { return wizard_; }
  const std::string& GetCaption() const { return caption_; }
  // Apply is enabled while a page is modified.
  bool IsApplyEnabled() const;

  // The sheet buttons: IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP, ID_WIZBACK, ID_WIZNEXT,
  // ID_WIZFINISH.
  // Returns whether the action went through (OK refused by a page returns false).
  bool PressSheetButton(std::uint32_t id);
  // Runs every created page's OnApply after the active page accepted OnKillActive.
  bool Apply();
  // The id of the sheet's tab control.
  static constexpr std::uint32_t kTabId = 0x3020;

  bool OnInitDialog() override;
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, HandlerInfo* info) override;

 private:
  bool EnsureCreated(PropertyPage* page);
  bool Activate(int index, bool check_kill);
  // The area of the pages (the tab control's display area; a wizard's whole page area).
  Rect GetPageArea() const;
  // Places the page in the page area; the sheet grows to a page larger than the area.
  void FitPage(PropertyPage& page);
  std::string caption_;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int start_page_ = 0;
  std::uint32_t flags_ = 0;
  bool wizard_ = false;
};

}  // namespace kt::ui
