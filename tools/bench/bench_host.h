// The stand-in host with an attribute model, for benchmarks whose bodies make data-model objects
// (the automation objects find the model in the service registry).
#pragma once

#include "kt/attributemodel/model.h"
#include "kt/com/ptr.h"
#include "kt/host/host.h"

namespace kt::bench {

struct HostModel {
  HostModel() {
    kt::host::ResetHost();
    kt::attributemodel::CreateAttributeModel(model.Put());
    kt::host::GetServiceRegistry()->RegisterService(model.Get(), IAttributeModel::kIid);
  }
  ~HostModel() { kt::host::GetServiceRegistry()->RevokeService(IAttributeModel::kIid); }
  HostModel(const HostModel&) = delete;
  HostModel& operator=(const HostModel&) = delete;
  kt::com::ComPtr<IAttributeModel> model;
};

}  // namespace kt::bench
