// The payloads of the motion data drag formats: the wide-string block and the stream index, byte
// for byte, and the decoder's refusal of malformed blocks.
#include "scenorama/routing/motion_data_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scenorama::routing::DecodeMovablePayload;
using scenorama::routing::DecodeStreamPayload;
using scenorama::routing::EncodeMovablePayload;
using scenorama::routing::EncodeStreamPayload;
using scenorama::routing::PayloadBytes;

// Copies the first n bytes, so a valid payload can be cut at a chosen place. n must not exceed
// bytes.size(), since the end iterator is formed without a check.
PayloadBytes Prefix(const PayloadBytes& bytes, std::size_t n) {
  return PayloadBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(MotionDataPayload, AStreamIsTheWideNameBlockThenTheIndex) {
  // Three tag bytes, the length 4 counted in UTF-16 units, two bytes per letter with the low byte
  // first, then the index 3 as four little-endian bytes: 3 + 1 + 8 + 4 = 16 bytes.
  const PayloadBytes expected = {0xFF, 0xFE, 0xFF, 0x04, 'B',  0,    'o',  0,
                                 'd',  0,    'y',  0,    0x03, 0x00, 0x00, 0x00};
  EXPECT_EQ(EncodeStreamPayload("Body", 3), expected);
  // Decodes the literal bytes and not the encoder's output, so a mistake shared by both directions
  // would still show.
  const auto decoded = DecodeStreamPayload(expected);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->name, "Body");
  EXPECT_EQ(decoded->index, 3);
  // The disconnect row travels as index -1.
  const auto disconnect = DecodeStreamPayload(EncodeStreamPayload("Disconnect", -1));
  ASSERT_TRUE(disconnect);
  EXPECT_EQ(disconnect->index, -1);
}

TEST(MotionDataPayload, TheLengthTakesOneThreeOrSevenBytes) {
  // 0xFF is the escape to a 16-bit length, so 255 no longer fits in one byte; 300 is 0x012C and
  // travels as 2C 01. A 16-bit 0xFFFF escapes again to 32 bits, and 0xFFFE already takes that long
  // form.
  const struct {
    std::size_t length;
    PayloadBytes length_bytes;
  } rows[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.length);
    const std::string name(row.length, 'x');
    const PayloadBytes bytes = EncodeMovablePayload(name);
    // Tag, length field and two bytes per character: for 300 that is 3 + 3 + 600 = 606. The check
    // also keeps the iterators below inside the buffer.
    ASSERT_EQ(bytes.size(), 3 + row.length_bytes.size() + 2 * row.length);
    EXPECT_EQ(
        PayloadBytes(bytes.begin() + 3,
                     bytes.begin() + 3 + static_cast<std::ptrdiff_t>(row.length_bytes.size())),
        row.length_bytes);
    const auto decoded = DecodeMovablePayload(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, name);
  }
}

TEST(MotionDataPayload, TextIsUtf8HereAndUtf16OnTheWire) {
  // "Gr\u00fc\u00dfe \U0001F697": the car is a surrogate pair, counted as two units.
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x9A\x97";
  // Six characters of one unit and a pair make the length 8. U+1F697 less 0x10000 is 0xF697; its
  // upper bits 0x3D give D83D and its lower ten bits 0x297 give DE97, both sent low byte first.
  const PayloadBytes bytes = EncodeMovablePayload(name);
  const PayloadBytes expected = {0xFF, 0xFE, 0xFF, 0x08, 'G', 0, 'r',  0,    0xFC, 0x00,
                                 0xDF, 0x00, 'e',  0,    ' ', 0, 0x3D, 0xD8, 0x97, 0xDE};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeMovablePayload(bytes), name);
}

TEST(MotionDataPayload, MalformedBlocksAreRefused) {
  // Sixteen bytes long. Without its last byte the index is incomplete; cut to 7 bytes it ends in
  // the middle of the second letter.
  const PayloadBytes good = EncodeStreamPayload("Body", 3);
  // Apart from the empty input and the two cut payloads, the blocks are written by hand, as the
  // encoder would not produce them. The huge length claims 0x7FFFFFFF units with two bytes
  // following, and doubling that count would overflow a signed 32-bit integer.
  const struct {
    const char* what;
    PayloadBytes bytes;
  } rows[] = {
      {"empty", {}},
      {"no wide-text tag", {0x04, 'B', 0, 'o', 0, 'd', 0, 'y', 0, 3, 0, 0, 0}},
      {"wrong tag", {0xFF, 0xFD, 0xFF, 0x01, 'B', 0, 3, 0, 0, 0}},
      {"tag only", {0xFF, 0xFE, 0xFF}},
      {"length beyond the data", {0xFF, 0xFE, 0xFF, 0x05, 'B', 0, 'o', 0, 'd', 0, 'y', 0, 3, 0}},
      {"bad length escape", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 'B', 0, 3, 0, 0, 0}},
      {"truncated 16-bit length", {0xFF, 0xFE, 0xFF, 0xFF, 0x10}},
      {"truncated 32-bit length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}},
      {"huge 32-bit length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'B', 0}},
      {"unpaired high surrogate", {0xFF, 0xFE, 0xFF, 0x01, 0x3D, 0xD8, 3, 0, 0, 0}},
      {"unpaired low surrogate", {0xFF, 0xFE, 0xFF, 0x01, 0x97, 0xDE, 3, 0, 0, 0}},
      {"index truncated", Prefix(good, good.size() - 1)},
      {"block truncated", Prefix(good, 7)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(DecodeStreamPayload(row.bytes));
  }
  // A name without an index is a whole movable payload, but no stream payload.
  EXPECT_TRUE(DecodeMovablePayload(EncodeMovablePayload("Body")));
  // The block ends after 3 + 1 + 8 = 12 bytes, so the four index bytes are missing.
  EXPECT_FALSE(DecodeStreamPayload(EncodeMovablePayload("Body")));
  EXPECT_FALSE(DecodeMovablePayload(nullptr, 0));
}

// 0xFF cannot occur in UTF-8, and 0xC3 opens a two-byte sequence that the end of the text cuts
// off. Either becomes one U+FFFD, which is EF BF BD when decoded, and the letters around them
// survive.
TEST(MotionDataPayload, MalformedUtf8IsSentAsReplacementCharacters) {
  const auto decoded =
      DecodeMovablePayload(EncodeMovablePayload("A\xFF"
                                                "B\xC3"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded,
            "A\xEF\xBF\xBD"
            "B\xEF\xBF\xBD");
}

}  // namespace
