/*
 * Maps service ids to objects for the host and its components, in one registry for the whole
 * process. The first access creates the registry and has the host services registered in it;
 * creating the class through COM leads to that same object. Register, get and revoke calls are
 * recorded before their arguments are checked, so refused calls show up in the call log too.
 */
#include <map>
#include <mutex>

#include "internal.h"
#include "kt/host/call_log.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

class ServiceRegistry final : public kt::com::Object<ServiceRegistry, IServiceRegistry> {
 public:
  HRESULT RegisterService(IUnknown* object, const GUID& service_id) override {
    RecordHostCall([&] { return "Registry.RegisterService " + kt::com::FormatGuid(service_id); });
    if (object == nullptr) return E_POINTER;
    // Declared before the lock and so destroyed after it: the replaced object is released with the
    // mutex free, and its cleanup may call the registry.
    kt::com::ComPtr<IUnknown> previous;
    std::lock_guard lock(mutex_);
    auto& slot = services_[service_id];
    previous = std::move(slot);
    slot = object;
    return S_OK;
  }
  HRESULT GetService(const GUID& service_id, IUnknown** service) override {
    RecordHostCall([&] { return "Registry.GetService " + kt::com::FormatGuid(service_id); });
    if (service == nullptr) return E_POINTER;
    *service = nullptr;
    std::lock_guard lock(mutex_);
    auto it = services_.find(service_id);
    if (it == services_.end() || !it->second) return E_NOINTERFACE;
    // The reference is taken under the lock, so no other thread can revoke the entry between the
    // lookup and the copy.
    return it->second.CopyTo(service);
  }
  HRESULT RevokeService(const GUID& service_id) override {
    RecordHostCall([&] { return "Registry.RevokeService " + kt::com::FormatGuid(service_id); });
    kt::com::ComPtr<IUnknown> previous;
    std::lock_guard lock(mutex_);
    auto it = services_.find(service_id);
    // S_FALSE is a success code, so revoking an unknown id does not trip a FAILED check.
    if (it == services_.end()) return S_FALSE;
    previous = std::move(it->second);
    services_.erase(it);
    return S_OK;
  }

  void Clear() {
    std::map<GUID, kt::com::ComPtr<IUnknown>> old;
    {
      std::lock_guard lock(mutex_);
      old.swap(services_);
    }
    // released here, outside the lock (a service may use the registry while going away)
  }

 private:
  // Recursive, so that a call coming back into the registry on the same thread does not block on
  // itself.
  std::recursive_mutex mutex_;
  std::map<GUID, kt::com::ComPtr<IUnknown>> services_;
};

ServiceRegistry& TheRegistry() {
  // Lives until the process ends (components may hold it in their own singletons).
  static ServiceRegistry* registry = [] {
    kt::com::ComPtr<ServiceRegistry> created = ServiceRegistry::Create();
    ServiceRegistry* raw = created.Detach();
    // Gets the raw pointer because the static is still being initialised here; calling
    // TheRegistry() from inside would enter that initialisation again.
    internal::RegisterHostServices(raw);
    return raw;
  }();
  return *registry;
}

// Every creation of the class hands out the one registry.
HRESULT CreateServiceRegistry(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The shared object exists on its own and cannot become part of an outer one.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return TheRegistry().QueryInterface(iid, object);
}

}  // namespace

kt::com::ComPtr<IServiceRegistry> GetServiceRegistry() {
  return kt::com::ComPtr<IServiceRegistry>(&TheRegistry());
}

namespace internal {

// Removes the host's own services as well. They do not come back by themselves, because the
// initialiser in TheRegistry runs only once.
void ClearServiceRegistry() { TheRegistry().Clear(); }

void RegisterServiceRegistryClass() {
  kt::com::ClassRegistry::Instance().RegisterCreator(CLSID_ServiceRegistry, &CreateServiceRegistry);
}

}  // namespace internal
}  // namespace kt::host
