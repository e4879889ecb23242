// ComPtr<T>: the owning interface pointer.
//
// Construction from a raw pointer adds a reference (Attach takes one over instead). Calls made
// with Call() raise kt::com::ComError when they fail, carrying the interface id and the callee's
// error-info text:
//
//   kt::com::ComPtr<IServiceRegistry> registry;
//   registry.CreateInstance(CLSID_ServiceRegistry);             // HRESULT, no exception
//   kt::com::ComPtr<IUnknown> service;
//   registry.Call(&IServiceRegistry::GetService, id, service.Put());  // raises on failure
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kt/com/com.h"
#include "kt/com/error.h"

// Creating objects through the process's class registry (kt/com/registry.h). The class context
// is accepted and ignored; aggregation is not supported (CLASS_E_NOAGGREGATION for an outer).
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t class_context,
                         const IID& iid, void** object);
HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t class_context, void* reserved,
                         const IID& iid, void** object);
// Puts an object into its running state: nothing to do for in-process objects (E_INVALIDARG for
// nullptr, S_OK otherwise).
HRESULT OleRun(IUnknown* object);

namespace kt::com {

template <typename T>
class ComPtr {
 public:
  using Interface = T;

  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  ComPtr(T* p) noexcept : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <typename U>
  requires std::convertible_to<U*, T*> ComPtr(const ComPtr<U>& other)
  noexcept : ComPtr(static_cast<T*>(other.Get())) {}
  template <typename U>
  requires std::convertible_to<U*, T*> ComPtr(ComPtr<U>&& other)
  noexcept : p_(other.Detach()) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) noexcept {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) noexcept {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Releases the reference (if any).
  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference the caller owns (no AddRef).
  void Attach(T* p) noexcept {
    Reset();
    p_ = p;
  }
  // Gives the reference to the caller (no Release).
  [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  // For out-parameters: releases the current object and returns the address to fill.
  T** Put() noexcept {
    Reset();
    return &p_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  // The raw address without releasing (only for a null pointer).
  T* const* GetAddressOf() const noexcept { return &p_; }

  // Hands out a new reference (E_POINTER for a null out-parameter).
  HRESULT CopyTo(T** out) const noexcept {
    if (out == nullptr) return E_POINTER;
    *out = p_;
    if (p_ != nullptr) p_->AddRef();
    return S_OK;
  }

  // QueryInterface for another interface: into *out (E_POINTER when this is null).
  template <typename U>
  HRESULT As(ComPtr<U>* out) const noexcept {
    if (out == nullptr) return E_INVALIDARG;
    if (p_ == nullptr) {
      out->Reset();
      return E_POINTER;
    }
    return p_->QueryInterface(IidOf<U>(), out->PutVoid());
  }
  // QueryInterface for another interface; null when not offered.
  template <typename U>
  ComPtr<U> As() const noexcept {
    ComPtr<U> result;
    As(&result);
    return result;
  }
  // QueryInterface by id into a raw out-parameter.
  HRESULT QueryInterface(const IID& iid, void** out) const noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(iid, out);
  }
  // Sets this pointer to `object` queried for T (null and the HRESULT on failure).
  HRESULT QueryFrom(IUnknown* object) noexcept {
    Reset();
    if (object == nullptr) return E_POINTER;
    return object->QueryInterface(IidOf<T>(), PutVoid());
  }

  // Creates an object through the class registry and queries it for T.
  HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr,
                         std::uint32_t class_context = CLSCTX_ALL) noexcept {
    Reset();
    return ::CoCreateInstance(clsid, outer, class_context, IidOf<T>(), PutVoid());
  }

  // Object identity (through IUnknown), not pointer equality.
  bool IsEqualObject(IUnknown* other) const { return IsSameObject(p_, other); }

  // Calls a member through the pointer and raises ComError (with this interface's id and the
  // callee's error-info text) when it fails; E_POINTER when the pointer is null. Returns the
  // HRESULT of a successful call (S_OK or S_FALSE ...).
  template <typename Method, typename... Args>
  HRESULT Call(Method method, Args&&... args) const {
    if (p_ == nullptr) Raise(E_POINTER, IidOf<T>(), "The interface pointer is null.");
    const HRESULT hr = (p_->*method)(std::forward<Args>(args)...);
    if (FAILED(hr)) return CheckCall(hr, p_, IidOf<T>());
    return hr;
  }

  template <typename U>
  bool operator==(const ComPtr<U>& other) const noexcept {
    return static_cast<const void*>(p_) == static_cast<const void*>(other.Get());
  }
  bool operator==(const T* other) const noexcept { return p_ == other; }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Wraps a raw pointer that carries a reference the caller owns.
template <typename T>
ComPtr<T> Adopt(T* p) {
  ComPtr<T> result;
  result.Attach(p);
  return result;
}

// Creates an object and queries it for T; raises ComError when either step fails.
template <typename T>
ComPtr<T> CreateOrRaise(const CLSID& clsid) {
  ComPtr<T> result;
  const HRESULT hr = result.CreateInstance(clsid);
  if (FAILED(hr)) Raise(hr, IidOf<T>());
  return result;
}

}  // namespace kt::com
