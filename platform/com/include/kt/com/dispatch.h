// Table-driven IDispatch: each class lists its automation members once, by name and DISPID, with
// a handler that takes the arguments as Variants. Objects derived from kt::com::Object whose
// class provides
//
//   static const kt::com::DispatchTable<Impl>& DispatchMembers();
//
// answer GetIDsOfNames and Invoke through it (kt/com/object.h); others can forward by hand.
//
//   const kt::com::DispatchTable<Thing>& Thing::DispatchMembers() {
//     static const auto table = kt::com::DispatchTable<Thing>()
//         .Property("Name", 1,
//                   [](Thing& t, kt::com::Variant* r) { *r = t.name_; return S_OK; },
//                   [](Thing& t, const kt::com::Variant& v) { return t.SetName(v); })
//         .Method("Reload", 2, [](Thing& t, const kt::com::DispatchArgs& a, kt::com::Variant* r) {
//           return t.Reload();
//         });
//     return table;
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"

namespace kt::com {

using DispatchArgs = std::vector<Variant>;

// Returns the argument at `index` converted to `type`, or raises ComError with
// DISP_E_BADPARAMCOUNT (missing) or the conversion's HRESULT (DISP_E_TYPEMISMATCH / _OVERFLOW).
Variant DispatchArgument(const DispatchArgs& args, std::size_t index, VARTYPE type);

template <typename Impl>
class DispatchTable {
 public:
  using MethodHandler = std::function<HRESULT(Impl&, const DispatchArgs&, Variant*)>;
  using Getter = std::function<HRESULT(Impl&, Variant*)>;
  using Setter = std::function<HRESULT(Impl&, const Variant&)>;

  DispatchTable&& Method(std::string name, DISPID id, MethodHandler handler) && {
    members_.push_back({std::move(name), id, std::move(handler), {}, {}});
    return std::move(*this);
  }
  // A property; either accessor may be empty (read-only / write-only).
  DispatchTable&& Property(std::string name, DISPID id, Getter get, Setter put = {}) && {
    members_.push_back({std::move(name), id, {}, std::move(get), std::move(put)});
    return std::move(*this);
  }
  DispatchTable& Method(std::string name, DISPID id, MethodHandler handler) & {
    members_.push_back({std::move(name), id, std::move(handler), {}, {}});
    return *this;
  }
  DispatchTable& Property(std::string name, DISPID id, Getter get, Setter put = {}) & {
    members_.push_back({std::move(name), id, {}, std::move(get), std::move(put)});
    return *this;
  }

  // DISP_E_UNKNOWNNAME for a name no member has (names compare without regard to ASCII case).
  HRESULT GetIDsOfNames(std::string_view name, DISPID* id) const {
    if (id == nullptr) return E_POINTER;
    *id = DISPID_UNKNOWN;
    for (const Member& m : members_) {
      if (EqualNames(m.name, name)) {
        *id = m.id;
        return S_OK;
      }
    }
    return DISP_E_UNKNOWNNAME;
  }

  // Calls the member. DISP_E_MEMBERNOTFOUND for an unknown id or an access the member lacks;
  // DISP_E_BADPARAMCOUNT when a put has no value. Exceptions of handlers become HRESULTs with
  // error info (as at every COM boundary).
  HRESULT Invoke(Impl& self, DISPID id, std::uint16_t flags, const DispatchArgs& args,
                 Variant* result) const {
    const Member* member = Find(id);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    Variant ignored;
    Variant* out = result != nullptr ? result : &ignored;
    return Boundary(IDispatch::kIid, [&]() -> HRESULT {
      if (member->method) {
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        return member->method(self, args, out);
      }
      if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
        if (!member->put) return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        return member->put(self, args.front());
      }
      if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0 && member->get) {
        if (!args.empty()) return DISP_E_BADPARAMCOUNT;
        return member->get(self, out);
      }
      return DISP_E_MEMBERNOTFOUND;
    });
  }

  std::size_t Size() const { return members_.size(); }

 private:
  struct Member {
    std::string name;
    DISPID id;
    MethodHandler method;
    Getter get;
    Setter put;
  };

  const Member* Find(DISPID id) const {
    for (const Member& m : members_) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }
  static bool EqualNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
      if (x != y) return false;
    }
    return true;
  }

  std::vector<Member> members_;
};

// Late-bound calls from the client side: raise ComError on failure.
Variant InvokeByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                     const DispatchArgs& args = {});
inline Variant GetProperty(IDispatch* object, std::string_view name) {
  return InvokeByName(object, name, DISPATCH_PROPERTYGET);
}
inline void PutProperty(IDispatch* object, std::string_view name, const Variant& value) {
  InvokeByName(object, name, DISPATCH_PROPERTYPUT, {value});
}
inline Variant CallMethod(IDispatch* object, std::string_view name, const DispatchArgs& args = {}) {
  return InvokeByName(object, name, DISPATCH_METHOD, args);
}

}  // namespace kt::com
