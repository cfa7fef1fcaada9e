/*
 * Checks EncodeRgbaPng by a round trip: random RGBA bytes are encoded, the PNG is loaded from
 * memory by TPngImage, and header values and pixels must come back unchanged. A second test feeds
 * sizes that do not match the pixel data and expects std::invalid_argument.
 */
#include "png/png_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "bytes.h"
#include "png/png_image.h"

namespace {

using sctest::TBytes;

// The seed fixes the sequence, so a failing case fails again with the same bytes.
TBytes RandomRgba(std::size_t pixels, unsigned seed) {
  std::mt19937 random(seed);
  TBytes rgba(pixels * 4);
  for (auto& b : rgba) b = static_cast<std::uint8_t>(random());
  return rgba;
}

TEST(EncodeRgbaPng, DecodesToTheSamePixels) {
  struct TCase {
    std::uint32_t Width;
    std::uint32_t Height;
  };
  for (const TCase c : {TCase{1, 1}, TCase{3, 2}, TCase{257, 13}}) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    // The width doubles as the seed (1, 3, 257), which gives each case its own repeatable data.
    const TBytes rgba = RandomRgba(std::size_t{c.Width} * c.Height, c.Width);
    const TBytes png = sprconv::EncodeRgbaPng(c.Width, c.Height, rgba);
    sprconv::TPngImage image;
    image.LoadFromMemory(png);
    EXPECT_EQ(image.Width(), static_cast<std::int32_t>(c.Width));
    EXPECT_EQ(image.Height(), static_cast<std::int32_t>(c.Height));
    EXPECT_EQ(image.ColorType(), 6);
    EXPECT_EQ(image.BitDepth(), 8);
    EXPECT_EQ(image.Gamma(), 0u);  // no gAMA: the values are taken as they are
    const TBytes decoded(image.Pixels().begin(), image.Pixels().end());
    EXPECT_EQ(decoded, rgba) << sctest::DescribeDifference(decoded, rgba);
  }
}

TEST(EncodeRgbaPng, RefusesAWrongSize) {
  EXPECT_THROW(sprconv::EncodeRgbaPng(0, 1, {}), std::invalid_argument);
  // 2 x 2 pixels take 16 bytes; 15 and 17 miss that by one on either side.
  EXPECT_THROW(sprconv::EncodeRgbaPng(2, 2, TBytes(15)), std::invalid_argument);
  EXPECT_THROW(sprconv::EncodeRgbaPng(2, 2, TBytes(17)), std::invalid_argument);
}

}  // namespace
