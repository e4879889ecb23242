/*
 * Gives the resource types their behaviour: ordering of ids, conversion of key strokes to text and
 * back, and searches in menus and dialogs. Menu texts may carry two extras, '&' marks and a number
 * after the last tab that gives a merge position. MergeTab finds that tab, MergePosition reads the
 * number, MenuCaption cuts it off, and StripAccelerators works on the result of MenuCaption.
 */
#include "kt/res/resources.h"

#include <algorithm>

#include "kt/base/text.h"

namespace kt::res {

const char* ResourceTypeName(ResourceType type) {
  switch (type) {
    case ResourceType::kString:
      return "string";
    case ResourceType::kMenu:
      return "menu";
    case ResourceType::kDialog:
      return "dialog";
    case ResourceType::kDialogInit:
      return "dialoginit";
    case ResourceType::kToolbar:
      return "toolbar";
    case ResourceType::kPng:
      return "png";
    case ResourceType::kBitmap:
      return "bitmap";
    case ResourceType::kAccelerators:
      return "accelerators";
  }
  return "unknown";
}

// Prefixes are taken in any order, pass after pass: "Shift+Ctrl+A" loses Shift+ in the first and
// Ctrl+ in the second. A repeated modifier fails, and so does "Ctrl+" alone, since a prefix must
// leave something behind it.
std::optional<AcceleratorEntry> ParseAcceleratorKey(std::string_view text) {
  static constexpr std::pair<std::string_view, std::uint32_t> kModifiers[] = {
      {"Ctrl+", kAcceleratorControl}, {"Alt+", kAcceleratorAlt}, {"Shift+", kAcceleratorShift}};
  AcceleratorEntry entry;
  for (bool more = true; more;) {
    more = false;
    for (const auto& [prefix, bit] : kModifiers) {
      if (text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix) {
        if (entry.modifiers & bit) return std::nullopt;
        entry.modifiers |= bit;
        text.remove_prefix(prefix.size());
        more = true;
      }
    }
  }
  if (text.size() == 1 &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9'))) {
    entry.virtual_key = static_cast<unsigned char>(text[0]);
    return entry;
  }
  if (text.size() >= 2 && text.size() <= 3 && text[0] == 'F') {
    int number = 0;
    for (char c : text.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    // Refuses F0, F13 and the spelling F01. F12 becomes 0x70 + 11 = 0x7B.
    if (number < 1 || number > 12 || text[1] == '0') return std::nullopt;
    entry.virtual_key = 0x70 + static_cast<std::uint32_t>(number - 1);
    return entry;
  }
  return std::nullopt;
}

// Modifiers come out in a fixed order, so "Shift+Ctrl+F5" is written back as "Ctrl+Shift+F5".
// Other keys are taken as their own character code, which holds for the letters and digits that
// ParseAcceleratorKey yields.
std::string AcceleratorKeyText(const AcceleratorEntry& entry) {
  std::string text;
  if (entry.modifiers & kAcceleratorControl) text += "Ctrl+";
  if (entry.modifiers & kAcceleratorAlt) text += "Alt+";
  if (entry.modifiers & kAcceleratorShift) text += "Shift+";
  if (entry.virtual_key >= 0x70 && entry.virtual_key <= 0x7B) {
    return text + "F" + std::to_string(entry.virtual_key - 0x70 + 1);
  }
  return text + static_cast<char>(entry.virtual_key);
}

std::string ResourceId::ToString() const { return IsNumber() ? std::to_string(number_) : name_; }

bool operator==(const ResourceId& a, const ResourceId& b) {
  if (a.IsNumber() != b.IsNumber()) return false;
  return a.IsNumber() ? a.number_ == b.number_ : EqualsIgnoreCase(a.name_, b.name_);
}

// Numbers sort before names, and names ignore case. This must stay in step with operator==,
// because the maps of ResourceSet find their keys by this order alone.
bool operator<(const ResourceId& a, const ResourceId& b) {
  if (a.IsNumber() != b.IsNumber()) return a.IsNumber();
  if (a.IsNumber()) return a.number_ < b.number_;
  return ToUpper(a.name_) < ToUpper(b.name_);
}

namespace {

// Searches depth first, so the first match in reading order wins. A popup's own id is never
// matched, only its children.
const MenuItem* FindCommandIn(const std::vector<MenuItem>& items, std::uint32_t command_id) {
  for (const MenuItem& item : items) {
    if (!item.IsPopup() && !item.IsSeparator() && item.id == command_id) return &item;
    if (const MenuItem* found = FindCommandIn(item.children, command_id)) return found;
  }
  return nullptr;
}

// The position of the tab that starts a merge position, or npos.
std::size_t MergeTab(std::string_view text) {
  const std::size_t tab = text.rfind('\t');
  if (tab == std::string_view::npos) return tab;
  std::string_view rest = text.substr(tab + 1);
  // The empty case needs its own test, as all_of is true for an empty range. "File\t10" has a
  // merge tab, while "Open\tCtrl+O" has none and keeps its key text.
  if (rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string_view::npos;
  }
  return tab;
}

}  // namespace

const MenuItem* MenuTemplate::PopupAt(std::size_t index) const {
  if (index >= items.size() || !items[index].IsPopup()) return nullptr;
  return &items[index];
}

const MenuItem* MenuTemplate::FindCommand(std::uint32_t command_id) const {
  return FindCommandIn(items, command_id);
}

// Looks at the top level only and compares the stripped text, so "&File\t10" is found as "File".
const MenuItem* MenuTemplate::FindPopup(std::string_view caption) const {
  for (const MenuItem& item : items) {
    if (item.IsPopup() && StripAccelerators(item.text) == caption) return &item;
  }
  return nullptr;
}

std::optional<int> MergePosition(std::string_view menu_text) {
  const std::size_t tab = MergeTab(menu_text);
  if (tab == std::string_view::npos) return std::nullopt;
  return ParseInt32(menu_text.substr(tab + 1));
}

std::string MenuCaption(std::string_view menu_text) {
  const std::size_t tab = MergeTab(menu_text);
  return std::string(tab == std::string_view::npos ? menu_text : menu_text.substr(0, tab));
}

// "Save && E&xit" becomes "Save & Exit": a doubled mark yields one character, a single one is
// dropped.
std::string StripAccelerators(std::string_view menu_text) {
  const std::string caption = MenuCaption(menu_text);
  std::string out;
  out.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

const DialogControl* DialogTemplate::FindControl(std::int32_t control_id) const {
  // Several controls may share -1, so it identifies none of them.
  if (control_id == -1) return nullptr;
  for (const DialogControl& control : controls) {
    if (control.id == control_id) return &control;
  }
  return nullptr;
}

}  // namespace kt::res
