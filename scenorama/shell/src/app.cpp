// The application object: module set-up, accessors and the life cycle under the host's kernel.
#include "scenorama/shell/app.h"

#include <cstdlib>
#include <cstring>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/clock.h"
#include "kt/base/dynlib.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/dispatch.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/scene_editor.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/keyboard_manager.h"
#include "kt/res/chain.h"
#include "scenorama/access/menu.h"
#include "scenorama/access/message_handler.h"
#include "scenorama/access/object_library.h"
#include "scenorama/render/asset_manager.h"
#include "scenorama/render/camera_manipulator.h"
#include "scenorama/render/capabilities.h"
#include "scenorama/render/viewer.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/scene_ports.h"
#include "scenorama/shell/application_ports.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/experiments/legacy_import.h"
#include "scenorama/shell/experiments/registry.h"
#include "scenorama/shell/host_settings.h"
#include "scenorama/shell/port_check.h"
#include "scenorama/shell/progress_sink.h"
#include "scenorama/shell/scene_graph_log.h"

using kt::com::ComPtr;

namespace {

// Host classes and services the component reaches.
constexpr CLSID kClsidServiceRegistry = kt::com::MakeGuid("{9AA61A2F-888C-4A19-B65C-AF6F4C0C5DE4}");
// This pair goes together: ConnectToOtherComponents creates the class, asks it for
// kIidPropertyGridProvider, and then registers the object in the service registry under that same
// interface id. A change to either value has to match the class that the automation part serves.
constexpr CLSID kClsidPropertyGridProvider =
    kt::com::MakeGuid("{D90776ED-4D2F-4392-B734-B929EC19CBE3}");
constexpr IID kIidPropertyGridProvider =
    kt::com::MakeGuid("{303A0FDB-D179-4960-A32C-A5BE462450F2}");
// This is the same id as CLSID_VisualizationPPGSettings in visualization_settings.h, written out a
// second time. It is the key of the object in the host's user data, so the two must stay equal or
// the settings read at start-up would come from a different object than the one the options pages
// edit.
constexpr CLSID kClsidVisualizationSettings =
    kt::com::MakeGuid("{F1C002BB-7AA1-4531-A987-F39728E2E080}");
// This is a service id for IServiceRegistry::GetService, not a class to create: FetchModelService
// looks it up and keeps the answer as a plain IUnknown.
constexpr GUID kSidModelService = kt::com::MakeGuid("{87EC00E5-74E5-4950-962F-5B238B655231}");
constexpr CLSID kClsidProjectResetService =
    kt::com::MakeGuid("{201694EA-784D-441B-A85C-4056C6E74E0B}");
constexpr IID kIidProjectResetService = kt::com::MakeGuid("{A45D3E72-D39C-4D75-9093-6F5CC15848E4}");
constexpr CLSID kClsidObjectLibraryService =
    kt::com::MakeGuid("{9814E8DA-4078-4DB7-8304-F34D5BD63B01}");
constexpr IID kIidObjectLibraryService =
    kt::com::MakeGuid("{09548222-88C3-4B25-9198-E737250F6AF7}");

// Creating a host object: CoCreateInstance as IUnknown, OleRun, then the query; null on failure.
ComPtr<IUnknown> CreateRunning(const CLSID& clsid, const IID& iid) {
  ComPtr<IUnknown> unknown;
  // A null object behind a successful HRESULT counts as a failure too, and so does a server that
  // OleRun cannot bring into the running state. Callers therefore test only the returned pointer
  // and never see which of the steps failed.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid())) ||
      !unknown || FAILED(OleRun(unknown.Get()))) {
    return {};
  }
  ComPtr<IUnknown> result;
  // The interface asked for is known only at run time, so the result is typed as IUnknown although
  // it holds the pointer for iid. Callers that need the methods convert it with As, as Connect
  // does for the service registry.
  if (FAILED(unknown.QueryInterface(iid, result.PutVoid()))) return {};
  return result;
}

// The user-data object under the class's key: found, or else created.
ComPtr<IUnknown> UserDataObject(IUserDataService* user_data, const CLSID& clsid) {
  const std::string key = StringFromCLSID(clsid);
  ComPtr<IUnknown> object;
  // The first call, with VARIANT_FALSE, only looks the object up. Exactly S_OK and a non-null
  // object are required, because another success code such as S_FALSE may mean that nothing was
  // found; that case goes on to the creating call below.
  if (user_data->GetUserDataObject(key, VARIANT_FALSE, object.Put()) == S_OK && object) {
    return object;
  }
  if (FAILED(user_data->GetUserDataObject(key, VARIANT_TRUE, object.Put()))) return {};
  return object;
}

// A property of an automation object; nullopt when it has none.
std::optional<std::int32_t> IntProperty(IUnknown* object, const char* name) {
  ComPtr<IDispatch> dispatch;
  // The result is empty when there is no object or when it does not offer IDispatch. The lookup of
  // the name itself is left to GetProperty, so StartupCompleted can pass whatever object it has
  // and keeps its defaults on nullopt.
  if (object == nullptr || FAILED(object->QueryInterface(IDispatch::kIid, dispatch.PutVoid())) ||
      !dispatch) {
    return std::nullopt;
  }
  return kt::com::GetProperty(dispatch.Get(), name).ToInt32();
}

// The component's own resources: searched before its resource library.
void AddOwnResources() {
  auto& chain = kt::res::ApplicationResources();
  // Both InitInstance and InitComponentName call this, in whichever order the kernel runs them.
  // The search by module name makes the second call do nothing, so the chain holds one module of
  // this name.
  if (chain.FindModuleByName("Scenorama") != nullptr) return;
  kt::res::ResourceSet own;
  // String 101 is the component name that InitComponentName reads back through the chain, so the
  // two numbers have to agree.
  own.AddString(101, "Scenorama");
  chain.AddFirst(std::make_unique<kt::res::ResourceModule>("Scenorama", std::move(own)));
}

// The capability probe reports through the component's message handler. Its verdicts come
// without texts; the message then names what the probe classified (the renderer, and the vendor
// as the second parameter), so that the user learns which adapter was refused.
class ProbeMessageSink final : public scenorama::render::MessageSink {
 public:
  void DisplayWarning(std::int32_t id, const std::string& text, const std::string& parameter,
                      bool created_only) override {
    const auto [first, second] = Parameters(text, parameter);
    GetScenoramaMessageHandler()->DisplayWarning(id, first, second, created_only);
  }
  void DisplayError(std::int32_t id, const std::string& text, const std::string& parameter,
                    bool created_only) override {
    const auto [first, second] = Parameters(text, parameter);
    GetScenoramaMessageHandler()->DisplayError(id, first, second, created_only);
  }

 private:
  // Texts given by the caller pass through unchanged, even if just one of the two is filled. When
  // both are empty, the renderer goes into the first place and the vendor into the second. The
  // probe is read from the application, so StartupCompleted has to store it there before it lets
  // the probe report; otherwise the message would go out with empty texts.
  static std::pair<std::string, std::string> Parameters(const std::string& text,
                                                        const std::string& parameter) {
    const VhCOsgCapabilities* probe = GetScenoramaApp().GetCapabilities();
    if (!text.empty() || !parameter.empty() || probe == nullptr) return {text, parameter};
    return {probe->GetRenderer(), probe->GetVendor()};
  }
};

// The component's keyboard context (accelerator resource 104).
struct IKtKeyboardContext : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6C1D1E52-39A4-4C0B-9B0E-8E0C3D9B5A21}");
  virtual HRESULT get_ResourceId(std::int32_t* id) = 0;
};
// ConnectToOtherComponents attaches one object of this class to the host's global keyboard
// context. The resource number is given twice, here and as an argument of AttachContext, and both
// places must say 104.
class KeyboardContextObject final
    : public kt::com::Object<KeyboardContextObject, IKtKeyboardContext> {
 public:
  HRESULT get_ResourceId(std::int32_t* id) override {
    if (id == nullptr) return E_POINTER;
    *id = 104;
    return S_OK;
  }
};

}  // namespace

namespace {
// The application's global services as the layers below the shell ask for them (the scene's
// host port among them).
class AppServicesOfApp final : public scenorama::routing::AppServices {
 public:
  // The application is looked up on each call and not held in a member. The services object is
  // built while the application's constructor is still running, and asking GetScenoramaApp for the
  // instance at that moment would enter its static initialisation a second time.
  static VhCScenoramaApp& App() { return GetScenoramaApp(); }
  // ---- The scene's host ----
  kt::com::ComPtr<IAttributeModel> GetAttributeModel() const override {
    return App().GetAttributeModel();
  }
  std::filesystem::path GetComponentDirectory() override { return App().GetComponentDirectory(); }
  void RefreshSelectedNavigatorItem() override { App().RefreshSelectedNavigatorItem(); }
  void RequestRedraw() override { App().RequestRedraw(); }
  // ---- The host ----
  kt::kernel::VHCComponentBaseApp* GetComponentApp() override { return &App(); }
  void DisplayHelp(std::uint32_t topic, kt::ui::Handle window) override {
    App().DisplayHelp(topic, window);
  }
  kt::ui::Window* GetMainWindow() const override { return App().GetMainWindow(); }
  void SetApplicationVariable(const std::string& name, const std::string& value) override {
    App().SetApplicationVariable(name, value);
  }
  bool OnCmdMsg(std::uint32_t id, int code, void* extra, kt::ui::HandlerInfo* info) override {
    return App().OnCmdMsg(id, code, extra, info);
  }
  kt::com::ComPtr<_Application3> GetApplication() const override { return App().GetApplication(); }
  kt::com::ComPtr<IRunStateProvider> GetRunState() const override { return App().GetRunState(); }
  kt::com::ComPtr<IServiceRegistry> GetServiceRegistry() const override {
    return App().GetServiceRegistry();
  }
  kt::com::ComPtr<IProjectManager> GetProjectManager() const override {
    return App().GetProjectManager();
  }
  kt::com::ComPtr<IUnknown> GetModelService() const override { return App().GetModelService(); }
  kt::com::ComPtr<IUnknown> GetKeyboardContext() const override {
    return App().GetKeyboardContext();
  }
  kt::com::ComPtr<IUnknown>* GetExperimentInfoHolder() override {
    return App().GetExperimentInfoHolder();
  }
  kt::com::ComPtr<IUnknown> CreateExperimentInfo() override {
    // The local holds the new object until the returned pointer has been made from its IUnknown,
    // so the object is not released in between.
    auto created = VhCExperimentInfo::Create();
    return kt::com::ComPtr<IUnknown>(created->GetUnknown());
  }
  kt::com::ComPtr<IUnknown> GetSceneEditorService() override {
    return App().GetSceneEditorService();
  }
  // ---- The scene document and its window ----
  VhCScenoramaDocument* GetSceneDocument() const override { return App().GetSceneDocument(); }
  kt::kernel::VHCDocumentManager* GetDocumentManager() const override {
    return App().GetDocumentManager();
  }
  std::vector<VhCScenoramaDocument*> GetSceneDocuments() const override {
    // GetSceneDocument gives just the first document of the template; this walks through them all.
    // Without a document manager, or before the ".xml" file type has a template, the list is
    // empty. Documents of another class under the same template are left out by the cast.
    kt::kernel::VHCDocumentManager* manager = App().GetDocumentManager();
    if (manager == nullptr) return {};
    kt::kernel::VHCFileType* type = manager->GetFileTypeManager().FindFileType(".xml");
    if (type == nullptr || type->doc_template == nullptr) return {};
    std::vector<VhCScenoramaDocument*> documents;
    for (kt::kernel::VHCManagedDocument* document : type->doc_template->GetDocuments()) {
      if (auto* scene_document = dynamic_cast<VhCScenoramaDocument*>(document)) {
        documents.push_back(scene_document);
      }
    }
    return documents;
  }
  kt::ui::FrameWindow* GetActiveChildFrame() const override { return App().GetActiveChildFrame(); }
  bool IsSceneEditingActive() const override { return App().IsSceneEditingActive(); }
  void UpdateCurrentScene() override { App().UpdateCurrentScene(); }
  void ReloadScene() override { App().ReloadScene(); }
  bool SaveCurrentProject() override {
    // No open project is an ordinary answer, false. A project that fails to save is different:
    // Check raises a ComError with the project's HRESULT, so callers must be ready for both.
    kt::com::ComPtr<IVHProject> project = GetProjectManagerAccess()->GetCurrentProject();
    if (!project) return false;
    kt::com::Check(project->Save(), IVHProject::kIid);
    return true;
  }
  bool LoadObjectModelFile(const std::string& object_id, const std::string& model_file) override {
    return App().LoadObjectModelFile(object_id, model_file);
  }
  // ---- The data path ----
  scenorama::routing::DataControllerPort* GetSimulationDataController() const override {
    return App().GetSimulationDataController();
  }
  bool IsSimulationDataActive() const override { return App().IsSimulationDataActive(); }
  scenorama::routing::DataWindowsPort* GetDataWindows() const override {
    return App().GetDataWindows();
  }
  void FillMotionDataSelector(const std::vector<std::string>& bodies,
                              const std::vector<std::string>& instruments,
                              const std::vector<std::string>& units) override {
    App().FillMotionDataSelector(bodies, instruments, units);
  }
  bool IsPaneVisible(std::int32_t id) const override { return App().IsPaneVisible(id); }
  void UpdateRunningTrackSelectionState() override { App().UpdateRunningTrackSelectionState(); }
  void UpdateFrameRateDisplay() override { App().UpdateFrameRateDisplay(); }
  void UpdateDaqRateDisplay() override { App().UpdateDaqRateDisplay(); }
  void BeginDataCommand() override { App().BeginDataCommand(); }
  void EndDataCommand() override { App().EndDataCommand(); }
  bool IsDataCommandRunning() const override { return App().IsDataCommandRunning(); }
  // ---- Drawing and the navigator ----
  void SetRedrawOnDemand(bool flag) override { App().SetRedrawOnDemand(flag); }
  scenorama::routing::NavigatorPort* GetNavigator() const override { return App().GetNavigator(); }
};
}  // namespace

// The object is made at the first call and never deleted, so it outlives the static objects of the
// process and can still be reached while they are destroyed. Because the constructor runs inside
// the initialisation of this static, nothing it calls may call GetScenoramaApp directly.
VhCScenoramaApp& GetScenoramaApp() {
  static VhCScenoramaApp* app = new VhCScenoramaApp;
  return *app;
}

namespace scenorama::shell {

// This runs inside the application's constructor. The sources are therefore installed as functions
// that look the application up later, when somebody uses them; taking its address here would
// re-enter the static initialisation in GetScenoramaApp.
void InstallMadeApplicationPorts() {
  // The object-library helpers and the asset manager reach the host's path service through the
  // application's object library service.
  scenorama::access::SetObjectLibraryServiceSource(
      [] { return GetScenoramaApp().GetObjectLibraryService(); });
  // Popup menus are shown through the host frame the kernel connected.
  SetHostFrameSource([] { return GetScenoramaApp().GetFrameItf(); });
  // The port receives a bare pointer, so the object is a function-local static that stays in place
  // after the function returns. Installing again passes the same address.
  static AppServicesOfApp services;
  scenorama::routing::SetAppServices(&services);
}

// Unlike the ports installed by the constructor, the render host takes the application's address
// at once, so this may run only after construction has finished. InitInstance calls it.
void InstallStartedApplicationPorts() {
  static ProbeMessageSink sink;
  scenorama::render::SetMessageSink(&sink);
  scenorama::render::SetRenderHost(&GetScenoramaApp());
  scenorama::render::InstallKinetraDriveManipulators();
}

namespace {
// The ports the application installs, each with the test that sees it installed.
const std::vector<PortCheck>& ApplicationPorts() {
  // The order of the entries is the order in which missing ports are named in the log. The groups
  // follow the two install steps, constructor and InitInstance, so the check passes only after
  // both. A port added to either step needs its row here, or its absence goes unreported.
  static const std::vector<PortCheck> ports = {
      // made
      {"ObjectLibraryServiceSource", &scenorama::access::IsObjectLibraryServiceSourceInstalled},
      {"HostFrameSource", &IsHostFrameSourceInstalled},
      {"AppServices", &scenorama::routing::IsAppServicesInstalled},
      {"SceneHost", &scenorama::scene::IsSceneHostInstalled},
      // started
      {"RenderHost", &scenorama::render::IsRenderHostInstalled},
      {"MessageSink", &scenorama::render::IsMessageSinkInstalled},
      {"CameraManipulatorFactory", &scenorama::render::IsCameraManipulatorFactoryInstalled},
  };
  return ports;
}
}  // namespace

std::vector<std::string> CheckApplicationPorts() { return MissingPorts(ApplicationPorts()); }

bool RequireApplicationPorts() { return RequirePorts(CheckApplicationPorts()); }

}  // namespace scenorama::shell

// Ports that other layers may use before the host has started the component are installed as early
// as possible, when the object is made; those that need the finished object wait for InitInstance.
VhCScenoramaApp::VhCScenoramaApp() { scenorama::shell::InstallMadeApplicationPorts(); }

// The service is created at the first request and kept until Disconnect. Callers never get null:
// if the class cannot be created or does not offer the editor interface, a ComError is raised. A
// failure is not remembered, so the next call tries again.
kt::com::ComPtr<IUnknown> VhCScenoramaApp::GetSceneEditorService() {
  if (m_sceneEditorService) return m_sceneEditorService;
  kt::com::ComPtr<IUnknown> object;
  if (SUCCEEDED(CoCreateInstance(kt::host::CLSID_Visualization_SceneEditor, nullptr, CLSCTX_ALL,
                                 IUnknown::kIid, object.PutVoid())) &&
      object) {
    OleRun(object.Get());
    kt::com::ComPtr<IUnknown> editor;
    if (SUCCEEDED(object->QueryInterface(IVisualization_SceneEditor::kIid, editor.PutVoid()))) {
      // The member is set only once the editor interface has been obtained, which lets the test
      // below cover a failed creation and a failed query alike.
      m_sceneEditorService = editor;
    }
  }
  if (!m_sceneEditorService) {
    kt::com::Raise(E_POINTER, IVisualization_SceneEditor::kIid,
                   "The scene editor service could not be created.");
  }
  return m_sceneEditorService;
}

VhCScenoramaApp::~VhCScenoramaApp() {
  // Teardown goes from users to what they use. The documents are closed while the document
  // manager, the controller and the navigator still exist, and only then is the manager destroyed.
  m_sceneEditorService.Reset();
  CloseSceneDocuments();
  m_documentManager.reset();
  // The data path's windows leave the controller's listeners first.
  m_dataWindows.reset();
  m_controller.reset();
  m_navigator.reset();
}

template <typename Body>
HRESULT VhCScenoramaApp::Guarded(const char* step, Body body) {
  // Turns exceptions into HRESULTs for calls that come from the host, and logs the step's name
  // with the reason. A ComError keeps its own code, exhausted memory becomes E_OUTOFMEMORY and
  // other standard exceptions become E_FAIL. The std::bad_alloc handler has to stand before the
  // one for std::exception, its base class, or it would never be reached.
  try {
    return body();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string(step) + ": " + error.what());
    return error.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string(step) + ": " + error.what());
    return E_FAIL;
  }
}

// ---- Module
// ---------------------------------------------------------------------------------------

bool VhCScenoramaApp::InitInstance() {
  // The base result is only passed on; the resources and ports are installed whatever it says.
  // RequireApplicationPorts has to come after InstallStartedApplicationPorts, because in debug and
  // test builds a port still missing at that point aborts the process.
  const bool result = kt::kernel::VHCComponentBaseApp::InitInstance();
  AddOwnResources();
  scenorama::shell::InstallStartedApplicationPorts();
  // Every port the application installs is there once it has started.
  scenorama::shell::RequireApplicationPorts();
  return result;
}

void VhCScenoramaApp::InitComponentName() {
  AddOwnResources();
  // The text comes from the resource chain, which is why the own resources are added first. The
  // literal is the fallback when no module has string 101.
  m_componentName = kt::res::ApplicationResources().StringOr(101, "Scenorama");
  m_counterFrequency = kt::GetClock().PerformanceFrequency();
}

void VhCScenoramaApp::GetIdRanges(std::int32_t* count1, std::int32_t** list1, std::int32_t* count2,
                                  std::int32_t** list2) {
  // If one of the four pointers is null, nothing is written at all, so the caller never gets half
  // an answer.
  if (count1 == nullptr || list1 == nullptr || count2 == nullptr || list2 == nullptr) return;
  // The counts below are written as literals, 9 for this table and 2 for the next, and must be
  // changed together with the entries. The lists go out as malloc copies that belong to the
  // caller, so the static tables themselves are never handed over.
  static const std::int32_t first[] = {6200, 6300, 6400, 6700, 32700, 38100, 38700, 38800, 38900};
  static const std::int32_t second[] = {32792, 32793};
  *count1 = 9;
  *list1 = static_cast<std::int32_t*>(std::malloc(sizeof(first)));
  if (*list1 != nullptr) std::memcpy(*list1, first, sizeof(first));
  *count2 = 2;
  *list2 = static_cast<std::int32_t*>(std::malloc(sizeof(second)));
  if (*list2 != nullptr) std::memcpy(*list2, second, sizeof(second));
}

// ---- Accessors
// ------------------------------------------------------------------------------------

bool VhCScenoramaApp::IsSimulationDataActive() const {
  // Replay mode counts as active even when nothing is running. ShutDownRequest relies on this
  // answer to hold back a shutdown. Before StartupCompleted has made the controller, and after
  // StartShutdown has dropped it, the answer is false.
  return m_controller && (m_controller->IsRunning() || m_controller->IsReplayModeSet());
}

VhCScenoramaDocument* VhCScenoramaApp::GetSceneDocument() const {
  // Each link may still be absent, namely the manager, the file type, its template and an open
  // document, and each case gives null. With several scene documents open, the template's first
  // one is taken.
  if (!m_documentManager) return nullptr;
  kt::kernel::VHCFileType* type = m_documentManager->GetFileTypeManager().FindFileType(".xml");
  if (type == nullptr || type->doc_template == nullptr) return nullptr;
  return dynamic_cast<VhCScenoramaDocument*>(type->doc_template->GetFirstDocument());
}

bool VhCScenoramaApp::IsSceneLoaded() {
  VhCScenoramaDocument* document = GetSceneDocument();
  return document != nullptr && document->GetScene() != nullptr;
}

scenorama::render::OverlayPaintManager* VhCScenoramaApp::GetScenePaintManager() {
  VhCScenoramaDocument* document = GetSceneDocument();
  // The scene is known only through its port, so the cast asks whether the same object is an
  // overlay scene as well. A document without a scene passes null into the cast, which gives null
  // again.
  auto* scene = document != nullptr
                    ? dynamic_cast<scenorama::render::OverlayScene*>(document->GetScene())
                    : nullptr;
  return scene != nullptr ? scene->GetOverlayPaintManager() : nullptr;
}

kt::ui::FrameWindow* VhCScenoramaApp::GetActiveChildFrame() const {
  // The remembered frame counts only while its window exists.
  if (m_sceneChildFrame != 0 && kt::ui::IsWindow(m_sceneChildFrame)) {
    // A remembered handle settles the matter: if it belongs to no FrameWindow the answer is null,
    // and the documents are not searched. The search below is only for the case where no frame was
    // ever remembered.
    return dynamic_cast<kt::ui::FrameWindow*>(kt::ui::Window::FromHandle(m_sceneChildFrame));
  }
  // A scene document that the host opened (its file management) has its frame as well.
  if (m_sceneChildFrame == 0) {
    if (VhCScenoramaDocument* document = GetSceneDocument()) {
      const std::vector<kt::ui::FrameWindow*> frames = document->GetFrames();
      // A document can have several frames; the first stands for all of them.
      if (!frames.empty()) return frames.front();
    }
  }
  return nullptr;
}

void VhCScenoramaApp::RunChildFrameCommand(std::uint32_t id) {
  // Posted: the caller may be inside the child frame's own message handling (a key stroke of a
  // full-screen window).
  if (kt::ui::FrameWindow* frame = GetActiveChildFrame()) {
    kt::ui::PostMessage(frame->GetHandle(), kt::ui::WM_COMMAND, id);
  }
}

const scenorama::render::RenderWindow* VhCScenoramaApp::GetCurrentSceneWindow() {
  // An open document is enough here, whereas GetFullscreenSource and GetSceneRootNode also want
  // its scene to be there.
  if (GetSceneDocument() == nullptr) return nullptr;
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  return frame != nullptr ? frame->GetCurrentRenderWindow() : nullptr;
}

scenorama::render::FullscreenSource* VhCScenoramaApp::GetFullscreenSource() {
  if (!IsSceneLoaded()) return nullptr;
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  return frame != nullptr ? frame->GetFullscreenSource() : nullptr;
}

osg::Node* VhCScenoramaApp::GetSceneRootNode() {
  if (!IsSceneLoaded()) return nullptr;
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  return frame != nullptr ? frame->GetSceneRootNode() : nullptr;
}

bool VhCScenoramaApp::TranslateHostKey(std::uint32_t virtual_key, std::uint32_t modifiers,
                                       IUnknown* context) {
  kt::com::ComPtr<IUnknown> manager = GetKeyboardManager();
  if (!manager) return false;
  kt::com::ComPtr<IWFAcceleratorTranslator> translator;
  const HRESULT query =
      manager->QueryInterface(IWFAcceleratorTranslator::kIid, translator.PutVoid());
  // A host without an accelerator translator is normal and means that the key was not handled. Any
  // other failure of the query is raised by the next line.
  if (query == E_NOINTERFACE || (SUCCEEDED(query) && !translator)) return false;
  kt::com::Check(query, IWFAcceleratorTranslator::kIid);
  const HRESULT hr = translator->TranslateKey(virtual_key, modifiers, context);
  if (FAILED(hr)) kt::com::Raise(hr, IWFAcceleratorTranslator::kIid);
  // S_OK alone means that the host took the key. Another success code such as S_FALSE gives false,
  // so the caller can go on handling the key itself.
  return hr == S_OK;
}

void VhCScenoramaApp::RelinkShaderPrograms() {
  // Testing HasInstance first means that no asset manager is asked for when none exists; there are
  // then no programs to mark.
  if (VhCOsgAssetManager::HasInstance()) VhCOsgAssetManager::GetInstance()->DirtyAllPrograms();
}

bool VhCScenoramaApp::IsSceneEditingActive() const {
  // The scene editor sets the flag on the child frame; without such a frame, never.
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  return frame != nullptr && frame->IsSceneEditingActive();
}

osgViewer::View* VhCScenoramaApp::GetCurrentSceneView() {
  if (GetSceneDocument() == nullptr) return nullptr;
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  scenorama::render::PaneView* view = frame != nullptr ? frame->GetCurrentPaneView() : nullptr;
  return view != nullptr ? view->GetOsgView() : nullptr;
}

std::vector<scenorama::render::PaneView*> VhCScenoramaApp::GetPaneViews() {
  scenorama::shell::SceneChildFramePort* frame = GetSceneChildFramePort();
  // No document is asked for here, only the child frame; without one the caller gets an empty list
  // and can loop over it without a test.
  return frame != nullptr ? frame->GetPaneViews() : std::vector<scenorama::render::PaneView*>{};
}

ComPtr<IAttributeModel> VhCScenoramaApp::GetAttributeModel() const {
  // The member is kept as IUnknown, so every call queries for the interface again. The result is
  // null until FetchAttributeModel has found the model and after RemoveComponentConnections has
  // released it.
  return m_attributeModel.As<IAttributeModel>();
}

void VhCScenoramaApp::ApplyRendererMode(std::int32_t mode) {
  // Only the two named modes change multisampling. For any other value the present setting stays,
  // so an unknown number in the user data does no more than leave the default.
  if (mode == rmeQuality) {
    m_multisampling = true;
  } else if (mode == rmePerformance) {
    m_multisampling = false;
  }
}

bool VhCScenoramaApp::IsGeForceOrNvsAdapter() {
  if (!m_capabilities) return false;
  // The search words are lower case, so they have to be compared with the lowered renderer text.
  // For example, "NVIDIA GeForce RTX" is found as "nvidia geforce rtx". Before the probe has been
  // made the answer is false.
  const std::string& renderer = m_capabilities->GetRendererLower();
  return renderer.find("nvs") != std::string::npos || renderer.find("geforce") != std::string::npos;
}

bool VhCScenoramaApp::IsOpenGLCheckPassed() const {
  // The setting can only switch the check off. With the value 0 the check passes even if no probe
  // exists; when the setting is absent or has another value, the probe must exist and be both
  // valid and supported. HasHostSetting comes first so that an absent setting is not read.
  if (HasHostSetting("ScenoramaFeatures.OpenGLCheckEnabled") &&
      GetHostSettingInt("ScenoramaFeatures.OpenGLCheckEnabled") == 0) {
    return true;
  }
  return m_capabilities && m_capabilities->IsValid() && m_capabilities->IsSupported();
}

std::string VhCScenoramaApp::ComponentDirectoryOf(const std::string& module_path) {
  // Both kinds of separator count and the last one is kept: "/opt/app/lib.so" gives "/opt/app/",
  // and a bare "lib.so" gives an empty text.
  const std::size_t slash = module_path.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  return module_path.substr(0, slash + 1);
}

std::filesystem::path VhCScenoramaApp::GetComponentDirectory() {
  // The address of a function in this module tells ModuleFolderOf which module is meant, so the
  // result is the folder of the library that contains this code and not that of the host program.
  const std::filesystem::path folder =
      kt::ModuleFolderOf(reinterpret_cast<const void*>(&GetScenoramaApp));
  if (folder.empty()) return {};
  // The added slash keeps the last folder name. With the folder "/opt/app", the text "/opt/app/"
  // is cut after its final slash and stays whole; without the addition, the result would be
  // "/opt/".
  return std::filesystem::path(ComponentDirectoryOf(folder.string() + "/"));
}

std::string VhCScenoramaApp::CreateUniqueIdText() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return "Id not initialized";
  std::string text = kt::ToLower(kt::com::FormatGuid(guid));
  // The braces are cut off: of the 38 characters of a formatted GUID, substr(1, 36) leaves the 36
  // between them.
  if (!text.empty() && text.front() == '{') text = text.substr(1, text.size() - 2);
  return text;
}

int VhCScenoramaApp::RedrawIfRequested() {
  if (!m_redrawOnDemand) return 0;
  // The scene is brought up to date before the viewer draws, so the frame shows the present state
  // and not that of the frame before.
  UpdateCurrentScene();
  scenorama::shell::GetViewerPort().RenderFrame();
  m_redrawRequested = false;
  m_frameDrawn = true;
  m_lastFrameTime = kt::GetClock().MonotonicSeconds();
  // The due time is counted from the end of this drawing. A limit of 50 frames per second puts the
  // next one 0.02 s later; a limit of 0 or less means no limit, and the next frame is due at once.
  m_nextFrameDue = m_lastFrameTime + (m_maxFrameRate > 0 ? 1.0 / m_maxFrameRate : 0.0);
  return 1;
}

void VhCScenoramaApp::UpdateCurrentScene() {
  VhCScenoramaDocument* document = GetSceneDocument();
  if (document != nullptr && document->GetScene() != nullptr) {
    document->GetScene()->UpdateBeforeFrame();
  }
}

// ---- Life cycle
// -----------------------------------------------------------------------------------

HRESULT VhCScenoramaApp::Connect(IUnknown* host, const VARIANT& parameter) {
  // The scene graph library reports through the host's log, not on the terminal.
  scenorama::shell::RouteSceneGraphNotifications();
  // 1. The service registry and the host settings.
  m_serviceRegistry.Reset();
  // Without the registry the whole settings block below is skipped and Connect still goes on.
  // Later steps test m_serviceRegistry themselves, or raise, as the two Fetch methods do.
  m_serviceRegistry =
      CreateRunning(kClsidServiceRegistry, IServiceRegistry::kIid).As<IServiceRegistry>();
  if (m_serviceRegistry) {
    // The settings functions work through one process-wide reference, so this call must come
    // before the reads and writes below. RemoveComponentConnections releases the reference.
    ConnectHostSettings(m_serviceRegistry.Get());
    // A host that runs without a display asks for offscreen rendering.
    if (GetHostSettingInt("Kinetra.OffscreenRendering") != 0)
      scenorama::render::SetOffscreenRendering(true);
    SetHostSetting("workfloorFrame.ReduceIdleTimeProcessing", kt::com::Variant(false));
    // An absent frame-rate setting leaves the built-in limit alone, whereas the draw delay and the
    // draw stall below are set back to 0 when their settings are absent.
    if (HasHostSetting(kMaxFrameRateSetting)) {
      SetMaxFrameRate(GetHostSettingInt(kMaxFrameRateSetting));
    }
    SetDrawDelay(HasHostSetting(kDrawDelaySetting) ? GetHostSettingInt(kDrawDelaySetting) : 0);
    SetDrawStall(HasHostSetting(kDrawStallSetting) ? GetHostSettingInt(kDrawStallSetting) : 0);
  }
  // 2. The kernel base.
  const HRESULT base = kt::kernel::VHCComponentBaseApp::Connect(host, parameter);
  // The steps below need the frame interface that the kernel base obtains, so a failed base ends
  // the connection here. The registry and the notification routing set up above stay in place
  // until Disconnect or a new Connect.
  if (FAILED(base)) return base;
  // 3. The host application through the frame's component list.
  ComPtr<IUnknown> frame_itf = GetFrameItf();
  // The host's objects are reached by a chain of queries: the frame gives the component list, the
  // list gives the application, and the application gives the frame object that knows the run
  // state. A missing link leaves the later ones null.
  ComPtr<IWFComponentList> list = frame_itf.As<IWFComponentList>();
  m_application = list ? list.As<_Application3>() : ComPtr<_Application3>();
  // 4. The run state of the frame object.
  ComPtr<IUnknown> frame;
  if (m_application) kt::com::Check(m_application->get_Frame(frame.Put()), _Application3::kIid);
  m_runState.Reset();
  // Connect reports the result of this last query. If there is no application or no frame object,
  // E_POINTER remains and the connection counts as failed, although the progress-bar library is
  // still given its application pointer.
  HRESULT result = E_POINTER;
  if (frame) result = frame.As(&m_runState);
  // 5. The progress-bar library.
  kt::kernel::VhCKinetraProgressBarManager::setApplication(m_application.Get());
  return result;
}

HRESULT VhCScenoramaApp::GetResourcePath(const VARIANT& first, const VARIANT& second,
                                         std::string* path) {
  const kt::com::Variant first_copy(first);
  const kt::com::Variant second_copy(second);
  (void)first_copy;
  // Only the second argument is used, and it has to be a string holding the resource name.
  // Unsuitable input and resources that cannot be initialised both give S_FALSE with *path
  // untouched, so the caller must compare with S_OK and not merely test for success.
  if (second_copy.vt() != VT_BSTR || path == nullptr) return S_FALSE;
  const std::string name = second_copy.AsBstr();
  if (!InitializeResources(name)) return S_FALSE;
  *path = GetResourceLocation(name);
  return S_OK;
}

HRESULT VhCScenoramaApp::ConnectToOtherComponents() {
  // The result turns to S_OK only when the component list exists and the project manager access
  // could be initialised from it. The other connections are still made without the list, so E_FAIL
  // does not mean that nothing was connected.
  HRESULT result = E_FAIL;
  try {
    if (m_serviceRegistry) {
      // 1. Progress sink.
      ComPtr<IUnknown> progress;
      if (SUCCEEDED(m_serviceRegistry->GetService(kt::host::SID_ProgressService, progress.Put()))) {
        if (auto service = progress.As<IProgressService>()) RegisterProgressSink(service.Get());
      }
      // 2./3. User data: the data-point buffer settings service and the visualisation settings.
      ComPtr<IUnknown> user_data_unknown;
      m_serviceRegistry->GetService(kt::host::SID_UserDataService, user_data_unknown.Put());
      if (auto user_data = user_data_unknown.As<IUserDataService>()) {
        // The buffer settings live in the host's user data, but other components look for them as
        // a service, so the object is registered under its service id as well. A registration that
        // fails raises and ends the whole step through the handler below.
        if (ComPtr<IUnknown> buffers =
                UserDataObject(user_data.Get(), kt::host::CLSID_DataPointBufferSettings)) {
          kt::com::Check(m_serviceRegistry->RegisterService(
                             buffers.Get(), kt::host::SID_DataPointBufferSettingsService),
                         IServiceRegistry::kIid);
        }
        // The object is only fetched here. StartupCompleted reads the renderer mode and the mouse
        // sensitivity from it, and a null pointer leaves both at their defaults.
        m_visualizationSettings = UserDataObject(user_data.Get(), kClsidVisualizationSettings);
      }
      // 4. The property-grid provider (made by the automation part of the component).
      m_propertyGridProvider = CreateRunning(kClsidPropertyGridProvider, kIidPropertyGridProvider);
      // The provider may be absent, in which case registering it is skipped and the remaining
      // steps go on.
      if (m_propertyGridProvider) {
        kt::com::Check(m_serviceRegistry->RegisterService(m_propertyGridProvider.Get(),
                                                          kIidPropertyGridProvider),
                       IServiceRegistry::kIid);
      }
    }
    ComPtr<IWFComponentList> list = GetFrameItf().As<IWFComponentList>();
    if (list) {
      // The message handler gets the host's component list before the project access and the event
      // sinks are set up. StartupCompleted shows its start-up message through this handler.
      GetScenoramaMessageHandler()->Initialize(list.Get());
      ComPtr<IUnknown> manager;
      if (SUCCEEDED(list->get_ProjectManager(manager.Put())) && manager) {
        m_projectManager = manager.As<IProjectManager>();
      }
      result = GetProjectManagerAccess()->Initialize(list.Get()) ? S_OK : E_FAIL;
      if (auto main_frame = list.As<IWFMainFrame>()) {
        std::string text;
        kt::com::Check(main_frame->get_Text(&text), IWFMainFrame::kIid);
        m_hostText = text;
      }
    }
    // 3. The project events and the legacy-file import events.
    if (list) {
      // The sink is kept in a member because Unadvise has to be called on the same object later,
      // in RemoveComponentConnections.
      m_projectEventsSink = VhCProjectManagerEventsSink::Create(list.Get());
      m_projectEventsSink->Advise();
    }
    m_legacyImportSink = VhCLegacyFileImportEvents::Create();
    m_legacyImportSink->Advise();
    // The keyboard context of the component joins the host's global one.
    ComPtr<IWFKeyboardContext> global = GetGlobalKeyboardContext().As<IWFKeyboardContext>();
    if (global) {
      m_globalKeyboardContext = global;
      auto context = KeyboardContextObject::Create();
      m_keyboardContext = kt::com::ComPtr<IUnknown>(context->GetUnknown());
      // The cookie is the only way to detach the context again. RemoveComponentConnections treats
      // 0 as not attached.
      kt::com::Check(global->AttachContext(context->GetUnknown(), 104, &m_keyboardCookie),
                     IWFKeyboardContext::kIid);
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama",
            std::string("ConnectToOtherComponents: ") + error.what());
    return error.Error();
  } catch (...) {
    return E_FAIL;
  }
  return result;
}

HRESULT VhCScenoramaApp::StartupCompleted() {
  // 1. Renderer mode.
  if (m_visualizationSettings) {
    // The value is optional: without an object that offers IDispatch, multisampling stays as it
    // was.
    if (auto mode = IntProperty(m_visualizationSettings.Get(), "RendererMode")) {
      ApplyRendererMode(*mode);
    }
  }
  // 2. The simulation data controller.
  if (const auto& factory = scenorama::shell::GetDataControllerFactory()) {
    // The member is filled before ConnectWindows runs, so code that asks the application for the
    // controller during that call already gets this one. Without an installed factory the
    // controller stays null, and IsSimulationDataActive answers false.
    m_controller = factory();
    if (m_controller) m_controller->ConnectWindows();
  }
  // 3. Mouse sensitivity.
  if (m_visualizationSettings) {
    if (auto value = IntProperty(m_visualizationSettings.Get(), "MouseSensitivity")) {
      m_mouseSensitivity = *value;
    }
  }
  // 4. Start-up information.
  GetScenoramaMessageHandler()->DisplayInfo(1, "Scenorama", "");
  // 5. Graphics capability probe.
  m_capabilities = scenorama::shell::MakeCapabilityProbe();
  if (m_capabilities) {
    m_capabilities->Classify();
    // A usable adapter can still carry a message number, for instance for a warning, so the report
    // is made for that as well. By now the probe is in m_capabilities, where the message sink can
    // find the renderer and vendor for messages without texts.
    if (!m_capabilities->IsValid() || !m_capabilities->IsSupported() ||
        m_capabilities->GetMessageNumber() != 0) {
      m_capabilities->ReportResult();
    }
  }
  // 6. Host services.
  if (!m_attributeModel) FetchAttributeModel();
  // Each service is fetched only while its pointer is null, so one that is already there is kept.
  // RemoveComponentConnections resets these pointers, and a later start then fetches them anew.
  if (!m_modelService) FetchModelService();
  if (!m_projectResetService) {
    m_projectResetService = CreateRunning(kClsidProjectResetService, kIidProjectResetService);
  }
  if (!m_objectLibraryService) {
    m_objectLibraryService = CreateRunning(kClsidObjectLibraryService, kIidObjectLibraryService);
  }
  // The base is told last, when the controller, the probe and the services are in place.
  return kt::kernel::VHCComponentBaseApp::StartupCompleted();
}

void VhCScenoramaApp::FetchAttributeModel() {
  if (!m_serviceRegistry) kt::com::Raise(E_POINTER, IServiceRegistry::kIid, "no service registry");
  ComPtr<IUnknown> service;
  const HRESULT hr = m_serviceRegistry->GetService(IAttributeModel::kIid, service.Put());
  // E_NOINTERFACE means that the host does not offer the model: the member stays null and start-up
  // goes on. Every other failure is raised. The same distinction is made for the query below.
  if (hr == E_NOINTERFACE) return;
  kt::com::Check(hr, IServiceRegistry::kIid);
  ComPtr<IAttributeModel> model;
  const HRESULT query = service.As(&model);
  if (query == E_NOINTERFACE) return;
  kt::com::Check(query, IAttributeModel::kIid);
  m_attributeModel = ComPtr<IUnknown>(model.Get());
}

void VhCScenoramaApp::FetchModelService() {
  if (!m_serviceRegistry) kt::com::Raise(E_POINTER, IServiceRegistry::kIid, "no service registry");
  ComPtr<IUnknown> service;
  const HRESULT hr = m_serviceRegistry->GetService(kSidModelService, service.Put());
  // As in FetchAttributeModel, a service the host does not have is no error and leaves the member
  // null.
  if (hr == E_NOINTERFACE) return;
  kt::com::Check(hr, IServiceRegistry::kIid);
  m_modelService = service;
}

HRESULT VhCScenoramaApp::FinalizeInitialization() {
  // Idle calls begin only in this last start-up step, after StartupCompleted has made what an idle
  // step works with. Disconnect takes the sink out again.
  ConnectIdleSink();
  return kt::kernel::VHCComponentBaseApp::FinalizeInitialization();
}

HRESULT VhCScenoramaApp::ShutDownRequest(VARIANT_BOOL* allowed) {
  if (allowed == nullptr) return E_POINTER;
  *allowed = VARIANT_TRUE;
  // Shutdown is refused while data is running or being replayed, and the user is told why. The
  // refusal is written only after the message calls have returned; if one of them raises a
  // ComError, the VARIANT_TRUE set above stands, so the user is never held back without an
  // explanation.
  if (IsSimulationDataActive()) {
    try {
      auto message = GetScenoramaMessageHandler()->DisplayInfoWithFormat(499, 1, "", "");
      if (message) GetScenoramaMessageHandler()->DisplayMessageStack(message.Get(), nullptr, "");
      *allowed = VARIANT_FALSE;
    } catch (const kt::com::ComError&) {
      // The message could not be made or shown: shutdown stays allowed.
    }
  }
  return S_OK;
}

HRESULT VhCScenoramaApp::StartShutdown(VARIANT_BOOL* flag) {
  if (m_controller) {
    {
      // The stop counts as a data command for as long as this object lives. The inner braces end
      // it before the controller is destroyed, so the scope closes while the controller still
      // exists.
      const DataCommandScope running(*this);
      m_controller->StopCommand();
      LogDataStepStats();  // (when the data ran since the idle step last logged them)
    }
    m_controller.reset();
  }
  // The idle step draws only while the token exists, so idle calls that still arrive before
  // Disconnect no longer render.
  scenorama::shell::DestroyRenderEnableToken();
  if (flag != nullptr) *flag = VARIANT_FALSE;
  return S_OK;
}

HRESULT VhCScenoramaApp::RemoveNonPersistentGUIElements() { return S_OK; }

HRESULT VhCScenoramaApp::RemoveComponentConnections() {
  return Guarded("RemoveComponentConnections", [&] {
    // 1. Keyboard context.
    if (m_globalKeyboardContext && m_keyboardCookie != 0) {
      // Detaching comes before the context object is released and needs the cookie from
      // AttachContext. Clearing the cookie afterwards makes a second run of this method skip the
      // step.
      m_globalKeyboardContext->DetachContext(m_keyboardCookie);
      m_keyboardContext.Reset();
    }
    m_keyboardCookie = 0;
    m_globalKeyboardContext.Reset();
    // 2. Progress bars and the progress sink.
    kt::kernel::VhCKinetraProgressBarManager::CleanUp();
    UnregisterProgressSink();
    // 3. Host services.
    m_modelService.Reset();
    m_projectResetService.Reset();
    m_attributeModel.Reset();
    m_objectLibraryService.Reset();
    // From here on the host's settings can no longer be read, so nothing further down may depend
    // on them.
    ReleaseHostSettings();
    // 4. The project events sink and the legacy import sink.
    if (m_projectEventsSink) m_projectEventsSink->Unadvise();
    // The sink leaves the host's events first and is released afterwards, so the host does not go
    // on calling an object that the component has given up.
    m_projectEventsSink.Reset();
    if (m_legacyImportSink) m_legacyImportSink->Unadvise();
    m_legacyImportSink.Reset();
    // 5. Project manager and message service.
    GetProjectManagerAccess()->Release();
    m_projectManager.Reset();
    // The message handler is shut down last, so the steps above can still put out messages through
    // it.
    GetScenoramaMessageHandler()->Shutdown();
    return S_OK;
  });
}

HRESULT VhCScenoramaApp::Disconnect() {
  // The host must not call the idle sink of a disconnected component.
  try {
    // A failure here is only logged, because the rest of the disconnection has to take place in
    // any case. The flag and the service pointer below are cleared either way, so a later
    // connection starts afresh.
    DisconnectIdleSink();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("Disconnect: ") + error.what());
  }
  m_idleSinkRegistered = false;
  m_idleService.Reset();
  // The editor object goes with the host's connection (its library can then unload).
  m_sceneEditorService.Reset();
  // The base result is kept and returned at the end, so the host pointers are released and the
  // notifications restored even when the base fails.
  const HRESULT base = kt::kernel::VHCComponentBaseApp::Disconnect();
  if (m_runState) m_runState.Reset();
  if (m_application) m_application.Reset();
  // This undoes the first step of Connect and comes last, so that what the scene graph library
  // reports during the disconnection still reaches the log. It has to happen before the component
  // can be unloaded, since the library would otherwise keep calling code that is gone.
  scenorama::shell::RestoreSceneGraphNotifications();
  return base;
}
