// The host's scene request service (kt/host/scene_requests.h).
#include "kt/host/scene_requests.h"

#include "internal.h"
#include "kt/base/log.h"
#include "kt/com/object.h"

namespace kt::host {
namespace {

// Keeps, logs and passes on the request texts that components send. The text is stored before the
// listener is called, so a listener that reads GetSceneRequests finds it there.
class SceneRequestService final
    : public kt::com::Object<SceneRequestService, ISceneRequestService> {
 public:
  HRESULT SendRequest(const BSTR& text) override {
    texts_.push_back(text);
    kt::Log(kt::LogLevel::kInfo, kSceneRequestLogCategory, text);
    if (listener_) listener_(text);
    return S_OK;
  }
  // Public because the free functions below work on both members directly.
  std::vector<std::string> texts_;
  std::function<void(const std::string&)> listener_;
};

SceneRequestService& TheSceneRequestService() {
  static SceneRequestService* service = SceneRequestService::Create().Detach();
  return *service;
}

}  // namespace

// Returns a copy, which later requests and a reset leave unchanged.
std::vector<std::string> GetSceneRequests() { return TheSceneRequestService().texts_; }
// Replaces the listener set before; an empty function turns listening off.
void SetSceneRequestListener(std::function<void(const std::string&)> listener) {
  TheSceneRequestService().listener_ = std::move(listener);
}

namespace internal {
kt::com::ComPtr<IUnknown> GetSceneRequestService() {
  return kt::com::ComPtr<IUnknown>(static_cast<ISceneRequestService*>(&TheSceneRequestService()));
}
// Forgets the texts but leaves the listener in place.
void ResetSceneRequests() { TheSceneRequestService().texts_.clear(); }
}  // namespace internal

}  // namespace kt::host
