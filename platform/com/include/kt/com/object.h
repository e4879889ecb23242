// Implementing COM classes.
//
// kt::com::Object<Impl, I1, I2, ...> gives a class reference counting and QueryInterface over the
// listed interfaces (and the base interfaces they name, see com.h):
//
//   class Counter : public kt::com::Object<Counter, ICounter, ISupportErrorInfo> {
//    public:
//     HRESULT Increment() override { ++n_; return S_OK; }
//     HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
//       return iid == ICounter::kIid ? S_OK : S_FALSE;
//     }
//    private:
//     int n_ = 0;
//   };
//   kt::com::ComPtr<Counter> c = Counter::Create();
//
// Optional hooks of Impl:
//   HRESULT FinalConstruct();   after construction; a failure fails the creation
//   void FinalRelease();        before destruction
//   static const kt::com::DispatchTable<Impl>& DispatchMembers();   IDispatch through a table
//   HRESULT QueryOtherInterface(const IID&, void**)   (virtual) further interfaces, e.g. members
//
// kt::com::Embedded<I1, ...> is an interface implementation that lives inside another object
// (a member) and forwards its reference counting and unknown interface queries to that owner,
// like a nested interface of a class library; with no owner it is not counted at all and lives
// exactly as long as its C++ owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/dispatch.h"
#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/com/variant.h"

namespace kt::com {

namespace detail {

// Finds iid among I and the base interfaces it names; stores the I-typed pointer.
template <typename I>
bool FindInterface(I* self, const IID& iid, void** out) {
  if (iid == IidOf<I>()) {
    *out = self;
    return true;
  }
  if constexpr (requires { typename I::BaseInterface; }) {
    using Base = typename I::BaseInterface;
    if constexpr (!std::is_same_v<Base, IUnknown> && !std::is_same_v<Base, I>) {
      return FindInterface<Base>(static_cast<Base*>(self), iid, out);
    }
  }
  return false;
}

template <typename First, typename... Rest>
struct FirstOf {
  using Type = First;
};

// Live object count of a module's classes (DllCanUnloadNow uses it).
void ObjectCreated();
void ObjectDestroyed();

}  // namespace detail

// Number of kt::com::Object instances alive in the process.
std::uint32_t LiveObjectCount();

template <typename Impl, typename... Interfaces>
class Object : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");
  using Primary = typename detail::FirstOf<Interfaces...>::Type;

 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid) {
      *out = GetUnknown();
    } else if (!(detail::FindInterface<Interfaces>(static_cast<Interfaces*>(this), iid, out) ||
                 ...)) {
      return QueryOtherInterface(iid, out);
    }
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) {
      // Guard against a Release during FinalRelease deleting twice.
      refs_ = std::numeric_limits<std::uint32_t>::max() / 2;
      Impl* self = static_cast<Impl*>(this);
      if constexpr (requires { self->FinalRelease(); }) self->FinalRelease();
      delete self;
    }
    return left;
  }

  // IDispatch through Impl::DispatchMembers() when Impl provides it (E_NOTIMPL otherwise).
  virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) {
    if constexpr (requires { Impl::DispatchMembers(); }) {
      return Impl::DispatchMembers().GetIDsOfNames(name, id);
    } else {
      (void)name;
      (void)id;
      return E_NOTIMPL;
    }
  }
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, const std::vector<Variant>& args,
                         Variant* result) {
    if constexpr (requires { Impl::DispatchMembers(); }) {
      return Impl::DispatchMembers().Invoke(*static_cast<Impl*>(this), id, flags, args, result);
    } else {
      (void)id;
      (void)flags;
      (void)args;
      (void)result;
      return E_NOTIMPL;
    }
  }

  // The object's identity.
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<Primary*>(this)); }
  std::uint32_t RefCount() const { return refs_; }
  // Objects of this class alive now (a component's DllCanUnloadNow sums its classes').
  static std::uint32_t LiveCount() { return live_; }

  // Creates an object with one reference held by *out; runs FinalConstruct when Impl has it.
  template <typename... Args>
  static HRESULT Make(ComPtr<Impl>* out, Args&&... args) {
    if (out == nullptr) return E_POINTER;
    out->Reset();
    Impl* raw = nullptr;
    try {
      raw = new Impl(std::forward<Args>(args)...);
    } catch (...) {
      return HandleException();
    }
    ComPtr<Impl> object;
    object.Attach(raw);
    raw->refs_ = 1;
    if constexpr (requires { raw->FinalConstruct(); }) {
      HRESULT hr;
      try {
        hr = raw->FinalConstruct();
      } catch (...) {
        hr = HandleException();
      }
      if (FAILED(hr)) return hr;  // `object` releases it
    }
    *out = std::move(object);
    return S_OK;
  }
  // Creates an object; null when construction or FinalConstruct failed.
  template <typename... Args>
  static ComPtr<Impl> Create(Args&&... args) {
    ComPtr<Impl> object;
    Make(&object, std::forward<Args>(args)...);
    return object;
  }
  // The creator of class factories: a new default-constructed object queried for iid.
  static HRESULT Instantiate(IUnknown* outer, const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ComPtr<Impl> object;
    const HRESULT hr = Make(&object);
    if (FAILED(hr)) return hr;
    return object->QueryInterface(iid, out);
  }

 protected:
  Object() {
    ++live_;
    detail::ObjectCreated();
  }
  virtual ~Object() {
    --live_;
    detail::ObjectDestroyed();
  }

  // Interfaces beyond the listed ones; behaves as QueryInterface (adds the reference).
  virtual HRESULT QueryOtherInterface(const IID& iid, void** out) {
    (void)iid;
    (void)out;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<std::uint32_t> refs_{0};
  static inline std::atomic<std::uint32_t> live_{0};
};

template <typename... Interfaces>
class Embedded : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "an embedded object implements an interface");

 public:
  // `owner` (not owned) receives AddRef/Release and the queries for other interfaces; nullptr
  // makes the object uncounted.
  explicit Embedded(IUnknown* owner = nullptr) : owner_(owner) {}
  Embedded(const Embedded&) = delete;
  Embedded& operator=(const Embedded&) = delete;
  virtual ~Embedded() = default;

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if ((detail::FindInterface<Interfaces>(static_cast<Interfaces*>(this), iid, out) || ...)) {
      AddRef();
      return S_OK;
    }
    if (owner_ != nullptr) return owner_->QueryInterface(iid, out);
    if (iid == IUnknown::kIid) {
      *out =
          static_cast<IUnknown*>(static_cast<typename detail::FirstOf<Interfaces...>::Type*>(this));
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return owner_ != nullptr ? owner_->AddRef() : 1; }
  std::uint32_t Release() override { return owner_ != nullptr ? owner_->Release() : 1; }

  void SetOwner(IUnknown* owner) { owner_ = owner; }

 private:
  IUnknown* owner_;
};

}  // namespace kt::com
