/*
 * Reads and writes the frame limits and the stream buffer size kept in a host settings object.
 * Each accessor passes a small lambda to WithBufferSettings, which looks up the service anew,
 * fetches the settings object and turns a COM error into false. Nothing is cached between calls,
 * and the read methods change their outputs only on success.
 */
#include "feedcore/settings_accessor.h"

#include <functional>

#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/host/interfaces.h"
#include "kt/host/service_lookup.h"

namespace {

// Reaches the buffer settings object through a freshly created service registry and runs fn
// on it; every failure (registry, service, interface, call) ends the operation with false.
bool WithBufferSettings(const std::function<void(kt::com::ComPtr<IDataPointBufferSettings>&)>& fn) {
  try {
    kt::com::ComPtr<IDataPointBufferSettingsService> service =
        kt::host::GetHostService<IDataPointBufferSettingsService>(
            kt::host::SID_DataPointBufferSettingsService);
    kt::com::ComPtr<IDataPointBufferSettings> settings;
    service.Call(&IDataPointBufferSettingsService::GetBufferSettings, settings.Put());
    // The call can succeed and still deliver no object, so this is tested before fn uses it.
    if (!settings) return false;
    // Runs inside the try block so that a ComError from a property call in the lambda also becomes
    // false.
    fn(settings);
    return true;
  } catch (const kt::com::ComError&) {
    return false;
  }
}

}  // namespace

bool VhCSimulationDataPointsSettingsAccessor::ReadMaxSimulationAndTrackFramesFromUDO(
    std::uint32_t& first, std::uint32_t& second) {
  // Both values go into locals first: if the second property fails, neither output has changed.
  std::uint32_t track_frames = 0;
  std::uint32_t simulation_frames = 0;
  const bool ok = WithBufferSettings([&](kt::com::ComPtr<IDataPointBufferSettings>& s) {
    s.Call(&IDataPointBufferSettings::get_MaxTrackFrames, &track_frames);
    s.Call(&IDataPointBufferSettings::get_MaxSimulationFrames, &simulation_frames);
  });
  if (!ok) return false;
  // The order differs from the method's name: first receives the track limit and second the
  // simulation limit. With 100 track and 500 simulation frames the caller gets 100, 500.
  first = track_frames;
  second = simulation_frames;
  return true;
}

bool VhCSimulationDataPointsSettingsAccessor::ReadStreamBufferSizeFromUDO(std::uint32_t& size) {
  std::uint32_t value = 0;
  const bool ok = WithBufferSettings([&](kt::com::ComPtr<IDataPointBufferSettings>& s) {
    s.Call(&IDataPointBufferSettings::get_StreamBufferSize, &value);
  });
  if (ok) size = value;
  return ok;
}

// The value is passed on without a range check, as in the other two write methods; false means
// that the lookup or the call failed.
bool VhCSimulationDataPointsSettingsAccessor::WriteMaxTrackFrameToUDO(std::uint32_t n) {
  return WithBufferSettings([&](kt::com::ComPtr<IDataPointBufferSettings>& s) {
    s.Call(&IDataPointBufferSettings::put_MaxTrackFrames, n);
  });
}

bool VhCSimulationDataPointsSettingsAccessor::WriteMaxSimulationFramesToUDO(std::uint32_t n) {
  return WithBufferSettings([&](kt::com::ComPtr<IDataPointBufferSettings>& s) {
    s.Call(&IDataPointBufferSettings::put_MaxSimulationFrames, n);
  });
}

bool VhCSimulationDataPointsSettingsAccessor::WriteStreamBufferSizeToUDO(std::uint32_t n) {
  return WithBufferSettings([&](kt::com::ComPtr<IDataPointBufferSettings>& s) {
    s.Call(&IDataPointBufferSettings::put_StreamBufferSize, n);
  });
}
