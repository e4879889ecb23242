// What a user keeps, through the real program: `kinetra` opens a copy of the example project,
// runs what a user would choose and saves; the test reads the saved files and the pictures.
// - two saves of an unchanged scene give the same file: every stored object keeps its id (the
//   instruments and the tracks' observer copies too), "Render Settings" its name, and each
//   observer has one copy per track;
// - numbers a scene configuration gives that are not taken (not finite, or out of range) are
//   told once and replaced by the values the objects keep, in memory and in every save; a number
//   too large for a float is taken as infinity, per value, not as an error of the file;
// - choosing the scene's own atmospherics preset changes nothing it shows;
// - "Replace Scene" tells what opening the file tells, keeps the objects that cannot be built,
//   and replaces a scene that could not be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  // The track's copies of the two observers: once each.
  Lines copies;
  for (const std::string& object : StoredObjectTexts(first)) {
    if (object.find("<Attribute name=\"cloned\" type=\"int\">1<") != std::string::npos) {
      copies.push_back(StoredAttribute(object, "name"));
    }
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (Lines{"Chase", "Driver"}));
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
