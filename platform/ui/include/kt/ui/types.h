// Basic types of the headless window system: handles, geometry, messages and the numeric
// constants (message ids, styles, notification codes) that window code of the system uses.
//
// The numbers are those that the system's own code and stored data rely on (command ids come in
// WM_COMMAND, the colour well answers WM_USER + 42, ...), so they keep their usual values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kt::ui {

// A window handle. 0 is "no window". Handles are never reused within a process.
using Handle = std::uint32_t;
using MsgId = std::uint32_t;
using WParam = std::uint64_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
// A colour as 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr std::uint32_t LoWord(std::uint64_t v) { return static_cast<std::uint32_t>(v & 0xFFFF); }
constexpr std::uint32_t HiWord(std::uint64_t v) {
  return static_cast<std::uint32_t>((v >> 16) & 0xFFFF);
}
constexpr LParam MakeLParam(int lo, int hi) {
  return static_cast<LParam>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                             ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}
constexpr WParam MakeWParam(std::uint32_t lo, std::uint32_t hi) {
  return static_cast<WParam>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}
// The signed x and y of a packed point (mouse messages, WM_MOVE).
constexpr int XOf(LParam lp) { return static_cast<std::int16_t>(lp & 0xFFFF); }
constexpr int YOf(LParam lp) { return static_cast<std::int16_t>((lp >> 16) & 0xFFFF); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle; right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Point TopLeft() const { return {left, top}; }
  Point Center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  static Rect FromSize(int x, int y, int cx, int cy) { return {x, y, x + cx, y + cy}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::string ToString(const Rect& r);

// An RGBA image (rows top first, 4 bytes a pixel, straight alpha): the window system's bitmap.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// An icon (or cursor): colour pixels, a mask of the same size (set where the colour is
// transparent) and a hot spot (0,0 for icons).
struct Icon {
  Bitmap color;
  Bitmap mask;
  bool is_icon = true;
  Point hotspot;
};

// The record of WM_HELP (lparam points to it): the control or window that asked for help.
struct HelpInfo {
  std::uint32_t control_id = 0;
  Handle window = 0;
  Point mouse;
};

// One message: the target window, its id and its two parameters. Pointers travel in lparam
// as in-process addresses (notification records), valid only during the call.
struct Message {
  Handle window = 0;
  MsgId id = 0;
  WParam wparam = 0;
  LParam lparam = 0;
};

// ---- Message ids ---------------------------------------------------------------------------
constexpr MsgId WM_NULL = 0x0000;
constexpr MsgId WM_CREATE = 0x0001;
constexpr MsgId WM_DESTROY = 0x0002;
constexpr MsgId WM_MOVE = 0x0003;
constexpr MsgId WM_SIZE = 0x0005;
constexpr MsgId WM_ACTIVATE = 0x0006;
constexpr MsgId WM_SETFOCUS = 0x0007;
constexpr MsgId WM_KILLFOCUS = 0x0008;
constexpr MsgId WM_ENABLE = 0x000A;
constexpr MsgId WM_SETTEXT = 0x000C;
constexpr MsgId WM_GETTEXT = 0x000D;
constexpr MsgId WM_PAINT = 0x000F;
constexpr MsgId WM_CLOSE = 0x0010;
constexpr MsgId WM_QUIT = 0x0012;
constexpr MsgId WM_ERASEBKGND = 0x0014;
constexpr MsgId WM_SHOWWINDOW = 0x0018;
constexpr MsgId WM_NOTIFY = 0x004E;
constexpr MsgId WM_HELP = 0x0053;
constexpr MsgId WM_CONTEXTMENU = 0x007B;
constexpr MsgId WM_NCCREATE = 0x0081;
constexpr MsgId WM_NCDESTROY = 0x0082;
constexpr MsgId WM_KEYDOWN = 0x0100;
constexpr MsgId WM_KEYUP = 0x0101;
constexpr MsgId WM_CHAR = 0x0102;
constexpr MsgId WM_SYSKEYDOWN = 0x0104;
constexpr MsgId WM_SYSKEYUP = 0x0105;
constexpr MsgId WM_INITDIALOG = 0x0110;
constexpr MsgId WM_COMMAND = 0x0111;
constexpr MsgId WM_SYSCOMMAND = 0x0112;
constexpr MsgId WM_TIMER = 0x0113;
constexpr MsgId WM_HSCROLL = 0x0114;
constexpr MsgId WM_VSCROLL = 0x0115;
constexpr MsgId WM_CTLCOLORBTN = 0x0135;
constexpr MsgId WM_MOUSEMOVE = 0x0200;
constexpr MsgId WM_LBUTTONDOWN = 0x0201;
constexpr MsgId WM_LBUTTONUP = 0x0202;
constexpr MsgId WM_LBUTTONDBLCLK = 0x0203;
constexpr MsgId WM_RBUTTONDOWN = 0x0204;
constexpr MsgId WM_RBUTTONUP = 0x0205;
constexpr MsgId WM_RBUTTONDBLCLK = 0x0206;
constexpr MsgId WM_MBUTTONDOWN = 0x0207;
constexpr MsgId WM_MBUTTONUP = 0x0208;
constexpr MsgId WM_MOUSEWHEEL = 0x020A;
constexpr MsgId WM_CAPTURECHANGED = 0x0215;
constexpr MsgId WM_MOUSEHOVER = 0x02A1;
constexpr MsgId WM_MOUSELEAVE = 0x02A3;
constexpr MsgId WM_DRAWITEM = 0x002B;
constexpr MsgId WM_USER = 0x0400;
// The class library's help request to a window (F1 without a help context handled elsewhere):
// wparam 0, lparam the help context (0: none). A non-zero result means handled.
constexpr MsgId WM_COMMANDHELP = 0x0365;
constexpr MsgId WM_APP = 0x8000;

// ---- Command ids and codes ---------------------------------------------------------------
constexpr std::uint32_t IDOK = 1;
constexpr std::uint32_t IDCANCEL = 2;
constexpr std::uint32_t IDABORT = 3;
constexpr std::uint32_t IDRETRY = 4;
constexpr std::uint32_t IDIGNORE = 5;
constexpr std::uint32_t IDYES = 6;
constexpr std::uint32_t IDNO = 7;
constexpr std::uint32_t IDHELP = 9;
constexpr std::uint32_t ID_FILE_NEW = 57600;
constexpr std::uint32_t ID_FILE_OPEN = 57601;
constexpr std::uint32_t ID_FILE_CLOSE = 57602;
constexpr std::uint32_t ID_FILE_SAVE = 57603;
constexpr std::uint32_t ID_FILE_SAVE_AS = 57604;
constexpr std::uint32_t ID_APPLY_NOW = 0x3021;
constexpr std::uint32_t ID_WIZBACK = 0x3023;
constexpr std::uint32_t ID_WIZNEXT = 0x3024;
constexpr std::uint32_t ID_WIZFINISH = 0x3025;  // 12325
// First pane id of a splitter (pane (row, col) has AFX_IDW_PANE_FIRST + row * 16 + col).
constexpr std::uint32_t AFX_IDW_PANE_FIRST = 0xE900;

// Codes of command routing (CommandTarget::OnCmdMsg).
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// WM_NOTIFY records are routed with the code CN_NOTIFY; the extra argument is a NotifyArgs*.
constexpr int CN_NOTIFY = 0x4E;

// ---- Window styles --------------------------------------------------------------------------
constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_DLGFRAME = 0x00400000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_MAXIMIZE = 0x01000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_MINIMIZE = 0x20000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr std::uint32_t WS_EX_CONTROLPARENT = 0x00010000;

// Button styles (low 4 bits: the kind).
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_CHECKBOX = 0x2;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr std::uint32_t BS_RADIOBUTTON = 0x4;
constexpr std::uint32_t BS_3STATE = 0x5;
constexpr std::uint32_t BS_AUTO3STATE = 0x6;
constexpr std::uint32_t BS_GROUPBOX = 0x7;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr std::uint32_t BS_OWNERDRAW = 0xB;
constexpr std::uint32_t BS_TYPEMASK = 0xF;
constexpr std::uint32_t BS_LEFTTEXT = 0x20;
constexpr std::uint32_t BS_ICON = 0x40;
constexpr std::uint32_t BS_LEFT = 0x100;
constexpr std::uint32_t BS_RIGHT = 0x200;
constexpr std::uint32_t BS_CENTER = 0x300;
constexpr std::uint32_t BS_TOP = 0x400;
constexpr std::uint32_t BS_BOTTOM = 0x800;
constexpr std::uint32_t BS_VCENTER = 0xC00;
constexpr std::uint32_t BS_PUSHLIKE = 0x1000;
constexpr std::uint32_t BS_MULTILINE = 0x2000;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;
// GetState: the button is held down.
constexpr int BST_PUSHED = 4;
// Button messages: the state (BM_SETSTATE: wparam non-zero shows the button pressed, as while it
// is held down; BM_GETSTATE answers the check state with BST_PUSHED), and the image (BM_SETIMAGE
// with IMAGE_ICON: lparam a const Icon* the caller keeps alive; the previous one is answered).
constexpr MsgId BM_GETSTATE = 0x00F2;
constexpr MsgId BM_SETSTATE = 0x00F3;
constexpr MsgId BM_SETIMAGE = 0x00F7;
constexpr MsgId BM_GETIMAGE = 0x00F6;
constexpr WParam IMAGE_ICON = 1;

// Edit styles.
constexpr std::uint32_t ES_LEFT = 0x0000;
constexpr std::uint32_t ES_CENTER = 0x0001;
constexpr std::uint32_t ES_RIGHT = 0x0002;
constexpr std::uint32_t ES_MULTILINE = 0x0004;
constexpr std::uint32_t ES_PASSWORD = 0x0020;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr std::uint32_t ES_NOHIDESEL = 0x0100;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr std::uint32_t ES_READONLY = 0x0800;
constexpr std::uint32_t ES_WANTRETURN = 0x1000;
constexpr std::uint32_t ES_NUMBER = 0x2000;

// Static styles (low 5 bits: the kind).
constexpr std::uint32_t SS_LEFT = 0x00;
constexpr std::uint32_t SS_CENTER = 0x01;
constexpr std::uint32_t SS_RIGHT = 0x02;
constexpr std::uint32_t SS_ICON = 0x03;
constexpr std::uint32_t SS_BLACKRECT = 0x04;
constexpr std::uint32_t SS_GRAYRECT = 0x05;
constexpr std::uint32_t SS_WHITERECT = 0x06;
constexpr std::uint32_t SS_BLACKFRAME = 0x07;
constexpr std::uint32_t SS_GRAYFRAME = 0x08;
constexpr std::uint32_t SS_WHITEFRAME = 0x09;
constexpr std::uint32_t SS_SIMPLE = 0x0B;
constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x0C;
constexpr std::uint32_t SS_BITMAP = 0x0E;
constexpr std::uint32_t SS_ETCHEDHORZ = 0x10;
constexpr std::uint32_t SS_ETCHEDVERT = 0x11;
constexpr std::uint32_t SS_ETCHEDFRAME = 0x12;
constexpr std::uint32_t SS_TYPEMASK = 0x1F;
constexpr std::uint32_t SS_NOPREFIX = 0x80;
constexpr std::uint32_t SS_CENTERIMAGE = 0x200;
constexpr std::uint32_t SS_SUNKEN = 0x1000;
constexpr std::uint32_t SS_ENDELLIPSIS = 0x4000;
constexpr std::uint32_t SS_PATHELLIPSIS = 0x8000;

// Scroll bar styles.
constexpr std::uint32_t SBS_HORZ = 0x0000;
constexpr std::uint32_t SBS_VERT = 0x0001;

// Combo box and list box styles.
constexpr std::uint32_t CBS_SIMPLE = 0x0001;
constexpr std::uint32_t CBS_DROPDOWN = 0x0002;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr std::uint32_t CBS_SORT = 0x0100;
constexpr std::uint32_t LBS_SORT = 0x0002;
constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008;
constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// Tree styles and item constants.
constexpr std::uint32_t TVS_HASBUTTONS = 0x0001;
constexpr std::uint32_t TVS_HASLINES = 0x0002;
constexpr std::uint32_t TVS_LINESATROOT = 0x0004;
constexpr std::uint32_t TVS_SHOWSELALWAYS = 0x0020;

// List control styles.
constexpr std::uint32_t LVS_REPORT = 0x0001;
constexpr std::uint32_t LVS_SINGLESEL = 0x0004;
constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr std::uint32_t LVS_AUTOARRANGE = 0x0100;
constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x4000;
// Extended list control styles.
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020;
// Image lists of a list control, column formats.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;

// Slider and spin styles.
constexpr std::uint32_t TBS_HORZ = 0x0000;
constexpr std::uint32_t TBS_VERT = 0x0002;
constexpr std::uint32_t TBS_AUTOTICKS = 0x0001;
constexpr std::uint32_t TBS_TOP = 0x0004;
constexpr std::uint32_t TBS_BOTH = 0x0008;
constexpr std::uint32_t TBS_NOTICKS = 0x0010;
constexpr std::uint32_t UDS_ALIGNRIGHT = 0x0004;
constexpr std::uint32_t UDS_HORZ = 0x0040;
constexpr std::uint32_t PBS_SMOOTH = 0x0001;
constexpr std::uint32_t PBS_VERTICAL = 0x0004;
constexpr std::uint32_t UDS_SETBUDDYINT = 0x0002;
constexpr std::uint32_t UDS_AUTOBUDDY = 0x0010;
constexpr std::uint32_t UDS_ARROWKEYS = 0x0020;

// ---- Control notification codes (WM_COMMAND high word / WM_NOTIFY code) -----------------------
constexpr std::uint32_t BN_CLICKED = 0;
constexpr std::uint32_t BN_DOUBLECLICKED = 5;
constexpr std::uint32_t EN_SETFOCUS = 0x0100;
constexpr std::uint32_t EN_KILLFOCUS = 0x0200;
constexpr std::uint32_t EN_CHANGE = 0x0300;
constexpr std::uint32_t EN_UPDATE = 0x0400;
constexpr std::uint32_t CBN_SELCHANGE = 1;
constexpr std::uint32_t CBN_DBLCLK = 2;
constexpr std::uint32_t CBN_SETFOCUS = 3;
constexpr std::uint32_t CBN_KILLFOCUS = 4;
constexpr std::uint32_t CBN_EDITCHANGE = 5;
constexpr std::uint32_t CBN_DROPDOWN = 7;
constexpr std::uint32_t CBN_CLOSEUP = 8;
constexpr std::uint32_t LBN_SELCHANGE = 1;
constexpr std::uint32_t LBN_DBLCLK = 2;
// WM_NOTIFY codes are negative numbers stored in 32 bits.
constexpr std::uint32_t NM_CLICK = static_cast<std::uint32_t>(-2);
constexpr std::uint32_t NM_DBLCLK = static_cast<std::uint32_t>(-3);
constexpr std::uint32_t NM_RETURN = static_cast<std::uint32_t>(-4);
constexpr std::uint32_t NM_RCLICK = static_cast<std::uint32_t>(-5);
constexpr std::uint32_t NM_RELEASEDCAPTURE = static_cast<std::uint32_t>(-16);
constexpr std::uint32_t LVN_ITEMCHANGING = static_cast<std::uint32_t>(-100);
constexpr std::uint32_t LVN_ITEMCHANGED = static_cast<std::uint32_t>(-101);
constexpr std::uint32_t LVN_ENDLABELEDIT = static_cast<std::uint32_t>(-106);
constexpr std::uint32_t LVN_DELETEITEM = static_cast<std::uint32_t>(-103);
constexpr std::uint32_t TVN_BEGINLABELEDIT = static_cast<std::uint32_t>(-410);
constexpr std::uint32_t TVN_ENDLABELEDIT = static_cast<std::uint32_t>(-411);
constexpr std::uint32_t TVN_SELCHANGING = static_cast<std::uint32_t>(-450);
constexpr std::uint32_t TVN_SELCHANGED = static_cast<std::uint32_t>(-451);
constexpr std::uint32_t TVN_ITEMEXPANDING = static_cast<std::uint32_t>(-454);
constexpr std::uint32_t TVN_ITEMEXPANDED = static_cast<std::uint32_t>(-455);
constexpr std::uint32_t TVN_BEGINDRAG = static_cast<std::uint32_t>(-456);
constexpr std::uint32_t TVN_BEGINRDRAG = static_cast<std::uint32_t>(-457);
constexpr std::uint32_t TVN_DELETEITEM = static_cast<std::uint32_t>(-458);
constexpr std::uint32_t TCN_SELCHANGE = static_cast<std::uint32_t>(-551);
constexpr std::uint32_t TCN_SELCHANGING = static_cast<std::uint32_t>(-552);
constexpr std::uint32_t UDN_DELTAPOS = static_cast<std::uint32_t>(-722);

// Scroll codes (WM_HSCROLL / WM_VSCROLL low word; the high word holds the position for the
// thumb codes; lparam is the control's handle).
constexpr std::uint32_t SB_LINELEFT = 0;
constexpr std::uint32_t SB_LINERIGHT = 1;
constexpr std::uint32_t SB_PAGELEFT = 2;
constexpr std::uint32_t SB_PAGERIGHT = 3;
constexpr std::uint32_t SB_THUMBPOSITION = 4;
constexpr std::uint32_t SB_THUMBTRACK = 5;
constexpr std::uint32_t SB_ENDSCROLL = 8;
// The same codes named for WM_VSCROLL, and the ends (a slider's Home and End).
constexpr std::uint32_t SB_LINEUP = 0;
constexpr std::uint32_t SB_LINEDOWN = 1;
constexpr std::uint32_t SB_PAGEUP = 2;
constexpr std::uint32_t SB_PAGEDOWN = 3;
constexpr std::uint32_t SB_TOP = 6;
constexpr std::uint32_t SB_BOTTOM = 7;
// A notch of the mouse wheel (WM_MOUSEWHEEL: the high word of wparam, signed).
constexpr int WHEEL_DELTA = 120;

// ---- ShowWindow, SetWindowPos, WM_SIZE ------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;
constexpr std::uint32_t SWP_NOSIZE = 0x0001;
constexpr std::uint32_t SWP_NOMOVE = 0x0002;
constexpr std::uint32_t SWP_NOZORDER = 0x0004;
constexpr std::uint32_t SWP_NOACTIVATE = 0x0010;
constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr std::uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr Handle HWND_TOP = 0;
constexpr Handle HWND_BOTTOM = 1;
constexpr WParam SIZE_RESTORED = 0;
constexpr WParam SIZE_MINIMIZED = 1;
constexpr WParam SIZE_MAXIMIZED = 2;
// GetWindow relations.
constexpr int GW_HWNDFIRST = 0;
constexpr int GW_HWNDLAST = 1;
constexpr int GW_HWNDNEXT = 2;
constexpr int GW_HWNDPREV = 3;
constexpr int GW_OWNER = 4;
constexpr int GW_CHILD = 5;

// ---- Keys and mouse-key flags ----------------------------------------------------------------
constexpr std::uint32_t VK_LBUTTON = 0x01;
constexpr std::uint32_t VK_RBUTTON = 0x02;
constexpr std::uint32_t VK_BACK = 0x08;
constexpr std::uint32_t VK_TAB = 0x09;
constexpr std::uint32_t VK_RETURN = 0x0D;
constexpr std::uint32_t VK_SHIFT = 0x10;
constexpr std::uint32_t VK_CONTROL = 0x11;
constexpr std::uint32_t VK_MENU = 0x12;
constexpr std::uint32_t VK_ESCAPE = 0x1B;
constexpr std::uint32_t VK_SPACE = 0x20;
constexpr std::uint32_t VK_PRIOR = 0x21;
constexpr std::uint32_t VK_NEXT = 0x22;
constexpr std::uint32_t VK_END = 0x23;
constexpr std::uint32_t VK_HOME = 0x24;
constexpr std::uint32_t VK_LEFT = 0x25;
constexpr std::uint32_t VK_UP = 0x26;
constexpr std::uint32_t VK_RIGHT = 0x27;
constexpr std::uint32_t VK_DOWN = 0x28;
constexpr std::uint32_t VK_DELETE = 0x2E;
constexpr std::uint32_t VK_F1 = 0x70;
constexpr std::uint32_t VK_F4 = 0x73;
constexpr std::uint32_t VK_F10 = 0x79;
constexpr std::uint32_t VK_LSHIFT = 0xA0;
constexpr std::uint32_t VK_RSHIFT = 0xA1;
constexpr std::uint32_t MK_LBUTTON = 0x0001;
constexpr std::uint32_t MK_RBUTTON = 0x0002;
constexpr std::uint32_t MK_SHIFT = 0x0004;
constexpr std::uint32_t MK_CONTROL = 0x0008;

// ---- Message boxes ------------------------------------------------------------------------
constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;
constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_RETRYCANCEL = 0x5;
constexpr std::uint32_t MB_TYPEMASK = 0xF;
constexpr std::uint32_t MB_ICONERROR = 0x10;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONWARNING = 0x30;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;

// ---- Popup menus -------------------------------------------------------------------------
constexpr std::uint32_t TPM_LEFTALIGN = 0x0000;
constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr std::uint32_t TPM_NONOTIFY = 0x0080;
constexpr std::uint32_t TPM_RETURNCMD = 0x0100;
// The layer's own: a menu of a menu bar (Left on the menu and Right on an item without a
// sub-menu leave it for the neighbouring menu, TakePopupMenuSidestep), and a menu opened by the
// keys (its first item lit).
constexpr std::uint32_t TPM_KT_MENUBAR = 0x40000000;
constexpr std::uint32_t TPM_KT_FIRSTHOT = 0x20000000;

// ---- System metrics and colours (fixed values of the headless screen) -------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
// The system colours of the one light theme that every control is drawn with.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
int GetSystemMetrics(int index);
ColorRef GetSysColor(int index);

}  // namespace kt::ui
