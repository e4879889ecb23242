// A component's look-up of one of the host's services: the service registry made and running,
// the service asked by its id, its interface taken.
#pragma once

#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"

namespace kt::host {

// The service `service_id` as interface I. Raises kt::com::ComError when the registry cannot be
// made or run, no service is registered under the id, or the service lacks the interface.
template <typename I>
kt::com::ComPtr<I> GetHostService(const GUID& service_id) {
  kt::com::ComPtr<IUnknown> unknown;
  kt::com::Check(unknown.CreateInstance(CLSID_ServiceRegistry, nullptr, CLSCTX_ALL),
                 IServiceRegistry::kIid);
  kt::com::Check(OleRun(unknown.Get()), IServiceRegistry::kIid);
  kt::com::ComPtr<IServiceRegistry> registry;
  kt::com::Check(unknown.As(&registry), IServiceRegistry::kIid);
  kt::com::ComPtr<IUnknown> service_unknown;
  registry.Call(&IServiceRegistry::GetService, service_id, service_unknown.Put());
  kt::com::ComPtr<I> service;
  kt::com::Check(service_unknown.As(&service), I::kIid);
  return service;
}

}  // namespace kt::host
