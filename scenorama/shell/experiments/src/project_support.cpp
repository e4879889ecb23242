/*
 * Answers the host's project tree and wizard on behalf of experiments. Commands chosen on an item
 * are passed on to the application by number. For the wizard it creates a list object and an
 * options object, and for some kinds it also places a fresh experiment info object in both the
 * list and the application's holder, where GetApplicationExperimentInfo later finds it.
 */
#include "scenorama/shell/experiments/project_support.h"

#include "kt/com/error.h"
#include "kt/ui/types.h"
#include "scenorama/shell/app.h"
#include "scenorama/shell/experiments/experiment_info.h"

using kt::com::ComPtr;

HRESULT VhCProjectExperimentSupport::GetContextMenu(IUnknown* item, std::vector<std::string>* texts,
                                                    std::vector<std::int32_t>* command_ids,
                                                    std::vector<std::int32_t>* flags,
                                                    std::int32_t* default_index) {
  if (item == nullptr || texts == nullptr || command_ids == nullptr || flags == nullptr ||
      default_index == nullptr) {
    return E_POINTER;
  }
  // Adds no entries of its own: the three lists come back empty, and S_FALSE tells this apart from
  // a failure.
  texts->clear();
  command_ids->clear();
  flags->clear();
  *default_index = 0;
  return S_FALSE;
}

HRESULT VhCProjectExperimentSupport::ExecuteCommand(IUnknown* item, std::int32_t command_id) {
  try {
    std::string name;
    // An item that offers both interfaces is treated as a project item. A name that cannot be read
    // ends in E_FAIL before the command is sent.
    ComPtr<IVHProjectItem> project_item = ComPtr<IUnknown>(item).As<IVHProjectItem>();
    ComPtr<IVHExperiment> experiment = ComPtr<IUnknown>(item).As<IVHExperiment>();
    if (project_item) {
      kt::com::Check(project_item->get_Name(&name), IVHProjectItem::kIid);
    } else if (experiment) {
      kt::com::Check(experiment->get_Name(&name), IVHExperiment::kIid);
    }
    GetScenoramaApp().OnCmdMsg(static_cast<std::uint32_t>(command_id), 0, nullptr, nullptr);
    return S_OK;
  } catch (const kt::com::ComError&) {
    return E_FAIL;
  }
}

namespace {
// A host object: created as IUnknown, run, then asked for the interface.
HRESULT CreateHostObject(const CLSID& clsid, const IID& iid, ComPtr<IUnknown>* out) {
  ComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid());
  if (FAILED(hr)) return hr;
  // OleRun brings the object into its running state before it is asked for its working interface.
  hr = OleRun(unknown.Get());
  if (FAILED(hr)) return hr;
  return unknown.QueryInterface(iid, out->PutVoid());
}
}  // namespace

HRESULT VhCProjectExperimentSupport::GetWizardObjects(std::int32_t kind, IUnknown** object_list,
                                                      IUnknown** second) {
  if (object_list == nullptr || second == nullptr) return E_POINTER;
  *object_list = nullptr;
  *second = nullptr;
  // Both objects stay in local pointers until the end, so an early return releases them and leaves
  // the caller's two outputs null.
  ComPtr<IUnknown> list, options;
  HRESULT hr = CreateHostObject(kt::kernel::CLSID_VHObjectList, IVHObjectList::kIid, &list);
  if (FAILED(hr)) return hr;
  hr = CreateHostObject(kt::kernel::CLSID_VHWizardOptions, IVHWizardOptions::kIid, &options);
  if (FAILED(hr)) return hr;
  // Other kinds receive the list and the options just as they were created.
  if (kind == 0 || kind == 1 || kind == 11) {
    try {
      // The list and the holder share this one object, so changes made through the list are
      // visible to later readers of the holder. An info object held from an earlier call is
      // replaced.
      auto info = VhCExperimentInfo::Create();
      *GetScenoramaApp().GetExperimentInfoHolder() = ComPtr<IUnknown>(info->GetUnknown());
      kt::com::Check(list.As<IVHObjectList>()->Add(info->GetUnknown()), IVHObjectList::kIid);
      kt::com::Check(options.As<IVHWizardOptions>()->put_PageHeight(800), IVHWizardOptions::kIid);
    } catch (const kt::com::ComError&) {
      return E_FAIL;
    }
  }
  *object_list = list.Detach();
  *second = options.Detach();
  return S_OK;
}
