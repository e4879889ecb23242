// The controls: buttons, edit, static, combo box, list box, list control (report view), tree
// control, tab control, slider, spin, progress, image lists, and the in-house numeric edit and
// colour well. Each control keeps its state as data, sends the notifications its parent
// expects, and offers "User..." operations that act as the user would (with notifications),
// next to the programmatic setters (which, as usual, notify only where the real controls do).
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kt/ui/window.h"

namespace kt::ui {

// ---- Image lists ----------------------------------------------------------------------------

class ImageList {
 public:
  ImageList() = default;
  ImageList(int cx, int cy, std::uint32_t flags = 0, int initial = 0, int grow = 0)
      : cx_(cx), cy_(cy), flags_(flags) {
    (void)initial;
    (void)grow;
  }
  // Adds an image; pixels of the mask colour become transparent. Returns its index.
  int Add(const Bitmap& image, std::optional<ColorRef> mask_color = std::nullopt);
  int GetImageCount() const { return static_cast<int>(images_.size()); }
  const Bitmap* GetImage(int index) const;
  // Overlay images 1..15 refer to image indexes.
  bool SetOverlayImage(int image_index, int overlay);
  int GetOverlayImage(int overlay) const;
  Size GetImageSize() const { return {cx_, cy_}; }

 private:
  int cx_ = 16;
  int cy_ = 16;
  std::uint32_t flags_ = 0;
  std::vector<Bitmap> images_;
  std::map<int, int> overlays_;
};

// ---- Buttons ----------------------------------------------------------------------------

class Button : public Window {
 public:
  bool Create(const std::string& text, std::uint32_t style, const Rect& rect, Handle parent,
              std::uint32_t id);
  std::uint32_t Kind() const { return GetStyle() & BS_TYPEMASK; }
  bool IsCheckKind() const;
  bool IsRadioKind() const;
  int GetCheck() const { return check_; }
  void SetCheck(int check);
  // The check state, with BST_PUSHED while the button is held down or shown pressed.
  int GetState() const { return check_ | (pressed_ || shown_pressed_ ? BST_PUSHED : 0); }
  // Shows the button pressed (or released) until told otherwise (BM_SETSTATE).
  void SetState(bool pressed);
  // The icon drawn on the button (BM_SETIMAGE, IMAGE_ICON); the caller keeps it alive. Returns
  // the previous one.
  const Icon* SetButtonIcon(const Icon* icon);
  const Icon* GetButtonIcon() const { return icon_; }
  // A user's click: ignored when disabled or hidden; toggles an auto check box, checks an auto
  // radio button (unchecking the others of its group), then BN_CLICKED to the parent.
  virtual bool Click();
  std::string DescribeState() const override;
  LResult DefWindowProc(const Message& msg) override;
  // Push, default, check box, radio, 3-state, push-like and group box looks (button.cpp);
  // owner-drawn buttons are drawn by their owner (WM_DRAWITEM).
  void PaintClient(Canvas& canvas) override;

 private:
  int check_ = BST_UNCHECKED;
  bool pressed_ = false;
  bool shown_pressed_ = false;
  const Icon* icon_ = nullptr;
};

// ---- Tooltips ---------------------------------------------------------------------------

// Delay kinds of SetDelayTime (the usual TTDT_ values).
constexpr std::uint32_t TTDT_AUTOMATIC = 0;
constexpr std::uint32_t TTDT_RESHOW = 1;
constexpr std::uint32_t TTDT_AUTOPOP = 2;
constexpr std::uint32_t TTDT_INITIAL = 3;

// A tooltip control: tools (a window's rectangle with a text) whose texts code and tests read.
// The control is a popup window owned by the tool's window (a top-level window: on a display an
// override-redirect window of its own), hidden until a tip shows. The tool's window relays its
// mouse messages (RelayEvent): the pointer resting on a tool for the initial delay shows the
// tool's text below the pointer (through timers on kt::GetClock()); the tip hides after the
// automatic pop-up time, when the pointer leaves the tool or its window (WM_MOUSELEAVE, which
// the control asks for), and at a button press, after which it stays hidden until the pointer
// leaves the tool. ShowTip shows a tool's text at once. Update requests are counted.
class ToolTipCtrl : public Window {
 public:
  // Default delays (ms): the pointer rests this long before a tip shows; the tip shows this long.
  static constexpr int kDefaultInitialMs = 500;
  static constexpr int kDefaultAutoPopMs = 5000;
  // Below the pointer's hot spot (the height of a pointer).
  static constexpr int kOffsetBelowPointer = 20;

  // A hidden popup owned by the window.
  bool Create(Window* parent, std::uint32_t style = 0);
  // Adds the tool (rect: in the window's client coordinates; an empty one: the whole client
  // area); false when the id is taken or the window is missing.
  bool AddTool(Window* window, const std::string& text, const Rect& rect, std::uint32_t id);
  // Removes the tool (its tip hides when shown); false when there is no such tool.
  bool DelTool(std::uint32_t id);
  // Removes every tool.
  void DelAllTools();
  bool SetToolRect(std::uint32_t id, const Rect& rect);
  bool UpdateTipText(const std::string& text, Window* window, std::uint32_t id);
  // The tool's text; empty when there is no such tool.
  std::string GetToolText(std::uint32_t id) const;
  int GetToolCount() const { return static_cast<int>(tools_.size()); }
  // TTDT_AUTOMATIC sets the initial delay to the time, the pop-up time to ten times it and the
  // reshow delay to a fifth of it, as usual.
  void SetDelayTime(std::uint32_t kind, int milliseconds);
  // -1 when never set.
  int GetDelayTime(std::uint32_t kind) const;
  void Activate(bool active);
  bool IsActive() const { return active_; }
  // A mouse message of a tool's window (msg.window), as the window received it.
  void RelayEvent(const Message& msg);
  int GetRelayedCount() const { return relayed_; }
  void Update() { ++updates_; }
  int GetUpdateCount() const { return updates_; }
  // Shows the tool's text at the point (the tool window's client coordinates): the tooltip
  // window takes the text's size and is shown below the point. False for an unknown tool or an
  // inactive tip.
  bool ShowTip(std::uint32_t id, Point at);
  void HideTip();
  // The tool whose tip shows (0: none).
  std::uint32_t GetShownTool() const { return shown_; }
  std::string DescribeState() const override;
  void PaintClient(Canvas& canvas) override;
  LResult DefWindowProc(const Message& msg) override;

 private:
  struct Tool {
    Handle window = 0;
    Rect rect;
    std::string text;
  };
  // The tool under the point of the window (0: none).
  std::uint32_t ToolAt(Handle window, Point client_point) const;
  void Leave();
  int Delay(std::uint32_t kind, int fallback) const;
  std::map<std::uint32_t, Tool> tools_;
  std::map<std::uint32_t, int> delays_;
  bool active_ = false;
  int relayed_ = 0;
  int updates_ = 0;
  std::uint32_t hover_ = 0;  // the tool under the pointer
  Point hover_point_;        // where the pointer rests (the tool window's client point)
  bool pressed_ = false;     // a button was pressed on the hovered tool
  std::uint32_t shown_ = 0;  // the tool whose tip shows
};

// ---- Edit ------------------------------------------------------------------------------

class Edit : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  bool IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
  void SetReadOnly(bool read_only = true);
  // A user's typing replaces the text: refused when read-only or disabled, or when a
  // number-only edit gets other characters; EN_UPDATE and EN_CHANGE follow a change.
  bool UserType(const std::string& text);
  void SetLimitText(std::size_t max_chars) { limit_ = max_chars; }
  bool GetModify() const { return modified_; }
  void SetModify(bool modified) { modified_ = modified; }
  // Selection (character positions).
  void SetSel(int start, int end) {
    sel_start_ = start;
    sel_end_ = end;
    Invalidate();
  }
  std::pair<int, int> GetSel() const { return {sel_start_, sel_end_}; }
  void ReplaceSel(const std::string& text);
  std::string DescribeState() const override;
  LResult DefWindowProc(const Message& msg) override;
  // Border, text (bullets for ES_PASSWORD), selection and, while focused, the caret at the end
  // of the selection (edit.cpp).
  void PaintClient(Canvas& canvas) override;

 private:
  std::size_t limit_ = 0;
  bool modified_ = false;
  int sel_start_ = 0;
  int sel_end_ = 0;
};

// ---- Static ----------------------------------------------------------------------------

class Static : public Window {
 public:
  bool Create(const std::string& text, std::uint32_t style, const Rect& rect, Handle parent,
              std::uint32_t id = 0xFFFF);
  void SetImage(const Bitmap& image) {
    image_ = image;
    Invalidate();
  }
  const std::optional<Bitmap>& GetImage() const { return image_; }
  // Text (word-wrapped, aligned, ellipsised as the style says), frames, rectangles, etched
  // lines and images (static.cpp).
  void PaintClient(Canvas& canvas) override;

 private:
  std::optional<Bitmap> image_;
};

// ---- Combo box and list box ---------------------------------------------------------------

// The item list shared by combo and list boxes: text, item data, selection; sorted insertion
// and searches compare case-insensitively.
class ItemList {
 public:
  int Add(const std::string& text, bool sorted);
  int Insert(int index, const std::string& text);
  bool Delete(int index);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  std::optional<std::string> Text(int index) const;
  bool SetData(int index, std::uintptr_t data);
  std::uintptr_t Data(int index) const;
  // First item after `start` (wrapping; -1 searches from the top) whose text begins with the
  // prefix, ignoring case; -1 when none.
  int FindPrefix(int start, const std::string& prefix) const;
  int FindExact(int start, const std::string& text) const;

  struct Item {
    std::string text;
    std::uintptr_t data = 0;
    bool selected = false;
  };
  std::vector<Item>& items() { return items_; }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

class ComboBox : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  bool IsSorted() const { return (GetStyle() & CBS_SORT) != 0; }
  bool IsDropDownList() const { return (GetStyle() & 0x3) == CBS_DROPDOWNLIST; }

  int AddString(const std::string& text);                // sorted in for CBS_SORT
  int InsertString(int index, const std::string& text);  // -1 appends
  int DeleteString(int index);                           // remaining count, CB_ERR for a bad index
  void ResetContent();
  int GetCount() const { return list_.Count(); }
  int GetCurSel() const { return cur_sel_; }
  // Selects an item (-1 clears); CB_ERR for a bad index. No notification.
  int SetCurSel(int index);
  std::string GetLBText(int index) const;
  bool SetItemData(int index, std::uintptr_t data) { return list_.SetData(index, data); }
  std::uintptr_t GetItemData(int index) const { return list_.Data(index); }
  // Case-insensitive prefix search after `start` (-1: from the top), wrapping; CB_ERR if none.
  int FindString(int start, const std::string& prefix) const;
  int FindStringExact(int start, const std::string& text) const;
  // Finds by prefix and selects; CB_ERR when not found (the selection stays).
  int SelectString(int start, const std::string& prefix);

  // A user's choice of an item: CBN_SELCHANGE to the parent (and the edit text follows).
  bool UserSelect(int index);
  // A user's typing into a drop-down's edit part (not for drop-down lists): CBN_EDITCHANGE.
  bool UserType(const std::string& text);
  std::string DescribeState() const override;
  LResult DefWindowProc(const Message& msg) override;

  // The open list: ShowDropDown opens it as a popup window below the field (above it where the
  // screen has no room below; CBN_DROPDOWN / CBN_CLOSEUP to the parent), as many rows high as
  // the template's height (the dropped height) leaves below the field, with a scroll bar when
  // the items are more. The wheel and the scroll bar scroll it; a click chooses a row.
  void ShowDropDown(bool show = true);
  bool GetDroppedState() const;
  Window* GetDroppedList() const;
  // The first row the open list shows, and the rows it shows at once (0 while closed).
  int GetDroppedTopIndex() const;
  int GetDroppedVisibleRows() const;
  // The height of the open list; the control itself keeps the height of its field.
  int GetDroppedHeight() const { return dropped_height_; }
  // The field, with the selection's text and the arrow button (combo_box.cpp).
  void PaintClient(Canvas& canvas) override;
  const ItemList& Items() const { return list_; }
  // Keys: the arrows, Page Up / Down, Home and End choose (CBN_SELCHANGE; the open list shows
  // the choice), F4 and Alt+Up / Down open and close the list, and while it is open Enter and
  // Escape close it (and nothing else: the dialog does not see them).
  bool PreTranslateMessage(Message& msg) override;

 private:
  ItemList list_;
  int cur_sel_ = -1;
  int dropped_height_ = 0;
  Handle dropped_list_ = 0;
};

class ListBox : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  bool IsMultiple() const { return (GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return list_.Count(); }
  std::string GetText(int index) const;
  bool SetItemData(int index, std::uintptr_t data) { return list_.SetData(index, data); }
  std::uintptr_t GetItemData(int index) const { return list_.Data(index); }
  int FindString(int start, const std::string& prefix) const;
  int FindStringExact(int start, const std::string& text) const;
  // Single selection.
  int GetCurSel() const;
  int SetCurSel(int index);
  // Multiple selection (index -1: all items).
  int SetSel(int index, bool select = true);
  bool GetSel(int index) const;
  int GetSelCount() const;
  std::vector<int> GetSelItems() const;

  // A user's click on an item: selects it (toggles it in a multiple-selection box) and sends
  // LBN_SELCHANGE.
  bool UserClick(int index);
  std::string DescribeState() const override;
  // The first visible item (scrolling).
  int GetTopIndex() const { return top_index_; }
  void SetTopIndex(int index);
  int GetItemHeight() const;
  // The item at a client point; -1 when none.
  int ItemFromPoint(Point client_point) const;
  LResult DefWindowProc(const Message& msg) override;
  // Rows, selection, caret and scroll bar (list_box.cpp).
  void PaintClient(Canvas& canvas) override;
  const ItemList& Items() const { return list_; }

 private:
  ItemList list_;
  int cur_sel_ = -1;
  int top_index_ = 0;
};

// ---- List control (report view) ---------------------------------------------------------

constexpr std::uint32_t LVIS_FOCUSED = 0x0001;
constexpr std::uint32_t LVIS_SELECTED = 0x0002;
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_SELECTED = 0x0002;

struct ListViewNotify {
  NotifyHeader hdr;
  int item = -1;
  int sub_item = 0;
  std::uint32_t new_state = 0;
  std::uint32_t old_state = 0;
  std::uint32_t changed = 0;
  std::uintptr_t param = 0;
};

class ListCtrl : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);

  int InsertColumn(int index, const std::string& heading, int width = 100,
                   int format = LVCFMT_LEFT);
  int GetColumnFormat(int index) const;
  bool DeleteColumn(int index);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  std::string GetColumnHeading(int index) const;
  int GetColumnWidth(int index) const;
  bool SetColumnWidth(int index, int width);

  int InsertItem(int index, const std::string& text, int image = -1);
  bool DeleteItem(int index);  // LVN_DELETEITEM
  bool DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  bool SetItemText(int item, int sub_item, const std::string& text);
  std::string GetItemText(int item, int sub_item) const;
  bool SetItemData(int item, std::uintptr_t data);
  std::uintptr_t GetItemData(int item) const;
  bool SetItemState(int item, std::uint32_t state, std::uint32_t mask);  // LVN_ITEMCHANGED
  std::uint32_t GetItemState(int item, std::uint32_t mask) const;
  int GetNextItem(int start, int flags) const;
  int GetSelectedCount() const;
  int GetItemImage(int item) const;
  // The image lists (LVSIL_NORMAL, LVSIL_SMALL; not owned); returns the previous one.
  ImageList* SetImageList(ImageList* images, int kind);
  ImageList* GetImageList(int kind) const;
  // Extended styles (LVS_EX_GRIDLINES ...); returns the previous ones.
  std::uint32_t SetExtendedStyle(std::uint32_t styles);
  std::uint32_t GetExtendedStyle() const { return ex_styles_; }
  void SetBkColor(ColorRef c) { bk_color_ = c; }
  void SetTextBkColor(ColorRef c) { text_bk_color_ = c; }
  ColorRef GetBkColor() const { return bk_color_; }
  ColorRef GetTextBkColor() const { return text_bk_color_; }

  // A user's click on a row (single-selection lists clear the others).
  bool UserSelect(int item);
  std::string DescribeState() const override;
  // Report view: header, rows with small icons, selection, grid lines (list_view.cpp).
  void PaintClient(Canvas& canvas) override;
  int GetRowHeight() const;
  int GetHeaderHeight() const;
  // The first visible row (scrolling).
  int GetTopIndex() const { return top_index_; }
  void SetTopIndex(int index);
  // The rows shown at once, and scrolling that brings the row into them.
  int GetCountPerPage() const;
  bool EnsureVisible(int item);
  // The row at a client point (-1: none, also on the header and the scroll bar).
  int HitTest(Point client_point) const;
  // The mouse and keys: a click chooses a row (LVN_ITEMCHANGED, then NM_CLICK), a double
  // click tells the parent (NM_DBLCLK), Enter too (NM_RETURN); the wheel and the scroll bar
  // scroll; the arrows, Page Up / Down, Home and End move the selection and keep it in view.
  LResult DefWindowProc(const Message& msg) override;

 private:
  struct Column {
    std::string heading;
    int width;
    int format = LVCFMT_LEFT;
  };
  struct Row {
    std::vector<std::string> texts;
    std::uintptr_t data = 0;
    std::uint32_t state = 0;
    int image = -1;
  };
  std::vector<Column> columns_;
  std::vector<Row> items_;
  ImageList* normal_images_ = nullptr;
  ImageList* small_images_ = nullptr;
  std::uint32_t ex_styles_ = 0;
  ColorRef bk_color_ = 0xFFFFFF;
  ColorRef text_bk_color_ = 0xFFFFFF;
  int top_index_ = 0;
};

// ---- Tree control ---------------------------------------------------------------------

using TreeItem = std::uintptr_t;
constexpr TreeItem TVI_ROOT = static_cast<TreeItem>(-0x10000);
constexpr TreeItem TVI_FIRST = static_cast<TreeItem>(-0x0FFFF);
constexpr TreeItem TVI_LAST = static_cast<TreeItem>(-0x0FFFE);
constexpr TreeItem TVI_SORT = static_cast<TreeItem>(-0x0FFFD);

constexpr std::uint32_t TVIS_SELECTED = 0x0002;
constexpr std::uint32_t TVIS_CUT = 0x0004;
constexpr std::uint32_t TVIS_DROPHILITED = 0x0008;
constexpr std::uint32_t TVIS_BOLD = 0x0010;
constexpr std::uint32_t TVIS_EXPANDED = 0x0020;
constexpr std::uint32_t TVIS_EXPANDEDONCE = 0x0040;
constexpr std::uint32_t TVIS_OVERLAYMASK = 0x0F00;
constexpr std::uint32_t TVIS_STATEIMAGEMASK = 0xF000;
constexpr std::uint32_t IndexToOverlayMask(int overlay) {
  return static_cast<std::uint32_t>(overlay) << 8;
}

constexpr std::uint32_t TVE_COLLAPSE = 0x0001;
constexpr std::uint32_t TVE_EXPAND = 0x0002;
constexpr std::uint32_t TVE_TOGGLE = 0x0003;
constexpr std::uint32_t TVGN_ROOT = 0x0000;
constexpr std::uint32_t TVGN_NEXT = 0x0001;
constexpr std::uint32_t TVGN_PREVIOUS = 0x0002;
constexpr std::uint32_t TVGN_PARENT = 0x0003;
constexpr std::uint32_t TVGN_CHILD = 0x0004;
constexpr std::uint32_t TVGN_DROPHILITE = 0x0008;
constexpr std::uint32_t TVGN_CARET = 0x0009;
constexpr std::uint32_t TVC_UNKNOWN = 0x0000;
constexpr std::uint32_t TVC_BYMOUSE = 0x0001;
constexpr std::uint32_t TVC_BYKEYBOARD = 0x0002;
// Hit-test flags.
constexpr std::uint32_t TVHT_NOWHERE = 0x0001;
constexpr std::uint32_t TVHT_ONITEMICON = 0x0002;
constexpr std::uint32_t TVHT_ONITEMLABEL = 0x0004;
constexpr std::uint32_t TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr std::uint32_t TVHT_ONITEMINDENT = 0x0008;
constexpr std::uint32_t TVHT_ONITEMBUTTON = 0x0010;
constexpr std::uint32_t TVHT_ONITEMRIGHT = 0x0020;
constexpr std::uint32_t TVHT_ONITEMSTATEICON = 0x0040;

// The item part of a tree notification.
struct TreeItemInfo {
  TreeItem item = 0;
  std::uint32_t state = 0;
  std::uintptr_t param = 0;  // the item data
  std::string text;
};

// TVN_* records: delete (old_item), selection change (old and new), expand (new_item and
// action), begin drag (new_item and drag point).
struct TreeViewNotify {
  NotifyHeader hdr;
  std::uint32_t action = 0;
  TreeItemInfo old_item;
  TreeItemInfo new_item;
  Point drag_point;
  bool label_cancelled = false;  // TVN_ENDLABELEDIT: the edit was cancelled
};

// A tree of items with text, item data, image and selected image, state bits (selected,
// expanded, bold, overlay), a caret (the selected item) and a simple row layout: each visible
// item is one row of kRowHeight pixels, indented by kIndent per level, so hit tests and item
// rectangles are predictable.
class TreeCtrl : public Window {
 public:
  static constexpr int kRowHeight = 16;
  static constexpr int kIndent = 19;
  static constexpr int kImageWidth = 18;
  static constexpr int kCharWidth = 7;

  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);

  // Inserts under `parent` (TVI_ROOT) after `after` (TVI_LAST, TVI_FIRST, TVI_SORT or an item).
  // Returns the new item, 0 on failure (bad parent).
  TreeItem InsertItem(const std::string& text, int image, int selected_image,
                      TreeItem parent = TVI_ROOT, TreeItem after = TVI_LAST);
  TreeItem InsertItem(const std::string& text, TreeItem parent = TVI_ROOT,
                      TreeItem after = TVI_LAST) {
    return InsertItem(text, 0, 0, parent, after);
  }
  // Deletes the item and its descendants (TVI_ROOT: all). Every deleted item sends
  // TVN_DELETEITEM (children before their parent), reflected to the tree first. A deleted
  // caret moves to no item (no selection notification is sent).
  bool DeleteItem(TreeItem item);
  bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  bool ItemExists(TreeItem item) const;
  int GetCount() const { return static_cast<int>(items_.size()); }

  std::string GetItemText(TreeItem item) const;
  bool SetItemText(TreeItem item, const std::string& text);
  std::uintptr_t GetItemData(TreeItem item) const;
  bool SetItemData(TreeItem item, std::uintptr_t data);
  bool GetItemImage(TreeItem item, int& image, int& selected_image) const;
  bool SetItemImage(TreeItem item, int image, int selected_image);
  std::uint32_t GetItemState(TreeItem item, std::uint32_t mask) const;
  bool SetItemState(TreeItem item, std::uint32_t state, std::uint32_t mask);

  TreeItem GetRootItem() const;
  TreeItem GetChildItem(TreeItem item) const;  // TVI_ROOT or 0: the first root item
  TreeItem GetNextSiblingItem(TreeItem item) const;
  TreeItem GetPrevSiblingItem(TreeItem item) const;
  TreeItem GetParentItem(TreeItem item) const;  // 0 for a root item
  TreeItem GetNextItem(TreeItem item, std::uint32_t code) const;
  bool ItemHasChildren(TreeItem item) const;
  std::vector<TreeItem> GetChildren(TreeItem item) const;

  // Expanding sends TVN_ITEMEXPANDING (a non-zero result vetoes) and TVN_ITEMEXPANDED.
  bool Expand(TreeItem item, std::uint32_t code);
  // The caret: TVN_SELCHANGING (non-zero vetoes) and TVN_SELCHANGED; 0 clears it.
  bool SelectItem(TreeItem item, std::uint32_t cause = TVC_UNKNOWN);
  TreeItem GetSelectedItem() const { return caret_; }
  // The drop highlight (TVGN_DROPHILITE): the item shows TVIS_DROPHILITED, the previous one
  // loses it; 0 clears it. No notification.
  bool SelectDropTarget(TreeItem item);
  TreeItem GetDropHilightItem() const { return drop_hilite_; }
  // Expands the ancestors and scrolls so that the item is shown. The scroll is settled when the
  // rows are next looked at (painting, hit tests, GetTopRow): a run of insertions that each ask
  // for their item walks the rows once, not once per item.
  bool EnsureVisible(TreeItem item);

  // Layout: rows of the visible items (root items and children of expanded items).
  std::vector<TreeItem> VisibleItems() const;
  bool GetItemRect(TreeItem item, Rect& rect, bool text_only) const;
  TreeItem HitTest(Point client_point, std::uint32_t* flags = nullptr) const;

  void SetImageList(ImageList* images) { images_ = images; }  // not owned
  ImageList* GetImageList() const { return images_; }

  // A user's actions: click / right click / double click on an item, and a drag started on an
  // item (TVN_BEGINDRAG with the point). These post the mouse messages' effects directly.
  bool UserBeginDrag(TreeItem item, Point client_point, bool right_button = false);

  // Default processing: a left click selects the item under the point (NM_CLICK to the
  // parent), a double click toggles it (NM_DBLCLK), a right click sends NM_RCLICK (and nothing
  // else: the tree's owner sends WM_CONTEXTMENU itself), the arrow keys, Page Up / Down, Home
  // and End move the caret (kept in view), Left and Right collapse and expand, Shift+F10 sends
  // WM_CONTEXTMENU with the point (-1, -1); the wheel and the scroll bar scroll (a press on
  // the bar is the bar's: no item is hit there).
  LResult DefWindowProc(const Message& msg) override;
  std::string DescribeState() const override;
  // The tree as text: one line per item, indented, with image, state and data.
  std::string DumpItems() const;
  // Lines, expand buttons, images and overlay images, labels, selection, drop highlight and
  // the scroll bar (tree_view.cpp).
  void PaintClient(Canvas& canvas) override;
  // The first visible row (scrolling): rows above it are not shown; hit tests and item
  // rectangles follow it. The wheel, the scroll bar and the keys scroll; a selected item is
  // scrolled into view (EnsureVisible).
  int GetTopRow() const {
    SettleTopRow();
    return top_row_;
  }
  void SetTopRow(int row);
  // The rows shown at once, and the scroll bar's rectangle (empty while all rows fit).
  int GetVisibleRowCount() const;
  Rect GetScrollBarRect() const;
  // Label editing: an edit over the item's label (TVN_BEGINLABELEDIT: a non-zero answer vetoes).
  // Ending it (Enter, focus lost, or EndEditLabelNow) sends TVN_ENDLABELEDIT with the edited
  // text in new_item.text (label_cancelled set when cancelled: Escape); a non-zero answer makes
  // it the item's text.
  Edit* EditLabel(TreeItem item);
  Edit* GetEditControl() const;
  bool EndEditLabelNow(bool cancel);

 private:
  struct Node {
    TreeItem parent = 0;
    std::list<TreeItem> children;
    std::list<TreeItem>::iterator pos;  // the entry in the parent's list (constant-time removal)
    std::string text;
    std::uintptr_t data = 0;
    int image = 0;
    int selected_image = 0;
    std::uint32_t state = 0;
  };
  Node* Find(TreeItem item);
  const Node* Find(TreeItem item) const;
  std::list<TreeItem>& ChildList(TreeItem parent);
  void CollectVisible(TreeItem parent, int level, std::vector<std::pair<TreeItem, int>>& out) const;
  void DeleteRecursive(TreeItem item);
  TreeItemInfo Info(TreeItem item) const;
  void DumpRecursive(TreeItem parent, int level, std::string& out) const;
  // Applies what EnsureVisible asked for and keeps the first row shown within the rows (after
  // deletions, a collapse or a new size), walking the rows once.
  void SettleTopRow() const;
  void TopRowDue() {
    top_row_due_ = true;
    Invalidate();
  }

  std::map<TreeItem, Node> items_;
  std::list<TreeItem> roots_;
  TreeItem next_item_ = 0x1000;
  TreeItem caret_ = 0;
  TreeItem drop_hilite_ = 0;
  ImageList* images_ = nullptr;
  // The first row shown, settled lazily (SettleTopRow).
  mutable int top_row_ = 0;
  mutable TreeItem scroll_to_ = 0;  // the item EnsureVisible last asked for, 0 when none
  mutable bool top_row_due_ = false;
  Handle label_edit_ = 0;
  TreeItem edited_item_ = 0;
};

// ---- Tab control --------------------------------------------------------------------------

class TabCtrl : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  int InsertItem(int index, const std::string& text, std::uintptr_t data = 0);
  bool DeleteItem(int index);
  bool DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(tabs_.size()); }
  std::string GetItemText(int index) const;
  std::uintptr_t GetItemData(int index) const;
  bool SetItemData(int index, std::uintptr_t data);
  int GetCurSel() const { return cur_; }
  // Programmatic selection: no notification. Returns the previous selection or -1.
  int SetCurSel(int index);
  // A user's click on a tab: TCN_SELCHANGING (non-zero result vetoes), then TCN_SELCHANGE.
  bool UserSelect(int index);
  std::string DescribeState() const override;
  // The tab's rectangle in the strip (client coordinates); empty for a bad index.
  Rect GetItemRect(int index) const;
  // The area below the strip where pages go.
  Rect GetDisplayRect() const;
  LResult DefWindowProc(const Message& msg) override;
  // The strip of tabs (the selected one raised, joined to the panel) and the panel's frame
  // (tab_control.cpp).
  void PaintClient(Canvas& canvas) override;

 private:
  struct Tab {
    std::string text;
    std::uintptr_t data;
  };
  std::vector<Tab> tabs_;
  int cur_ = -1;
};

// ---- Slider, spin, progress -----------------------------------------------------------------

class SliderCtrl : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  void SetRange(int min, int max, bool redraw = false);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetPos(int pos);  // clamped; no notification
  int GetPos() const { return pos_; }
  void SetTicFreq(int freq) { tic_freq_ = freq; }
  int GetTicFreq() const { return tic_freq_; }
  void SetTipSide(int side) { tip_side_ = side; }
  // A user's drag of the thumb to `pos`: WM_HSCROLL/WM_VSCROLL SB_THUMBTRACK, then
  // SB_THUMBPOSITION, SB_ENDSCROLL and NM_RELEASEDCAPTURE.
  void UserDrag(int pos);
  // A keyboard / page step: SB_LINE* or SB_PAGE* then SB_ENDSCROLL (no thumb tracking).
  void UserStep(int delta, bool page = false);
  // The step of Page Up / Down and of a click beside the thumb: a fifth of the range.
  int GetPageSize() const { return std::max(1, (max_ - min_) / 5); }
  std::string DescribeState() const override;
  // Channel, ticks and thumb (trackbar.cpp); the thumb drawn pressed while it is dragged.
  void PaintClient(Canvas& canvas) override;
  Rect GetThumbRect() const;
  // The position whose thumb lies at the client point (along the channel).
  int PositionAt(Point client_point) const;
  bool IsThumbDragged() const { return dragging_; }
  // The mouse and keys (trackbar.cpp): the thumb dragged (SB_THUMBTRACK while it moves, then
  // SB_THUMBPOSITION, SB_ENDSCROLL and NM_RELEASEDCAPTURE when the button is let go), a click
  // beside it pages towards the pointer (again while held), the arrows step a line, Page Up /
  // Down a page, Home and End go to the ends (SB_TOP / SB_BOTTOM), the wheel steps lines.
  LResult DefWindowProc(const Message& msg) override;

 private:
  void Scroll(std::uint32_t code, int pos);
  void EndDrag();
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int tic_freq_ = 1;
  int tip_side_ = 0;
  bool dragging_ = false;
  int grab_ = 0;         // the pointer's distance from the thumb's centre while dragged
  int page_toward_ = 0;  // the pressed channel's direction (-1, 1) while a click pages
};

struct UpDownNotify {
  NotifyHeader hdr;
  int pos = 0;
  int delta = 0;
};

class SpinButtonCtrl : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  void SetRange(int min, int max);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  // The buddy: the window that shows the position (UDS_SETBUDDYINT) and, with UDS_ARROWKEYS,
  // hands its Up and Down keys to the spin. UDS_AUTOBUDDY takes the control made just before
  // the spin.
  void SetBuddy(Handle buddy);
  Handle GetBuddy() const { return buddy_; }
  // A user's click on an arrow: UDN_DELTAPOS (non-zero result vetoes), then the position moves
  // within the range, the buddy shows it (UDS_SETBUDDYINT; a number typed into the buddy is the
  // position the step starts from) and WM_VSCROLL SB_THUMBPOSITION.
  bool UserSpin(int delta);
  std::string DescribeState() const override;
  // Two arrow buttons, the one held down pressed (up_down.cpp).
  void PaintClient(Canvas& canvas) override;
  // The mouse and keys (up_down.cpp): a press on an arrow spins one step, and again while it is
  // held; the wheel and the arrow keys spin.
  LResult DefWindowProc(const Message& msg) override;
  // The spin of a buddy whose arrow keys it takes (UDS_ARROWKEYS), 0 when none.
  static Handle SpinOfBuddy(Handle buddy);
  // The arrow held down: 1 the up (right) arrow, -1 the down (left) one, 0 none.
  int GetPressedArrow() const { return pressed_; }

 private:
  // The step of the up (right) arrow: towards the range's maximum.
  int UpStep() const { return max_ >= min_ ? 1 : -1; }
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  Handle buddy_ = 0;
  int pressed_ = 0;
};

class ProgressCtrl : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  void SetRange(int min, int max);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  int SetPos(int pos);  // returns the previous position
  int GetPos() const { return pos_; }
  void SetStep(int step) { step_ = step; }
  int StepIt();
  std::string DescribeState() const override;
  // The sunken bar filled to the position (progress.cpp).
  void PaintClient(Canvas& canvas) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int pos_ = 0;
  int step_ = 10;
};

// ---- The in-house numeric edit and colour well -----------------------------------------------

// An edit for a floating-point value with bounds, a display format, a step (the arrow keys or
// SpinBy step it) and its own error message. HasError reports whether the text is not a number
// within the bounds; with error handling on, it tells the user once per faulty text through
// the responder ("Please enter a number between %s and %s.").
class VHCDoubleEdit : public Edit {
 public:
  void SetRange(double min, double max);
  double GetMin() const { return min_; }
  double GetMax() const { return max_; }
  void SetFormat(const std::string& printf_format) { format_ = printf_format; }
  const std::string& GetFormat() const { return format_; }
  void SetStep(double step) { step_ = step; }
  double GetStep() const { return step_; }
  void SetAutoStep(bool on) { auto_step_ = on; }
  void SetSpinAcceleration(bool on) { spin_acceleration_ = on; }
  // Error handling: messages go to the given window's owner chain (0 switches it off).
  void EnableErrorHandling(bool on, Handle message_parent = 0);
  bool IsErrorHandlingOn() const { return error_handling_; }

  // Shows the value in the display format (EN_CHANGE follows, as for every text change).
  void SetValue(double value);
  // The value of the text; nullopt when it is not a number.
  std::optional<double> GetValueChecked() const;
  // The value, or the lower bound when the text is not a number.
  double GetValue() const;
  bool HasError(bool show_message = true);
  // Steps the value by n steps within the bounds (as the arrow keys do).
  void StepBy(int n);
  std::string ErrorText() const;
  LResult DefWindowProc(const Message& msg) override;

 private:
  double min_ = -1e300;
  double max_ = 1e300;
  std::string format_ = "%g";
  double step_ = 1.0;
  bool auto_step_ = false;
  bool spin_acceleration_ = false;
  bool error_handling_ = false;
  Handle message_parent_ = 0;
};

// The notification record of the colour well (message kColorWellNotifyMessage, wparam = control
// id, lparam = pointer to this record): four 32-bit words, the fourth the colour.
struct ColorWellRecord {
  std::uint32_t window = 0;
  std::uint32_t id = 0;
  std::uint32_t code = 0;
  std::uint32_t color = 0;  // 0x00BBGGRR
};
constexpr MsgId kColorWellNotifyMessage = WM_USER + 42;  // 1066

// A palette of colours in columns and rows, optionally with an "other" button, and an
// undefined state. A user's choice sends kColorWellNotifyMessage to the parent.
class VHCColorWell : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  void SetPalette(int columns, int rows, const std::vector<ColorRef>& colors, bool other_button);
  const std::vector<ColorRef>& GetPalette() const { return palette_; }
  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  bool HasOtherButton() const { return other_button_; }
  void SetColor(ColorRef color);
  ColorRef GetColor() const { return color_; }
  void SetUndefined(bool undefined) {
    undefined_ = undefined;
    Invalidate();
  }
  bool IsUndefined() const { return undefined_; }
  // A user's choice of a palette entry or (with the other button) any colour; disabled wells
  // refuse. Returns the parent's answer.
  std::optional<LResult> UserChoosePaletteEntry(int index);
  std::optional<LResult> UserChooseColor(ColorRef color);
  std::string DescribeState() const override;
  // The palette grid with the current colour framed and the "Other..." button showing a
  // colour that is not in the palette (color_well.cpp).
  void PaintClient(Canvas& canvas) override;
  // The palette entry at a client point (-1: none; -2: the "Other..." button).
  int HitTest(Point client_point) const;
  Rect GetCellRect(int index) const;
  Rect GetOtherButtonRect() const;
  // A click on a cell chooses it; a click on "Other..." asks for any colour with the layer's
  // colour dialog.
  LResult DefWindowProc(const Message& msg) override;

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<ColorRef> palette_;
  bool other_button_ = false;
  ColorRef color_ = 0;
  bool undefined_ = false;
};

// ---- Scroll bar ------------------------------------------------------------------------------

// A scroll bar control (SBS_HORZ / SBS_VERT): range, page and position; drawn with arrows, track
// and thumb (scroll_bar.cpp). The mouse on it (an arrow, the track, the thumb dragged) sends its
// parent WM_VSCROLL / WM_HSCROLL with the scroll codes, as the parent moves the position.
class ScrollBar : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Handle parent, std::uint32_t id);
  void SetScrollRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
    Invalidate();
  }
  void SetScrollPos(int pos) {
    pos_ = std::clamp(pos, min_, max_);
    Invalidate();
  }
  void SetPageSize(int page) {
    page_ = std::max(0, page);
    Invalidate();
  }
  int GetScrollPos() const { return pos_; }
  int GetScrollMin() const { return min_; }
  int GetScrollMax() const { return max_; }
  int GetPageSize() const { return page_; }
  std::string DescribeState() const override;
  void PaintClient(Canvas& canvas) override;
  LResult DefWindowProc(const Message& msg) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int page_ = 0;
  int pos_ = 0;
};

// Registers the built-in control classes under their class names ("Button", "Edit", "Static",
// "ComboBox", "ListBox", "SysListView32", "SysTreeView32", "SysTabControl32",
// "msctls_trackbar32", "msctls_updown32", "msctls_progress32", "VHCDoubleEdit",
// "VHCColorWell"). Done automatically on first use of the window system.
void RegisterBuiltInControls();

}  // namespace kt::ui
