/*
 * Keeps one run state for the process. Host code uses the free functions and components use
 * IRunStateProvider; both reach the same object, so each side sees the other's changes.
 */
#include "internal.h"
#include "kt/com/object.h"
#include "kt/host/host.h"

namespace kt::host {
namespace {

class RunStateProvider final : public kt::com::Object<RunStateProvider, IRunStateProvider> {
 public:
  HRESULT GetRunState(std::int32_t* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  // Nobody is notified of a change; readers learn of it when they ask again.
  HRESULT SetRunState(std::int32_t state) override {
    state_ = state;
    return S_OK;
  }

 private:
  std::int32_t state_ = kRunStateRunning;
};

RunStateProvider& TheProvider() {
  static RunStateProvider* provider = RunStateProvider::Create().Detach();
  return *provider;
}

}  // namespace

kt::com::ComPtr<IRunStateProvider> GetRunStateProvider() {
  return kt::com::ComPtr<IRunStateProvider>(&TheProvider());
}

std::int32_t GetRunState() {
  std::int32_t state = 0;
  TheProvider().GetRunState(&state);
  return state;
}

void SetRunState(std::int32_t state) { TheProvider().SetRunState(state); }

namespace internal {
// The same value the provider starts with.
void ResetRunState() { SetRunState(kRunStateRunning); }
}  // namespace internal

}  // namespace kt::host
