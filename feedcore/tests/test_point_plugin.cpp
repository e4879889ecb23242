// A data point plug-in for the factory contract test.
#include "test_support.h"

extern "C" SimulationDataPoints::VhCSimulationDataPoint* DllCreateSimulationDataPointFactory() {
  return new feedcore_test::TestPoint("Plugged", "Plugged point");
}
