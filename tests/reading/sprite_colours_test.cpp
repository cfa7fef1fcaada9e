#include "reading/sprite_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "sprite/mode16_table.h"

namespace {

using sprconv::Mode16Colour;
using sprconv::Mode16Table;
using sprconv::Mode32Colour;
using sprconv::TRgb;

std::size_t CellOf(TRgb c) {
  return std::size_t{c.B} / 32 * 64 + std::size_t{c.G} / 32 * 8 + std::size_t{c.R} / 32;
}

TEST(Mode16Colour, EncodesBackToTheSameByte) {
  std::array<int, 256> cells{};
  for (const std::uint8_t v : Mode16Table) ++cells[v];
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE("byte " + std::to_string(v));
    // Every byte comes from some cell, so none needs the bit-layout fallback.
    EXPECT_GT(cells[static_cast<std::size_t>(v)], 0);
    const TRgb c = Mode16Colour(static_cast<std::uint8_t>(v));
    EXPECT_EQ(Mode16Table[CellOf(c)], v);
    // Cell centres: 16, 48, ..., 240 in each channel.
    EXPECT_EQ(c.R % 32, 16);
    EXPECT_EQ(c.G % 32, 16);
    EXPECT_EQ(c.B % 32, 16);
  }
}

TEST(Mode16Colour, PicksTheCellNearestTheMeanOfItsCells) {
  struct TCase {
    std::uint8_t Byte;
    TRgb Colour;
  };
  // $FF: only the cell (7, 7, 7). $00: red 0 and 1 (a tie, the first wins).
  // $01: blue 1, red 0 to 4 (mean red 2). $25 (pure red): only red 7 of
  // blue 0, green 0. $92 (pure green): red 0 and 1. $49 (pure blue): blue 7,
  // red 0 to 2 (mean red 1).
  const TCase cases[] = {
      {0xFF, {240, 240, 240}}, {0x00, {16, 16, 16}},  {0x01, {80, 16, 48}},
      {0x25, {240, 16, 16}},   {0x92, {16, 240, 16}}, {0x49, {48, 16, 240}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.Byte));
    const TRgb got = Mode16Colour(c.Byte);
    EXPECT_EQ(got.R, c.Colour.R);
    EXPECT_EQ(got.G, c.Colour.G);
    EXPECT_EQ(got.B, c.Colour.B);
  }
}

TEST(Mode32Colour, EveryValueEncodesBackToItself) {
  for (unsigned v = 0; v < 65536; ++v) {
    const TRgb c = Mode32Colour(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    const unsigned encoded = (c.B / 8u) << 11 | (c.G / 4u) << 5 | c.R / 8u;
    ASSERT_EQ(encoded, v);
  }
}

TEST(Mode32Colour, WidensByRepeatingTheHighBits) {
  EXPECT_EQ(Mode32Colour(0xFF, 0xFF), (TRgb{255, 255, 255}));
  EXPECT_EQ(Mode32Colour(0x1F, 0x00), (TRgb{255, 0, 0}));
  EXPECT_EQ(Mode32Colour(0xE0, 0x07), (TRgb{0, 255, 0}));
  EXPECT_EQ(Mode32Colour(0x00, 0xF8), (TRgb{0, 0, 255}));
  // $51A2: blue 10, green 13, red 2.
  EXPECT_EQ(Mode32Colour(0xA2, 0x51), (TRgb{16, 52, 82}));
  // Grey 128 as the encoder stores it.
  EXPECT_EQ(Mode32Colour(0x10, 0x84), (TRgb{132, 130, 132}));
}

}  // namespace
