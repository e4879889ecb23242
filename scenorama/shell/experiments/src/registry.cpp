// The registry of experiment objects, the project manager access and the project events sink.
#include "scenorama/shell/experiments/registry.h"

#include <algorithm>

#include "kt/attributemodel/interfaces.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/connection.h"
#include "kt/com/error.h"
#include "kt/host/interfaces.h"
#include "kt/host/project_services.h"
#include "kt/host/service_lookup.h"
#include "kt/kernel/interfaces.h"
#include "scenorama/shell/app.h"
#include "scenorama/access/object_library.h"
#include "scenorama/routing/experiment_port.h"
#include "scenorama/shell/experiments/data_source_info.h"
#include "scenorama/shell/experiments/experiment.h"

using kt::com::ComPtr;

namespace {

// Owns the current registry. Null before the first project event that creates one and again after
// DestroyExperimentRegistry, so users must test it.
VhCExperimentRegistry* g_registry = nullptr;

// COM guarantees a stable pointer only for IUnknown obtained through QueryInterface. Two interface
// pointers of one object may differ, so they are compared through this.
ComPtr<IUnknown> Identity(IUnknown* unknown) {
  ComPtr<IUnknown> identity;
  if (unknown != nullptr) unknown->QueryInterface(IUnknown::kIid, identity.PutVoid());
  return identity;
}

// The registry's active experiment as the layers below the shell read and write it.
class ActiveExperimentPort final : public scenorama::routing::ExperimentPort {
 public:
  // Must run before any other member, since those use the pointer without a test. The experiment
  // is borrowed; the registry owns it.
  void Attach(VhCExperiment* experiment) { experiment_ = experiment; }
  void SetSimulationDataPointName(const std::string& text) override {
    experiment_->SetSimulationDataPointName(text);
  }
  void SetActiveMotionDataEntry(const std::string& path) override {
    experiment_->SetActiveMotionDataEntry(path);
  }
  std::string GetName() const override { return experiment_->GetName(); }
  std::string GetFolderPath() const override { return experiment_->GetFolderPath(); }
  void AddMotionDataFile(const std::string& path) override {
    experiment_->AddMotionDataFile(path);
  }
  bool AddObjectFile(const std::string& path) override { return experiment_->AddObjectFile(path); }
  bool IsSceneItemModified() override { return experiment_->IsSceneItemModified(); }
  void SetSceneItemModified(bool modified) override {
    experiment_->SetSceneItemModified(modified);
  }
  bool RegisterSceneConfigFile() override { return experiment_->RegisterSceneConfigFile(); }
  std::optional<scenorama::routing::TrackExperiment> GetTrackExperiment() override {
    scenorama::routing::TrackExperiment out;
    out.folder = experiment_->GetFolderPath();
    out.imported = experiment_->GetOrigin() == VhCExperiment::kImported;
    VhCSimulationDataSourceInfo* info = experiment_->GetDataSourceInfo();
    if (info != nullptr) out.base_folder = info->GetBaseFolder();
    // Captures the info pointer by value, so a missing info object simply answers false. Like the
    // experiment pointer below, it is valid only while the experiment is in the registry.
    out.ask_copy_once = [info] { return info != nullptr && info->AskQuestionOnce(); };
    out.copy_file = [](const std::string& source, const std::string& target) {
      return CopyFileWithMessages(source, target);
    };
    // A local copy is captured instead of this, because the shared port may be attached to another
    // experiment before the callback runs.
    VhCExperiment* experiment = experiment_;
    out.add_motion_data_file = [experiment](const std::string& path) {
      experiment->AddMotionDataFile(path);
    };
    return out;
  }

 private:
  VhCExperiment* experiment_ = nullptr;
};

// Hands out one static port that is attached anew on each call. A port kept by a caller therefore
// moves to whichever experiment was active at the latest call, and must not be used after that
// experiment was removed; ask again instead.
scenorama::routing::ExperimentPort* ActiveExperimentOfRegistry() {
  VhCExperiment* experiment = g_registry != nullptr ? g_registry->GetActiveExperiment() : nullptr;
  if (experiment == nullptr) return nullptr;
  static ActiveExperimentPort port;
  port.Attach(experiment);
  return &port;
}

}  // namespace

// ---- Registry -----------------------------------------------------------------------------------

VhCExperimentRegistry::~VhCExperimentRegistry() {
  while (!m_experiments.empty()) Remove(m_experiments.front());
}

// The registry takes ownership here: Remove or the registry's destructor deletes the experiment.
void VhCExperimentRegistry::Add(VhCExperiment* experiment) {
  if (experiment != nullptr) m_experiments.push_back(experiment);
}

// The entries are erased before the object is deleted, so the list never holds a dead pointer. A
// pointer that is not in the list is left alone, not deleted. After a successful call, the
// caller's own pointer is dangling.
void VhCExperimentRegistry::Remove(VhCExperiment* experiment) {
  if (experiment == nullptr) return;
  const auto end = std::remove(m_experiments.begin(), m_experiments.end(), experiment);
  const bool found = end != m_experiments.end();
  m_experiments.erase(end, m_experiments.end());
  if (found) delete experiment;
}

VhCExperiment* VhCExperimentRegistry::GetFirst() const {
  return m_experiments.empty() ? nullptr : m_experiments.front();
}

// Compares object identities, not raw interface pointers, so the host may pass any interface of
// the experiment.
VhCExperiment* VhCExperimentRegistry::FindByHostExperiment(IUnknown* host_experiment) const {
  const ComPtr<IUnknown> wanted = Identity(host_experiment);
  if (!wanted) return nullptr;
  for (VhCExperiment* experiment : m_experiments) {
    if (Identity(experiment->GetHostExperiment()).Get() == wanted.Get()) return experiment;
  }
  return nullptr;
}

void VhCExperimentRegistry::RemoveByHostExperiment(IUnknown* host_experiment) {
  Remove(FindByHostExperiment(host_experiment));
}

// Asks the host for its active experiment and matches by name, ignoring case. The two ways to miss
// differ: with only "Walk" registered, a host that names no active experiment yields "Walk", but a
// host that names "Run" yields null. Event 1 relies on that null to register a new experiment.
VhCExperiment* VhCExperimentRegistry::GetActiveExperiment() const {
  if (m_experiments.empty()) return nullptr;
  ComPtr<IVHExperiment> active;
  try {
    active = GetProjectManagerAccess()->GetActiveExperiment();
  } catch (const kt::com::ComError&) {
  }
  std::string name;
  if (!active || FAILED(active->get_Name(&name))) return m_experiments.front();
  for (VhCExperiment* experiment : m_experiments) {
    if (kt::EqualsIgnoreCase(experiment->GetName(), name)) return experiment;
  }
  return nullptr;
}

// Leaves the registry and its experiments in place; they go with project event 3 or with their own
// removal. A missing controller or model is skipped.
void VhCExperimentRegistry::OnProjectClosing(IUnknown*) {
  if (auto* controller = GetScenoramaApp().GetSimulationDataController()) {
    controller->ResetDataRouting();
  }
  if (ComPtr<IAttributeModel> model = GetScenoramaApp().GetAttributeModel()) {
    kt::com::Check(model->ResetModified(), IAttributeModel::kIid);
  }
}

VhCExperimentRegistry* GetExperimentRegistry() { return g_registry; }

// An existing registry is destroyed first, with its experiments, so the new one starts empty.
void CreateExperimentRegistry() {
  DestroyExperimentRegistry();
  g_registry = new VhCExperimentRegistry;
  // The lower layers get a function, not a pointer to this registry. It looks up g_registry on
  // each call, so it follows a replaced registry and returns null after a destroyed one.
  scenorama::routing::SetExperimentSource(ActiveExperimentOfRegistry);
}

void DestroyExperimentRegistry() {
  delete g_registry;
  g_registry = nullptr;
}

// ---- Project manager access ---------------------------------------------------------------------

ComPtr<IUnknown> FindProjectManagerComponent(IUnknown* component_list) {
  ComPtr<IWFComponentList> list = ComPtr<IUnknown>(component_list).As<IWFComponentList>();
  if (!list) return {};
  ComPtr<IWFComponentCollection> components;
  if (FAILED(list->get_Components(components.Put())) || !components) return {};
  std::int32_t count = 0;
  if (FAILED(components->get_Count(&count))) return {};
  // An entry that cannot be read is skipped instead of ending the search; the first one that
  // offers the project manager component interface is returned.
  for (std::int32_t i = 0; i < count; ++i) {
    ComPtr<IUnknown> entry;
    if (FAILED(components->Item(kt::com::Variant(i), entry.Put())) || !entry) continue;
    if (entry.As<IVHProjectManagerComponent>()) return entry;
  }
  return {};
}

// Once it has succeeded, further calls return at once and ignore their argument. After a failure
// the flag stays false, so a later call with a complete component list can still succeed.
bool VhCProjectManagerAccess::Initialize(IUnknown* component_list) {
  if (m_initialized) return true;
  try {
    ComPtr<IUnknown> component = FindProjectManagerComponent(component_list);
    if (component) {
      m_manager = component.As<IVHProjectManagerMain>();
      m_initialized = static_cast<bool>(m_manager);
    }
  } catch (const kt::com::ComError&) {
  }
  return m_initialized;
}

void VhCProjectManagerAccess::Release() {
  if (!m_initialized) return;
  m_manager.Reset();
  m_initialized = false;
}

// The host's property has the opposite sense: enabling updates writes 0 to the suspend flag,
// disabling writes 1. A missing manager or a failed write is reported as 0, so callers cannot tell
// either from success.
HRESULT VhCProjectManagerAccess::EnableProjectUpdates(bool enable) {
  if (!m_manager) return 0;
  const HRESULT hr = m_manager->put_SuspendChangeHandling(enable ? 0 : 1);
  return FAILED(hr) ? 0 : hr;
}

ComPtr<IVHProjectManager> VhCProjectManagerAccess::GetProjectManager() const {
  return m_manager ? m_manager.As<IVHProjectManager>() : ComPtr<IVHProjectManager>();
}

ComPtr<IVHProject> VhCProjectManagerAccess::GetCurrentProject() const {
  ComPtr<IVHProject> project;
  // A failed call may have left something in the pointer, so it is cleared; callers need to test
  // only for empty.
  if (m_manager && FAILED(m_manager->get_CurrentProject(project.Put()))) project.Reset();
  return project;
}

ComPtr<IVHExperiment> VhCProjectManagerAccess::GetActiveExperiment() const {
  ComPtr<IVHExperiment> experiment;
  ComPtr<IVHProject> project = GetCurrentProject();
  if (project && FAILED(project->get_ActiveExperiment(experiment.Put()))) experiment.Reset();
  return experiment;
}

// S_FALSE means that there was no project to save.
HRESULT VhCProjectManagerAccess::SaveCurrentProject() const {
  ComPtr<IVHProject> project = GetCurrentProject();
  if (!project) return S_FALSE;
  return kt::com::Check(project->Save(), IVHProject::kIid);
}

VhCProjectManagerAccess* GetProjectManagerAccess() {
  // Allocated once and not deleted, so no destructor releases COM pointers during process exit.
  // Release is the way to let go of the manager.
  static VhCProjectManagerAccess* access = new VhCProjectManagerAccess;
  return access;
}

// ---- Events sink ----------------------------------------------------------------------------------

VhCProjectManagerEventsSink::VhCProjectManagerEventsSink(IUnknown* component_list)
    : m_componentList(component_list) {}

VhCProjectManagerEventsSink::~VhCProjectManagerEventsSink() = default;

ComPtr<IUnknown> VhCProjectManagerEventsSink::GetProjectManagerComponent() {
  // Only a component that was found is remembered; after a miss the next call searches the list
  // again.
  if (!m_managerComponent) m_managerComponent = FindProjectManagerComponent(m_componentList.Get());
  return m_managerComponent;
}

// An earlier connection is dropped first, so the sink does not receive each event twice.
HRESULT VhCProjectManagerEventsSink::Advise() {
  Unadvise();
  ComPtr<IUnknown> component = GetProjectManagerComponent();
  ComPtr<IVHProjectManager> manager =
      component ? component.As<IVHProjectManager>() : ComPtr<IVHProjectManager>();
  if (!manager) return E_NOINTERFACE;
  const HRESULT hr = kt::com::Advise(manager.Get(), GetUnknown(), IVHProjectManagerEvents::kIid,
                                     &m_cookie);
  // A cookie has meaning only to the source that issued it, so this very source is kept for
  // Unadvise.
  if (SUCCEEDED(hr)) m_source = ComPtr<IUnknown>(manager.Get());
  return hr;
}

// S_FALSE means there was nothing to disconnect. Cookie and source are cleared even when the call
// fails, so a second call does not retry with an old cookie.
HRESULT VhCProjectManagerEventsSink::Unadvise() {
  if (m_cookie == 0 || !m_source) return S_FALSE;
  const HRESULT hr = kt::com::Unadvise(m_source.Get(), IVHProjectManagerEvents::kIid, m_cookie);
  m_cookie = 0;
  m_source.Reset();
  return hr;
}

// Code 0 starts over with an empty registry, whatever was there. Code 1 creates one only if none
// exists, so experiments already registered are kept. Code 3 deletes the registry with all its
// experiments.
HRESULT VhCProjectManagerEventsSink::OnProjectEvent(IUnknown* project, std::int32_t code) {
  if (project == nullptr) return S_OK;
  switch (code) {
    case 0:
      CreateExperimentRegistry();
      break;
    case 1:
      if (GetExperimentRegistry() == nullptr) CreateExperimentRegistry();
      break;
    case 3:
      DestroyExperimentRegistry();
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT VhCProjectManagerEventsSink::OnProjectSaveEvent(IUnknown* project, std::int32_t code) {
  if (project == nullptr) return E_POINTER;
  // Other save events are acknowledged without work.
  if (code != 2 && code != 4) return S_OK;
  VhCScenoramaApp& app = GetScenoramaApp();
  // The idle sink is off while the experiment is upgraded and is connected again before the result
  // is examined, so the failing return below leaves it connected too.
  app.DisconnectIdleSink();
  HRESULT result = S_OK;
  std::string problem;
  if (VhCExperimentRegistry* registry = GetExperimentRegistry()) {
    if (VhCExperiment* experiment = registry->GetActiveExperiment()) {
      result = experiment->UpgradeOnSave(&problem);
    }
  }
  app.ConnectIdleSink();
  // A scene configuration that was not written makes the project's save fail: the host must not
  // report it as saved. Its reason goes with the failure.
  if (FAILED(result)) {
    return kt::com::SetError(result, IVHProjectManagerEvents::kIid,
                             problem.empty() ? "The scene configuration was not saved." : problem);
  }
  return S_OK;
}

HRESULT VhCProjectManagerEventsSink::OnExperimentEvent(IUnknown* experiment, std::int32_t code) {
  if (experiment == nullptr) return E_POINTER;
  return kt::com::Boundary(IVHProjectManagerEvents::kIid,
                           [&] { return HandleExperimentEvent(experiment, code); });
}

HRESULT VhCProjectManagerEventsSink::HandleExperimentEvent(IUnknown* experiment,
                                                           std::int32_t code) {
  VhCScenoramaApp& app = GetScenoramaApp();
  // Unknown codes leave here, before the idle sink is touched.
  if (code != 0 && code != 1 && code != 2 && code != 3 && code != 4 && code != 8) return S_OK;
  // The simulation is stopped first, while the experiment, its scene documents and the data
  // routing still exist; the code 3 branch below takes them down.
  if (code == 3) {
    if (auto* controller = app.GetSimulationDataController()) controller->OnStopSimulation();
  }
  // The main loop stays away from a scene that is being built or torn down; it runs again on
  // every way out.
  struct IdleCycle {
    // A destructor does the reconnecting because the branches below return in many places and
    // Check can leave by an exception.
    explicit IdleCycle(VhCScenoramaApp& a) : app(a) { app.DisconnectIdleSink(); }
    ~IdleCycle() { app.ConnectIdleSink(); }
    VhCScenoramaApp& app;
  } idle_cycle(app);
  VhCExperimentRegistry* registry = GetExperimentRegistry();
  ComPtr<IVHExperiment> host_experiment = ComPtr<IUnknown>(experiment).As<IVHExperiment>();
  switch (code) {
    case 0: {
      if (registry == nullptr || !host_experiment) return S_OK;
      auto* made = new VhCExperiment(host_experiment.Get());
      // Registered before its creation data is read: if that raises, the registry already owns the
      // object and it is not leaked.
      registry->Add(made);
      made->SetOrigin(VhCExperiment::kCreated);
      made->ReadCreationInfo();
      return S_OK;
    }
    case 1: {
      if (registry == nullptr || !host_experiment) return S_OK;
      VhCExperiment* active = registry->GetActiveExperiment();
      // An experiment registered by event 0 or by an earlier activation is found by name and
      // reused; otherwise one is made for the host's experiment.
      if (active == nullptr) {
        active = new VhCExperiment(host_experiment.Get());
        registry->Add(active);
      }
      // Read now because Remove below deletes the experiment, and because Activate could change
      // the origin.
      const bool imported = active->GetOrigin() == VhCExperiment::kImported;
      const HRESULT activated = active->Activate();
      if (activated == S_OK) return S_OK;
      // A legacy import whose conversion failed (its files could not be copied) is the host's
      // to know, with its reason, so that it undoes the import; other activations that end
      // (a refused or forbidden conversion) only leave the registry.
      const std::string reason = FAILED(activated) ? kt::com::TakeErrorDescription() : "";
      // Deletes the experiment, so active must not be used from here on. The error text was taken
      // beforehand, since COM keeps it per thread and later calls could replace it.
      registry->Remove(active);
      // A failed import returns its error; a failed activation of any other origin returns S_OK,
      // and so does an import that ended with a success code such as S_FALSE.
      if (!imported || SUCCEEDED(activated)) return S_OK;
      return kt::com::SetError(activated, IVHProjectManagerEvents::kIid, reason);
    }
    case 3: {
      HRESULT result = S_OK;
      if (registry != nullptr) {
        ComPtr<IUnknown> reset = app.GetProjectResetService();
        ComPtr<IProjectResetService> service =
            reset ? reset.As<IProjectResetService>() : ComPtr<IProjectResetService>();
        if (service) {
          kt::com::Check(service->ResetProject(), IProjectResetService::kIid);
        } else {
          result = E_POINTER;  // reported, but the scene documents still close
        }
        registry->OnProjectClosing(experiment);
      }
      // Runs without a registry as well, so open scene documents do not outlive the project's
      // experiment.
      app.CloseSceneDocuments();
      return result;
    }
    case 8:
      // The experiment is looked up by object identity here, not by name, so it need not be the
      // active one. An unknown experiment changes nothing.
      if (registry != nullptr) registry->RemoveByHostExperiment(experiment);
      return S_OK;
    default:  // 2, 4: the active experiment stays as it is
      return S_OK;
  }
}

// The argument is ignored: whatever service changed, the host's notification service is looked up
// afresh and told.
HRESULT VhCProjectManagerEventsSink::OnServicesChanged(const VARIANT&) {
  return kt::com::Boundary(IVHProjectManagerEvents::kIid, [&] {
    // A service without the notification interface raises E_NOINTERFACE.
    return kt::host::GetHostService<IHostNotificationService>(
               kt::host::SID_HostNotificationService)
        ->Notify();
  });
}
