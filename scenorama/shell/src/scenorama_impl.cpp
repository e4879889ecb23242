/*
 * Implements the Scenorama automation object with its name-based dispatch table, and the functions
 * that hand out, register and count the component's classes. Calls go to the one application
 * object, which is initialised by whichever comes first: the object's constructor, the
 * class-object function or the in-process registration. Failures of project and manager calls
 * reach the caller as HRESULTs, mostly with error info. A list of part classes that can change at
 * run time is searched before the fixed class table and also decides whether the scene editor
 * counts as present.
 */
#include "scenorama/shell/scenorama_impl.h"

#include <functional>
#include "scenorama/shell/experiments/configure_page.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/shell/experiments/legacy_import.h"
#include "scenorama/render/fullscreen_config.h"
#include "scenorama/shell/visualization_settings.h"

#include "kt/base/log.h"
#include "kt/com/dispatch.h"
#include "kt/com/registry.h"
#include "kt/host/scene_editor.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/idle_sink.h"
#include "scenorama/shell/ports.h"

using kt::com::ComPtr;

namespace {

// The component's boundary: host errors in a life-cycle step are reported here and answered
// with their HRESULT.
HRESULT Reported(const char* step, HRESULT hr) {
  if (FAILED(hr)) {
    kt::Logf(kt::LogLevel::kWarning, "Scenorama", "%s answered 0x%08x", step,
             static_cast<unsigned>(hr));
  }
  return hr;
}

bool g_initialized = false;

void EnsureInitialized() {
  if (g_initialized) return;
  // Set before InitInstance runs, so that a component object created during initialisation finds
  // the flag set and does not start it a second time.
  g_initialized = true;
  GetScenoramaApp().InitInstance();
}

}  // namespace

VHIScenoramaImpl::VHIScenoramaImpl() : ComponentObject(&GetScenoramaApp()) { EnsureInitialized(); }

HRESULT VHIScenoramaImpl::QueryOtherInterface(const IID& iid, void** out) {
  // The experiment support is implemented by a member, not by this class, so the member's own
  // QueryInterface fills the pointer.
  if (iid == IVHProjectExperimentSupport::kIid) {
    return m_experimentSupport.QueryInterface(iid, out);
  }
  return E_NOINTERFACE;
}

HRESULT VHIScenoramaImpl::get_Name(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  *name = GetScenoramaApp().GetName();
  if (name->empty()) *name = "Scenorama";
  return S_OK;
}

HRESULT VHIScenoramaImpl::ReloadScene() {
  VhCScenoramaApp& app = GetScenoramaApp();
  // S_FALSE is a success code: a caller that tests with SUCCEEDED sees no error when there is
  // simply no scene to reload.
  if (!app.IsSceneLoaded()) return S_FALSE;
  return kt::com::Boundary(IScenorama::kIid, [&] {
    app.ReloadScene();
    return S_OK;
  });
}

HRESULT VHIScenoramaImpl::StartSimulation() {
  auto* controller = GetScenoramaApp().GetSimulationDataController();
  // Handled like the missing scene in ReloadScene: nothing to start is no error.
  if (controller == nullptr) return S_FALSE;
  return kt::com::Boundary(IScenorama::kIid, [&] {
    controller->StartSimulation();
    return S_OK;
  });
}

HRESULT VHIScenoramaImpl::StopSimulation() {
  auto* controller = GetScenoramaApp().GetSimulationDataController();
  if (controller == nullptr) return S_FALSE;
  return kt::com::Boundary(IScenorama::kIid, [&] {
    controller->StopSimulation();
    return S_OK;
  });
}

// Saves the current project if asked, closes it, opens the named one and then checks what is
// really current. Check throws on a failing HRESULT and the catch at the end turns that back into
// a return value. A failing Save therefore leaves the old project open, because Close is not
// reached.
HRESULT VHIScenoramaImpl::OpenProject(const BSTR& project_name, const BSTR& initial_experiment,
                                      VARIANT_BOOL save_active) {
  ComPtr<IProjectManager> manager = GetScenoramaApp().GetProjectManager();
  if (!manager) {
    return kt::com::SetError(E_FAIL, IScenorama::kIid, "Project is not available.");
  }
  // The busy flag is set around the whole operation and cleared on every path.
  struct BusyFlag {
    explicit BusyFlag(IProjectManager* m) : manager(m) {
      // A manager that throws on the flag must not prevent the project from being opened; the
      // returned HRESULT is ignored for the same reason.
      try {
        manager->put_AutomationBusy(1);
      } catch (...) {
      }
    }
    ~BusyFlag() {
      // Destructors are noexcept by default, so an exception leaving this one would end the
      // process.
      try {
        manager->put_AutomationBusy(0);
      } catch (...) {
      }
    }
    // Borrowed: the ComPtr in the enclosing function is declared before the flag and so outlives
    // it.
    IProjectManager* manager;
  } busy(manager.Get());
  try {
    ComPtr<IWFProject> current;
    manager->get_CurrentProject(current.Put());
    if (save_active != VARIANT_FALSE && current) {
      kt::com::Check(current->Save(), IWFProject::kIid);
    }
    // Asked for again after the save, so that Close goes to whatever is current now. With no
    // project open, both the save and the close are skipped.
    manager->get_CurrentProject(current.Put());
    if (current) kt::com::Check(current->Close(), IWFProject::kIid);
    const HRESULT opened = manager->OpenProject(project_name, initial_experiment, "");
    // The previous project is already closed at this point and is not reopened. The caller gets
    // the manager's own code; the text travels in the error info.
    if (FAILED(opened)) {
      kt::com::SetError(opened, IScenorama::kIid, "Project is not available.");
      return opened;
    }
    ComPtr<IWFProject> project;
    manager->get_CurrentProject(project.Put());
    // A success code alone does not prove that a project was loaded, so the manager must also be
    // able to name a current one.
    if (!project) {
      return kt::com::SetError(
          DISP_E_EXCEPTION, IScenorama::kIid,
          "It was not possible to load the project. Do you maybe have a spelling mistake?");
    }
    // A success code other than S_OK, such as S_FALSE, leaves open whether an experiment is
    // active. If the project names an active one, the code is passed on unchanged and the project
    // stays open; if it names none, the project is closed again and the call fails.
    if (opened != S_OK) {
      std::string experiment;
      if (project->get_ActiveExperiment(&experiment) != S_OK || experiment.empty()) {
        project->Close();
        return kt::com::SetError(DISP_E_EXCEPTION, IScenorama::kIid,
                                 "It was not possible to activate the experiment. Project was "
                                 "closed.");
      }
    }
    return opened;
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "Scenorama", std::string("OpenProject: ") + error.what());
    return error.Error();
  }
}

// The automation managers and the scene editor belong to the automation and scene-editing part
// of the component (installed through the shell's ports); while a part is not there, a valid out
// pointer is answered with E_NOTIMPL and error info that names what is missing (a null out
// pointer stays E_POINTER).
namespace {
HRESULT NotBuilt(IUnknown** out, const char* what) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return kt::com::SetError(E_NOTIMPL, IScenorama::kIid,
                           std::string(what) + " is not available in this build of Scenorama.");
}
// A new manager from the automation part's factory: E_POINTER for a null out-parameter or a
// failed creation.
HRESULT NewManager(const std::function<HRESULT(IUnknown**)>& factory, IUnknown** manager,
                   const char* what) {
  if (manager == nullptr) return E_POINTER;
  *manager = nullptr;
  // An empty function means that no factory is installed; calling it would throw, so the answer is
  // E_NOTIMPL with the manager's name instead.
  if (!factory) return NotBuilt(manager, what);
  const HRESULT hr = kt::com::Boundary(IScenorama::kIid, [&] { return factory(manager); });
  if (FAILED(hr) || *manager == nullptr) {
    // A factory can fail and still leave a pointer behind. That reference is released here so it
    // does not leak, and the caller sees null with E_POINTER, whatever code the factory gave.
    if (*manager != nullptr) (*manager)->Release();
    *manager = nullptr;
    return E_POINTER;
  }
  return S_OK;
}
}  // namespace

HRESULT VHIScenoramaImpl::get_SimulationManagement(IUnknown** manager) {
  return NewManager(scenorama::shell::GetAutomationManagerFactories().simulation, manager,
                    "The simulation manager (IKtSimulationManager)");
}
HRESULT VHIScenoramaImpl::get_SceneManagement(IUnknown** manager) {
  return NewManager(scenorama::shell::GetAutomationManagerFactories().scene, manager,
                    "The scene manager (IKtSceneManager)");
}
HRESULT VHIScenoramaImpl::get_VisualizationManagement(IUnknown** manager) {
  return NewManager(scenorama::shell::GetAutomationManagerFactories().visualization, manager,
                    "The visualisation manager (IKtVisualizationManager)");
}
HRESULT VHIScenoramaImpl::get_SceneEditorInterface(IUnknown** editor) {
  // Presence is judged by the part class list: without an entry that has a creator for this CLSID
  // the answer comes from NotBuilt, which does its own null check on the out pointer.
  if (!HasScenoramaPartClass(kt::host::CLSID_Visualization_SceneEditor)) {
    return NotBuilt(editor, "The scene editor service (IVisualization_SceneEditor)");
  }
  if (editor == nullptr) return E_POINTER;
  *editor = nullptr;
  return kt::com::Boundary(IScenorama::kIid, [&] {
    // Detach gives up the reference without releasing it, so the caller owns it from here on. If
    // fetching the service throws, the out pointer is already null.
    kt::com::ComPtr<IUnknown> service = GetScenoramaApp().GetSceneEditorService();
    *editor = service.Detach();
    return S_OK;
  });
}

HRESULT VHIScenoramaImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  // Matches the SetError calls in this file, which all name IScenorama as the source interface.
  return iid == IScenorama::kIid ? S_OK : S_FALSE;
}

HRESULT VHIScenoramaImpl::LifeCycleAnswer(const char* step, HRESULT hr) {
  return Reported(step, hr);
}

namespace {
// A manager property as scripts see it: the manager's IDispatch, so that calls go on by name.
HRESULT ManagerProperty(VHIScenoramaImpl& self, HRESULT (VHIScenoramaImpl::*getter)(IUnknown**),
                        kt::com::Variant* result) {
  IUnknown* manager = nullptr;
  const HRESULT hr = (self.*getter)(&manager);
  if (manager != nullptr) {
    ComPtr<IDispatch> dispatch;
    // A manager without IDispatch goes out as a plain IUnknown. When the getter fails it leaves
    // the pointer null, so the result stays untouched and only the HRESULT tells of the error.
    if (SUCCEEDED(manager->QueryInterface(IDispatch::kIid, dispatch.PutVoid()))) {
      *result = kt::com::Variant(dispatch.Get());
    } else {
      *result = kt::com::Variant(manager);
    }
    manager->Release();
  }
  return hr;
}
}  // namespace

const kt::com::DispatchTable<VHIScenoramaImpl>& VHIScenoramaImpl::DispatchMembers() {
  // Built on first use and shared by all instances, which is why each entry takes the object as an
  // argument. The numbers are dispatch ids, which clients may keep instead of the names, so
  // existing ones must not change.
  static const auto table =
      kt::com::DispatchTable<VHIScenoramaImpl>()
          .Property("Name", 1,
                    [](VHIScenoramaImpl& self, kt::com::Variant* result) {
                      std::string name;
                      const HRESULT hr = self.get_Name(&name);
                      if (SUCCEEDED(hr)) *result = kt::com::Variant(name);
                      return hr;
                    })
          .Method("ReloadScene", 2,
                  [](VHIScenoramaImpl& self, const kt::com::DispatchArgs&, kt::com::Variant*) {
                    return self.ReloadScene();
                  })
          .Method("StartSimulation", 3,
                  [](VHIScenoramaImpl& self, const kt::com::DispatchArgs&, kt::com::Variant*) {
                    return self.StartSimulation();
                  })
          .Method("StopSimulation", 4,
                  [](VHIScenoramaImpl& self, const kt::com::DispatchArgs&, kt::com::Variant*) {
                    return self.StopSimulation();
                  })
          .Method("OpenProject", 5,
                  [](VHIScenoramaImpl& self, const kt::com::DispatchArgs& args, kt::com::Variant*) {
                    // ProjectName, optional InitialExperiment (""),
                    // optional SaveActive (true).
                    if (args.empty()) return DISP_E_PARAMNOTOPTIONAL;
                    const std::string name = args[0].ToString();
                    const std::string experiment =
                        args.size() > 1 ? args[1].ToString() : std::string();
                    // A missing third argument means save. A given one counts as true if either
                    // its boolean or its integer reading does, so a script may pass 1 as well as
                    // True.
                    const bool save =
                        args.size() > 2 ? args[2].AsBool() || args[2].ToInt32() != 0 : true;
                    return self.OpenProject(name, experiment, save ? VARIANT_TRUE : VARIANT_FALSE);
                  })
          .Property("SimulationManagement", 6,
                    [](VHIScenoramaImpl& self, kt::com::Variant* result) {
                      return ManagerProperty(self, &VHIScenoramaImpl::get_SimulationManagement,
                                             result);
                    })
          .Property("SceneManagement", 7,
                    [](VHIScenoramaImpl& self, kt::com::Variant* result) {
                      return ManagerProperty(self, &VHIScenoramaImpl::get_SceneManagement, result);
                    })
          .Property("VisualizationManagement", 8,
                    [](VHIScenoramaImpl& self, kt::com::Variant* result) {
                      return ManagerProperty(self, &VHIScenoramaImpl::get_VisualizationManagement,
                                             result);
                    });
  return table;
}

// ---- Module
// ------------------------------------------------------------------------------------------

VhCScenoramaModule& VhCScenoramaModule::Instance() {
  // Allocated once and never deleted, so it stays usable for code that runs during process
  // shutdown.
  static VhCScenoramaModule* module = new VhCScenoramaModule;
  return *module;
}

namespace {

// A function-local static is constructed on first use, so a part can be added from another file's
// static initialiser whatever the initialisation order.
std::vector<VhTScenoramaPartClass>& PartClasses() {
  static std::vector<VhTScenoramaPartClass> classes;
  return classes;
}

// Set once the classes are in the in-process registry. Before that, adding or removing a part
// changes only the list, which the registration reads later; afterwards each change must also be
// made in the registry.
bool g_registeredInProcess = false;

}  // namespace

void AddScenoramaPartClass(VhTScenoramaPartClass entry) {
  std::vector<VhTScenoramaPartClass>& classes = PartClasses();
  // Keeps each CLSID in the list at most once: a second entry for the same class replaces the
  // first.
  std::erase_if(classes, [&](const VhTScenoramaPartClass& c) { return c.clsid == entry.clsid; });
  // Has to come before the move below, which takes the entry's contents. An entry without a
  // creator is kept in the list but not registered.
  if (g_registeredInProcess && entry.creator != nullptr) {
    kt::com::ClassRegistry::Instance().RegisterCreator(entry.clsid, entry.creator, entry.prog_ids);
  }
  classes.push_back(std::move(entry));
}

bool HasScenoramaPartClass(const CLSID& clsid) {
  for (const VhTScenoramaPartClass& part : PartClasses()) {
    // An entry without a creator does not count, in line with ScenoramaGetClassObject, which skips
    // it.
    if (part.clsid == clsid && part.creator != nullptr) return true;
  }
  return false;
}

void RemoveScenoramaPartClass(const CLSID& clsid) {
  // From here on the part's live count is no longer asked by ScenoramaCanUnloadNow.
  std::erase_if(PartClasses(), [&](const VhTScenoramaPartClass& c) { return c.clsid == clsid; });
  if (g_registeredInProcess) kt::com::ClassRegistry::Instance().RevokeClass(clsid);
}

HRESULT ScenoramaGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  EnsureInitialized();
  // One lock serves the part factories and the fixed table; it is static because factories keep
  // its address beyond this call.
  static kt::com::ModuleLock lock;
  for (const VhTScenoramaPartClass& part : PartClasses()) {
    // Parts are searched first, so a part with the CLSID of a built-in class takes its place. An
    // entry without a creator is passed over and the built-in class is used.
    if (part.clsid != clsid || part.creator == nullptr) continue;
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The local pointer drops its reference on return; the one that QueryInterface adds belongs to
    // the caller. If the interface is refused, the factory goes away with the local pointer.
    kt::com::ComPtr<kt::com::ClassFactory> factory = kt::com::ClassFactory::Create(part.creator, &lock);
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
  }
  // Lists the same nine classes as RegisterScenoramaClassesInProcess; a new class has to be added
  // in both places to be reachable both ways.
  static const kt::com::ModuleClasses classes(
      {{CLSID_Scenorama, &VHIScenoramaImpl::Instantiate},
       {CLSID_OnIdleSink, &VhCOnIdleSink::Instantiate},
       {CLSID_VisualizationPPGSettings, &VhCVisualizationPPGSettings::Instantiate},
       {CLSID_VisualizationPPG, &CreateVisualizationPage},
       {CLSID_RendererPropPage, &CreateRendererPage},
       {CLSID_FullscreenConfigPPG, &CreateFullscreenConfigPage},
       {CLSID_ExperimentInfo, &VhCExperimentInfo::Instantiate},
       {CLSID_ConfigureExperimentDlg, &CreateConfigureExperimentPage},
       {CLSID_LegacyFileImportEvents, &VhCLegacyFileImportEvents::Instantiate}},
      &lock);
  return classes.GetClassObject(clsid, iid, object);
}

HRESULT ScenoramaCanUnloadNow() {
  for (const VhTScenoramaPartClass& part : PartClasses()) {
    // The live count is optional: a part without one does not keep the component loaded, while a
    // single live object of a part that has one is enough for S_FALSE.
    if (part.live_count != nullptr && part.live_count() != 0) return S_FALSE;
  }
  return VHIScenoramaImpl::LiveCount() == 0 && VhCOnIdleSink::LiveCount() == 0 &&
                 VhCScenoramaModule::Instance().GetLockCount() == 0
             ? S_OK
             : S_FALSE;
}

void RegisterScenoramaClassesInProcess() {
  EnsureInitialized();
  auto& registry = kt::com::ClassRegistry::Instance();
  registry.RegisterClass<VHIScenoramaImpl>(CLSID_Scenorama,
                                           {"Varnholt.Scenorama.1", "Varnholt.Scenorama"});
  registry.RegisterClass<VhCOnIdleSink>(CLSID_OnIdleSink, {"Scenorama.OnIdleSink"});
  registry.RegisterClass<VhCVisualizationPPGSettings>(CLSID_VisualizationPPGSettings,
                                                      {"Scenorama.VisualizationPPGSettings"});
  // The pages are registered without program ids, so they can be created only by CLSID.
  registry.RegisterCreator(CLSID_VisualizationPPG, &CreateVisualizationPage, {});
  registry.RegisterCreator(CLSID_RendererPropPage, &CreateRendererPage, {});
  registry.RegisterCreator(CLSID_FullscreenConfigPPG, &CreateFullscreenConfigPage, {});
  registry.RegisterClass<VhCExperimentInfo>(CLSID_ExperimentInfo, {"Scenorama.ExperimentInfo"});
  registry.RegisterCreator(CLSID_ConfigureExperimentDlg, &CreateConfigureExperimentPage, {});
  registry.RegisterClass<VhCLegacyFileImportEvents>(CLSID_LegacyFileImportEvents, {});
  // Covers the parts added before this call; later ones are registered by AddScenoramaPartClass
  // itself, once the flag below is set.
  for (const VhTScenoramaPartClass& part : PartClasses()) {
    if (part.creator != nullptr) registry.RegisterCreator(part.clsid, part.creator, part.prog_ids);
  }
  g_registeredInProcess = true;
}
