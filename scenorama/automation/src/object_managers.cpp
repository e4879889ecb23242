/*
 * Implements the collections through which automation clients count, add, remove and look up the
 * movable and static bodies of a scene. One template core does the work on the scene node it
 * serves, and a traits type supplies the body class, the automation object class and the ids for
 * errors. Bodies found or created are wrapped in a new automation object before they go out. The
 * dispatch tables of both managers come from one template as well, so a change to the core or to
 * the table affects both kinds of body.
 */
#include "scenorama/automation/object_managers.h"

#include <filesystem>
#include <system_error>

#include "kt/base/paths.h"
#include "kt/com/guid.h"
#include "scenorama/access/object_library.h"
#include "scenorama/scene/body.h"
#include "scenorama/scene/movable_body.h"
#include "scenorama/scene/static_body.h"

namespace {

constexpr char kInvalidLibraryType[] = "Invalid library element type specified.";
constexpr char kNotInLibrary[] = "Specified object does not exist in the library.";

// Sets the error info with the interface and source ids of the traits, so a client can tell which
// of the two managers failed.
template <typename Traits>
HRESULT Fail(const std::string& text) {
  return kt::com::SetError(DISP_E_EXCEPTION, Traits::kIid, text,
                           kt::com::FormatGuid(Traits::kSource));
}

// Upper and lower case are ignored in the path, and a directory of that name does not count. The
// error_code overload makes a file system failure answer false instead of throwing.
bool LibraryFileExists(const std::string& stored) {
  if (stored.empty()) return false;
  const std::optional<std::filesystem::path> found =
      kt::FindPathIgnoringCase(kt::FromStoredPath(stored));
  std::error_code error;
  return found && std::filesystem::is_regular_file(*found, error);
}

}  // namespace

// Reads the document from the parent without a test; Add makes sure beforehand that both exist.
// The new body starts with the identity matrix.
VhC3DBody* VhTKtMovableTraits::CreateBody(VhCKinetraAbstractNavigatorObject* parent,
                                          const std::string& name, const std::string& model_file) {
  return new VhC3DMovableBody(parent->GetDocument(), parent, name, model_file,
                              osg::Matrixd::identity(), 1, nullptr, std::string());
}

VhC3DBody* VhTKtStaticTraits::CreateBody(VhCKinetraAbstractNavigatorObject* parent,
                                         const std::string& name, const std::string& model_file) {
  return new VhC3DStaticBody(parent->GetDocument(), parent, name, model_file,
                             osg::Matrixd::identity(), 1, std::string());
}

// Makes a new automation object on each call, so two lookups of the same body give two distinct
// objects linked to it. The extra AddRef is the caller's reference and keeps the object alive when
// the local pointer releases its own. Callers clear the out pointer and rule out a null body
// first.
template <typename Traits>
HRESULT VhCKtObjectManagerCore<Traits>::Wrap(VhC3DBody* body, ObjectInterface** object) {
  kt::com::ComPtr<typename Traits::ObjectImpl> impl;
  HRESULT hr = Traits::ObjectImpl::Make(&impl);
  if (FAILED(hr) || !impl) return E_POINTER;
  impl->SetBody(body);
  *object = impl.Get();
  (*object)->AddRef();
  return S_OK;
}

// With no served node the count is set to 0, but the call fails with E_POINTER, which tells this
// case from an empty collection.
template <typename Traits>
HRESULT VhCKtObjectManagerCore<Traits>::Count(std::int32_t* count) const {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  VhCKinetraAbstractNavigatorObject* served = GetServed();
  if (served == nullptr) return E_POINTER;
  *count = served->GetChildCount();
  return S_OK;
}

// All checks come before the body is created, so an unknown library type or a missing model file
// leaves the scene unchanged. The out pointer is null whenever one of them fails.
template <typename Traits>
HRESULT VhCKtObjectManagerCore<Traits>::Add(std::int32_t library_type, const BSTR& library_path,
                                            const BSTR& name, ObjectInterface** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  VhCKinetraAbstractNavigatorObject* served = GetServed();
  if (served == nullptr || served->GetDocument() == nullptr) return E_POINTER;
  // Tested before the path is built, because the type takes part in building it.
  if (library_type != 0 && library_type != 1) return Fail<Traits>(kInvalidLibraryType);
  const std::string model_file = BuildLibraryDaePath(library_path, library_type);
  if (!LibraryFileExists(model_file)) return Fail<Traits>(kNotInLibrary);
  return kt::com::Boundary(Traits::kIid, [&]() -> HRESULT {
    VhC3DBody* body = Traits::CreateBody(served, name, model_file);
    if (body == nullptr) return E_POINTER;
    return Wrap(body, object);
  });
}

// An unknown name is no error: the call answers S_FALSE with VARIANT_FALSE. Just the one object
// that the name lookup returns is removed.
template <typename Traits>
HRESULT VhCKtObjectManagerCore<Traits>::Remove(const BSTR& name, VARIANT_BOOL* removed) const {
  if (removed == nullptr) return E_POINTER;
  *removed = VARIANT_FALSE;
  VhCKinetraAbstractNavigatorObject* served = GetServed();
  if (served == nullptr) return E_POINTER;
  VhCKinetraAbstractNavigatorObject* found = served->FindObjectByName(name);
  if (found == nullptr) return S_FALSE;
  found->RemoveFromParent();
  *removed = VARIANT_TRUE;
  return S_OK;
}

// The kind selects how the key is read: 0 as a name, 1 as a zero-based position, 2 as the body's
// extra text. A key that does not convert, an unknown kind and a search without a match all answer
// S_FALSE with a null object, so clients must test the object and not just for failure.
template <typename Traits>
HRESULT VhCKtObjectManagerCore<Traits>::Item(const VARIANT& key, std::int32_t kind,
                                             ObjectInterface** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  VhCKinetraAbstractNavigatorObject* served = GetServed();
  if (served == nullptr) return E_POINTER;
  VhCKinetraAbstractNavigatorObject* found = nullptr;
  kt::com::Variant converted;
  switch (kind) {
    case 0:
      if (FAILED(key.ChangeType(VT_BSTR, &converted))) return S_FALSE;
      found = served->FindObjectByName(converted.AsBstr());
      break;
    case 1: {
      if (FAILED(key.ChangeType(VT_I4, &converted))) return S_FALSE;
      const std::int32_t position = converted.AsI4();
      // With three children the positions 0 to 2 are valid, while -1 and 3 answer S_FALSE.
      if (position < 0 || position >= served->GetChildCount()) return S_FALSE;
      found = served->GetChildren().GetAt(position);
      break;
    }
    case 2: {
      if (FAILED(key.ChangeType(VT_BSTR, &converted))) return S_FALSE;
      if (!served->HasChildList()) return S_FALSE;
      // The first match in list order wins if several bodies carry the same text; children that
      // are not bodies are skipped.
      for (VhCKinetraAbstractNavigatorObject* child : served->GetChildren()) {
        auto* body = dynamic_cast<VhC3DBody*>(child);
        if (body != nullptr && body->GetExtraText() == converted.AsBstr()) {
          found = body;
          break;
        }
      }
      break;
    }
    default:
      return S_FALSE;
  }
  // Covers two cases at once: the cast gives null when nothing was found and also when the child
  // found is not a body.
  auto* body = dynamic_cast<VhC3DBody*>(found);
  if (body == nullptr) return S_FALSE;
  return Wrap(body, object);
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. A further traits type needs its own line.
template class VhCKtObjectManagerCore<VhTKtMovableTraits>;
template class VhCKtObjectManagerCore<VhTKtStaticTraits>;

namespace {

// The lambdas go through the manager's typed methods, and the ids given here are what late-bound
// clients call by, so existing numbers must stay as they are.
template <typename Impl, typename ObjectInterface>
kt::com::DispatchTable<Impl> ManagerTable() {
  using kt::com::DispatchArgs;
  using kt::com::Variant;
  kt::com::DispatchTable<Impl> t;
  t.Property("Count", 1, [](Impl& o, Variant* r) {
    std::int32_t count = 0;
    HRESULT hr = o.get_Count(&count);
    if (SUCCEEDED(hr)) *r = count;
    return hr;
  });
  t.Method("Add", 2, [](Impl& o, const DispatchArgs& a, Variant* r) {
    const std::int32_t type = kt::com::DispatchArgument(a, 0, VT_I4).AsI4();
    const std::string path = kt::com::DispatchArgument(a, 1, VT_BSTR).AsBstr();
    const std::string name = kt::com::DispatchArgument(a, 2, VT_BSTR).AsBstr();
    ObjectInterface* object = nullptr;
    HRESULT hr = o.Add(type, path, name, &object);
    if (object != nullptr) {
      *r = Variant(static_cast<IDispatch*>(object));
      // The local pointer's reference is given back here; a failed Add leaves the pointer null and
      // the result unset.
      object->Release();
    }
    return hr;
  });
  t.Method("Remove", 3, [](Impl& o, const DispatchArgs& a, Variant* r) {
    VARIANT_BOOL removed = VARIANT_FALSE;
    HRESULT hr = o.Remove(kt::com::DispatchArgument(a, 0, VT_BSTR).AsBstr(), &removed);
    // S_FALSE passes SUCCEEDED too, so an unknown name reaches the client as the value false.
    if (SUCCEEDED(hr)) *r = Variant::Bool(removed);
    return hr;
  });
  t.Method("Item", 4, [](Impl& o, const DispatchArgs& a, Variant* r) {
    if (a.empty()) return DISP_E_BADPARAMCOUNT;
    // The kind is optional and defaults to 0, so Item("Box") looks up by name.
    const std::int32_t kind = a.size() > 1 ? kt::com::DispatchArgument(a, 1, VT_I4).AsI4() : 0;
    ObjectInterface* object = nullptr;
    // The key is passed on unconverted because its target type depends on the kind; Item converts
    // it itself.
    HRESULT hr = o.Item(a[0], kind, &object);
    if (object != nullptr) {
      *r = Variant(static_cast<IDispatch*>(object));
      object->Release();
    }
    return hr;
  });
  return t;
}

}  // namespace

const kt::com::DispatchTable<VhIKtMovableObjectManagerImpl>&
VhIKtMovableObjectManagerImpl::DispatchMembers() {
  static const auto table = ManagerTable<VhIKtMovableObjectManagerImpl, IKtMovableObject>();
  return table;
}

const kt::com::DispatchTable<VhIKtStaticObjectManagerImpl>&
VhIKtStaticObjectManagerImpl::DispatchMembers() {
  static const auto table = ManagerTable<VhIKtStaticObjectManagerImpl, IKtStaticObject>();
  return table;
}
