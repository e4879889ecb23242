// The host's scene request service: the automation's scene manager hands texts to the host
// (SendSceneRequest). The stand-in host keeps every text it received, in order, writes each to
// the log (category "scene request", level info) and hands it to the listener (the kinetra
// program prints it). The service is registered, and queried, under the id of its interface.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/ptr.h"

namespace kt::host {

inline constexpr GUID SID_SceneRequestService =
    kt::com::MakeGuid("{70926CBD-AA0D-4D4E-96C6-ABEF22CE9551}");
inline constexpr const char* kSceneRequestLogCategory = "scene request";

}  // namespace kt::host

struct ISceneRequestService : IUnknown {
  static constexpr IID kIid = kt::host::SID_SceneRequestService;

  // Takes one request text; an empty text is taken as well.
  virtual HRESULT SendRequest(const BSTR& text) = 0;
};

namespace kt::host {

// The texts the registered service received since the last ResetHost.
std::vector<std::string> GetSceneRequests();
// Called with each text as it arrives (empty: none); a reset keeps it.
void SetSceneRequestListener(std::function<void(const std::string&)> listener);

}  // namespace kt::host
