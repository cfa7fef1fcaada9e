// The colours the system shows for the items of each mode, and the items
// they encode back to.
#include "sprite/modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sprite/mode16_nearest.h"

namespace {

using sprconv::Mode16SystemColour;
using sprconv::NearestMode16Byte;
using sprconv::TRgb;

// The colour the system shows for an item, as a reader gives it.
TRgb Mode16Colour(std::uint8_t value) {
  return sprconv::TItemCodec<sprconv::cm16>::Shown(&value);
}
TRgb Mode32Colour(std::uint8_t first, std::uint8_t second) {
  const std::uint8_t item[2] = {first, second};
  return sprconv::TItemCodec<sprconv::cm32>::Shown(item);
}

// A mode 16 byte reads as exactly the colour the system shows for it, and
// that colour converts back to the same byte.
TEST(Mode16Colour, EveryByteReadsAsItsShownColourAndEncodesBackToItself) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE("byte " + std::to_string(v));
    const auto byte = static_cast<std::uint8_t>(v);
    const TRgb c = Mode16Colour(byte);
    EXPECT_EQ(c, Mode16SystemColour(byte));
    EXPECT_EQ(NearestMode16Byte(c.R, c.G, c.B), v);
    std::uint8_t item = 0;
    sprconv::TItemCodec<sprconv::cm16>().Encode(c.R, c.G, c.B, &item);
    EXPECT_EQ(item, v);
  }
}

TEST(Mode16Colour, ReadsTheBitsAsTheSystemDoes) {
  struct TCase {
    std::uint8_t Byte;
    TRgb Shown;  // red (bits 6, 3, 0), green (7, 4, 1), blue (5, 2, 0)
  };
  const TCase cases[] = {
      {0x00, {0, 0, 0}},
      {0xFF, {255, 251, 255}},
      // Pure red, green and blue; bit 0 belongs to red and blue alike.
      {0x49, {255, 0, 33}},
      {0x92, {0, 251, 0}},
      {0x25, {33, 0, 255}},
      // Grey 128 and R = $12, G = $34, B = $56 as the encoder stores them.
      {0xE0, {148, 146, 148}},
      {0x06, {0, 32, 74}},
      // R,G,B = 34,0,153 as the encoder stores it.
      {0x21, {33, 0, 181}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.Byte));
    EXPECT_EQ(Mode16Colour(c.Byte), c.Shown);
  }
}

TEST(Mode32Colour, EveryValueEncodesBackToItself) {
  for (unsigned v = 0; v < 65536; ++v) {
    const TRgb c = Mode32Colour(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    const unsigned encoded = (c.R / 8u) << 11 | (c.G / 4u) << 5 | c.B / 8u;
    ASSERT_EQ(encoded, v);
    std::uint8_t item[2];
    sprconv::TItemCodec<sprconv::cm32>().Encode(c.R, c.G, c.B, item);
    ASSERT_EQ(unsigned{item[0]} | unsigned{item[1]} << 8, v);
  }
}

TEST(Mode32Colour, WidensByRepeatingTheHighBits) {
  EXPECT_EQ(Mode32Colour(0xFF, 0xFF), (TRgb{255, 255, 255}));
  // First byte gggbbbbb, second rrrrrggg.
  EXPECT_EQ(Mode32Colour(0x00, 0xF8), (TRgb{255, 0, 0}));
  EXPECT_EQ(Mode32Colour(0xE0, 0x07), (TRgb{0, 255, 0}));
  EXPECT_EQ(Mode32Colour(0x1F, 0x00), (TRgb{0, 0, 255}));
  // $11AA: red 2, green 13, blue 10.
  EXPECT_EQ(Mode32Colour(0xAA, 0x11), (TRgb{16, 52, 82}));
  // Grey 128 as the encoder stores it.
  EXPECT_EQ(Mode32Colour(0x10, 0x84), (TRgb{132, 130, 132}));
}

}  // namespace
