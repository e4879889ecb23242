/*
 * Checks numbers that come from files or attribute values against the range of their kind, and
 * gathers what was refused while a load runs. The parsing and checking functions return the value,
 * or nullopt after telling FileReadReport where the value stood, what it was and what is allowed.
 * A report makes itself current when constructed, and the static notice functions add to whichever
 * report is current; with none open, most of them show their message at once. Its destructor makes
 * the enclosing report current again and then shows the gathered notices as a few messages. Nested
 * reports must therefore end in the reverse order of their start.
 */
#include "scenorama/scene/file_values.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "kt/base/log.h"
#include "kt/base/paths.h"
#include "kt/base/text.h"
#include "kt/com/error.h"
#include "scene_values.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/render/asset_manager.h"

namespace scenorama::scene {
namespace {

constexpr const char* kLogCategory = "scene";
// Message ids of the host catalogue.
constexpr std::int32_t kRenamedObservers = 566;
constexpr std::int32_t kBadValues = 563;
constexpr std::int32_t kTooDeep = 564;
constexpr std::int32_t kModelNotRead = 565;
constexpr std::int32_t kModelPartsLeftOut = 567;
// The ids for one missing model or parent take that item itself as the text; the ids for several
// take the report's source and a joined list. Show picks between them by the number of entries.
constexpr std::int32_t kModelMissing = 528;
constexpr std::int32_t kModelsMissing = 568;
constexpr std::int32_t kParentMissing = 12;
constexpr std::int32_t kParentsMissing = 569;
constexpr std::int32_t kNotInvertible = 15;
// A message lists this many entries, then how many more there were.
constexpr std::size_t kListedEntries = 16;

// Returns a reference so that the constructor and destructor of FileReadReport can assign the
// pointer. It is null while no report is open.
FileReadReport*& CurrentReport() {
  static FileReadReport* current = nullptr;
  return current;
}

// The limits alone; whether the ends themselves are allowed is decided in IsInRange.
struct Bounds {
  double low;
  double high;
};

// IsInRange and RangeText both read their limits here, so a changed limit reaches the test and the
// message together.
Bounds BoundsOf(VhEValueRange range) {
  switch (range) {
    case VhEValueRange::kDistance:
      return {-1e7, 1e7};
    case VhEValueRange::kAngle:
      return {-1e5, 1e5};
    case VhEValueRange::kRadians:
      return {-2e3, 2e3};
    case VhEValueRange::kScaleFactor:
      return {0.0, 1e5};
    case VhEValueRange::kScalePercent:
      return {0.0, 1e7};
    case VhEValueRange::kFraction:
      return {0.0, 1.0};
    case VhEValueRange::kColour:
      return {0.0, 255.0};
    case VhEValueRange::kMatrix:
      return {-1e7, 1e7};
    case VhEValueRange::kAxis:
      return {-1e6, 1e6};
    case VhEValueRange::kIntensity:
      return {0.0, 1e3};
    case VhEValueRange::kViewAngle:
      return {0.0, 180.0};
    case VhEValueRange::kAny:
      break;
  }
  // Infinite limits make every finite number pass; IsInRange has already refused infinities and
  // NaN by then.
  return {-HUGE_VAL, HUGE_VAL};
}

// With 20 entries the text holds the first 16, joined by semicolons, and ends in "; and 4 more".
std::string List(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size() && i < kListedEntries; ++i) {
    if (i > 0) text += "; ";
    text += entries[i];
  }
  if (entries.size() > kListedEntries) {
    text += kt::Format("; and %zu more", entries.size() - kListedEntries);
  }
  return text;
}

// The log line is written first, so the notice is kept even when the message cannot be shown. A
// ComError is caught here because Show runs in a destructor, where an escaping exception would end
// the program.
void ShowWarning(std::int32_t id, const std::string& text, const std::string& parameter) {
  kt::Log(kt::LogLevel::kWarning, kLogCategory, text + ": " + parameter);
  try {
    GetScenoramaMessageHandler()->DisplayWarning(id, text, parameter);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the message could not be shown: ") + error.what());
  }
}

void ShowError(std::int32_t id, const std::string& text, const std::string& parameter) {
  kt::Log(kt::LogLevel::kError, kLogCategory, text + ": " + parameter);
  try {
    GetScenoramaMessageHandler()->DisplayError(id, text, parameter);
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, kLogCategory,
            std::string("the message could not be shown: ") + error.what());
  }
}

// The numbers of a value as text for a report.
std::string ValueText(const VARIANT& value) {
  // A value that cannot be read as numbers is given as its text, and as "?" when it has no text
  // either, so a report entry always has something to show.
  if (auto numbers = values::Floats(value)) {
    std::vector<std::string> parts;
    for (float f : *numbers) parts.push_back(kt::FormatFloat(f));
    return kt::Join(parts, " ");
  }
  return values::Text(value).value_or("?");
}

// Gives, for example, Lamp "height" for an object called Lamp, and just "height" in its quotes
// when no object is named. BadValue uses the result as its key for telling a value once.
std::string Where(const std::string& where, const std::string& attribute) {
  return where.empty() ? "\"" + attribute + "\"" : where + " \"" + attribute + "\"";
}

}  // namespace

bool IsInRange(double value, VhEValueRange range) {
  // Needed even for kAny: its limits are infinite, so the comparisons below would let an infinity
  // through.
  if (!std::isfinite(value)) return false;
  const Bounds bounds = BoundsOf(range);
  // A view's angle lies strictly between its bounds; a scale is more than 0.
  if (range == VhEValueRange::kViewAngle) return value > bounds.low && value < bounds.high;
  if (range == VhEValueRange::kScaleFactor || range == VhEValueRange::kScalePercent) {
    return value > bounds.low && value <= bounds.high;
  }
  return value >= bounds.low && value <= bounds.high;
}

std::string RangeText(VhEValueRange range) {
  const Bounds bounds = BoundsOf(range);
  // Tested first because the limits of kAny are infinite and would make no useful text.
  if (range == VhEValueRange::kAny) return "any finite number";
  if (range == VhEValueRange::kScaleFactor || range == VhEValueRange::kScalePercent) {
    return "more than 0, up to " + kt::FormatDouble(bounds.high);
  }
  return "from " + kt::FormatDouble(bounds.low) + " to " + kt::FormatDouble(bounds.high);
}

namespace {

// The number when the text is one in range (and a float), else nullopt.
std::optional<float> FileFloatInRange(std::string_view text, VhEValueRange range) {
  // The range is tested on the double, before narrowing. The float limit matters for kAny, where
  // 1e39 is finite and in range but larger than a float can hold, and converting such a number
  // would be undefined.
  const std::optional<double> number = kt::ParseDouble(text);
  if (!number || !IsInRange(*number, range) ||
      std::fabs(*number) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(*number);
}

}  // namespace

std::optional<float> ParseFileFloat(std::string_view text, VhEValueRange range,
                                    const std::string& where) {
  // Leaves the telling to the caller-facing functions: FileFloatInRange only decides, so both
  // overloads accept the same texts and differ just in how they name the place.
  const std::optional<float> number = FileFloatInRange(text, range);
  if (!number) FileReadReport::BadValue(where, std::string(text), range);
  return number;
}

std::optional<float> ParseFileFloat(std::string_view text, VhEValueRange range,
                                    std::string_view section, std::string_view key) {
  const std::optional<float> number = FileFloatInRange(text, range);
  // The place is put together only for a refused number, as the section and the key with a space
  // between them.
  if (!number) {
    std::string where(section);
    where.append(" ").append(key);
    FileReadReport::BadValue(where, std::string(text), range);
  }
  return number;
}

std::optional<float> CheckedFloat(const VARIANT& value, VhEValueRange range,
                                  const std::string& where, const std::string& attribute) {
  const std::optional<float> number = values::Float(value);
  // The missing number is tested first, since the range test reads it. A value of the wrong type
  // and a number out of range are told in the same way.
  if (!number || !IsInRange(*number, range)) {
    FileReadReport::BadValue(Where(where, attribute), ValueText(value), range);
    return std::nullopt;
  }
  return number;
}

std::optional<osg::Vec3f> CheckedVec3(const VARIANT& value, VhEValueRange range,
                                      const std::string& where, const std::string& attribute,
                                      std::size_t count) {
  const std::optional<std::vector<float>> numbers = values::Floats(value);
  // At least count numbers are needed, and further ones are ignored. With count 2, the value "5 6
  // 7" gives (5, 6, 0), because the vector starts at zero and only the first two components are
  // set.
  bool good = numbers.has_value() && numbers->size() >= count;
  osg::Vec3f out;
  for (std::size_t i = 0; good && i < 3 && i < count; ++i) {
    good = IsInRange((*numbers)[i], range);
    out[static_cast<int>(i)] = (*numbers)[i];
  }
  if (!good) {
    // Too few numbers are told with the count that is needed; otherwise the range alone is what
    // the value failed.
    if (numbers && numbers->size() < count) {
      FileReadReport::BadValue(Where(where, attribute), ValueText(value),
                               kt::Format("%zu numbers, each ", count) + RangeText(range));
    } else {
      FileReadReport::BadValue(Where(where, attribute), ValueText(value), range);
    }
    return std::nullopt;
  }
  return out;
}

std::optional<std::vector<float>> CheckedNumbers(const VARIANT& value, std::size_t count,
                                                 VhEValueRange range, const std::string& where,
                                                 const std::string& attribute) {
  std::optional<std::vector<float>> numbers = values::Floats(value);
  // The count must match exactly, unlike in CheckedVec3. The size is tested before the loop, which
  // stops at the first number out of range, so no index passes the end.
  bool good = numbers.has_value() && numbers->size() == count;
  for (std::size_t i = 0; good && i < count; ++i) good = IsInRange((*numbers)[i], range);
  if (!good) {
    FileReadReport::BadValue(Where(where, attribute), ValueText(value),
                             kt::Format("%zu numbers, each ", count) + RangeText(range));
    return std::nullopt;
  }
  return numbers;
}

namespace {

std::string IntRangeText(std::int32_t low, std::int32_t high) {
  return "from " + std::to_string(low) + " to " + std::to_string(high);
}

// The integer a value holds: a whole number (an integer, or a float without a fraction).
std::optional<std::int32_t> WholeNumber(double number) {
  // The limits are tested before the cast, because converting a double outside the integer's range
  // is undefined. So 3.0 gives 3, while 3.5, NaN and 3e9 give nullopt.
  if (!std::isfinite(number) || std::trunc(number) != number ||
      number < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      number > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace

std::optional<std::int32_t> CheckedInt(const VARIANT& value, std::int32_t low, std::int32_t high,
                                       const std::string& where, const std::string& attribute) {
  std::optional<std::int32_t> number;
  // Integers are read as integers, since a float holds each whole number exactly only up to
  // 16777216: 16777217 would come back as 16777216. Other types go through a float and must have
  // no fraction.
  if (value.vt() == VT_I4 || value.vt() == VT_INT) {
    number = values::Int(value);
  } else if (const std::optional<float> f = values::Float(value)) {
    number = WholeNumber(*f);
  }
  if (!number || *number < low || *number > high) {
    FileReadReport::BadValue(Where(where, attribute), ValueText(value), IntRangeText(low, high));
    return std::nullopt;
  }
  return number;
}

std::optional<std::vector<std::int32_t>> CheckedInts(const VARIANT& value, std::size_t count,
                                                     std::int32_t low, std::int32_t high,
                                                     const std::string& where,
                                                     const std::string& attribute) {
  // All entries pass through floats here, whatever type they had, so limits beyond 16777216 would
  // admit numbers that may have been rounded.
  const std::optional<std::vector<float>> numbers = values::Floats(value);
  bool good = numbers.has_value() && numbers->size() == count;
  std::vector<std::int32_t> out;
  for (std::size_t i = 0; good && i < count; ++i) {
    const std::optional<std::int32_t> n = WholeNumber((*numbers)[i]);
    // The test of n comes first, because the limits read its value. An entry is added only when it
    // passed, and a single bad one refuses the whole list.
    good = n && *n >= low && *n <= high;
    if (good) out.push_back(*n);
  }
  if (!good) {
    FileReadReport::BadValue(
        Where(where, attribute), ValueText(value),
        kt::Format("%zu whole numbers, each ", count) + IntRangeText(low, high));
    return std::nullopt;
  }
  return out;
}

std::optional<osg::Matrixd> CheckedMatrix(const VARIANT& value, const std::string& where,
                                          const std::string& attribute) {
  const std::optional<std::vector<float>> numbers = values::Floats(value);
  bool good = numbers.has_value() && numbers->size() == 16;
  osg::Matrixd matrix;
  // The numbers are taken row by row: index 13 goes to row 3, column 1. OSG keeps the translation
  // in row 3, so indices 12 to 14 are the x, y and z offsets.
  for (std::size_t i = 0; good && i < 16; ++i) {
    good = IsInRange((*numbers)[i], VhEValueRange::kMatrix);
    matrix(static_cast<int>(i / 4), static_cast<int>(i % 4)) = (*numbers)[i];
  }
  if (!good) {
    FileReadReport::BadValue(Where(where, attribute), ValueText(value), VhEValueRange::kMatrix);
    return std::nullopt;
  }
  return matrix;
}

// The components come in the order x, y, z, w and need not have unit length.
std::optional<osg::Quat> CheckedRotation(const double (&xyzw)[4], const std::string& where) {
  bool good = true;
  for (double component : xyzw) good = good && IsInRange(component, VhEValueRange::kAxis);
  const osg::Quat q(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
  // A component out of range sets the length to 0, so the one test below refuses it together with
  // a quaternion too short to give a direction. Written as a negated comparison, that test would
  // also catch NaN.
  const double length = good ? q.length() : 0.0;
  if (!(length > 1e-6) || !std::isfinite(length)) {
    FileReadReport::BadValue(where,
                             kt::FormatDouble(xyzw[0]) + " " + kt::FormatDouble(xyzw[1]) + " " +
                                 kt::FormatDouble(xyzw[2]) + " " + kt::FormatDouble(xyzw[3]),
                             VhEValueRange::kAxis);
    return std::nullopt;
  }
  // Scales to unit length, as a rotation needs: (0, 0, 2, 0) has length 2 and becomes (0, 0, 1,
  // 0).
  return q / length;
}

// ---- FileReadReport -----------------------------------------------------------------------

FileReadReport::FileReadReport(std::string source)
    : m_source(std::move(source)), m_outer(CurrentReport()) {
  // The initializer list has already saved the previous report in m_outer, so it can be replaced
  // here.
  CurrentReport() = this;
}

FileReadReport::~FileReadReport() {
  // The outer report is put back before Show, so a notice raised while the messages are on display
  // goes to that report, or is shown directly, and not to the one being destroyed.
  CurrentReport() = m_outer;
  Show();
}

FileReadReport* FileReadReport::Current() { return CurrentReport(); }

void FileReadReport::BadValue(const std::string& where, const std::string& text,
                              VhEValueRange range) {
  // For kAny the allowed text stays empty, and the entry then has no range in brackets.
  BadValue(where, text, range == VhEValueRange::kAny ? std::string() : RangeText(range));
}

void FileReadReport::BadValue(const std::string& where, const std::string& text,
                              const std::string& allowed) {
  // An entry reads like: Lamp "height" = "abc" (from 0 to 1).
  std::string entry = where + " = \"" + text + "\"";
  if (!allowed.empty()) entry += " (" + allowed + ")";
  // The key is the place alone, not the value: a second refused value for the same place is
  // dropped even when its text differs. With no report open nothing is remembered, and each
  // refusal is shown.
  if (FileReadReport* report = Current()) {
    // A value applied twice (as a copy of a stored object applies each attribute, or a preset
    // and the object read it) is told once.
    if (report->m_seenBadValues.insert(where).second) {
      // Each value on its own line of the log: the message lists the first ones.
      kt::Log(kt::LogLevel::kInfo, kLogCategory, "not taken: " + entry);
      report->m_badValues.push_back(std::move(entry));
    }
  } else {
    ShowWarning(kBadValues, "the attribute model", entry);
  }
}

void FileReadReport::RenamedObserver(const std::string& from, const std::string& to) {
  std::string entry = "\"" + from + "\" is now \"" + to + "\"";
  if (FileReadReport* report = Current()) {
    report->m_renamed.push_back(std::move(entry));
  } else {
    ShowWarning(kRenamedObservers, "the attribute model", entry);
  }
}

void FileReadReport::TooDeep(const std::string& name, bool left_out) {
  // The flag chooses between two lists, objects that were not built and objects placed at the top,
  // which Show tells in separate messages.
  if (FileReadReport* report = Current()) {
    (left_out ? report->m_leftOut : report->m_placedAtTop).push_back("\"" + name + "\"");
  } else {
    ShowWarning(kTooDeep, "the scene",
                "\"" + name + (left_out ? "\" was not built" : "\" is placed at the top"));
  }
}

void FileReadReport::ModelNotRead(const std::string& path) {
  std::error_code error;
  // Returns silently for an empty path and for anything that is not a regular file;
  // ModelFileMissing is the function that tells of those. Passing the error code keeps a failed
  // file query from throwing.
  if (path.empty() || !std::filesystem::is_regular_file(kt::ResolveStoredPath(path), error)) {
    return;
  }
  std::string why;
  std::string left_out;
  try {
    why = VhCOsgAssetManager::GetInstance()->GetModelReadError(path);
    left_out = VhCOsgAssetManager::GetInstance()->GetModelLeftOut(path);
  } catch (const kt::com::ComError&) {
    // If the asset manager cannot be asked, there is no reason to tell, and the load goes on
    // without a notice.
    return;
  }
  if (why.empty() && left_out.empty()) return;
  // A read error takes precedence over a list of parts left out. The id is stored with the entry,
  // so both kinds can share one list and still be shown under their own message.
  const std::int32_t id = why.empty() ? kModelPartsLeftOut : kModelNotRead;
  const std::string& text = why.empty() ? left_out : why;
  if (FileReadReport* report = Current()) {
    // Each path is told once per report and keeps its first reason. ModelFileMissing searches and
    // fills the same list.
    for (const auto& model : report->m_unreadModels) {
      if (model.path == path) return;
    }
    report->m_unreadModels.push_back({id, path, text});
  } else {
    ShowWarning(id, path, text);
  }
}

namespace {
// Why a model path that names something is no model file to read, found without opening it
// (a named pipe would wait for a writer); empty when it names nothing (the file is missing).
std::string NotAFileReason(const std::string& path) {
  // Tested before the file system is asked, so an address is never looked up as a local path.
  if (path.find("://") != std::string::npos) return "network addresses are not read";
  std::error_code error;
  const std::filesystem::file_status status =
      std::filesystem::status(kt::ResolveStoredPath(path), error);
  // A regular file gives no reason either, so ModelFileMissing goes on to list it as missing.
  switch (status.type()) {
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::regular:
      return {};
    case std::filesystem::file_type::directory:
      return "it is a folder, not a file";
    case std::filesystem::file_type::fifo:
      return "it is a named pipe, not a file";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "it is a device, not a file";
    // The status query itself failed, for instance on a link that loops, so the system's own error
    // text is the reason.
    case std::filesystem::file_type::none:
      return error ? error.message() : std::string();
    default:
      return "it is not a regular file";
  }
}
}  // namespace

void FileReadReport::ModelFileMissing(const std::string& object, const std::string& path) {
  // A path that names something other than a file (a folder, a pipe, a device, a link that
  // loops, a network address) is not missing: it cannot be read, and the user reads why.
  if (std::string why = NotAFileReason(path); !why.empty()) {
    if (FileReadReport* report = Current()) {
      for (const auto& model : report->m_unreadModels) {
        if (model.path == path) return;
      }
      report->m_unreadModels.push_back({kModelNotRead, path, std::move(why)});
    } else {
      ShowWarning(kModelNotRead, path, why);
    }
    return;
  }
  if (FileReadReport* report = Current()) {
    // Pairs are not compared with earlier ones: two objects that name the same missing file make
    // two entries, and so lead to the message for several models.
    report->m_missingModels.emplace_back(object, path);
  } else {
    ShowError(kModelMissing, object, path);
  }
}

void FileReadReport::ParentMissing(const std::string& parent) {
  if (FileReadReport* report = Current()) {
    // Many objects can name the same missing parent; the set lets only the first of them add it to
    // the list, which keeps the order of discovery.
    if (report->m_seenParents.insert(parent).second) report->m_missingParents.push_back(parent);
  } else {
    ShowWarning(kParentMissing, parent, "");
  }
}

void FileReadReport::NotInvertible() {
  if (FileReadReport* report = Current()) {
    // Only a flag, so any number of such matrices in one load gives a single message.
    report->m_notInvertible = true;
  } else {
    ShowWarning(kNotInvertible, "", "");
  }
}

void FileReadReport::Stopped(std::size_t objects_left) {
  // Counts add up over several calls: 3 objects left and then 5 are shown as 8. With no report
  // open, the stop is only logged and no message is shown.
  if (FileReadReport* report = Current()) {
    report->m_stopped = true;
    report->m_stoppedBefore += objects_left;
  }
  kt::Log(kt::LogLevel::kWarning, kLogCategory,
          kt::Format("the load was stopped (%zu objects not built)", objects_left));
}

// Each group of notices that has entries gets its own message, beginning with a stopped load, and
// a report with nothing gathered shows nothing.
void FileReadReport::Show() {
  if (m_stopped) {
    ShowWarning(kMessageSceneObjectsLeftOut, m_source,
                m_stoppedBefore == 0
                    ? std::string("the load was stopped")
                    : kt::Format("the load was stopped before %zu objects", m_stoppedBefore));
  }
  // One model file not found is told as ever; more are one message with the first of them and
  // how many more there were.
  if (m_missingModels.size() == 1) {
    ShowError(kModelMissing, m_missingModels.front().first, m_missingModels.front().second);
  } else if (!m_missingModels.empty()) {
    std::vector<std::string> entries;
    // Entries are built only for the models that will be listed. List therefore sees at most 16
    // and adds no remainder of its own, so the remainder is added below from the full count: 20
    // models give "; and 4 more".
    for (std::size_t i = 0; i < m_missingModels.size() && i < kListedEntries; ++i) {
      entries.push_back("\"" + m_missingModels[i].first + "\" (" + m_missingModels[i].second + ")");
    }
    std::string text = List(entries);
    if (m_missingModels.size() > kListedEntries) {
      text += kt::Format("; and %zu more", m_missingModels.size() - kListedEntries);
    }
    ShowError(kModelsMissing, m_source, text);
  }
  if (m_missingParents.size() == 1) {
    ShowWarning(kParentMissing, m_missingParents.front(), "");
  } else if (!m_missingParents.empty()) {
    std::vector<std::string> entries;
    // All parents are passed on here, so List does both the cutting and the count of the rest.
    for (const std::string& parent : m_missingParents) entries.push_back("\"" + parent + "\"");
    ShowWarning(kParentsMissing, m_source, List(entries));
  }
  if (m_notInvertible) ShowWarning(kNotInvertible, "", "");
  // These are shown one by one and not joined, because each has its own id, path and reason.
  for (const auto& model : m_unreadModels) ShowWarning(model.id, model.path, model.why);
  if (!m_renamed.empty()) ShowWarning(kRenamedObservers, m_source, List(m_renamed));
  if (!m_badValues.empty()) ShowWarning(kBadValues, m_source, List(m_badValues));
  if (!m_leftOut.empty()) {
    // The number in front is the full count, even when the list is cut: 20 objects read as "20 not
    // built (", then 16 names and "; and 4 more)".
    ShowWarning(kTooDeep, m_source,
                kt::Format("%zu not built (", m_leftOut.size()) + List(m_leftOut) + ")");
  }
  if (!m_placedAtTop.empty()) {
    // Uses the same message id as the objects not built, so the text has to say which of the two
    // happened.
    ShowWarning(kTooDeep, m_source,
                kt::Format("%zu placed directly in their collection (", m_placedAtTop.size()) +
                    List(m_placedAtTop) + ")");
  }
}

}  // namespace scenorama::scene
