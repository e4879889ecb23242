// What a user keeps, through the real program: `kinetra` opens a copy of the example project,
// runs what a user would choose and saves; the test reads the saved files and the pictures.
// - two saves of an unchanged scene give the same file: every stored object keeps its id (the
//   instruments too), "Render Settings" its name, and the first save adds no object (the
//   tracks' observer copies are not stored);
// - numbers a scene configuration gives that are not taken (not finite, out of range, a tuple
//   with too few numbers; every numeric attribute of the schema) are told once and replaced by
//   the values the objects keep, in memory and in every save; a number too large for a float is
//   taken as infinity, per value, not as an error of the file;
// - choosing the scene's own atmospherics preset changes nothing it shows;
// - a track saved with its clones opens showing what the scene showed before the save (the
//   clones wait for their track's frames);
// - "Replace Scene" tells what opening the file tells, keeps the objects that cannot be built,
//   and replaces a scene that could not be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "kinetra_process.h"
#include "kt/res/resources.h"
#include "scene_file_objects.h"
#include "scenorama/ids.h"

namespace scenorama::testing {
namespace {

namespace fs = std::filesystem;
using kinetra_testing::DemoSceneFile;
using kinetra_testing::ProcessResult;
using kinetra_testing::Quoted;
using kinetra_testing::RunKinetra;

// The words that send one of the component's commands ("--command 38740"), and what kinetra
// prints once it sent it.
std::string SendCommand(std::uint32_t command) { return "--command " + std::to_string(command); }
std::string Sent(std::uint32_t command) { return "command " + std::to_string(command) + " sent"; }
using kinetra_testing::RunOnProject;
using kinetra_testing::ScratchFolder;
using Lines = std::vector<std::string>;


std::optional<kt::res::Image> ReadPng(const fs::path& file) {
  const std::string bytes = ReadWholeFile(file);
  if (bytes.empty()) return std::nullopt;
  return kt::res::DecodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The text of the attribute `name` of the object named `object` ("" when there is none).
std::string ValueOf(const std::string& text, const std::string& object, const std::string& name) {
  for (const std::string& o : StoredObjectTexts(text)) {
    if (StoredAttribute(o, "name") != object) continue;
    const std::size_t at = o.find("<Attribute name=\"" + name + "\"");
    if (at == std::string::npos) return {};
    const std::size_t begin = o.find('>', at) + 1;
    return o.substr(begin, o.find("</Attribute>", begin) - begin);
  }
  return {};
}

// The value of one attribute of one object replaced in a scene file's text.
void SetValue(std::string& text, const std::string& object, const std::string& name,
              const std::string& value) {
  const std::size_t o =
      text.find("<Attribute name=\"name\" type=\"string\">" + object + "</Attribute>");
  ASSERT_NE(o, std::string::npos) << object;
  const std::size_t at = text.find("<Attribute name=\"" + name + "\"", text.rfind("<Object", o));
  ASSERT_NE(at, std::string::npos) << object << " " << name;
  const std::size_t begin = text.find('>', at) + 1;
  text.replace(begin, text.find("</Attribute>", begin) - begin, value);
}

TEST(KeptEditsProcess, TwoSavesOfAnUnchangedSceneGiveTheSameFile) {
  const ScratchFolder scratch("same_file");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  const std::vector<StoredSceneObject> original = StoredObjects(scene);
  const std::string stored = ReadWholeFile(scene);
  ProcessResult run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string first = ReadWholeFile(scene);
  // The fog (off) gives the views no far plane: each keeps the back plane it had (10000 became
  // 50000).
  for (const char* view : {"Front", "Top", "Free view", "Overview"}) {
    EXPECT_EQ(ValueOf(first, view, "back_clip_plane"), ValueOf(stored, view, "back_clip_plane"))
        << view;
  }
  run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadWholeFile(scene), first);
  // Every object the file held keeps its id; the render settings their name.
  Lines missing;
  for (const StoredSceneObject& object : original) {
    if (first.find(">" + object.id + "<") == std::string::npos) missing.push_back(object.id);
  }
  EXPECT_EQ(missing, Lines{});
  EXPECT_EQ(DuplicateIds(scene), Lines{});
  EXPECT_EQ(ValueOf(first, "Render Settings", "internal_id"), "render_settings");
  // The first save adds no object: the track's copies of the observers are made anew from the
  // scene's observers whenever the track is built, and not stored.
  Lines copies;
  for (const std::string& object : StoredObjectTexts(first)) {
    if (object.find("<Attribute name=\"cloned\" type=\"int\">1<") != std::string::npos) {
      copies.push_back(StoredAttribute(object, "name"));
    }
  }
  EXPECT_EQ(copies, Lines{});
  Lines original_ids, saved_ids;
  for (const StoredSceneObject& object : original) original_ids.push_back(object.id);
  for (const StoredSceneObject& object : StoredObjects(scene)) saved_ids.push_back(object.id);
  EXPECT_EQ(saved_ids, original_ids);
  // Scripts find an instrument by the id it is stored with.
  const std::string speed = ValueOf(first, "Speed", "internal_id");
  run = RunOnProject(scratch, project, "--select " + Quoted(speed));
  EXPECT_NE(run.output.find("select " + speed + " done"), std::string::npos) << run.output;
}

// One number of the scene schema a file gives and the scene does not take.
struct RefusedNumber {
  const char* object;     // the object's name in the example scene
  const char* attribute;  // a numeric attribute of its type
  const char* text;       // what the file gives
  const char* kept;       // the value saved in its place ("" where only its form is checked)
};

// Every numeric attribute of the scene schema, per object type (one object of each), with a
// value beyond its range; the float ones also not a number and infinite, the tuples also with
// a number too few. The object types: 0 atmospherics, 1 window layout, 2 render settings,
// 3 view, 4 instrument (a numeric one and a gauge with its scale), 5 observer, 9 free observer,
// 6 static body, 7 movable body, 8 track. (A view's "view_pos" outside 1-4 and an instrument
// kind without a class leave the object unbuilt, kept as stored: not values of a built object.)
const std::vector<std::vector<RefusedNumber>>& RefusedNumberTable() {
  static const auto* table = new std::vector<std::vector<RefusedNumber>>{
      // Beyond the range.
      {
          {"Atmospherics", "mode", "99", ""},
          {"Atmospherics", "headlight_intensity", "-1", ""},
          {"Atmospherics", "sunlight_enabled", "2", ""},
          {"Atmospherics", "sunlight_intensity", "1e+30", ""},
          {"Atmospherics", "sunlight_direction", "0 1e+06", ""},
          {"Atmospherics", "sunlight_color", "256 0 0", ""},
          {"Atmospherics", "fog_enabled", "-1", ""},
          {"Atmospherics", "fog_density", "5", ""},
          {"Atmospherics", "fog_range", "-1e+30", ""},
          {"Atmospherics", "fog_color", "0 -1 0", ""},
          {"Atmospherics", "rain_enabled", "2", ""},
          {"Atmospherics", "rain_intensity", "-1", ""},
          {"Atmospherics", "rain_size", "1e+30", ""},
          {"Atmospherics", "rain_speed", "-1e+30", ""},
          {"Atmospherics", "rain_color", "0 0 0 300", ""},
          {"Atmospherics", "rain_direction", "1e+06 0", ""},
          {"Atmospherics", "snow_enabled", "7", ""},
          {"Atmospherics", "snow_intensity", "-2", ""},
          {"Atmospherics", "snow_size", "1e+30", ""},
          {"Atmospherics", "snow_speed", "1e+30", ""},
          {"Atmospherics", "snow_color", "-1 0 0 0", ""},
          {"Atmospherics", "snow_direction", "0 -1e+06", ""},
          {"Atmospherics", "shadow_enabled", "3", "0"},
          {"Atmospherics", "shadow_transparency", "2", "0"},
          {"Atmospherics", "shadow_color", "0 0 256", "0 0 0"},
          {"Window Layout", "splitter_position", "0.5 2", "0.5 0.5"},
          {"Render Settings", "global_render_mode", "99", "5"},
          {"Front", "view_angle", "180", "40"},
          {"Front", "front_clip_plane", "-1", ""},
          {"Front", "back_clip_plane", "-5", ""},
          {"Front", "track", "-7", "-1"},
          {"Speed", "size", "-1 -1", "0.2 0.06"},
          {"Speed", "range", "250 0", "0 1000"},
          {"Speed", "decimal_format", "99 1", ""},
          {"Speed", "instrument_color", "256 0 0", ""},
          {"Speed", "background_color", "0 -1 0", ""},
          {"Speed", "color_range_under", "0 0 256", ""},
          {"Speed", "color_range_inside", "300 0 0", ""},
          {"Speed", "color_range_over", "0 0 -5", ""},
          {"Speed", "font_size", "-2147483648", "14"},
          {"Engine speed", "scale_range", "240 0", ""},
          {"Engine speed", "scale_delta", "-20", ""},
          {"Engine speed", "scale_ticks_count", "-5", ""},
          {"Engine speed", "subnumeric_alignment", "9", ""},
          {"Driver", "behaviour", "99", ""},
          {"Driver", "translation", "1e+30 0 0", ""},
          {"Driver", "rotation", "0 1e+30 0", ""},
          {"Chase", "position", "1e+30 0 0", ""},
          {"Chase", "orientation", "0 0 1e+30", ""},
          {"Free1", "behaviour", "-4", ""},
          {"Free1", "position", "0 -1e+30 0", ""},
          {"Road sign", "position", "1e+30 0 0", ""},
          {"Road sign", "rotation", "0 0 1e+30", ""},
          {"Road sign", "scale", "0 0 0", ""},
          {"Road sign", "scale_orient", "1e+30 0 0", ""},
          {"Road sign", "visible", "2", "1"},
          {"Road sign", "transparency", "2", ""},
          {"Road sign", "render_mode", "-7", "1"},
          {"Road sign", "selectable", "2", ""},
          {"Road sign", "fixed_to_world", "2", ""},
          {"Road sign", "center", "0 0 -1e+30", ""},
          {"Road sign", "dye_enabled", "2", ""},
          {"Road sign", "dye_color", "256 0 0", ""},
          {"Car", "position", "0 1e+30 0", "0 0 0"},
          {"Car", "rotation", "1e+30 0 0", ""},
          {"Car", "scale", "-1 -1 -1", "1 1 1"},
          {"Car", "visible", "2", "1"},
          {"Car", "transparency", "-1", ""},
          {"Car", "render_mode", "9", "1"},
          {"Car", "selectable", "2", ""},
          {"Car", "fixed_to_world", "-1", ""},
          {"Car", "center", "0 0 -1e+30", "0 0 0"},
          {"Car", "dye_enabled", "2", ""},
          {"Car", "dye_color", "0 0 256", ""},
          {"Reference run", "auto_update", "2", ""},
          {"Reference run", "play_loop", "2", ""},
          {"Reference run", "data_source", "5", ""},
          {"Reference run", "track_id", "-3", ""},
      },
      // Not a number (the float attributes).
      {
          {"Atmospherics", "headlight_intensity", "nan", ""},
          {"Atmospherics", "sunlight_intensity", "nan", ""},
          {"Atmospherics", "sunlight_direction", "nan 70", ""},
          {"Atmospherics", "fog_range", "nan", ""},
          {"Atmospherics", "rain_intensity", "nan", ""},
          {"Atmospherics", "rain_size", "nan", ""},
          {"Atmospherics", "rain_speed", "nan", ""},
          {"Atmospherics", "rain_direction", "50 nan", ""},
          {"Atmospherics", "snow_intensity", "nan", ""},
          {"Atmospherics", "snow_size", "nan", ""},
          {"Atmospherics", "snow_speed", "nan", ""},
          {"Atmospherics", "snow_direction", "nan 70", ""},
          {"Atmospherics", "shadow_transparency", "nan", "0"},
          {"Window Layout", "splitter_position", "nan 2", "0.5 0.5"},
          {"Front", "view_angle", "nan", "40"},
          {"Front", "front_clip_plane", "nan", ""},
          {"Front", "back_clip_plane", "nan", ""},
          {"Speed", "offset", "nan 0.9", ""},
          {"Speed", "size", "0.2 nan", "0.2 0.06"},
          {"Speed", "range", "nan 250", "0 1000"},
          {"Engine speed", "scale_range", "0 nan", ""},
          {"Engine speed", "scale_start", "nan", ""},
          {"Engine speed", "scale_delta", "nan", ""},
          {"Engine speed", "scale_ticks_count", "nan", ""},
          {"Driver", "translation", "nan 0 0", ""},
          {"Driver", "rotation", "0 nan 0", ""},
          {"Chase", "position", "0 0 nan", ""},
          {"Chase", "orientation", "nan 0 0", ""},
          {"Free2", "translation", "nan 0 0", ""},
          {"Free2", "orientation", "0 nan 0", ""},
          {"Road sign", "position", "nan 0 0", ""},
          {"Road sign", "rotation", "0 nan 0", ""},
          {"Road sign", "scale", "nan 1 1", "1 1 1"},
          {"Road sign", "scale_orient", "0 0 nan", ""},
          {"Road sign", "transparency", "nan", ""},
          {"Road sign", "center", "nan 0 0", ""},
          {"Car", "position", "nan 0 0", "0 0 0"},
          {"Car", "rotation", "nan 0 0", ""},
          {"Car", "scale", "1 nan 1", "1 1 1"},
          {"Car", "transparency", "nan", ""},
          {"Car", "center", "nan 0 0", "0 0 0"},
          {"Car", "last_transform_matrix", "nan 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", ""},
          {"Reference run", "time_offset", "nan", "0"},
      },
      // Infinite (also a number written out that no float holds).
      {
          {"Atmospherics", "headlight_intensity", "inf", ""},
          {"Atmospherics", "sunlight_direction", "70 -inf", ""},
          {"Atmospherics", "fog_range", "1e39", ""},
          {"Atmospherics", "rain_speed", "inf", ""},
          {"Atmospherics", "snow_size", "-inf", ""},
          {"Atmospherics", "shadow_transparency", "inf", "0"},
          {"Window Layout", "splitter_position", "0.5 inf", "0.5 0.5"},
          {"Front", "view_angle", "inf", "40"},
          {"Front", "front_clip_plane", "inf", ""},
          {"Front", "back_clip_plane", "inf", ""},
          {"Speed", "offset", "0.02 inf", ""},
          {"Speed", "size", "inf 0.06", "0.2 0.06"},
          {"Speed", "range", "-inf 250", "0 1000"},
          {"Engine speed", "scale_range", "0 1e39", ""},
          {"Engine speed", "scale_start", "-inf", ""},
          {"Engine speed", "scale_delta", "inf", ""},
          {"Driver", "translation", "0 inf 0", ""},
          {"Chase", "orientation", "0 0 -inf", ""},
          {"Free1", "position", "inf 0 0", ""},
          {"Road sign", "position", "1e39 0 0", ""},
          {"Road sign", "scale", "inf 1 1", "1 1 1"},
          {"Road sign", "center", "inf 0 0", ""},
          {"Car", "position", "1e39 0 0", "0 0 0"},
          {"Car", "center", "inf 0 0", "0 0 0"},
          {"Car", "rotation", "0 0 -1e39", ""},
          {"Car", "transparency", "inf", ""},
          {"Reference run", "time_offset", "-inf", "0"},
      },
      // A number too few (the tuples).
      {
          {"Atmospherics", "sunlight_direction", "70", ""},
          {"Atmospherics", "sunlight_color", "255 255", ""},
          {"Atmospherics", "fog_color", "195 226", ""},
          {"Atmospherics", "rain_color", "255 255 255", ""},
          {"Atmospherics", "rain_direction", "50", ""},
          {"Atmospherics", "snow_color", "1 2 3", ""},
          {"Atmospherics", "snow_direction", "50", ""},
          {"Atmospherics", "shadow_color", "0 0", "0 0 0"},
          {"Window Layout", "splitter_position", "0.3", "0.5 0.5"},
          {"Speed", "offset", "0.02", ""},
          {"Speed", "size", "0.2", "0.2 0.06"},
          {"Speed", "range", "0", "0 1000"},
          {"Speed", "decimal_format", "6", ""},
          {"Speed", "instrument_color", "192 192", ""},
          {"Speed", "background_color", "255", ""},
          {"Speed", "color_range_under", "255 255", ""},
          {"Speed", "color_range_inside", "0 255", ""},
          {"Speed", "color_range_over", "255 0", ""},
          {"Engine speed", "scale_range", "0", ""},
          {"Driver", "translation", "0 -6", ""},
          {"Driver", "rotation", "0 0", ""},
          {"Chase", "position", "1 2", ""},
          {"Chase", "orientation", "1 2", ""},
          {"Free1", "translation", "0 0", ""},
          {"Road sign", "position", "1 2", ""},
          {"Road sign", "rotation", "0 0", ""},
          {"Road sign", "scale", "1 1", "1 1 1"},
          {"Road sign", "scale_orient", "0 0", ""},
          {"Road sign", "center", "0 0", ""},
          {"Road sign", "dye_color", "1 2", ""},
          {"Car", "position", "1 2", "0 0 0"},
          {"Car", "rotation", "0 0", ""},
          {"Car", "scale", "1 1", "1 1 1"},
          {"Car", "center", "0 0", "0 0 0"},
          {"Car", "dye_color", "30 90", ""},
          {"Car", "last_transform_matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", ""},
      },
  };
  return *table;
}

TEST(KeptEditsProcess, NumbersThatAreNotTakenAreToldAndReplacedByTheKeptValues) {
  int round = 0;
  for (const std::vector<RefusedNumber>& rows : RefusedNumberTable()) {
    SCOPED_TRACE(round);
    const ScratchFolder scratch("refused_" + std::to_string(round++));
    const fs::path project = scratch.CopyOfExampleProject();
    const fs::path scene = project / "Demo" / "Demo.xml";
    std::string text = ReadWholeFile(scene);
    for (const RefusedNumber& row : rows) SetValue(text, row.object, row.attribute, row.text);
    std::ofstream(scene, std::ios::binary) << text;
    // Each value not taken is logged on its own line (the message lists the first ones).
    const std::string environment =
        kinetra_testing::PrivateEnvironment(scratch) + "KT_LOG_LEVEL=info ";
    const fs::path log = scratch.path() / "log.txt";
    const std::string arguments =
        "--offscreen --cycles 3 --project " + Quoted(project) + " --log " + Quoted(log) + " --save";
    ProcessResult run = RunKinetra(arguments, environment);
    const std::string logged = ReadWholeFile(log);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("warning [Scenorama 563]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot be opened"), std::string::npos) << run.output;
    const std::string saved = ReadWholeFile(scene);
    for (const RefusedNumber& row : rows) {
      const std::string where = std::string(row.object) + " \"" + row.attribute + "\"";
      EXPECT_NE(logged.find("not taken: " + where), std::string::npos) << where;
      const std::string value = ValueOf(saved, row.object, row.attribute);
      EXPECT_NE(value, row.text) << where;
      if (*row.kept != '\0') {
        EXPECT_EQ(value, row.kept) << where;
      }
    }
    for (const char* number : {"nan", "inf", "e+30", "e+06", "e39"}) {
      EXPECT_EQ(saved.find(number), std::string::npos) << number;
    }
    // Opened again: every saved value is taken, and the file stays.
    run = RunKinetra(arguments, environment);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("[Scenorama 563]"), std::string::npos) << run.output;
    EXPECT_EQ(ReadWholeFile(scene), saved);
  }
}

TEST(KeptEditsProcess, ChoosingTheScenesOwnAtmosphericsPresetChangesNothing) {
  const ScratchFolder scratch("same_preset");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  // The demo scene is "Sunny" (mode 1) with its own sun and fog colours.
  ASSERT_EQ(ValueOf(ReadWholeFile(scene), "Atmospherics", "mode"), "1");
  const fs::path plain = scratch.path() / "plain.png";
  const fs::path sunny = scratch.path() / "sunny.png";
  ProcessResult run = RunOnProject(scratch, project, "--screenshot " + Quoted(plain));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string stored = ReadWholeFile(scene);
  // Visualization > Atmospherics > Sunny, then saved.
  run = RunOnProject(
      scratch, project,
      SendCommand(ids::cmd::kAtmosphericsSunny) + " --screenshot " + Quoted(sunny) + " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(Sent(ids::cmd::kAtmosphericsSunny)), std::string::npos) << run.output;
  const auto before = ReadPng(plain);
  const auto after = ReadPng(sunny);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->rgba, after->rgba) << "the same picture";
  const std::string saved = ReadWholeFile(scene);
  for (const char* attribute : {"sunlight_color", "sunlight_intensity", "fog_color", "fog_range",
                                "fog_enabled", "headlight_intensity", "mode"}) {
    EXPECT_EQ(ValueOf(saved, "Atmospherics", attribute), ValueOf(stored, "Atmospherics", attribute))
        << attribute;
  }
}

// The value of attribute `name` in one stored object's text set to `value` (added when missing).
std::string WithValue(std::string object, const std::string& name, const std::string& type,
                      const std::string& value) {
  const std::size_t at = object.find("<Attribute name=\"" + name + "\"");
  if (at == std::string::npos) {
    const std::size_t end = object.find_last_not_of(" \n") + 1;
    return object.substr(0, end) + "\n    <Attribute name=\"" + name + "\" type=\"" + type + "\">" +
           value + "</Attribute>\n  ";
  }
  const std::size_t begin = object.find('>', at) + 1;
  object.replace(begin, object.find("</Attribute>", begin) - begin, value);
  return object;
}

// A track saved with its clones as Tracks > Create Track makes them: a clone of every movable
// body of the scene, each "visible" at an identity "last_transform_matrix", and the track's
// copies of the observers; the ids as an earlier version wrote them (lower case without
// braces). Opened, the scene shows what it shows without the track (the clones wait for their
// track's frames instead of lying across the road); saved, it keeps the clones with their ids
// and stores no observer copy.
TEST(KeptEditsProcess, ATrackSavedWithItsClonesOpensShowingWhatWasShownBeforeTheSave) {
  const ScratchFolder scratch("saved_clones");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  const fs::path plain = scratch.path() / "plain.png";
  const fs::path tracked = scratch.path() / "tracked.png";
  // The pictures as the runs end: the views drew the scene by then, also on a loaded machine
  // (where the panes' shaders take seconds to compile).
  const auto picture_of_a_run = [&](const fs::path& shot, const std::string& more) {
    return kinetra_testing::RunKinetra("--offscreen --seconds 15 --project " + Quoted(project) +
                                           " --screenshot " + Quoted(shot) + more,
                                       kinetra_testing::PrivateEnvironment(scratch));
  };
  ProcessResult run = picture_of_a_run(plain, "");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::string text = ReadWholeFile(scene);
  std::string added;
  Lines clone_ids;
  for (const std::string& object : StoredObjectTexts(text)) {
    if (object.rfind("<Object type=\"7\"", 0) != 0) continue;
    const std::string id =
        "6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4f" + std::to_string(10 + clone_ids.size());
    std::string clone = WithValue(object, "internal_id", "string", id);
    clone =
        WithValue(clone, "last_transform_matrix", "floatList", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
    clone = WithValue(clone, "cloned_from", "string", StoredAttribute(object, "internal_id"));
    clone = WithValue(clone, "track_id", "int", "2");
    added += clone + "</Object>\n  ";
    clone_ids.push_back(id);
  }
  ASSERT_EQ(clone_ids.size(), 7u);
  for (const char* observer : {"Driver", "Chase"}) {
    added += std::string("<Object type=\"5\">\n") +
             "    <Attribute name=\"internal_id\" type=\"string\">6c0e3a41-1d2b-4c55-9e0f-" +
             (std::string(observer) == "Driver" ? "0a1b2c3d4f30" : "0a1b2c3d4f31") +
             "</Attribute>\n    <Attribute name=\"name\" type=\"string\">" + observer +
             "</Attribute>\n    <Attribute name=\"object_type\" type=\"int\">5</Attribute>\n"
             "    <Attribute name=\"attached_to\" type=\"string\">Car</Attribute>\n"
             "    <Attribute name=\"cloned\" type=\"int\">1</Attribute>\n  </Object>\n  ";
  }
  added +=
      "<Object type=\"8\">\n"
      "    <Attribute name=\"internal_id\" type=\"string\">"
      "6c0e3a41-1d2b-4c55-9e0f-0a1b2c3d4f40</Attribute>\n"
      "    <Attribute name=\"name\" type=\"string\">Track_2</Attribute>\n"
      "    <Attribute name=\"object_type\" type=\"int\">8</Attribute>\n"
      "    <Attribute name=\"active\" type=\"int\">1</Attribute>\n"
      "    <Attribute name=\"auto_update\" type=\"int\">0</Attribute>\n"
      "    <Attribute name=\"play_loop\" type=\"int\">1</Attribute>\n"
      "    <Attribute name=\"data_source\" type=\"int\">0</Attribute>\n"
      "    <Attribute name=\"mdf_file\" type=\"string\" />\n"
      "    <Attribute name=\"time_offset\" type=\"float\">0</Attribute>\n"
      "    <Attribute name=\"track_id\" type=\"int\">2</Attribute>\n"
      "    <Attribute name=\"buffer_empty\" type=\"int\">1</Attribute>\n"
      "  </Object>\n";
  const std::size_t end = text.rfind("</SceneConfiguration>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, "  " + added);
  std::ofstream(scene, std::ios::binary | std::ios::trunc) << text;
  run = picture_of_a_run(tracked, " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto before = ReadPng(plain);
  const auto after = ReadPng(tracked);
  ASSERT_TRUE(before && after);
  // The scene was drawn (grass, road, sky, bodies), not only the panes' background.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < before->rgba.size(); i += 4) {
    colours.insert(static_cast<std::uint32_t>(before->rgba[i]) << 16 |
                   static_cast<std::uint32_t>(before->rgba[i + 1]) << 8 | before->rgba[i + 2]);
  }
  ASSERT_GT(colours.size(), 100u) << "the views drew the scene";
  EXPECT_EQ(before->rgba, after->rgba) << "the clones are not drawn before their track poses them";
  const std::string saved = ReadWholeFile(scene);
  for (const std::string& id : clone_ids) {
    EXPECT_NE(saved.find(">" + id + "<"), std::string::npos) << "the clone " << id << " is kept";
  }
  EXPECT_EQ(saved.find("<Attribute name=\"cloned\""), std::string::npos) << "no observer copy";
  EXPECT_EQ(DuplicateIds(scene), Lines{});
}

TEST(KeptEditsProcess, ReplaceSceneTellsWhatOpeningTellsAndReplacesAnUnreadableScene) {
  const ScratchFolder scratch("replace");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  ProcessResult run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Lines initial = ObjectList(scene);
  // A replacement whose trailer has no "internal_id" and whose crane arm has no "object_type".
  const std::string text = WithoutTrailerIdAndCraneArmType(ReadWholeFile(DemoSceneFile()));
  const fs::path replacement = scratch.path() / "partial.xml";
  std::ofstream(replacement, std::ios::binary) << text;
  ProcessResult opened = RunKinetra("--offscreen --cycles 3 " + Quoted(replacement));
  ASSERT_NE(opened.output.find("has no \"internal_id\" (and 1 more)"), std::string::npos)
      << opened.output;
  run = RunOnProject(
      scratch, project,
      SendCommand(ids::cmd::kReplaceScene) + " --answer file=" + Quoted(replacement) + " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("is not shown complete"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("has no \"internal_id\" (and 1 more)"), std::string::npos)
      << run.output;
  std::string saved = ReadWholeFile(scene);
  EXPECT_NE(saved.find(">Trailer<"), std::string::npos) << "kept as opening keeps it";
  EXPECT_NE(saved.find(">Crane arm<"), std::string::npos);
  // Replaced once more by the same file (a reload of the kept objects): still once each.
  run = RunOnProject(
      scratch, project,
      SendCommand(ids::cmd::kReplaceScene) + " --answer file=" + Quoted(replacement) + " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::size_t trailers = 0;
  for (const StoredSceneObject& object : StoredObjects(scene)) trailers += object.name == "Trailer";
  EXPECT_EQ(trailers, 1u);
  // The experiment's scene cannot be read: Replace does not read it again, it replaces it.
  std::string broken = ReadWholeFile(scene);
  broken.replace(broken.find("</Attribute>"), 12, "</Attributes>");
  std::ofstream(scene, std::ios::binary) << broken;
  run = RunOnProject(scratch, project,
                     SendCommand(ids::cmd::kReplaceScene) +
                         " --answer file=" + Quoted(DemoSceneFile()) + " --save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("cannot be opened"), run.output.rfind("cannot be opened"))
      << "told once, when the project opened\n"
      << run.output;
  EXPECT_EQ(ObjectList(scene), initial);
  // A replacement that cannot be read is told as opening it tells, and replaces nothing.
  const fs::path unreadable = scratch.path() / "broken.xml";
  std::ofstream(unreadable, std::ios::binary) << broken;
  run = RunOnProject(
      scratch, project,
      SendCommand(ids::cmd::kReplaceScene) + " --answer file=" + Quoted(unreadable) + " --save");
  // The message names the file and why it cannot be opened.
  EXPECT_NE(run.output.find("The scene configuration file \"" + unreadable.string() +
                            "\" cannot be opened: "),
            std::string::npos)
      << run.output;
  // Its progress ends as failed, not done.
  EXPECT_NE(run.output.find("progress Replacing scene: 1 of 1, failed"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("progress Replacing scene: 1 of 1, done"), std::string::npos)
      << run.output;
  EXPECT_EQ(ObjectList(scene), initial);
}

}  // namespace
}  // namespace scenorama::testing
