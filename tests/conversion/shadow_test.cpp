// The drop shadow blended into the fully transparent pixels of an alpha mask.
#include "conversion/shadow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/sprite_builder.h"
#include "library_sprite.h"

namespace sprconv {
namespace {

// The alpha mask of an image converted with the shadow on, rows as text.
std::vector<std::string> ShadowMask(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& alphas) {
  std::vector<std::uint8_t> rgba;
  // Each pixel gets the same colour, so only the alphas can make one mask differ from another.
  for (std::uint8_t a : alphas) rgba.insert(rgba.end(), {10, 20, 30, a});
  const TPngImage png = sctest::ImageOf(width, height, rgba);
  TConvertOptions o;
  o.Shadow = true;
  // With packing off, the mask can be indexed below as one byte per pixel, row after row.
  o.RLE = false;
  const TSprite s = BuildSprite(png, o);
  // The shadow needs room: four more columns on the right and three more rows at the bottom.
  EXPECT_EQ(s.Layout.Width, static_cast<std::int32_t>(width) + 4);
  EXPECT_EQ(s.Layout.Height, static_cast<std::int32_t>(height) + 3);
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < s.Layout.Height; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < s.Layout.Width; ++x) {
      if (x > 0) row += ' ';
      row += std::to_string(s.Mask[static_cast<std::size_t>(y * s.Layout.Width + x)]);
    }
    rows.push_back(row);
  }
  return rows;
}

struct TShadowCase {
  const char* Name;
  std::uint32_t Width, Height;
  std::vector<std::uint8_t> Alphas;
  // One string per sprite row, so Height + 3 strings of Width + 4 values each.
  std::vector<std::string> Mask;
};

TEST(AddShadowTest, WorkedExamples) {
  std::string opaque30, shadow30, empty34;
  for (int i = 0; i < 30; ++i) opaque30 += i > 0 ? " 255" : "255";
  opaque30 += " 0 0 0 0";
  for (int i = 0; i < 34; ++i) empty34 += (i ? " 0" : "0");
  // A pixel at column x takes the 3 x 3 block centred three columns to its left and two rows up.
  // Column 3 covers image columns 0 and 1 (16), columns 4 to 31 cover three opaque pixels (24),
  // column 32 covers two and column 33 only the last one (8).
  shadow30 = "0 0 0 16";
  for (int i = 4; i <= 31; ++i) shadow30 += " 24";
  shadow30 += " 16 8";
  // Partial alpha counts in proportion: in the 4 x 3 case, row 3, column 5 has seven opaque
  // samples, one of 128 and one of 0, giving 61, between the 57 of seven and the 65 of eight. The
  // pixel of alpha 128 itself keeps its value, as it is not fully transparent.
  const std::vector<TShadowCase> cases = {
      {"2 x 1 opaque",
       2,
       1,
       {255, 255},
       {"255 255 0 0 0 0", "0 0 0 0 0 0", "0 0 0 16 16 8", "0 0 0 16 16 8"}},
      {"4 x 3 with partial alpha",
       4,
       3,
       {255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 128},
       {"255 255 255 255 0 0 0 0", "255 255 255 0 0 0 0 0", "255 255 255 128 49 40 24 8",
        "0 0 0 49 73 61 36 12", "0 0 0 32 49 36 20 4", "0 0 0 16 24 20 12 4"}},
      {"1 x 1 opaque", 1, 1, {255}, {"255 0 0 0 0", "0 0 0 0 0", "0 0 0 8 8", "0 0 0 8 8"}},
      {"fully transparent",
       2,
       2,
       {0, 0, 0, 0},
       {"0 0 0 0 0 0", "0 0 0 0 0 0", "0 0 0 0 0 0", "0 0 0 0 0 0", "0 0 0 0 0 0"}},
      {"30 x 1, values dropped past the end",
       30,
       1,
       std::vector<std::uint8_t>(30, 255),
       {opaque30, empty34, shadow30, shadow30}},
  };
  for (const TShadowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ShadowMask(c.Width, c.Height, c.Alphas), c.Mask);
  }
}

TEST(AddShadowTest, ShadowAlphaByNumberOfOpaqueSamples) {
  // The index is the number of opaque samples. The steps are not all 8: five give 40 but six give
  // 49, so rounding matters here.
  const int expected[10] = {0, 8, 16, 24, 32, 40, 49, 57, 65, 73};
  for (int opaque = 0; opaque <= 9; ++opaque) {
    // A 3 x 3 image whose first `opaque` pixels are opaque; the block centred
    // on its middle pixel lands at column 4, row 3 of the sprite.
    std::vector<std::uint8_t> mask(7 * 6, 0);
    // The stride is the sprite's width, 7, not the image's 3: i = 4 sets row 1, column 1, at index
    // 8.
    for (int i = 0; i < opaque; ++i) mask[static_cast<std::size_t>((i / 3) * 7 + i % 3)] = 255;
    TSpriteLayout layout;
    layout.Width = 7;
    layout.Height = 6;
    AddShadow(mask, layout);
    EXPECT_EQ(mask[3 * 7 + 4], expected[opaque]) << opaque << " opaque samples";
  }
}

}  // namespace
}  // namespace sprconv
