// The late-bound (IDispatch) side of the model's dual interfaces: every member by its name.
#include "kt/com/dispatch.h"

#include "model_impl.h"

namespace kt::attributemodel {
namespace {

using kt::com::DispatchArgs;
using kt::com::DispatchArgument;
using kt::com::Variant;

// The argument as it was given; a missing one raises DISP_E_BADPARAMCOUNT.
const Variant& RawArgument(const DispatchArgs& args, std::size_t index) {
  // The check must come before the indexing. Raising ends the member's call at once, so the
  // lambdas below need no error path for a missing argument.
  if (index >= args.size()) kt::com::Raise(DISP_E_BADPARAMCOUNT, IDispatch::kIid);
  return args[index];
}

std::string TextArgument(const DispatchArgs& args, std::size_t index) {
  // Asks for the argument as text, where RawArgument leaves its type alone. The result is a string
  // of its own, so it does not depend on the argument's lifetime.
  return DispatchArgument(args, index, VT_BSTR).AsBstr();
}

// A result interface pointer as VT_DISPATCH (VT_EMPTY for null).
template <typename I>
void PutObject(I* object, Variant* result) {
  *result = object != nullptr ? Variant(static_cast<IDispatch*>(object)) : Variant();
  // Takes over the reference that the getter left in its out parameter, so callers must not
  // release it themselves. The order matters: for an object just created this may be the last
  // reference, and releasing it before the variant is built would destroy the object.
  if (object != nullptr) object->Release();  // the variant holds its own reference
}

}  // namespace

// The lambdas capture nothing and get the object as `self`, so one table serves all attributes. A
// new member needs a name and a number not yet used in this table.
const kt::com::DispatchTable<ModelAttributeImpl>& ModelAttributeImpl::DispatchMembers() {
  using Self = ModelAttributeImpl;
  // A function-local static is built on the first call and shared afterwards; its initialisation
  // is thread-safe in C++.
  static const auto table =
      kt::com::DispatchTable<Self>()
          .Property("Name", 1,
                    [](Self& self, Variant* r) {
                      *r = Variant(self.Name());
                      return S_OK;
                    })
          .Property(
              "Value", 2, [](Self& self, Variant* r) { return self.GetValue(r); },
              [](Self& self, const Variant& v) { return self.SetValue(v); })
          .Property("TypeName", 3,
                    [](Self& self, Variant* r) {
                      *r = Variant(self.TypeName());
                      return S_OK;
                    })
          .Property("ValueText", 4,
                    [](Self& self, Variant* r) {
                      // The text is put into the result whatever `hr` says; if the getter fails
                      // without writing it, the caller gets an empty text beside the error.
                      std::string text;
                      const HRESULT hr = self.GetValueText(&text);
                      *r = Variant(text);
                      return hr;
                    })
          .Method("SetValue", 5,
                  [](Self& self, const DispatchArgs& a, Variant*) {
                    // The argument is passed on in its own type because SetValue converts it to
                    // the attribute's type. Asking for text here would lose the difference between
                    // an array and a text.
                    return self.SetValue(RawArgument(a, 0));
                  })
          .Method("StoreValue", 6, [](Self& self, const DispatchArgs& a, Variant*) {
            // Takes the same raw argument as SetValue but raises no change event, so a late-bound
            // writer that has applied the value itself can use it too.
            return self.StoreValue(RawArgument(a, 0));
          });
  return table;
}

// Covers the members up to the "extensions" mark of IModelObject. ReadValue, WriteValue,
// WriteValues and the own-writes pair have no entry, so late-bound callers write through the
// attribute's Value instead.
const kt::com::DispatchTable<ModelObjectImpl>& ModelObjectImpl::DispatchMembers() {
  using Self = ModelObjectImpl;
  static const auto table =
      kt::com::DispatchTable<Self>()
          .Property("AttributeCount", 1,
                    [](Self& self, Variant* r) {
                      std::int32_t count = 0;
                      const HRESULT hr = self.GetAttributeCount(&count);
                      *r = Variant(count);
                      return hr;
                    })
          .Property(
              "ObjectType", 2,
              [](Self& self, Variant* r) {
                *r = Variant(self.ObjectType());
                return S_OK;
              },
              [](Self& self, const Variant& v) { return self.SetObjectType(v.ToInt32()); })
          .Method("GetAttributes", 3,
                  [](Self& self, const DispatchArgs&, Variant* r) {
                    // The array is moved into the variant, which then owns it together with the
                    // elements.
                    SAFEARRAY attributes;
                    const HRESULT hr = self.GetAttributes(&attributes);
                    *r = Variant(std::move(attributes));
                    return hr;
                  })
          .Method("GetAttribute", 4,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    IModelAttribute* attribute = nullptr;
                    // For an unknown name the attribute stays null and PutObject makes the result
                    // VT_EMPTY. The S_FALSE is passed on, so a caller can test either one.
                    const HRESULT hr = self.GetAttribute(TextArgument(a, 0), &attribute);
                    PutObject(attribute, r);
                    return hr;
                  })
          .Method("AddAttribute", 5,
                  [](Self& self, const DispatchArgs& a, Variant*) {
                    // Expects name, value text and type name in this order. All three are
                    // required: leaving out the type name raises DISP_E_BADPARAMCOUNT and does not
                    // default to "string".
                    return self.AddAttribute(TextArgument(a, 0), TextArgument(a, 1),
                                             TextArgument(a, 2));
                  })
          .Method("RemoveAttribute", 6, [](Self& self, const DispatchArgs& a, Variant*) {
            return self.RemoveAttribute(TextArgument(a, 0));
          });
  return table;
}

// The three properties have getters only, so a late-bound sink can read an event but not alter
// what the sinks after it see.
const kt::com::DispatchTable<AttributeChangedEventArgsImpl>&
AttributeChangedEventArgsImpl::DispatchMembers() {
  using Self = AttributeChangedEventArgsImpl;
  static const auto table =
      kt::com::DispatchTable<Self>()
          .Property("ObjectId", 1,
                    [](Self& self, Variant* r) {
                      std::string id;
                      const HRESULT hr = self.get_ObjectId(&id);
                      *r = Variant(id);
                      return hr;
                    })
          .Property("AttributeName", 2,
                    [](Self& self, Variant* r) {
                      std::string name;
                      const HRESULT hr = self.get_AttributeName(&name);
                      *r = Variant(name);
                      return hr;
                    })
          .Property("Value", 3, [](Self& self, Variant* r) { return self.get_Value(r); });
  return table;
}

const kt::com::DispatchTable<AttributeModelImpl>& AttributeModelImpl::DispatchMembers() {
  using Self = AttributeModelImpl;
  static const auto table =
      kt::com::DispatchTable<Self>()
          .Method("SelectObjects", 1,
                  [](Self& self, const DispatchArgs& a, Variant*) {
                    // The argument must already be an array; a single id given as plain text is
                    // refused. To clear the selection, a caller passes an empty array, not an
                    // empty value.
                    const Variant& ids = RawArgument(a, 0);
                    if (!ids.IsArray()) return DISP_E_TYPEMISMATCH;
                    return self.SelectObjects(ids.AsArray());
                  })
          .Method("GetObjects", 2,
                  [](Self& self, const DispatchArgs&, Variant* r) {
                    SAFEARRAY objects;
                    const HRESULT hr = self.GetObjects(&objects);
                    *r = Variant(std::move(objects));
                    return hr;
                  })
          .Method("LoadFile", 3,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    // Starts as false so that the result is defined even if the call fails before
                    // setting it. The result tells whether the file was loaded, the HRESULT
                    // whether the call itself worked.
                    VARIANT_BOOL loaded = VARIANT_FALSE;
                    const HRESULT hr = self.LoadFile(TextArgument(a, 0), &loaded);
                    *r = Variant::Bool(loaded);
                    return hr;
                  })
          .Method("ReadObjects", 4,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    SAFEARRAY objects;
                    const HRESULT hr = self.ReadObjects(TextArgument(a, 0), &objects);
                    // ReadObjects reports an unreadable file by a failing HRESULT, so the result
                    // is set only on success and no empty array can pass for an empty file.
                    if (SUCCEEDED(hr)) *r = Variant(std::move(objects));
                    return hr;
                  })
          .Method("CreateObject", 5,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    // The middle step of adding an object late-bound: NewObjectId(7) gives a key,
                    // CreateObject turns the key into a movable body, and AddObject registers it
                    // under an id. Until then the model does not hold the object, and the
                    // reference in the result keeps it alive.
                    IModelObject* object = nullptr;
                    const HRESULT hr = self.CreateObject(TextArgument(a, 0), &object);
                    PutObject(object, r);
                    return hr;
                  })
          .Method("GetObject", 6,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    IModelObject* object = nullptr;
                    // An id that is not registered gives VT_EMPTY with S_FALSE, as GetAttribute
                    // does for an unknown name.
                    const HRESULT hr = self.GetObject(TextArgument(a, 0), &object);
                    PutObject(object, r);
                    return hr;
                  })
          .Method("RemoveObject", 7,
                  [](Self& self, const DispatchArgs& a, Variant*) {
                    return self.RemoveObject(TextArgument(a, 0));
                  })
          .Method("ResetModified", 8,
                  [](Self& self, const DispatchArgs&, Variant*) { return self.ResetModified(); })
          .Method("AddObject", 9,
                  [](Self& self, const DispatchArgs& a, Variant*) {
                    // The object is the second argument and is checked first, so nothing is
                    // registered when it is missing or of the wrong kind.
                    const Variant& object = RawArgument(a, 1);
                    kt::com::ComPtr<IModelObject> model_object;
                    // Asks the passed object for IModelObject instead of casting, since a caller
                    // may pass any interface pointer. The ComPtr holds its reference until
                    // AddObject has returned.
                    model_object.QueryFrom(object.AsUnknown());
                    if (!model_object) return E_INVALIDARG;
                    return self.AddObject(TextArgument(a, 0), model_object.Get());
                  })
          .Method("SaveFile", 10,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    VARIANT_BOOL saved = VARIANT_FALSE;
                    // As with LoadFile, a file that could not be written shows as a false result,
                    // so callers must check it and not only the HRESULT.
                    const HRESULT hr = self.SaveFile(TextArgument(a, 0), &saved);
                    *r = Variant::Bool(saved);
                    return hr;
                  })
          .Method("NewObjectId", 11,
                  [](Self& self, const DispatchArgs& a, Variant* r) {
                    std::string key;
                    // The type number is requested as VT_I4. The returned key is meant for
                    // CreateObject and is not the id under which the object is later registered.
                    const HRESULT hr = self.NewObjectId(DispatchArgument(a, 0, VT_I4).AsI4(), &key);
                    *r = Variant(key);
                    return hr;
                  })
          .Property("Modified", 12, [](Self& self, Variant* r) {
            // A property without a setter: the flag is cleared through ResetModified.
            // Variant::Bool makes the result a VT_BOOL, so scripts see a truth value and not a
            // number.
            VARIANT_BOOL modified = VARIANT_FALSE;
            const HRESULT hr = self.IsModified(&modified);
            *r = Variant::Bool(modified);
            return hr;
          });
  return table;
}

}  // namespace kt::attributemodel
