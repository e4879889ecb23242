// The object managers: collections of bodies through which automation clients count, find, add
// and remove bodies and obtain their automation objects. A manager serves one scene object (the
// scene's movable-body group, its static bodies, or a body whose children are its parts) through
// a weak handle: once that object is gone the manager answers as one without a served object.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/object.h"
#include "kt/host/automation_objects.h"
#include "scenorama/automation/scene_objects.h"
#include "scenorama/scene/abstract_object.h"

// What both managers share; `Traits` names the interface, the automation object and the body.
template <typename Traits>
class VhCKtObjectManagerCore {
 public:
  using ObjectInterface = typename Traits::ObjectInterface;

  void SetBodies(VhCKinetraAbstractNavigatorObject* served) {
    m_served = VhCObjectHandle<VhCKinetraAbstractNavigatorObject>(served);
  }
  void ReleaseBodies() { m_served.Reset(); }
  VhCKinetraAbstractNavigatorObject* GetServed() const { return m_served.Get(); }

  HRESULT Count(std::int32_t* count) const;
  HRESULT Add(std::int32_t library_type, const BSTR& library_path, const BSTR& name,
              ObjectInterface** object) const;
  HRESULT Remove(const BSTR& name, VARIANT_BOOL* removed) const;
  HRESULT Item(const VARIANT& key, std::int32_t kind, ObjectInterface** object) const;

 private:
  // A new automation object bound to the body, handed out with one reference.
  static HRESULT Wrap(VhC3DBody* body, ObjectInterface** object);

  VhCObjectHandle<VhCKinetraAbstractNavigatorObject> m_served;
};

struct VhTKtMovableTraits {
  using ObjectInterface = IKtMovableObject;
  using ObjectImpl = VhIKtMovableObjectImpl;
  static constexpr const IID& kIid = IKtMovableObjectManager::kIid;
  static constexpr const CLSID& kSource = kt::host::CLSID_KtMovableObjectManager;
  // Creates a movable body under the served object.
  static VhC3DBody* CreateBody(VhCKinetraAbstractNavigatorObject* parent, const std::string& name,
                               const std::string& model_file);
};

struct VhTKtStaticTraits {
  using ObjectInterface = IKtStaticObject;
  using ObjectImpl = VhIKtStaticObjectImpl;
  static constexpr const IID& kIid = IKtStaticObjectManager::kIid;
  static constexpr const CLSID& kSource = kt::host::CLSID_KtStaticObjectManager;
  static VhC3DBody* CreateBody(VhCKinetraAbstractNavigatorObject* parent, const std::string& name,
                               const std::string& model_file);
};

class VhIKtMovableObjectManagerImpl final
    : public kt::com::Object<VhIKtMovableObjectManagerImpl, IKtMovableObjectManager,
                             ISupportErrorInfo> {
 public:
  void SetBodies(VhCKinetraAbstractNavigatorObject* served) { m_core.SetBodies(served); }
  void ReleaseBodies() { m_core.ReleaseBodies(); }
  void FinalRelease() { m_core.ReleaseBodies(); }

  HRESULT get_Count(std::int32_t* count) override { return m_core.Count(count); }
  HRESULT Add(std::int32_t library_type, const BSTR& library_path, const BSTR& name,
              IKtMovableObject** object) override {
    return m_core.Add(library_type, library_path, name, object);
  }
  HRESULT Remove(const BSTR& name, VARIANT_BOOL* removed) override {
    return m_core.Remove(name, removed);
  }
  HRESULT Item(const VARIANT& key, std::int32_t kind, IKtMovableObject** object) override {
    return m_core.Item(key, kind, object);
  }
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtMovableObjectManager::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtMovableObjectManagerImpl>& DispatchMembers();

 private:
  VhCKtObjectManagerCore<VhTKtMovableTraits> m_core;
};

class VhIKtStaticObjectManagerImpl final
    : public kt::com::Object<VhIKtStaticObjectManagerImpl, IKtStaticObjectManager,
                             ISupportErrorInfo> {
 public:
  void SetBodies(VhCKinetraAbstractNavigatorObject* served) { m_core.SetBodies(served); }
  void ReleaseBodies() { m_core.ReleaseBodies(); }
  void FinalRelease() { m_core.ReleaseBodies(); }

  HRESULT get_Count(std::int32_t* count) override { return m_core.Count(count); }
  HRESULT Add(std::int32_t library_type, const BSTR& library_path, const BSTR& name,
              IKtStaticObject** object) override {
    return m_core.Add(library_type, library_path, name, object);
  }
  HRESULT Remove(const BSTR& name, VARIANT_BOOL* removed) override {
    return m_core.Remove(name, removed);
  }
  HRESULT Item(const VARIANT& key, std::int32_t kind, IKtStaticObject** object) override {
    return m_core.Item(key, kind, object);
  }
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtStaticObjectManager::kIid ? S_OK : S_FALSE;
  }
  static const kt::com::DispatchTable<VhIKtStaticObjectManagerImpl>& DispatchMembers();

 private:
  VhCKtObjectManagerCore<VhTKtStaticTraits> m_core;
};
