// The component's help for the host's experiments: wizard objects for a new experiment, the
// (empty) context menu of the experiment node and the execution of its commands. Embedded in
// the component object, whose reference count it shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/object.h"
#include "kt/kernel/projects.h"

// Notifications are accepted with S_OK and have no effect here; the overrides that do work are the
// ones without an inline body: GetContextMenu, ExecuteCommand and GetWizardObjects.
class VhCProjectExperimentSupport : public kt::com::Embedded<IVHProjectExperimentSupport> {
 public:
  // The owner is handed to Embedded, so this object has to live as a part of that owner and not
  // with a lifetime of its own.
  explicit VhCProjectExperimentSupport(IUnknown* owner)
      : kt::com::Embedded<IVHProjectExperimentSupport>(owner) {}
  virtual ~VhCProjectExperimentSupport() = default;

  HRESULT Initialize(IUnknown*) override { return S_OK; }
  // S_FALSE says no without being an error, so the answer lies in the exact code and not in
  // SUCCEEDED.
  HRESULT IsExperimentComponent(IUnknown*) override { return S_FALSE; }
  HRESULT OnExperimentCreated(IUnknown*) override { return S_OK; }
  HRESULT OnExperimentDeleted(IUnknown*) override { return S_OK; }
  HRESULT GetContextMenu(IUnknown* item, std::vector<std::string>* texts,
                         std::vector<std::int32_t>* command_ids, std::vector<std::int32_t>* flags,
                         std::int32_t* default_index) override;
  HRESULT ExecuteCommand(IUnknown* item, std::int32_t command_id) override;
  HRESULT OnItemAdded(IUnknown*) override { return S_OK; }
  HRESULT OnItemRemoved(IUnknown*) override { return S_OK; }
  HRESULT OnItemChanged(IUnknown*) override { return S_OK; }
  HRESULT OnItemOpened(IUnknown*) override { return S_OK; }
  HRESULT OnExperimentCopied(IUnknown*, IUnknown*) override { return S_OK; }
  HRESULT OnExperimentRenamed(IUnknown*) override { return S_OK; }
  HRESULT OnProjectOpened(IUnknown*) override { return S_OK; }
  HRESULT OnProjectClosed(IUnknown*) override { return S_OK; }
  HRESULT OnProjectSaved(IUnknown*) override { return S_OK; }
  HRESULT OnOptionsChanged() override { return S_OK; }
  HRESULT GetWizardObjects(std::int32_t kind, IUnknown** object_list, IUnknown** second) override;
  // No export is offered: the list is left as the caller passed it and S_FALSE is returned, so a
  // success code does not mean that formats were filled in.
  HRESULT GetExportFormats(std::vector<std::string>*) override { return S_FALSE; }
  HRESULT ExportExperiment(IUnknown*, const BSTR&) override { return S_FALSE; }
};
