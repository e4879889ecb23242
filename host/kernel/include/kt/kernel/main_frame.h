// What the host's main window holds: its menu bar, the toolbar built from the components'
// command groups and toolbar resources, the docked panes (the components' panes and the host's
// property grid) with their captions, the document area that holds the document frames, and the
// status bar with the host's application variables and the run state. The main window lays them
// out (HostFrame::RecalcLayout); pane visibility and dock sizes are kept per user in the file
// "main-frame.ini" of the user settings folder.
//
// Layout of the main window's client area (pixels):
//   menu bar        0 .. kMenuBarHeight
//   toolbar         below it, kToolBarHeight high
//   status bar      the last kStatusBarHeight rows
//   left dock       the navigator and the property grid, stacked, each under a caption strip
//   right dock      every other pane (Motion Player, Data Stream Selector, Motion Diagnostics)
//   document area   the rest; every document frame fills it
// A dock is as wide as the user left it (a drag on the gap beside it), at most a third of the
// window, but at least as wide as its widest pane was made (its controls' layout) while the
// document area keeps kMinDocumentWidth; a dock without a visible pane takes no room.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/canvas.h"
#include "kt/ui/controls.h"
#include "kt/ui/menu.h"
#include "kt/ui/window.h"

struct IModelAttribute;

namespace kt::kernel {

// Window classes of the main window's parts.
inline constexpr const char* kHostMenuBarClass = "MenuBar";
inline constexpr const char* kHostToolBarClass = "ToolbarWindow32";
inline constexpr const char* kHostStatusBarClass = "msctls_statusbar32";
inline constexpr const char* kPropertyGridClass = "KinetraPropertyGrid";

// Geometry.
inline constexpr int kToolBarHeight = 30;
inline constexpr int kToolButtonSize = 24;
inline constexpr int kToolDropDownWidth = 12;
// A drop-down without an icon (the data sources) shows its current entry in a field this wide.
inline constexpr int kToolDropDownTextWidth = 150;
inline constexpr int kStatusBarHeight = 22;
inline constexpr int kPaneCaptionHeight = 20;
inline constexpr int kDockGap = 5;
inline constexpr int kMinDockWidth = 120;
// The least width the document area keeps when a dock widens for its panes.
inline constexpr int kMinDocumentWidth = 200;
inline constexpr int kDefaultLeftDockWidth = 260;
inline constexpr int kDefaultRightDockWidth = 420;
// The main window's first size: a document area of 800 x 600 beside the left dock.
inline constexpr int kDefaultDocumentWidth = 800;
inline constexpr int kDefaultDocumentHeight = 600;
inline constexpr int kDefaultMainWidth = kDefaultLeftDockWidth + kDockGap + kDefaultDocumentWidth;
inline constexpr int kDefaultMainHeight =
    kt::ui::kMenuBarHeight + kToolBarHeight + kDefaultDocumentHeight + kStatusBarHeight;

// The host's own commands (File menu, the panes of the Window menu).
inline constexpr std::uint32_t kCommandNewProject = 57600;     // ID_FILE_NEW
inline constexpr std::uint32_t kCommandOpenScene = 57601;      // ID_FILE_OPEN
inline constexpr std::uint32_t kCommandSaveProject = 57603;    // ID_FILE_SAVE
inline constexpr std::uint32_t kCommandSaveProjectAs = 57604;  // ID_FILE_SAVE_AS
inline constexpr std::uint32_t kCommandOpenProject = 57648;
inline constexpr std::uint32_t kCommandFirstRecentFile = 57616;  // ID_FILE_MRU_FILE1
inline constexpr int kRecentFilesShown = 8;
inline constexpr std::uint32_t kCommandFirstPaneToggle = 57680;  // one per pane, in pane order
inline constexpr int kMaxPaneToggles = 16;
// Tools > Options...: the property pages of the settings objects kept in the user data.
inline constexpr std::uint32_t kCommandOptions = 57710;

// The host's own pane: the property grid.
inline constexpr const char* kPropertiesPaneId = "{Kinetra.Properties}";
inline constexpr const char* kPropertiesPaneCaption = "Properties";

// The menu bar: the host's menu bar (HostFrame::MenuBar) drawn as a row of titles; a click on a
// title opens its popup below it (its entries updated by the main window's command routing
// first) and the chosen command goes to the main window. The keys open the menus too (the main
// window's PreTranslateMessage): Alt+letter the menu whose title has the letter, F10 and Alt
// pressed and let go alone the first one, with its first item lit; in an open menu Left and
// Right go to the neighbouring menus.
class HostMenuBar : public kt::ui::MenuBarCtrl {
 public:
  // Posted to the bar: opens the menu at position wparam as the keys do.
  static constexpr kt::ui::MsgId kOpenMenuByKeys = kt::ui::WM_APP + 0x140;
  // Opens the popup of the title at the position as a click does (by the keys: its first item
  // lit); the chosen command (0: none).
  std::uint32_t OpenMenu(int index, bool by_keys = false);
  int HitTest(kt::ui::Point client_point) const;
  // The position of the title whose mnemonic is the key ('A'..'Z', '0'..'9'), -1 when none.
  int FindMnemonic(std::uint32_t key) const;
  kt::ui::LResult DefWindowProc(const kt::ui::Message& msg) override;
};

// One button of the toolbar.
struct HostToolButton {
  std::uint32_t command = 0;  // 0: a separator
  std::int32_t resource = 0;  // the toolbar resource whose PNG is its icon
  bool drop_down = false;     // the control shows an arrow that opens its list
  bool enabled = true;
  bool checked = false;
  kt::ui::Rect rect;     // in the toolbar's client coordinates
  kt::ui::Bitmap icon;   // empty: the command number is drawn
  std::string tool_tip;  // the command's text from the string table
  // A drop-down without an icon: the entry of its list that is checked now (its text), shown
  // in the button, and the title of the menu that holds its command ("Sources"), the tool tip's
  // first part ("Sources: Network").
  std::string current;
  std::string menu_title;
  std::vector<std::pair<std::string, std::int32_t>> entries;  // its list when last opened
};

// The toolbar: the commands of the command groups in order (a separator between groups), then
// the stand-alone toolbar resources' commands. A click sends the command to the main window; a
// click on a drop-down's arrow opens its list (the components fill it) as a popup menu. The
// pointer resting on a button shows the button's tool tip (ToolTips).
class HostToolBar : public kt::ui::Window {
 public:
  // Rebuilds the buttons from the frame's command groups and toolbar resources.
  void Rebuild();
  // Enable and check states from the main window's command routing, and the current entry of
  // each drop-down without an icon; true when one changed.
  bool UpdateStates();
  const std::vector<HostToolButton>& Buttons() const { return buttons_; }
  // The button at a client point (-1: none); *on_arrow when the point is on its arrow.
  int HitTest(kt::ui::Point client_point, bool* on_arrow = nullptr) const;
  // A click on the button of the command (its arrow when `arrow`): what a user's click does.
  // The command sent (0: none).
  std::uint32_t Click(std::uint32_t command, bool arrow = false);
  // The buttons' tool tips: one tool per button with a text, its command the tool's id (null
  // before the first Rebuild).
  kt::ui::ToolTipCtrl* ToolTips() const { return tips_.get(); }
  void PaintClient(kt::ui::Canvas& canvas) override;
  kt::ui::LResult DefWindowProc(const kt::ui::Message& msg) override;

 private:
  std::uint32_t ClickButton(int index, bool arrow);
  // The current entry of a drop-down (its list read again at most every few seconds; the
  // check marks every time); true when it changed.
  bool UpdateDropDownText(HostToolButton& button);
  // Places the buttons in a row; a bar too narrow for them keeps its lists at its right end.
  void PlaceButtons();
  std::vector<HostToolButton> buttons_;
  double lists_read_ = -1e300;
  std::unique_ptr<kt::ui::ToolTipCtrl> tips_;
  std::vector<std::uint32_t> tool_ids_;  // the tools of tips_
  int pressed_ = -1;
};

// The status bar: the first field the host's progress or "Ready", then the run state, the data
// source ("simulationDatapointInfo"), the data rate ("DaqPerSecond"), the frames the stream lost
// ("simulationDataLoss"; the field takes room only while it has text) and the frame rate ("fps"),
// each variable shown as a user reads it (the texts below).
class HostStatusBar : public kt::ui::Window {
 public:
  static constexpr std::size_t kFieldCount = 6;
  static constexpr std::size_t kLossField = 4;
  // Reads the values again; true when a field changed (the bar is then drawn again).
  bool Refresh();
  const std::vector<std::string>& Fields() const { return fields_; }
  // The field's rectangle (client coordinates).
  kt::ui::Rect FieldRect(std::size_t index) const;
  void PaintClient(kt::ui::Canvas& canvas) override;

 private:
  std::vector<std::string> fields_;
};

// The status bar's texts of the application variables: the data source's name ("Network",
// "File") or "No data source" for "SimulationDataPoint-<name>" / "No SimulationDataPoint"; the
// data rate without the number's padding ("DAQ: 50x/s"); the frame rate as "24.3 fps", and
// "0 fps (still)" once no frame was drawn for a while ("00.0": the picture did not change),
// nothing while no scene is drawn ("").
std::string DataSourceStatusText(const std::string& value);
std::string DataRateStatusText(const std::string& value);
std::string FrameRateStatusText(const std::string& value);

// The run state the status bar shows: "Suspended" (host run state 2), else "Running" while the
// simulation data's Stop command is enabled, "Replaying" while the replay's Stop is enabled,
// else "Stopped". The component names the two commands (0: none, the default).
struct RunStateCommands {
  std::uint32_t stop_simulation = 0;
  std::uint32_t stop_replay = 0;
};
void SetRunStateCommands(RunStateCommands commands);
std::string RunStateText();

// One row of the property grid.
struct PropertyRow {
  std::string object_id;
  std::string name;
  std::string type_name;
  std::string value;
  std::vector<std::string> choices;  // a drop-down's entries (empty: a text edit)
  bool color = false;                // a colour cell ("r g b")
  bool read_only = false;
};

// The property grid: the attributes of the host's selected model objects (the host's model
// service), one name/value row each under a heading per object. Values are edited in place: a
// text edit, a drop-down whose entries come from the component's property-grid provider
// (streams, bodies, observers, instrument signals), or the colour dialog for a colour cell. A
// change is written through the attribute (IModelAttribute::SetValue), whose change events reach
// the component's attribute-change sink.
class PropertyGrid : public kt::ui::Window {
 public:
  static constexpr int kRowHeight = 20;
  static constexpr std::uint32_t kEditId = 100;
  static constexpr std::uint32_t kComboId = 101;

  // Reads the selection and the values again; true when a row changed.
  bool Refresh();
  const std::vector<PropertyRow>& Rows() const { return rows_; }
  // The row's rectangle and the value column's left edge (client coordinates).
  kt::ui::Rect RowRect(std::size_t index) const;
  int ValueColumn() const;
  int FindRow(const std::string& name, std::size_t after = 0) const;
  // Starts editing the row's value as a click on it does (an edit, a drop-down or the colour
  // dialog); false for a read-only row.
  bool BeginEdit(std::size_t index);
  // The in-place editor (an Edit or a ComboBox child), null when none is open.
  kt::ui::Window* Editor() const;
  // Ends the edit: the editor's text (or choice) is written when `commit`.
  void EndEdit(bool commit);
  // Writes the text into the row's attribute; false when the model refused it.
  bool SetValue(std::size_t index, const std::string& text);

  void PaintClient(kt::ui::Canvas& canvas) override;
  kt::ui::LResult DefWindowProc(const kt::ui::Message& msg) override;
  bool PreTranslateMessage(kt::ui::Message& msg) override;
  bool OnCommand(kt::ui::WParam wparam, kt::ui::LParam lparam) override;

  // The vertical scroll bar at the right edge, shown while the rows are taller than the grid
  // (null before the grid has a window); the first pixel row shown.
  kt::ui::ScrollBar* VerticalBar() const;
  int ScrollPosition() const { return scroll_; }
  static constexpr std::uint32_t kScrollBarId = 102;
  static constexpr int kScrollBarWidth = 17;

 private:
  // The rows' width (the client's, less the scroll bar while it shows).
  int RowsWidth() const;
  // Scrolls to the pixel row (kept in range; an open editor ends first) and brings the bar in
  // line with the rows and the client's height.
  void ScrollTo(int position);
  std::vector<std::string> selection_;
  std::vector<PropertyRow> rows_;
  std::optional<std::size_t> editing_;
  kt::ui::Handle editor_ = 0;
  int scroll_ = 0;
  std::unique_ptr<kt::ui::ScrollBar> bar_;
};

// Makes the scene object the host's only selected object through the host's model service, as a
// click on its navigator item does (the property grid shows it); false when the attribute model
// has no object of the id.
bool SelectModelObject(const std::string& id);

// The choices the component's property-grid provider offers for an attribute (empty: none).
std::vector<std::string> PropertyChoices(const std::string& attribute_name,
                                         std::int32_t object_type);

// The per-user file of the main window's layout (pane visibility and sizes): "main-frame.ini"
// in the user settings folder, one "key=value" line each.
std::string FrameSettingsPath();

}  // namespace kt::kernel
