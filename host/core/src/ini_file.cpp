// The host's INI service (kt/host/ini_file.h).
#include "kt/host/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "internal.h"
#include "kt/base/files.h"
#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"

namespace kt::host {
namespace {

constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);  // ERROR_FILE_NOT_FOUND
constexpr HRESULT kReadFault = static_cast<HRESULT>(0x8007001E);     // ERROR_READ_FAULT
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);    // ERROR_WRITE_FAULT

// Windows-1252 bytes 0x80-0x9F as Unicode code points (0 where the code page has no character:
// those bytes are kept as the C1 control of the same number).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] != 0) {
      AppendUtf8(out, kCp1252High[c - 0x80]);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

// The file's text as UTF-8.
std::string DecodeFileText(std::string bytes) {
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
    return kt::IsValidUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes);
  }
  return kt::IsValidUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes);
}

// A key for comparisons without regard to case: ASCII capitals and the Latin-1 capitals
// U+00C0-U+00DE (not U+00D7) are folded, byte by byte on the UTF-8 text (their two-byte forms
// differ from the small letters' only in the second byte).
// Appends the folded text to `out`.
void AppendFolded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 0x20);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto d = static_cast<unsigned char>(out[i + 1]);
      if (d < 0x80 || d > 0xBF) continue;  // not a two-byte form: the next byte on its own
      if (d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
}

std::string FoldCase(std::string_view text) {
  std::string folded;
  AppendFolded(folded, text);
  return folded;
}

// Byte i of the folded text (as AppendFolded folds it; a byte's folding depends only on the byte
// before it, as 0xC3 never continues a character).
inline unsigned char FoldedAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC3 && c >= 0x80 && c <= 0x9E &&
      c != 0x97) {
    return static_cast<unsigned char>(c + 0x20);
  }
  return c;
}

// FNV-1a over the folded bytes, mixed so that the low bits pick slots well.
std::uint64_t FoldedHash(std::string_view text, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (std::size_t i = 0; i < text.size(); ++i) h = (h ^ FoldedAt(text, i)) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldedAt(a, i) != FoldedAt(b, i)) return false;
  }
  return true;
}

struct Line {
  std::string text;  // as read (UTF-8, without its line end)
};

std::string_view TrimView(std::string_view text) {
  // Every look-up trims its names: most have no blanks at either end.
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
  if (first == end) return {};
  while (text[end - 1] == ' ' || text[end - 1] == '\t') --end;
  return text.substr(first, end - first);
}

// "[name]" -> name (a view of the line).
std::optional<std::string_view> SectionNameView(std::string_view line) {
  line = TrimView(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return TrimView(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = TrimView(line);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// "key = value" -> (key, value).
std::optional<std::pair<std::string, std::string>> KeyValue(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = TrimView(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  std::string_view value = TrimView(line.substr(equals + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::make_pair(std::string(key), std::string(value));
}

// One section name (every occurrence of it).
struct SectionEntry {
  // [header line, end) of each occurrence, in file order.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // Where a new key goes: after the last key line of the first occurrence.
  std::size_t first_insert = 0;
};
// A key's line, the place of its name, and its value's place in the line (blanks and one
// pair of quotes taken off).
struct KeyEntry {
  std::uint32_t section;
  std::uint32_t line;
  std::uint32_t key_begin;
  std::uint32_t key_size;
  std::uint32_t value_begin;
  std::uint32_t value_size;
};
// An open-addressing table of entry numbers by the hash of their folded name: the names stay
// in the lines (no string of its own per entry), so that building the index allocates only
// its arrays.
struct Table {
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t entry = 0;  // entry number + 1; 0: empty
  };
  std::vector<Slot> slots;
  std::size_t used = 0;

  void Reset(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots.assign(size, Slot{});
    used = 0;
  }
  // The entry whose hash matches and that `same` accepts; nullopt when none.
  template <typename Same>
  std::optional<std::uint32_t> Find(std::uint64_t hash, Same same) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask; slots[i].entry != 0; i = (i + 1) & mask) {
      if (slots[i].hash == hash && same(slots[i].entry - 1)) return slots[i].entry - 1;
    }
    return std::nullopt;
  }
  // Adds an entry that Find did not find (grows the table first when it is half full).
  void Add(std::uint64_t hash, std::uint32_t entry) {
    if ((used + 1) * 2 > slots.size()) {
      std::vector<Slot> old;
      old.swap(slots);
      slots.assign(old.size() * 2, Slot{});
      used = 0;
      for (const Slot& slot : old) {
        if (slot.entry != 0) Put(slot);
      }
    }
    Put(Slot{hash, entry + 1});
  }

 private:
  void Put(const Slot& slot) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots[i].entry != 0) i = (i + 1) & mask;
    slots[i] = slot;
    ++used;
  }
};
// Sections by folded name, and keys by section number and folded key (the first occurrence
// of a key wins, as in a walk through the file).
struct Index {
  std::vector<SectionEntry> sections;  // in the order of their first occurrence
  Table section_table;
  std::vector<KeyEntry> keys;
  Table key_table;
  // The section the last indexed line belongs to (none before the first header).
  std::optional<std::uint32_t> current;
};

// The file's lines with an index of its sections and keys, built once per read: a look-up
// costs the same however large the file is.
class IniFileService final
    : public kt::com::Object<IniFileService, IIniFileService, IIniFileLookup> {
 public:
  ~IniFileService() override { Flush(); }

  HRESULT Open(std::int32_t mode, const BSTR& path) override {
    Close();
    if (mode != kIniModeRead && mode != kIniModeReadWrite) return E_INVALIDARG;
    const std::filesystem::path file = kt::ResolveStoredPath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      if (mode == kIniModeRead || std::filesystem::exists(file, error)) {
        return kt::com::SetError(kFileNotFound, IIniFileService::kIid,
                                 "The file \"" + path + "\" does not exist.");
      }
    } else {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in && !in.eof()) {
        return kt::com::SetError(kReadFault, IIniFileService::kIid,
                                 "The file \"" + path + "\" cannot be read.");
      }
      ReadLines(DecodeFileText(bytes.str()));
    }
    file_ = file;
    mode_ = mode;
    open_ = true;
    return S_OK;
  }

  HRESULT Close() override {
    if (!open_) return S_FALSE;
    const HRESULT hr = Flush();
    open_ = false;
    lines_.clear();
    InvalidateIndex();
    section_.reset();
    return hr;
  }

  HRESULT OpenSection(const BSTR& name) override {
    if (!open_) return kt::com::SetError(E_UNEXPECTED, IIniFileService::kIid, "No file is open.");
    section_ = name;
    current_generation_ = 0;
    return FindSection(*section_) != nullptr ? S_OK : S_FALSE;
  }

  HRESULT GetSectionNames(VARIANT* names) override {
    if (names == nullptr) return E_POINTER;
    std::vector<std::string> found;
    if (open_) {
      const Index& index = GetIndex();
      for (const SectionEntry& section : index.sections) {
        found.push_back(std::string(SectionNameOf(section)));
      }
    }
    *names = MakeArray(found);
    return S_OK;
  }

  HRESULT GetKeyNames(VARIANT* names) override {
    if (names == nullptr) return E_POINTER;
    std::vector<std::string> found;
    if (section_) {
      std::unordered_set<std::string> seen;
      ForEachKey(*section_, [&](std::size_t, const std::string& key, const std::string&) {
        if (seen.insert(FoldCase(key)).second) found.push_back(key);
        return false;
      });
    }
    *names = MakeArray(found);
    return S_OK;
  }

  HRESULT CloseSection() override {
    section_.reset();
    current_generation_ = 0;
    return S_OK;
  }

  HRESULT HasValue(const BSTR& key) override {
    if (!section_) return E_UNEXPECTED;
    return FindKeyLine(*section_, key) ? S_OK : S_FALSE;
  }

  HRESULT SetValue(const BSTR& key, const VARIANT& value) override {
    if (!open_ || !section_) {
      return kt::com::SetError(E_UNEXPECTED, IIniFileService::kIid, "No section is open.");
    }
    if (mode_ != kIniModeReadWrite) {
      return kt::com::SetError(E_ACCESSDENIED, IIniFileService::kIid,
                               "The file was opened for reading.");
    }
    kt::com::Variant text;
    const HRESULT converted = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(converted)) return converted;
    const std::string& value_text = text.AsBstr();
    const std::string trimmed_key(TrimView(key));
    if (trimmed_key.empty() || trimmed_key.find_first_of("=\r\n[") != std::string::npos ||
        value_text.find_first_of("\r\n") != std::string::npos ||
        section_->find_first_of("]\r\n") != std::string::npos) {
      return kt::com::SetError(E_INVALIDARG, IIniFileService::kIid,
                               "The key or value cannot be stored in an ini file.");
    }
    const std::string line = trimmed_key + "=" + value_text;
    if (const KeyEntry* found = FindKey(*section_, trimmed_key)) {
      // The same line: the index keeps it, with the value's new place.
      auto* entry = const_cast<KeyEntry*>(found);
      lines_[entry->line].text = line;
      entry->key_begin = 0;
      entry->key_size = static_cast<std::uint32_t>(trimmed_key.size());
      const std::string_view value = ValueOf(lines_[entry->line].text, trimmed_key.size());
      entry->value_begin =
          static_cast<std::uint32_t>(value.data() - lines_[entry->line].text.data());
      entry->value_size = static_cast<std::uint32_t>(value.size());
    } else if (const SectionEntry* section = FindSection(*section_)) {
      // After the last key line of the section's first occurrence; the lines after it move,
      // so the index is built again at the next look-up.
      const std::size_t insert = section->first_insert;
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), Line{line});
      InvalidateIndex();
    } else {
      if (!lines_.empty() && !TrimView(lines_.back().text).empty()) lines_.push_back(Line{""});
      lines_.push_back(Line{"[" + *section_ + "]"});
      lines_.push_back(Line{line});
      // Appended lines move nothing: the index takes them as a read would (the section's
      // number is looked up anew).
      if (index_) {
        IndexLines(*index_, lines_.size() - 2);
        ++index_generation_;
      }
    }
    modified_ = true;
    return S_OK;
  }

  HRESULT GetValue(const BSTR& key, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    *value = kt::com::Variant();
    if (!open_ || !section_) {
      return kt::com::SetError(E_UNEXPECTED, IIniFileService::kIid, "No section is open.");
    }
    const KeyEntry* found = FindKey(*section_, key);
    if (found == nullptr) return S_FALSE;
    *value =
        kt::com::Variant(lines_[found->line].text.substr(found->value_begin, found->value_size));
    return S_OK;
  }

  HRESULT ReadText(std::string_view section, std::string_view key, std::string* value) override {
    if (value == nullptr) return E_POINTER;
    if (!open_) return kt::com::SetError(E_UNEXPECTED, IIniFileService::kIid, "No file is open.");
    const Index& index = GetIndex();
    // A scene reads a section key by key: its number is kept for the next look-up.
    if (lookup_generation_ != index_generation_ || section != lookup_section_) {
      lookup_section_.assign(section);
      lookup_number_ = NumberOfSection(index, TrimView(section));
      lookup_generation_ = index_generation_;
    }
    if (!lookup_number_) return S_FALSE;
    const KeyEntry* found = KeyInSection(index, *lookup_number_, TrimView(key));
    if (found == nullptr) return S_FALSE;
    value->assign(
        std::string_view(lines_[found->line].text).substr(found->value_begin, found->value_size));
    return S_OK;
  }

 private:
  std::string_view SectionNameOf(const SectionEntry& section) const {
    return *SectionNameView(lines_[section.ranges.front().first].text);
  }
  std::string_view KeyNameOf(const KeyEntry& key) const {
    return std::string_view(lines_[key.line].text).substr(key.key_begin, key.key_size);
  }
  static std::uint64_t KeyHash(std::uint32_t section, std::string_view key) {
    return FoldedHash(key, section + 1);
  }

  // The value of a key line whose '=' is at `equals`, as KeyValue gives it.
  // An empty value is a view of the line's end (its place is used as an offset).
  static std::string_view ValueOf(const std::string& line, std::size_t equals) {
    std::string_view value = TrimView(std::string_view(line).substr(equals + 1));
    if (value.empty()) return std::string_view(line).substr(line.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }

  static kt::com::Variant MakeArray(const std::vector<std::string>& texts) {
    kt::com::SafeArray array(VT_BSTR, static_cast<std::uint32_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      array.Put(static_cast<std::int32_t>(i), kt::com::Variant(texts[i]));
    }
    return kt::com::Variant(std::move(array));
  }

  void ReadLines(const std::string& text) {
    lines_.clear();
    InvalidateIndex();
    lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (end < text.size() || !line.empty()) lines_.push_back(Line{std::move(line)});
      start = end + 1;
    }
  }

  void InvalidateIndex() { index_.reset(); }

  // Adds the lines from `first` on to the index.
  void IndexLines(Index& index, std::size_t first) const {
    for (std::size_t i = first; i < lines_.size(); ++i) {
      const std::string& text = lines_[i].text;
      if (auto name = SectionNameView(text)) {
        if (index.current) index.sections[*index.current].ranges.back().second = i;
        const std::uint64_t hash = FoldedHash(*name, 0);
        std::optional<std::uint32_t> number =
            index.section_table.Find(hash, [&](std::uint32_t entry) {
              return EqualsFolded(SectionNameOf(index.sections[entry]), *name);
            });
        if (!number) {
          number = static_cast<std::uint32_t>(index.sections.size());
          index.sections.emplace_back();
          index.sections.back().first_insert = i + 1;
          index.sections.back().ranges.emplace_back(i, lines_.size());
          index.section_table.Add(hash, *number);
        } else {
          index.sections[*number].ranges.emplace_back(i, lines_.size());
        }
        index.current = *number;
        continue;
      }
      if (!index.current) continue;
      const auto equals = text.find('=');
      if (equals == std::string::npos || IsComment(text)) continue;
      const std::string_view key = TrimView(std::string_view(text).substr(0, equals));
      if (key.empty()) continue;
      SectionEntry& section = index.sections[*index.current];
      if (section.ranges.size() == 1) section.first_insert = i + 1;
      const std::uint64_t hash = KeyHash(*index.current, key);
      const std::uint32_t section_number = *index.current;
      const bool known =
          index.key_table
              .Find(hash,
                    [&](std::uint32_t entry) {
                      const KeyEntry& other = index.keys[entry];
                      return other.section == section_number && EqualsFolded(KeyNameOf(other), key);
                    })
              .has_value();
      if (known) continue;  // the first occurrence wins
      const std::string_view value = ValueOf(text, equals);
      index.keys.push_back(KeyEntry{section_number, static_cast<std::uint32_t>(i),
                                    static_cast<std::uint32_t>(key.data() - text.data()),
                                    static_cast<std::uint32_t>(key.size()),
                                    static_cast<std::uint32_t>(value.data() - text.data()),
                                    static_cast<std::uint32_t>(value.size())});
      index.key_table.Add(hash, static_cast<std::uint32_t>(index.keys.size() - 1));
    }
    if (index.current) index.sections[*index.current].ranges.back().second = lines_.size();
  }

  const Index& GetIndex() const {
    if (!index_) {
      index_.emplace();
      // One pass counts the headers and the other lines, so that the tables are made once.
      std::size_t headers = 0;
      for (const Line& line : lines_) {
        const std::string_view text = TrimView(line.text);
        if (!text.empty() && text.front() == '[') ++headers;
      }
      index_->section_table.Reset(headers);
      index_->key_table.Reset(lines_.size() - headers);
      index_->keys.reserve(lines_.size() - headers);
      IndexLines(*index_, 0);
      ++index_generation_;
    }
    return *index_;
  }

  // The section's number; the current section's is kept while the index stays.
  std::optional<std::uint32_t> SectionNumber(const std::string& name) const {
    const Index& index = GetIndex();
    if (section_ && &name == &*section_ && current_generation_ == index_generation_) {
      return current_number_;
    }
    const std::optional<std::uint32_t> number = NumberOfSection(index, TrimView(name));
    if (section_ && &name == &*section_) {
      current_generation_ = index_generation_;
      current_number_ = number;
    }
    return number;
  }

  const SectionEntry* FindSection(const std::string& name) const {
    const std::optional<std::uint32_t> number = SectionNumber(name);
    return number ? &GetIndex().sections[*number] : nullptr;
  }

  // The key in the section (its first occurrence).
  const KeyEntry* FindKey(const std::string& section, const std::string& key) const {
    const std::optional<std::uint32_t> number = SectionNumber(section);
    if (!number) return nullptr;
    return KeyInSection(GetIndex(), *number, TrimView(key));
  }

  std::optional<std::uint32_t> NumberOfSection(const Index& index, std::string_view wanted) const {
    return index.section_table.Find(FoldedHash(wanted, 0), [&](std::uint32_t entry) {
      return EqualsFolded(SectionNameOf(index.sections[entry]), wanted);
    });
  }

  const KeyEntry* KeyInSection(const Index& index, std::uint32_t number,
                               std::string_view wanted) const {
    const std::optional<std::uint32_t> found =
        index.key_table.Find(KeyHash(number, wanted), [&](std::uint32_t entry) {
          const KeyEntry& other = index.keys[entry];
          return other.section == number && EqualsFolded(KeyNameOf(other), wanted);
        });
    return found ? &index.keys[*found] : nullptr;
  }
  std::optional<std::size_t> FindKeyLine(const std::string& section, const std::string& key) const {
    const KeyEntry* found = FindKey(section, key);
    if (found == nullptr) return std::nullopt;
    return found->line;
  }

  // Calls fn(line, key, value) for every key line of every occurrence of the section, in file
  // order, until fn returns true.
  template <typename Fn>
  void ForEachKey(const std::string& section, Fn fn) const {
    const SectionEntry* entry = FindSection(section);
    if (entry == nullptr) return;
    for (const auto& [header, end] : entry->ranges) {
      for (std::size_t i = header + 1; i < end; ++i) {
        if (auto kv = KeyValue(lines_[i].text)) {
          if (fn(i, kv->first, kv->second)) return;
        }
      }
    }
  }

  HRESULT Flush() {
    if (!open_ || !modified_) return S_OK;
    modified_ = false;
    std::string text;
    for (const Line& line : lines_) text += line.text + "\r\n";
    const std::filesystem::path temporary = kt::ScratchPathFor(file_);
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << text;
      out.close();
      if (!out) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        kt::Log(kt::LogLevel::kWarning, internal::kLogCategory,
                "cannot write the ini file " + file_.string());
        return kt::com::SetError(kWriteFault, IIniFileService::kIid,
                                 "The file \"" + file_.string() + "\" cannot be written.");
      }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file_, error);
    if (error) {
      std::filesystem::remove(temporary, error);
      return kt::com::SetError(kWriteFault, IIniFileService::kIid,
                               "The file \"" + file_.string() + "\" cannot be replaced.");
    }
    return S_OK;
  }

  std::filesystem::path file_;
  std::int32_t mode_ = 0;
  bool open_ = false;
  bool modified_ = false;
  std::vector<Line> lines_;
  // Built at the first look-up after a read or a change that moved lines.
  mutable std::optional<Index> index_;
  mutable std::uint64_t index_generation_ = 0;
  std::optional<std::string> section_;
  // The current section's number in the index of that generation.
  mutable std::uint64_t current_generation_ = 0;
  mutable std::optional<std::uint32_t> current_number_;
  // The section of the last typed look-up and its number in the index of that generation.
  std::string lookup_section_;
  std::uint64_t lookup_generation_ = 0;
  std::optional<std::uint32_t> lookup_number_;
};

}  // namespace

namespace internal {
void RegisterIniFileClass() {
  kt::com::ClassRegistry::Instance().RegisterClass<IniFileService>(CLSID_IniFileService);
}
}  // namespace internal

}  // namespace kt::host
