// What a user keeps, through the real program: `kinetra` opens a copy of the example project,
// runs what a user would choose and saves; the test reads the saved files and the pictures.
// - two saves of an unchanged scene give the same file: every stored object keeps its id (the
//   instruments too), "Render Settings" its name, and the first save adds no object (the
//   tracks' observer copies are not stored);
// - numbers a scene configuration gives that are not taken (not finite, or out of range) are
//   told once and replaced by the values the objects keep, in memory and in every save; a number
//   too large for a float is taken as infinity, per value, not as an error of the file;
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
  ProcessResult run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string first = ReadWholeFile(scene);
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

TEST(KeptEditsProcess, NumbersThatAreNotTakenAreToldAndReplacedByTheKeptValues) {
  const ScratchFolder scratch("refused");
  const fs::path project = scratch.CopyOfExampleProject();
  const fs::path scene = project / "Demo" / "Demo.xml";
  std::string text = ReadWholeFile(scene);
  SetValue(text, "Car", "position", "nan 0 0");
  SetValue(text, "Road sign", "scale", "1e+38 1 1");
  SetValue(text, "Atmospherics", "fog_range", "-1e+30");
  SetValue(text, "Front", "view_angle", "nan");
  SetValue(text, "Reference run", "time_offset", "nan");
  SetValue(text, "Speed", "range", "nan 250");
  SetValue(text, "Engine speed", "scale_delta", "nan");
  // Beyond a float's range: taken as infinity and refused by the object, like "inf".
  SetValue(text, "Trailer", "position", "1e39 0 0");
  SetValue(text, "Hall", "position", "inf 16 0");
  std::ofstream(scene, std::ios::binary) << text;
  ProcessResult run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // One message tells every value.
  const std::size_t told = run.output.find("warning [Scenorama 563]");
  ASSERT_NE(told, std::string::npos) << run.output;
  const std::string message = run.output.substr(told, run.output.find('\n', told) - told);
  for (const char* where :
       {"Car \"position\"", "Road sign \"scale\"", "Atmospherics \"fog_range\"",
        "Front \"view_angle\"", "Reference run \"time_offset\"", "Speed \"range\"",
        "Engine speed \"scale_delta\"", "Trailer \"position\"", "Hall \"position\""}) {
    EXPECT_NE(message.find(where), std::string::npos) << where << "\n" << message;
  }
  EXPECT_EQ(run.output.find("cannot be opened"), std::string::npos) << run.output;
  // The saved file holds the kept values.
  const std::string saved = ReadWholeFile(scene);
  EXPECT_EQ(ValueOf(saved, "Car", "position"), "0 0 0");
  EXPECT_EQ(ValueOf(saved, "Road sign", "scale"), "1 1 1");
  EXPECT_EQ(ValueOf(saved, "Front", "view_angle"), "40");
  EXPECT_EQ(ValueOf(saved, "Reference run", "time_offset"), "0");
  EXPECT_EQ(ValueOf(saved, "Speed", "range"), "0 1000");
  EXPECT_EQ(ValueOf(saved, "Trailer", "position"), "0 0 0");
  EXPECT_EQ(ValueOf(saved, "Hall", "position"), "0 0 0");
  for (const char* number : {"nan", "inf", "e+38", "e+30", "e+39"}) {
    EXPECT_EQ(saved.find(number), std::string::npos) << number;
  }
  // Opened again: nothing more to tell, the file stays.
  run = RunOnProject(scratch, project, "--save");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("[Scenorama 563]"), std::string::npos) << run.output;
  EXPECT_EQ(ReadWholeFile(scene), saved);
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
