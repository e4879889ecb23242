// The host-call record is kept only while a test switches recording on.
#include <gtest/gtest.h>

#include "kt/host/call_log.h"

namespace {

using kt::host::HostCallLog;

// The log is one shared instance, so its state is set at the start and does not depend on what ran
// before.
TEST(HostCallLog, RecordsNothingUnlessSwitchedOn) {
  HostCallLog& log = HostCallLog::Instance();
  log.SetEnabled(false);
  int built = 0;
  for (int i = 0; i < 1000; ++i) {
    kt::host::RecordHostCall("Kernel.SetApplicationVariable fps=");
    kt::host::RecordHostCall([&] {
      ++built;
      return std::string("lazy");
    });
  }
  EXPECT_TRUE(log.Calls().empty());
  EXPECT_EQ(built, 0) << "the text of a line is not even built while recording is off";
  {
    kt::host::ScopedHostCallRecording recording;
    kt::host::RecordHostCall("A");
    kt::host::RecordHostCall([] { return "B"; });
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(log.Calls().empty());
    // "C" arrives after Take has emptied the log, so it is the one line still held when the scope
    // ends. Without it the last check would pass even if lines were kept.
    kt::host::RecordHostCall("C");
  }
  EXPECT_FALSE(log.IsEnabled());
  EXPECT_TRUE(log.Calls().empty()) << "switching recording off forgets the lines";
}

}  // namespace
