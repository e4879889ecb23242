// The component object, its module exports and the application's accessors.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kt/com/dispatch.h"
#include "kt/host/host.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/projects.h"
#include "scenorama/ids.h"
#include "scenorama/shell/host_settings.h"
#include "scenorama/shell/scenorama_impl.h"
#include "shell_fixture.h"

namespace ids = scenorama::ids;

namespace scenorama::shell::testing {
namespace {

// Drives the component from outside, as a host or an automation client does, and checks the
// effects in the host frame, the fixture's controller, the error object and the unload count.
// Interface tests start the host first and then take the object of the component added last;
// without a started host there may be no last entry to take. Other tests go to the module exports,
// the class registry, the application's accessors and the host settings directly. Several of these
// are shared by the whole process, which is why tests release, revoke or reset what they touched.
kt::com::ComPtr<IScenorama> ComponentObject(kt::kernel::ComponentHost& host) {
  return host.Components().back().object.As<IScenorama>();
}

TEST_F(ShellTest, ScenoramaInterfaceAnswersWithoutControllerAndScene) {
  StartHost();
  auto scenorama = ComponentObject(*host_);
  ASSERT_TRUE(scenorama);
  std::string name;
  EXPECT_EQ(scenorama->get_Name(&name), S_OK);
  EXPECT_EQ(name, "Scenorama");
  EXPECT_EQ(scenorama->get_Name(nullptr), E_POINTER);
  // S_FALSE is a success code: with no controller and no scene the call has nothing to do, and an
  // automation client gets no exception.
  EXPECT_EQ(scenorama->StartSimulation(), S_FALSE);
  EXPECT_EQ(scenorama->StopSimulation(), S_FALSE);
  EXPECT_EQ(scenorama->ReloadScene(), S_FALSE);
  auto errors = scenorama.As<ISupportErrorInfo>();
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IScenorama::kIid), S_OK);
  // S_OK promises rich error text for an interface. Claiming it for IDispatch as well would send
  // callers looking for an error object that does not belong to their call.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IDispatch::kIid), S_FALSE);
}

TEST_F(ShellTest, StartAndStopSimulationReachTheController) {
  // Has to be set before StartHost, since the fixture reads it while the host comes up.
  with_controller_ = true;
  StartHost();
  auto scenorama = ComponentObject(*host_);
  EXPECT_EQ(scenorama->StartSimulation(), S_OK);
  EXPECT_TRUE(controller_->running);
  EXPECT_TRUE(App().IsSimulationDataActive());
  EXPECT_EQ(scenorama->StopSimulation(), S_OK);
  EXPECT_FALSE(controller_->running);
}

TEST_F(ShellTest, OpenProjectRestoresTheBusyFlagOnEveryPath) {
  StartHost();
  auto& frame = kt::kernel::HostFrame::Instance();
  frame.AddKnownProject({"Demo", {"Run 1", "Run 2"}, ""});
  auto scenorama = ComponentObject(*host_);

  // Misspelled: the host opens nothing.
  EXPECT_EQ(scenorama->OpenProject("Demmo", "", VARIANT_TRUE), DISP_E_EXCEPTION);
  kt::com::ComPtr<IErrorInfo> info;
  // GetErrorInfo hands over the thread's pending error object and clears it, so the text read here
  // belongs to the failed call just above.
  GetErrorInfo(0, info.Put());
  ASSERT_TRUE(info);
  std::string text;
  info->GetDescription(&text);
  EXPECT_EQ(text, "It was not possible to load the project. Do you maybe have a spelling mistake?");
  // The flag is checked after each kind of ending, because a call that returns early with the flag
  // still set would leave the project manager marked busy.
  EXPECT_EQ(frame.ProjectManagerBusyFlag(), 0);

  // An experiment that does not exist: the project is closed again.
  EXPECT_EQ(scenorama->OpenProject("Demo", "Run 9", VARIANT_TRUE), DISP_E_EXCEPTION);
  // The project name is valid and the experiment is not, so the failure comes after the project
  // was opened; leaving it open would be a half-done call.
  EXPECT_FALSE(frame.CurrentProject());
  EXPECT_EQ(frame.ProjectManagerBusyFlag(), 0);

  // Through automation, with the optional arguments left out.
  auto dispatch = scenorama.As<IDispatch>();
  ASSERT_TRUE(dispatch);
  EXPECT_NO_THROW(
      kt::com::CallMethod(dispatch.Get(), "OpenProject", {kt::com::Variant(std::string("Demo"))}));
  ASSERT_TRUE(frame.CurrentProject());
  // With no experiment named, the first of the known project's list becomes active: "Run 1" out of
  // "Run 1" and "Run 2".
  EXPECT_EQ(frame.CurrentProject()->active_experiment, "Run 1");
  EXPECT_EQ(scenorama->OpenProject("Demo", "Run 2", VARIANT_FALSE), S_OK);
  ASSERT_TRUE(frame.CurrentProject());
  EXPECT_EQ(frame.CurrentProject()->active_experiment, "Run 2");
  EXPECT_EQ(frame.ProjectManagerBusyFlag(), 0);
}

TEST_F(ShellTest, OpenProjectRestoresTheBusyFlagWhenSavingTheOpenProjectFails) {
  StartHost();
  auto& frame = kt::kernel::HostFrame::Instance();
  // The process id keeps test runs that share the temp directory apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("shell_save_fails_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  ASSERT_EQ(kt::kernel::Projects().CreateProject(folder.string()), S_OK);
  // The folder may go only once the project is open; the failure wanted here is that of saving,
  // not of creating.
  ASSERT_TRUE(kt::kernel::Projects().HasProject());
  // The project's folder disappears: saving it fails, and the call ends with that error.
  std::filesystem::remove_all(folder);
  auto scenorama = ComponentObject(*host_);
  const HRESULT hr = scenorama->OpenProject("Other", "", VARIANT_TRUE);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(frame.ProjectManagerBusyFlag(), 0) << "the busy flag is reset on the failure path";
  kt::kernel::Projects().CloseProject();
}

TEST_F(ShellTest, ManagementGettersNameWhatIsMissing) {
  StartHost();
  auto scenorama = ComponentObject(*host_);
  using Getter = HRESULT (IScenorama::*)(IUnknown**);
  struct Case {
    Getter getter;
    const char* names;
  };
  const Case cases[] = {
      {&IScenorama::get_SimulationManagement, "IKtSimulationManager"},
      {&IScenorama::get_SceneManagement, "IKtSceneManager"},
      {&IScenorama::get_VisualizationManagement, "IKtVisualizationManager"},
      {&IScenorama::get_SceneEditorInterface, "IVisualization_SceneEditor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((scenorama.Get()->*c.getter)(nullptr), E_POINTER) << c.names;
    // A non-null dummy that is never dereferenced. It shows that the getter itself writes null on
    // failure; starting from null, the check below would pass even if nothing were written.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ((scenorama.Get()->*c.getter)(&out), E_NOTIMPL) << c.names;
    EXPECT_EQ(out, nullptr);
    kt::com::ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.Put());
    ASSERT_TRUE(info) << c.names;
    std::string text;
    info->GetDescription(&text);
    // Searches for the interface name inside the text, so the wording around it may change freely.
    EXPECT_NE(text.find(c.names), std::string::npos) << text;
  }
}

TEST_F(ShellTest, ClipboardFormatsAreRegisteredAtLoad) {
  const kt::ui::ClipFormat info = GetSimulationDataInfoClipboardFormat();
  const kt::ui::ClipFormat track = GetMovableToTrackClipboardFormat();
  // Registered clipboard formats are numbered from 0xC000 up, above the predefined ones; a failed
  // registration gives 0 and would fail here.
  EXPECT_GE(info, 0xC000u);
  EXPECT_GE(track, 0xC000u);
  EXPECT_NE(info, track);
  EXPECT_EQ(kt::ui::GetClipboardFormatName(info), "Varnholt Visualisation SimulationDataInfo");
  EXPECT_EQ(kt::ui::GetClipboardFormatName(track), "Varnholt Visualisation MovableToTrack");
  // Registering a known name again returns the same number, which is how two programs agree on a
  // format by its name.
  EXPECT_EQ(kt::ui::RegisterClipboardFormat("Varnholt Visualisation MovableToTrack"), track);
}

TEST_F(ShellTest, ModuleExportsAndClassObjects) {
  EXPECT_EQ(ScenoramaCanUnloadNow(), S_OK);
  {
    // The inner scope releases the object at its closing brace. The unload answer is therefore
    // asked once while it lives and once after.
    kt::com::ComPtr<IUnknown> object;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Scenorama, nullptr, CLSCTX_ALL, IUnknown::kIid, object.PutVoid()),
        S_OK);
    EXPECT_EQ(ScenoramaCanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(ScenoramaCanUnloadNow(), S_OK);
  // A lock holds the module without any object, and it must be paired with an unlock or later
  // unload checks in this process would fail.
  VhCScenoramaModule::Instance().Lock();
  EXPECT_EQ(ScenoramaCanUnloadNow(), S_FALSE);
  VhCScenoramaModule::Instance().Unlock();
  kt::com::ComPtr<IUnknown> factory;
  EXPECT_EQ(ScenoramaGetClassObject(CLSID_OnIdleSink, IUnknown::kIid, factory.PutVoid()), S_OK);
  EXPECT_NE(ScenoramaGetClassObject(kt::com::MakeGuid("{00000000-0000-0000-0000-0000000000AA}"),
                                    IUnknown::kIid, factory.PutVoid()),
            S_OK);
}

// A class of another part of the component, as a library linked into it adds one.
struct IPartThing : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5D0A51C2-7F34-4E0B-9C61-2B8E3A9F4D17}");
  virtual HRESULT Touch() = 0;
};
// Smallest class a part can add: the Object base supplies the Instantiate and LiveCount that the
// test hands to the module.
class PartThing final : public kt::com::Object<PartThing, IPartThing> {
 public:
  HRESULT Touch() override { return S_OK; }
};
constexpr CLSID kPartThingClsid = kt::com::MakeGuid("{0E6B9F3A-2C71-4D58-A1E4-7B3C9D2F6A85}");

TEST_F(ShellTest, APartsClassIsServedCountedAndRegistered) {
  AddScenoramaPartClass(
      {kPartThingClsid, &PartThing::Instantiate, &PartThing::LiveCount, {"Scenorama.PartThing"}});
  kt::com::ComPtr<IClassFactory> factory;
  ASSERT_EQ(ScenoramaGetClassObject(kPartThingClsid, IClassFactory::kIid, factory.PutVoid()), S_OK);
  {
    kt::com::ComPtr<IPartThing> thing;
    ASSERT_EQ(factory->CreateInstance(nullptr, IPartThing::kIid, thing.PutVoid()), S_OK);
    // LiveCount is the part's own counter, so this shows that the module asks the added classes
    // too and not just its built-in ones.
    EXPECT_EQ(ScenoramaCanUnloadNow(), S_FALSE) << "a living object keeps the module";
  }
  // The object went with the scope above; the factory is let go here, so the test holds nothing of
  // the module when it asks again.
  factory.Reset();
  EXPECT_EQ(ScenoramaCanUnloadNow(), S_OK);
  // Registered in process as well (the fixture registered the component's classes first).
  kt::com::ComPtr<IPartThing> created;
  EXPECT_EQ(CoCreateInstance(kPartThingClsid, nullptr, CLSCTX_ALL, IPartThing::kIid,
                             created.PutVoid()),
            S_OK);
  CLSID by_name{};
  EXPECT_EQ(CLSIDFromProgID("Scenorama.PartThing", &by_name), S_OK);
  EXPECT_EQ(by_name, kPartThingClsid);
  created.Reset();
  // The registry belongs to the process, so the class is taken out again and later tests do not
  // find it there.
  kt::com::ClassRegistry::Instance().RevokeClass(kPartThingClsid);
}

TEST_F(ShellTest, AccessorsOfTheApplication) {
  std::int32_t count1 = 0, count2 = 0;
  std::int32_t* list1 = nullptr;
  std::int32_t* list2 = nullptr;
  // One of the four out pointers is null, and the call then fills in nothing: the count stays 0
  // and the list stays null.
  App().GetIdRanges(&count1, &list1, nullptr, &list2);
  EXPECT_EQ(count1, 0);
  EXPECT_EQ(list1, nullptr);
  App().GetIdRanges(&count1, &list1, &count2, &list2);
  ASSERT_EQ(count1, 9);
  ASSERT_EQ(count2, 2);
  EXPECT_EQ(list1[0], 6200);
  EXPECT_EQ(list1[8], ids::cmd::kExportVideo);
  EXPECT_EQ(list2[1], 32793);
  // The lists are handed to the caller, who releases them with free; delete would not match how
  // they are to be released.
  std::free(list1);
  std::free(list2);

  // The directory keeps its closing slash, so a file name can be appended directly. A path without
  // a slash gives an empty text.
  EXPECT_EQ(VhCScenoramaApp::ComponentDirectoryOf("/opt/kinetra/Scenorama.so"), "/opt/kinetra/");
  EXPECT_EQ(VhCScenoramaApp::ComponentDirectoryOf("Scenorama.so"), "");
  const std::string id = VhCScenoramaApp::CreateUniqueIdText();
  // 32 hexadecimal digits and 4 hyphens make 36 characters; with braces it would be 38. The next
  // check also rules out capital digits.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_of("{}ABCDEF"), std::string::npos);

  App().ApplyRendererMode(rmeQuality);
  EXPECT_TRUE(App().IsMultisamplingEnabled());
  // Mode 2 follows the quality mode here, so the flag is already set; the test shows that 2 does
  // not clear it, while the performance mode does.
  App().ApplyRendererMode(2);
  EXPECT_TRUE(App().IsMultisamplingEnabled());
  App().ApplyRendererMode(rmePerformance);
  EXPECT_FALSE(App().IsMultisamplingEnabled());
}

TEST_F(ShellTest, HostSettingsAccessor) {
  // Starts from the disconnected state, whatever the fixture or an earlier test left connected.
  ReleaseHostSettings();
  EXPECT_FALSE(HasHostSetting("ScenoramaFeatures.OpenGLCheckEnabled"));
  // An absent setting reads as 0, the same as one that is stored as 0, so a caller who must tell
  // them apart asks HasHostSetting.
  EXPECT_EQ(GetHostSettingInt("ScenoramaFeatures.OpenGLCheckEnabled"), 0);
  ConnectHostSettings(kt::host::GetServiceRegistry().Get());
  EXPECT_TRUE(HasHostSetting("ScenoramaFeatures.OpenGLCheckEnabled"));
  EXPECT_FALSE(HasHostSetting("Some.Unknown.Key"));
  SetHostSetting("Test.Text", kt::com::Variant(std::string("not a number")));
  // Text is converted when it is read: "42" gives 42, and text that is no number gives 0 and not
  // an error.
  EXPECT_EQ(GetHostSettingInt("Test.Text"), 0);
  SetHostSetting("Test.Number", kt::com::Variant(std::string("42")));
  EXPECT_EQ(GetHostSettingInt("Test.Number"), 42);
  ReleaseHostSettings();
}

}  // namespace
}  // namespace scenorama::shell::testing
