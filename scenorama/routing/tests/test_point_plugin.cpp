// A data point plug-in for the router's loading tests: its point is named by KT_TEST_POINT_NAME;
// built also without the factory export and with a factory that gives no point.
#include "feedcore/simulation_data_point.h"
#include "kt/ui/dialog.h"

#ifndef KT_TEST_POINT_NAME
#define KT_TEST_POINT_NAME "Alpha"
#endif

namespace {

class PlugInPoint final : public SimulationDataPoints::VhCSimulationDataPoint {
 public:
  PlugInPoint() : VhCSimulationDataPoint(KT_TEST_POINT_NAME, "") {}
  void CloseConnection() override {}
  int OpenConnection() override { return 1; }
  std::int32_t GetVersion() override { return 1; }
  std::string GetType() override { return "Test"; }
  std::string GetStream() override { return "stream"; }
  std::int32_t GetCommunicationMode() override { return 0; }
  int SetChannelProperties(const std::string&, const std::string&, std::int32_t,
                           std::uint32_t) override {
    return 1;
  }
  int CheckConsistency() override { return 1; }
  int IsSource() override { return 1; }
  int IsSink() override { return 0; }
  int CanBeSource() override { return 1; }
  int CanBeSink() override { return 0; }
  int IsStreamSource() override { return 0; }
  int IsBulkSource() override { return 0; }
  int GetBodies(std::string* names, int) override {
    if (names) *names = "a|b";
    return 1;
  }
  std::int32_t GetTypes(StringList*) override { return 0; }
  int StreamToBuffer() override { return 0; }
  int SetSimulationData(SimulationDataPoints::VhCSimulationDataTracker&) override { return 0; }
  SimulationDataPoints::VhCSimulationDataFrame* GetSimulationData(std::uint32_t&) override {
    return nullptr;
  }
  SimulationDataPoints::VHPOINT_StateEnum HandleNotification(std::int32_t, std::uint32_t,
                                                             std::int32_t) override {
    return SimulationDataPoints::VHPOINT_STATE_NONE;
  }
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }
  bool activateSimulationDataPoint() override { return true; }
  bool deactivateSimulationDataPoint() override { return true; }
  int getInstrumentNames(StringList&, bool) override { return 0; }
  int getInstrumentUnits(StringList&, bool) override { return 0; }
  void setBodyNames(const StringList&) override {}
  void setInstrumentNames(const StringList&) override {}
  void setInstrumentUnits(const StringList&) override {}
  int NeedWindowsTimeStamp() override { return 0; }
  SimulationDataPoints::TRACK_SAFETY IsTrackSafe(std::uint32_t&) override {
    return SimulationDataPoints::TRACK_SAFE;
  }
  void SetTrackSafety(SimulationDataPoints::TRACK_SAFETY) override {}

 protected:
  int getSDPSpecificParameter(SimulationDataPoints::VhTSDPParameterType, void*) override {
    return 0;
  }
};

}  // namespace

#ifndef KT_TEST_POINT_NO_EXPORT
extern "C" __attribute__((visibility("default"))) SimulationDataPoints::VhCSimulationDataPoint*
DllCreateSimulationDataPointFactory() {
#ifdef KT_TEST_POINT_NULL_FACTORY
  return nullptr;
#else
  return new PlugInPoint();
#endif
}
#endif
