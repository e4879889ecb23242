// The checks before a run of kinetra starts: the scene file, the project folder, the legacy
// experiment file and the screenshot's file, each told with its reason and never thrown.
#include "startup_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "options.h"

namespace {

namespace fs = std::filesystem;
using kt::app::CheckBeforeStart;
using kt::app::CheckImportFile;
using kt::app::CheckProjectFolder;
using kt::app::CheckScenePath;
using kt::app::Options;

// A folder with a file, an empty folder, a project and a legacy experiment file.
class KinetraStartupChecks : public ::testing::Test {
 protected:
  // Each test gets the same small tree under a folder named by the process id, so test processes
  // running side by side do not share one. A tree left behind under the same id is removed first.
  // The tests also count on what is not made here: "none", "none.xml", "none.kxp" and "shot.png"
  // must stay absent.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kinetra_startup_checks_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "empty");
    fs::create_directories(root_ / "project");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // check looks at it.
    std::ofstream(root_ / "project" / "kinetra-project.xml") << "<project/>";
    std::ofstream(root_ / "scene.xml") << "<scene/>";
    std::ofstream(root_ / "old.kxp") << "x";
  }
  void TearDown() override {
    // With an error_code the removal reports a failure instead of throwing it out of TearDown; the
    // result is ignored.
    std::error_code error;
    fs::remove_all(root_, error);
  }
  std::string At(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(KinetraStartupChecks, TheSceneFileIsAnExistingRegularFile) {
  // 5000 characters exceed the usual Linux limits of 255 for one name and 4096 for a path, so the
  // lookup fails with its own error and not with "does not exist".
  const std::string too_long(5000, 'a');
  struct Case {
    std::string path;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {At("scene.xml"), std::nullopt},
      {"", "the scene file name is empty"},
      {At("none.xml"), "scene file \"" + At("none.xml") + "\": does not exist"},
      {At("empty"), "scene file \"" + At("empty") + "\": is a directory"},
      {"/dev/null", "scene file \"/dev/null\": is not a regular file"},
      {At("scene.xml/x.xml"),
       "scene file \"" + At("scene.xml/x.xml") + "\": a part of the path is not a folder"},
      {too_long, "scene file \"" + too_long + "\": name too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckScenePath(c.path), c.problem) << c.path;
}

TEST_F(KinetraStartupChecks, AProjectFolderHoldsAProjectAndANewOneDoesNotYet) {
  struct Case {
    std::string folder;
    // The flag turns the verdict round: "empty" is refused as a project to open but accepted for a
    // new one, and "project" the other way about.
    bool create;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {At("project"), false, std::nullopt},
      {At("none"), false, "project folder \"" + At("none") + "\" does not exist"},
      {At("empty"), false,
       "\"" + At("empty") + "\" is not a project folder (no kinetra-project.xml)"},
      {At("scene.xml"), false, "project folder \"" + At("scene.xml") + "\": is not a folder"},
      {At("empty"), true, std::nullopt},
      {At("none"), true, std::nullopt},
      {At("project"), true, "\"" + At("project") + "\" holds a project already"},
      {At("scene.xml"), true, "project folder \"" + At("scene.xml") + "\": is not a folder"},
      {At("scene.xml/p"), true,
       "project folder \"" + At("scene.xml/p") + "\": a part of the path is not a folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckProjectFolder(c.folder, c.create), c.problem) << c.folder << " " << c.create;
  }
}

TEST_F(KinetraStartupChecks, TheImportedFileIsARegularFileEndingInKxp) {
  struct Case {
    std::string file;
    std::optional<std::string> problem;
  };
  // "empty" has neither the right type nor the right ending, and the type is what is told, so that
  // is tested before the name. "scene.xml" is a regular file, which leaves only its ending to
  // fail.
  const Case cases[] = {
      {At("old.kxp"), std::nullopt},
      {At("none.kxp"), "legacy experiment file \"" + At("none.kxp") + "\": does not exist"},
      {At("empty"), "legacy experiment file \"" + At("empty") + "\": is not a regular file"},
      {At("scene.xml"),
       "legacy experiment file \"" + At("scene.xml") + "\": the name does not end in \".kxp\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckImportFile(c.file), c.problem) << c.file;
}

TEST_F(KinetraStartupChecks, TheChecksRunInTheOrderOfTheOptionsAndOnlyForWhatIsGiven) {
  Options none;
  EXPECT_EQ(CheckBeforeStart(none), std::nullopt);

  Options all;
  all.scene = At("scene.xml");
  all.scene_given = true;
  all.project = At("project");
  all.import_file = At("old.kxp");
  // This file does not exist and still passes, since a screenshot is written and not read.
  all.screenshot = At("shot.png");
  EXPECT_EQ(CheckBeforeStart(all), std::nullopt);

  // Each bad one is told, the first of several first.
  Options bad = all;
  // Faults are added from the last check to the first and the earlier ones stay in place. Each
  // expectation therefore shows the newest fault winning over those behind it: scene, project,
  // import file, screenshot.
  bad.screenshot = At("empty");
  EXPECT_EQ(CheckBeforeStart(bad),
            "the screenshot \"" + At("empty") + "\" cannot be written: is a folder");
  bad.import_file = At("scene.xml");
  EXPECT_EQ(CheckBeforeStart(bad), CheckImportFile(At("scene.xml")));
  bad.project = At("empty");
  EXPECT_EQ(CheckBeforeStart(bad), CheckProjectFolder(At("empty"), false));
  bad.scene = At("none.xml");
  EXPECT_EQ(CheckBeforeStart(bad), CheckScenePath(At("none.xml")));

  // A scene named but empty is checked; an empty project folder is no project.
  Options empty_scene;
  // Only this flag differs from the default options, which passed above with the same empty scene
  // name.
  empty_scene.scene_given = true;
  EXPECT_EQ(CheckBeforeStart(empty_scene), "the scene file name is empty");
  Options new_project;
  new_project.project = At("project");
  // The same folder passes above as a project to open, so the refusal shows that this option
  // reaches the folder check.
  new_project.new_project = true;
  EXPECT_EQ(CheckBeforeStart(new_project), CheckProjectFolder(At("project"), true));
}

}  // namespace
