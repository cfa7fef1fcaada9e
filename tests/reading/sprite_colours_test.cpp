#include "reading/sprite_colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "sprite/mode16_table.h"

namespace {

using sprconv::Mode16Colour;
using sprconv::Mode16SystemColour;
using sprconv::Mode16Table;
using sprconv::Mode32Colour;
using sprconv::TRgb;

// The byte the encoder gives a colour: red in the high bits of the index.
std::uint8_t Encode16(TRgb c) {
  return Mode16Table[std::size_t{c.R} / 32 * 64 + std::size_t{c.G} / 32 * 8 +
                     std::size_t{c.B} / 32];
}

TEST(Mode16Colour, EveryByteReadsNearTheSystemColourAndEncodesBackToItself) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE("byte " + std::to_string(v));
    const auto byte = static_cast<std::uint8_t>(v);
    const TRgb c = Mode16Colour(byte);
    const TRgb shown = Mode16SystemColour(byte);
    EXPECT_EQ(Encode16(c), v);
    EXPECT_LE(std::abs(c.R - shown.R), 5);
    EXPECT_LE(std::abs(c.G - shown.G), 5);
    EXPECT_LE(std::abs(c.B - shown.B), 5);
  }
}

TEST(Mode16Colour, ReadsTheBitsAsTheSystemDoes) {
  struct TCase {
    std::uint8_t Byte;
    TRgb Shown;  // red (bits 6, 3, 0), green (7, 4, 1), blue (5, 2, 0), v * 255 / 7
    TRgb Read;   // the nearest colour that encodes to the byte
  };
  const TCase cases[] = {
      {0x00, {0, 0, 0}, {0, 0, 0}},
      {0xFF, {255, 255, 255}, {255, 255, 255}},
      // Pure red, green and blue; bit 0 belongs to red and blue alike.
      {0x49, {255, 0, 36}, {255, 0, 36}},
      {0x92, {0, 255, 0}, {0, 255, 0}},
      {0x25, {36, 0, 255}, {31, 0, 255}},
      // Grey 128 and R = $12, G = $34, B = $56 as the encoder stores them.
      {0xE0, {146, 146, 146}, {146, 146, 146}},
      {0x06, {0, 36, 73}, {0, 36, 73}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.Byte));
    EXPECT_EQ(Mode16SystemColour(c.Byte), c.Shown);
    EXPECT_EQ(Mode16Colour(c.Byte), c.Read);
  }
}

TEST(Mode32Colour, EveryValueEncodesBackToItself) {
  for (unsigned v = 0; v < 65536; ++v) {
    const TRgb c = Mode32Colour(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    const unsigned encoded = (c.R / 8u) << 11 | (c.G / 4u) << 5 | c.B / 8u;
    ASSERT_EQ(encoded, v);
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
