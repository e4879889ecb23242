/*
 * Gives each experiment test its own temporary folder and two records of what the component did:
 * the journal, written by the scripted scene and data routing, and the host's message log. SetUp
 * prepares folders and settings; the test then calls Start, which installs the factories and
 * begins both records afresh, before it creates or opens a project. Tree turns the resulting
 * project items into comparable text.
 */
#include "experiment_fixture.h"

#include <unistd.h>

#include <fstream>

#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/host/project_services.h"
#include "scenorama/shell/app.h"

namespace scenorama::shell::testing {

namespace fs = std::filesystem;

bool ScriptedScene::SaveModelToFile(const std::string& path) {
  Note("SaveModelToFile " + Name(path));
  // The journal line is already written, so a refused save still shows there, but no file appears.
  if (!save_model) return false;
  std::ofstream(path) << "<scene/>";
  return true;
}

void ExperimentTest::SetUp() {
  ShellTest::SetUp();
  root_ = fs::temp_directory_path() /
          ("kt-experiments-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root_);
  fs::create_directories(root_ / "scratch");
  // Only the path is set; the folder does not exist until a test makes a project.
  project_ = root_ / "project";
  kt::host::Settings::Instance().Set("Host.CommonSettingsFolder",
                                     kt::com::Variant((root_ / "scratch").string()));
  // These switches are static and outlive a test, so one test's failure script would otherwise
  // reach the next.
  ScriptedScene::build_from_model = true;
  ScriptedScene::build_replacing = true;
  ScriptedScene::save_model = true;
  ScriptedScene::model_files.clear();
  kt::kernel::Projects().CloseProject();
}

void ExperimentTest::TearDown() {
  kt::kernel::Projects().CloseProject();
  ShellTest::TearDown();
  fs::remove_all(root_);
}

void ExperimentTest::Start() {
  SetSceneFactory([this](VhCScenoramaDocument*) {
    return std::unique_ptr<ScenePort>(std::make_unique<ScriptedScene>(&journal_));
  });
  SetDataControllerFactory([this] {
    return std::unique_ptr<DataControllerPort>(std::make_unique<RoutingController>(&journal_));
  });
  StartHost();
  // Drops what starting the host recorded, so a test sees only the effects of its own steps.
  journal_.clear();
  TakeMessageIds();
}

VhCExperiment* ExperimentTest::Active() const {
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  return registry != nullptr ? registry->GetActiveExperiment() : nullptr;
}

namespace {
void AppendItemLines(const std::vector<kt::kernel::ProjectItemState>& items, int depth,
                     std::vector<std::string>* out) {
  for (const auto& item : items) {
    out->push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item.name + " [" +
                   std::to_string(item.flags) + "]");
    // A child at depth 1 with flags 4352 becomes "  Run 1.xml [4352]".
    AppendItemLines(item.children, depth + 1, out);
  }
}
}  // namespace

std::vector<std::string> ExperimentTest::Tree(const std::string& experiment) const {
  std::vector<std::string> lines;
  if (auto items = kt::kernel::Projects().ExperimentItems(experiment)) {
    AppendItemLines(*items, 0, &lines);
  }
  return lines;
}

std::vector<std::int32_t> ExperimentTest::TakeMessageIds() {
  std::vector<std::int32_t> ids;
  const auto messages = kt::host::MessageLog::Instance().Messages();
  for (std::size_t i = messages_seen_; i < messages.size(); ++i) {
    if (messages[i].source == "Scenorama") ids.push_back(messages[i].id);
  }
  // Moves past messages from other sources too; with 3 seen and 5 logged, only indexes 3 and 4 are
  // examined.
  messages_seen_ = messages.size();
  return ids;
}

void ExperimentTest::WriteProjectWithVersion(const std::string& version, const std::string& name) {
  fs::create_directories(project_ / name);
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  // An empty version leaves the "Version" item without a child.
  std::ofstream(project_ / kt::kernel::kProjectFileName)
      << "<kinetra-project version=\"1\" name=\"project\" active=\"" << name << "\">\n"
      << "  <experiment name=\"" << name
      << "\" modified=\"0\">\n"
         "    <item name=\"Version\" path=\"\" type=\"0\" state=\"0\" flags=\"260\">\n"
      << (version.empty() ? std::string()
                          : "      <item name=\"" + version + "\" path=\"" + version +
                                "\" type=\"0\" state=\"0\" flags=\"260\"/>\n")
      << "    </item>\n"
         "  </experiment>\n"
         "</kinetra-project>\n";
}

}  // namespace scenorama::shell::testing
