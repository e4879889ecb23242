// The host-defined automation interfaces through which scripts and programs reach single bodies
// of the open scene. Members are listed in their fixed slot order (get/put of one property
// together); scripts reach the same members late-bound by name (the DISPIDs are listed in
// docs/com-and-host.md).
#pragma once

#include <cstdint>

#include "kt/com/com.h"
#include "kt/com/guid.h"
#include "kt/com/variant.h"

struct IKtMovableObjectManager;
struct IKtStaticObjectManager;

// A movable body of the scene.
struct IKtMovableObject : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{D6CB741A-5E45-3F43-9C6F-E03B42903071}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_SimulationDataIndex(std::int32_t* index) = 0;
  virtual HRESULT put_SimulationDataIndex(std::int32_t index) = 0;
  // A new object manager serving the body's children.
  virtual HRESULT get_Parts(IKtMovableObjectManager** parts) = 0;
  virtual HRESULT get_Tag(BSTR* tag) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(const BSTR& name) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_IsGrouped(VARIANT_BOOL* grouped) = 0;
  virtual HRESULT get_PositionX(double* v) = 0;
  virtual HRESULT put_PositionX(double v) = 0;
  virtual HRESULT get_PositionY(double* v) = 0;
  virtual HRESULT put_PositionY(double v) = 0;
  virtual HRESULT get_PositionZ(double* v) = 0;
  virtual HRESULT put_PositionZ(double v) = 0;
  virtual HRESULT get_RotationX(double* v) = 0;
  virtual HRESULT put_RotationX(double v) = 0;
  virtual HRESULT get_RotationY(double* v) = 0;
  virtual HRESULT put_RotationY(double v) = 0;
  virtual HRESULT get_RotationZ(double* v) = 0;
  virtual HRESULT put_RotationZ(double v) = 0;
  virtual HRESULT get_ScaleX(double* v) = 0;
  virtual HRESULT put_ScaleX(double v) = 0;
  virtual HRESULT get_ScaleY(double* v) = 0;
  virtual HRESULT put_ScaleY(double v) = 0;
  virtual HRESULT get_ScaleZ(double* v) = 0;
  virtual HRESULT put_ScaleZ(double v) = 0;
  virtual HRESULT get_GeometryFile(BSTR* path) = 0;
  virtual HRESULT put_GeometryFile(const BSTR& path) = 0;
};

// A static body of the scene.
struct IKtStaticObject : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{685578C0-533C-389D-A36F-0B8A6D7CFCCA}");
  using BaseInterface = IDispatch;

  // A new object manager serving the body's children.
  virtual HRESULT get_Parts(IKtStaticObjectManager** parts) = 0;
  virtual HRESULT get_Tag(BSTR* tag) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(const BSTR& name) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL* visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_IsGrouped(VARIANT_BOOL* grouped) = 0;
  virtual HRESULT get_PositionX(double* v) = 0;
  virtual HRESULT put_PositionX(double v) = 0;
  virtual HRESULT get_PositionY(double* v) = 0;
  virtual HRESULT put_PositionY(double v) = 0;
  virtual HRESULT get_PositionZ(double* v) = 0;
  virtual HRESULT put_PositionZ(double v) = 0;
  virtual HRESULT get_RotationX(double* v) = 0;
  virtual HRESULT put_RotationX(double v) = 0;
  virtual HRESULT get_RotationY(double* v) = 0;
  virtual HRESULT put_RotationY(double v) = 0;
  virtual HRESULT get_RotationZ(double* v) = 0;
  virtual HRESULT put_RotationZ(double v) = 0;
  virtual HRESULT get_ScaleX(double* v) = 0;
  virtual HRESULT put_ScaleX(double v) = 0;
  virtual HRESULT get_ScaleY(double* v) = 0;
  virtual HRESULT put_ScaleY(double v) = 0;
  virtual HRESULT get_ScaleZ(double* v) = 0;
  virtual HRESULT put_ScaleZ(double v) = 0;
  virtual HRESULT get_GeometryFile(BSTR* path) = 0;
  virtual HRESULT put_GeometryFile(const BSTR& path) = 0;
};

// The collections of bodies: the scene's movable bodies, its static bodies, or a body's parts.
// Add takes the library type (0 the maker's object library, 1 the user's), the library object
// path and the new body's name; Item takes a key and its kind (0 name, 1 position, 2 tag).
struct IKtMovableObjectManager : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{2C2AC4A6-A2E1-3957-B841-092C290C20C2}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_Count(std::int32_t* count) = 0;
  virtual HRESULT Add(std::int32_t library_type, const BSTR& library_path, const BSTR& name,
                      IKtMovableObject** object) = 0;
  virtual HRESULT Remove(const BSTR& name, VARIANT_BOOL* removed) = 0;
  virtual HRESULT Item(const VARIANT& key, std::int32_t kind, IKtMovableObject** object) = 0;
};

struct IKtStaticObjectManager : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{162B4F8B-42DA-3782-AAD6-659D5EBCFF99}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_Count(std::int32_t* count) = 0;
  virtual HRESULT Add(std::int32_t library_type, const BSTR& library_path, const BSTR& name,
                      IKtStaticObject** object) = 0;
  virtual HRESULT Remove(const BSTR& name, VARIANT_BOOL* removed) = 0;
  virtual HRESULT Item(const VARIANT& key, std::int32_t kind, IKtStaticObject** object) = 0;
};

// The simulation: each member answers its outcome through the out-parameter.
struct IKtSimulationManager : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{7F6719E6-3A92-3050-876A-3B272A23BB34}");
  using BaseInterface = IDispatch;

  // VARIANT_TRUE when the simulation data controller runs afterwards.
  virtual HRESULT Start(VARIANT_BOOL* running) = 0;
  // VARIANT_TRUE when the controller no longer runs afterwards (or there is none).
  virtual HRESULT Stop(VARIANT_BOOL* stopped) = 0;
  // VARIANT_TRUE while the controller runs or replays.
  virtual HRESULT IsRunning(VARIANT_BOOL* running) = 0;
};

// The visualisation: the object managers of the open scene and the frame rate.
struct IKtVisualizationManager : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{6D989939-7CFD-3F7A-AEB2-C9BC452EA924}");
  using BaseInterface = IDispatch;

  virtual HRESULT get_MovableObjects(IKtMovableObjectManager** manager) = 0;
  virtual HRESULT get_StaticObjects(IKtStaticObjectManager** manager) = 0;
  // S_FALSE (and the value untouched) while no scene is loaded.
  virtual HRESULT get_FrameRate(double* rate) = 0;
};

// The scene: reloads the active experiment's scene and hands request texts to the host.
struct IKtSceneManager : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{C5B7858F-7E8F-3A83-9B55-6F0EB817B75C}");
  using BaseInterface = IDispatch;

  virtual HRESULT ReloadScene() = 0;
  // The host's scene request service takes the text; its answer is returned.
  virtual HRESULT SendSceneRequest(const BSTR& text) = 0;
};

// The choice lists of the host's property grid. Each member fills the caller's array with a new
// one-dimensional VT_BSTR array; a null out-parameter gives E_POINTER (E_FAIL for the
// instrument signals).
struct IPropertyGridInfoProvider : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{303A0FDB-D179-4960-A32C-A5BE462450F2}");

  // "Not connected", then the body streams of the active data point.
  virtual HRESULT GetBodyStreamChoices(SAFEARRAY* choices) = 0;
  // The bodies of the scene's movable-body group 0 (empty without a scene).
  virtual HRESULT GetMovableBodyNames(SAFEARRAY* names) = 0;
  // The scene's own observers (empty without a scene).
  virtual HRESULT GetObserverNames(SAFEARRAY* names) = 0;
  // "Not connected", then the instruments of the active data point; E_FAIL without a
  // simulation data controller.
  virtual HRESULT GetInstrumentSignalChoices(SAFEARRAY* choices) = 0;
};

namespace kt::host {

inline constexpr CLSID CLSID_PropertyGridInfoProvider =
    kt::com::MakeGuid("{D90776ED-4D2F-4392-B734-B929EC19CBE3}");

inline constexpr CLSID CLSID_KtMovableObject =
    kt::com::MakeGuid("{1BC614BE-E44B-4C50-8B52-5E59189D32D4}");
inline constexpr CLSID CLSID_KtStaticObject =
    kt::com::MakeGuid("{67BEEFAF-EDC8-4E6C-BED7-F80E4D2D54E6}");

inline constexpr CLSID CLSID_KtMovableObjectManager =
    kt::com::MakeGuid("{8F914240-5AAB-44CD-A853-FEFC628E406B}");
inline constexpr CLSID CLSID_KtStaticObjectManager =
    kt::com::MakeGuid("{650312A3-1EE1-43B1-8283-5E874FE52909}");

inline constexpr CLSID CLSID_KtVisualizationManager =
    kt::com::MakeGuid("{872D2CB9-EB40-45AD-B94F-D8C676750193}");

}  // namespace kt::host
