/*
 * Turns the textual form of a window or control style, such as names joined with '|', into one
 * 32-bit value. A constant table pairs each spelling with its numeric constant, and a lookup scans
 * it for an exact match. The parser splits and trims the text, resolves each piece through that
 * lookup or as a number, and ORs the results together. Failure is reported as an empty optional,
 * so a valid style of 0 stays distinct from text that could not be read. Nothing here changes
 * shared state.
 */
#include "kt/res/styles.h"


#include "kt/base/text.h"

namespace kt::res::style {

namespace {

// The name is a view of a string literal, which lives as long as the program, so the table can be
// constexpr and needs no allocation.
struct NamedStyle {
  std::string_view name;
  std::uint32_t value;
};

// Lookup goes from name to value only, so entries with equal values do not conflict. If a name
// were listed twice, the earlier entry would win. A name absent from this table makes ParseStyle
// fail.
constexpr NamedStyle kStyles[] = {
    {"WS_OVERLAPPED", WS_OVERLAPPED},
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_3DLOOK", DS_3DLOOK},
    {"DS_FIXEDSYS", DS_FIXEDSYS},
    {"DS_CONTROL", DS_CONTROL},
    {"DS_CENTER", DS_CENTER},
    {"DS_SHELLFONT", DS_SHELLFONT},
    {"BS_TYPEMASK", BS_TYPEMASK},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW},
    {"BS_ICON", BS_ICON},
    {"BS_BITMAP", BS_BITMAP},
    {"BS_PUSHLIKE", BS_PUSHLIKE},
    {"BS_NOTIFY", BS_NOTIFY},
    {"ES_LEFT", ES_LEFT},
    {"ES_CENTER", ES_CENTER},
    {"ES_RIGHT", ES_RIGHT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_BLACKFRAME", SS_BLACKFRAME},
    {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"SS_SUNKEN", SS_SUNKEN},
    {"CBS_SIMPLE", CBS_SIMPLE},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"LBS_NOTIFY", LBS_NOTIFY},
    {"LBS_SORT", LBS_SORT},
    {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT},
    {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"TBS_AUTOTICKS", TBS_AUTOTICKS},
    {"TBS_VERT", TBS_VERT},
    {"TBS_BOTH", TBS_BOTH},
    {"TBS_NOTICKS", TBS_NOTICKS},
    {"UDS_WRAP", UDS_WRAP},
    {"UDS_SETBUDDYINT", UDS_SETBUDDYINT},
    {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
    {"UDS_ALIGNLEFT", UDS_ALIGNLEFT},
    {"UDS_AUTOBUDDY", UDS_AUTOBUDDY},
    {"UDS_ARROWKEYS", UDS_ARROWKEYS},
    {"UDS_HORZ", UDS_HORZ},
    {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
    {"PBS_SMOOTH", PBS_SMOOTH},
    {"TVS_HASBUTTONS", TVS_HASBUTTONS},
    {"TVS_HASLINES", TVS_HASLINES},
    {"TVS_LINESATROOT", TVS_LINESATROOT},
    {"TVS_EDITLABELS", TVS_EDITLABELS},
    {"TVS_DISABLEDRAGDROP", TVS_DISABLEDRAGDROP},
    {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_AUTOARRANGE", LVS_AUTOARRANGE},
    {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
};

}  // namespace

// Linear scan with a case-sensitive comparison and no trimming, so callers must strip blanks
// first, as ParseStyle does.
std::optional<std::uint32_t> StyleValue(std::string_view name) {
  for (const NamedStyle& style : kStyles) {
    if (style.name == name) return style.value;
  }
  return std::nullopt;
}

// All or nothing: one unreadable piece discards the bits gathered so far. For example, "0x10 |
// 0x3" gives 0x13.
std::optional<std::uint32_t> ParseStyle(std::string_view text) {
  std::uint32_t value = 0;
  // Blank text is a valid style of 0. It must be handled before the loop, where an empty token
  // counts as an error.
  if (Trim(text).empty()) return value;
  for (const std::string& part : Split(text, '|')) {
    const std::string token = Trim(part);
    if (token.empty()) return std::nullopt;
    // Names are tried first, then hexadecimal, then ParseUInt32; each later form runs only while
    // bits is still empty.
    std::optional<std::uint32_t> bits = StyleValue(token);
    if (!bits && token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
      std::uint32_t hex = 0;
      // Ten characters are "0x" plus eight digits, the most that fit in 32 bits, so the
      // multiplication below cannot overflow.
      bool ok = token.size() <= 10;
      for (std::size_t i = 2; ok && i < token.size(); ++i) {
        const char c = token[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        ok = digit >= 0;
        // Each digit shifts the total by four bits: "0x1F" goes from 1 to 1 * 16 + 15 = 31. A bad
        // digit adds 0 here, and the total is dropped because ok is already false.
        hex = hex * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
      }
      if (ok) bits = hex;
    }
    if (!bits) bits = ParseUInt32(token);
    if (!bits) return std::nullopt;
    // OR rather than addition, so repeated or overlapping bits do no harm: 0x1 and 0x3 give 0x3,
    // not 4.
    value |= *bits;
  }
  return value;
}

}  // namespace kt::res::style
