/*
 * Exercises a data point through a concrete test double: its settings, the wrappers around its
 * frame buffer, the three-part configuration text, the stream buffer size read from the host's
 * settings service, a channel's link to its owning point, and the smallest stream source. Frames
 * enter through the double's Produce, which appends while the buffer takes more and otherwise
 * fills the reserve frame. The time queries also need time stamp support switched on, so a test
 * produces frames and sets that flag before it reads times. The settings service is registered in
 * the host, outside the point, so the test that uses it resets the host around itself.
 */
#include "feedcore/simulation_data_point.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "feedcore/settings_accessor.h"
#include "test_support.h"

namespace feedcore_test {
namespace {

static_assert(std::is_same_v<VhTWindowHandle, kt::ui::Handle>,
              "a notification target is a window handle of the UI layer");

// Checks the values a fresh point starts with, then reads back what the setters stored.
TEST(VhCSimulationDataPointTest, Construction) {
  // An empty caption falls back to the name, so the GUI caption here is "Network" too.
  TestPoint point("Network", "");
  EXPECT_EQ(point.GetName(), "Network");
  EXPECT_EQ(point.GetGuiCaption(), "Network");
  TestPoint captioned("Network", "Net");
  EXPECT_EQ(captioned.GetGuiCaption(), "Net");
  EXPECT_EQ(point.GetInitialStreamMode(), 1);
  EXPECT_EQ(point.GetProgressBarActivityID(), 0);
  EXPECT_EQ(point.GetNotificationTarget(), 0u);
  // ASSERT rather than EXPECT, because the next check dereferences the buffer.
  ASSERT_NE(point.GetFrameBuffer(), nullptr);
  EXPECT_EQ(point.GetFrameBuffer()->GetRepeat(), 1);
  std::uint32_t n = 9;
  EXPECT_EQ(point.GetFrameBufferSize(n), 0);  // unlimited
  EXPECT_EQ(point.GetFrameBufferTrackSafety(), TRACK_NOT_SAFE);
  point.SetInitialStreamMode(0);
  point.SetProgressBarActivityID(17);
  point.SetNotificationTarget(5);
  EXPECT_EQ(point.GetInitialStreamMode(), 0);
  EXPECT_EQ(point.GetProgressBarActivityID(), 17);
  EXPECT_EQ(point.GetNotificationTarget(), 5u);
  // getParameter passes this request on to getSDPSpecificParameter; the double counts the call and
  // answers -1, so a count of 1 proves the path was taken.
  EXPECT_EQ(point.getParameter(SDP_PARAMETER_NONE, nullptr), -1);
  EXPECT_EQ(point.specific_calls_, 1);
}

// Out parameters are seeded with non-zero values, so a wrapper that returned without writing its
// neutral 0 would be caught.
TEST(VhCSimulationDataPointTest, EmptyBufferWrappersAreNeutral) {
  TestPoint point;
  // After a time-base restart the buffer is empty: nothing may throw, everything is neutral.
  point.Produce({0.0, 1.0});
  point.ResetFrameBuffer();
  // Time stamp support is on, so the failures below come from the empty buffer and not from a
  // missing flag.
  point.SetTimestampSupport(1);
  std::uint32_t id = 5;
  int flag = 5;
  EXPECT_EQ(point.Rewind(2.0, 1.0, 0.5, id, flag), nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(flag, 0);
  id = 5;
  flag = 5;
  EXPECT_EQ(point.FastForward(2.0, 1.0, 0.5, id, flag), nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(flag, 0);
  double t = 5;
  EXPECT_EQ(point.GetFrameBufferLatestTime(t), 0);
  EXPECT_EQ(t, 0.0);
  t = 5;
  EXPECT_EQ(point.GetFrameBufferEarliestTime(t), 0);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(point.GetAtTime(1.0), nullptr);
  EXPECT_EQ(point.GetRecent(id), nullptr);
  EXPECT_EQ(point.GetNext(id, &flag), nullptr);
  EXPECT_EQ(point.GetPrevious(id, &flag), nullptr);
  // Id 1 named a frame before the reset; now it cannot be selected.
  EXPECT_EQ(point.SetRecent(1), 0);
  std::uint32_t n = 3;
  EXPECT_EQ(point.GetBufferedFrames(n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(point.GetFrameBufferSizeEx(), 0u);
  EXPECT_EQ(point.GetTimeStampOfCurrentElement(t), 0);
  EXPECT_EQ(point.GetBufferedFrameAtSimulationTime(), nullptr);
  // Preparing a replay succeeds even with nothing buffered.
  EXPECT_EQ(point.PrepareBufferForTimeSyncReplay(1, 0), 1);
}

// Stamps before 0 are the buffer's times: the earliest is the oldest stamp, not "none".
TEST(VhCSimulationDataPointTest, TheEarliestTimeMayLieBeforeZero) {
  TestPoint point;
  point.Produce({-2.0, -1.5});
  point.SetTimestampSupport(1);
  // Starts at 0.0, the value an empty buffer would leave, so -2.0 below can have come from the
  // frames alone.
  double t = 0.0;
  EXPECT_EQ(point.GetFrameBufferEarliestTime(t), 1);
  EXPECT_EQ(t, -2.0);
  EXPECT_EQ(point.GetFrameBufferLatestTime(t), 1);
  EXPECT_EQ(t, -1.5);
}

// Four frames stand 0.5 apart and get the ids 1 to 4; the test reads them, moves through them, and
// then limits the buffer.
TEST(VhCSimulationDataPointTest, BufferWrappersWithFrames) {
  TestPoint point;
  point.Produce({0.0, 0.5, 1.0, 1.5});
  point.SetTimestampSupport(1);
  double t = 0;
  EXPECT_EQ(point.GetFrameBufferLatestTime(t), 1);
  EXPECT_EQ(t, 1.5);
  EXPECT_EQ(point.GetFrameBufferEarliestTime(t), 1);
  EXPECT_EQ(t, 0.0);
  // With support off the query answers 0 although the four frames are still there.
  point.SetTimestampSupport(0);
  EXPECT_EQ(point.GetFrameBufferEarliestTime(t), 0);  // no usable time stamps
  point.SetTimestampSupport(1);
  std::uint32_t id = 0;
  int at = 0;
  // Going back 0.5 from 1.5 gives 1.0, the third frame.
  ASSERT_NE(point.Rewind(1.5, 1.0, 0.5, id, at), nullptr);
  EXPECT_EQ(id, 3u);
  // Ten seconds past 1.0 lies beyond the last stamp of 1.5, so the result stops at the last frame,
  // id 4, and the flag reports the end.
  ASSERT_NE(point.FastForward(1.0, 1.0, 10.0, id, at), nullptr);
  EXPECT_EQ(id, 4u);
  EXPECT_EQ(at, 1);
  // The repeat flag is on: time 2.0 wraps to 0.5.
  ASSERT_NE(point.GetAtTime(2.0), nullptr);
  // GetAtTime makes the frame it finds the recent one. The buffer spans 1.5, so 2.0 - 1.5 = 0.5 is
  // handed out here, not the newest frame.
  EXPECT_EQ(point.GetRecent(id)->GetTimestamp(), 0.5);
  // GetBufferedFrameAtSimulationTime takes no time of its own; it looks up the one stored here.
  point.SetSimulationTime(1.0);
  EXPECT_EQ(point.GetBufferedFrameAtSimulationTime()->GetTimestamp(), 1.0);
  EXPECT_EQ(point.SetFrameBufferRepeat(0), 1);
  // A lower limit takes effect at once: the four frames are cut to two without waiting for the
  // next append.
  point.SetFrameBufferSize(2);
  EXPECT_EQ(point.GetFrameBufferSizeEx(), 2u);
  EXPECT_EQ(point.GetRequestedFrameBufferSize(), 2u);
  EXPECT_EQ(point.IsFrameBufferAtLimit(), 1);
  std::uint32_t limit = 0;
  // A return value of 1 says that a limit is set and that the argument holds it; an unlimited
  // buffer returns 0.
  EXPECT_EQ(point.GetFrameBufferSize(limit), 1);
  EXPECT_EQ(limit, 2u);
  // At the limit the newest frame lives in the reserve frame.
  point.Produce({7.0});
  // The count stays at the limit of 2, because Produce was told the frame is not appendable and
  // passed it to the reserve frame.
  EXPECT_EQ(point.GetFrameBufferSizeEx(), 2u);
  EXPECT_EQ(point.GetFrameBuffer()->GetReserveFrame().GetTimestamp(), 7.0);
  point.Reset();
  EXPECT_EQ(point.GetFrameBufferSizeEx(), 0u);
}

// A copy leaves the point's buffer in place, while relinquishing moves it out to the caller and
// gives the point a new one.
TEST(VhCSimulationDataPointTest, RelinquishAndCopyTheBuffer) {
  TestPoint point;
  point.Produce({0.0, 1.0});
  std::unique_ptr<VhCSimulationDataFrames> copy = point.CopySimulationFrameBuffer();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetCount(), 2u);
  // Different heads show that the copy holds frames of its own and does not share the point's.
  EXPECT_NE(copy->GetFrameList().GetHead(), point.GetFrameBuffer()->GetFrameList().GetHead());
  // Kept to show that RelinquishFrameBuffer hands over this very object and not a copy.
  VhCSimulationDataFrames* before = point.GetFrameBuffer();
  std::unique_ptr<VhCSimulationDataFrames> taken = point.RelinquishFrameBuffer();
  EXPECT_EQ(taken.get(), before);
  EXPECT_EQ(taken->GetCount(), 2u);
  // The point has a replacement buffer straight away, empty, unlimited and with repeat on, like
  // that of a new point.
  ASSERT_NE(point.GetFrameBuffer(), nullptr);
  EXPECT_EQ(point.GetFrameBufferSizeEx(), 0u);
  EXPECT_EQ(point.GetFrameBuffer()->GetRepeat(), 1);
  std::uint32_t limit = 1;
  EXPECT_EQ(point.GetFrameBufferSize(limit), 0);
}

// One text to split, with the expected return value and parts. In the table the result is 1
// exactly when " : " occurs at least twice, even if nothing could be extracted.
struct InfoCase {
  const char* text;
  int result;
  const char* caption;  // "~" = untouched
  const char* type;
  const char* stream;
};

// Covers building the text, splitting it again, and the text a point makes from its own caption,
// type and stream.
TEST(VhCSimulationDataPointTest, ConfigurationInfoText) {
  // An empty type or stream is written as a placeholder; splitting turns the placeholder back into
  // an empty string, whatever its letter case.
  EXPECT_EQ(VhCSimulationDataPoint::GenerateConfigurationInfoText("Net", "", ""),
            "Net : <Type> : <Stream>");
  EXPECT_EQ(VhCSimulationDataPoint::GenerateConfigurationInfoText("A", "B", "C"), "A : B : C");
  // The split uses the first two separators, so "x : y" stays whole as the stream. The colon in
  // "C:\\data" is no separator because it has no spaces around it.
  const InfoCase cases[] = {
      {"Net : <Type> : <Stream>", 1, "Net", "", ""},
      {"Net : <TYPE> : <stream>", 1, "Net", "", ""},
      {"A : B : C:\\data\\run 1.mdf", 1, "A", "B", "C:\\data\\run 1.mdf"},
      {"A : B : x : y", 1, "A", "B", "x : y"},
      {"OnlyCaption : type", 0, "OnlyCaption", "~", "~"},
      {" : B : C", 1, "~", "~", "~"},  // starts with the separator: nothing extracted
      {" : B", 0, "~", "~", "~"},
      {"NoSeparator", 0, "", "~", "~"},  // caption emptied
      {"", 0, "~", "~", "~"},
      {"A :  : C", 1, "A", "~", "~"},  // empty type: only the caption
  };
  for (const InfoCase& c : cases) {
    // The "~" seed tells an output that was left alone from one that was set to empty.
    std::string caption = "~", type = "~", stream = "~";
    EXPECT_EQ(
        VhCSimulationDataPoint::ExtractConfigurationInfoText(c.text, &caption, &type, &stream),
        c.result)
        << c.text;
    EXPECT_EQ(caption, c.caption) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(stream, c.stream) << c.text;
  }
  // Callers may pass null for parts they don't need and still learn whether the text is complete.
  EXPECT_EQ(
      VhCSimulationDataPoint::ExtractConfigurationInfoText("A : B : C", nullptr, nullptr, nullptr),
      1);

  // The caption "Motion" opens the text, not the name "File".
  TestPoint point("File", "Motion");
  point.SetChannelProperties("MDF", "C:\\data\\run 1.mdf", 0, 0);
  EXPECT_EQ(point.GetConfigurationInfoText(1), "Motion : MDF : C:\\data\\run 1.mdf");
  // With 0 the directory is cut from the stream and the file name remains; with 1 the full path is
  // kept.
  EXPECT_EQ(point.GetConfigurationInfoText(0), "Motion : MDF : run 1.mdf");
  point.SetChannelProperties("", "", 0, 0);
  EXPECT_EQ(point.GetConfigurationInfoText(0), "Motion : <Type> : <Stream>");
}

// The size is stored in the settings service and not in the point, and the maximum number of
// simulation frames bounds it on writing and on reading.
TEST(VhCSimulationDataPointTest, StreamToBufferSizeFollowsTheSettings) {
  {
    // Maximum track frames 500, maximum simulation frames 3000, stream buffer size 100.
    ScopedBufferSettings settings(500, 3000, 100);
    TestPoint point;
    EXPECT_EQ(point.GetStreamToBufferSize(), 100u);
    point.SetStreamToBufferSize(3001);  // above the maximum: nothing changes
    EXPECT_EQ(settings.settings().values_[2], 100u);
    // No write reached the service, so the value was refused before the call and not corrected
    // afterwards.
    EXPECT_EQ(settings.settings().writes_, 0);
    // The maximum itself is accepted: the bound is inclusive.
    point.SetStreamToBufferSize(3000);
    EXPECT_EQ(settings.settings().values_[2], 3000u);
    EXPECT_EQ(point.GetStreamToBufferSize(), 3000u);
    // Changed behind the point's back: the stored size is still 3000, but the read gives the
    // smaller of 3000 and 200.
    settings.settings().values_[1] = 200;  // the maximum bounds it
    EXPECT_EQ(point.GetStreamToBufferSize(), 200u);
  }
  // Without the service both read as 0: only 0 is accepted.
  kt::host::ResetHost();
  TestPoint point;
  EXPECT_EQ(point.GetStreamToBufferSize(), 0u);
  point.SetStreamToBufferSize(1);  // above the maximum of 0: refused
  EXPECT_EQ(point.GetStreamToBufferSize(), 0u);
}

}  // namespace
}  // namespace feedcore_test

namespace feedcore_test {
namespace {

// A concrete channel with fixed answers, so the base's type name and owner link can be tested
// alone. Point() makes the link readable from the test.
class TestChannel : public VhCChannel {
 public:
  using VhCChannel::VhCChannel;
  std::string GetStream() override { return "s"; }
  int CanBeSource() override { return 1; }
  int SetStream(const std::string&) override { return 1; }
  int CheckConsistency() override { return 1; }
  int IsSink() override { return 0; }
  int IsSource() override { return 1; }
  void CloseConnection() override {}
  int OpenConnection() override { return 1; }
  int GetBodies(std::string*) override { return 0; }
  int GetSimulationData(VhCSimulationDataFrame* frame) override { return frame ? 1 : 0; }
  int SetSimulationData(VhCSimulationDataTracker&) override { return 0; }
  int HandleNotification(std::int32_t, std::uint32_t, std::int32_t) override { return 0; }
  VhCSimulationDataPoint* Point() const { return GetSimulationDataPoint(); }
};

// A channel built without arguments calls itself "Display" and belongs to no point.
TEST(VhCChannelTest, TypeNameAndOwningPoint) {
  TestChannel display;
  EXPECT_EQ(display.GetType(), "Display");
  EXPECT_EQ(display.GetNumberOfBodies(), 0u);
  EXPECT_EQ(display.Point(), nullptr);
  // Declared before the channel that refers to it, so it is destroyed after that channel.
  TestPoint point;
  TestChannel udp("UDP", &point);
  EXPECT_EQ(udp.GetType(), "UDP");
  EXPECT_EQ(udp.Point(), &point);
  // A channel can be detached from its point by passing null.
  udp.SetSimulationDataPoint(nullptr);
  EXPECT_EQ(udp.Point(), nullptr);
}

}  // namespace
}  // namespace feedcore_test

namespace feedcore_test {
namespace {

// The least a stream source implements when it derives from the base with the defaults.
class MinimalSource final : public VhCStreamSourcePoint {
 public:
  MinimalSource() : VhCStreamSourcePoint("Minimal", "") {}
  std::string GetType() override { return "Minimal"; }
  std::string GetStream() override { return "here"; }
  VhCSimulationDataFrame* GetSimulationData(std::uint32_t& id) override { return GetRecent(id); }
  std::unique_ptr<kt::ui::PropertyPage> GetPropertyPage() override { return nullptr; }
};

// A new pure virtual method in the base without a default would stop the build here.
static_assert(!std::is_abstract_v<MinimalSource>,
              "a stream source implements its type, stream, frames and page, the base the rest");
// A data member that makes the base larger than the point stops the build here.
static_assert(sizeof(VhCStreamSourcePoint) == sizeof(VhCSimulationDataPoint),
              "the base with the defaults adds no data to the plug-in's point");

// Calls go through a pointer to the point type, as a host holding a plug-in would make them, so
// the overrides are reached by virtual dispatch.
TEST(VhCStreamSourcePointTest, AMinimalSourceIsAStartedStreamSourceWithNothingElse) {
  std::unique_ptr<VhCSimulationDataPoint> point = std::make_unique<MinimalSource>();
  EXPECT_EQ(point->OpenConnection(), 1);
  EXPECT_EQ(point->CheckConsistency(), 1);
  EXPECT_EQ(point->IsSource(), 1);
  EXPECT_EQ(point->CanBeSource(), 1);
  EXPECT_EQ(point->IsStreamSource(), 1);
  // The sum checks three answers at once: as 0 or 1 flags they add up to 0 only if none is set.
  EXPECT_EQ(point->IsSink() + point->CanBeSink() + point->IsBulkSource(), 0);
  // The call reports success, yet the next two lines still see the source's own type and stream.
  EXPECT_EQ(point->SetChannelProperties("Other", "there", 0, 0), 1);
  EXPECT_EQ(point->GetType(), "Minimal");  // the settings are not kept
  EXPECT_EQ(point->GetStream(), "here");
  // Seeded so that the test sees GetBodies clear the string and not merely leave it.
  std::string bodies = "stale";
  EXPECT_EQ(point->GetBodies(&bodies, 1), 0);
  EXPECT_EQ(bodies, "");
  // One list serves three calls and is checked once at the end; an entry added by one of them
  // would remain in it.
  VhCSimulationDataPoint::StringList names;
  EXPECT_EQ(point->GetTypes(&names), 0);
  EXPECT_EQ(point->getInstrumentNames(names, true), 0);
  EXPECT_EQ(point->getInstrumentUnits(names, true), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(point->StreamToBuffer(), 0);
  EXPECT_TRUE(point->activateSimulationDataPoint());
  EXPECT_TRUE(point->deactivateSimulationDataPoint());
  EXPECT_EQ(point->NeedWindowsTimeStamp(), 0);
  EXPECT_EQ(point->HandleNotification(1, 2, 3), VHPOINT_STATE_NONE);
  std::uint32_t reason = 0;
  // The base defers to the track safety of the frame buffer.
  EXPECT_EQ(point->IsTrackSafe(reason), point->GetFrameBufferTrackSafety());
  int waiting = 7;
  EXPECT_EQ(point->getParameter(SDP_PARAMETER_DATA_WAITING, &waiting), -1);
  std::uint32_t id = 0;
  EXPECT_EQ(point->GetSimulationData(id), nullptr);  // an empty buffer has no recent frame
}

}  // namespace
}  // namespace feedcore_test
