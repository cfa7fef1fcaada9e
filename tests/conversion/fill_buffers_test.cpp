// Pixel items, mask items and row pads of the three colour modes.
#include "conversion/fill_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bytes.h"
#include "conversion/sprite_builder.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "sprite/colours.h"
#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

using sctest::ImageOf;

// RLE is off so that Pixels and Mask hold the plain rows and can be compared byte by byte. The
// result of HighColourModeOf is dereferenced unchecked, so mode has to be one it knows; the
// callers here pass 16, 32 and 64.
TSprite Unpacked(const TPngImage& png, int mode, TMaskMode mask) {
  TConvertOptions o;
  o.ColourMode = *sprconv::HighColourModeOf(mode);
  o.MaskMode = mask;
  o.RLE = false;
  return BuildSprite(png, o);
}

// One RGBA pixel and what it becomes. The three item lists are unpadded, 1, 2 and 4 bytes long,
// and the test adds the row pad itself. Alpha is the single byte expected in an alpha mask.
struct TPixelCase {
  const char* Name;
  std::vector<std::uint8_t> Rgba;
  std::vector<std::uint8_t> Mode16, Mode32, Mode64;
  std::uint8_t Alpha;
  bool Opaque;  // bitmask item all $FF
};

TEST(FillBuffersTest, PixelAndMaskItemsInEveryMode) {
  // Mode 32 items are 5-6-5 bits, low byte first. For 12 34 56 the channels cut to 2, 13 and 10,
  // so the word is $1000 + $01A0 + $000A = $11AA, stored as AA 11. The transparent pixel has a
  // colour of its own, yet its items must come out as zero, while alpha 1 already counts as opaque
  // in a bitmask.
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
      // The nearest colour SMSQ/E shows: $21 (33,0,181), where cutting each
      // channel to 3 bits gave $01 (33,0,33) and lost the blue; and $FE
      // (222,251,222), nearer to a grey of 238 than white $FF (255,251,255).
      {"dark blue", {34, 0, 153, 255}, {0x21}, {0x13, 0x20}, {0x22, 0x00, 0x99, 0x00}, 0xFF, true},
      {"grey 238",
       {238, 238, 238, 255},
       {0xFE},
       {0x7D, 0xEF},
       {0xEE, 0xEE, 0xEE, 0x00},
       0xFF,
       true},
      {"transparent", {200, 100, 50, 0}, {0x00}, {0x00, 0x00}, {0, 0, 0, 0}, 0x00, false},
      {"alpha 1", {255, 255, 255, 1}, {0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0x00}, 0x01, true},
  };
  for (const TPixelCase& c : cases) {
    const TPngImage png = ImageOf(1, 1, c.Rgba);
    // The order must match modes below, since one index m picks from both.
    const std::vector<std::vector<std::uint8_t>> items = {c.Mode16, c.Mode32, c.Mode64};
    const int modes[] = {16, 32, 64};
    for (int m = 0; m < 3; ++m) {
      SCOPED_TRACE(std::string(c.Name) + " mode " + std::to_string(modes[m]));
      const TSprite alpha = Unpacked(png, modes[m], mmAlpha);
      std::vector<std::uint8_t> expected = items[static_cast<std::size_t>(m)];
      // A one-pixel row in mode 16 is FF and three zero bytes; in mode 64 the item fills the 4
      // bytes and nothing is added.
      expected.resize(4, 0);  // rows pad to 4 bytes
      EXPECT_EQ(sctest::Hex(alpha.Pixels), sctest::Hex(expected));
      // An alpha mask holds one byte a pixel and its rows are not padded, so this mask is a single
      // byte in all three modes.
      EXPECT_EQ(sctest::Hex(alpha.Mask), sctest::Hex({c.Alpha}));

      const TSprite bitmask = Unpacked(png, modes[m], mmBitmask);
      // A bitmask item is as wide as the pixel item. In mode 64 an opaque pixel therefore gives
      // four $FF bytes, although the fourth byte of the pixel item itself is zero. The pad added
      // next stays zero for opaque pixels too.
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
  // The loops walk the 512 entries, with b as the top digit of the index, g the middle one and r
  // the lowest. The expected byte is built from g, the upper two bits of b, a level from 0 to 3
  // drawn from r, and a shared lowest bit. How r maps to its level depends on b, hence the four
  // branches.
  for (int b = 0; b < 8; ++b)
    for (int g = 0; g < 8; ++g)
      for (int r = 0; r < 8; ++r) {
        int redLevel = 0;
        int bit0 = 0;
        if (b == 0) {
          redLevel = r >> 1;
          // With b 0 the lowest bit tells apart neighbours that share a level: r 2 and r 3 both
          // have level 1, but give $04 and $05 when g is 0.
          bit0 = (r == 3 || r == 7) ? 1 : 0;
        } else if (b == 1) {
          // With b 1 just two levels occur: r 0 to 4 give 0, r 5 to 7 give 2.
          redLevel = r <= 4 ? 0 : 2;
          bit0 = 1;
        } else if (b % 2 == 0) {
          // bit0 keeps its 0 here, for b 2, 4 and 6.
          redLevel = r >> 1;
        } else {
          // r 0 needs its own case, because (0 - 1) >> 1 is -1 and would set both level bits. From
          // r 1 on the levels run 0, 0, 1, 1, 2, 2, 3.
          redLevel = r == 0 ? 0 : (r - 1) >> 1;
          bit0 = 1;
        }
        // The bits are interleaved: g goes to bits 7, 4 and 1, b to 6 and 3, the level to 5 and 2.
        // For b 7, g 0, r 0 that is $40 + $08 + $01 = $49; for b 0, g 0, r 7 it is $20 + $04 + $01
        // = $25.
        const int expected = (((g >> 2) & 1) << 7) | (((g >> 1) & 1) << 4) | ((g & 1) << 1) |
                             (((b >> 2) & 1) << 6) | (((b >> 1) & 1) << 3) |
                             (((redLevel >> 1) & 1) << 5) | ((redLevel & 1) << 2) | bit0;
        EXPECT_EQ(Mode16Table[static_cast<std::size_t>(b * 64 + g * 8 + r)], expected)
            << "b " << b << " g " << g << " r " << r;
      }
}

// Pads and strides are in bytes, and a stride includes its pad. MaskStride is not compared when
// Mask is mmSolid.
struct TPadCase {
  int Mode;
  std::uint32_t Width;
  TMaskMode Mask;
  std::int32_t PixelPad, PixelStride, MaskPad, MaskStride;
};

TEST(FillBuffersTest, RowsArePaddedToFourBytes) {
  // Five pixels of mode 16 take 5 bytes, so 3 pad bytes make 8; three of mode 32 take 6, so 2 make
  // 8. Mode 64 items are 4 bytes each and need no pad. The alpha masks of width 3 keep a stride of
  // 3.
  const std::vector<TPadCase> cases = {
      {16, 5, mmBitmask, 3, 8, 3, 8},   {32, 3, mmBitmask, 2, 8, 2, 8},
      {32, 3, mmAlpha, 2, 8, 0, 3},     {64, 3, mmAlpha, 0, 12, 0, 3},
      {64, 5, mmBitmask, 0, 20, 0, 20}, {16, 4, mmSolid, 0, 4, 0, 4},
  };
  for (const TPadCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " width " + std::to_string(c.Width));
    const std::uint32_t height = 2;
    // Opaque white gives $FF in the item bytes, apart from the fourth byte of a mode 64 item, so a
    // pad byte that is not zero or an item in the wrong place shows up.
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
      // Without a mask the size is what counts: it must be 0 even though the image has rows.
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

TEST(FillBuffersTest, PaletteAndGreyAlphaConvertThroughTheirRendering) {
  // Sample 0 is an index into a palette of one red entry, and the second recipe is a grey of 128
  // with alpha 255. ColourMode keeps its default below, and the expected bytes are the mode 32
  // items for red and grey 128 plus two pad bytes.
  const sctest::TPngRecipe palette = {.ColorType = 3, .Samples = {0}, .Palette = {255, 0, 0}};
  const sctest::TPngRecipe greyAlpha = {.ColorType = 4, .Samples = {128, 255}};
  for (const auto& [recipe, item] :
       {std::pair{palette, "00 F8 00 00"}, std::pair{greyAlpha, "10 84 00 00"}}) {
    TPngImage png;
    png.LoadFromMemory(sctest::BuildPng(recipe));
    TConvertOptions o;
    o.RLE = false;
    EXPECT_EQ(sctest::Hex(BuildSprite(png, o).Pixels), item);
  }
}

// With a bitmask or no mask, alpha below the threshold is fully transparent;
// an alpha mask keeps every alpha. The colour key clears its colour first.
TEST(FillBuffersTest, ThresholdAndColourKey) {
  // Alpha 0, alpha 100, opaque magenta, alpha 200.
  const TPngImage png =
      ImageOf(4, 1, {10, 20, 30, 0, 10, 20, 30, 100, 255, 0, 255, 255, 1, 2, 3, 200});
  struct TCase {
    const char* Name;
    TMaskMode Mask;
    std::uint8_t Threshold;
    std::int32_t Key;
    const char* Pixels;
    const char* Mask_;
  };
  // Threshold 128 clears the pixel of alpha 100 and keeps the one of 200. With an alpha mask the
  // same threshold changes nothing, and 100 stays as $64. The key clears the opaque magenta in
  // both kinds of mask, so its alpha byte turns from FF to 00.
  const TCase cases[] = {
      {"default bitmask", mmBitmask, 1, kNoColourKey,
       "00 00 00 00 0A 14 1E 00 FF 00 FF 00 01 02 03 00",
       "00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF"},
      {"bitmask from alpha 128", mmBitmask, 128, kNoColourKey,
       "00 00 00 00 00 00 00 00 FF 00 FF 00 01 02 03 00",
       "00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF"},
      {"no mask from alpha 128", mmSolid, 128, kNoColourKey,
       "00 00 00 00 00 00 00 00 FF 00 FF 00 01 02 03 00", ""},
      {"an alpha mask keeps every alpha", mmAlpha, 128, kNoColourKey,
       "00 00 00 00 0A 14 1E 00 FF 00 FF 00 01 02 03 00", "00 64 FF C8"},
      {"magenta is the colour key", mmBitmask, 1, 0xFF00FF,
       "00 00 00 00 0A 14 1E 00 00 00 00 00 01 02 03 00",
       "00 00 00 00 FF FF FF FF 00 00 00 00 FF FF FF FF"},
      {"the colour key with an alpha mask", mmAlpha, 1, 0xFF00FF,
       "00 00 00 00 0A 14 1E 00 00 00 00 00 01 02 03 00", "00 64 00 C8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConvertOptions o;
    // Mode 64 shows the colour bytes unchanged, 10, 20, 30 as 0A 14 1E, and four pixels fill 16
    // bytes without a pad.
    o.ColourMode = sprconv::cm64;
    o.MaskMode = c.Mask;
    o.AlphaThreshold = c.Threshold;
    o.TransparentColour = c.Key;
    o.RLE = false;
    const TSprite s = BuildSprite(png, o);
    EXPECT_EQ(sctest::Hex(s.Pixels), c.Pixels);
    EXPECT_EQ(sctest::Hex(s.Mask), c.Mask_);
  }
}

// The colours the system shows for a mode 16 sprite's pixels, row by row.
std::vector<TRgb> ShownMode16(const TSprite& s) {
  // The sprite must be mode 16 and not packed, since one byte is read per pixel. Stepping rows by
  // PixelStride but columns by Width leaves the pads out, so the result holds exactly Width times
  // Height colours.
  std::vector<TRgb> shown;
  for (std::int32_t y = 0; y < s.Layout.Height; ++y)
    for (std::int32_t x = 0; x < s.Layout.Width; ++x)
      shown.push_back(
          Mode16SystemColour(s.Pixels[static_cast<std::size_t>(y * s.Layout.PixelStride + x)]));
  return shown;
}

TEST(FillBuffersTest, DitheringKeepsTheMeanColour) {
  // A mid grey between the levels mode 16 shows: without dithering every
  // pixel is one colour 20 levels off; dithered, a block averages within a
  // few levels of the grey.
  const int grey = 128;
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {128, 128, 128, 255});
  const TPngImage png = ImageOf(16, 16, rgba);
  TConvertOptions o;
  o.ColourMode = sprconv::cm16;
  o.RLE = false;
  const std::vector<TRgb> plain = ShownMode16(BuildSprite(png, o));
  // This proves the grey is off by 20, 18 and 20 without dithering; otherwise the averages below
  // could pass with Dither doing nothing.
  EXPECT_EQ(plain.front(), (TRgb{148, 146, 148}));
  // Dither stays set in o, so the gradient further down is dithered as well.
  o.Dither = true;
  const std::vector<TRgb> dithered = ShownMode16(BuildSprite(png, o));
  double r = 0, g = 0, b = 0;
  for (const TRgb& c : dithered) r += c.R, g += c.G, b += c.B;
  const double n = static_cast<double>(dithered.size());
  EXPECT_NEAR(r / n, grey, 3);
  EXPECT_NEAR(g / n, grey, 3);
  EXPECT_NEAR(b / n, grey, 3);

  // A gradient: each column, over its rows, averages close to its grey.
  rgba.clear();
  // The ramp is 256 wide and 8 rows high, with the grey equal to the column number.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 256; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x),
                               static_cast<std::uint8_t>(x), 255});
  const std::vector<TRgb> ramp = ShownMode16(BuildSprite(ImageOf(256, 8, rgba), o));
  double worst = 0;
  // Blocks of 8 x 8 pixels are averaged. The greys x to x + 7 have the mean x + 3.5, so the block
  // at 8 should come near 11.5. The first and last blocks of the ramp are left out, and green
  // stands for the three channels.
  for (int x = 8; x < 248; x += 8) {
    double sum = 0;
    for (int y = 0; y < 8; ++y)
      for (int dx = 0; dx < 8; ++dx) sum += ramp[static_cast<std::size_t>(y * 256 + x + dx)].G;
    worst = std::max(worst, std::abs(sum / 64 - (x + 3.5)));
  }
  EXPECT_LT(worst, 8);
}

// The error is measured against the colours the system shows: a colour it
// shows exactly has no error to spread, however large the image, in mode 16
// as in mode 32.
TEST(FillBuffersTest, DitheringLeavesAShownColourAlone) {
  struct TCase {
    int Mode;
    TRgb Colour;
    std::vector<std::uint8_t> Item;
  };
  // The mode 32 colour comes from widening its item: $8410 holds 16, 32 and 16, which widen to
  // 132, 130 and 132 by repeating their top bits below. A plain grey of 128 would leave an error
  // to spread.
  const TCase cases[] = {
      {16, {33, 251, 33}, {0x93}},
      {16, {33, 0, 181}, {0x21}},
      {16, {222, 146, 222}, {0xEC}},
      {32, {132, 130, 132}, {0x10, 0x84}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " " + sctest::Hex(c.Item));
    std::vector<std::uint8_t> rgba;
    // 1024 equal pixels let even a small error carried from one to the next add up until an item
    // changes.
    for (int i = 0; i < 32 * 32; ++i)
      rgba.insert(rgba.end(), {c.Colour.R, c.Colour.G, c.Colour.B, 255});
    TConvertOptions o;
    o.ColourMode = *sprconv::HighColourModeOf(c.Mode);
    o.RLE = false;
    o.Dither = true;
    const TSprite s = BuildSprite(ImageOf(32, 32, rgba), o);
    std::vector<std::uint8_t> expected;
    // Rows of 32 or 64 bytes need no pad, so the expected buffer is the item repeated without
    // gaps.
    for (int i = 0; i < 32 * 32; ++i) expected.insert(expected.end(), c.Item.begin(), c.Item.end());
    const std::vector<std::uint8_t> pixels(s.Pixels.begin(), s.Pixels.end());
    EXPECT_TRUE(pixels == expected) << sctest::DescribeDifference(pixels, expected);
  }
}

}  // namespace
}  // namespace sprconv
