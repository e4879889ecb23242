// Configuration replies byte by byte: one datagram, several, the cutting of every list and the
// terminator rules.
#include <algorithm>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "ktni/ktni_wire.h"

namespace ktni_test {
namespace {

// Checks the datagrams the core sends in answer to a configuration request. A test sets the core
// up through CoreTest, then ConfigReply queues one request on the fake platform, polls, and
// returns a copy of what was sent. The parameterised suites compare payloads and flags, first for
// lists that must be cut, then for names too long for a datagram. Reassemble works the other way
// and rebuilds the lists from the payloads, so the last test can sweep the buffer sizes without
// spelling out bytes. ConfigReply needs a successful Setup before it.
constexpr std::uint32_t kConfig = 0x20200;
using Datagrams = std::vector<SentDatagram>;

// Clears the record first, so the result holds the answer to this request alone. The datagrams are
// returned as a copy, which stays usable after a later step clears Fake().ctrl. An empty result
// means that nothing was sent.
Datagrams ConfigReply() {
  Fake().ctrl.clear();
  Fake().pendingRequests.push_back(Wire().u32(KTNI_REQUEST_CONFIG_DATA));
  CtrlSocketReceive();
  return Fake().ctrl;
}

std::vector<Bytes> Data(const Datagrams& d) {
  std::vector<Bytes> out;
  for (const auto& x : d) out.push_back(x.data);
  return out;
}
std::vector<int> More(const Datagrams& d) {
  std::vector<int> out;
  for (const auto& x : d) out.push_back(x.more);
  return out;
}

// The 47 bytes are the 36-byte header, A|B with its terminator (4), v (2), m/s (4) and one type
// byte. Numbers are little-endian: the id 0x20200 goes out as 00 02 02 00.
TEST_F(CoreTest, ExampleReplyIsOneDatagramOf47Bytes) {
  SetupSpec s;
  s.bodies = "A|B";
  s.numBodies = 2;
  s.names = "v";
  s.units = "m/s";
  s.types = {12};
  s.ctrlOut = 100;
  ASSERT_EQ(Setup(s), 0);
  const Datagrams d = ConfigReply();
  ASSERT_EQ(d.size(), 1u);
  const Bytes expected = {0x00, 0x02, 0x02, 0x00,  // reply id 0x20200
                          0x02, 0x00, 0x00, 0x00,  // 2 bodies
                          0x00, 0x00, 0x01, 0x00,  // bodies 0..1
                          0x00, 0x00, 0x00, 0x00,  // maneuver supported
                          0x00, 0x00, 0x00, 0x00,  // track safe
                          0x01, 0x00, 0x00, 0x00,  // 1 instrument
                          0x00, 0x00, 0x00, 0x00,  // names 0..0
                          0x00, 0x00, 0x01, 0x00,  // first unit 0, one unit in this datagram
                          0x00, 0x00, 0x00, 0x00,  // types 0..0
                          'A',  '|',  'B',  0x00, 'v', 0x00, 'm', '/', 's', 0x00, 0x0C};
  EXPECT_EQ(d[0].data, expected);
  EXPECT_EQ(d[0].more, 0);
}

TEST_F(CoreTest, ReplyCarriesTheFlagsAfterASuccessfulSetup) {
  SetupSpec s;
  s.bodies = "A";
  s.numBodies = 1;
  s.maneuver = 1;
  s.trackSafe = 1;
  ASSERT_EQ(Setup(s), 0);
  const Datagrams d = ConfigReply();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(
      d[0].data,
      Bytes(
          Wire().config(kConfig, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0).text(std::string("A\0", 2))));
  // A platform that always reports track safety (the board) decides the field.
  Fake().trackSafeReply = 1;
  // A setup without a close before it would be refused and leave the old flags in force.
  KTNIClose();
  s.trackSafe = 0;
  ASSERT_EQ(Setup(s), 0);
  // Byte 16 is the low byte of the track-safe field. It is 1 although this set-up passed 0, so the
  // platform's answer wins.
  EXPECT_EQ(ConfigReply()[0].data[16], 1);
}

// With both counts at 0 there is no section to send, so not even a bare header goes out, and the
// notify call returns 0 instead of a byte count.
TEST_F(CoreTest, NoBodiesAndNoInstrumentsSendNothing) {
  ASSERT_EQ(Setup(SetupSpec{}), 0);
  EXPECT_TRUE(ConfigReply().empty());
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
  EXPECT_TRUE(Fake().ctrl.empty());
}

// Four bodies and one instrument in datagrams of 42 bytes: every section is cut somewhere.
SetupSpec FourBodiesInSmallDatagrams() {
  SetupSpec s;
  // The header leaves 6 of the 42 bytes. AA|BB with its terminator fills them, CC|DD fills the
  // next datagram, and nnnn takes 5 in the third, which leaves no room for u and its terminator.
  // The reply therefore takes four datagrams.
  s.bodies = "AA|BB|CC|DD";
  s.numBodies = 4;
  s.names = "nnnn";
  s.units = "u";
  s.types = {12};
  s.ctrlOut = 42;
  return s;
}

// The lists of a set-up, the size of its control datagrams, and the reply it gives: the payload
// of each datagram and its "more follows" flag.
struct ReplyCase {
  const char* name;
  std::string bodies;
  // May be larger than the number of names in bodies, as in MissingNamesSentEmpty.
  int numBodies;
  std::string names;
  std::string units;
  // Also sets the number of instruments, which SetupSpec takes from the size of this list.
  std::vector<int> types;
  int ctrlOut;
  std::vector<Bytes> datagrams;
  // One flag for each datagram: 1 while another follows, 0 on the last.
  std::vector<int> more;
};
const int kWholeReply = SetupSpec{}.ctrlOut;

class ConfigReplyTest : public CoreTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ConfigReplyTest, CutsTheListsIntoTheseDatagrams) {
  const ReplyCase& c = GetParam();
  SetupSpec s;
  s.bodies = c.bodies;
  s.numBodies = c.numBodies;
  s.names = c.names;
  s.units = c.units;
  s.types = c.types;
  s.ctrlOut = c.ctrlOut;
  ASSERT_EQ(Setup(s), 0);
  const Datagrams d = ConfigReply();
  EXPECT_EQ(Data(d), c.datagrams);
  EXPECT_EQ(More(d), c.more);
}

// The numbers after kConfig follow the header: body count, first and last body, maneuver, track
// safe, instrument count, then two numbers each for names, units and types. A first one above its
// last is an empty range: with 2 bodies already sent, 2 and 1 mean no body here. In
// BodiesFitButNotTheFirstInstrumentName the bodies end at byte 40 of 42, so speed with its
// terminator (6 bytes) moves to the second datagram and fills it exactly, and m goes with its type
// into the third.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigReplyTest,
    ::testing::Values(
        ReplyCase{"BodiesOnly",
                  "A|B", 2, "", "", {}, kWholeReply,
                  {Wire()
                       .config(kConfig, 2, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0)
                       .text(std::string("A|B\0", 4))},
                  {0}},
        // A name that is missing from the list is sent empty.
        ReplyCase{"MissingNamesSentEmpty",
                  "A", 3, "", "", {}, kWholeReply,
                  {Wire()
                       .config(kConfig, 3, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0)
                       .text(std::string("A||\0", 4))},
                  {0}},
        ReplyCase{"BodyListSplitOverTwoDatagrams",
                  "AAAA|BBBB|CCCC", 3, "", "", {}, 46,
                  {Wire()
                       .config(kConfig, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                       .text(std::string("AAAA|BBBB\0", 10)),
                   Wire()
                       .config(kConfig, 3, 2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0)
                       .text(std::string("CCCC\0", 5))},
                  {1, 0}},
        ReplyCase{"BodiesFitButNotTheFirstInstrumentName",
                  "A|B", 2, "speed", "m", {12}, 42,
                  {Wire()
                       .config(kConfig, 2, 0, 1, 0, 0, 1, 0, -1, 0, 0, 0, 0)
                       .text(std::string("A|B\0", 4)),
                   Wire()
                       .config(kConfig, 2, 2, 1, 0, 0, 1, 0, 0, 0, -1, 0, 0)
                       .text(std::string("speed\0", 6)),
                   Wire()
                       .config(kConfig, 2, 2, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0)
                       .text(std::string("m\0\x0C", 3))},
                  {1, 1, 0}},
        // Offset 26 of the first datagram: the one unit in it.
        ReplyCase{"UnitListSplitOverTwoDatagrams",
                  "", 0, "a|b|c", "uu|vv|ww", {1, 2, 3}, 46,
                  {Wire()
                       .config(kConfig, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0)
                       .text(std::string("a|b|c\0uu\0", 9)),
                   Wire()
                       .config(kConfig, 0, 1, 0, 0, 0, 3, 3, 2, 1, 2, 0, 2)
                       .text(std::string("vv|ww\0\x01\x02\x03", 9))},
                  {1, 0}},
        // Offset 30 of the first datagram: the three units in it.
        ReplyCase{"TypeListSplitOverTwoDatagrams",
                  "", 0, "a|b|c", "u|v|w", {1, 2, 3}, 50,
                  {Wire()
                       .config(kConfig, 0, 0, 0, 0, 0, 3, 0, 2, 0, 3, 0, 0)
                       .text(std::string("a|b|c\0u|v|w\0\x01", 13)),
                   Wire()
                       .config(kConfig, 0, 1, 0, 0, 0, 3, 3, 2, 3, 0, 1, 2)
                       .text(std::string("\x02\x03", 2))},
                  {1, 0}},
        // Only the separators of the section being cut become terminators: the body separator
        // stays although the name section is cut after it.
        ReplyCase{"OnlySeparatorsOfTheCurrentSectionBecomeTerminators",
                  "AA|BB|CC|DD", 4, "nnnn", "u", {12}, 42,
                  {Wire()
                       .config(kConfig, 4, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0)
                       .text(std::string("AA|BB\0", 6)),
                   Wire()
                       .config(kConfig, 4, 2, 3, 0, 0, 1, 0, -1, 0, 0, 0, 0)
                       .text(std::string("CC|DD\0", 6)),
                   Wire()
                       .config(kConfig, 4, 4, 3, 0, 0, 1, 0, 0, 0, -1, 0, 0)
                       .text(std::string("nnnn\0", 5)),
                   Wire()
                       .config(kConfig, 4, 4, 3, 0, 0, 1, 1, 0, 0, 1, 0, 0)
                       .text(std::string("u\0\x0C", 3))},
                  {1, 1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both replies are cut from the same lists, so only the id may differ: 0x20200 becomes 0x20400,
// which in little-endian order changes byte 1 alone, from 02 to 04. The small datagrams make the
// comparison cover the cuts too.
TEST_F(CoreTest, StartReplyIsTheConfigurationReplyWithItsOwnId) {
  ASSERT_EQ(Setup(FourBodiesInSmallDatagrams()), 0);
  const Datagrams config = ConfigReply();
  Fake().ctrl.clear();
  Fake().pendingRequests.push_back(Wire().u32(KTNI_REQUEST_START_ANIMATION));
  CtrlSocketReceive();
  const Datagrams start = Fake().ctrl;
  ASSERT_EQ(start.size(), config.size());
  for (size_t i = 0; i < start.size(); ++i) {
    Bytes expected = config[i].data;
    expected[1] = 0x04;
    EXPECT_EQ(start[i].data, expected);
    EXPECT_EQ(start[i].more, config[i].more);
  }
}

// A set-up with a name that does not fit a datagram even on its own, because it needs the 36
// header bytes, its length and a terminator. ABC needs 40 bytes, more than a ctrlOut of 38.
struct Unsendable {
  const char* what;
  std::string bodies;
  int numBodies;
  std::string names;
  std::string units;
  int ctrlOut;
  // Counts what was flushed before the name was reached. With AAA|BBB|CCCCC at 40 bytes, AAA fills
  // the first datagram and BBB waits in the second when CCCCC, which needs 42, ends the reply, so
  // the count is 1.
  size_t datagramsBeforeTheEnd;
};

class UnsendableNameTest : public CoreTest, public ::testing::WithParamInterface<Unsendable> {};

// Setup still succeeds; the reply is what stops short. Names gathered for the open datagram are
// not sent, and those datagrams that did go out say that more follows, so a receiver gets no
// closing datagram with a 0 flag.
TEST_P(UnsendableNameTest, EndsTheReplyWhereTheNameIsMet) {
  const Unsendable& u = GetParam();
  SetupSpec s;
  s.bodies = u.bodies;
  s.numBodies = u.numBodies;
  s.names = u.names;
  s.units = u.units;
  // A list of n names has n - 1 separators, but an empty text here stands for no instruments, not
  // for one with an empty name.
  const auto count = u.names.empty() ? 0 : std::count(u.names.begin(), u.names.end(), '|') + 1;
  s.types.assign(static_cast<size_t>(count), 12);
  s.ctrlOut = u.ctrlOut;
  ASSERT_EQ(Setup(s), 0);
  const Datagrams d = ConfigReply();
  ASSERT_EQ(d.size(), u.datagramsBeforeTheEnd) << u.what;
  for (const auto& x : d) EXPECT_EQ(x.more, 1) << u.what;
  // The start reply meets the same name and returns 0, even in the cases where a datagram went out
  // first.
  EXPECT_EQ(KTNIStartAnimationNotify(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnsendableNameTest,
    ::testing::Values(Unsendable{"first body", "ABC", 1, "", "", 38, 0},
                      Unsendable{"second body", "A|BBBBBBBBBBB", 2, "", "", 46, 0},
                      Unsendable{"body after a flush", "AAA|BBB|CCCCC", 3, "", "", 40, 1},
                      Unsendable{"instrument name", "AAA|BBB", 2, "xxxx", "u", 40, 1},
                      Unsendable{"unit", "", 0, "n", "uuuuuuu", 42, 0},
                      Unsendable{"unit after a flush", "", 0, "nnnnn|m", "uuuuuuu|v", 42, 1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Reassembles a reply from its payloads and checks it against the lists, for every control-out
// size from the smallest to one that holds everything: names are cut at every boundary.
struct Reassembled {
  std::vector<std::string> bodies, names, units;
  std::vector<int> types;
};

// Keeps empty names: km/h||%|m/s^2 gives four entries, the second one empty. The result is then
// cut, or padded with empty names, to exactly count entries.
std::vector<std::string> Split(const std::string& text, int count) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == '|') {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // What follows the last separator is a name even when it is empty, so an empty text gives one
  // empty name.
  out.push_back(current);
  out.resize(static_cast<size_t>(count));
  return out;
}

Reassembled Reassemble(const Datagrams& d, int nb, int ni) {
  Reassembled r;
  std::vector<std::string>* lists[3] = {&r.bodies, &r.names, &r.units};
  const int counts[3] = {nb, ni, ni};
  // Index of the list being read: 0 bodies, 1 names, 2 units, 3 types. It lives outside the
  // datagram loop because a list cut at the end of one datagram goes on in the next.
  int list = 0;
  while (list < 3 && counts[list] == 0) ++list;
  for (const auto& x : d) {
    // The lists start after the header, whose ranges are not consulted here.
    size_t i = 36;
    while (i < x.data.size()) {
      // Types are single bytes without separators or terminator, so reading must switch to them as
      // soon as the three text lists are complete.
      if (list >= 3) {
        r.types.push_back(x.data[i++]);
        continue;
      }
      std::string section;
      while (x.data.at(i) != 0) section += static_cast<char>(x.data[i++]);
      ++i;
      for (const auto& name :
           Split(section, static_cast<int>(std::count(section.begin(), section.end(), '|')) + 1)) {
        lists[list]->push_back(name);
      }
      // A terminator ends a piece that was cut as well as a finished list, so only the number of
      // names gathered tells that the list is complete. A list with count 0 leaves no terminator
      // in the payload and has to be passed over, or the next section would be taken for it.
      if (static_cast<int>(lists[list]->size()) == counts[list]) {
        ++list;
        while (list < 3 && counts[list] == 0) ++list;
      }
    }
  }
  return r;
}

TEST_F(CoreTest, EveryControlOutSizeReassemblesToTheLists) {
  const std::string bodies = "Chassis|Wheel FL|Wheel FR|W|Wheel RL|Wheel RR||Steering";
  const std::string names = "Speed|Gear|Throttle|x";
  const std::string units = "km/h||%|m/s^2";
  const std::vector<int> types = {11, 2, 12, 13};
  // The longest names, such as Throttle, have 8 characters and need 36 + 8 + 1 = 45 bytes, so each
  // size in the sweep can carry them. The whole reply takes 132 bytes, so the upper sizes need no
  // cut.
  for (int size = 38 + 8; size <= 200; ++size) {
    SetupSpec s;
    s.bodies = bodies;
    s.numBodies = 8;
    s.names = names;
    s.units = units;
    s.types = types;
    s.ctrlOut = size;
    KTNIClose();
    ASSERT_EQ(Setup(s), 0);
    const Datagrams d = ConfigReply();
    ASSERT_FALSE(d.empty()) << size;
    for (size_t i = 0; i < d.size(); ++i) {
      EXPECT_LE(d[i].data.size(), static_cast<size_t>(size));
      EXPECT_EQ(d[i].more, i + 1 < d.size() ? 1 : 0) << size;
    }
    const Reassembled r = Reassemble(d, 8, 4);
    EXPECT_EQ(r.bodies, Split(bodies, 8)) << size;
    EXPECT_EQ(r.names, Split(names, 4)) << size;
    EXPECT_EQ(r.units, Split(units, 4)) << size;
    EXPECT_EQ(r.types, types) << size;
    // The body ranges of the datagrams that carry bodies follow each other.
    int next = 0;
    for (const auto& x : d) {
      const int fb = KTNILoad<std::int16_t>(x.data.data() + 8);
      const int lb = KTNILoad<std::int16_t>(x.data.data() + 10);
      // Once the bodies are sent, later datagrams carry an empty range with the first above the
      // last, such as 8 and 7, and are skipped here.
      if (fb <= lb && next < 8) {
        EXPECT_EQ(fb, next) << size;
        next = lb + 1;
      }
    }
    EXPECT_EQ(next, 8) << size;
  }
}

}  // namespace
}  // namespace ktni_test
