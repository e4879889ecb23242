/*
 * Bridges plain int and string calls to the COM object in which the host keeps its network
 * settings. Each function first obtains that object through NetworkSettings, gives 0 when there is
 * none, then makes a single getter or setter call and turns its HRESULT into the result. Nothing
 * is cached between calls, so they can come in any order.
 */
#include "network_settings.h"

#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/com/registry.h"
#include "kt/host/interfaces.h"
#include "kt/host/service_lookup.h"

namespace Wirefeed {
namespace {

using kt::com::ComPtr;

// The network settings object of the host's data-point buffer settings service; null when any
// step fails.
ComPtr<INetworkSettings> NetworkSettings() {
  try {
    ComPtr<IDataPointBufferSettingsService> settings_service =
        kt::host::GetHostService<IDataPointBufferSettingsService>(
            kt::host::SID_DataPointBufferSettingsService);
    ComPtr<INetworkSettings> network;
    if (FAILED(settings_service->GetNetworkSettings(network.Put()))) return {};
    return network;
  } catch (...) {
    return {};
  }
}

}  // namespace

int ReadNetworkPort(int index) {
  ComPtr<INetworkSettings> settings = NetworkSettings();
  if (!settings) return 0;
  std::int32_t port = 0;
  // Stays in force when the index is not 0, 1 or 2, so index 3 ends in the failure result without
  // a call on the settings object.
  HRESULT hr = E_INVALIDARG;
  switch (index) {
    case 0: hr = settings->get_Port1(&port); break;
    case 1: hr = settings->get_Port2(&port); break;
    case 2: hr = settings->get_Port3(&port); break;
    default: break;
  }
  return SUCCEEDED(hr) ? port : 0;
}

// The value is passed on as given; the property page checks range and uniqueness before it writes.
int WriteNetworkPort(int index, int value) {
  ComPtr<INetworkSettings> settings = NetworkSettings();
  if (!settings) return 0;
  HRESULT hr = E_INVALIDARG;
  switch (index) {
    case 0: hr = settings->put_Port1(value); break;
    case 1: hr = settings->put_Port2(value); break;
    case 2: hr = settings->put_Port3(value); break;
    default: break;
  }
  return SUCCEEDED(hr) ? 1 : 0;
}

int ReadNetworkIpAddress(std::string& text) {
  ComPtr<INetworkSettings> settings = NetworkSettings();
  if (!settings) return 0;
  BSTR value;
  if (FAILED(settings->get_IpAddress(&value))) return 0;
  text = value;
  return 1;
}

int WriteNetworkIpAddress(const std::string& text) {
  ComPtr<INetworkSettings> settings = NetworkSettings();
  if (!settings) return 0;
  return SUCCEEDED(settings->put_IpAddress(text)) ? 1 : 0;
}

}  // namespace Wirefeed
