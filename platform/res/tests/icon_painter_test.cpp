/*
 * Checks the icon painter, which takes a list of words (width, height, glyph name, colour and an
 * optional second colour) and yields either raw pixels or encoded PNG bytes.
 */
#include "icon_painter.h"

#include <gtest/gtest.h>

namespace kt::res {
namespace {

TEST(IconPainterTest, EveryGlyphDrawsSomethingInsideTheIcon) {
  for (const std::string& glyph : IconGlyphNames()) {
    SCOPED_TRACE(glyph);
    std::string error;
    auto image = PaintIconImage({"16", "15", glyph, "#2060c0"}, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 15);
    int opaque = 0;
    // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits alpha only.
    // Each non-transparent pixel adds 1, and the total must lie between 5 and 239 of the 240
    // pixels.
    for (std::size_t i = 3; i < image->rgba.size(); i += 4) opaque += image->rgba[i] != 0;
    EXPECT_GT(opaque, 4);
    EXPECT_LT(opaque, 16 * 15);  // never a plain block
  }
}

TEST(IconPainterTest, EncodedIconsDecode) {
  auto bytes = PaintIcon({"16", "16", "play", "#208020", "#000000"}, nullptr);
  ASSERT_TRUE(bytes);
  auto image = DecodePng(bytes->data(), bytes->size());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 16);
}

TEST(IconPainterTest, BadDescriptionsAreRefused) {
  // In order: no words, no colour, an unknown glyph, zero width, excessive height, a colour
  // without '#', a non-hex digit, and a second colour that is too short.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"16", "15", "play"},
      {"16", "15", "nosuchglyph", "#000000"},
      {"0", "15", "play", "#000000"},
      {"16", "999", "play", "#000000"},
      {"16", "15", "play", "red"},
      {"16", "15", "play", "#00000g"},
      {"16", "15", "play", "#000000", "#12"},
  };
  for (const auto& words : bad) {
    std::string error;
    EXPECT_FALSE(PaintIcon(words, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kt::res
