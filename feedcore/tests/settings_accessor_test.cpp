/*
 * Checks that the accessor reads and writes three buffer settings through a service looked up in
 * the host's registry. ScopedBufferSettings supplies that service and a settings object whose
 * values_ hold, in order, the track frames, the simulation frames and the stream buffer size. The
 * tests write through the accessor and look at values_ directly, or start from known values and
 * read them back; the last one uses the host's own settings object instead.
 */
#include "feedcore/settings_accessor.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace feedcore_test {
namespace {

using Accessor = VhCSimulationDataPointsSettingsAccessor;

TEST(SettingsAccessorTest, ReadsInThePropertyOrder) {
  ScopedBufferSettings settings(500, 3000, 64);
  std::uint32_t first = 0, second = 0, size = 0;
  EXPECT_TRUE(Accessor::ReadMaxSimulationAndTrackFramesFromUDO(first, second));
  EXPECT_EQ(first, 500u);    // track frames
  EXPECT_EQ(second, 3000u);  // simulation frames
  EXPECT_TRUE(Accessor::ReadStreamBufferSizeFromUDO(size));
  EXPECT_EQ(size, 64u);
}

TEST(SettingsAccessorTest, WritesEachProperty) {
  ScopedBufferSettings settings(1, 2, 3);
  struct Case {
    bool (*write)(std::uint32_t);
    int index;
  };
  const Case cases[] = {{&Accessor::WriteMaxTrackFrameToUDO, 0},
                        {&Accessor::WriteMaxSimulationFramesToUDO, 1},
                        {&Accessor::WriteStreamBufferSizeToUDO, 2}};
  // Each writer gets its own value, 100, 101 and 102, so one that reached another's slot would
  // show in the reads below.
  std::uint32_t value = 100;
  for (const Case& c : cases) {
    EXPECT_TRUE(c.write(value));
    EXPECT_EQ(settings.settings().values_[c.index], value);
    ++value;
  }
  std::uint32_t first = 0, second = 0, size = 0;
  Accessor::ReadMaxSimulationAndTrackFramesFromUDO(first, second);
  Accessor::ReadStreamBufferSizeFromUDO(size);
  EXPECT_EQ(first, 100u);
  EXPECT_EQ(second, 101u);
  EXPECT_EQ(size, 102u);
}

// Every way the settings can be out of reach leaves the outputs and the stored values as they
// were.
TEST(SettingsAccessorTest, KeepsOutputsOnFailure) {
  enum class Failure { kNoService, kNoBufferSettings, kFailingCalls, kWrongInterface };
  for (Failure failure : {Failure::kNoService, Failure::kNoBufferSettings, Failure::kFailingCalls,
                          Failure::kWrongInterface}) {
    // Built in each pass with the same starting values, which the checks at the end expect
    // unchanged.
    ScopedBufferSettings settings(500, 3000, 64);
    switch (failure) {
      case Failure::kNoService:
        kt::host::GetServiceRegistry()->RevokeService(kt::host::SID_DataPointBufferSettingsService);
        break;
      case Failure::kNoBufferSettings:
        settings.service().hand_out_ = false;
        break;
      case Failure::kFailingCalls:
        settings.settings().fail_ = true;
        break;
      case Failure::kWrongInterface:
        // Something else registered under the id.
        kt::host::GetServiceRegistry()->RegisterService(
            settings.settings().GetUnknown(), kt::host::SID_DataPointBufferSettingsService);
        break;
    }
    // The outputs start at 7, 8 and 9, unlike both 0 and the stored 500, 3000 and 64, so clearing
    // them or filling just one on failure would be noticed.
    std::uint32_t first = 7, second = 8, size = 9;
    EXPECT_FALSE(Accessor::ReadMaxSimulationAndTrackFramesFromUDO(first, second));
    EXPECT_FALSE(Accessor::ReadStreamBufferSizeFromUDO(size));
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(size, 9u);
    EXPECT_FALSE(Accessor::WriteMaxTrackFrameToUDO(1));
    EXPECT_FALSE(Accessor::WriteMaxSimulationFramesToUDO(1));
    EXPECT_FALSE(Accessor::WriteStreamBufferSizeToUDO(1));
    settings.settings().fail_ = false;
    EXPECT_EQ(settings.settings().values_[0], 500u);
    EXPECT_EQ(settings.settings().values_[1], 3000u);
    EXPECT_EQ(settings.settings().values_[2], 64u);
  }
}

TEST(SettingsAccessorTest, WorksWithTheHostSettingsObject) {
  kt::host::ResetHost();
  kt::com::ComPtr<IUnknown> object;
  ASSERT_TRUE(SUCCEEDED(object.CreateInstance(kt::host::CLSID_DataPointBufferSettings)));
  kt::host::GetServiceRegistry()->RegisterService(object.Get(),
                                                  kt::host::SID_DataPointBufferSettingsService);
  // Different values, so a swap of the two settings would show.
  EXPECT_TRUE(Accessor::WriteMaxTrackFrameToUDO(11));
  EXPECT_TRUE(Accessor::WriteMaxSimulationFramesToUDO(22));
  std::uint32_t first = 0, second = 0;
  EXPECT_TRUE(Accessor::ReadMaxSimulationAndTrackFramesFromUDO(first, second));
  EXPECT_EQ(first, 11u);
  EXPECT_EQ(second, 22u);
  kt::host::ResetHost();
}

}  // namespace
}  // namespace feedcore_test
