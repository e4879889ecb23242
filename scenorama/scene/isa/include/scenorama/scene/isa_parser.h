// The line parser of ISA scene files: VRML files (".wrl") whose objects are marked by naming
// conventions. The scene's object site is a DEF line holding "$" and "_object_site_"; each
// object has an "_object_name_" line with its name in double quotes, its model file a
// "_params_ ... _url_=" line, and its placement the VRML Transform fields translation, rotation,
// scale, scaleOrientation and center. Brace nesting gives each object its parent.
//
// The parser reads text only (no scene, no messages); the importer (isa_importer.h) reports and
// builds. It is also the fuzzing target's entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One parsed object. A value is meaningful only while its flag is set.
struct VhTIsaSceneObject {
  std::string name;
  std::string parentName;  // "Root" at the top level of the site
  std::string modelFile;   // the ".wrl" path as written in the file
  std::uint8_t centerPresent = 0;
  std::array<float, 3> center{};
  std::uint8_t translationPresent = 0;
  std::array<float, 3> translation{};
  std::uint8_t rotationPresent = 0;
  std::array<float, 4> rotation{};  // axis x, y, z and angle (radians)
  std::uint8_t scalePresent = 0;
  std::array<float, 3> scale{};
  std::uint8_t scaleOrientationPresent = 0;
  std::array<float, 4> scaleOrientation{};  // axis x, y, z and angle (radians)
};

using VhTIsaSceneObjectList = std::vector<std::unique_ptr<VhTIsaSceneObject>>;

// Reads one floating-point number from the start of the text, independent of the locale
// (leading blanks skipped, the rest ignored). True when a number was read; `out` is unchanged
// otherwise. A number beyond the float range reads as an infinity, and "nan" and "inf" are read
// as such: the parser keeps what the file says, the importer checks the ranges.
bool ParseFloatText(const std::string& text, float& out);

// Every line of the file; a carriage return before the line end is dropped, so files with
// CR LF line ends read as the text mode of their home platform reads them. A file that cannot be
// opened, or is no regular file (a FIFO, a device), gives no lines (and `readable` false when
// given).
std::vector<std::string> ReadIsaSceneLines(const std::string& path, bool* readable = nullptr);

// Progress of one parse: `start` gets the number of lines from the site line to the end, `step`
// is called once per line. Either may be empty.
struct VhTIsaParseProgress {
  std::function<void(std::int32_t)> start;
  std::function<void()> step;
};

// Parses the lines and appends one record per object name line to `out`, in file order. False
// when no line is the object site line (nothing is appended then).
//
// Every line from the site line on is tested against the patterns below, each a whole-line
// match in Perl syntax (the model-file pattern ignores case); a line may match several:
//   ".*\{.*"                        depth + 1
//   ".*\}.*"                        depth - 1; the top parent entry deeper than that is popped
//   "(.*_object_name_).*\"(.*)\""   a new record named by capture 2, its parent the top entry;
//                                   (name, depth) is pushed
//   "(.*_params_.*_url_=)(.*.wrl).*"  model file = capture 2
//   "(.*translation) +(.*\b) +(.*\b) +(.*\b).*"  and the same for rotation (four values),
//   scale, scaleOrientation (four values) and center: the values of the current record.
// Field lines before the first object name line have no record and are ignored; a capture that
// does not begin with a number leaves that field as it was (the field stays absent unless an
// earlier line set it); an object named while the parent stack is empty gets the parent "Root".
// A line that defeats the matcher (too complex) counts as not matching.
bool ParseIsaSceneLines(const std::vector<std::string>& lines, VhTIsaSceneObjectList& out,
                        const VhTIsaParseProgress& progress = {});
