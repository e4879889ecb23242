// Numbers that the scene reads from files (legacy ini scenes, ISA scenes, scene configurations
// through the host model) are checked after conversion: finite and within the range of what
// they stand for. A value that fails keeps the object's value (its default after creation) and
// is reported, as are observers renamed because their imported name was taken and objects
// nested too deep.
//
// While a file is read a FileReadReport lives: what happens is collected and shown as one
// message per kind when the report ends. Without a report each event is shown at once.
#pragma once

#include <cstdint>
#include <optional>
#include <osg/Matrixd>
#include <osg/Quat>
#include <osg/Vec3f>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kt/com/variant.h"

namespace scenorama::scene {

// The deepest nesting of bodies below their collection: an object whose parent chain would be
// longer is not built below its parent (the importers and the scene build say what they did).
inline constexpr int kMaxBodyNestingDepth = 256;

// What a number stands for, and the values it may take.
enum class VhEValueRange {
  kDistance,      // positions, translations, centres: |v| <= 1e7 (scene units)
  kAngle,         // angles in degrees: |v| <= 1e5
  kRadians,       // angles in radians: |v| <= 2e3
  kScaleFactor,   // scale factors: 0 < v <= 1e5 (0 hides a body, a negative one mirrors it)
  kScalePercent,  // scales in percent: 0 < v <= 1e7
  kFraction,      // transparency, colour components 0-1: 0 <= v <= 1
  kColour,        // colour components 0-255
  kMatrix,        // matrix elements: |v| <= 1e7
  kAxis,          // rotation axes and quaternion components: |v| <= 1e6
  kIntensity,     // light intensities: 0 <= v <= 1e3
  kViewAngle,     // a view's angle in degrees: 0 < v < 180
  kAny,           // any finite number
};

bool IsInRange(double value, VhEValueRange range);
// The range as text for messages ("from -1e+07 to 1e+07").
std::string RangeText(VhEValueRange range);

// A number of a legacy file: locale-independent, the whole text a number, finite and in range.
// A text that fails is reported (where: "SECTION Key") and gives nullopt.
std::optional<float> ParseFileFloat(std::string_view text, VhEValueRange range,
                                    const std::string& where);
// The same, where is "section key" (put together only for a report).
std::optional<float> ParseFileFloat(std::string_view text, VhEValueRange range,
                                    std::string_view section, std::string_view key);

// Values of the host model (a file loaded into it, or a change made there), checked. A value
// that is not a number of the form, or lies out of range, is reported (where: the object's name)
// and gives nullopt.
std::optional<float> CheckedFloat(const VARIANT& value, VhEValueRange range,
                                  const std::string& where, const std::string& attribute);
// `count` numbers (2 or 3; a third one not asked for is 0), each in range. A value with fewer
// numbers (a file's "1 2" for a triple) is not taken.
std::optional<osg::Vec3f> CheckedVec3(const VARIANT& value, VhEValueRange range,
                                      const std::string& where, const std::string& attribute,
                                      std::size_t count = 3);
// Exactly `count` numbers, each in range.
std::optional<std::vector<float>> CheckedNumbers(const VARIANT& value, std::size_t count,
                                                 VhEValueRange range, const std::string& where,
                                                 const std::string& attribute);
// An integer from `low` to `high`: anything else (no integer, out of range) is told with that
// range and gives nullopt.
std::optional<std::int32_t> CheckedInt(const VARIANT& value, std::int32_t low, std::int32_t high,
                                       const std::string& where, const std::string& attribute);
// `count` integers (a tuple), each from `low` to `high`.
std::optional<std::vector<std::int32_t>> CheckedInts(const VARIANT& value, std::size_t count,
                                                     std::int32_t low, std::int32_t high,
                                                     const std::string& where,
                                                     const std::string& attribute);
// Sixteen numbers row by row, each in range.
std::optional<osg::Matrixd> CheckedMatrix(const VARIANT& value, const std::string& where,
                                          const std::string& attribute);
// A rotation quaternion from four numbers (x, y, z, w): each finite and in range and the length
// not near 0; normalised.
std::optional<osg::Quat> CheckedRotation(const double (&xyzw)[4], const std::string& where);

class FileReadReport {
 public:
  // `source` names the file in the messages.
  explicit FileReadReport(std::string source);
  ~FileReadReport();
  FileReadReport(const FileReadReport&) = delete;
  FileReadReport& operator=(const FileReadReport&) = delete;

  // A value that was not taken: "where" and the text as read.
  static void BadValue(const std::string& where, const std::string& text, VhEValueRange range);
  // The same with the values it may take as text ("from 0 to 5", "2 numbers").
  static void BadValue(const std::string& where, const std::string& text,
                       const std::string& allowed);
  // An imported observer took another name, because its own was taken.
  static void RenamedObserver(const std::string& from, const std::string& to);
  // An object nested deeper than kMaxBodyNestingDepth: left out, or placed at the top.
  static void TooDeep(const std::string& name, bool left_out);
  // A model file that exists but gave no model (the asset manager's reader refused it or found
  // nothing in it), or gave one without some of what the file holds (parts the reader reads
  // past): told once per file and report. Nothing for a file that does not exist as a regular
  // file (the callers report a missing model themselves) or that gave all of its model.
  static void ModelNotRead(const std::string& path);

  // The model file of an object does not exist (528). Within a report the objects are told at
  // its end: one of them as ever, several in one message (568) that lists the first and counts
  // the rest. A path that names something other than a file (a folder, a named pipe, a device,
  // a link that loops) or a network address is told as a file that cannot be read (565) with
  // the reason, once per path.
  static void ModelFileMissing(const std::string& object, const std::string& path);
  // The parent an imported object names is not there (12); several in one message (569).
  static void ParentMissing(const std::string& parent);
  // A transformation of an imported object cannot be inverted (15): told once per report.
  static void NotInvertible();
  // The load was stopped (Ctrl+C or SIGTERM): the objects that were not built are counted (0:
  // not known). Told once, at the report's end.
  static void Stopped(std::size_t objects_left);

  // The report of the file being read (null when none).
  static FileReadReport* Current();

 private:
  void Show();

  std::string m_source;
  FileReadReport* m_outer = nullptr;
  std::vector<std::string> m_badValues;
  std::unordered_set<std::string> m_seenBadValues;
  std::vector<std::string> m_renamed;
  std::vector<std::string> m_leftOut;
  std::vector<std::string> m_placedAtTop;
  struct UnreadModel {
    std::int32_t id;  // the message: not read, or read without parts
    std::string path;
    std::string why;
  };
  std::vector<UnreadModel> m_unreadModels;
  std::vector<std::pair<std::string, std::string>> m_missingModels;  // object, path
  std::vector<std::string> m_missingParents;
  std::unordered_set<std::string> m_seenParents;
  bool m_notInvertible = false;
  std::size_t m_stoppedBefore = 0;  // objects not built because the load was stopped
  bool m_stopped = false;
};

}  // namespace scenorama::scene
