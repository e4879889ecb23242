// The host's model service: the current selection of scene objects as the host's property grid
// and navigator see it. The component clears it and selects objects by id (navigator clicks,
// body commands, the scene editor). Selections are handed on to the attribute model's
// SelectObjects when a model is registered under its service id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/ptr.h"

namespace kt::host {

inline constexpr GUID SID_ModelService = kt::com::MakeGuid("{87EC00E5-74E5-4950-962F-5B238B655231}");
// The service that hears whether a track is selected while the simulation data run or replay
// (the host then locks editing of the track). Registered and queried under the same id.
inline constexpr GUID SID_RunningTrackSelection =
    kt::com::MakeGuid("{105854A6-03E6-3031-9141-BDAC891B37F4}");

}  // namespace kt::host

struct IHostModelService : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{3F5D2B07-6C1E-4A8B-9D42-7E0A51C3B6E9}");
  using BaseInterface = IDispatch;

  // 1 while the host allows selecting objects in the scene (the default), else 0.
  virtual HRESULT GetSelectionFlag(std::int32_t* flag) = 0;
  // Adds the object to the selection; `select` 0 removes it instead. E_INVALIDARG for an empty id.
  virtual HRESULT SelectObject(const BSTR& id, std::int32_t select) = 0;
  // Empties the selection.
  virtual HRESULT ClearSelection() = 0;
};

struct IRunningTrackSelection : IUnknown {
  static constexpr IID kIid = kt::host::SID_RunningTrackSelection;

  // 1 while a track item is selected and the data run or replay, else 0.
  virtual HRESULT SetRunningTrackSelection(std::int32_t flag) = 0;
};

namespace kt::host {

// The last flag the running-track selection service received (0 before any) and the number of
// calls it received.
std::int32_t GetRunningTrackSelectionFlag();
int RunningTrackSelectionCalls();

// The C++ side of the registered model service (for the host program and tests).
std::vector<std::string> GetModelSelection();
void SetModelSelectionFlag(std::int32_t flag);
// The calls the service received, one line each ("Clear", "Select id 1").
std::vector<std::string> ModelServiceCalls();

}  // namespace kt::host
