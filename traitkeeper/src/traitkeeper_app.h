// The application object of the attribute manager component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"
#include "kt/kernel/kernel.h"

class VHCTraitkeeperApp : public kt::kernel::VHCComponentBaseApp {
 public:
  // The one application object of the library. It lives until the process ends (it is never
  // destroyed, so no static destructor of the library reaches into a host that is gone).
  static VHCTraitkeeperApp& Instance();

  // The component name (string resource 101).
  const std::string& GetComponentName();

  // Creates the host's attribute model through the class registry: a model still held is
  // released first; any failure leaves none and returns its HRESULT.
  HRESULT CreateAttributeModel();
  // Releases the model (COM errors ignored).
  void ReleaseAttributeModel();
  kt::com::ComPtr<IAttributeModel> GetAttributeModel() const { return attribute_model_; }

  // Life cycle: the calls the component answers itself; Connect, StartupCompleted,
  // FinalizeInitialization, ShutDownRequest, StartShutdown, RemoveNonPersistentGUIElements and
  // Disconnect are the kernel's own.
  void InitComponentName() override { GetComponentName(); }
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path) override;
  HRESULT ConnectToOtherComponents() override;
  HRESULT InsertGUIElements() override { return S_OK; }
  HRESULT RemoveGUIElements() override { return S_OK; }
  HRESULT RemoveComponentConnections() override;

  // The kernel's option queries.
  bool QueryOptionFlag(int index) const;  // bits 0x1 ... 0x20 of the option word
  std::int32_t QueryNumericOption() const { return 5000; }
  std::int32_t QueryReservedOption1() const { return 0; }
  std::int32_t QueryReservedOption2() const { return 0; }
  // One id range, 54300, in *first; *second stays empty. Nothing when an argument is null.
  void QueryIdRanges(std::vector<std::int32_t>* first, std::vector<std::int32_t>* second,
                     std::int32_t* first_count, std::int32_t* second_count) const;
  void SetOptionWord(std::uint32_t word) { option_word_ = word; }

 private:
  VHCTraitkeeperApp() = default;

  std::string name_;
  kt::com::ComPtr<IAttributeModel> attribute_model_;
  std::uint32_t option_word_ = 0;
};
