// The visualisation settings object and its pages, the experiment info object, the project
// experiment support and the configure-experiment page in the new-experiment wizard.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "experiment_fixture.h"
#include "kt/host/host.h"
#include "kt/host/message_service.h"
#include "kt/kernel/host_frame.h"
#include "kt/ui/controls.h"
#include "scenorama/access/object_library.h"
#include "scenorama/ids.h"
#include "scenorama/render/fullscreen_state.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/experiments/configure_page.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/scenorama_impl.h"
#include "scenorama/shell/visualization_settings.h"

namespace scenorama::shell::testing {
namespace {

namespace fs = std::filesystem;
using kt::com::ComPtr;
using kt::com::Variant;
using Lines = std::vector<std::string>;

// User-data sections as a map of "section.key" to values.
class Store final : public kt::com::Object<Store, IUserDataWriter, IUserDataReader> {
 public:
  // The opened section becomes the prefix for the reads and writes that follow, so
  // OpenSection("Visualisation") and then WriteValue("RendererMode", ...) stores under
  // "Visualisation.RendererMode". The tests seed and inspect the map with these joined keys.
  HRESULT OpenSection(const BSTR& name) override {
    section_ = name;
    return S_OK;
  }
  HRESULT WriteValue(const BSTR& name, const VARIANT& value) override {
    values[section_ + "." + name] = value;
    return S_OK;
  }
  // A missing key empties the output and returns S_FALSE, which still passes a SUCCEEDED check. A
  // reader has to compare with S_OK or look at the variant's type to tell a missing entry from a
  // stored one.
  HRESULT ReadValue(const BSTR& name, VARIANT* value) override {
    const auto found = values.find(section_ + "." + name);
    if (found == values.end()) {
      *value = Variant();
      return S_FALSE;
    }
    *value = found->second;
    return S_OK;
  }
  // With the prefix cleared, a write after this call and before the next OpenSection would land
  // under ".name" and miss the keys the tests look up.
  HRESULT CloseSection() override {
    section_.clear();
    return S_OK;
  }
  std::map<std::string, Variant> values;

 private:
  std::string section_;
};

// The test runs one settings object through a save, a series of loads and the screen list setter.
// The fullscreen state is shared with the renderer and not owned by the test, so it is set to
// known values first and put back at the end.
TEST(VisualizationSettings, LoadAndSaveFollowTheStoredTypesAndTheUseAllFlag) {
  // This must stay a reference: the later checks read through it what the settings object has
  // written into the shared state.
  auto& fullscreen = scenorama::render::GetFullscreenState();
  fullscreen.use_all_screens = true;
  fullscreen.screens = {0};
  auto settings = VhCVisualizationPPGSettings::Create();
  auto store = Store::Create();
  std::int32_t value = 0;
  // Before any load: all screens; a save writes the flag 1 and no screen list.
  settings->get_FullscreenUseAll(&value);
  EXPECT_EQ(value, 1);
  settings->Save(store.Get());
  EXPECT_EQ(store->values.at("Visualisation.FullscreenUseAll").vt(), VT_UI4);
  EXPECT_EQ(store->values.at("Visualisation.FullscreenUseAll").AsUI4(), 1u);
  EXPECT_EQ(store->values.at("Visualisation.MouseSensitivity").AsUI4(), 5u);
  // count() is used because at() would throw for the key that is expected to be absent.
  EXPECT_EQ(store->values.count("Visualisation.FullscreenUseScreens"), 0u);

  // The rows depend on their order, because they all load into the same settings object and the
  // expected values accumulate. Mode 1 from the first row survives the out-of-range 2, and
  // sensitivity 8 from the third row stays through the string "9" and both flag rows.
  struct Case {
    const char* key;
    Variant value;
    std::int32_t mode, sensitivity, use_all;
  } const cases[] = {
      {"RendererMode", Variant::UInt(1), 1, 5, 1},
      {"RendererMode", Variant(std::int32_t{2}), 1, 5, 1},  // out of range: kept
      {"MouseSensitivity", Variant(std::int32_t{8}), 1, 8, 1},
      {"MouseSensitivity", Variant(std::string("9")), 1, 8, 1},  // not an integer: ignored
      {"FullscreenUseAll", Variant(std::int32_t{-1}), 1, 8, 0},
      {"FullscreenUseAll", Variant::UInt(1), 1, 8, 1},
  };
  for (const Case& c : cases) {
    // A fresh store with a single key per row makes the other settings read as missing, which
    // shows that Load keeps the current value for an absent entry.
    auto one = Store::Create();
    one->values[std::string("Visualisation.") + c.key] = c.value;
    settings->Load(one.Get());
    std::int32_t mode = 0, sensitivity = 0, use_all = 0;
    settings->get_RendererMode(&mode);
    settings->get_MouseSensitivity(&sensitivity);
    settings->get_FullscreenUseAll(&use_all);
    EXPECT_EQ(mode, c.mode) << c.key;
    EXPECT_EQ(sensitivity, c.sensitivity) << c.key;
    EXPECT_EQ(use_all, c.use_all) << c.key;
    // Loading the flag must also reach the shared fullscreen state. The stored -1 turns it off and
    // the stored 1 turns it on again.
    EXPECT_EQ(fullscreen.use_all_screens, c.use_all == 1) << c.key;
  }

  // The text that reads back and the parsed list are checked separately. An empty text is stored
  // as "0" and gives screen 0, while "1,,x" is kept as typed although its three parts yield just
  // the two numbers 1 and 0.
  struct Screens {
    const char* text;
    const char* stored;
    std::vector<int> list;
  } const screens[] = {{"", "0", {0}}, {"1,3", "1,3", {1, 3}}, {"1,,x", "1,,x", {1, 0}}};
  for (const Screens& s : screens) {
    settings->put_FullscreenUseScreens(s.text);
    std::string stored;
    settings->get_FullscreenUseScreens(&stored);
    EXPECT_EQ(stored, s.stored);
    EXPECT_EQ(fullscreen.screens, s.list) << s.text;
  }
  // With the flag off, Save writes the screen list that was absent from the first save. The text
  // is the one from the last row above.
  settings->put_FullscreenUseAll(0);
  auto written = Store::Create();
  settings->Save(written.Get());
  EXPECT_EQ(written->values.at("Visualisation.FullscreenUseScreens").AsBstr(), "1,,x");
  // A null store is accepted by both calls and reported as success, not as E_POINTER.
  EXPECT_EQ(settings->Save(nullptr), S_OK);
  EXPECT_EQ(settings->Load(nullptr), S_OK);
  fullscreen.use_all_screens = true;
  fullscreen.screens = {0};
}

// Checks how the info object normalises flags, which properties Copy carries over, and how null
// outputs and reads by property name behave.
TEST(ExperimentInfo, FlagsReadBackAsOneAndCopyTakesFiveProperties) {
  auto info = VhCExperimentInfo::Create();
  // Any -1 here is the COM form of true. The getter reports it as 1, so callers can compare with
  // 1; the visualisation settings treat a loaded -1 differently and read it as 0.
  info->put_Active(-1);
  std::int32_t flag = 0;
  info->get_Active(&flag);
  EXPECT_EQ(flag, 1);
  info->put_Name("Run");
  info->put_Source("/x/scene.xml");
  info->put_MovablesList("A|B|");
  info->put_GenerateDefaultObservers(1);
  ComPtr<_ExperimentInfo> copy;
  ASSERT_EQ(info->Copy(copy.Put()), S_OK);
  std::string text;
  copy->get_Source(&text);
  EXPECT_EQ(text, "/x/scene.xml");
  // The variable still holds the source path from the previous read, so the empty result proves
  // that the getter wrote it and that Copy left the movables list out. The flag below works the
  // same way: it still holds 1 and has to come back as 0.
  copy->get_MovablesList(&text);
  EXPECT_EQ(text, "");
  copy->get_GenerateDefaultObservers(&flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(info->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(info->Copy(nullptr), E_POINTER);
  EXPECT_EQ(kt::com::GetProperty(info.Get(), "Source").AsBstr(), "/x/scene.xml");
  // Error info is reported for the object's own interface. Another interface, even IUnknown, which
  // the object also implements, gets S_FALSE.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(_ExperimentInfo::kIid), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(IUnknown::kIid), S_FALSE);
}

class PagesTest : public ExperimentTest {};

// The property sheet is driven by a callback queued before RunPropertyPages, which runs while the
// sheet is open. The callback collects the tree into a local variable, and the comparison follows
// once the sheet has closed.
TEST_F(PagesTest, RendererPageBuildsTheTreeFromTheReportAndWritesTheLogOnlyWhenItCan) {
  Start();
  auto settings = VhCVisualizationPPGSettings::Create();
  Lines tree;
  // A "\r\n" entry ends a section and the line after it is the caption of the next one. Known
  // captions open a node at their own depth, and the lines that follow become its children.
  const Lines report = {"Vendor: Test",     "\r\n", "Video Memory Information",
                        "Dedicated: 1 MB",  "\r\n", "OpenGL Driver Capabilities",
                        "Version: 4.5",     "\r\n", "Implementation-specific",
                        "\r\n",             "Frame buffer properties",
                        "Red bits: 8",      "\r\n", "Unknown caption",
                        "skipped caption's line", "\r\n", "OpenGL Extensions",
                        "GL_ARB_x"};
  kt::host::Settings::Instance().Set("Host.CommonGlobalSettingsFolder",
                                     Variant((root_ / "global").string()));
  // The folder has to exist before the log is generated, since the second attempt further down
  // shows that a path in a missing folder ends in a different message.
  fs::create_directories(root_ / "global");
  auto service = kt::host::GetService<IDataPointBufferSettingsService>(
      kt::host::SID_DataPointBufferSettingsService);
  ASSERT_TRUE(service);
  ComPtr<ILogPathSettings> log;
  service->GetLogPathSettings(log.Put());
  // The placeholder appears twice so that the check below fails if just the first occurrence is
  // replaced.
  log->put_LogPath("{COMMONGLOBALSETTINGSPATH}/gl-{COMMONGLOBALSETTINGSPATH}.txt");
  const std::string global = (root_ / "global").string();
  EXPECT_EQ(VhCRendererPropPage::LogFilePath(), global + "/gl-" + global + ".txt");
  log->put_LogPath("{COMMONGLOBALSETTINGSPATH}/gl.txt");

  // An ASSERT inside this callback leaves the callback and not the test, so the checks after
  // RunPropertyPages still run.
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
    ASSERT_NE(host, nullptr);
    auto* page = dynamic_cast<VhCRendererPropPage*>(
        dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
    ASSERT_NE(page, nullptr);
    page->FillTree(report);
    auto* control = page->Control<kt::ui::TreeCtrl>(VhCRendererPropPage::kTree);
    ASSERT_NE(control, nullptr);
    // The walk is a std::function because the lambda has to call itself by name. It loops over
    // siblings, recurses into children and indents by two spaces per level, so a node at depth 2
    // is recorded with four leading spaces. Item 0 ends a branch.
    std::function<void(kt::ui::TreeItem, int)> walk = [&](kt::ui::TreeItem item, int depth) {
      for (; item != 0; item = control->GetNextSiblingItem(item)) {
        tree.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                       control->GetItemText(item));
        walk(control->GetChildItem(item), depth + 1);
      }
    };
    walk(control->GetRootItem(), 0);
    // Drains the messages gathered so far, so the next call returns those of OnGenerateLogFile
    // alone.
    TakeMessageIds();
    page->OnGenerateLogFile();
    EXPECT_EQ(TakeMessageIds(), (std::vector<std::int32_t>{416}));
    // The test never creates the "missing" folder, so the log cannot be written there and the page
    // has to answer with the other message.
    log->put_LogPath((root_ / "missing" / "gl.txt").string());
    page->OnGenerateLogFile();
    EXPECT_EQ(TakeMessageIds(), (std::vector<std::int32_t>{419}));
    sheet.PressSheetButton(kt::ui::IDCANCEL);
  });
  kt::ui::RunPropertyPages({settings->GetUnknown()}, {CLSID_RendererPropPage}, "Options", false);
  // The unknown caption gets no node of its own. Its line falls to the section that is still open,
  // which is why "skipped caption's line" stands beside "Red bits: 8". The next known caption,
  // "OpenGL Extensions", goes back up to the level below the driver capabilities.
  EXPECT_EQ(tree, (Lines{"System OpenGL Information", "  Vendor: Test",
                         "  Video Memory Information", "    Dedicated: 1 MB",
                         "  OpenGL Driver Capabilities", "    Version: 4.5",
                         "    Implementation-specific", "      Frame buffer properties",
                         "        Red bits: 8", "        skipped caption's line",
                         "    OpenGL Extensions", "      GL_ARB_x"}));
  // The file is there although the sheet was cancelled, because the button handler writes it at
  // once and does not wait for an apply.
  EXPECT_TRUE(fs::is_regular_file(root_ / "global" / "gl.txt"));
}

// Follows the values from the settings object into the page's controls and back through OK, and
// checks which slider change counts as an edit.
TEST_F(PagesTest, VisualizationPageLoadsMarksOnReleaseAndSavesIntoTheSettings) {
  Start();
  auto settings = VhCVisualizationPPGSettings::Create();
  settings->put_MouseSensitivity(7);
  settings->put_RendererMode(1);
  auto unrelated = Store::Create();  // an object without the settings interface
  // Starts as true so that the final EXPECT_FALSE also fails if the callback never ran.
  bool modified_before_release = true;
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
    auto* page = dynamic_cast<VhCVisualizationPPG*>(
        dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
    ASSERT_NE(page, nullptr);
    auto* slider = page->Control<kt::ui::SliderCtrl>(VhCVisualizationPPG::kSlider);
    auto* combo = page->Control<kt::ui::ComboBox>(VhCVisualizationPPG::kRendererCombo);
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(slider->GetPos(), 7);
    EXPECT_EQ(slider->GetRangeMax(), 10);
    EXPECT_EQ(combo->GetCurSel(), 1);
    // A position set by code leaves Apply disabled. The page counts the change when the user
    // releases the slider, which UserDrag simulates with the same position 3.
    slider->SetPos(3);
    modified_before_release = sheet.IsApplyEnabled();
    slider->UserDrag(3);
    EXPECT_TRUE(sheet.IsApplyEnabled());
    // The selection is changed by code, and its value still reaches the settings on OK: the
    // renderer mode goes from 1 to 0.
    combo->SetCurSel(0);
    sheet.PressSheetButton(kt::ui::IDOK);
  });
  // The page gets two objects, of which one lacks the settings interface. It has to pass over that
  // one and still load from and save to the other.
  EXPECT_EQ(kt::ui::RunPropertyPages({settings->GetUnknown(), unrelated->GetUnknown()},
                                     kt::ui::GetPropertyPageIds(settings->GetUnknown()),
                                     "Options", false),
            kt::ui::IDOK);
  EXPECT_FALSE(modified_before_release);
  std::int32_t value = 0;
  settings->get_MouseSensitivity(&value);
  EXPECT_EQ(value, 3);
  // Saving the page must also update the running application, not just the settings object.
  EXPECT_EQ(App().GetMouseSensitivity(), 3);
  settings->get_RendererMode(&value);
  EXPECT_EQ(value, 0);
}

TEST_F(PagesTest, VisualizationPageShowsTheObjectLibraryFoldersOfTheHostsPathService) {
  Start();
  kt::host::Settings::Instance().Set("Host.ObjectLibraryRoot",
                                     Variant((root_ / "Library").string()));
  // After C++ escaping the value has single backslashes and ends in one. The page is expected to
  // show it with forward slashes and without the trailing separator, as "/srv/Customer Objects".
  kt::host::Settings::Instance().Set("Host.CustomerObjectsFolder",
                                     Variant("\\srv\\Customer Objects\\"));
  auto settings = VhCVisualizationPPGSettings::Create();
  auto unrelated = Store::Create();  // an object that is no path service
  // An empty source leaves the application's own lookup in place. The other two rows return a null
  // pointer and an object that is no path service, and both must leave the two path fields empty.
  struct Case {
    const char* name;
    scenorama::access::ObjectLibraryServiceSource source;  // empty: the application's
    std::string maker, customer;
  } const cases[] = {
      {"the host's service", {},
       (root_ / "Library" / "Varnholt Objects" / "advanced").string(), "/srv/Customer Objects"},
      {"no service", [] { return ComPtr<IUnknown>(); }, "", ""},
      {"a failing service", [&] { return ComPtr<IUnknown>(unrelated->GetUnknown()); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The override is created just for rows that have a source. As a local of the loop body it
    // lasts through the dialog run and is destroyed before the next row, so it cannot leak into
    // that row.
    std::optional<scenorama::access::ScopedObjectLibraryServiceSource> scoped;
    if (c.source) scoped.emplace(c.source);
    // The dash differs from all expected texts, so an empty result means the page showed nothing
    // and not that the callback was skipped.
    std::string maker = "-", customer = "-";
    responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
      auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
      auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
      auto* page = dynamic_cast<VhCVisualizationPPG*>(
          dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
      ASSERT_NE(page, nullptr);
      maker = page->GetDlgItemText(VhCVisualizationPPG::kMakerPath);
      customer = page->GetDlgItemText(VhCVisualizationPPG::kCustomerPath);
      sheet.PressSheetButton(kt::ui::IDCANCEL);
    });
    kt::ui::RunPropertyPages({settings->GetUnknown()}, {CLSID_VisualizationPPG}, "Options",
                             false);
    EXPECT_EQ(maker, c.maker);
    EXPECT_EQ(customer, c.customer);
  }
}

// Creates an experiment through the wizard: the page picks a scene file, lists the bodies whose
// models are found, and passes the choice on to the new experiment.
TEST_F(PagesTest, TheWizardPageChoosesTheSourceSceneAndItsMovablesForTheNewExperiment) {
  Start();
  // A scene configuration with two movable bodies, one of whose models exists.
  fs::create_directories(root_ / "source");
  // The scene's relative file_path "car.osgt" is looked up beside scene.xml. No ghost.osgt is
  // created, so "Ghost" has to stay out of the list.
  std::ofstream(root_ / "source" / "car.osgt") << "x";
  std::ofstream(root_ / "source" / "scene.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SceneConfiguration version=\"1\">\n"
         "  <Object type=\"7\">\n"
         "    <Attribute name=\"internal_id\" type=\"string\">{1}</Attribute>\n"
         "    <Attribute name=\"name\" type=\"string\">Car.dae</Attribute>\n"
         "    <Attribute name=\"object_type\" type=\"int\">7</Attribute>\n"
         "    <Attribute name=\"file_path\" type=\"string\">car.osgt</Attribute>\n"
         "  </Object>\n"
         "  <Object type=\"7\">\n"
         "    <Attribute name=\"internal_id\" type=\"string\">{2}</Attribute>\n"
         "    <Attribute name=\"name\" type=\"string\">Ghost</Attribute>\n"
         "    <Attribute name=\"object_type\" type=\"int\">7</Attribute>\n"
         "    <Attribute name=\"file_path\" type=\"string\">ghost.osgt</Attribute>\n"
         "  </Object>\n"
         "  <Object type=\"7\">\n"
         "    <Attribute name=\"internal_id\" type=\"string\">{3}</Attribute>\n"
         "    <Attribute name=\"name\" type=\"string\">Bus.wrl</Attribute>\n"
         "    <Attribute name=\"object_type\" type=\"int\">7</Attribute>\n"
         "    <Attribute name=\"file_path\" type=\"string\">"
         "%Customer_Objects%\\cars\\bus.wrl</Attribute>\n"
         "  </Object>\n"
         "  <Object type=\"7\">\n"
         "    <Attribute name=\"internal_id\" type=\"string\">{4}</Attribute>\n"
         "    <Attribute name=\"name\" type=\"string\">Van</Attribute>\n"
         "    <Attribute name=\"object_type\" type=\"int\">7</Attribute>\n"
         "    <Attribute name=\"file_path\" type=\"string\">"
         "%Varnholt_Objects%\\cars\\van.wrl</Attribute>\n"
         "  </Object>\n"
         "</SceneConfiguration>\n";
  // Library models are found through the host's library path service: the customer's bus has
  // its converted model, the maker's van has none.
  kt::host::Settings::Instance().Set("Host.ObjectLibraryRoot",
                                     Variant((root_ / "Library").string()));
  // The library path "%Customer_Objects%\cars\bus.wrl" leads to the converted model in a "$"
  // folder named after the file: cars/$bus/bus.dae.
  fs::create_directories(root_ / "Library" / "Customer_Objects" / "cars" / "$bus");
  std::ofstream(root_ / "Library" / "Customer_Objects" / "cars" / "$bus" / "bus.dae") << "x";
  fs::create_directories(root_ / "Library" / "Varnholt Objects" / "advanced" / "cars");
  // The van's original file exists but there is no $van/van.dae beside it, so this body shows that
  // the original alone does not get it listed.
  std::ofstream(root_ / "Library" / "Varnholt Objects" / "advanced" / "cars" / "van.wrl") << "x";
  ASSERT_EQ(kt::kernel::Projects().CreateProject(project_.string()), S_OK);
  // The file choice answers the dialog that the select button opens inside the callback. Both have
  // to be queued before CreateExperiment starts the wizard.
  responder_.QueueFileChoice(std::vector<std::string>{(root_ / "source" / "scene.xml").string()});
  Lines listed;
  responder_.QueueDialogDriver(0, [&](kt::ui::Dialog& dialog) {
    auto& sheet = dynamic_cast<kt::ui::PropertySheet&>(dialog);
    EXPECT_TRUE(sheet.IsWizardMode());
    auto* host = dynamic_cast<kt::ui::ComPageHost*>(sheet.GetPage(0));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetCaption(), "Configure Experiment");
    auto* page = dynamic_cast<VhCDlgConfigureExperiment*>(
        dynamic_cast<kt::ui::ComPropertyPage*>(host->GetComPage())->GetPage());
    ASSERT_NE(page, nullptr);
    // Pressing the button takes the queued file and fills the list, so the list can be read right
    // afterwards.
    page->PressButton(VhCDlgConfigureExperiment::kSelectButton);
    auto* list = page->Control<kt::ui::ListBox>(VhCDlgConfigureExperiment::kMovablesList);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetText(i));
    // The movables can be chosen once default observers are requested, so the check box has to be
    // clicked before the list entry.
    EXPECT_FALSE(list->IsWindowEnabled());
    page->Control<kt::ui::Button>(VhCDlgConfigureExperiment::kObserversCheck)->Click();
    EXPECT_TRUE(list->IsWindowEnabled());
    list->UserClick(0);
    sheet.PressSheetButton(kt::ui::ID_WIZFINISH);
  });
  // Drops the entries from the start and the project creation, so those found below come from
  // creating this experiment.
  journal_.clear();
  ASSERT_EQ(kt::kernel::Projects().CreateExperiment("Run", true), S_OK);
  // The names appear without their extensions: "Bus.wrl" becomes "Bus" and "Car.dae" becomes
  // "Car".
  EXPECT_EQ(listed, (Lines{"Bus", "Car"}));  // the list is sorted
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "BuildFromModel Run.xml 0"),
            journal_.end());
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "RunDefaultObserverCreation"),
            journal_.end());
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->GetSourceSceneConfig(), (root_ / "source" / "scene.xml").string());
  // The experiment info object lives until the end of the activation.
  EXPECT_FALSE(*App().GetExperimentInfoHolder());
}

// Checks that new experiments get a wizard object and a page height, that another kind leaves the
// application's info holder alone, and how the context menu and command calls answer.
TEST_F(PagesTest, ProjectExperimentSupportHandsOutWizardObjectsForNewKindsOnly) {
  Start();
  ComPtr<IVHProjectExperimentSupport> support;
  for (const auto& component : kt::kernel::HostFrame::Instance().ComponentObjects()) {
    // As() leaves the pointer empty for a component without the interface, so the loop keeps the
    // first one that has it.
    if (!support) support = component.second.As<IVHProjectExperimentSupport>();
  }
  ASSERT_TRUE(support);
  // Kind 0 is asked for twice to show that a second request replaces the info object the first one
  // left in the holder.
  for (const std::int32_t kind : {2, 0, 0}) {
    // This reference keeps the previous info object alive. Without it a new object could be
    // created at the same address and the EXPECT_NE below would fail by chance.
    ComPtr<IUnknown> before = *App().GetExperimentInfoHolder();
    ComPtr<IUnknown> list, options;
    // Both outputs are filled for kind 2 as well: the list is then empty and the page height 0, so
    // the caller gets objects and not null pointers.
    ASSERT_EQ(support->GetWizardObjects(kind, list.Put(), options.Put()), S_OK);
    std::int32_t count = -1, height = 0;
    list.As<IVHObjectList>()->get_Count(&count);
    options.As<IVHWizardOptions>()->get_PageHeight(&height);
    EXPECT_EQ(count, kind == 2 ? 0 : 1);
    EXPECT_EQ(height, kind == 2 ? 0 : 800);
    if (kind == 2) {
      EXPECT_EQ(App().GetExperimentInfoHolder()->Get(), before.Get());
    } else {
      EXPECT_NE(App().GetExperimentInfoHolder()->Get(), before.Get());
    }
  }
  EXPECT_EQ(support->GetWizardObjects(0, nullptr, nullptr), E_POINTER);
  // The vectors start with an entry so that finding them empty afterwards proves that
  // GetContextMenu clears them even when it has no menu to offer.
  std::vector<std::string> texts{"x"};
  std::vector<std::int32_t> ids{1}, flags{1};
  std::int32_t default_index = 5;
  auto item = VhCExperimentInfo::Create();
  EXPECT_EQ(support->GetContextMenu(item->GetUnknown(), &texts, &ids, &flags, &default_index),
            S_FALSE);
  EXPECT_TRUE(texts.empty() && ids.empty() && flags.empty());
  EXPECT_EQ(support->GetContextMenu(nullptr, &texts, &ids, &flags, &default_index), E_POINTER);
  EXPECT_EQ(support->ExecuteCommand(item->GetUnknown(), scenorama::ids::cmd::kShowNavigatorPane),
            S_OK);
}

}  // namespace
}  // namespace scenorama::shell::testing
