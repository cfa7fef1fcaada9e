// Pixel items, mask items and row pads of the three colour modes.
#include "conversion/fill_buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "conversion/convert_error.h"
#include "conversion/convert_file.h"
#include "png_builder.h"
#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

TPngImage ImageOf(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint8_t>& rgba) {
  TPngImage png;
  png.LoadFromMemory(sctest::BuildRgbaPng(width, height, rgba));
  return png;
}

TSprite Unpacked(const TPngImage& png, int mode, TMaskMode mask) {
  TConvertOptions o;
  o.ColourMode = mode;
  o.MaskMode = mask;
  o.RLE = false;
  return BuildSprite(png, o);
}

struct TPixelCase {
  const char* Name;
  std::vector<std::uint8_t> Rgba;
  std::vector<std::uint8_t> Mode16, Mode32, Mode64;
  std::uint8_t Alpha;
  bool Opaque;  // bitmask item all $FF
};

TEST(FillBuffersTest, PixelAndMaskItemsInEveryMode) {
  const std::vector<TPixelCase> cases = {
      {"white", {255, 255, 255, 255}, {0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}, 0xFF, true},
      {"red", {255, 0, 0, 255}, {0x49}, {0x00, 0xF8}, {0xFF, 0x00, 0x00, 0x00}, 0xFF, true},
      {"green", {0, 255, 0, 255}, {0x92}, {0xE0, 0x07}, {0x00, 0xFF, 0x00, 0x00}, 0xFF, true},
      {"blue", {0, 0, 255, 255}, {0x25}, {0x1F, 0x00}, {0x00, 0x00, 0xFF, 0x00}, 0xFF, true},
      {"123456",
       {0x12, 0x34, 0x56, 255},
       {0x06},
       {0xAA, 0x11},
       {0x12, 0x34, 0x56, 0x00},
       0xFF,
       true},
      {"grey 128",
       {128, 128, 128, 255},
       {0xE0},
       {0x10, 0x84},
       {0x80, 0x80, 0x80, 0x00},
       0xFF,
       true},
      {"transparent", {200, 100, 50, 0}, {0x00}, {0x00, 0x00}, {0, 0, 0, 0}, 0x00, false},
      {"alpha 1", {255, 255, 255, 1}, {0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}, 0x01, true},
  };
  for (const TPixelCase& c : cases) {
    const TPngImage png = ImageOf(1, 1, c.Rgba);
    const std::vector<std::vector<std::uint8_t>> items = {c.Mode16, c.Mode32, c.Mode64};
    const int modes[] = {16, 32, 64};
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(std::string(c.Name) + " mode " + std::to_string(modes[m]));
      const TSprite alpha = Unpacked(png, modes[m], mmAlpha);
      std::vector<std::uint8_t> expected = items[static_cast<std::size_t>(m)];
      expected.resize(4, 0);  // rows pad to 4 bytes
      EXPECT_EQ(sctest::Hex(alpha.Pixels), sctest::Hex(expected));
      EXPECT_EQ(sctest::Hex(alpha.Mask), sctest::Hex({c.Alpha}));

      const TSprite bitmask = Unpacked(png, modes[m], mmBitmask);
      std::vector<std::uint8_t> bits(items[static_cast<std::size_t>(m)].size(),
                                     c.Opaque ? 0xFF : 0x00);
      bits.resize(4, 0);
      EXPECT_EQ(sctest::Hex(bitmask.Mask), sctest::Hex(bits));
      EXPECT_TRUE(Unpacked(png, modes[m], mmSolid).Mask.empty());
    }
  }
}

// Every entry of the mode 16 table follows from the blue, green and red index.
TEST(FillBuffersTest, Mode16TableFollowsItsBitStructure) {
  for (int b = 0; b < 8; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r) {
        int redLevel = 0;
        int bit0 = 0;
        if (b == 0) {
          redLevel = r >> 1;
          bit0 = (r == 3 || r == 7) ? 1 : 0;
        } else if (b == 1) {
          redLevel = r <= 4 ? 0 : 2;
          bit0 = 1;
        } else if (b % 2 == 0) {
          redLevel = r >> 1;
        } else {
          redLevel = r == 0 ? 0 : (r - 1) >> 1;
          bit0 = 1;
        }
        const int expected = (((g >> 2) & 1) << 7) | (((g >> 1) & 1) << 4) | ((g & 1) << 1) |
                             (((b >> 2) & 1) << 6) | (((b >> 1) & 1) << 3) |
                             (((redLevel >> 1) & 1) << 5) | ((redLevel & 1) << 2) | bit0;
        EXPECT_EQ(Mode16Table[static_cast<std::size_t>(b * 64 + g * 8 + r)], expected)
            << "b " << b << " g " << g << " r " << r;
      }
}

struct TPadCase {
  int Mode;
  std::uint32_t Width;
  TMaskMode Mask;
  std::int32_t PixelPad, PixelStride, MaskPad, MaskStride;
};

TEST(FillBuffersTest, RowsArePaddedToFourBytes) {
  const std::vector<TPadCase> cases = {
      {16, 5, mmBitmask, 3, 8, 3, 8},   {32, 3, mmBitmask, 2, 8, 2, 8},
      {32, 3, mmAlpha, 2, 8, 0, 3},     {64, 3, mmAlpha, 0, 12, 0, 3},
      {64, 5, mmBitmask, 0, 20, 0, 20}, {16, 4, mmSolid, 0, 4, 0, 4},
  };
  for (const TPadCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " width " + std::to_string(c.Width));
    const std::uint32_t height = 2;
    std::vector<std::uint8_t> rgba(c.Width * height * 4, 0xFF);
    const TSprite s = Unpacked(ImageOf(c.Width, height, rgba), c.Mode, c.Mask);
    EXPECT_EQ(s.Layout.PixelPad, c.PixelPad);
    EXPECT_EQ(s.Layout.PixelStride, c.PixelStride);
    EXPECT_EQ(s.Layout.PixelSize, c.PixelStride * 2);
    EXPECT_EQ(s.Layout.MaskPad, c.MaskPad);
    if (c.Mask != mmSolid) {
      EXPECT_EQ(s.Layout.MaskStride, c.MaskStride);
      EXPECT_EQ(s.Layout.MaskSize, c.MaskStride * 2);
    } else {
      EXPECT_EQ(s.Layout.MaskSize, 0);
    }
    // Pads are zero, items white.
    for (std::int32_t y = 0; y < 2; ++y)
      for (std::int32_t i = 0; i < c.PixelStride; ++i)
        EXPECT_EQ(s.Pixels[static_cast<std::size_t>(y * c.PixelStride + i)],
                  i < c.PixelStride - c.PixelPad ? (c.Mode == 64 && i % 4 == 3 ? 0 : 0xFF) : 0)
            << "row " << y << " byte " << i;
  }
}

TEST(FillBuffersTest, PaletteAndGreyAlphaOnlyWhenExpanded) {
  sctest::TPngSpec palette;
  palette.ColorType = 3;
  palette.Samples = {0};
  palette.Palette = {255, 0, 0};
  sctest::TPngSpec greyAlpha;
  greyAlpha.ColorType = 4;
  greyAlpha.Samples = {128, 255};
  for (const auto& [spec, item] :
       {std::pair{palette, "00 F8 00 00"}, std::pair{greyAlpha, "10 84 00 00"}}) {
    TPngImage png;
    png.LoadFromMemory(sctest::BuildPng(spec));
    TConvertOptions o;
    o.RLE = false;
    try {
      BuildSprite(png, o);
      ADD_FAILURE() << "colour type " << int(spec.ColorType) << " was accepted";
    } catch (const TConvertError& e) {
      EXPECT_STREQ(e.what(), "Image format not supported");
    }
    o.Expand = true;
    EXPECT_EQ(sctest::Hex(BuildSprite(png, o).Pixels), item);
  }
}

}  // namespace
}  // namespace sprconv
