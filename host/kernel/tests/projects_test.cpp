// The host's project manager: project files, item trees, events, the component collection, the
// legacy import and the wizard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "kt/base/log.h"
#include "kt/com/connection.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/host/host.h"
#include "kt/host/project_services.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "kt/ui/responder.h"
#include "kt/ui/window.h"

namespace kt::kernel {
namespace {

using kt::com::ComPtr;
namespace fs = std::filesystem;

// Records the events as "P<code>", "E<code> <name>", "S<code>", "I <path>".
class EventSink final
    : public kt::com::Object<EventSink, IVHProjectManagerEvents, IVHLegacyFileImportEvents> {
 public:
  // The callbacks that only answer S_OK record nothing, so an expected sequence in a test lists
  // project, save, experiment and import events alone.
  HRESULT OnManagerEvent(std::int32_t, std::int32_t) override { return S_OK; }
  // In the tests below, code 0 arrives on creating a project, 1 on opening one and 3 on closing
  // it.
  HRESULT OnProjectEvent(IUnknown*, std::int32_t code) override {
    events.push_back("P" + std::to_string(code));
    return S_OK;
  }
  HRESULT OnProjectSaveEvent(IUnknown*, std::int32_t code) override {
    events.push_back("S" + std::to_string(code));
    // The event is already recorded here, so a nested save that got as far as the components would
    // show up as a second "S2". Its problem text is read at once, because the outer save leaves
    // its own result in the same place.
    if (save_again) {
      nested_save = Projects().SaveProject();
      nested_problem = Projects().LastProblem();
    }
    // The reason travels as COM error information beside E_FAIL, and the manager is expected to
    // hand the same text on through LastProblem().
    if (!save_failure.empty()) {
      return kt::com::SetError(E_FAIL, IVHProjectManagerEvents::kIid, save_failure);
    }
    return S_OK;
  }
  HRESULT OnExperimentEvent(IUnknown* experiment, std::int32_t code) override {
    std::string name;
    // An object that is no IVHExperiment is still recorded, with an empty name after the code.
    if (auto e = ComPtr<IUnknown>(experiment).As<IVHExperiment>()) e->get_Name(&name);
    events.push_back("E" + std::to_string(code) + " " + name);
    // Only the activation (code 1) of the one named experiment fails. When a failed import
    // activates the earlier experiment again, the failure text is still set, and the name check is
    // what lets that second activation succeed.
    if (code == 1 && !activation_failure.empty() && name == failing_experiment) {
      return kt::com::SetError(E_FAIL, IVHProjectManagerEvents::kIid, activation_failure);
    }
    return S_OK;
  }
  HRESULT OnItemAdded(IUnknown*) override { return S_OK; }
  HRESULT OnItemRemoved(IUnknown*) override { return S_OK; }
  HRESULT OnItemChanged(IUnknown*) override { return S_OK; }
  HRESULT OnItemSelected(IUnknown*) override { return S_OK; }
  HRESULT OnItemOpened(IUnknown*) override { return S_OK; }
  HRESULT OnItemRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnFolderAdded(IUnknown*) override { return S_OK; }
  HRESULT OnFolderRemoved(IUnknown*) override { return S_OK; }
  HRESULT OnTreeRefreshed() override { return S_OK; }
  HRESULT OnViewChanged(std::int32_t) override { return S_OK; }
  HRESULT OnSelectionCleared() override { return S_OK; }
  HRESULT OnServicesChanged(const VARIANT&) override { return S_OK; }
  HRESULT OnExperimentRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnExperimentCopied(IUnknown*) override { return S_OK; }
  HRESULT OnProjectRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnReserved(std::int32_t) override { return S_OK; }
  HRESULT OnLegacyFileImported(IVHLegacyFileReader* reader) override {
    std::string path;
    reader->get_Path(&path);
    // Only the file name is recorded, since the folder differs from run to run.
    events.push_back("I " + fs::path(path).filename().string());
    // If the section is missing, legacy_value keeps what it held before.
    if (reader->SelectSection("Visualization.SIMULATIONDATAPOINTMANAGER") == S_OK) {
      kt::com::Variant value;
      reader->ReadValue("SIMDATAPOINT1", &value);
      legacy_value = value.AsBstr();
    }
    std::int32_t done = 0;
    // Sections are ended until the reader reports that it is done. The limit of four calls keeps a
    // reader that never reports it from hanging the test.
    for (int i = 0; i < 4 && done == 0; ++i) reader->EndSection(&done);
    return S_OK;
  }
  // Grows over the whole test. Tests clear it just before the step whose events they compare.
  std::vector<std::string> events;
  std::string legacy_value;
  // A save event / an activation that fails with this reason (none when empty).
  std::string save_failure;
  // A save event asks for another save (as a component's part of the save might), whose result
  // is kept.
  bool save_again = false;
  // Starts as S_OK, so a test that expects E_FAIL also fails when the nested save was never tried.
  HRESULT nested_save = S_OK;
  std::string nested_problem;
  // Takes effect only together with failing_experiment, which must equal the name of the
  // experiment being activated.
  std::string activation_failure;
  std::string failing_experiment;
};

class ProjectsTest : public ::testing::Test {
 protected:
  // The manager, the host and the window system are shared by the whole process, so what an
  // earlier test left is cleared first. The sink is connected only after CloseProject(), so the
  // events of this cleanup are not recorded. The folder is removed but not made: tests that put
  // files in it before a project exists create it themselves.
  void SetUp() override {
    kt::ui::ResetWindowSystem();
    kt::host::ResetHost();
    HostFrame::Instance().Destroy();
    Projects().CloseProject();
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders.
    folder_ = fs::temp_directory_path() /
              ("kt-projects-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    sink_ = EventSink::Create();
    auto container = ManagerUnknown().As<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    // One sink object serves two event interfaces. Each is a connection of its own with its own
    // cookie, and both cookies are needed to disconnect.
    ASSERT_EQ(kt::com::Advise(container.Get(), sink_->GetUnknown(),
                              IVHProjectManagerEvents::kIid, &cookie_),
              S_OK);
    ASSERT_EQ(kt::com::Advise(container.Get(), sink_->GetUnknown(),
                              IVHLegacyFileImportEvents::kIid, &import_cookie_),
              S_OK);
  }
  void TearDown() override {
    // The project is closed while the sink is still connected, then the connections are dropped,
    // and the files go last, when no project is using them.
    Projects().CloseProject();
    auto container = ManagerUnknown().As<IConnectionPointContainer>();
    kt::com::Unadvise(container.Get(), IVHProjectManagerEvents::kIid, cookie_);
    kt::com::Unadvise(container.Get(), IVHLegacyFileImportEvents::kIid, import_cookie_);
    fs::remove_all(folder_);
  }
  // Reaches the manager through the host frame's component list, as a component does, while most
  // tests drive the same manager through Projects(). Callers query the result for the interface
  // they need.
  static ComPtr<IUnknown> ManagerUnknown() {
    ComPtr<IWFComponentList> list = HostFrame::Instance().GetComponentList().As<IWFComponentList>();
    ComPtr<IUnknown> manager;
    list->get_ProjectManager(manager.Put());
    return manager;
  }
  // Empty when no project is open or no experiment is active, so tests check it before use where
  // that matters.
  ComPtr<IVHExperiment> Active() {
    ComPtr<IVHProject> project;
    ManagerUnknown().As<IVHProjectManagerMain>()->get_CurrentProject(project.Put());
    ComPtr<IVHExperiment> experiment;
    if (project) project->get_ActiveExperiment(experiment.Put());
    return experiment;
  }
  // Adds an item by way of a description, as the interface requires. A null parent puts the item
  // at the top level of the experiment, and an empty name makes the item take the file name of its
  // path. A failure is reported with EXPECT, because ASSERT can only be used in a function that
  // returns void.
  ComPtr<IVHProjectItem> Add(IVHExperiment* experiment, const std::string& name,
                             const std::string& path, IVHProjectItem* parent) {
    ComPtr<IVHProjectItemDescription> description;
    ManagerUnknown().As<IVHProjectManager>()->CreateItemDescription(description.Put());
    description->put_Name(name);
    description->put_Path(path);
    ComPtr<IVHProjectItem> item;
    EXPECT_EQ(experiment->AddItem(description.Get(), parent, item.Put()), S_OK);
    return item;
  }

  fs::path folder_;
  ComPtr<EventSink> sink_;
  std::uint32_t cookie_ = 0;
  std::uint32_t import_cookie_ = 0;
};

TEST_F(ProjectsTest, TheComponentCollectionStartsWithTheProjectManager) {
  ComPtr<IWFComponentList> list = HostFrame::Instance().GetComponentList().As<IWFComponentList>();
  ComPtr<IWFComponentCollection> components;
  ASSERT_EQ(list->get_Components(components.Put()), S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(components->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  ComPtr<IUnknown> first;
  // The index counts from zero: 0 is the manager, and 1, which equals the count, is already out of
  // range and gives E_INVALIDARG below.
  ASSERT_EQ(components->Item(kt::com::Variant(std::int32_t{0}), first.Put()), S_OK);
  // One object must answer for all three interfaces, since components query whichever they know.
  EXPECT_TRUE(first.As<IVHProjectManagerComponent>());
  EXPECT_TRUE(first.As<IVHProjectManagerMain>());
  EXPECT_TRUE(first.As<IProjectManager>());
  ComPtr<IUnknown> none;
  EXPECT_EQ(components->Item(kt::com::Variant(std::int32_t{1}), none.Put()), E_INVALIDARG);
}

TEST_F(ProjectsTest, ProjectLifeFiresTheEventsInOrderAndTheTreeSurvivesSaveAndReload) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  // Without an open scene the main window's title names the new project.
  EXPECT_EQ(HostFrame::Instance().MainWindowTitle().rfind(Projects().ProjectName() + " - ", 0), 0u)
      << HostFrame::Instance().MainWindowTitle();
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run 2", false), S_OK);
  // Creating an experiment also activates it, hence E0 then E1. The second creation first closes
  // the active one, so "E3 Run 1" comes before "E0 Run 2".
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"P0", "E0 Run 1", "E1 Run 1", "E3 Run 1",
                                                     "E0 Run 2", "E1 Run 2"}));
  EXPECT_TRUE(fs::is_directory(folder_ / "Run 2"));

  ComPtr<IVHExperiment> run2 = Active();
  ASSERT_TRUE(run2);
  // The tree has two top level items, "Scene" with two children and the network entry without any.
  // The checks after the reload count on this order.
  auto scene = Add(run2.Get(), "Scene", "", nullptr);
  auto file = Add(run2.Get(), "", (folder_ / "Run 2" / "Run 2.xml").string(), scene.Get());
  auto outside = Add(run2.Get(), "", "/data/motion/run.mdf", scene.Get());
  auto entry = Add(run2.Get(), "Network : UDP : 50000", "Network : UDP : 50000", nullptr);
  // The four values differ from each other, so a field stored or read in place of another would be
  // noticed after the reload.
  file->put_Flags(4352);
  file->put_State(4);
  file->put_TypeCode(1002);
  file->put_IconIndex(2);
  scene->put_DisplayMode(6);
  ComPtr<IVHProjectItemProperties> properties = scene.As<IVHProjectItemProperties>();
  ComPtr<IVHProjectItemProperties> text;
  ASSERT_EQ(properties->GetTextProperties(text.Put()), S_OK);
  // Line breaks, one of them at the end, and a two-byte UTF-8 character (a-umlaut) must come back
  // from the XML unchanged.
  text->put_Text("line 1\nline 2 \xc3\xa4\n");
  // An item's own modified flag is stored and comes back set, whereas saving clears the flag of
  // the experiment.
  file->put_Modified(VARIANT_TRUE);

  sink_->events.clear();
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  // The components are asked to save their part (S2) before the experiment is reported as saved
  // (E2). The inactive "Run 1" gets no event.
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"S2", "E2 Run 2"}));
  const auto before = Projects().ExperimentItems("Run 2");
  std::ifstream in(folder_ / kProjectFileName);
  std::stringstream first_file;
  first_file << in.rdbuf();
  // A path inside the project folder is stored relative to it. After the reload the item has its
  // full path again.
  EXPECT_NE(first_file.str().find("%PROJECT%/Run 2/Run 2.xml"), std::string::npos);
  // The file records the experiments as saved.
  EXPECT_NE(first_file.str().find("<experiment name=\"Run 2\" modified=\"0\">"),
            std::string::npos)
      << first_file.str();

  sink_->events.clear();
  ASSERT_EQ(Projects().CloseProject(), S_OK);
  // The active experiment is closed before the project that holds it.
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"E3 Run 2", "P3"}));
  sink_->events.clear();
  ASSERT_EQ(Projects().OpenProjectFolder(folder_.string()), S_OK);
  // Opening activates the experiment that was active when the project was saved, here the second
  // of two. It fires no E0, because nothing is created.
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"P1", "E1 Run 2"}));
  EXPECT_EQ(Projects().ExperimentNames(), (std::vector<std::string>{"Run 1", "Run 2"}));
  // Starts as true, so a getter that left it untouched would fail the check.
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(Active()->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  const auto after = Projects().ExperimentItems("Run 2");
  ASSERT_TRUE(before && after);
  ASSERT_EQ(after->size(), 2u);
  const auto& reloaded_scene = (*after)[0];
  EXPECT_EQ(reloaded_scene.text, "line 1\nline 2 \xc3\xa4\n");
  EXPECT_EQ(reloaded_scene.display_mode, 6);
  ASSERT_EQ(reloaded_scene.children.size(), 2u);
  EXPECT_EQ(reloaded_scene.children[0].path, (folder_ / "Run 2" / "Run 2.xml").string());
  EXPECT_EQ(reloaded_scene.children[0].name, "Run 2.xml");
  EXPECT_EQ(reloaded_scene.children[0].flags, 4352);
  EXPECT_EQ(reloaded_scene.children[0].state, 4);
  EXPECT_EQ(reloaded_scene.children[0].type, 1002);
  EXPECT_EQ(reloaded_scene.children[0].icon, 2);
  EXPECT_TRUE(reloaded_scene.children[0].modified);
  EXPECT_EQ(reloaded_scene.children[1].path, "/data/motion/run.mdf");
  EXPECT_EQ((*after)[1].path, "Network : UDP : 50000");

  // Saved again unchanged, the file is byte for byte the same.
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  std::ifstream again(folder_ / kProjectFileName);
  std::stringstream second_file;
  second_file << again.rdbuf();
  EXPECT_EQ(second_file.str(), first_file.str());
}

TEST_F(ProjectsTest, ItemPathsInTheProjectAndTheObjectLibrariesAreStoredWithPlaceholders) {
  // The libraries as the host's library path service reports them.
  kt::host::Settings::Instance().Set("Host.ObjectLibraryRoot", kt::com::Variant("/srv/lib"));
  kt::host::Settings::Instance().Set("Host.CustomerObjectsFolder",
                                     kt::com::Variant((folder_ / "customer").string()));
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  // The table is used in both directions: each path must be written in its stored form and must
  // come back as the original path after the reload. The "advancedX" row begins with the same
  // characters as the library folder "advanced" but is another folder, so a match has to end at a
  // separator. The last two rows lie in no known folder and are stored as they are.
  struct Case {
    std::string path, stored;
  } const cases[] = {
      {(folder_ / "Run" / "Run.xml").string(), "%PROJECT%/Run/Run.xml"},
      // A library inside the project folder is the more specific folder.
      {(folder_ / "customer" / "$sign" / "sign.dae").string(),
       "%Customer_Objects%/$sign/sign.dae"},
      {"/srv/lib/Varnholt Objects/advanced/Vehicles/$car/car.dae",
       "%Varnholt_Objects%/Vehicles/$car/car.dae"},
      {"/srv/lib/Varnholt Objects/advancedX/car.dae", "/srv/lib/Varnholt Objects/advancedX/car.dae"},
      {"/data/run.mdf", "/data/run.mdf"},
      {"Network : UDP : 50000", "Network : UDP : 50000"},
  };
  ComPtr<IVHExperiment> run = Active();
  // All items go to the top level in table order, which lets the last loop compare them by index.
  for (const Case& c : cases) Add(run.Get(), "", c.path, nullptr);
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  std::ifstream in(folder_ / kProjectFileName);
  std::stringstream file;
  file << in.rdbuf();
  for (const Case& c : cases) {
    // The quotes are part of the search, so the whole attribute has to match and not just the
    // start of a longer path.
    EXPECT_NE(file.str().find("path=\"" + c.stored + "\""), std::string::npos) << c.stored;
  }
  ASSERT_EQ(Projects().CloseProject(), S_OK);
  ASSERT_EQ(Projects().OpenProjectFolder(folder_.string()), S_OK);
  const auto items = Projects().ExperimentItems("Run");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), std::size(cases));
  for (std::size_t i = 0; i < items->size(); ++i) EXPECT_EQ((*items)[i].path, cases[i].path);
}

TEST_F(ProjectsTest, FindItemSearchesNamesAndPathsAtEveryDepth) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  ComPtr<IVHExperiment> run = Active();
  auto scene = Add(run.Get(), "Scene", "", nullptr);
  auto file = Add(run.Get(), "", "/x/Model.DAE", scene.Get());
  // The rows with flags 69 depend on this type: 1002 finds the item and 1001 does not.
  file->put_TypeCode(1002);
  ComPtr<IVHProjectItemDescription> description;
  ManagerUnknown().As<IVHProjectManager>()->CreateItemDescription(description.Put());
  struct Case {
    std::string name, path;
    std::int32_t type, flags;
    bool found;
  };
  // With flags 2 the name is compared, and with 65 the path, both without regard to case:
  // "model.dae" finds "Model.DAE". 69 is 65 plus 4, and the 4 adds the type: 65 finds the item of
  // type 1002 although the row says 0, while 69 with 1001 does not. "/x/./model.dae" shows that
  // paths are normalized first. Flags 0 compare nothing and find nothing.
  for (const Case& c : std::vector<Case>{{"model.dae", "", 0, 2, true},
                                         {"", "/x/model.dae", 0, 65, true},
                                         {"", "/x/./model.dae", 1002, 69, true},
                                         {"", "/x/model.dae", 1001, 69, false},
                                         {"Scene", "", 0, 2, true},
                                         {"Missing", "", 0, 2, false},
                                         {"model.dae", "", 0, 0, false}}) {
    // The one description is reused, so each row sets all three fields and nothing is left over
    // from the row before.
    description->put_Name(c.name);
    description->put_Path(c.path);
    description->put_TypeCode(c.type);
    ComPtr<IVHProjectItem> item;
    // A row that must not be found accepts any result other than S_OK.
    EXPECT_EQ(run->FindItem(description.Get(), c.flags, item.Put()) == S_OK, c.found)
        << c.name << c.path << c.flags;
  }
  EXPECT_EQ(run->RemoveItem(file.Get()), S_OK);
  // The item object is still held here but is no longer in the tree, so removing it again is
  // refused.
  EXPECT_EQ(run->RemoveItem(file.Get()), E_INVALIDARG);
  std::int32_t children = -1;
  scene->get_ChildCount(&children);
  EXPECT_EQ(children, 0);
}

TEST_F(ProjectsTest, NamesWithSeparatorsAndBrokenProjectFilesAreRefused) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  // An experiment's name becomes the name of its folder, so a name that is empty, points upwards
  // or contains a separator or a colon is refused.
  for (const std::string name : {"", "..", "a/b", "a\\b", "c:x"}) {
    EXPECT_EQ(Projects().CreateExperiment(name, false), E_INVALIDARG) << name;
  }
  ASSERT_EQ(Projects().CreateExperiment("Run", false), S_OK);
  // A name already in the project is refused as well, and so is creating a project in the folder
  // that already holds one.
  EXPECT_EQ(Projects().CreateExperiment("Run", false), E_INVALIDARG);
  EXPECT_EQ(Projects().CreateProject(folder_.string()), E_INVALIDARG);
  Projects().CloseProject();
  for (const std::string text :
       {"<kinetra-project><experiment name=\"../x\"/></kinetra-project>", "<other/>",
        "<kinetra-project><experiment name=\"a\"/><experiment name=\"a\"/></kinetra-project>",
        "not xml"}) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the project is opened.
    std::ofstream(folder_ / kProjectFileName) << text;
    EXPECT_EQ(Projects().OpenProjectFolder(folder_.string()), E_FAIL) << text;
    // A refused file must leave no half-opened project, which would also carry over into the next
    // round.
    EXPECT_FALSE(Projects().HasProject());
  }
}

TEST_F(ProjectsTest, NamesTooLongForTheExperimentsFilesAreRefusedBeforeAnythingIsMade) {
  ASSERT_EQ(Projects().CreateProject((folder_ / "project").string()), S_OK);
  // The limit counts bytes, not characters. The two names are the last one allowed and the first
  // one refused.
  const std::string longest(kt::kernel::kMaxExperimentNameBytes, 'n');
  const std::string too_long = longest + "x";
  // Each refusal says why (the reason the host program prints).
  std::vector<std::string> reasons;
  EXPECT_EQ(Projects().CreateExperiment(too_long, false), E_INVALIDARG);
  // The reason is fetched right after each call, before the next call can replace it.
  reasons.push_back(Projects().LastProblem());
  // A legacy file of that name: nothing is copied, no folder is made.
  const fs::path legacy = folder_ / "legacy";
  fs::create_directories(legacy);
  std::ofstream(legacy / (too_long + ".kxp")) << "[KTExperiment]\r\n";
  std::ofstream(legacy / (too_long + ".esd")) << "[TRACK_1]\n";
  EXPECT_EQ(Projects().ImportLegacyExperiment((legacy / (too_long + ".kxp")).string()),
            E_INVALIDARG);
  reasons.push_back(Projects().LastProblem());
  EXPECT_FALSE(fs::exists(folder_ / "project" / too_long));
  ASSERT_EQ(reasons.size(), 2u);
  for (const std::string& reason : reasons) {
    EXPECT_NE(reason.find("longer than 200 bytes"), std::string::npos) << reason;
  }
  EXPECT_EQ(Projects().ExperimentNames(), std::vector<std::string>{});
  // The longest name that is allowed works, and its files fit.
  ASSERT_EQ(Projects().CreateExperiment(longest, false), S_OK);
  EXPECT_TRUE(fs::is_directory(folder_ / "project" / longest));
  // This is the longest file name built from the experiment's name: 200 bytes plus the 12 of
  // ".xml.saving~" makes 212, within the 255 bytes that common Linux file systems allow.
  std::ofstream(folder_ / "project" / longest / (longest + ".xml.saving~")) << "x";
  EXPECT_TRUE(fs::exists(folder_ / "project" / longest / (longest + ".xml.saving~")));
  // A project file naming a longer experiment still opens (nothing is lost by reading it).
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  Projects().CloseProject();
  std::string text;
  {
    // The inner block closes the file before it is written again below.
    std::ifstream in(folder_ / "project" / kProjectFileName);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t at = text.find(longest);
  ASSERT_NE(at, std::string::npos);
  // Only the first occurrence is replaced. No folder of the longer name has been made at this
  // point, and opening must still succeed.
  text.replace(at, longest.size(), too_long);
  std::ofstream(folder_ / "project" / kProjectFileName) << text;
  EXPECT_EQ(Projects().OpenProjectFolder((folder_ / "project").string()), S_OK);
}

TEST_F(ProjectsTest, RemovingAndSwitchingExperimentsFireClosingActivationAndRemoval) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("A", false), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("B", false), S_OK);
  sink_->events.clear();
  // "B" is active, so this gives "E3 B" and "E1 A". Activating "A" again succeeds without an
  // event. Removing it closes it first, "E3 A" and then "E8 A", and the unknown "Z" is refused
  // without an event.
  EXPECT_EQ(Projects().ActivateExperiment("A"), S_OK);
  EXPECT_EQ(Projects().ActivateExperiment("A"), S_OK);
  EXPECT_EQ(Projects().RemoveExperiment("A"), S_OK);
  EXPECT_EQ(Projects().ActivateExperiment("Z"), E_INVALIDARG);
  EXPECT_EQ(sink_->events,
            (std::vector<std::string>{"E3 B", "E1 A", "E3 A", "E8 A"}));
  // Removing the active experiment leaves none active; "B" does not take its place.
  EXPECT_EQ(Projects().ActiveExperimentName(), "");
}

TEST_F(ProjectsTest, LegacyImportCopiesTheFolderListsTheFilesAndFiresTheImport) {
  const fs::path legacy = folder_ / "legacy";
  fs::create_directories(legacy);
  // Windows-1252 text: 0xE4 is a-umlaut, 0x80 the euro sign.
  std::ofstream(legacy / "Old.kxp", std::ios::binary)
      << "[Visualization.SIMULATIONDATAPOINTMANAGER]\r\nSIMDATAPOINT1=SDP.File \xe4\x80\r\n"
         "[KTExperiment]\r\nISAScene=scene.wrl\r\n";
  std::ofstream(legacy / "Old.esd") << "[TRACK_1]\n";
  std::ofstream(legacy / "scene.wrl") << "#VRML V2.0 utf8\n";
  ASSERT_EQ(Projects().CreateProject((folder_ / "project").string()), S_OK);
  sink_->events.clear();
  ASSERT_EQ(Projects().ImportLegacyExperiment((legacy / "Old.kxp").string()), S_OK);
  // The import event comes between creation and activation, so components have read the legacy
  // file by the time the experiment becomes active.
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"E0 Old", "I Old.kxp", "E1 Old"}));
  // The reader converts to UTF-8: byte E4 becomes C3 A4, and byte 80 becomes E2 82 AC.
  EXPECT_EQ(sink_->legacy_value, "SDP.File \xc3\xa4\xe2\x82\xac");
  EXPECT_TRUE(fs::is_regular_file(folder_ / "project" / "Old" / "scene.wrl"));
  const auto items = Projects().ExperimentItems("Old");
  ASSERT_TRUE(items);
  // The files are gathered under a single top level item. The .kxp file itself is not listed.
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].name, "Imported");
  ASSERT_EQ((*items)[0].children.size(), 2u);
  // The items name the files in the legacy folder, although the files were also copied into the
  // experiment's folder.
  EXPECT_EQ((*items)[0].children[0].path, (legacy / "Old.esd").string());
  EXPECT_EQ((*items)[0].children[1].path, (legacy / "scene.wrl").string());
  EXPECT_EQ(Projects().ImportLegacyExperiment((legacy / "Missing.kxp").string()), E_INVALIDARG);
}

// Reads in binary, so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A project file that another program saved since this one read it is not written over, and
// nothing else is saved; opened again, the project saves as usual.
TEST_F(ProjectsTest, ASaveOfAProjectAnotherProgramSavedMeanwhileIsRefused) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  ASSERT_EQ(Projects().SaveProject(), S_OK);
  ASSERT_EQ(Projects().SaveProject(), S_OK) << "its own save is no change by another";
  // An XML comment after the root element changes the content but keeps the file well formed, so
  // the project can be opened again below.
  const std::string others = FileText(folder_ / kProjectFileName) + "<!-- another program -->\n";
  std::ofstream(folder_ / kProjectFileName, std::ios::binary) << others;
  sink_->events.clear();
  EXPECT_EQ(Projects().SaveProject(), E_FAIL);
  EXPECT_NE(Projects().LastProblem().find("was changed by another program since it was opened"),
            std::string::npos)
      << Projects().LastProblem();
  EXPECT_EQ(sink_->events, std::vector<std::string>{}) << "the components save nothing either";
  EXPECT_EQ(FileText(folder_ / kProjectFileName), others);
  ASSERT_EQ(Projects().CloseProject(), S_OK);
  ASSERT_EQ(Projects().OpenProjectFolder(folder_.string()), S_OK);
  // Opening has taken the other program's version as the new starting point, so this save finds no
  // foreign change.
  EXPECT_EQ(Projects().SaveProject(), S_OK);
  EXPECT_EQ(Projects().LastProblem(), "");
}

// A component that could not save its part fails the save with its reason: the project file is
// written, the experiments stay modified, and no "saved" event follows.
TEST_F(ProjectsTest, AComponentThatCouldNotSaveItsPartFailsTheSaveWithItsReason) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  sink_->save_failure = "The scene configuration was not saved. No space left on device.";
  sink_->events.clear();
  EXPECT_EQ(Projects().SaveProject(), E_FAIL);
  EXPECT_EQ(Projects().LastProblem(), sink_->save_failure);
  EXPECT_EQ(sink_->events, std::vector<std::string>{"S2"});
  EXPECT_TRUE(Projects().IsProjectModified());
  // The file is written even though the save fails, and it records the experiment as still
  // modified.
  EXPECT_NE(FileText(folder_ / kProjectFileName).find("<experiment name=\"Run 1\" modified=\"1\""),
            std::string::npos)
      << FileText(folder_ / kProjectFileName);
  // The temporary file used for writing must not stay behind after the failure.
  EXPECT_FALSE(fs::exists(folder_ / (std::string(kProjectFileName) + ".saving~")));
  sink_->save_failure.clear();
  EXPECT_EQ(Projects().SaveProject(), S_OK);
  EXPECT_FALSE(Projects().IsProjectModified());
}

// A save asked for from inside a component's part of a save is refused at once (the running save
// holds the project folder's lock and writes the file), rather than waiting for that lock.
TEST_F(ProjectsTest, ASaveAskedForWhileOneRunsIsRefusedAndTheRunningOneWritesTheFile) {
  ASSERT_EQ(Projects().CreateProject(folder_.string()), S_OK);
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  sink_->save_again = true;
  sink_->events.clear();
  EXPECT_EQ(Projects().SaveProject(), S_OK);
  sink_->save_again = false;
  EXPECT_EQ(sink_->nested_save, E_FAIL);
  EXPECT_EQ(sink_->nested_problem, "the project is being saved");
  EXPECT_EQ(Projects().LastProblem(), "") << "the running save worked";
  // The single "S2" shows that the nested save was refused before it reached the components.
  EXPECT_EQ(sink_->events, (std::vector<std::string>{"S2", "E2 Run 1"}));
  EXPECT_FALSE(Projects().IsProjectModified());
  EXPECT_NE(FileText(folder_ / kProjectFileName).find("<experiment name=\"Run 1\""),
            std::string::npos);
}

// An import whose activation the components cannot complete fails as a whole: the experiment
// leaves the project with its folder, the one active before is active again, and the reason is
// the component's.
TEST_F(ProjectsTest, AnImportTheComponentsCannotTakeOverFailsAsAWhole) {
  const fs::path legacy = folder_ / "legacy";
  fs::create_directories(legacy);
  std::ofstream(legacy / "Old.kxp", std::ios::binary) << "[KTExperiment]\r\n";
  std::ofstream(legacy / "Old.esd") << "[TRACK_1]\n";
  ASSERT_EQ(Projects().CreateProject((folder_ / "project").string()), S_OK);
  // Gives the import an active experiment to close and, after the failure, to bring back.
  ASSERT_EQ(Projects().CreateExperiment("Run 1", false), S_OK);
  sink_->activation_failure = "the file x could not be copied into the experiment";
  sink_->failing_experiment = "Old";
  sink_->events.clear();
  EXPECT_EQ(Projects().ImportLegacyExperiment((legacy / "Old.kxp").string()), E_FAIL);
  sink_->activation_failure.clear();
  // The active experiment is closed, then "Old" is created, read and activated. That activation
  // fails, so "Old" is closed and removed (E8), and "Run 1" is activated again.
  EXPECT_EQ(sink_->events,
            (std::vector<std::string>{"E3 Run 1", "E0 Old", "I Old.kxp", "E1 Old", "E3 Old",
                                      "E8 Old", "E1 Run 1"}));
  // The manager puts its own words in front of the component's reason, so only a part of the text
  // is compared.
  EXPECT_NE(Projects().LastProblem().find("cannot be imported: the file x could not be copied"),
            std::string::npos)
      << Projects().LastProblem();
  EXPECT_EQ(Projects().ExperimentNames(), std::vector<std::string>{"Run 1"});
  EXPECT_EQ(Projects().ActiveExperimentName(), "Run 1");
  EXPECT_FALSE(fs::exists(folder_ / "project" / "Old"));
}

TEST_F(ProjectsTest, AutomationBusySetsTheFlagServiceAndCurrentProjectAnswersEmptyWithoutOne) {
  ComPtr<IProjectManager> manager = ManagerUnknown().As<IProjectManager>();
  manager->put_AutomationBusy(1);
  EXPECT_TRUE(kt::host::ProjectServices::Instance().NoQuestions());
  manager->put_AutomationBusy(0);
  EXPECT_FALSE(kt::host::ProjectServices::Instance().NoQuestions());
  ComPtr<IVHProject> project;
  // S_FALSE counts as success in COM, so a caller that only tests for failure must also check the
  // pointer.
  EXPECT_EQ(ManagerUnknown().As<IVHProjectManagerMain>()->get_CurrentProject(project.Put()),
            S_FALSE);
  EXPECT_FALSE(project);
  // Both switches are tested on and then off, which also leaves them off for later tests in the
  // same process.
  ManagerUnknown().As<IVHProjectManagerMain>()->put_SuspendChangeHandling(1);
  EXPECT_TRUE(Projects().IsChangeHandlingSuspended());
  ManagerUnknown().As<IVHProjectManagerMain>()->put_SuspendChangeHandling(0);
  EXPECT_FALSE(Projects().IsChangeHandlingSuspended());
}

}  // namespace
}  // namespace kt::kernel
