/*
 * Loads components by ProgID and takes them through their life in step: each phase runs over the
 * whole list before the next one begins. Load fills the list, Startup connects the components and
 * runs the start phases, RequestShutdown asks for their consent, and Shutdown runs the closing
 * phases and releases them. Failures gather as text in errors_, but within Startup just a missing
 * main window or a failed Connect ends it early. started_ is set when Startup reaches its end, and
 * the closing phases run only while it is set.
 */
#include <sstream>

#include "kt/base/log.h"
#include "kt/com/error.h"
#include "kt/com/registry.h"
#include "kt/kernel/host_frame.h"
#include "kt/kernel/kernel.h"

namespace kt::kernel {

namespace {
// The cast keeps a failure code at eight digits, so E_FAIL reads 0x80004005; nothing pads the
// number, so S_OK reads 0x0.
std::string HexResult(HRESULT hr) {
  std::ostringstream text;
  text << "0x" << std::hex << static_cast<std::uint32_t>(hr);
  return text.str();
}
}  // namespace

ComponentHost::ComponentHost() = default;

// An explicit Shutdown clears started_, so the closing phases do not run a second time here.
ComponentHost::~ComponentHost() {
  if (started_) Shutdown();
}

HRESULT ComponentHost::Load(const std::string& prog_id, const std::string& resource_library) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
  if (FAILED(hr)) {
    errors_.push_back("component " + prog_id + " is not registered (" + HexResult(hr) + ")");
    return hr;
  }
  Component component;
  component.prog_id = prog_id;
  component.resource_library = resource_library;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, component.object.PutVoid());
  // A success code without an object counts as a failure too, and becomes E_POINTER so that a
  // caller testing FAILED notices it.
  if (FAILED(hr) || !component.object) {
    errors_.push_back("component " + prog_id + " cannot be created (" + HexResult(hr) + ")");
    return FAILED(hr) ? hr : E_POINTER;
  }
  OleRun(component.object.Get());
  component.object.As(&component.init);
  component.object.As(&component.init2);
  component.object.As(&component.finalize);
  // init2 is optional and tested where Startup uses it; the other two are called without a test,
  // so a component lacking either must not enter the list.
  if (!component.init || !component.finalize) {
    errors_.push_back("component " + prog_id + " has no kernel interfaces");
    return E_NOINTERFACE;
  }
  HostFrame::Instance().AddComponent(prog_id, component.object.Get());
  components_.push_back(std::move(component));
  return S_OK;
}

// A failure is noted and logged, and the loop goes on, so one component cannot keep the others
// from a phase. The observer hears of the phase once, before the first component.
void ComponentHost::Step(const std::string& name, const std::function<HRESULT(Component&)>& call) {
  if (observer_) observer_(name);
  for (Component& component : components_) {
    const HRESULT hr = call(component);
    if (FAILED(hr)) {
      errors_.push_back(component.prog_id + ": " + name + " failed (" + HexResult(hr) + ")");
      kt::Log(kt::LogLevel::kWarning, "host", errors_.back());
    }
  }
}

bool ComponentHost::Startup() {
  if (!HostFrame::Instance().IsCreated() && !HostFrame::Instance().Create()) {
    errors_.push_back("the main window cannot be created");
    return false;
  }
  bool connected = true;
  if (observer_) observer_("Connect");
  // Connect does not go through Step because its failure ends the startup; the loop still visits
  // all components, so errors_ names each one that failed.
  for (Component& component : components_) {
    const HRESULT hr =
        component.init->Connect(HostFrame::Instance().GetComponentList().Get(), kt::com::Variant());
    if (FAILED(hr)) {
      errors_.push_back(component.prog_id + ": Connect failed (" + HexResult(hr) + ")");
      connected = false;
    }
  }
  if (!connected) return false;
  Step("GetResourcePath", [](Component& c) {
    std::string path;
    const kt::com::Variant first;
    const kt::com::Variant second =
        c.resource_library.empty() ? kt::com::Variant() : kt::com::Variant(c.resource_library);
    const HRESULT hr = c.init->GetResourcePath(first, second, &path);
    // Another success code, such as S_FALSE, is no error but leaves resource_path as it was.
    if (hr == S_OK) c.resource_path = path;
    return hr;
  });
  Step("ConnectToOtherComponents", [](Component& c) { return c.init->ConnectToOtherComponents(); });
  Step("InsertGUIElements", [](Component& c) { return c.init->InsertGUIElements(); });
  Step("StartupCompleted", [](Component& c) { return c.init->StartupCompleted(); });
  Step("FinalizeInitialization",
       [](Component& c) { return c.init2 ? c.init2->FinalizeInitialization() : S_OK; });
  started_ = true;
  return true;
}

// A refusal does not end the round. Only a call that succeeds can refuse: a failed one goes to
// errors_ and counts as consent, as does a component that leaves the flag untouched.
bool ComponentHost::RequestShutdown() {
  bool allowed_all = true;
  Step("ShutDownRequest", [&](Component& c) {
    VARIANT_BOOL allowed = VARIANT_TRUE;
    const HRESULT hr = c.finalize->ShutDownRequest(&allowed);
    if (SUCCEEDED(hr) && allowed == VARIANT_FALSE) allowed_all = false;
    return hr;
  });
  return allowed_all;
}

// The user interface goes before the connections between components, and Disconnect comes last,
// the reverse of the order in Startup.
void ComponentHost::Shutdown() {
  if (started_) {
    Step("StartShutdown", [](Component& c) {
      VARIANT_BOOL flag = VARIANT_FALSE;
      return c.finalize->StartShutdown(&flag);
    });
    Step("RemoveNonPersistentGUIElements",
         [](Component& c) { return c.finalize->RemoveNonPersistentGUIElements(); });
    Step("RemoveGUIElements", [](Component& c) { return c.finalize->RemoveGUIElements(); });
    Step("RemoveComponentConnections",
         [](Component& c) { return c.finalize->RemoveComponentConnections(); });
    Step("Disconnect", [](Component& c) { return c.finalize->Disconnect(); });
    started_ = false;
  }
  HostFrame::Instance().RemoveComponents();
  // Released in reverse load order.
  while (!components_.empty()) components_.pop_back();
}

}  // namespace kt::kernel
