// The COM class of the attribute manager component.
#pragma once

#include <atomic>

#include "kt/attributemodel/interfaces.h"
#include "kt/com/connection.h"
#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/kernel/component_object.h"
#include "traitkeeper/traitkeeper.h"

class VHITraitkeeperImpl final
    : public kt::kernel::ComponentObject<VHITraitkeeperImpl, ITraitkeeper,
                                         IConnectionPointContainer, ISupportErrorInfo> {
 public:
  VHITraitkeeperImpl();
  ~VHITraitkeeperImpl() override;

  HRESULT FinalConstruct();
  void FinalRelease();

  // ITraitkeeper
  HRESULT get_Name(BSTR* name) override;

  // The kernel's life-cycle steps are forwarded to the application object
  // (kt::kernel::ComponentObject).

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  static const kt::com::DispatchTable<VHITraitkeeperImpl>& DispatchMembers();

  // Objects of the class alive in the process (for DllCanUnloadNow).
  static std::uint32_t LiveCount() { return live_; }

 private:
  kt::com::ComPtr<IAttributeModel> attribute_model_;
  kt::com::ConnectionPoints points_;
  static std::atomic<std::uint32_t> live_;
};

// The class factory's creator.
HRESULT CreateTraitkeeperInstance(IUnknown* outer, const IID& iid, void** object);
