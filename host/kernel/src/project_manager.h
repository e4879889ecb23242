// The project manager component of the stand-in host (private to the kernel).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kt/com/connection.h"
#include "kt/com/object.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/interfaces.h"
#include "kt/kernel/projects.h"

namespace kt::kernel {

class Project;
class Experiment;
class Item;

class ProjectManager final
    : public kt::com::Object<ProjectManager, IProjectManager, IVHProjectManagerComponent,
                             IVHProjectManagerMain, IVHProjectManager,
                             IConnectionPointContainer> {
 public:
  ProjectManager();
  ~ProjectManager() override;

  // IProjectManager
  HRESULT put_AutomationBusy(std::int32_t flag) override;
  HRESULT OpenProject(const BSTR& name, const BSTR& experiment, const BSTR& reserved) override;
  HRESULT get_CurrentProject(IWFProject** project) override;
  // IVHProjectManagerComponent
  HRESULT get_Name(BSTR* name) override;
  // IVHProjectManagerMain
  HRESULT put_SuspendChangeHandling(std::int32_t suspend) override;
  HRESULT get_CurrentProject(IVHProject** project) override;
  // IVHProjectManager
  HRESULT CreateItemDescription(IVHProjectItemDescription** description) override;
  HRESULT RegisterIcon(const BSTR& icon, std::int32_t* index) override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

  // Driving (ProjectManagerControl).
  HRESULT CreateProjectFolder(const std::string& folder);
  HRESULT OpenFolder(const std::string& folder);
  void CloseCurrent();
  HRESULT Save();
  HRESULT Activate(const std::string& name);
  HRESULT Remove(const std::string& name);
  HRESULT CreateExperiment(const std::string& name, bool with_wizard);
  HRESULT Import(const std::string& kxp_path);

  std::vector<ProjectState> known_;
  kt::com::ComPtr<Project> current_;
  std::int32_t busy_ = 0;
  bool suspended_ = false;
  std::vector<std::string> icons_;
  int wizard_runs_ = 0;
  // Why the last operation that failed failed (empty after one that worked).
  std::string problem_;
  // A save runs (the project folder is locked meanwhile).
  bool saving_ = false;

 private:
  // Records the problem (logged) and returns the result.
  HRESULT Fail(HRESULT result, const std::string& problem);
  // A component could not activate the experiment: the problem with its reason.
  HRESULT ActivationFailed(const Experiment& experiment, HRESULT result);
  HRESULT FireProject(std::int32_t code);
  HRESULT FireExperiment(Experiment* experiment, std::int32_t code);
  HRESULT RunWizard(std::int32_t kind);
  kt::com::ComPtr<Experiment> NewExperiment(const std::string& name, HRESULT* result);
  kt::com::ConnectionPoints points_;
};

// The process-wide manager (the host frame's).
ProjectManager* GetProjectManagerObject();
// The open project in the stub's terms (name, experiment names, active experiment).
std::optional<ProjectState> CurrentProjectState(ProjectManager* manager);

}  // namespace kt::kernel
