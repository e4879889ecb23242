/*
 * Creates the data point buffer settings service, publishes it in the service registry and writes
 * network settings through it. SetNetworkSettings finds the service by its id, so it returns false
 * until one is registered.
 */
#include "kt/host/host.h"

namespace kt::host {

kt::com::ComPtr<IDataPointBufferSettingsService> PublishDataPointBufferSettings() {
  kt::com::ComPtr<IDataPointBufferSettingsService> service;
  // The order matters: registration is tried only with an object in hand, and a creation that
  // succeeds without giving one counts as failed.
  if (FAILED(::CoCreateInstance(CLSID_DataPointBufferSettings, nullptr, 1,
                                IDataPointBufferSettingsService::kIid, service.PutVoid())) ||
      !service ||
      FAILED(GetServiceRegistry()->RegisterService(service.Get(),
                                                   SID_DataPointBufferSettingsService))) {
    return {};
  }
  return service;
}

bool SetNetworkSettings(std::int32_t port1, std::int32_t port2, std::int32_t port3,
                        const std::string& ip_address) {
  auto service = GetService<IDataPointBufferSettingsService>(SID_DataPointBufferSettingsService);
  if (!service) return false;
  kt::com::ComPtr<INetworkSettings> network;
  if (FAILED(service->GetNetworkSettings(network.Put())) || !network) return false;
  // Stops at the first setter that fails; the values before it have been written by then.
  return SUCCEEDED(network->put_Port1(port1)) && SUCCEEDED(network->put_Port2(port2)) &&
         SUCCEEDED(network->put_Port3(port3)) && SUCCEEDED(network->put_IpAddress(ip_address));
}

}  // namespace kt::host
