// Resource data: the user-interface resources a component takes from its resource chain by type
// and id. The same number may name resources of different types (menu 6202, string 6202 and
// dialog 6202 are unrelated), so every lookup names the type.
//
// Menus, dialog templates, dialog init data and toolbars are plain data here; the window layer
// (kt/ui) builds menus, dialogs and toolbars from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kt::res {

enum class ResourceType : std::uint32_t {
  kString = 1,
  kMenu = 2,
  kDialog = 3,
  kDialogInit = 4,
  kToolbar = 5,
  kPng = 6,
  kBitmap = 7,
  kAccelerators = 8,
};

// "string", "menu", "dialog", "dialoginit", "toolbar", "png", "bitmap", "accelerators".
const char* ResourceTypeName(ResourceType type);

// A resource id: a number (the usual case) or a name (a few dialogs are named, such as
// "IDD_PROPPAGE_SIMULATION"). Names compare case-insensitively, as resource names do.
class ResourceId {
 public:
  ResourceId() = default;
  ResourceId(std::uint32_t number) : number_(number) {}  // NOLINT: ids are written as numbers
  ResourceId(int number) : number_(static_cast<std::uint32_t>(number)) {}  // NOLINT
  ResourceId(std::string name) : name_(std::move(name)) {}                 // NOLINT
  ResourceId(const char* name) : name_(name) {}                            // NOLINT

  bool IsNumber() const { return name_.empty(); }
  std::uint32_t Number() const { return number_; }   // 0 for a named id
  const std::string& Name() const { return name_; }  // empty for a numbered id
  std::string ToString() const;                      // "6202" or "IDD_PROPPAGE_SIMULATION"

  friend bool operator==(const ResourceId& a, const ResourceId& b);
  friend bool operator<(const ResourceId& a, const ResourceId& b);  // numbers before names

 private:
  std::uint32_t number_ = 0;
  std::string name_;
};

// ---------------------------------------------------------------------------------------------
// Menus

// Item flags. A popup has children and no command id of its own; a separator has neither text
// nor id. The merge position is not a flag: it is the number after the tab in the item's text
// ("&View\t300"), see MergePosition().
enum MenuFlag : std::uint32_t {
  kMenuPopup = 1u << 0,
  kMenuSeparator = 1u << 1,
  kMenuChecked = 1u << 2,
  kMenuGrayed = 1u << 3,    // shown greyed and not selectable
  kMenuDisabled = 1u << 4,  // not selectable, drawn normally
  kMenuDefault = 1u << 5,   // the default item of its popup (drawn bold)
  kMenuRadio = 1u << 6,     // shown with a radio bullet when checked
  kMenuBreak = 1u << 7,     // starts a new column
};

struct MenuItem {
  std::uint32_t id = 0;  // command id; 0 for popups and separators
  std::string text;      // with "&" accelerators and an optional "\t<number>" merge position
  std::uint32_t flags = 0;
  std::vector<MenuItem> children;  // the sub-menu of a popup

  bool IsPopup() const { return (flags & kMenuPopup) != 0; }
  bool IsSeparator() const { return (flags & kMenuSeparator) != 0; }
  bool Has(MenuFlag flag) const { return (flags & flag) != 0; }
};

struct MenuTemplate {
  ResourceId id;
  std::vector<MenuItem> items;  // the menu bar (or, for context menus, one popup per entry)

  // The popup at `index` among the top-level items (context menus are chosen by position);
  // nullptr when out of range or not a popup.
  const MenuItem* PopupAt(std::size_t index) const;
  // The first item with this command id anywhere in the tree; nullptr when absent.
  const MenuItem* FindCommand(std::uint32_t command_id) const;
  // The first top-level popup whose text (without accelerator and merge position) equals
  // `caption`, e.g. "__OBSERVERS__"; nullptr when absent.
  const MenuItem* FindPopup(std::string_view caption) const;
};

// The merge position of a menu text: the number after the last tab ("&Observers\t50" -> 50);
// nullopt when the text has no tab or the part after it is not a number ("Hide\tCtrl+H").
std::optional<int> MergePosition(std::string_view menu_text);
// The text as shown: without the "\t<number>" merge position (a tab followed by other text,
// an accelerator key, stays). "&" accelerators are kept.
std::string MenuCaption(std::string_view menu_text);
// The text without "&" accelerator marks ("&&" stays as one "&") and without the merge position.
std::string StripAccelerators(std::string_view menu_text);

// ---------------------------------------------------------------------------------------------
// Dialog templates

// Window class names of the standard controls, as dialog templates name them.
inline constexpr const char* kClassButton = "Button";  // push, check, radio, group box
inline constexpr const char* kClassEdit = "Edit";
inline constexpr const char* kClassStatic = "Static";
inline constexpr const char* kClassComboBox = "ComboBox";
inline constexpr const char* kClassListBox = "ListBox";
inline constexpr const char* kClassScrollBar = "ScrollBar";
inline constexpr const char* kClassTrackbar = "msctls_trackbar32";  // slider
inline constexpr const char* kClassUpDown = "msctls_updown32";      // spin
inline constexpr const char* kClassProgress = "msctls_progress32";
inline constexpr const char* kClassTreeView = "SysTreeView32";
inline constexpr const char* kClassListView = "SysListView32";
inline constexpr const char* kClassTabControl = "SysTabControl32";

// A rectangle in dialog units: left, top, width, height.
struct DialogRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct DialogControl {
  std::int32_t id = -1;     // -1 for controls without an id (labels, group boxes)
  std::string class_name;   // one of the kClass... names
  std::string text;         // caption or initial text
  std::uint32_t style = 0;  // window style bits, see kt/res/styles.h
  std::uint32_t ex_style = 0;
  DialogRect rect;
  std::uint32_t help_id = 0;
};

struct DialogTemplate {
  ResourceId id;
  std::string caption;  // empty: no caption (child pages)
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  DialogRect rect;  // x/y of the template, cx/cy its size
  std::string font_name = "MS Sans Serif";
  int font_size = 8;
  std::uint32_t help_id = 0;            // help context id (0: none)
  std::vector<DialogControl> controls;  // in tab order

  // The first control with this id; nullptr when absent (id -1 is never found).
  const DialogControl* FindControl(std::int32_t control_id) const;
};

// ---------------------------------------------------------------------------------------------
// Dialog init data: strings added to combo and list boxes when a dialog is created.

enum class DialogInitAction : std::uint32_t {
  kComboAddString = 1,  // appended to a combo box's list
  kListAddString = 2,   // appended to a list box
};

struct DialogInitEntry {
  std::int32_t control_id = 0;
  DialogInitAction action = DialogInitAction::kComboAddString;
  std::string text;
};

struct DialogInitData {
  ResourceId id;                         // the dialog it belongs to
  std::vector<DialogInitEntry> entries;  // applied in this order
};

// ---------------------------------------------------------------------------------------------
// Toolbars

struct ToolbarTemplate {
  ResourceId id;
  int button_width = 16;
  int button_height = 15;
  // Command id per button, left to right; 0 is a separator. The button image of toolbar N is
  // the image strip of the same id (PNG resource N).
  std::vector<std::uint32_t> commands;
};

// ---------------------------------------------------------------------------------------------
// Accelerator tables: the key strokes that send a command to the main window wherever the focus
// is in it ("Ctrl+1" -> one view).

// Modifier bits of an accelerator's stroke (the host's key stroke mask).
enum AcceleratorModifier : std::uint32_t {
  kAcceleratorShift = 0x04,
  kAcceleratorControl = 0x08,
  kAcceleratorAlt = 0x10,
};

struct AcceleratorEntry {
  std::uint32_t virtual_key = 0;  // 'A'-'Z', '0'-'9', or 0x70 + n for F(n+1)
  std::uint32_t modifiers = 0;    // AcceleratorModifier bits
  std::uint32_t command = 0;
  friend bool operator==(const AcceleratorEntry&, const AcceleratorEntry&) = default;
};

struct AcceleratorTable {
  ResourceId id;
  std::vector<AcceleratorEntry> entries;
};

// A stroke as it is written and shown: modifiers "Ctrl+", "Alt+", "Shift+" (in any order) and a
// key, a letter, a digit or F1-F12 ("Ctrl+1", "Alt+F4", "Ctrl+Shift+U"). The command is left 0.
// nullopt for any other text (a key twice, an unknown key, a modifier alone).
std::optional<AcceleratorEntry> ParseAcceleratorKey(std::string_view text);
// The stroke as a menu shows it: "Ctrl+1", "Alt+F4", "Ctrl+Shift+U".
std::string AcceleratorKeyText(const AcceleratorEntry& entry);

// ---------------------------------------------------------------------------------------------
// Images

// An encoded image resource: the bytes of a PNG file. Bitmaps are stored PNG-encoded too.
struct ImageData {
  ResourceId id;
  std::vector<std::uint8_t> bytes;
};

// A decoded image: 8-bit RGBA, rows top to bottom, width * height * 4 bytes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes a PNG (any bit depth, palette, grey or colour, with or without alpha) into RGBA.
// Bad data returns nullopt with a reason in *error; it never aborts or longjmps out.
std::optional<Image> DecodePng(const std::uint8_t* data, std::size_t size,
                               std::string* error = nullptr);
// Encodes RGBA pixels as a PNG file (used by the image generator and tests).
std::optional<std::vector<std::uint8_t>> EncodePng(const Image& image,
                                                   std::string* error = nullptr);

}  // namespace kt::res
