// The application object of the attribute manager component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"

class VHCTraitkeeperApp {
 public:
  // The one application object of the library.
  static VHCTraitkeeperApp& Instance();

  // The component name (string resource 101).
  const std::string& GetComponentName();

  // Creates the host's attribute model through the class registry: a model still held is
  // released first; any failure leaves none and returns its HRESULT.
  HRESULT CreateAttributeModel();
  // Releases the model (COM errors ignored).
  void ReleaseAttributeModel();
  kt::com::ComPtr<IAttributeModel> GetAttributeModel() const { return attribute_model_; }

  // Life cycle, in the kernel's order.
  HRESULT Connect(IUnknown* host, const VARIANT& parameter);
  HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second, std::string* path);
  HRESULT ConnectToOtherComponents();
  HRESULT InsertGUIElements() { return S_OK; }
  HRESULT StartupCompleted() { return S_OK; }
  HRESULT FinalizeInitialization() { return S_OK; }
  HRESULT ShutDownRequest(VARIANT_BOOL* allowed);
  HRESULT StartShutdown(VARIANT_BOOL* flag);
  HRESULT RemoveNonPersistentGUIElements() { return S_OK; }
  HRESULT RemoveGUIElements() { return S_OK; }
  HRESULT RemoveComponentConnections();
  HRESULT Disconnect();

  // The kernel's option queries.
  bool QueryOptionFlag(int index) const;  // bits 0x1 ... 0x20 of the option word
  std::int32_t QueryNumericOption() const { return 5000; }
  std::int32_t QueryReservedOption1() const { return 0; }
  std::int32_t QueryReservedOption2() const { return 0; }
  // One id range, 54300, in *first; *second stays empty. Nothing when an argument is null.
  void QueryIdRanges(std::vector<std::int32_t>* first, std::vector<std::int32_t>* second,
                     std::int32_t* first_count, std::int32_t* second_count) const;
  void SetOptionWord(std::uint32_t word) { option_word_ = word; }

  // The host the kernel connected (the frame the model is connected to).
  IUnknown* GetFrameItf() const { return host_.Get(); }

 private:
  VHCTraitkeeperApp() = default;

  std::string name_;
  kt::com::ComPtr<IAttributeModel> attribute_model_;
  kt::com::ComPtr<IUnknown> host_;
  std::uint32_t option_word_ = 0;
};
