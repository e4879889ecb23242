// A component library as the host loads them: one class, exported through DllGetClassObject.
#include "test_component.h"

#include "kt/com/error.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"

namespace {

// Shared by both exports: the class table receives its address, and DllCanUnloadNow reads its
// count.
kt::com::ModuleLock g_lock;

class Greeter final : public kt::com::Object<Greeter, IKtComTestGreeter, ISupportErrorInfo> {
 public:
  HRESULT Greet(const BSTR& name, BSTR* greeting) override {
    if (greeting == nullptr) return E_POINTER;
    *greeting = "Hello, " + name;
    return S_OK;
  }
  HRESULT SetLevel(std::int32_t level) override {
    // Boundary turns the exception thrown by Raise into a returned HRESULT, so none crosses the
    // library's edge. A negative level leaves the lambda before the assignment, and the old value
    // stays.
    return kt::com::Boundary(IKtComTestGreeter::kIid, [&] {
      if (level < 0) {
        kt::com::Raise(E_INVALIDARG, IKtComTestGreeter::kIid, "Range check was not successful.");
      }
      level_ = level;
    });
  }
  HRESULT GetLevel(std::int32_t* level) override {
    if (level == nullptr) return E_POINTER;
    *level = level_;
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == IKtComTestGreeter::kIid ? S_OK : S_FALSE;
  }

 private:
  std::int32_t level_ = 0;
};

}  // namespace

KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  // Built on the first call and kept for later ones.
  static const kt::com::ModuleClasses classes({{CLSID_KtComTestComponent, &Greeter::Instantiate}},
                                              &g_lock);
  return classes.GetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() {
  // Unloading takes the code of the methods away, so it has to wait until no Greeter is alive and
  // no lock is held.
  return Greeter::LiveCount() == 0 && g_lock.Count() == 0 ? S_OK : S_FALSE;
}
