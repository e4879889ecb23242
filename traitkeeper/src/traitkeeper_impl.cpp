/*
 * Implements the component's COM object and the two entry points through which a host obtains it
 * and asks whether the module may be unloaded. A class request runs from DllGetClassObject to
 * CreateTraitkeeperInstance, which makes one object and queries it for the wanted interface. The
 * object leans on the one application object, which supplies its name and creates the attribute
 * model during FinalConstruct.
 */
#include "traitkeeper_impl.h"

#include "kt/com/registry.h"
#include "traitkeeper_app.h"

std::atomic<std::uint32_t> VHITraitkeeperImpl::live_{0};

namespace {

// Built on first use, so both entry points can call it without depending on static initialization
// order.
kt::com::ModuleLock& Lock() {
  static kt::com::ModuleLock lock;
  return lock;
}

}  // namespace

VHITraitkeeperImpl::VHITraitkeeperImpl()
    : ComponentObject(&VHCTraitkeeperApp::Instance()), points_(GetUnknown()) {
  points_.Add(_TraitkeeperEvents::kIid);
  ++live_;
}

VHITraitkeeperImpl::~VHITraitkeeperImpl() { --live_; }

HRESULT VHITraitkeeperImpl::FinalConstruct() {
  VHCTraitkeeperApp& app = VHCTraitkeeperApp::Instance();
  const HRESULT hr = app.CreateAttributeModel();
  if (FAILED(hr)) return hr;  // the host does not get the component
  // A second reference beside the application's, so FinalRelease has to drop both.
  attribute_model_ = app.GetAttributeModel();
  return S_OK;
}

void VHITraitkeeperImpl::FinalRelease() {
  VHCTraitkeeperApp::Instance().ReleaseAttributeModel();
  attribute_model_.Reset();
}

HRESULT VHITraitkeeperImpl::get_Name(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  return kt::com::Boundary(ITraitkeeper::kIid,
                           [&] { *name = VHCTraitkeeperApp::Instance().GetComponentName(); });
}

HRESULT VHITraitkeeperImpl::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT VHITraitkeeperImpl::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == ITraitkeeper::kIid ? S_OK : S_FALSE;
}

const kt::com::DispatchTable<VHITraitkeeperImpl>& VHITraitkeeperImpl::DispatchMembers() {
  static const auto table = kt::com::DispatchTable<VHITraitkeeperImpl>().Property(
      "Name", 1, [](VHITraitkeeperImpl& self, kt::com::Variant* result) {
        std::string name;
        const HRESULT hr = self.get_Name(&name);
        // On failure the caller's result stays untouched.
        if (SUCCEEDED(hr)) *result = kt::com::Variant(name);
        return hr;
      });
  return table;
}

HRESULT CreateTraitkeeperInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  kt::com::ComPtr<VHITraitkeeperImpl> instance;
  if (HRESULT hr = VHITraitkeeperImpl::Make(&instance); FAILED(hr)) return hr;
  // The local pointer drops its reference on return, so the object lives on only through the
  // interface handed out here.
  return instance->QueryInterface(iid, object);
}

KT_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  static const kt::com::ModuleClasses classes{
      {{traitkeeper::kClsidTraitkeeper, &CreateTraitkeeperInstance}}, &Lock()};
  return classes.GetClassObject(clsid, iid, object);
}

KT_COM_EXPORT HRESULT DllCanUnloadNow() {
  return (Lock().Count() == 0 && VHITraitkeeperImpl::LiveCount() == 0) ? S_OK : S_FALSE;
}
