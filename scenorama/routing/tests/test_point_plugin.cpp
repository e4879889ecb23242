// A data point plug-in for the router's loading tests: its point is named by KT_TEST_POINT_NAME;
// built also without the factory export and with a factory that gives no point.
#include "feedcore/stream_source_point.h"
#include "kt/ui/dialog.h"

#ifndef KT_TEST_POINT_NAME
#define KT_TEST_POINT_NAME "Alpha"
#endif

namespace {

// The defaults of a stream source, except the type, stream, bodies, role and track safety.
class PlugInPoint final : public SimulationDataPoints::VhCStreamSourcePoint {
 public:
  PlugInPoint() : VhCStreamSourcePoint(KT_TEST_POINT_NAME, "") {}
  std::string GetType() override { return "Test"; }
  std::string GetStream() override { return "stream"; }
  int IsStreamSource() override { return 0; }
  int GetBodies(std::string* names, int) override {
    if (names) *names = "a|b";
    return 1;
  }
  SimulationDataPoints::VhCSimulationDataFrame* GetSimulationData(std::uint32_t&) override {
    return nullptr;
  }
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }
  SimulationDataPoints::TRACK_SAFETY IsTrackSafe(std::uint32_t&) override {
    return SimulationDataPoints::TRACK_SAFE;
  }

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
