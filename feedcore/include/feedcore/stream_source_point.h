// The base of a plain stream source: a data point with the defaults of every operation that a
// source which only delivers frames need not change.
//
// A data source plug-in derives its point from VhCStreamSourcePoint instead of
// VhCSimulationDataPoint and implements only
//
//   std::string GetType();                                  // the channel type text
//   std::string GetStream();                                // the file path or connection name
//   VhCSimulationDataFrame* GetSimulationData(uint32_t& id); // the newest frame of this call
//   std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage(); // its settings page, or nullptr
//
// (GetPropertyPage has no default here because this library does not see the UI layer: the
// point's own source includes the page's header, kt/ui/dialog.h, and links KtUi.)
// and overrides whichever default below does not fit it (a property page, body and instrument
// names, a connection to open and close, a bulk or sink role). The class adds no virtual
// operation and no data: a point derived from it has the virtual table of
// VhCSimulationDataPoint, so the plug-in interface (the exported factory and the order of the
// virtual operations) is the same as for a point derived directly.
#pragma once

#include <cstdint>
#include <string>

#include "feedcore/simulation_data_point.h"

namespace SimulationDataPoints {

class VhCStreamSourcePoint : public VhCSimulationDataPoint {
 public:
  using VhCSimulationDataPoint::VhCSimulationDataPoint;

  // ---- connection: nothing to open or close; a started point stays started.
  void CloseConnection() override {}
  // 1: started.
  int OpenConnection() override { return 1; }
  // 1.
  std::int32_t GetVersion() override { return 1; }
  // 0.
  std::int32_t GetCommunicationMode() override { return 0; }
  // Accepts and ignores the settings: 1. A point whose type or stream can be set overrides it.
  int SetChannelProperties(const std::string&, const std::string&, std::int32_t,
                           std::uint32_t) override {
    return 1;
  }
  // 1: ready to run.
  int CheckConsistency() override { return 1; }

  // ---- role: a stream source, never a sink, not a bulk source.
  int IsSource() override { return 1; }
  int IsSink() override { return 0; }
  int CanBeSource() override { return 1; }
  int CanBeSink() override { return 0; }
  int IsStreamSource() override { return 1; }
  int IsBulkSource() override { return 0; }

  // ---- names: none known (names emptied, 0).
  int GetBodies(std::string* names, int) override {
    if (names != nullptr) names->clear();
    return 0;
  }
  // No further type names: 0.
  std::int32_t GetTypes(StringList*) override { return 0; }
  int getInstrumentNames(StringList&, bool) override { return 0; }
  int getInstrumentUnits(StringList&, bool) override { return 0; }
  // Names the router hands back are not kept.
  void setBodyNames(const StringList&) override {}
  void setInstrumentNames(const StringList&) override {}
  void setInstrumentUnits(const StringList&) override {}

  // ---- data: nothing filled ahead (0: the router asks GetSimulationData), nothing received as a
  // sink (0).
  int StreamToBuffer() override { return 0; }
  int SetSimulationData(VhCSimulationDataTracker&) override { return 0; }
  VHPOINT_StateEnum HandleNotification(std::int32_t, std::uint32_t, std::int32_t) override {
    return VHPOINT_STATE_NONE;
  }
  // Nothing to do on activation and deactivation: true.
  bool activateSimulationDataPoint() override { return true; }
  bool deactivateSimulationDataPoint() override { return true; }
  // 0: the frames keep their own time stamps.
  int NeedWindowsTimeStamp() override { return 0; }
  // The frame buffer's track safety; SetTrackSafety keeps nothing.
  TRACK_SAFETY IsTrackSafe(std::uint32_t&) override { return GetFrameBufferTrackSafety(); }
  void SetTrackSafety(TRACK_SAFETY) override {}

 protected:
  // Knows no parameter: -1.
  int getSDPSpecificParameter(VhTSDPParameterType, void*) override { return -1; }
};

}  // namespace SimulationDataPoints
