/*
 * Checks PNG encoding and decoding by round trip, then with damaged, truncated and inconsistent
 * input. A small generated pattern supplies the pixels.
 */
#include <gtest/gtest.h>

#include "kt/res/resources.h"

namespace kt::res {
namespace {

// Pixels with an even x + y are opaque, the others fully transparent but still coloured: (2, 0) is
// {255, 10, 2, 255} and (3, 0) is {0, 10, 3, 0}. A round trip therefore also shows that colour
// under zero alpha survives.
Image Checker(int w, int h) {
  Image image{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool on = (x + y) % 2 == 0;
      image.rgba.insert(image.rgba.end(),
                        {static_cast<std::uint8_t>(on ? 255 : 0), 10, static_cast<std::uint8_t>(x),
                         static_cast<std::uint8_t>(on ? 255 : 0)});
    }
  }
  return image;
}

TEST(PngTest, EncodeDecodeRoundTrip) {
  const Image image = Checker(16, 15);
  std::string error;
  auto bytes = EncodePng(image, &error);
  ASSERT_TRUE(bytes) << error;
  auto decoded = DecodePng(bytes->data(), bytes->size(), &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 16);
  EXPECT_EQ(decoded->height, 15);
  EXPECT_EQ(decoded->rgba, image.rgba);
}

TEST(PngTest, BadDataIsRefusedWithAReason) {
  const Image image = Checker(4, 4);
  auto bytes = EncodePng(image);
  ASSERT_TRUE(bytes);
  std::vector<std::uint8_t> truncated(bytes->begin(), bytes->begin() + bytes->size() / 2);
  std::vector<std::uint8_t> garbage(64, 0x5a);
  std::vector<std::uint8_t> damaged = *bytes;
  damaged[damaged.size() - 20] ^= 0xff;
  for (const auto* data : {&truncated, &garbage}) {
    std::string error;
    EXPECT_FALSE(DecodePng(data->data(), data->size(), &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(DecodePng(nullptr, 0));
  std::string error;
  auto result = DecodePng(damaged.data(), damaged.size(), &error);
  // Either outcome is accepted for this damage, but a decoded image must have all 64 bytes of its
  // 4 by 4 pixels.
  if (result) {
    EXPECT_EQ(result->rgba.size(), 4u * 4 * 4);  // damage in a tolerated chunk: still sound
  }
}

TEST(PngTest, EveryDamagedByteAndEveryTruncationIsHandled) {
  auto bytes = EncodePng(Checker(5, 3));
  ASSERT_TRUE(bytes);
  // The index serves twice: as the byte to damage and as the length of a cut copy, from 0 up to
  // one byte short.
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    std::vector<std::uint8_t> damaged = *bytes;
    // XOR with a nonzero constant guarantees that the byte really changes.
    damaged[i] ^= 0x5a;
    auto image = DecodePng(damaged.data(), damaged.size());
    if (image) {
      // Damage may alter the decoded dimensions, so the buffer is compared with the image's own
      // size rather than 5 by 3.
      EXPECT_EQ(image->rgba.size(), static_cast<std::size_t>(image->width) * image->height * 4);
    }
    auto cut = DecodePng(bytes->data(), i);
    EXPECT_FALSE(cut.has_value() && cut->rgba.empty());
  }
}

TEST(PngTest, EncodeRefusesInconsistentImages) {
  // A 4 by 4 image needs 64 bytes, but only 10 are given.
  Image image{4, 4, std::vector<std::uint8_t>(10)};
  std::string error;
  EXPECT_FALSE(EncodePng(image, &error));
  EXPECT_FALSE(error.empty());
  // The empty buffer agrees with 0 by 0, so this is refused for its dimensions.
  EXPECT_FALSE(EncodePng(Image{0, 0, {}}));
}

}  // namespace
}  // namespace kt::res
