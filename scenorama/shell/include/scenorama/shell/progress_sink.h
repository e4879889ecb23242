// The component's sink of the host's progress notifications: connects and disconnects the
// component's progress activities when the host starts or ends certain operations.
#pragma once

#include <cstdint>

#include "kt/com/object.h"
#include "kt/host/interfaces.h"

class VhIProgressNotificationSinkImpl final
    : public kt::com::Object<VhIProgressNotificationSinkImpl, IProgressNotificationSink> {
 public:
  HRESULT OnProgressStarted(IProgressActivity* activity, IUnknown* context) override;
  HRESULT OnQueryCancel(IProgressActivity* activity, VARIANT_BOOL* cancel) override;
  HRESULT OnProgressStep(IProgressActivity* activity, std::int32_t value) override;
  HRESULT OnProgressChanged(IProgressActivity* activity) override;
  HRESULT OnProgressFinished(IProgressActivity* activity, IUnknown* context) override;
};

// Registers a new sink with the service (the service is held when none is held yet). 1.
int RegisterProgressSink(IProgressService* service);
// Unregisters the sink and releases the service; 1 without a service, else the HRESULT.
HRESULT UnregisterProgressSink();
