/*
 * Presents scene bodies to scripts as COM objects, one kind for movable and one for static bodies.
 * A dispatch table turns a call by name into a typed getter or setter, which passes through a core
 * shared by both kinds to a link that holds a handle to the body. Placement goes through a mapping
 * table, because script axes, signs and units differ from those of the body, and a write goes to
 * both the body and its model attribute. FinalConstruct must run before use, as it creates the
 * link. An object can outlive its body, so the body is looked up again on each access.
 */
#include "scenorama/automation/scene_objects.h"

#include <cmath>
#include <vector>

#include "kt/base/log.h"
#include "kt/com/guid.h"
#include "scenorama/access/host_model.h"
#include "scenorama/automation/object_managers.h"
#include "scenorama/access/safe_array_value.h"
#include "scenorama/routing/app_services.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/scene_model.h"
#include "scenorama/scene/scene_ports.h"

namespace {

constexpr char kRangeText[] = "Range check was not successful.";
constexpr char kNoControllerText[] = "Simulation Data Controller is not available.";
constexpr char kIdRangeText[] = "ID range check was not successful.";
constexpr char kGeometryFileText[] = "The geometry file could not be loaded.";

// The body field one placement property maps to.
enum class Field { kCenterTranslation, kCenterRotation, kPosition, kScale };

// One row translates a script property in two directions: field, axis and sign address the live
// body, while attribute and element address the stored model tuple.
struct Mapping {
  Field field;
  // Body axis: 0 is X, 1 is Y and 2 is Z. It may differ from the script's axis, as in the scale
  // rows, where the script's Y is the body's Z.
  int axis;
  // Either 1 or -1. The same factor serves reading and writing, since applying it twice gives the
  // original value back.
  float sign;
  const char* attribute;
  // Index into the three-element model tuple. It follows the script's axis order, not the body's.
  int element;
  // Largest magnitude accepted, the same on both sides of zero and inclusive: a rotation of 360 or
  // -360 passes, 360.5 is refused.
  double range;
};

// Rows in the order of VhEKtPlacement.
constexpr Mapping kMovable[] = {
    {Field::kCenterTranslation, 0, 1, "position", 0, 1e9},
    {Field::kCenterTranslation, 1, 1, "position", 1, 1e9},
    {Field::kCenterTranslation, 2, 1, "position", 2, 1e9},
    {Field::kCenterRotation, 0, 1, "rotation", 0, 360},
    {Field::kCenterRotation, 1, -1, "rotation", 1, 360},
    {Field::kCenterRotation, 2, 1, "rotation", 2, 360},
    {Field::kScale, 0, 1, "scale", 0, 10},
    {Field::kScale, 2, 1, "scale", 1, 10},
    {Field::kScale, 1, 1, "scale", 2, 10},
};
// Same row order as kMovable, since one index serves both tables. Position and rotation swap Y and
// Z here, and the script's Y is negated: PositionY 5 becomes -5 on the body's Z axis, while
// element 1 of the model tuple gets 5.
constexpr Mapping kStatic[] = {
    {Field::kPosition, 0, 1, "position", 0, 1e9},
    {Field::kPosition, 2, -1, "position", 1, 1e9},
    {Field::kPosition, 1, 1, "position", 2, 1e9},
    {Field::kCenterRotation, 0, 1, "rotation", 0, 360},
    {Field::kCenterRotation, 2, -1, "rotation", 1, 360},
    {Field::kCenterRotation, 1, 1, "rotation", 2, 360},
    {Field::kScale, 0, 1, "scale", 0, 10},
    {Field::kScale, 2, 1, "scale", 1, 10},
    {Field::kScale, 1, 1, "scale", 2, 10},
};

float ReadField(const VhCKtBodyLink& link, Field field, int axis) {
  switch (field) {
    case Field::kCenterTranslation:
      return link.GetCenterTranslation(axis);
    case Field::kCenterRotation:
      return link.GetCenterRotation(axis);
    case Field::kPosition:
      return link.GetPosition(axis);
    case Field::kScale:
      return link.GetScale(axis);
  }
  // Reached only with a value outside the enumeration; the cases above all return.
  return 0.0f;
}

// Counterpart of ReadField. The caller has already applied the sign; scale is still a factor here
// and becomes a percentage inside the link.
void WriteField(VhCKtBodyLink& link, Field field, int axis, float value) {
  switch (field) {
    case Field::kCenterTranslation:
      link.SetCenterTranslation(axis, value);
      break;
    case Field::kCenterRotation:
      link.SetCenterRotation(axis, value);
      break;
    case Field::kPosition:
      link.SetPosition(axis, value);
      break;
    case Field::kScale:
      link.SetScale(axis, value);
      break;
  }
}

// Runs a member that may raise COM errors: a raised error is logged and its HRESULT returned.
template <typename Fn>
HRESULT Guarded(const IID& iid, Fn&& fn) {
  // Exceptions must not cross a COM interface, so each one ends here as an HRESULT. What fn
  // returns passes through unchanged, S_FALSE included.
  try {
    return fn();
  } catch (const kt::com::ComError& error) {
    kt::Log(kt::LogLevel::kWarning, "automation", error.what());
    // Leaves the error description for the client in addition to the returned code.
    kt::com::SetError(error.Error(), iid, error.Description());
    return error.Error();
  } catch (...) {
    return kt::com::HandleException(iid);
  }
}

}  // namespace

// ---- VhCKtBodyLink ----

void VhCKtBodyLink::Bind(VhC3DBody* body) { m_body = VhCObjectHandle<VhC3DBody>(body); }

// Null when nothing is bound or the body is gone, for instance after the scene closed. Callers
// fetch the pointer once per operation and test it before use.
VhC3DBody* VhCKtBodyLink::GetBody() const { return m_body.Get(); }

std::string VhCKtBodyLink::GetName() const {
  VhC3DBody* body = GetBody();
  return body != nullptr ? body->GetName() : std::string();
}
void VhCKtBodyLink::SetName(const std::string& name) {
  if (VhC3DBody* body = GetBody()) body->SetName(name);
}
bool VhCKtBodyLink::IsVisible() const {
  VhC3DBody* body = GetBody();
  return body != nullptr && body->IsVisible();
}
void VhCKtBodyLink::SetVisible(VARIANT_BOOL visible) {
  // Only VARIANT_TRUE, which is -1, shows the body; other values hide it.
  if (VhC3DBody* body = GetBody()) body->SetVisible(visible == VARIANT_TRUE);
}
bool VhCKtBodyLink::IsGrouped() const {
  VhC3DBody* body = GetBody();
  return body != nullptr && body->IsGrouped();
}
std::string VhCKtBodyLink::GetTag() const {
  VhC3DBody* body = GetBody();
  return body != nullptr ? body->GetExtraText() : std::string();
}
std::string VhCKtBodyLink::GetModelFile() const {
  VhC3DBody* body = GetBody();
  return body != nullptr ? body->GetModelFilePath() : std::string();
}
// Loads through the application services by body id instead of changing the body directly. False
// means either no body or a failed load, so a caller that must tell them apart checks GetBody
// first.
bool VhCKtBodyLink::SetModelFile(const std::string& path) {
  VhC3DBody* body = GetBody();
  return body != nullptr &&
         scenorama::routing::GetAppServices().LoadObjectModelFile(body->GetId(), path);
}

// Axis 0 is X, 1 is Y, and any other value is taken as Z; the other axis accessors follow the same
// rule. A missing body reads as 0.
float VhCKtBodyLink::GetCenterTranslation(int axis) const {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return 0.0f;
  return axis == 0   ? b->GetCenterTranslationX()
         : axis == 1 ? b->GetCenterTranslationY()
                     : b->GetCenterTranslationZ();
}
void VhCKtBodyLink::SetCenterTranslation(int axis, float v) {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return;
  if (axis == 0)
    b->SetCenterTranslationX(v);
  else if (axis == 1)
    b->SetCenterTranslationY(v);
  else
    b->SetCenterTranslationZ(v);
}
float VhCKtBodyLink::GetCenterRotation(int axis) const {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return 0.0f;
  return axis == 0   ? b->GetCenterRotationX()
         : axis == 1 ? b->GetCenterRotationY()
                     : b->GetCenterRotationZ();
}
void VhCKtBodyLink::SetCenterRotation(int axis, float v) {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return;
  if (axis == 0)
    b->SetCenterRotationX(v);
  else if (axis == 1)
    b->SetCenterRotationY(v);
  else
    b->SetCenterRotationZ(v);
}
float VhCKtBodyLink::GetPosition(int axis) const {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return 0.0f;
  return axis == 0 ? b->GetPositionX() : axis == 1 ? b->GetPositionY() : b->GetPositionZ();
}
void VhCKtBodyLink::SetPosition(int axis, float v) {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return;
  if (axis == 0)
    b->SetPositionX(v);
  else if (axis == 1)
    b->SetPositionY(v);
  else
    b->SetPositionZ(v);
}
// The body keeps scale in percent and scripts use a factor, so a stored 200 reads as 2.0. SetScale
// does the reverse.
float VhCKtBodyLink::GetScale(int axis) const {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return 0.0f;
  return (axis == 0 ? b->GetScaleX() : axis == 1 ? b->GetScaleY() : b->GetScaleZ()) / 100.0f;
}
void VhCKtBodyLink::SetScale(int axis, float v) {
  VhC3DBody* b = GetBody();
  if (b == nullptr) return;
  if (axis == 0)
    b->SetScaleX(v * 100.0f);
  else if (axis == 1)
    b->SetScaleY(v * 100.0f);
  else
    b->SetScaleZ(v * 100.0f);
}

// ---- VhCKtObjectCore ----

void VhCKtObjectCore::SetBody(VhC3DBody* body) {
  // A body may be set before FinalConstruct has made a link, so one is created on demand. An
  // existing link is kept and bound to the new body.
  if (!m_link) CreateLink();
  m_link->Bind(body);
}

// Records the error with this object's interface and its class id as source text, and returns the
// result so that callers can fail in one statement.
HRESULT VhCKtObjectCore::Fail(HRESULT hr, const std::string& text) const {
  return kt::com::SetError(hr, m_iid, text, kt::com::FormatGuid(m_source));
}

// Makes the body the selection by its id. Without a model or a body nothing happens, and the
// caller is not told.
void VhCKtObjectCore::SelectBody(VhC3DBody* body) const {
  auto model = scenorama::scene::GetSceneAttributeModel();
  if (model && body != nullptr) scenorama::access::SelectObjects(model.Get(), {body->GetId()});
}

HRESULT VhCKtObjectCore::GetPlacement(VhEKtPlacement property, double* value) const {
  if (value == nullptr) return E_POINTER;
  // The property value is the row index, so it must be one of the nine VhEKtPlacement values and
  // the rows must keep that order.
  const Mapping& m = (m_static ? kStatic : kMovable)[static_cast<int>(property)];
  *value = m_link ? static_cast<double>(m.sign * ReadField(*m_link, m.field, m.axis)) : 0.0;
  return S_OK;
}

// Checks the value first, then moves the body, then stores the value in the model, then selects
// the body. An out-of-range value is therefore reported even when the body is gone, while a valid
// one then gives S_FALSE.
HRESULT VhCKtObjectCore::PutPlacement(VhEKtPlacement property, double value) {
  if (!m_link) return E_POINTER;
  const Mapping& m = (m_static ? kStatic : kMovable)[static_cast<int>(property)];
  // The negated form lets NaN fail the check as well.
  if (!(std::isfinite(value) && value >= -m.range && value <= m.range)) {
    return Fail(DISP_E_EXCEPTION, kRangeText);
  }
  return Guarded(m_iid, [&]() -> HRESULT {
    VhC3DBody* body = m_link->GetBody();
    if (body == nullptr) return S_FALSE;
    const float v = static_cast<float>(value);
    // The body gets the signed value on its own axis. For a static PositionY of 5 this is
    // SetPositionZ(-5), and GetPlacement negates it again to read 5.
    WriteField(*m_link, m.field, m.axis, m.sign * v);
    kt::com::ComPtr<IModelObject> object = body->GetModelObject();
    // A body without a model object is still moved; there is nothing to store and no selection is
    // made.
    if (!object) return S_OK;
    kt::com::ComPtr<IModelAttribute> attribute =
        scenorama::access::GetAttribute(object.Get(), m.attribute);
    if (!attribute) return E_POINTER;
    // A copy of the stored tuple (short or mistyped arrays read as zeros) with the element set.
    osg::Vec3f tuple = VhCSafeArrayValue(scenorama::access::GetValue(attribute.Get())).GetFloat3();
    // The model takes the script's value as given, with no sign, axis swap or percentage. A
    // movable ScaleY of 2 is stored as 2 in element 1, while the body's Z scale becomes 200. The
    // other two elements keep their stored values.
    tuple[m.element] = v;
    scenorama::access::SetValue(
        attribute.Get(),
        kt::com::Variant(kt::com::SafeArray::FromFloats({tuple[0], tuple[1], tuple[2]})));
    SelectBody(body);
    return S_OK;
  });
}

HRESULT VhCKtObjectCore::GetTag(BSTR* tag) const {
  if (tag == nullptr) return E_POINTER;
  *tag = m_link ? m_link->GetTag() : std::string();
  return S_OK;
}
HRESULT VhCKtObjectCore::GetName(BSTR* name) const {
  if (name == nullptr) return E_POINTER;
  *name = m_link ? m_link->GetName() : std::string();
  return S_OK;
}
HRESULT VhCKtObjectCore::PutName(const BSTR& name) {
  // Without a link or a body the new name is dropped and the call still succeeds, unlike
  // PutPlacement, which reports S_FALSE for a missing body.
  if (m_link) m_link->SetName(name);
  return S_OK;
}
HRESULT VhCKtObjectCore::GetVisible(VARIANT_BOOL* visible) const {
  if (visible == nullptr) return E_POINTER;
  *visible = m_link && m_link->IsVisible() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT VhCKtObjectCore::PutVisible(VARIANT_BOOL visible) {
  if (m_link) m_link->SetVisible(visible);
  return S_OK;
}
HRESULT VhCKtObjectCore::GetIsGrouped(VARIANT_BOOL* grouped) const {
  if (grouped == nullptr) return E_POINTER;
  *grouped = m_link && m_link->IsGrouped() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT VhCKtObjectCore::GetGeometryFile(BSTR* path) const {
  if (path == nullptr) return E_POINTER;
  // A missing link is an error here, whereas the name and tag getters return an empty text. A link
  // without a body still gives an empty path and S_OK.
  if (!m_link) return E_FAIL;
  *path = m_link->GetModelFile();
  return S_OK;
}
HRESULT VhCKtObjectCore::PutGeometryFile(const BSTR& path) {
  if (!m_link) return E_FAIL;
  return Guarded(m_iid, [&]() -> HRESULT {
    // Tested separately because SetModelFile returns false for a missing body too, which would
    // otherwise be reported as a file that could not be loaded.
    if (m_link->GetBody() == nullptr) return S_FALSE;
    // A file that gives no model leaves the body as it was; the caller learns it.
    if (!m_link->SetModelFile(path)) return Fail(DISP_E_EXCEPTION, kGeometryFileText);
    return S_OK;
  });
}

// ---- VhIKtMovableObjectImpl ----

VhIKtMovableObjectImpl::VhIKtMovableObjectImpl()
    : m_core(false, IKtMovableObject::kIid, kt::host::CLSID_KtMovableObject) {}

HRESULT VhIKtMovableObjectImpl::FinalConstruct() {
  // The link lives from here to FinalRelease; the accessors treat its absence as a case of its
  // own.
  m_core.CreateLink();
  return S_OK;
}
void VhIKtMovableObjectImpl::FinalRelease() { m_core.DeleteLink(); }

HRESULT VhIKtMovableObjectImpl::get_SimulationDataIndex(std::int32_t* index) {
  if (index == nullptr || GetLink() == nullptr) return E_POINTER;
  // The link holds a general body, so the cast confirms that it is a movable one. A missing body
  // and a body of another kind both end in E_POINTER.
  auto* body = dynamic_cast<VhC3DMovableBody*>(GetLink()->GetBody());
  if (body == nullptr) return E_POINTER;
  *index = body->GetSimulationDataIndex();
  return S_OK;
}

// The controller and the range are checked before the body, so a bad index is an error even when
// the body is gone. On success the body becomes the selection, as after a placement change.
HRESULT VhIKtMovableObjectImpl::put_SimulationDataIndex(std::int32_t index) {
  if (GetLink() == nullptr) return S_FALSE;
  return Guarded(IKtMovableObject::kIid, [&]() -> HRESULT {
    scenorama::scene::SceneDataSource* controller = scenorama::scene::GetSceneDataSource();
    if (controller == nullptr) return m_core.Fail(DISP_E_EXCEPTION, kNoControllerText);
    // Signed 64-bit so that -1 compares as a negative number. Against an unsigned size it would
    // turn into a huge value and fail the upper check.
    const auto count = static_cast<std::int64_t>(controller->GetActiveBodyNames().size());
    // -1 is accepted although it names no entry of the list. With two active bodies the valid
    // values are -1, 0 and 1.
    if (index < -1 || index >= count) return m_core.Fail(DISP_E_EXCEPTION, kIdRangeText);
    auto* body = dynamic_cast<VhC3DMovableBody*>(GetLink()->GetBody());
    if (body == nullptr) return S_FALSE;
    body->ConnectToStream(index, std::string());
    m_core.SelectBody(body);
    return S_OK;
  });
}

namespace {

// A new object manager serving the body's children, handed out with one reference.
template <typename Manager, typename Interface>
HRESULT MakeParts(VhCKtBodyLink* link, Interface** parts) {
  if (parts == nullptr || link == nullptr) return E_POINTER;
  *parts = nullptr;
  kt::com::ComPtr<Manager> manager = Manager::Create();
  if (!manager) return E_OUTOFMEMORY;
  // The body may be null here; the manager is handed out all the same.
  manager->SetBodies(link->GetBody());
  *parts = manager.Get();
  (*parts)->AddRef();
  // The local ComPtr gives up its reference on return, so the AddRef above is what keeps the
  // manager alive for the caller.
  return S_OK;
}

}  // namespace

HRESULT VhIKtMovableObjectImpl::get_Parts(IKtMovableObjectManager** parts) {
  return MakeParts<VhIKtMovableObjectManagerImpl>(GetLink(), parts);
}

namespace {

// The members shared by both tables, from DISPID 3 on (Tag ... GeometryFile).
template <typename Impl>
void AddCommonMembers(kt::com::DispatchTable<Impl>& table) {
  using kt::com::Variant;
  // Each getter handler fills the result only on success, and each setter handler converts the
  // argument first and returns the conversion error without touching the object.
  table.Property("Tag", 3, [](Impl& o, Variant* r) {
    BSTR s;
    HRESULT hr = o.get_Tag(&s);
    if (SUCCEEDED(hr)) *r = s;
    return hr;
  });
  table.Property(
      "Name", 4,
      [](Impl& o, Variant* r) {
        BSTR s;
        HRESULT hr = o.get_Name(&s);
        if (SUCCEEDED(hr)) *r = s;
        return hr;
      },
      [](Impl& o, const Variant& v) {
        Variant converted;
        HRESULT hr = v.ChangeType(VT_BSTR, &converted);
        if (FAILED(hr)) return hr;
        return o.put_Name(converted.ToString());
      });
  table.Property(
      "Visible", 5,
      [](Impl& o, Variant* r) {
        VARIANT_BOOL b = VARIANT_FALSE;
        HRESULT hr = o.get_Visible(&b);
        // VARIANT_BOOL is a plain short in COM, so Variant::Bool is what marks the result as a
        // boolean.
        if (SUCCEEDED(hr)) *r = Variant::Bool(b);
        return hr;
      },
      [](Impl& o, const Variant& v) {
        Variant converted;
        HRESULT hr = v.ChangeType(VT_I2, &converted);
        if (FAILED(hr)) return hr;
        return o.put_Visible(converted.AsI2());
      });
  table.Property("IsGrouped", 6, [](Impl& o, Variant* r) {
    VARIANT_BOOL b = VARIANT_FALSE;
    HRESULT hr = o.get_IsGrouped(&b);
    if (SUCCEEDED(hr)) *r = Variant::Bool(b);
    return hr;
  });
  struct Placement {
    const char* name;
    HRESULT (Impl::*get)(double*);
    HRESULT (Impl::*put)(double);
  };
  // Row order fixes the DISPIDs: PositionX is 7 and ScaleZ is 15. A tenth row would take 16, which
  // GeometryFile uses.
  const Placement placements[] = {
      {"PositionX", &Impl::get_PositionX, &Impl::put_PositionX},
      {"PositionY", &Impl::get_PositionY, &Impl::put_PositionY},
      {"PositionZ", &Impl::get_PositionZ, &Impl::put_PositionZ},
      {"RotationX", &Impl::get_RotationX, &Impl::put_RotationX},
      {"RotationY", &Impl::get_RotationY, &Impl::put_RotationY},
      {"RotationZ", &Impl::get_RotationZ, &Impl::put_RotationZ},
      {"ScaleX", &Impl::get_ScaleX, &Impl::put_ScaleX},
      {"ScaleY", &Impl::get_ScaleY, &Impl::put_ScaleY},
      {"ScaleZ", &Impl::get_ScaleZ, &Impl::put_ScaleZ},
  };
  DISPID id = 7;
  for (const Placement& p : placements) {
    // Copied so that the handlers capture the member pointers by value. The placements array is
    // gone by the time a handler runs.
    auto get = p.get;
    auto put = p.put;
    table.Property(
        p.name, id++,
        [get](Impl& o, Variant* r) {
          double v = 0.0;
          HRESULT hr = (o.*get)(&v);
          if (SUCCEEDED(hr)) *r = v;
          return hr;
        },
        [put](Impl& o, const Variant& v) {
          Variant converted;
          HRESULT hr = v.ChangeType(VT_R8, &converted);
          if (FAILED(hr)) return hr;
          return (o.*put)(converted.AsR8());
        });
  }
  table.Property(
      "GeometryFile", 16,
      [](Impl& o, Variant* r) {
        BSTR s;
        HRESULT hr = o.get_GeometryFile(&s);
        if (SUCCEEDED(hr)) *r = s;
        return hr;
      },
      [](Impl& o, const Variant& v) {
        Variant converted;
        HRESULT hr = v.ChangeType(VT_BSTR, &converted);
        if (FAILED(hr)) return hr;
        return o.put_GeometryFile(converted.ToString());
      });
}

template <typename Manager, typename Impl>
void AddParts(kt::com::DispatchTable<Impl>& table) {
  table.Property("Parts", 2, [](Impl& o, kt::com::Variant* r) {
    Manager* parts = nullptr;
    HRESULT hr = o.get_Parts(&parts);
    if (SUCCEEDED(hr) && parts != nullptr) {
      *r = kt::com::Variant(static_cast<IDispatch*>(parts));
      // get_Parts returned one reference of its own; it is given back once the Variant holds the
      // manager.
      parts->Release();
    }
    return hr;
  });
}

}  // namespace

const kt::com::DispatchTable<VhIKtMovableObjectImpl>& VhIKtMovableObjectImpl::DispatchMembers() {
  // Built once, on the first call, and shared by all objects of the class; that is why the
  // handlers receive the object as an argument.
  static const kt::com::DispatchTable<VhIKtMovableObjectImpl> table = [] {
    kt::com::DispatchTable<VhIKtMovableObjectImpl> t;
    t.Property(
        "SimulationDataIndex", 1,
        [](VhIKtMovableObjectImpl& o, kt::com::Variant* r) {
          std::int32_t index = 0;
          HRESULT hr = o.get_SimulationDataIndex(&index);
          if (SUCCEEDED(hr)) *r = index;
          return hr;
        },
        [](VhIKtMovableObjectImpl& o, const kt::com::Variant& v) {
          kt::com::Variant converted;
          HRESULT hr = v.ChangeType(VT_I4, &converted);
          if (FAILED(hr)) return hr;
          return o.put_SimulationDataIndex(converted.AsI4());
        });
    AddParts<IKtMovableObjectManager>(t);
    AddCommonMembers(t);
    return t;
  }();
  return table;
}

// ---- VhIKtStaticObjectImpl ----

VhIKtStaticObjectImpl::VhIKtStaticObjectImpl()
    : m_core(true, IKtStaticObject::kIid, kt::host::CLSID_KtStaticObject) {}

HRESULT VhIKtStaticObjectImpl::FinalConstruct() {
  m_core.CreateLink();
  return S_OK;
}
void VhIKtStaticObjectImpl::FinalRelease() { m_core.DeleteLink(); }

HRESULT VhIKtStaticObjectImpl::get_Parts(IKtStaticObjectManager** parts) {
  return MakeParts<VhIKtStaticObjectManagerImpl>(GetLink(), parts);
}

const kt::com::DispatchTable<VhIKtStaticObjectImpl>& VhIKtStaticObjectImpl::DispatchMembers() {
  // Static bodies have no simulation index, so DISPID 1 stays free and the shared members keep the
  // same numbers in both tables.
  static const kt::com::DispatchTable<VhIKtStaticObjectImpl> table = [] {
    kt::com::DispatchTable<VhIKtStaticObjectImpl> t;
    AddParts<IKtStaticObjectManager>(t);
    AddCommonMembers(t);
    return t;
  }();
  return table;
}
