// Window style bits of dialog templates and controls, with their customary names and values, so
// that templates, the window layer and the code of the dialogs agree on one set of numbers.
// StyleValue() maps a name to its value for the resource compiler.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kt::res::style {

// NOLINTBEGIN(readability-identifier-naming): the customary names are kept on purpose.
// Window styles.
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000u;
// This is the top bit, which is why the constants are unsigned: 0x80000000 does not fit a signed
// 32-bit int. WS_OVERLAPPED is 0, so a bit test cannot find it; it shows only as the absence of
// WS_POPUP and WS_CHILD.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000u;
// Both WS_BORDER and WS_DLGFRAME (0x00800000 | 0x00400000 = 0x00C00000). To test for a caption,
// compare (style & WS_CAPTION) with WS_CAPTION; a plain non-zero test would also accept a window
// that has just a border.
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000u;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
inline constexpr std::uint32_t WS_GROUP = 0x00020000u;
// The lowest of the general window bits. The 16 bits below it are reused by the dialog and control
// styles that follow, so a low value has a meaning only together with the window class: 0x0080 is
// DS_MODALFRAME, BS_BITMAP, ES_AUTOHSCROLL or UDS_NOTHOUSANDS.
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
// Extended window styles.
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
// Extended bits belong in ex_style, not in style. In the plain style word this same number,
// 0x00020000, is WS_GROUP, so mixing up the two words compiles and silently changes how controls
// are grouped.
inline constexpr std::uint32_t WS_EX_STATICEDGE = 0x00020000u;
// Dialog styles.
inline constexpr std::uint32_t DS_SETFONT = 0x00000040u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x00000080u;
inline constexpr std::uint32_t DS_3DLOOK = 0x00000004u;
inline constexpr std::uint32_t DS_FIXEDSYS = 0x00000008u;
inline constexpr std::uint32_t DS_CONTROL = 0x00000400u;
inline constexpr std::uint32_t DS_CENTER = 0x00000800u;
// Two bits, 0x40 | 0x08 = 0x48, so finding DS_SETFONT alone is not enough to recognise it; both
// bits must be set.
inline constexpr std::uint32_t DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
// Buttons: the low four bits are the kind.
inline constexpr std::uint32_t BS_TYPEMASK = 0x0000000Fu;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x00000000u;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x00000001u;
inline constexpr std::uint32_t BS_CHECKBOX = 0x00000002u;
// The kinds are numbers, not flags: 3 also equals BS_DEFPUSHBUTTON | BS_CHECKBOX, so joining two
// kinds gives a third. Mask with BS_TYPEMASK and compare for equality; a push button is kind 0 and
// cannot be found by a bit test.
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x00000003u;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x00000004u;
inline constexpr std::uint32_t BS_3STATE = 0x00000005u;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x00000006u;
inline constexpr std::uint32_t BS_GROUPBOX = 0x00000007u;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x00000009u;
inline constexpr std::uint32_t BS_OWNERDRAW = 0x0000000Bu;
// From here on the button values lie above BS_TYPEMASK and are independent bits that may be joined
// to a kind, as in BS_AUTOCHECKBOX | BS_PUSHLIKE = 0x1003.
inline constexpr std::uint32_t BS_ICON = 0x00000040u;
inline constexpr std::uint32_t BS_BITMAP = 0x00000080u;
inline constexpr std::uint32_t BS_PUSHLIKE = 0x00001000u;
inline constexpr std::uint32_t BS_NOTIFY = 0x00004000u;
// Edit fields.
inline constexpr std::uint32_t ES_LEFT = 0x00000000u;
inline constexpr std::uint32_t ES_CENTER = 0x00000001u;
inline constexpr std::uint32_t ES_RIGHT = 0x00000002u;
inline constexpr std::uint32_t ES_MULTILINE = 0x00000004u;
inline constexpr std::uint32_t ES_PASSWORD = 0x00000020u;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x00000040u;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x00000080u;
inline constexpr std::uint32_t ES_READONLY = 0x00000800u;
inline constexpr std::uint32_t ES_WANTRETURN = 0x00001000u;
inline constexpr std::uint32_t ES_NUMBER = 0x00002000u;
// Static controls.
inline constexpr std::uint32_t SS_LEFT = 0x00000000u;
inline constexpr std::uint32_t SS_CENTER = 0x00000001u;
inline constexpr std::uint32_t SS_RIGHT = 0x00000002u;
// A number rather than flags here too: as bits, 3 is SS_CENTER | SS_RIGHT. The kinds run up to
// SS_ETCHEDFRAME (0x12), so the low five bits must be compared as a whole; SS_NOTIFY and the
// values after it are separate bits.
inline constexpr std::uint32_t SS_ICON = 0x00000003u;
inline constexpr std::uint32_t SS_BLACKFRAME = 0x00000007u;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x0000000Cu;
inline constexpr std::uint32_t SS_BITMAP = 0x0000000Eu;
inline constexpr std::uint32_t SS_ETCHEDFRAME = 0x00000012u;
inline constexpr std::uint32_t SS_NOTIFY = 0x00000100u;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x00000200u;
inline constexpr std::uint32_t SS_SUNKEN = 0x00001000u;
// Combo boxes.
inline constexpr std::uint32_t CBS_SIMPLE = 0x00000001u;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x00000002u;
// Equals CBS_SIMPLE | CBS_DROPDOWN, so a test for the CBS_DROPDOWN bit alone is true for this kind
// as well; compare the low two bits instead.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x00000003u;
inline constexpr std::uint32_t CBS_AUTOHSCROLL = 0x00000040u;
inline constexpr std::uint32_t CBS_SORT = 0x00000100u;
inline constexpr std::uint32_t CBS_HASSTRINGS = 0x00000200u;
// List boxes.
inline constexpr std::uint32_t LBS_NOTIFY = 0x00000001u;
inline constexpr std::uint32_t LBS_SORT = 0x00000002u;
inline constexpr std::uint32_t LBS_MULTIPLESEL = 0x00000008u;
inline constexpr std::uint32_t LBS_HASSTRINGS = 0x00000040u;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x00000100u;
inline constexpr std::uint32_t LBS_EXTENDEDSEL = 0x00000800u;
// Trackbars (sliders).
inline constexpr std::uint32_t TBS_AUTOTICKS = 0x00000001u;
inline constexpr std::uint32_t TBS_VERT = 0x00000002u;
inline constexpr std::uint32_t TBS_BOTH = 0x00000008u;
inline constexpr std::uint32_t TBS_NOTICKS = 0x00000010u;
// Up-down (spin) controls.
inline constexpr std::uint32_t UDS_WRAP = 0x00000001u;
inline constexpr std::uint32_t UDS_SETBUDDYINT = 0x00000002u;
inline constexpr std::uint32_t UDS_ALIGNRIGHT = 0x00000004u;
inline constexpr std::uint32_t UDS_ALIGNLEFT = 0x00000008u;
// The control takes the window before it in z-order as its buddy, so in a template the edit field
// must come directly before its spin control; reordering the controls changes which field is
// driven.
inline constexpr std::uint32_t UDS_AUTOBUDDY = 0x00000010u;
inline constexpr std::uint32_t UDS_ARROWKEYS = 0x00000020u;
inline constexpr std::uint32_t UDS_HORZ = 0x00000040u;
inline constexpr std::uint32_t UDS_NOTHOUSANDS = 0x00000080u;
// Progress bars.
inline constexpr std::uint32_t PBS_SMOOTH = 0x00000001u;
// Tree views.
inline constexpr std::uint32_t TVS_HASBUTTONS = 0x00000001u;
inline constexpr std::uint32_t TVS_HASLINES = 0x00000002u;
inline constexpr std::uint32_t TVS_LINESATROOT = 0x00000004u;
inline constexpr std::uint32_t TVS_EDITLABELS = 0x00000008u;
inline constexpr std::uint32_t TVS_DISABLEDRAGDROP = 0x00000010u;
inline constexpr std::uint32_t TVS_SHOWSELALWAYS = 0x00000020u;
// List views.
inline constexpr std::uint32_t LVS_REPORT = 0x00000001u;
inline constexpr std::uint32_t LVS_SINGLESEL = 0x00000004u;
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x00000008u;
inline constexpr std::uint32_t LVS_AUTOARRANGE = 0x00000100u;
inline constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x00004000u;
// NOLINTEND(readability-identifier-naming)

// The value of a style name above ("ES_NUMBER" -> 0x2000); nullopt for an unknown name.
std::optional<std::uint32_t> StyleValue(std::string_view name);
// Parses "WS_CHILD|ES_NUMBER|0x10" (names and numbers joined by '|', blanks allowed);
// nullopt when any part is unknown. An empty text is 0.
std::optional<std::uint32_t> ParseStyle(std::string_view text);

}  // namespace kt::res::style
