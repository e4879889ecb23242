#include "sim_control_link.h"

#include <gtest/gtest.h>

#include "datagram_builder.h"
#include "ktni/ktni_wire.h"

namespace Wirefeed {
namespace {

using wirefeed_test::Bytes;
using wirefeed_test::ConfigV4;

constexpr int kLinkRejected = VhCSimControlLink::kRejected;
constexpr int kComplete = VhCSimControlLink::kComplete;
constexpr int kMore = VhCSimControlLink::kMore;

int Parse(VhCSimControlLink& link, const Bytes& b, bool continuation = false) {
  return link.ParseDatagram(b.data(), b.size(), continuation);
}

Bytes BodiesV4(const std::string& names, std::int32_t total, std::int16_t first, std::int16_t last,
               std::uint32_t id = KTNI_REPLY_CONFIG_DATA) {
  return ConfigV4(id, total, first, last, 1, 1, 0, 0, 0, 0, 1, 0, 0).Text(names);
}

TEST(ControlLink, RequestRepliesTable) {
  std::uint32_t ids[4];
  ExpectedReplyIds(KTNI_REQUEST_CONFIG_DATA, ids);
  EXPECT_EQ(ids[0], 0x20001u);
  EXPECT_EQ(ids[1], 0x20008u);
  EXPECT_EQ(ids[2], 0x20040u);
  EXPECT_EQ(ids[3], 0x20200u);
  ExpectedReplyIds(KTNI_REQUEST_STOP_ANIMATION, ids);
  EXPECT_EQ(ids[0], 0x20004u);
  EXPECT_EQ(ids[3], 0x20800u);
  EXPECT_EQ(ReplyVersion(0x20100), 3);
  EXPECT_EQ(ReplyVersion(0x12345), 0);
}

TEST(ControlLink, Version4ReplyInThreeDatagrams) {
  VhCSimControlLink link(nullptr);
  const std::uint32_t id = KTNI_REPLY_CONFIG_DATA;
  // 1: both bodies, no name fitted.
  EXPECT_EQ(Parse(link, ConfigV4(id, 2, 0, 1, 1, 1, 2, 0, -1, 0, 0, 0, 0).Text("A|B")), kMore);
  // 2: both names and the first unit (offset 26 holds the units in this datagram).
  EXPECT_EQ(Parse(link, ConfigV4(id, 2, 2, 1, 1, 1, 2, 0, 1, 0, 0, 0, 0).Text("x|y").Text("m"),
                  true),
            kMore);
  // 3: the second unit and both types.
  EXPECT_EQ(Parse(link, ConfigV4(id, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 0, 1).Text("s").Byte(12).Byte(3),
                  true),
            kComplete);
  std::string bodies;
  ASSERT_EQ(link.GetKnownBodyNames(bodies), 1);
  EXPECT_EQ(bodies, "A|B");
  std::vector<std::string> names, units;
  std::vector<std::uint8_t> types;
  link.GetInstrumentNames(names, 0);
  link.GetInstrumentUnits(units, 0);
  link.GetInstrumentTypes(types, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(units, (std::vector<std::string>{"m", "s"}));
  EXPECT_EQ(types, (std::vector<std::uint8_t>{12, 3}));
  EXPECT_EQ(link.GetManeuverSupported(), 1);
  EXPECT_EQ(link.GetTrackSafe(), 1);
}

TEST(ControlLink, ChangeStatesAndFlags) {
  VhCSimControlLink link(nullptr);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeEmpty);
  ASSERT_EQ(Parse(link, BodiesV4("A|B", 2, 0, 1)), kComplete);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeNew);
  link.DispatchReply(KTNI_REPLY_CONFIG_DATA);
  EXPECT_EQ(link.GetBodiesChanged(), 1);
  EXPECT_EQ(link.GetProtocolVersion(), 4);
  EXPECT_EQ(link.GetManeuverSupported(), 0);  // cleared after the dispatch
  // The same list again: unchanged, no flag.
  ASSERT_EQ(Parse(link, BodiesV4("A|B", 2, 0, 1)), kComplete);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeUnchanged);
  link.DispatchReply(KTNI_REPLY_CONFIG_DATA);
  EXPECT_EQ(link.GetBodiesChanged(), 0);
  // Case matters.
  ASSERT_EQ(Parse(link, BodiesV4("A|b", 2, 0, 1)), kComplete);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeChanged);
  // Reset forgets the configuration but keeps the lists for comparison.
  link.Reset();
  EXPECT_EQ(link.GetBodyChangeState(), kChangeEmpty);
  EXPECT_EQ(link.GetNumberOfBodies(), 0);
  EXPECT_EQ(link.GetProtocolVersion(), 0);
  // The known body list survives the reset: no new request is needed to name the bodies.
  EXPECT_EQ(link.IsBodyListValid(), 1);
  std::string known;
  EXPECT_EQ(link.GetKnownBodyNames(known), 1);
  EXPECT_EQ(known, "A|b");
  ASSERT_EQ(Parse(link, BodiesV4("A|b", 2, 0, 1)), kComplete);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeUnchanged);
}

Bytes BodiesV1(const std::string& names, std::int32_t total, std::int16_t first,
               std::int16_t last) {
  Bytes b;
  b.U32(KTNI_REPLY_CONFIG_DATA_V1).I32(total).I16(first).I16(last).Text(names);
  return b;
}

TEST(ControlLink, InvalidBodyListsAreRejected) {
  std::string many;
  for (int i = 0; i < 501; ++i) many += (i ? "|b" : "b") + std::to_string(i);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"501 bodies", BodiesV1(many, 501, 0, 500)},
      {"trailing separator", BodiesV1("A|B|", 2, 0, 1)},
      {"leading separator", BodiesV1("|A", 1, 0, 0)},
      {"empty name", BodiesV1("A||B", 3, 0, 2)},
      {"count disagrees", BodiesV1("A|B", 2, 0, 2)},
      {"more names than total", BodiesV1("A|B|C", 2, 0, 2)},
      {"zero bodies", BodiesV1("A", 0, 0, 0)},
      {"first index not 0", BodiesV1("A", 2, 1, 1)},
      {"too short", Bytes().U32(KTNI_REPLY_CONFIG_DATA).I32(1)},
      {"short stop", Bytes().U32(KTNI_REPLY_STOP_ANIMATION).I32(0).I32(0).I32(0)},
      {"unknown id", Bytes().U32(0x20300).I32(0).I32(0).I32(0)},
  };
  for (const auto& c : cases) {
    VhCSimControlLink link(nullptr);
    EXPECT_EQ(Parse(link, c.bytes), kLinkRejected) << c.what;
    EXPECT_EQ(link.IsBodyListValid(), 0) << c.what;
  }
  // A reply is complete only when every section of it is: a rejected body list rejects the
  // reply even when the instrument sections after it complete.
  VhCSimControlLink link(nullptr);
  EXPECT_EQ(Parse(link, BodiesV4("A|B|", 2, 0, 1)), kLinkRejected);
  EXPECT_EQ(link.IsBodyListValid(), 0);
  EXPECT_EQ(link.GetBodyChangeState(), kChangeEmpty);
}

TEST(ControlLink, OneInstrumentWithEmptyUnit) {
  VhCSimControlLink link(nullptr);
  auto reply = ConfigV4(KTNI_REPLY_CONFIG_DATA, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)
                   .Text("A")
                   .Text("speed")
                   .Text("")  // the one unit is empty: just its terminator
                   .Byte(11);
  EXPECT_EQ(Parse(link, reply), kComplete);
  std::vector<std::string> units;
  link.GetInstrumentUnits(units, 0);
  EXPECT_EQ(units, (std::vector<std::string>{""}));
}

TEST(ControlLink, BoundsOfNamesAndTypes) {
  VhCSimControlLink link(nullptr);
  // 301 instruments: rejected.
  EXPECT_EQ(Parse(link, ConfigV4(KTNI_REPLY_CONFIG_DATA, 1, 0, 0, 0, 0, 301, 0, 0, 0, 1, 0, 0)
                            .Text("A")
                            .Text("x")),
            kLinkRejected);
  // Types announced beyond the datagram: rejected, never read past it.
  EXPECT_EQ(Parse(link, ConfigV4(KTNI_REPLY_CONFIG_DATA, 1, 0, 0, 0, 0, 2, 0, 1, 0, 2, 0, 1)
                            .Text("A")
                            .Text("x|y")
                            .Text("m|s")
                            .Byte(3)),
            kLinkRejected);
  // More names than announced: the name section is rejected and keeps the previous list.
  Parse(link, ConfigV4(KTNI_REPLY_CONFIG_DATA, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)
                  .Text("A")
                  .Text("x|y")
                  .Text("m")
                  .Byte(3));
  std::vector<std::string> names;
  link.GetInstrumentNames(names, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));  // from the reply before
}

TEST(ControlLink, OlderVersionsLayouts) {
  {  // version 1: bodies from offset 12
    VhCSimControlLink link(nullptr);
    Bytes v1;
    v1.U32(KTNI_REPLY_CONFIG_DATA_V1).I32(2).I16(0).I16(1).Text("car|wheel");
    EXPECT_EQ(Parse(link, v1), kComplete);
    std::string names;
    link.GetKnownBodyNames(names);
    EXPECT_EQ(names, "car|wheel");
  }
  {  // version 2: flags, bodies from offset 20
    VhCSimControlLink link(nullptr);
    Bytes v2;
    v2.U32(KTNI_REPLY_START_ANIMATION_V2).I32(1).I16(0).I16(0).I32(1).I32(0).Text("car");
    EXPECT_EQ(Parse(link, v2), kComplete);
    EXPECT_EQ(link.GetManeuverSupported(), 1);
    EXPECT_EQ(link.GetTrackSafe(), 0);
  }
  {  // version 3: everything in one datagram
    VhCSimControlLink link(nullptr);
    Bytes v3;
    v3.U32(KTNI_REPLY_CONFIG_DATA_V3).I32(1).I16(0).I16(0).I32(0).I32(1).I32(2);
    v3.Text("car").Text("v|n").Text("m/s|").Byte(12).Byte(3);
    EXPECT_EQ(Parse(link, v3), kComplete);
    std::vector<std::string> names, units;
    std::vector<std::uint8_t> types;
    link.GetInstrumentNames(names, 0);
    link.GetInstrumentUnits(units, 0);
    link.GetInstrumentTypes(types, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"v", "n"}));
    EXPECT_EQ(units, (std::vector<std::string>{"m/s", ""}));
    EXPECT_EQ(types, (std::vector<std::uint8_t>{12, 3}));
  }
}

Bytes StartV1(const std::string& names, std::int32_t total, std::int16_t first, std::int16_t last) {
  Bytes b;
  b.U32(KTNI_REPLY_START_ANIMATION_V1).I32(total).I16(first).I16(last).Text(names);
  return b;
}

TEST(ControlLink, ContinuationRules) {
  VhCSimControlLink link(nullptr);
  EXPECT_EQ(Parse(link, BodiesV1("A", 2, 0, 0)), kMore);
  // A datagram of another reply that does not start one is rejected.
  EXPECT_EQ(Parse(link, StartV1("B", 2, 1, 1), true), kLinkRejected);
  // A gap in the body indices is rejected.
  EXPECT_EQ(Parse(link, BodiesV1("A", 3, 0, 0)), kMore);
  EXPECT_EQ(Parse(link, BodiesV1("C", 3, 2, 2), true), kLinkRejected);
  // The same reply starting over is taken as a new reply.
  EXPECT_EQ(Parse(link, BodiesV1("A", 2, 0, 0)), kMore);
  EXPECT_EQ(Parse(link, BodiesV1("A", 2, 0, 0), true), kMore);
  EXPECT_EQ(Parse(link, BodiesV1("B", 2, 1, 1), true), kComplete);
}

TEST(ControlLink, NamesKeepTheirBytesAsUtf8) {
  VhCSimControlLink link(nullptr);
  ASSERT_EQ(Parse(link, BodiesV4("R\xE4" "der", 1, 0, 0)), kComplete);  // Latin-1 "Räder"
  std::string names;
  link.GetKnownBodyNames(names);
  EXPECT_EQ(names, "R\xC3\xA4" "der");
}

}  // namespace
}  // namespace Wirefeed
