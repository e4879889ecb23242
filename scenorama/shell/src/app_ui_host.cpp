// The application as the component's windows reach it (scenorama/ui/ui_host_port.h).
#include <string>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/ui/com_wizard.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/document.h"
#include "scenorama/shell/experiments/experiment_info.h"
#include "scenorama/ui/ui_host_port.h"

namespace {

constexpr const char* kLogCategory = "views";

// Holds no state: the methods ask the application again on each call, so a single instance can
// serve all callers and has no cached frame or document to go stale.
class AppUiHost final : public scenorama::ui::UiHostPort {
 public:
  // Finds the documents through the template registered for ".xml". Without a document manager,
  // that file type or its template the list is empty, and documents of another class are dropped
  // by the cast. The returned raw pointers do not keep a document alive.
  std::vector<VhCScenoramaDocument*> GetSceneDocuments() override {
    kt::kernel::VHCDocumentManager* manager = GetScenoramaApp().GetDocumentManager();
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
  kt::ui::FrameWindow* GetActiveChildFrame() override {
    return GetScenoramaApp().GetActiveChildFrame();
  }
  bool IsSceneEditingActive() override { return GetScenoramaApp().IsSceneEditingActive(); }
  void UpdateRunningTrackSelectionState() override {
    GetScenoramaApp().UpdateRunningTrackSelectionState();
  }
  kt::com::ComPtr<IUnknown> GetKeyboardContext() override {
    return GetScenoramaApp().GetKeyboardContext();
  }
  kt::kernel::VHCComponentBaseApp* GetKernelApp() override { return &GetScenoramaApp(); }
  // All or nothing: if there is no info object, or if either property cannot be read, the caller
  // gets nullopt and not a half-filled struct.
  std::optional<scenorama::scene::ExperimentInfo> GetExperimentInfo() override {
    kt::com::ComPtr<_ExperimentInfo> info = GetApplicationExperimentInfo();
    if (!info) return std::nullopt;
    std::int32_t generate = 0;
    std::string movables;
    if (FAILED(info->get_GenerateDefaultObservers(&generate)) ||
        FAILED(info->get_MovablesList(&movables))) {
      return std::nullopt;
    }
    return scenorama::scene::ExperimentInfo{generate != 0, movables};
  }
  // Runs modally and reports through the callback, which is called before DoModal's caller returns
  // and only when the user chose Finish. A COM error on the way, one from the callback included,
  // is logged and not passed on.
  void RunDefaultObserverWizard(const std::function<void()>& finished) override {
    kt::com::ComPtr<IUnknown>* holder = GetScenoramaApp().GetExperimentInfoHolder();
    kt::com::ComPtr<_ExperimentInfo> info;
    try {
      kt::ui::VHCCOMPropSheetWizard wizard;
      wizard.SetWizardMode(kt::ui::VHCCOMPropSheetWizard::kOperationWizard);
      // An object already in the holder is used again. A new one goes into the holder only once it
      // is known to offer _ExperimentInfo, so a failed query leaves the holder empty.
      if (!*holder) {
        auto created = VhCExperimentInfo::Create();
        kt::com::ComPtr<IUnknown> unknown(created->GetUnknown());
        if (!unknown.As<_ExperimentInfo>()) kt::com::Raise(E_NOINTERFACE, _ExperimentInfo::kIid);
        *holder = unknown;
      }
      info = holder->As<_ExperimentInfo>();
      if (!info) kt::com::Raise(E_NOINTERFACE, _ExperimentInfo::kIid, "no experiment info");
      kt::com::Check(info->put_CreateDefaultObservers(1), _ExperimentInfo::kIid);
      wizard.AddPropertyObject(info.Get());
      // The callback runs while CreateDefaultObservers is still 1; the reset below comes after it.
      if (wizard.DoModal() == kt::ui::ID_WIZFINISH && finished) finished();
    } catch (const kt::com::ComError& error) {
      kt::Log(kt::LogLevel::kWarning, kLogCategory,
              std::string("creating the default observers failed: ") + error.what());
    }
    // On every path: the flag goes back and the holder lets the object go.
    if (info) info->put_CreateDefaultObservers(0);
    holder->Reset();
  }
};

}  // namespace

namespace scenorama::shell {
void InstallApplicationUiHost() {
  // Static because SetUiHost is given only the address, which must stay valid after this function
  // returns.
  static AppUiHost host;
  scenorama::ui::SetUiHost(&host);
}
}  // namespace scenorama::shell
