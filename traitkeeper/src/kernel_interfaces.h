// The life-cycle interfaces through which the host's component kernel drives a component, in
// their member order. The stand-in host calls them in this order: Connect, GetResourcePath,
// ConnectToOtherComponents, InsertGUIElements, StartupCompleted, FinalizeInitialization; on
// shutdown ShutDownRequest, StartShutdown, RemoveNonPersistentGUIElements, RemoveGUIElements,
// RemoveComponentConnections, Disconnect.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/com.h"
#include "kt/com/variant.h"

#ifndef KT_KERNEL_COMPONENT_INTERFACES_DEFINED
#define KT_KERNEL_COMPONENT_INTERFACES_DEFINED

struct IKernelComponentInitialize : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6E45F076-D9F8-4D4A-A02A-4BE12A5725D3}");

  virtual HRESULT Connect(IUnknown* host, const VARIANT& parameter) = 0;
  virtual HRESULT GetResourcePath(const VARIANT& first, const VARIANT& second,
                                  std::string* path) = 0;
  virtual HRESULT ConnectToOtherComponents() = 0;
  virtual HRESULT InsertGUIElements() = 0;
  virtual HRESULT StartupCompleted() = 0;
};

struct IKernelComponentInitialize2 : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{A7F8D98A-29A7-4D09-9A54-DA2EB7805A2E}");

  virtual HRESULT FinalizeInitialization() = 0;
};

struct IKernelComponentFinalize : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{334CA656-AF29-4E8C-B3BA-33B1526E542F}");

  virtual HRESULT ShutDownRequest(VARIANT_BOOL* allowed) = 0;
  virtual HRESULT StartShutdown(VARIANT_BOOL* flag) = 0;
  virtual HRESULT RemoveNonPersistentGUIElements() = 0;
  virtual HRESULT RemoveGUIElements() = 0;
  virtual HRESULT RemoveComponentConnections() = 0;
  virtual HRESULT Disconnect() = 0;
};

#endif  // KT_KERNEL_COMPONENT_INTERFACES_DEFINED
