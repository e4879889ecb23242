// The choice lists of the host's property grid (IPropertyGridInfoProvider): the active data
// point's body streams and instrument signals, the bodies of the scene's main movable-body group
// and the scene's own observers. The component registers one provider in the host's service
// registry at start-up. Scripts reach the same members late-bound by name.
#pragma once

#include "kt/com/object.h"
#include "kt/host/automation_objects.h"

class VhIPropertyGridInfoProvider final
    : public kt::com::Object<VhIPropertyGridInfoProvider, IPropertyGridInfoProvider, IDispatch> {
 public:
  // "Not connected" (str::kNotConnected), then the body names of the first active data point.
  // Without a simulation data controller or an active point, the one element "Not connected".
  HRESULT GetBodyStreamChoices(SAFEARRAY* choices) override;
  // Empty arrays while no scene is open.
  HRESULT GetMovableBodyNames(SAFEARRAY* names) override;
  HRESULT GetObserverNames(SAFEARRAY* names) override;
  // "Not connected", then each instrument of the active data point (asking marks the scene's
  // instruments for reconnection). E_FAIL for a null out-parameter or without a controller.
  HRESULT GetInstrumentSignalChoices(SAFEARRAY* choices) override;

  static const kt::com::DispatchTable<VhIPropertyGridInfoProvider>& DispatchMembers();
};
