// The component's side of the host project: the registry of experiment objects (with the lookup
// of the active one), the holder of the host's project manager, and the sink of the project
// manager's events that creates, activates, saves and removes experiment objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kt/com/object.h"
#include "kt/com/ptr.h"
#include "kt/kernel/projects.h"

class VhCExperiment;

class VhCExperimentRegistry {
 public:
  VhCExperimentRegistry() = default;
  ~VhCExperimentRegistry();
  VhCExperimentRegistry(const VhCExperimentRegistry&) = delete;
  VhCExperimentRegistry& operator=(const VhCExperimentRegistry&) = delete;

  void Add(VhCExperiment* experiment);  // takes ownership
  // Removes every entry of the experiment and deletes it.
  void Remove(VhCExperiment* experiment);
  VhCExperiment* GetFirst() const;
  VhCExperiment* FindByHostExperiment(IUnknown* host_experiment) const;
  void RemoveByHostExperiment(IUnknown* host_experiment);
  // The experiment of the host's active experiment (see the registry rules in docs/shell.md).
  VhCExperiment* GetActiveExperiment() const;
  // The project closes: the routing is reset and the model forgets its changes.
  void OnProjectClosing(IUnknown* host_object);
  std::size_t GetCount() const { return m_experiments.size(); }

 private:
  std::vector<VhCExperiment*> m_experiments;
};

VhCExperimentRegistry* GetExperimentRegistry();
void CreateExperimentRegistry();
void DestroyExperimentRegistry();

class VhCProjectManagerAccess {
 public:
  // Walks the host's component collection for the project manager; true once it is held.
  bool Initialize(IUnknown* component_list);
  void Release();
  bool IsInitialized() const { return m_initialized; }
  // 0 suspends the project manager's change handling, 1 resumes it; the host's result.
  HRESULT EnableProjectUpdates(bool enable);
  kt::com::ComPtr<IVHProjectManager> GetProjectManager() const;
  kt::com::ComPtr<IVHProject> GetCurrentProject() const;
  kt::com::ComPtr<IVHExperiment> GetActiveExperiment() const;
  // Saves the current project; S_FALSE when there is none.
  HRESULT SaveCurrentProject() const;

 private:
  kt::com::ComPtr<IVHProjectManagerMain> m_manager;
  bool m_initialized = false;
};

VhCProjectManagerAccess* GetProjectManagerAccess();

// The project manager component in the host's component collection (walked by VT_I4 index);
// null when there is none.
kt::com::ComPtr<IUnknown> FindProjectManagerComponent(IUnknown* component_list);

class VhCProjectManagerEventsSink final
    : public kt::com::Object<VhCProjectManagerEventsSink, IVHProjectManagerEvents> {
 public:
  explicit VhCProjectManagerEventsSink(IUnknown* component_list);
  ~VhCProjectManagerEventsSink() override;
  // Subscribes to the project manager (ending an earlier subscription); the result.
  HRESULT Advise();
  HRESULT Unadvise();
  bool IsAdvised() const { return m_cookie != 0; }

  HRESULT OnManagerEvent(std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT OnProjectEvent(IUnknown* project, std::int32_t code) override;
  HRESULT OnProjectSaveEvent(IUnknown* project, std::int32_t code) override;
  HRESULT OnExperimentEvent(IUnknown* experiment, std::int32_t code) override;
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
  HRESULT OnServicesChanged(const VARIANT& unused) override;
  HRESULT OnExperimentRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnExperimentCopied(IUnknown*) override { return S_OK; }
  HRESULT OnProjectRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnReserved(std::int32_t) override { return S_OK; }

 private:
  kt::com::ComPtr<IUnknown> GetProjectManagerComponent();
  HRESULT HandleExperimentEvent(IUnknown* experiment, std::int32_t code);
  kt::com::ComPtr<IUnknown> m_componentList;
  kt::com::ComPtr<IUnknown> m_managerComponent;
  kt::com::ComPtr<IUnknown> m_source;
  std::uint32_t m_cookie = 0;
};
