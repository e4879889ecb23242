// kt_network_w32: the API core with the socket layer. A simulation that uses this library is
// not called back on requests: the three model callbacks are empty here.
#include "ktni/ktni_api.h"

extern "C" {
void KTNIOnConfigDataReq() {}
void KTNIOnStartAnimationReq() {}
void KTNIOnStopAnimationReq() {}
}
