// The mode 16 byte for a colour: the nearest of the colours SMSQ/E shows.
#include "sprite/mode16_nearest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sprite/colours.h"
#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

std::string Text(int r, int g, int b) {
  return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// The levels SMSQ/E shows for red and blue (bits 6, 3, 0 and 5, 2, 0 of the
// byte) and for green (bits 7, 4, 1).
constexpr std::array<int, 8> kRedBlueLevels = {0, 33, 74, 107, 148, 181, 222, 255};
constexpr std::array<int, 8> kGreenLevels = {0, 32, 73, 105, 146, 178, 219, 251};

TEST(Mode16Colours, EachByteShowsTheLevelsOfItsBits) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE("byte " + std::to_string(v));
    const auto bit = [v](int n) { return (v >> n) & 1; };
    const TRgb c = Mode16SystemColour(static_cast<std::uint8_t>(v));
    const int red = bit(6) << 2 | bit(3) << 1 | bit(0);
    const int green = bit(7) << 2 | bit(4) << 1 | bit(1);
    const int blue = bit(5) << 2 | bit(2) << 1 | bit(0);
    EXPECT_EQ(c.R, kRedBlueLevels[static_cast<std::size_t>(red)]);
    EXPECT_EQ(c.G, kGreenLevels[static_cast<std::size_t>(green)]);
    EXPECT_EQ(c.B, kRedBlueLevels[static_cast<std::size_t>(blue)]);
    // Within 4 of the natural level v * 255 / 7.
    EXPECT_LE(std::abs(c.R - (red * 255 + 3) / 7), 4);
    EXPECT_LE(std::abs(c.G - (green * 255 + 3) / 7), 4);
    EXPECT_LE(std::abs(c.B - (blue * 255 + 3) / 7), 4);
  }
}

TEST(Mode16Nearest, WorkedValues) {
  struct TCase {
    const char* Name;
    int R, G, B;
    std::uint8_t Byte;
  };
  const TCase cases[] = {
      {"red", 255, 0, 0, 0x49},
      {"green", 0, 255, 0, 0x92},
      {"blue", 0, 0, 255, 0x25},
      {"white", 255, 255, 255, 0xFF},
      {"black", 0, 0, 0, 0x00},
      {"$12 $34 $56", 0x12, 0x34, 0x56, 0x06},
      {"grey 128", 128, 128, 128, 0xE0},
      // The 3-bit cut gives $01, shown as 33,0,33: the blue lost.
      {"dark blue the 3-bit cut turns purple-black", 34, 0, 153, 0x21},
      // Grey 238: 222,251,222 is nearer than white's 255,251,255.
      {"light grey", 238, 238, 238, 0xFE},
      // Equally near $04 (0,0,74) and $05 (33,0,107): the 3-bit cut's $05.
      {"a tie the 3-bit cut decides", 0, 0, 107, 0x05},
      {"a tie at full blue", 0, 0, 255, 0x25},
      // Equally near $02 (0,32,0) and $03 (33,32,33), the cut's $00 neither: the lowest.
      {"a tie the lowest byte decides", 0, 18, 33, 0x02},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(int{NearestMode16Byte(static_cast<std::uint8_t>(c.R), static_cast<std::uint8_t>(c.G),
                                    static_cast<std::uint8_t>(c.B))},
              int{c.Byte});
  }
}

// The tables are made by the compiler: the search works in constant
// expressions.
static_assert(NearestMode16Byte(255, 0, 0) == 0x49);
static_assert(NearestMode16Byte(34, 0, 153) == 0x21);
static_assert(NearestMode16Byte(0, 0, 107) == 0x05);
static_assert(NearestMode16Byte(0, 18, 33) == 0x02);

TEST(Mode16Nearest, EveryShownColourGivesItsOwnByte) {
  for (int v = 0; v < 256; ++v) {
    const TRgb c = Mode16SystemColour(static_cast<std::uint8_t>(v));
    EXPECT_EQ(int{NearestMode16Byte(c.R, c.G, c.B)}, v) << Text(c.R, c.G, c.B);
  }
}

// Every 24-bit colour against a search of all 256 colours: the least squared
// distance; on a tie the 3-bit cut's byte if it is among the nearest, else
// the lowest. The search takes red and green first: for each blue level the
// table has, the least red-green distance among the bytes of that blue and
// the lowest byte that has it; then each blue adds its own distance to each
// level's.
TEST(Mode16Nearest, EveryColourGetsTheNearestByte) {
  std::vector<int> blueLevels;
  for (const TRgb& c : kMode16Colours)
    if (std::find(blueLevels.begin(), blueLevels.end(), c.B) == blueLevels.end())
      blueLevels.push_back(c.B);
  const std::size_t levels = blueLevels.size();
  const auto square = [](int v) { return v * v; };
  std::vector<int> least(levels);
  std::vector<std::size_t> lowest(levels);
  long wrong = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g) {
      std::fill(least.begin(), least.end(), INT_MAX);
      for (std::size_t v = 0; v < 256; ++v) {
        const TRgb& c = kMode16Colours[v];
        const auto level = static_cast<std::size_t>(
            std::find(blueLevels.begin(), blueLevels.end(), c.B) - blueLevels.begin());
        const int d = square(r - c.R) + square(g - c.G);
        if (d < least[level]) least[level] = d, lowest[level] = v;
      }
      for (int b = 0; b < 256; ++b) {
        int nearestDistance = INT_MAX;
        std::size_t expected = 256;
        for (std::size_t l = 0; l < levels; ++l) {
          const int d = least[l] + square(b - blueLevels[l]);
          if (d < nearestDistance || (d == nearestDistance && lowest[l] < expected))
            nearestDistance = d, expected = lowest[l];
        }
        const std::uint8_t cut =
            Mode16Table[static_cast<std::size_t>((r >> 5) * 64 + (g >> 5) * 8 + (b >> 5))];
        const TRgb& c = kMode16Colours[cut];
        if (square(r - c.R) + square(g - c.G) + square(b - c.B) == nearestDistance) expected = cut;
        const std::uint8_t byte =
            NearestMode16Byte(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b));
        if (byte != expected && ++wrong <= 10)
          ADD_FAILURE() << Text(r, g, b) << " gives " << int{byte} << ", not " << expected;
      }
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace sprconv
