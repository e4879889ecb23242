// The component's COM object: the automation interface IScenorama and the kernel's life-cycle
// interfaces, forwarded to the application object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/kernel/component_object.h"
#include "scenorama/shell/experiments/project_support.h"

struct IScenorama : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{E534E5CE-BDAA-4320-A9BF-F1BAA3907D24}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT ReloadScene() = 0;
  virtual HRESULT StartSimulation() = 0;
  virtual HRESULT StopSimulation() = 0;
  virtual HRESULT OpenProject(const BSTR& project_name, const BSTR& initial_experiment,
                              VARIANT_BOOL save_active) = 0;
  virtual HRESULT get_SimulationManagement(IUnknown** manager) = 0;
  virtual HRESULT get_SceneManagement(IUnknown** manager) = 0;
  virtual HRESULT get_VisualizationManagement(IUnknown** manager) = 0;
  virtual HRESULT get_SceneEditorInterface(IUnknown** editor) = 0;
};

class VHIScenoramaImpl final
    : public kt::kernel::ComponentObject<VHIScenoramaImpl, IScenorama, ISupportErrorInfo> {
 public:
  VHIScenoramaImpl();

  // IScenorama
  HRESULT get_Name(BSTR* name) override;
  HRESULT ReloadScene() override;
  HRESULT StartSimulation() override;
  HRESULT StopSimulation() override;
  HRESULT OpenProject(const BSTR& project_name, const BSTR& initial_experiment,
                      VARIANT_BOOL save_active) override;
  HRESULT get_SimulationManagement(IUnknown** manager) override;
  HRESULT get_SceneManagement(IUnknown** manager) override;
  HRESULT get_VisualizationManagement(IUnknown** manager) override;
  HRESULT get_SceneEditorInterface(IUnknown** editor) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // The life-cycle steps are forwarded to the application object (kt::kernel::ComponentObject);
  // a failed one is logged.
  static HRESULT LifeCycleAnswer(const char* step, HRESULT hr);

  static const kt::com::DispatchTable<VHIScenoramaImpl>& DispatchMembers();
  // The embedded project experiment support.
  HRESULT QueryOtherInterface(const IID& iid, void** out) override;

 private:
  VhCProjectExperimentSupport m_experimentSupport{GetUnknown()};
  std::int32_t m_reserved = 0;
};

// The class map of the component (the component object and the idle sink) and its exports'
// bodies; the component library's DllGetClassObject and DllCanUnloadNow call these.
HRESULT ScenoramaGetClassObject(const CLSID& clsid, const IID& iid, void** object);
HRESULT ScenoramaCanUnloadNow();
// Registers the component's classes in the process's class registry (for programs and tests
// that link the component's code directly).
void RegisterScenoramaClassesInProcess();

// A class of another part of the component (a library linked into the component library, which
// adds it when the library is loaded): served by ScenoramaGetClassObject, counted by
// ScenoramaCanUnloadNow through `live_count`, and registered by RegisterScenoramaClassesInProcess.
struct VhTScenoramaPartClass {
  CLSID clsid;
  kt::com::Creator creator = nullptr;
  std::uint32_t (*live_count)() = nullptr;
  std::vector<std::string> prog_ids;
};
// Adds the class (a class id added again replaces the earlier entry). A class registered in
// process already is registered again with the new entry.
void AddScenoramaPartClass(VhTScenoramaPartClass entry);
// True when a part has added a class with a creator under this id.
bool HasScenoramaPartClass(const CLSID& clsid);
// Takes the class out again (and out of the in-process registration).
void RemoveScenoramaPartClass(const CLSID& clsid);

// The module: its lock count (the ATL module's Lock/Unlock).
class VhCScenoramaModule {
 public:
  static VhCScenoramaModule& Instance();
  std::int32_t Lock() { return ++m_locks; }
  std::int32_t Unlock() { return --m_locks; }
  std::int32_t GetLockCount() const { return m_locks; }

 private:
  std::atomic<std::int32_t> m_locks{0};
};
