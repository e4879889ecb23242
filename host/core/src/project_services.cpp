/*
 * Gives components access to the process-wide ProjectServices state through small COM objects.
 * These objects hold no state and forward to the singleton, so separate instances always agree.
 * The flag and notification services go into the service registry as finished objects, while the
 * reset service is registered as a class and created by its CLSID.
 */
#include "kt/host/project_services.h"

#include "internal.h"
#include "kt/base/log.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"

namespace kt::host {

namespace {

class FlagService final : public kt::com::Object<FlagService, IHostFlagService> {
 public:
  HRESULT get_Value(VARIANT_BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = ProjectServices::Instance().NoQuestions() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Value(VARIANT_BOOL value) override {
    // Any value but VARIANT_FALSE counts as true: a caller that puts 1 reads back VARIANT_TRUE.
    ProjectServices::Instance().SetNoQuestions(value != VARIANT_FALSE);
    return S_OK;
  }
};

class NotificationService final
    : public kt::com::Object<NotificationService, IHostNotificationService> {
 public:
  HRESULT Notify() override {
    ProjectServices::Instance().Notify();
    return S_OK;
  }
};

class ProjectResetService final
    : public kt::com::Object<ProjectResetService, IProjectResetService> {
 public:
  HRESULT ResetProject() override {
    ProjectServices::Instance().ResetProject();
    return S_OK;
  }
};

}  // namespace

ProjectServices& ProjectServices::Instance() {
  static ProjectServices* services = new ProjectServices;
  return *services;
}

// Clears the flag and the counters only; the reset handler stays installed.
void ProjectServices::Reset() {
  no_questions_ = false;
  notifications_ = 0;
  resets_ = 0;
}

// The counter goes up before the handler runs, so a handler that reads it finds this reset
// included. The handler is optional.
void ProjectServices::ResetProject() {
  ++resets_;
  kt::Log(kt::LogLevel::kInfo, internal::kLogCategory, "project reset");
  if (reset_handler_) reset_handler_();
}

namespace internal {

void RegisterProjectServices(IServiceRegistry* registry) {
  // The temporary pointer from Create lives to the end of the statement, so the object exists
  // throughout the registration call.
  registry->RegisterService(FlagService::Create()->GetUnknown(), SID_HostFlagService);
  registry->RegisterService(NotificationService::Create()->GetUnknown(),
                            SID_HostNotificationService);
}

void RegisterProjectResetClass() { RegisterProjectResetServiceClass(); }

}  // namespace internal

void RegisterProjectResetServiceClass() {
  kt::com::ClassRegistry::Instance().RegisterClass<ProjectResetService>(
      CLSID_ProjectResetService, {"Kinetra.ProjectResetService"});
}

}  // namespace kt::host
