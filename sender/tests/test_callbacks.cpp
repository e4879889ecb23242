// Recording model callbacks for tests that link the socket layer statically.
#include <string>
#include <vector>

#include "ktni/ktni_api.h"

std::vector<std::string> g_ktniCallbacks;

extern "C" {
void KTNIOnConfigDataReq() { g_ktniCallbacks.push_back("config"); }
void KTNIOnStartAnimationReq() { g_ktniCallbacks.push_back("start"); }
void KTNIOnStopAnimationReq() { g_ktniCallbacks.push_back("stop"); }
}
