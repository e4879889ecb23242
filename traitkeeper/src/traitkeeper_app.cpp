/*
 * Holds the host's attribute model for the component and ties it into the host: creates it,
 * connects it to the main frame, registers it as a service and undoes both on shutdown. The steps
 * share attribute_model_, so CreateAttributeModel has to run before ConnectToOtherComponents,
 * which otherwise registers nothing. RemoveComponentConnections needs the model still held, so
 * ReleaseAttributeModel belongs after it. COM errors raised inside these steps are caught here and
 * do not reach the caller.
 */
#include "traitkeeper_app.h"

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/host/interfaces.h"
#include "traitkeeper/traitkeeper.h"

namespace {

constexpr const char* kLogCategory = "Traitkeeper";

// The component's string table.
std::string LoadComponentString(int id) {
  switch (id) {
    case 100:
    case 101:
      return "Traitkeeper";
    default:
      return {};
  }
}

// Creates an object as the host's classes are created: any server context, as IUnknown, put
// into its running state, then queried.
template <typename I>
HRESULT CreateRunning(const CLSID& clsid, kt::com::ComPtr<I>* out) {
  // Cleared first, so a failure in creating or running the object leaves the caller with a null
  // pointer.
  out->Reset();
  kt::com::ComPtr<IUnknown> unknown;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid());
  if (FAILED(hr)) return hr;
  hr = OleRun(unknown.Get());
  if (FAILED(hr)) return hr;
  return unknown.As(out);
}

}  // namespace

// Created on the first call and held by a plain pointer, so no destructor runs for it at program
// exit.
VHCTraitkeeperApp& VHCTraitkeeperApp::Instance() {
  static VHCTraitkeeperApp* const app = new VHCTraitkeeperApp();
  return *app;
}

const std::string& VHCTraitkeeperApp::GetComponentName() {
  if (name_.empty()) name_ = LoadComponentString(101);
  return name_;
}

// The old model is released before the new one is created, so after a failure no model is held.
// The member is set only once creation has fully succeeded.
HRESULT VHCTraitkeeperApp::CreateAttributeModel() {
  ReleaseAttributeModel();
  kt::com::ComPtr<IAttributeModel> model;
  const HRESULT hr = CreateRunning(traitkeeper::kClsidAttributeModel, &model);
  if (FAILED(hr)) {
    kt::Logf(kt::LogLevel::kError, kLogCategory, "the attribute model cannot be created: 0x%08X",
             static_cast<unsigned>(hr));
    return hr;
  }
  attribute_model_ = std::move(model);
  return S_OK;
}

void VHCTraitkeeperApp::ReleaseAttributeModel() {
  try {
    attribute_model_.Reset();
  } catch (const kt::com::ComError&) {
  }
}

// S_FALSE means that no path is given, either because the second argument is not a string or
// because the resources did not initialize; *path is then left untouched.
HRESULT VHCTraitkeeperApp::GetResourcePath(const VARIANT& /*first*/, const VARIANT& second,
                                           std::string* path) {
  if (path == nullptr) return E_POINTER;
  if (second.Type() != VT_BSTR) return S_FALSE;
  const std::string name = second.AsBstr();
  if (!InitializeResources(name)) return S_FALSE;
  *path = GetResourceLocation(name);
  return S_OK;
}

HRESULT VHCTraitkeeperApp::ConnectToOtherComponents() {
  HRESULT result = S_OK;
  try {
    kt::com::ComPtr<IUnknown> frame;
    if (kt::com::ComPtr<IUnknown> host = GetFrameItf()) {
      const HRESULT hr = host->QueryInterface(traitkeeper::kIidHostMainFrame, frame.PutVoid());
      // A host without the main-frame interface is tolerated: frame stays null and the model is
      // connected with null. Other failures raise and end the whole step.
      if (FAILED(hr) && hr != E_NOINTERFACE) kt::com::Check(hr, traitkeeper::kIidHostMainFrame);
    }
    if (attribute_model_) {
      auto connection = attribute_model_.As<IAttributeModelConnection>();
      if (!connection) kt::com::Raise(E_NOINTERFACE, IAttributeModelConnection::kIid);
      result = connection.Call(&IAttributeModelConnection::Connect, frame.Get());
    }
    kt::com::ComPtr<IServiceRegistry> registry;
    result = CreateRunning(kt::host::CLSID_ServiceRegistry, &registry);
    // Without a model, the result only tells whether the registry could be created.
    if (SUCCEEDED(result) && attribute_model_) {
      result = registry.Call(&IServiceRegistry::RegisterService, attribute_model_.Get(),
                             traitkeeper::kAttributeModelServiceId);
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kError, kLogCategory, error.what());
    result = error.Error();
  } catch (...) {
    result = E_FAIL;
  }
  return result;
}

// Reports S_OK whatever happens, so shutdown goes on. A missing model raises E_POINTER, which
// skips the rest and ends as a debug message.
HRESULT VHCTraitkeeperApp::RemoveComponentConnections() {
  try {
    if (!attribute_model_) kt::com::Raise(E_POINTER, IAttributeModel::kIid);
    auto connection = attribute_model_.As<IAttributeModelConnection>();
    if (connection) connection.Call(&IAttributeModelConnection::Disconnect);
    // The model is withdrawn from the service registry, so that no component fetches a model
    // whose component is gone. A service that another component registered since stays.
    kt::com::ComPtr<IServiceRegistry> registry;
    if (SUCCEEDED(CreateRunning(kt::host::CLSID_ServiceRegistry, &registry))) {
      kt::com::ComPtr<IUnknown> published;
      if (SUCCEEDED(registry->GetService(traitkeeper::kAttributeModelServiceId, published.Put())) &&
          kt::com::IsSameObject(published.Get(), attribute_model_.Get())) {
        registry.Call(&IServiceRegistry::RevokeService, traitkeeper::kAttributeModelServiceId);
      }
    }
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kDebug, kLogCategory, error.what());
  } catch (...) {
  }
  return S_OK;
}

// Only bits 0 to 5 can be asked for; index 3, for example, tests mask 8. The range check also
// keeps the shift defined for negative or large indices.
bool VHCTraitkeeperApp::QueryOptionFlag(int index) const {
  if (index < 0 || index > 5) return false;
  return (option_word_ & (1u << index)) != 0;
}

// Gives one entry in the first list and none in the second, replacing what the vectors held. If
// one pointer is null, nothing is written at all.
void VHCTraitkeeperApp::QueryIdRanges(std::vector<std::int32_t>* first,
                                      std::vector<std::int32_t>* second, std::int32_t* first_count,
                                      std::int32_t* second_count) const {
  if (first == nullptr || second == nullptr || first_count == nullptr || second_count == nullptr)
    return;
  *first = {54300};
  *first_count = 1;
  second->clear();
  *second_count = 0;
}
