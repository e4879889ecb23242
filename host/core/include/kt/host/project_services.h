// The host's project-side services: the flag service (may the components ask the user
// questions?), the notification service, and the project reset service that the visualisation
// component calls when an experiment closes.
//
// The flag and notification services are registered in the service registry under their ids;
// the project reset service is a creatable class (CLSID_ProjectResetService).
#pragma once

#include <cstdint>
#include <functional>

#include "kt/com/com.h"
#include "kt/com/guid.h"

namespace kt::host {

inline constexpr GUID SID_HostFlagService =
    kt::com::MakeGuid("{0705C8A8-CE30-3614-B6E1-687260CF3327}");
inline constexpr GUID SID_HostNotificationService =
    kt::com::MakeGuid("{E8BED86B-D353-434E-8259-F3B5D51D28EE}");
inline constexpr CLSID CLSID_ProjectResetService =
    kt::com::MakeGuid("{201694EA-784D-441B-A85C-4056C6E74E0B}");

// The C++ side of the services (the host program, the project manager and tests).
class ProjectServices {
 public:
  static ProjectServices& Instance();

  // The flag the host sets while no question may be asked (an automation client drives it).
  void SetNoQuestions(bool flag) { no_questions_ = flag; }
  bool NoQuestions() const { return no_questions_; }
  // How often the components called the notification service / the project reset service.
  int NotificationCount() const { return notifications_; }
  int ResetCount() const { return resets_; }
  // What the project reset does besides counting (the project manager installs it).
  void SetResetHandler(std::function<void()> handler) { reset_handler_ = std::move(handler); }

  void Reset();

  // Called by the service objects.
  void Notify() { ++notifications_; }
  void ResetProject();

 private:
  bool no_questions_ = false;
  int notifications_ = 0;
  int resets_ = 0;
  std::function<void()> reset_handler_;
};

// Registers the project reset class in the class registry (done when the host library loads;
// again after a test revoked it).
void RegisterProjectResetServiceClass();

}  // namespace kt::host

// Service {0705C8A8-...}: one boolean property.
struct IHostFlagService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{0705C8A8-CE30-3614-B6E1-687260CF3327}");

  // True while the components must not ask the user anything.
  virtual HRESULT get_Value(VARIANT_BOOL* value) = 0;
  virtual HRESULT put_Value(VARIANT_BOOL value) = 0;
};

// Service {E8BED86B-...}: a component tells the host that its services changed.
struct IHostNotificationService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{E8BED86B-D353-434E-8259-F3B5D51D28EE}");

  virtual HRESULT Notify() = 0;
};

// The project reset service: its first member resets the host's per-project state.
struct IProjectResetService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{A45D3E72-D39C-4D75-9093-6F5CC15848E4}");

  virtual HRESULT ResetProject() = 0;
};
