// The attribute manager component "Varnholt.Traitkeeper": creates the host's attribute model,
// connects it to the host's main frame and publishes it in the host's service registry.
#pragma once

#include <string>

#include "kt/com/com.h"

// The component's automation interface.
struct ITraitkeeper : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{9F9FEA6C-6D4E-4F61-9477-46F4E781F66D}");
  using BaseInterface = IDispatch;

  // The component name; E_POINTER for a null out-parameter.
  virtual HRESULT get_Name(BSTR* name) = 0;
};

// The component's (empty) event interface.
struct _TraitkeeperEvents : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{5CD666F6-5D31-4D5F-9549-CB4C58C5DF38}");
  using BaseInterface = IDispatch;
};

namespace traitkeeper {

// "Traitkeeper Class".
inline constexpr CLSID kClsidTraitkeeper =
    kt::com::MakeGuid("{8DDBCF2C-40DD-4ED0-87F4-020BE2A62BF2}");
inline constexpr const char* kProgId = "Varnholt.Traitkeeper";
inline constexpr const char* kProgIdVersioned = "Varnholt.Traitkeeper.1";
// "Traitkeeper 1.0 Type Library" (TRAITKEEPERLib).
inline constexpr GUID kTypeLibraryId = kt::com::MakeGuid("{E5A0AB2F-27D5-4EC2-B8DD-C26C6CC8A59E}");
// The service id under which the model is published: the IID of IAttributeModel.
inline constexpr GUID kAttributeModelServiceId =
    kt::com::MakeGuid("{B304C999-4DBB-4DDF-A024-5B522AADB5EF}");
// The host's main-frame interface, which the model is connected to.
inline constexpr IID kIidHostMainFrame =
    kt::com::MakeGuid("{F7C2697E-FA5B-4050-AEDE-C46AD5187F67}");
// The model's class.
inline constexpr CLSID kClsidAttributeModel =
    kt::com::MakeGuid("{81DBCBFE-9599-3D02-A9CC-1B528F4F6F6F}");

}  // namespace traitkeeper
