// Animation datagrams byte by byte: floats cut over datagrams, instruments packed after the last
// float, instrument-only datagrams, and every wire type code with its size.
#include <cstdint>
#include <vector>

#include "core_fixture.h"
#include "ktni/ktni_wire.h"

namespace ktni_test {
namespace {

// A typical test sets up the core with chosen instrument types and a chosen output size, sends one
// frame, and compares what the fake platform recorded with datagrams rebuilt by hand in Wire. The
// same frame number and times go into both sides, so a mismatch points to the packing. Each
// datagram spends 32 bytes on its header: an output size of 40 leaves 8 bytes, which is two floats
// or one 8-byte value. Setup has to precede the send, because it fixes the sizes and types.
constexpr int kFrame = 7;
constexpr double kTs = 1.25;
constexpr double kTb = 0.5;

// Steps of 0.5 from -3.0 are exact in binary, so the datagrams can be compared byte for byte.
std::vector<float> Floats(int count) {
  std::vector<float> f(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) f[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i) - 3.0f;
  return f;
}

// Both bounds are inclusive, as in the header; first greater than last appends nothing.
Wire& FloatsInto(Wire& w, const std::vector<float>& f, int first, int last) {
  for (int i = first; i <= last; ++i) w.f32(f[static_cast<size_t>(i)]);
  return w;
}

class AnimationTest : public CoreTest {
 protected:
  // Sets up instruments named i0, i1, ... and stores the value pattern of each.
  void SetUpInstruments(const std::vector<int>& types, int animOut, int bodies = 0) {
    SetupSpec s;
    s.numBodies = bodies;
    for (size_t i = 0; i < types.size(); ++i) {
      // Names and units are lists separated by a bar: three types give "i0|i1|i2" and "u|u|u".
      s.names += (i ? "|i" : "i") + std::to_string(i);
      s.units += (i ? "|u" : "u");
    }
    s.types = types;
    s.animOut = animOut;
    // A failed ASSERT leaves only this helper; the calling test still runs on.
    ASSERT_EQ(Setup(s), 0);
    for (size_t i = 0; i < types.size(); ++i) {
      const std::uint64_t v = Pattern(static_cast<int>(i));
      ASSERT_EQ(KTNISetInstrumentData(&v, types[i], ("i" + std::to_string(i)).c_str()), 1);
    }
  }
  // Bytes 0x10*i+1, 0x10*i+2, ... of instrument i.
  static std::uint64_t Pattern(int i) {
    std::uint64_t v = 0;
    // Counting down puts byte 1 in the lowest place, which a little-endian host stores first.
    // Instrument 2 reads 21 22 23 and so on in hex. Beyond index 15 the sum no longer fits a byte
    // and would spill into its neighbour.
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<std::uint64_t>(0x10 * i + b + 1);
    return v;
  }
  static Wire& Value(Wire& w, int i, int size) {
    for (int b = 0; b < size; ++b) w.u8(static_cast<std::uint8_t>(0x10 * i + b + 1));
    return w;
  }
  static int Send(const std::vector<float>& f) {
    return KTNISendAnimationData(f.data(), static_cast<int>(f.size()), kFrame, kTs, kTb);
  }
};

// 1472 - 32 leaves 1440 bytes, or 360 floats. The other 120 floats take 480 bytes and the values 8
// + 8 + 1, so the second datagram has 32 + 480 + 17 = 529.
TEST_F(AnimationTest, FortyBodiesAndThreeInstrumentsInTwoDatagrams) {
  SetUpInstruments({12, 4, 13}, 1472, 40);
  const auto f = Floats(480);
  EXPECT_EQ(Send(f), 1);
  ASSERT_EQ(Fake().animation.size(), 2u);
  Wire d1;
  d1.anim(kFrame, 0, 359, kTs, kTb, 0, 0);
  FloatsInto(d1, f, 0, 359);
  EXPECT_EQ(Fake().animation[0], d1.get());
  EXPECT_EQ(Fake().animation[0].size(), 1472u);
  Wire d2;
  d2.anim(kFrame, 360, 479, kTs, kTb, 0, 3);
  FloatsInto(d2, f, 360, 479);
  Value(d2, 0, 8);
  Value(d2, 1, 8);
  Value(d2, 2, 1);
  EXPECT_EQ(Fake().animation[1], d2.get());
  EXPECT_EQ(Fake().animation[1].size(), 529u);
}

// With no floats the range is written as first 1, last 0. The next field is the index of the first
// value carried: 0, then 1, then 3, as 8 bytes hold one 8-byte value or two of 4.
TEST_F(AnimationTest, WithoutFloatsOnlyInstrumentOnlyDatagramsCountingUp) {
  SetUpInstruments({12, 3, 3, 1}, 40);
  EXPECT_EQ(Send({}), 1);
  Wire d1, d2, d3;
  d1.anim(kFrame, 1, 0, kTs, kTb, 0, 1);
  Value(d1, 0, 8);
  d2.anim(kFrame, 1, 0, kTs, kTb, 1, 2);
  Value(Value(d2, 1, 4), 2, 4);
  d3.anim(kFrame, 1, 0, kTs, kTb, 3, 1);
  Value(d3, 3, 1);
  EXPECT_EQ(Fake().animation, (std::vector<Bytes>{d1, d2, d3}));
}

TEST_F(AnimationTest, NoFloatsAndNoInstrumentsSendNothing) {
  SetUpInstruments({}, 1472);
  EXPECT_EQ(Send({}), 1);
  EXPECT_TRUE(Fake().animation.empty());
}

// Twelve floats use all 48 bytes. The follow-up datagram has the empty range 12 to 11, one past
// the last float.
TEST_F(AnimationTest, FloatsFillingTheLastDatagramPushInstrumentsIntoTheirOwn) {
  SetUpInstruments({11, 6}, 32 + 48, 1);
  const auto f = Floats(12);
  Send(f);
  Wire d1, d2;
  d1.anim(kFrame, 0, 11, kTs, kTb, 0, 0);
  FloatsInto(d1, f, 0, 11);
  d2.anim(kFrame, 12, 11, kTs, kTb, 0, 2);
  Value(Value(d2, 0, 4), 1, 1);
  EXPECT_EQ(Fake().animation, (std::vector<Bytes>{d1, d2}));
}

// 56 bytes hold 14 floats; the remaining 10 floats and two 8-byte values again make 56. The last
// value travels alone, with its offset field at 0 although two values went before it.
TEST_F(AnimationTest, InstrumentsAfterTheLastFloatThenTheRestAlone) {
  SetUpInstruments({12, 12, 1}, 32 + 56, 2);
  const auto f = Floats(24);
  Send(f);
  Wire d1, d2, d3;
  d1.anim(kFrame, 0, 13, kTs, kTb, 0, 0);
  FloatsInto(d1, f, 0, 13);
  d2.anim(kFrame, 14, 23, kTs, kTb, 0, 2);
  FloatsInto(d2, f, 14, 23);
  Value(Value(d2, 0, 8), 1, 8);
  // Offset 24 counts only values of earlier instrument-only datagrams.
  d3.anim(kFrame, 24, 23, kTs, kTb, 0, 1);
  Value(d3, 2, 1);
  EXPECT_EQ(Fake().animation, (std::vector<Bytes>{d1, d2, d3}));
}

TEST_F(AnimationTest, AnInstrumentThatDoesNotFitEndsThePacking) {
  // Six bytes are left after the float: the 8-byte value does not fit, so the 1-byte value
  // behind it waits too.
  SetUpInstruments({12, 1}, 42);
  const auto f = Floats(1);
  Send(f);
  Wire d1, d2;
  d1.anim(kFrame, 0, 0, kTs, kTb, 0, 0);
  FloatsInto(d1, f, 0, 0);
  // Both values fit here: 8 + 1 is within the 10 bytes after the header.
  d2.anim(kFrame, 1, 0, kTs, kTb, 0, 2);
  Value(Value(d2, 0, 8), 1, 1);
  EXPECT_EQ(Fake().animation, (std::vector<Bytes>{d1, d2}));
}

// Eight bytes carry two floats, so five floats split 2, 2 and 1, and the index range runs on
// across datagrams.
TEST_F(AnimationTest, FloatsOverThreeDatagramsWithoutInstruments) {
  SetUpInstruments({}, 40);
  const auto f = Floats(5);
  Send(f);
  Wire d1, d2, d3;
  FloatsInto(d1.anim(kFrame, 0, 1, kTs, kTb, 0, 0), f, 0, 1);
  FloatsInto(d2.anim(kFrame, 2, 3, kTs, kTb, 0, 0), f, 2, 3);
  FloatsInto(d3.anim(kFrame, 4, 4, kTs, kTb, 0, 0), f, 4, 4);
  EXPECT_EQ(Fake().animation, (std::vector<Bytes>{d1, d2, d3}));
}

TEST_F(AnimationTest, EveryWireTypeCodeAtItsSize) {
  // code:  1  2  3  4  5  6  7  8  9 10 11 12 13
  // size:  1  2  4  8  8  1  2  4  8  8  4  8  1
  const int sizes[13] = {1, 2, 4, 8, 8, 1, 2, 4, 8, 8, 4, 8, 1};
  std::vector<int> types;
  for (int code = 1; code <= 13; ++code) types.push_back(code);
  SetUpInstruments(types, 1472);
  Send({});
  Wire d;
  d.anim(kFrame, 1, 0, kTs, kTb, 0, 13);
  for (int i = 0; i < 13; ++i) Value(d, i, sizes[i]);
  ASSERT_EQ(Fake().animation.size(), 1u);
  EXPECT_EQ(Fake().animation[0], d.get());
  EXPECT_EQ(Fake().animation[0].size(), 32u + 59u);
  // Codes 0 and 14 lie just outside the table and must give size 0.
  for (int code = 0; code <= 14; ++code) {
    EXPECT_EQ(KTNIWireTypeSize(code), code >= 1 && code <= 13 ? sizes[code - 1] : 0) << code;
  }
}

// No value is stored between setup and send, so the 8 + 4 value bytes must come out as zeros. A
// null float pointer is accepted with a count of 0.
TEST_F(AnimationTest, InstrumentsStartZeroed) {
  SetupSpec s;
  s.names = "a|b";
  s.units = "|";
  s.types = {12, 3};
  ASSERT_EQ(Setup(s), 0);
  KTNISendAnimationData(nullptr, 0, 1, 0, 0);
  ASSERT_EQ(Fake().animation.size(), 1u);
  EXPECT_EQ(Fake().animation[0], Bytes(Wire().anim(1, 1, 0, 0, 0, 0, 2).u64(0).u32(0)));
}

TEST_F(AnimationTest, CopyAllInstrumentsPacksEveryValue) {
  SetUpInstruments({2, 12, 13}, 1472);
  // The 0xEE filling exposes a write past the 2 + 8 + 1 = 11 packed bytes.
  std::vector<std::uint8_t> out(24, 0xEE);
  EXPECT_EQ(CopyAllInstrumentsDataToAnimationBuffer(out.data()), 11);
  Wire w;
  Value(Value(Value(w, 0, 2), 1, 8), 2, 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 11), w.get());
  EXPECT_EQ(out[11], 0xEE);
  // Index 3 is one past the last instrument and copies nothing.
  EXPECT_EQ(CopyInstrumentDataToAnimationBuffer(3, out.data()), 0);
}

}  // namespace
}  // namespace ktni_test
