// Setup, close, running state, request dispatch and instrument values of the API core.
#include <cstdint>
#include <cstring>

#include "core_fixture.h"
#include "ktni/ktni_wire.h"

namespace ktni_test {
namespace {

// Drives the API entry points over the fake platform and checks return values, recorded platform
// calls and the bytes sent. Tests start from one of two small set-ups, change a field or inject a
// platform fault, and call Setup. Requests are queued first and take effect when the core polls,
// either through PollOnce or while it sends a frame. Instrument values are stored by
// KTNISetInstrumentData and become visible with the next frame, which SentValues uses to read them
// back. Faults set on the fake last until they are cleared or the fixture resets it.
SetupSpec TwoBodiesOneInstrument() {
  SetupSpec s;
  s.bodies = "A|B";
  s.numBodies = 2;
  s.names = "v";
  s.units = "m/s";
  s.types = {12};
  s.ctrlOut = 100;
  return s;
}

TEST_F(CoreTest, SetupOpensSocketsInOrderAndSecondSetupIsRefused) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  EXPECT_EQ(Fake().initCalls, 1);
  EXPECT_EQ(Fake().opens,
            (std::vector<std::string>{"anim:5003", "ctrlsend:5002", "ctrlrecv:5001"}));

  SetupSpec other = TwoBodiesOneInstrument();
  other.bodies = "X";
  other.numBodies = 1;
  // 1 means already set up, as opposed to 2 for a set-up that failed.
  EXPECT_EQ(Setup(other), 1);
  EXPECT_EQ(Fake().opens.size(), 3u);
  // The first configuration is kept.
  Request(KTNI_REQUEST_CONFIG_DATA);
  PollOnce();
  ASSERT_EQ(Fake().ctrl.size(), 1u);
  // Byte 4 is the low byte of the body count: 2 for A|B, where the refused set-up would have given
  // 1.
  EXPECT_EQ(Fake().ctrl[0].data[4], 2);
}

TEST_F(CoreTest, CloseThenSetupOpensAgain) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  KTNIClose();
  // One close for each of the three sockets, and a single one for the interface under them.
  EXPECT_EQ(Fake().closeCalls, 3);
  EXPECT_EQ(Fake().closeInterfaceCalls, 1);
  EXPECT_EQ(Fake().liveAllocations, 0);
  EXPECT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  EXPECT_EQ(Fake().initCalls, 2);
  EXPECT_EQ(Fake().opens.size(), 6u);
}

struct BadSetup {
  const char* what;
  // Either spoils the spec or sets a fault on the fake. A plain function pointer is enough because
  // the lambdas capture nothing.
  void (*change)(SetupSpec&);
};

class CoreBadSetupTest : public CoreTest, public ::testing::WithParamInterface<BadSetup> {};

TEST_P(CoreBadSetupTest, ReturnsFailureAndFreesEverything) {
  SetupSpec s = TwoBodiesOneInstrument();
  // Runs in the test body, after the fixture has reset the fake, so an injected fault is still in
  // place when Setup runs.
  GetParam().change(s);
  EXPECT_EQ(Setup(s), 2) << GetParam().what;
  EXPECT_EQ(Fake().liveAllocations, 0);
  // Nothing runs afterwards.
  float f[12] = {};
  EXPECT_EQ(KTNISendAnimationData(f, 12, 1, 0, 0), -1);
  EXPECT_TRUE(Fake().animation.empty());
  // A good setup still works after the refused one.
  Fake().initFails = false;
  Fake().failOpenAt = -1;
  EXPECT_EQ(Setup(TwoBodiesOneInstrument()), 0);
}

// The sizes sit one below the accepted minimum: 38 is the 36-byte header plus one character and
// its terminator, and 40 leaves 8 bytes after the 32-byte animation header. A control-in buffer of
// 3 cannot hold a 4-byte request id. The failOpenAt values 0, 1 and 2 follow the order in which
// the sockets are opened.
INSTANTIATE_TEST_SUITE_P(
    Faults, CoreBadSetupTest,
    ::testing::Values(
        BadSetup{"control-out below 38", [](SetupSpec& s) { s.ctrlOut = 37; }},
        BadSetup{"animation-out below 40", [](SetupSpec& s) { s.animOut = 39; }},
        BadSetup{"type code 0", [](SetupSpec& s) { s.types = {0}; }},
        BadSetup{"type code 14", [](SetupSpec& s) { s.types = {14}; }},
        BadSetup{"negative type code", [](SetupSpec& s) { s.types = {-1}; }},
        BadSetup{"negative body count", [](SetupSpec& s) { s.numBodies = -1; }},
        BadSetup{"control-in below a request", [](SetupSpec& s) { s.ctrlIn = 3; }},
        BadSetup{"init fails", [](SetupSpec&) { Fake().initFails = true; }},
        BadSetup{"animation open fails", [](SetupSpec&) { Fake().failOpenAt = 0; }},
        BadSetup{"control sender open fails", [](SetupSpec&) { Fake().failOpenAt = 1; }},
        BadSetup{"control receiver open fails", [](SetupSpec&) { Fake().failOpenAt = 2; }}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(CoreTest, SetupWithNullParametersFails) { EXPECT_EQ(KTNISetup(nullptr), 2); }

TEST_F(CoreTest, SmallestValidBuffersAreAccepted) {
  SetupSpec s = TwoBodiesOneInstrument();
  s.ctrlOut = 38;
  s.animOut = 40;
  EXPECT_EQ(Setup(s), 0);
}

// Without a set-up, sending a frame returns -1, while the instrument and notify calls return 0.
TEST_F(CoreTest, EntryPointsBeforeSetupDoNothing) {
  float f[12] = {};
  double v = 1.0;
  EXPECT_EQ(KTNISendAnimationData(f, 12, 1, 0, 0), -1);
  EXPECT_EQ(KTNISetInstrumentData(&v, 12, "v"), 0);
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
  // These bytes are the valid configuration request 0x10001, so it is the missing set-up that
  // keeps it from being answered. The length is passed separately because the data contains zero
  // bytes.
  KTNIOnDataReceived("\x01\x00\x01\x00", 4);
  EXPECT_TRUE(Fake().ctrl.empty());
  EXPECT_TRUE(Fake().animation.empty());
  EXPECT_TRUE(Fake().callbacks.empty());
}

TEST_F(CoreTest, EntryPointsAfterCloseDoNothing) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  KTNIClose();
  float f[12] = {};
  double v = 1.0;
  EXPECT_EQ(KTNISendAnimationData(f, 12, 1, 0, 0), -1);
  EXPECT_EQ(KTNISetInstrumentData(&v, 12, "v"), 0);
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
  EXPECT_TRUE(Fake().ctrl.empty());
  EXPECT_TRUE(Fake().animation.empty());
}

TEST_F(CoreTest, SendWithUnusableArgumentsIsRefused) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  EXPECT_EQ(KTNISendAnimationData(nullptr, 12, 1, 0, 0), -1);
  // One element is enough, since a refused call must not read the floats. 40000 is above 32767,
  // the largest value of the signed 16-bit type in which a header field of the animation datagram
  // is read further down.
  float f[1] = {};
  EXPECT_EQ(KTNISendAnimationData(f, -1, 1, 0, 0), -1);
  EXPECT_EQ(KTNISendAnimationData(f, 40000, 1, 0, 0), -1);
  EXPECT_TRUE(Fake().animation.empty());
}

struct RequestCase {
  std::vector<std::uint8_t> datagram;
  const char* callback;   // nullptr: none
  std::uint32_t replyId;  // 0: no reply
};

// Each case starts from a fresh set-up, so one callback and one reply are the whole effect of its
// datagram.
class CoreRequestTest : public CoreTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(CoreRequestTest, DispatchesToCallbackThenReplies) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  Fake().pendingRequests.push_back(GetParam().datagram);
  PollOnce();
  if (GetParam().callback == nullptr) {
    EXPECT_TRUE(Fake().callbacks.empty());
    EXPECT_TRUE(Fake().ctrl.empty());
    return;
  }
  EXPECT_EQ(Fake().callbacks, std::vector<std::string>{GetParam().callback});
  ASSERT_EQ(Fake().ctrl.size(), 1u);
  EXPECT_EQ(KTNILoad<std::uint32_t>(Fake().ctrl[0].data.data()), GetParam().replyId);
}

// The id has to match exactly: 0x10003 has the bits of both the configuration and the start
// request and is neither. A datagram of 3 bytes is too short for an id, and a reply id such as
// 0x20200 is not taken as a request.
INSTANTIATE_TEST_SUITE_P(
    Requests, CoreRequestTest,
    ::testing::Values(RequestCase{Wire().u32(0x10001), "config", 0x20200},
                      RequestCase{Wire().u32(0x10002), "start", 0x20400},
                      RequestCase{Wire().u32(0x10004), "stop", 0x20800},
                      // Extra bytes after the id do not matter.
                      RequestCase{Wire().u32(0x10001).u32(99), "config", 0x20200},
                      RequestCase{Wire().bytes({0x01, 0x00, 0x01}), nullptr, 0},
                      RequestCase{Wire().u32(0x10003), nullptr, 0},
                      RequestCase{Wire().u32(0x20200), nullptr, 0}));

TEST_F(CoreTest, StopAcknowledgementIsOne36ByteDatagramWithNoStaleBytes) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  Request(KTNI_REQUEST_STOP_ANIMATION);
  PollOnce();
  ASSERT_EQ(Fake().ctrl.size(), 1u);
  // A fresh control-out buffer is zeroed: nothing but the id is on the wire.
  std::vector<std::uint8_t> expected(36, 0);
  expected[0] = 0x00;
  expected[1] = 0x08;
  expected[2] = 0x02;
  EXPECT_EQ(Fake().ctrl[0].data, expected);
  EXPECT_EQ(Fake().ctrl[0].more, 0);
}

// The acknowledgement writes just its id into the control-out buffer and sends the first 36 bytes,
// so the counts and ranges left by the previous reply go out with it.
TEST_F(CoreTest, StopAcknowledgementAfterAConfigurationCarriesItsHeaderBytes) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  Request(KTNI_REQUEST_CONFIG_DATA);
  PollOnce();
  Request(KTNI_REQUEST_STOP_ANIMATION);
  PollOnce();
  ASSERT_EQ(Fake().ctrl.size(), 2u);
  // Bytes 4 to 35 are taken from the configuration reply; the four below them become the id
  // 0x20800.
  std::vector<std::uint8_t> expected(Fake().ctrl[0].data.begin(), Fake().ctrl[0].data.begin() + 36);
  expected[0] = 0x00;
  expected[1] = 0x08;
  expected[2] = 0x02;
  expected[3] = 0x00;
  EXPECT_EQ(Fake().ctrl[1].data, expected);
}

TEST_F(CoreTest, StartAnimationNotifySendsTheStartReply) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  // The return value is the number of bytes sent: 36 + 4 for the bodies, 2 for the name, 4 for the
  // unit and 1 for the type. No callback runs, because no request came in.
  EXPECT_EQ(KTNIStartAnimationNotify(), 47);
  ASSERT_EQ(Fake().ctrl.size(), 1u);
  EXPECT_EQ(KTNILoad<std::uint32_t>(Fake().ctrl[0].data.data()), 0x20400u);
  EXPECT_TRUE(Fake().callbacks.empty());
}

// ---- Instrument values

SetupSpec SpeedInstruments() {
  SetupSpec s;
  s.names = "Speedometer|Speed|Gear";
  s.units = "km/h|m/s|-";
  // Wire sizes 4, 8 and 2, so the packed values start at offsets 0, 4 and 12 and take 14 bytes.
  s.types = {11, 12, 2};
  return s;
}

// The packed values of the instrument-only datagram of a frame without floats.
std::vector<std::uint8_t> SentValues() {
  // A null pointer would be refused even with a count of 0, so the call gets a real array that
  // holds no floats to send.
  float none[1] = {};
  Fake().animation.clear();
  KTNISendAnimationData(none, 0, 1, 0, 0);
  EXPECT_EQ(Fake().animation.size(), 1u);
  const auto& d = Fake().animation.back();
  // The values follow the 32-byte animation header.
  return std::vector<std::uint8_t>(d.begin() + 32, d.end());
}

TEST_F(CoreTest, SetInstrumentDataMatchesWholeNamesOnly) {
  ASSERT_EQ(Setup(SpeedInstruments()), 0);
  const double speed = 2.5;
  // Speed is the beginning of Speedometer, which stands before it in the list; a prefix match
  // would pick the wrong instrument.
  ASSERT_EQ(KTNISetInstrumentData(&speed, 12, "Speed"), 1);
  const float meter = 7.0f;
  ASSERT_EQ(KTNISetInstrumentData(&meter, 11, "Speedometer"), 1);
  const std::int16_t gear = -3;
  ASSERT_EQ(KTNISetInstrumentData(&gear, 2, "Gear"), 1);
  // Values are packed in the order of the name list, whatever the order of the calls that set
  // them.
  EXPECT_EQ(SentValues(), std::vector<std::uint8_t>(Wire().f32(7.0f).f64(2.5).i16(-3)));
}

struct RefusedValue {
  const char* name;
  int typeCode;
};

class CoreRefusedValueTest : public CoreTest, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(CoreRefusedValueTest, ChangesNoValueAndNoType) {
  ASSERT_EQ(Setup(SpeedInstruments()), 0);
  const auto before = SentValues();
  // Eight bytes, so that a wider type code has enough to read, and none of them zero, so that a
  // stray write shows against the zeros of a fresh set-up.
  const std::uint64_t value = 0x1122334455667788ull;
  EXPECT_EQ(KTNISetInstrumentData(&value, GetParam().typeCode, GetParam().name), 0);
  EXPECT_EQ(SentValues(), before);
  // The size shows that the three values are packed at their configured widths of 4, 8 and 2
  // bytes.
  EXPECT_EQ(before.size(), 14u);
}

// The names cover a prefix, a longer name, an empty one and a unit. Gear holds 2 bytes and code 3
// takes 4; Speed holds 8 and code 11 takes 4. Codes 0 and 14 are those that a set-up refuses as
// well.
INSTANTIATE_TEST_SUITE_P(Faults, CoreRefusedValueTest,
                         ::testing::Values(RefusedValue{"Spe", 11}, RefusedValue{"Speedo", 11},
                                           RefusedValue{"Gearbox", 2}, RefusedValue{"", 11},
                                           RefusedValue{"km/h", 11},
                                           // Another wire size than configured.
                                           RefusedValue{"Gear", 3}, RefusedValue{"Speed", 11},
                                           RefusedValue{"Gear", 0}, RefusedValue{"Gear", 14}));

// Codes 2 and 7 both take 2 bytes, so the packed layout stays as it was and only the reported type
// changes.
TEST_F(CoreTest, SetInstrumentDataAcceptsAnotherCodeOfTheSameSize) {
  ASSERT_EQ(Setup(SpeedInstruments()), 0);
  const std::uint16_t gear = 0xBEEF;
  EXPECT_EQ(KTNISetInstrumentData(&gear, 7, "Gear"), 1);
  const auto values = SentValues();
  // Gear starts at offset 12, after 4 + 8 bytes, with its low byte first.
  EXPECT_EQ(values[12], 0xEF);
  EXPECT_EQ(values[13], 0xBE);
  // The new code is what the next configuration reports.
  Request(KTNI_REQUEST_CONFIG_DATA);
  PollOnce();
  ASSERT_FALSE(Fake().ctrl.empty());
  // Types end the payload, so the last byte is the code of the last instrument, Gear.
  EXPECT_EQ(Fake().ctrl.back().data.back(), 7);
}

TEST_F(CoreTest, NamesBeyondTheInstrumentCountAreNotInstruments) {
  SetupSpec s = SpeedInstruments();
  // The count comes from the three type codes, so the fourth name belongs to no instrument.
  s.names = "Speedometer|Speed|Gear|Extra";
  ASSERT_EQ(Setup(s), 0);
  const std::int16_t v = 1;
  EXPECT_EQ(KTNISetInstrumentData(&v, 2, "Extra"), 0);
}

TEST_F(CoreTest, EveryInstrumentOfALargeSetupIsFoundByItsExactName) {
  // 4096 int32 instruments; the names include a repeated one (the first keeps it), an empty one,
  // and names that are prefixes of others.
  SetupSpec s;
  s.bodies = "A";
  s.numBodies = 0;
  const int count = 4096;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("sig" + std::to_string(i));
  names[10] = "sig1";  // repeats instrument 1's name
  names[20] = "";      // an empty name
  for (int i = 0; i < count; ++i) s.names += (i ? "|" : "") + names[static_cast<std::size_t>(i)];
  s.types.assign(count, 3);
  ASSERT_EQ(Setup(s), 0);
  // The empty name is found as well, because instrument 20 has it. At i = 10 the name sig1 leads
  // to instrument 1, whose 1001 is replaced by 1010.
  for (int i = 0; i < count; ++i) {
    const std::int32_t v = 1000 + i;
    const int stored = KTNISetInstrumentData(&v, 3, names[static_cast<std::size_t>(i)].c_str());
    EXPECT_EQ(stored, 1) << i;
  }
  // Neither is an instrument: sig is the beginning of them all, and sig40960 goes on from sig409.
  EXPECT_EQ(KTNISetInstrumentData(&count, 3, "sig"), 0);
  EXPECT_EQ(KTNISetInstrumentData(&count, 3, "sig40960"), 0);
  // The values as sent: instrument i holds 1000 + i, except 10 (its name finds instrument 1,
  // which was written last by i = 10) which kept its zero.
  Fake().animation.clear();
  const float none[1] = {};
  KTNISendAnimationData(none, 0, 1, 0, 0);
  std::vector<std::int32_t> sent;
  // The values need 16384 bytes and a datagram holds at most (1472 - 32) / 4 = 360 of them, so
  // they are collected over at least 12 datagrams, skipping the header of each.
  for (const auto& d : Fake().animation) {
    for (std::size_t at = 32; at + 4 <= d.size(); at += 4) {
      std::int32_t v = 0;
      std::memcpy(&v, d.data() + at, 4);
      sent.push_back(v);
    }
  }
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::int32_t expected = i == 10 ? 0 : i == 1 ? 1010 : 1000 + i;
    EXPECT_EQ(sent[static_cast<std::size_t>(i)], expected) << i;
  }
}

TEST_F(CoreTest, NullValueOrNameIsRefused) {
  ASSERT_EQ(Setup(SpeedInstruments()), 0);
  const double v = 1;
  EXPECT_EQ(KTNISetInstrumentData(nullptr, 12, "Speed"), 0);
  EXPECT_EQ(KTNISetInstrumentData(&v, 12, nullptr), 0);
}

TEST_F(CoreTest, AddressHelpersForwardToThePlatform) {
  char* list[2] = {};
  ASSERT_EQ(KTNIUGetIPAdresses(list, 2), 1);
  EXPECT_STREQ(list[0], "10.0.0.1");
  // The string in the list belongs to the caller, who releases it with free.
  free(list[0]);
  EXPECT_EQ(KTNIUIsValidIP("10.0.0.1"), 1);
  EXPECT_EQ(KTNIUIsValidIP(nullptr), 0);
  EXPECT_EQ(KTNIGetAnimationSendInterval(), 0);
}

TEST_F(CoreTest, PacingSkipsTheFrameWhenThePlatformSaysNo) {
  SetupSpec s = TwoBodiesOneInstrument();
  s.limitPackets = 1;
  ASSERT_EQ(Setup(s), 0);
  Fake().timeToSend = false;
  float f[24] = {};
  // A frame held back by pacing returns 0, not the -1 of a refused call.
  EXPECT_EQ(KTNISendAnimationData(f, 24, 1, 0.5, 0), 0);
  EXPECT_TRUE(Fake().animation.empty());
  Fake().timeToSend = true;
  EXPECT_EQ(KTNISendAnimationData(f, 24, 1, 0.5, 0), 1);
  EXPECT_EQ(Fake().animation.size(), 1u);
  // The platform is asked once for each frame, including the one that was skipped.
  EXPECT_EQ(Fake().timeToSendCalls, 2);
}

TEST_F(CoreTest, WithoutLimitPacketsThePlatformIsNotAsked) {
  ASSERT_EQ(Setup(TwoBodiesOneInstrument()), 0);
  float f[24] = {};
  EXPECT_EQ(KTNISendAnimationData(f, 24, 1, 0.5, 0), 1);
  EXPECT_EQ(Fake().timeToSendCalls, 0);
}

TEST_F(CoreTest, RequestDuringAFrameIsAnsweredAndThatDatagramIsDropped) {
  SetupSpec s = TwoBodiesOneInstrument();
  // 32 + 48 = 80 bytes are full with one body's 12 floats, so the 8-byte instrument value needs a
  // datagram of its own.
  s.animOut = 32 + 12 * 4;  // one body per datagram
  ASSERT_EQ(Setup(s), 0);
  float f[24] = {};
  Request(KTNI_REQUEST_CONFIG_DATA);
  KTNISendAnimationData(f, 24, 1, 0, 0);
  EXPECT_EQ(Fake().callbacks, std::vector<std::string>{"config"});
  EXPECT_EQ(Fake().ctrl.size(), 1u);
  // Three datagrams (two float datagrams and one for the instrument); the first was dropped.
  ASSERT_EQ(Fake().animation.size(), 2u);
  EXPECT_EQ(KTNILoad<std::int16_t>(Fake().animation[0].data() + 4), 12);
}

}  // namespace
}  // namespace ktni_test
