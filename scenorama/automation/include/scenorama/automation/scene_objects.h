// The automation objects of single bodies: VhIKtMovableObjectImpl (IKtMovableObject) and
// VhIKtStaticObjectImpl (IKtStaticObject). Neither owns its body: each reaches it through a
// VhCKtBodyLink, a weak handle that answers as an empty link once the body is gone.
//
// A placement write (PositionX ... ScaleZ) checks the value's range (bounds included; NaN and
// infinity are out of range), applies it to the body, writes the element of the body's model
// object ("position", "rotation" or "scale", as VT_R4 factors) and makes the body the host's
// selection. The property-to-field mapping differs between movable and static bodies (the
// static bodies' model frame exchanges Y and Z).
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/host/automation_objects.h"
#include "scenorama/scene/abstract_object.h"

class VhC3DBody;

// The link of an automation object to its body. Every operation does nothing and answers false,
// 0 or an empty text while the link has no (living) body.
class VhCKtBodyLink {
 public:
  VhCKtBodyLink() = default;
  explicit VhCKtBodyLink(VhC3DBody* body) { Bind(body); }

  void Bind(VhC3DBody* body);
  // The body, or null when the link is empty or the body was destroyed.
  VhC3DBody* GetBody() const;

  std::string GetName() const;
  void SetName(const std::string& name);
  bool IsVisible() const;
  // Shows the body for VARIANT_TRUE only; any other value hides it.
  void SetVisible(VARIANT_BOOL visible);
  bool IsGrouped() const;
  std::string GetTag() const;
  std::string GetModelFile() const;
  // The body shows the model file (the application's LoadObjectModelFile); false without a
  // body, when the open scene does not hold it or when the file gives no model.
  bool SetModelFile(const std::string& path);

  float GetCenterTranslation(int axis) const;
  void SetCenterTranslation(int axis, float value);
  float GetCenterRotation(int axis) const;
  void SetCenterRotation(int axis, float value);
  float GetPosition(int axis) const;
  void SetPosition(int axis, float value);
  // Scale as a factor (the body keeps percent).
  float GetScale(int axis) const;
  void SetScale(int axis, float value);

 private:
  VhCObjectHandle<VhC3DBody> m_body;
};

// The placement properties in slot order.
enum class VhEKtPlacement {
  kPositionX,
  kPositionY,
  kPositionZ,
  kRotationX,
  kRotationY,
  kRotationZ,
  kScaleX,
  kScaleY,
  kScaleZ
};

// What the movable and the static object share: the link, the placement mapping and the members
// both interfaces have. `Static` selects the static bodies' mapping.
class VhCKtObjectCore {
 public:
  VhCKtObjectCore(bool static_mapping, const IID& iid, const CLSID& source)
      : m_static(static_mapping), m_iid(iid), m_source(source) {}

  // Binds the link (the object managers call this once, after creation).
  void SetBody(VhC3DBody* body);
  VhCKtBodyLink* GetLink() const { return m_link.get(); }
  void CreateLink() { m_link = std::make_unique<VhCKtBodyLink>(); }
  void DeleteLink() { m_link.reset(); }

  HRESULT GetPlacement(VhEKtPlacement property, double* value) const;
  HRESULT PutPlacement(VhEKtPlacement property, double value);
  HRESULT GetTag(BSTR* tag) const;
  HRESULT GetName(BSTR* name) const;
  HRESULT PutName(const BSTR& name);
  HRESULT GetVisible(VARIANT_BOOL* visible) const;
  HRESULT PutVisible(VARIANT_BOOL visible);
  HRESULT GetIsGrouped(VARIANT_BOOL* grouped) const;
  HRESULT GetGeometryFile(BSTR* path) const;
  HRESULT PutGeometryFile(const BSTR& path);

  // Error info with the object's class id as source; returns hr.
  HRESULT Fail(HRESULT hr, const std::string& text) const;
  // Makes the body the host's selection (nothing without a host attribute model).
  void SelectBody(VhC3DBody* body) const;
  const IID& Iid() const { return m_iid; }

 private:
  bool m_static;
  IID m_iid;
  CLSID m_source;
  std::unique_ptr<VhCKtBodyLink> m_link;
};

class VhIKtMovableObjectImpl final
    : public kt::com::Object<VhIKtMovableObjectImpl, IKtMovableObject, ISupportErrorInfo> {
 public:
  VhIKtMovableObjectImpl();
  HRESULT FinalConstruct();
  void FinalRelease();
  void SetBody(VhC3DBody* body) { m_core.SetBody(body); }
  VhCKtBodyLink* GetLink() const { return m_core.GetLink(); }

  HRESULT get_SimulationDataIndex(std::int32_t* index) override;
  HRESULT put_SimulationDataIndex(std::int32_t index) override;
  HRESULT get_Parts(IKtMovableObjectManager** parts) override;
  HRESULT get_Tag(BSTR* tag) override { return m_core.GetTag(tag); }
  HRESULT get_Name(BSTR* name) override { return m_core.GetName(name); }
  HRESULT put_Name(const BSTR& name) override { return m_core.PutName(name); }
  HRESULT get_Visible(VARIANT_BOOL* v) override { return m_core.GetVisible(v); }
  HRESULT put_Visible(VARIANT_BOOL v) override { return m_core.PutVisible(v); }
  HRESULT get_IsGrouped(VARIANT_BOOL* v) override { return m_core.GetIsGrouped(v); }
#define KT_PLACEMENT(P)                                                                        \
  HRESULT get_##P(double* v) override { return m_core.GetPlacement(VhEKtPlacement::k##P, v); } \
  HRESULT put_##P(double v) override { return m_core.PutPlacement(VhEKtPlacement::k##P, v); }
  KT_PLACEMENT(PositionX)
  KT_PLACEMENT(PositionY) KT_PLACEMENT(PositionZ) KT_PLACEMENT(RotationX) KT_PLACEMENT(RotationY)
      KT_PLACEMENT(RotationZ) KT_PLACEMENT(ScaleX) KT_PLACEMENT(ScaleY) KT_PLACEMENT(ScaleZ) HRESULT
      get_GeometryFile(BSTR* path) override {
    return m_core.GetGeometryFile(path);
  }
  HRESULT put_GeometryFile(const BSTR& path) override { return m_core.PutGeometryFile(path); }

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtMovableObject::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtMovableObjectImpl>& DispatchMembers();

 private:
  VhCKtObjectCore m_core;
};

// The common base of the static objects (it adds nothing of its own).
class VhIKt3DObjectImpl {
 protected:
  VhIKt3DObjectImpl() = default;
  ~VhIKt3DObjectImpl() = default;
};

class VhIKtStaticObjectImpl final
    : public kt::com::Object<VhIKtStaticObjectImpl, IKtStaticObject, ISupportErrorInfo>,
      public VhIKt3DObjectImpl {
 public:
  VhIKtStaticObjectImpl();
  HRESULT FinalConstruct();
  void FinalRelease();
  void SetBody(VhC3DBody* body) { m_core.SetBody(body); }
  VhCKtBodyLink* GetLink() const { return m_core.GetLink(); }

  HRESULT get_Parts(IKtStaticObjectManager** parts) override;
  HRESULT get_Tag(BSTR* tag) override { return m_core.GetTag(tag); }
  HRESULT get_Name(BSTR* name) override { return m_core.GetName(name); }
  HRESULT put_Name(const BSTR& name) override { return m_core.PutName(name); }
  HRESULT get_Visible(VARIANT_BOOL* v) override { return m_core.GetVisible(v); }
  HRESULT put_Visible(VARIANT_BOOL v) override { return m_core.PutVisible(v); }
  HRESULT get_IsGrouped(VARIANT_BOOL* v) override { return m_core.GetIsGrouped(v); }
  KT_PLACEMENT(PositionX)
  KT_PLACEMENT(PositionY) KT_PLACEMENT(PositionZ) KT_PLACEMENT(RotationX) KT_PLACEMENT(RotationY)
      KT_PLACEMENT(RotationZ) KT_PLACEMENT(ScaleX) KT_PLACEMENT(ScaleY) KT_PLACEMENT(ScaleZ)
#undef KT_PLACEMENT
          HRESULT get_GeometryFile(BSTR* path) override {
    return m_core.GetGeometryFile(path);
  }
  HRESULT put_GeometryFile(const BSTR& path) override { return m_core.PutGeometryFile(path); }

  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtStaticObject::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtStaticObjectImpl>& DispatchMembers();

 private:
  VhCKtObjectCore m_core;
};
