// The values the sprite encoders take from an image: the samples (the high
// byte of 16-bit ones, grey of fewer bits widened), colours gamma-mapped
// (colour types 2, 3 and 6), grey never, tRNS without effect on grey and
// truecolour; and how they differ from the image as it looks.
#include "conversion/pixel_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/sprite_builder.h"
#include "files.h"
#include "library_sprite.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "temp_dir.h"

namespace {

using sctest::BuildPng;
using sctest::Chunk;
using sctest::FromHex;
using sctest::Hex;
using sctest::TBytes;
using sctest::TPngRecipe;

// The result has four bytes a pixel in the order red, green, blue, alpha, whatever the colour type
// of the file; the tests below index it by that.
TBytes Values(const sprconv::TPngImage& image) {
  return sprconv::PixelValuesOf(image);
}

// Samples are written at the file's own depth, one number for each channel, so a 16-bit sample is
// 0x12FF and a 2-bit one is 0 to 3. For palette images they are indices. Fields a row leaves out
// keep the recipe's defaults: one row, 8 bits, no tRNS and no gAMA.
struct TRowCase {
  const char* Name;
  TPngRecipe Recipe;
  const char* Rgba;  // every pixel, rows top to bottom
};

// Loads each recipe from memory and compares the values byte by byte. The gamma rows follow (v /
// 255) ^ (1 / (2.2 g / 100000)) x 255, rounded. With g = 100000 the exponent is 1 / 2.2, so 128
// gives 186 (BA), 64 gives 136 (88) and 1 gives 21 (15). With g = 45455 the exponent is
// practically 1, so nothing moves.
TEST(PixelValuesTest, EightBitRgbaOfEveryAcceptedKind) {
  // The widths of the grey rows below 8 bits are chosen so that a row ends inside a byte: 9 pixels
  // of 1 bit, 5 of 2 bits, 17 of 4 bits. A decoder that ran on into the padding would shift the
  // second row. The tRNS rows name a colour that is present in the image, two bytes for each
  // channel even at 8 bits, so the FF expected for alpha shows that the match has no effect.
  const TRowCase cases[] = {
      {"truecolour 8",
       {.Width = 3, .ColorType = 2, .Samples = {0x12, 0x34, 0x56, 0, 0, 0, 255, 255, 255}},
       "12 34 56 FF  00 00 00 FF  FF FF FF FF"},
      {"truecolour+alpha 8 keeps the colour of transparent pixels",
       {.Width = 2,
        .Height = 2,
        .ColorType = 6,
        .Samples = {10, 20, 30, 0, 255, 0, 0, 1, 1, 2, 3, 255, 0x80, 0x80, 0x80, 0x80}},
       "0A 14 1E 00  FF 00 00 01  01 02 03 FF  80 80 80 80"},
      {"grey 8",
       {.Width = 3, .Height = 2, .ColorType = 0, .Samples = {0, 128, 255, 1, 2, 3}},
       "00 00 00 FF  80 80 80 FF  FF FF FF FF  01 01 01 FF  02 02 02 FF  03 03 03 FF"},
      {"grey 16 takes the high byte, never rounds",
       {.Width = 4, .ColorType = 0, .BitDepth = 16, .Samples = {0x12FF, 0xFF00, 0x0080, 0x80FF}},
       "12 12 12 FF  FF FF FF FF  00 00 00 FF  80 80 80 FF"},
      {"truecolour 16 takes the high bytes",
       {.Width = 2,
        .ColorType = 2,
        .BitDepth = 16,
        .Samples = {0x12FF, 0x80FF, 0xFF00, 0x00FF, 0x7F80, 0x0001}},
       "12 80 FF FF  00 7F 00 FF"},
      {"truecolour+alpha 16 takes the high bytes, alpha too",
       {.Width = 2,
        .ColorType = 6,
        .BitDepth = 16,
        .Samples = {0x12FF, 0x3400, 0x56FF, 0x80FF, 0xFFFF, 0xFFFF, 0xFFFF, 0x00FF}},
       "12 34 56 80  FF FF FF 00"},
      {"grey 1 bit widens to 0 and 255",
       {.Width = 9,
        .Height = 2,
        .ColorType = 0,
        .BitDepth = 1,
        .Samples = {0, 1, 1, 0, 1, 0, 0, 1, 1,  //
                    1, 0, 0, 0, 0, 0, 0, 0, 1}},
       "00 00 00 FF  FF FF FF FF  FF FF FF FF  00 00 00 FF  FF FF FF FF  00 00 00 FF"
       "  00 00 00 FF  FF FF FF FF  FF FF FF FF"
       "  FF FF FF FF  00 00 00 FF  00 00 00 FF  00 00 00 FF  00 00 00 FF  00 00 00 FF"
       "  00 00 00 FF  00 00 00 FF  FF FF FF FF"},
      {"grey 2 bits widen by 85",
       {.Width = 5,
        .Height = 2,
        .ColorType = 0,
        .BitDepth = 2,
        .Samples = {0, 1, 2, 3, 2, 3, 2, 1, 0, 1}},
       "00 00 00 FF  55 55 55 FF  AA AA AA FF  FF FF FF FF  AA AA AA FF"
       "  FF FF FF FF  AA AA AA FF  55 55 55 FF  00 00 00 FF  55 55 55 FF"},
      {"grey 4 bits widen by 17",
       {.Width = 17,
        .ColorType = 0,
        .BitDepth = 4,
        .Samples = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 7}},
       "00 00 00 FF  11 11 11 FF  22 22 22 FF  33 33 33 FF  44 44 44 FF  55 55 55 FF"
       "  66 66 66 FF  77 77 77 FF  88 88 88 FF  99 99 99 FF  AA AA AA FF  BB BB BB FF"
       "  CC CC CC FF  DD DD DD FF  EE EE EE FF  FF FF FF FF  77 77 77 FF"},
      {"gAMA 100000 maps truecolour, 128 to 186",
       {.Width = 2, .ColorType = 2, .Samples = {128, 0, 255, 64, 1, 200}, .Gamma = 100000},
       "BA 00 FF FF  88 15 E4 FF"},
      {"gAMA 100000 maps truecolour+alpha but not alpha",
       {.Width = 1, .ColorType = 6, .Samples = {128, 64, 1, 128}, .Gamma = 100000},
       "BA 88 15 80"},
      {"gAMA 100000 maps the high byte of 16-bit samples",
       {.Width = 1,
        .ColorType = 2,
        .BitDepth = 16,
        .Samples = {0x80FF, 0x4000, 0x01FF},
        .Gamma = 100000},
       "BA 88 15 FF"},
      {"gAMA 25000",
       {.Width = 1, .ColorType = 2, .Samples = {128, 64, 0x12}, .Gamma = 25000},
       "49 15 02 FF"},
      {"gAMA 100000 maps palette colours",
       {.Width = 2,
        .ColorType = 3,
        .Samples = {0, 1},
        .Palette = {128, 0, 255, 64, 1, 200},
        .Gamma = 100000},
       "BA 00 FF FF  88 15 E4 FF"},
      {"gAMA 100000 maps palette colours but not their tRNS alpha",
       {.Width = 2,
        .ColorType = 3,
        .BitDepth = 4,
        .Samples = {1, 0},
        .Palette = {128, 0, 255, 64, 1, 200},
        .Trns = {0x80},
        .Gamma = 100000},
       "88 15 E4 FF  BA 00 FF 80"},
      {"gAMA 45455 changes nothing",
       {.Width = 1, .ColorType = 2, .Samples = {128, 64, 1}, .Gamma = 45455},
       "80 40 01 FF"},
      {"gAMA 0 changes nothing",
       {.Width = 1, .ColorType = 6, .Samples = {128, 64, 1, 9}, .Gamma = 0},
       "80 40 01 09"},
      {"grey is never gamma-mapped",
       {.Width = 2, .ColorType = 0, .Samples = {128, 1}, .Gamma = 100000},
       "80 80 80 FF  01 01 01 FF"},
      {"grey 16 is never gamma-mapped",
       {.Width = 1, .ColorType = 0, .BitDepth = 16, .Samples = {0x80FF}, .Gamma = 100000},
       "80 80 80 FF"},
      {"grey 4 is never gamma-mapped",
       {.Width = 2, .ColorType = 0, .BitDepth = 4, .Samples = {8, 1}, .Gamma = 100000},
       "88 88 88 FF  11 11 11 FF"},
      {"grey+alpha is never gamma-mapped",
       {.Width = 1, .ColorType = 4, .Samples = {128, 64}, .Gamma = 100000},
       "80 80 80 40"},
      {"tRNS leaves grey opaque",
       {.Width = 2, .ColorType = 0, .Samples = {128, 7}, .Trns = {0, 128}},
       "80 80 80 FF  07 07 07 FF"},
      {"tRNS leaves grey 16 opaque",
       {.Width = 1, .ColorType = 0, .BitDepth = 16, .Samples = {0x1234}, .Trns = {0x12, 0x34}},
       "12 12 12 FF"},
      {"tRNS leaves grey 2 opaque",
       {.Width = 2, .ColorType = 0, .BitDepth = 2, .Samples = {1, 2}, .Trns = {0, 1}},
       "55 55 55 FF  AA AA AA FF"},
      {"tRNS leaves truecolour opaque",
       {.Width = 2,
        .ColorType = 2,
        .Samples = {0x12, 0x34, 0x56, 1, 2, 3},
        .Trns = {0, 0x12, 0, 0x34, 0, 0x56}},
       "12 34 56 FF  01 02 03 FF"},
      {"tRNS leaves truecolour 16 opaque",
       {.Width = 1,
        .ColorType = 2,
        .BitDepth = 16,
        .Samples = {0x1234, 0x5678, 0x9ABC},
        .Trns = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
       "12 56 9A FF"},
      {"tRNS with gAMA: mapped and opaque",
       {.Width = 1,
        .ColorType = 2,
        .Samples = {128, 128, 128},
        .Trns = {0, 128, 0, 128, 0, 128},
        .Gamma = 100000},
       "BA BA BA FF"},
  };
  for (const TRowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage image;
    // An ASSERT that fails leaves the whole test, not just this row, so the rows after it are not
    // tried; an EXPECT lets the loop go on.
    ASSERT_NO_THROW(image.LoadFromMemory(BuildPng(c.Recipe)));
    ASSERT_EQ(image.Width(), static_cast<std::int32_t>(c.Recipe.Width));
    ASSERT_EQ(image.Height(), static_cast<std::int32_t>(c.Recipe.Height));
    // The colour type must be the one in the file: it decides whether gamma applies, so an image
    // turned into another kind on loading would hide the difference between grey and truecolour.
    EXPECT_EQ(image.ColorType(), c.Recipe.ColorType);
    const TBytes expected = FromHex(c.Rgba);
    // Checks the table itself: the expected text must hold four bytes for each pixel of the
    // recipe. A byte missing from a row is then reported as a bad case and not as a wrong value.
    ASSERT_EQ(expected.size(), std::size_t{c.Recipe.Width} * c.Recipe.Height * 4) << "bad case";
    const TBytes got = Values(image);
    EXPECT_EQ(Hex(got), Hex(expected)) << sctest::DescribeDifference(got, expected);
  }
}

// The whole gamma table, seen through a 256 x 1 image holding every value in
// red and blue and every value reversed in green. Grey and alpha of the same
// file stay unmapped.
TEST(PixelValuesTest, GammaTableCoversEveryValue) {
  // Serves three of the gamma cases as their table, and all of them as the expected alpha and
  // grey.
  const TBytes identity = [] {
    TBytes t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return t;
  }();
  // (i / 255) ^ (1 / (2.2 g / 100000)) x 255, rounded; worked out separately.
  const TBytes gamma100000 = FromHex(
      "00 15 1C 22 27 2B 2E 32 35 38 3B 3D 40 42 44 46 48 4A 4C 4E 50 52 54 55 57 59 5A 5C 5D 5F "
      "60 62 63 65 66 67 69 6A 6B 6D 6E 6F 70 72 73 74 75 76 77 78 7A 7B 7C 7D 7E 7F 80 81 82 83 "
      "84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90 90 91 92 93 94 95 96 97 97 98 99 9A 9B 9C 9C 9D 9E "
      "9F A0 A0 A1 A2 A3 A4 A4 A5 A6 A7 A7 A8 A9 AA AA AB AC AD AD AE AF AF B0 B1 B2 B2 B3 B4 B4 "
      "B5 B6 B6 B7 B8 B8 B9 BA BA BB BC BC BD BE BE BF C0 C0 C1 C2 C2 C3 C3 C4 C5 C5 C6 C7 C7 C8 "
      "C8 C9 CA CA CB CB CC CD CD CE CE CF CF D0 D1 D1 D2 D2 D3 D4 D4 D5 D5 D6 D6 D7 D7 D8 D9 D9 "
      "DA DA DB DB DC DC DD DD DE DF DF E0 E0 E1 E1 E2 E2 E3 E3 E4 E4 E5 E5 E6 E6 E7 E7 E8 E8 E9 "
      "E9 EA EA EB EB EC EC ED ED EE EE EF EF F0 F0 F1 F1 F2 F2 F3 F3 F4 F4 F5 F5 F6 F6 F7 F7 F8 "
      "F8 F9 F9 F9 FA FA FB FB FC FC FD FD FE FE FF FF");
  // The same formula with g = 25000 has the exponent 1 / 0.55, which darkens: 128 gives 72.8,
  // rounded to 73 (49). The lowest nine values all round to 0.
  const TBytes gamma25000 = FromHex(
      "00 00 00 00 00 00 00 00 00 01 01 01 01 01 01 01 02 02 02 02 02 03 03 03 03 04 04 04 05 05 "
      "05 06 06 06 07 07 07 08 08 08 09 09 0A 0A 0A 0B 0B 0C 0C 0D 0D 0E 0E 0F 0F 10 10 11 11 12 "
      "12 13 13 14 15 15 16 16 17 18 18 19 1A 1A 1B 1C 1C 1D 1E 1E 1F 20 20 21 22 23 23 24 25 26 "
      "26 27 28 29 2A 2A 2B 2C 2D 2E 2E 2F 30 31 32 33 34 35 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 "
      "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 54 55 56 57 58 59 5A 5B 5D 5E 5F 60 "
      "61 62 64 65 66 67 68 6A 6B 6C 6D 6F 70 71 72 74 75 76 77 79 7A 7B 7D 7E 7F 81 82 83 85 86 "
      "87 89 8A 8B 8D 8E 90 91 93 94 95 97 98 9A 9B 9D 9E A0 A1 A2 A4 A5 A7 A8 AA AB AD AF B0 B2 "
      "B3 B5 B6 B8 B9 BB BD BE C0 C1 C3 C5 C6 C8 C9 CB CD CE D0 D2 D3 D5 D7 D8 DA DC DE DF E1 E3 "
      "E4 E6 E8 EA EB ED EF F1 F2 F4 F6 F8 FA FB FD FF");
  // The tables are typed in by hand, so their length is checked before they are indexed; the entry
  // for 128 is a known point that a slipped or missing byte would move.
  ASSERT_EQ(gamma100000.size(), 256u);
  ASSERT_EQ(gamma25000.size(), 256u);
  ASSERT_EQ(gamma100000[128], 186);

  struct TCase {
    const char* Name;
    // A signed 64-bit type holds any 32-bit gAMA value and also -1, which stands for no chunk at
    // all. That is a different case from a chunk holding 0, though both leave the values alone.
    std::int64_t Gamma;
    // Refers to one of the tables above without copying it; they are declared before the cases and
    // so outlive them.
    const TBytes& Table;
  };
  const TCase cases[] = {{"no gAMA", -1, identity},
                         {"gAMA 0", 0, identity},
                         {"gAMA 45455", 45455, identity},
                         {"gAMA 100000", 100000, gamma100000},
                         {"gAMA 25000", 25000, gamma25000}};
  std::vector<std::uint32_t> rgba, grey;
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Pixel i holds i in red, blue and alpha and 255 - i in green. With green running the other
    // way, a mix-up of green with another channel shows up, which four equal channels would hide.
    rgba.insert(rgba.end(), {i, 255 - i, i, i});
    grey.push_back(i);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage colour;
    colour.LoadFromMemory(
        BuildPng({.Width = 256, .ColorType = 6, .Samples = rgba, .Gamma = c.Gamma}));
    sprconv::TPngImage greyImage;
    greyImage.LoadFromMemory(
        BuildPng({.Width = 256, .ColorType = 0, .Samples = grey, .Gamma = c.Gamma}));
    const TBytes colourValues = Values(colour);
    const TBytes greyValues = Values(greyImage);
    TBytes red, green, blue, alpha, greyOut;
    for (std::size_t i = 0; i < 256; ++i) {
      red.push_back(colourValues[i * 4]);
      // Undoes the reversal, so that green can be compared with the same table. The value 128
      // stands in green at pixel 127, byte 127 x 4 + 1 = 509.
      green.push_back(colourValues[(255 - i) * 4 + 1]);
      blue.push_back(colourValues[i * 4 + 2]);
      alpha.push_back(colourValues[i * 4 + 3]);
      // One channel of the grey image is enough here; that the three are equal is covered by the
      // rows of the test before.
      greyOut.push_back(greyValues[i * 4 + 1]);
    }
    // GammaTable takes an unsigned value, so the -1 for a missing chunk is passed as 0, which also
    // gives the identity. Checking the table apart from the image tells a wrong table from a right
    // one applied to the wrong channels.
    EXPECT_EQ(Hex(sprconv::GammaTable(c.Gamma < 0 ? 0 : static_cast<std::uint32_t>(c.Gamma))),
              Hex(c.Table));
    EXPECT_EQ(Hex(red), Hex(c.Table));
    EXPECT_EQ(Hex(green), Hex(c.Table));
    EXPECT_EQ(Hex(blue), Hex(c.Table));
    EXPECT_EQ(Hex(alpha), Hex(identity)) << "alpha is never mapped";
    EXPECT_EQ(Hex(greyOut), Hex(identity)) << "grey is never mapped";
  }
}

// A gAMA chunk after the image data is misplaced: it must not change values.
TEST(PixelValuesTest, GammaAfterImageDataIsIgnored) {
  // The file is put together chunk by chunk because the order is what is tested. The header
  // describes one 8-bit truecolour pixel. The image data is a filter byte 0 and then 128, 64, 1.
  // The gAMA value 00 01 86 A0 is 100000, which would give BA 88 15 if it were applied.
  TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const TBytes& chunk : {Chunk("IHDR", FromHex("00 00 00 01 00 00 00 01 08 02 00 00 00")),
                              Chunk("IDAT", sctest::Zlib({0, 128, 64, 1})),
                              Chunk("gAMA", FromHex("00 01 86 A0")), Chunk("IEND", {})})
    png.insert(png.end(), chunk.begin(), chunk.end());
  sprconv::TPngImage image;
  ASSERT_NO_THROW(image.LoadFromMemory(png));
  EXPECT_EQ(Hex(Values(image)), "80 40 01 FF");
}

// Both columns are taken from the same loaded image. Where they differ, the row shows what the
// encoders leave out (tRNS on grey and truecolour) or add (gamma); where they agree, neither plays
// a part.
struct TRenderCase {
  const char* Name;
  TPngRecipe Recipe;
  const char* Values;     // what the encoders take
  const char* Rendering;  // the image as it looks: TPngImage::Pixels
};

// A palette image with a gAMA chunk gives the sprite of its truecolour twin
// with the same chunk, loaded whole or decoded row by row; grey and
// grey+alpha give the sprite of their twin without the chunk.
TEST(PixelValuesTest, GammaAppliesToPaletteColoursAsToTruecolourButNotToGrey) {
  // Five colours of three bytes each, so entry i starts at byte 3i.
  const TBytes palette = {255, 0, 0, 200, 100, 50, 34, 0, 153, 128, 128, 128, 16, 240, 96};
  const std::vector<std::uint32_t> indices = {0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 2, 2};
  std::vector<std::uint32_t> rgb, grey, greyAlpha;
  // Each index is looked up by hand to make the twins: index 2 gives bytes 6 to 8, the colour 34,
  // 0, 153. The grey images reuse the green byte, and alpha is the index times 60, which runs from
  // 0 to 240 and so stays within 8 bits while covering transparent and nearly opaque pixels.
  for (const std::uint32_t i : indices) {
    for (int c = 0; c < 3; ++c) rgb.push_back(palette[i * 3 + static_cast<std::uint32_t>(c)]);
    grey.push_back(palette[i * 3 + 1]);
    greyAlpha.insert(greyAlpha.end(), {palette[i * 3 + 1], i * 60});
  }
  // Image and Twin must give the same sprite, byte for byte, in each of the modes tried.
  struct TTwins {
    const char* Name;
    TPngRecipe Image, Twin;
  };
  const TTwins twins[] = {
      {"palette and truecolour, gAMA 55000",
       {.Width = 4,
        .Height = 3,
        .ColorType = 3,
        .Samples = indices,
        .Palette = palette,
        .Gamma = 55000},
       {.Width = 4, .Height = 3, .ColorType = 2, .Samples = rgb, .Gamma = 55000}},
      {"grey with gAMA 55000 and without",
       {.Width = 4, .Height = 3, .ColorType = 0, .Samples = grey, .Gamma = 55000},
       {.Width = 4, .Height = 3, .ColorType = 0, .Samples = grey}},
      {"grey+alpha with gAMA 55000 and without",
       {.Width = 4, .Height = 3, .ColorType = 4, .Samples = greyAlpha, .Gamma = 55000},
       {.Width = 4, .Height = 3, .ColorType = 4, .Samples = greyAlpha}},
  };
  sctest::TTempDir dir;
  for (const TTwins& t : twins) {
    for (const int mode : {16, 32, 64}) {
      SCOPED_TRACE(std::string(t.Name) + ", mode " + std::to_string(mode));
      sprconv::TConvertOptions o;
      // The lookup gives an optional that is read without a check, so the list of modes must hold
      // only numbers it knows.
      o.ColourMode = *sprconv::HighColourModeOf(mode);
      std::vector<TBytes> sprites;
      for (const TPngRecipe* recipe : {&t.Image, &t.Twin}) {
        // The count of sprites built so far names the file: image0.png for the image and
        // image1.png for its twin. The list starts empty for each mode, so the next round writes
        // over both.
        const auto path = dir / ("image" + std::to_string(sprites.size()) + ".png");
        sctest::WriteFile(path, BuildPng(*recipe));
        sprconv::TPngImage image;
        ASSERT_NO_THROW(image.LoadFromFile(path));
        // The sprite is built twice from one file, from the loaded image and by decoding rows. The
        // two paths must agree in pixels and mask, or the same picture would give different
        // sprites depending on the path taken.
        const sprconv::TSprite whole = sprconv::BuildSprite(image, o);
        const sprconv::TSprite rows = sctest::BuildSpriteFromFile(path, o);
        EXPECT_EQ(Hex(rows.Pixels), Hex(whole.Pixels)) << "row by row";
        EXPECT_EQ(Hex(rows.Mask), Hex(whole.Mask)) << "row by row";
        // Pixels and mask are copied into one run of bytes, as the sprite itself is gone after
        // this round; the comparison of the twins then covers both at once.
        sprites.emplace_back(whole.Pixels.begin(), whole.Pixels.end());
        sprites.back().insert(sprites.back().end(), whole.Mask.begin(), whole.Mask.end());
      }
      EXPECT_EQ(Hex(sprites[0]), Hex(sprites[1]));
    }
  }
  // The gamma does change the palette's colours.
  sprconv::TPngImage plain, mapped;
  // The twins would also match if gamma were ignored for both, so the palette image is compared
  // with itself without the chunk. The recipe is copied because the twins are constant and Gamma
  // has to change.
  TPngRecipe recipe = twins[0].Image;
  mapped.LoadFromMemory(BuildPng(recipe));
  recipe.Gamma = -1;
  plain.LoadFromMemory(BuildPng(recipe));
  EXPECT_NE(Hex(Values(plain)), Hex(Values(mapped)));
}

// The rendering applies tRNS and leaves gamma out, the opposite of the encoders' values for grey
// and truecolour. A palette's tRNS counts in both.
TEST(PixelValuesTest, TheImageAsItLooksHasTransparencyAndPaletteWithoutGamma) {
  const TBytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // A tRNS colour is matched against the samples as stored, before they are narrowed or widened.
  // In the 16-bit row 0x1234 and 0x1235 both end up as 12, yet just the first pixel turns
  // transparent. In the 4-bit row the chunk names 3, not the widened 33. A palette's tRNS may be
  // shorter than the palette: its third colour has no entry and stays opaque.
  const TRenderCase cases[] = {
      {"palette with tRNS",
       {.Width = 3, .ColorType = 3, .Samples = {0, 1, 2}, .Palette = palette, .Trns = {0, 0x80}},
       "FF 00 00 00  00 FF 00 80  00 00 FF FF",
       "FF 00 00 00  00 FF 00 80  00 00 FF FF"},
      {"palette of 2 bits",
       {.Width = 3, .ColorType = 3, .BitDepth = 2, .Samples = {2, 0, 1}, .Palette = palette},
       "00 00 FF FF  FF 00 00 FF  00 FF 00 FF",
       "00 00 FF FF  FF 00 00 FF  00 FF 00 FF"},
      {"grey+alpha 8",
       {.Width = 2, .ColorType = 4, .Samples = {128, 64, 7, 255}},
       "80 80 80 40  07 07 07 FF",
       "80 80 80 40  07 07 07 FF"},
      {"grey+alpha 16",
       {.Width = 1, .ColorType = 4, .BitDepth = 16, .Samples = {0x12FF, 0x80FF}},
       "12 12 12 80",
       "12 12 12 80"},
      {"grey with tRNS",
       {.Width = 2, .ColorType = 0, .Samples = {128, 127}, .Trns = {0, 128}},
       "80 80 80 FF  7F 7F 7F FF",
       "80 80 80 00  7F 7F 7F FF"},
      {"grey 4 with tRNS",
       {.Width = 2, .ColorType = 0, .BitDepth = 4, .Samples = {3, 4}, .Trns = {0, 3}},
       "33 33 33 FF  44 44 44 FF",
       "33 33 33 00  44 44 44 FF"},
      {"truecolour with tRNS and gAMA",
       {.Width = 2,
        .ColorType = 2,
        .Samples = {128, 128, 128, 128, 0, 0},
        .Trns = {0, 128, 0, 128, 0, 128},
        .Gamma = 100000},
       "BA BA BA FF  BA 00 00 FF",
       "80 80 80 00  80 00 00 FF"},
      {"truecolour 16 with tRNS compares all 16 bits",
       {.Width = 2,
        .ColorType = 2,
        .BitDepth = 16,
        .Samples = {0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC},
        .Trns = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
       "12 56 9A FF  12 56 9A FF",
       "12 56 9A 00  12 56 9A FF"},
      {"truecolour with gAMA",
       {.Width = 1, .ColorType = 2, .Samples = {128, 64, 1}, .Gamma = 100000},
       "BA 88 15 FF",
       "80 40 01 FF"},
      {"truecolour+alpha with gAMA",
       {.Width = 1, .ColorType = 6, .Samples = {128, 64, 1, 9}, .Gamma = 100000},
       "BA 88 15 09",
       "80 40 01 09"},
      {"truecolour+alpha, nothing to apply",
       {.Width = 1, .ColorType = 6, .Samples = {1, 2, 3, 4}},
       "01 02 03 04",
       "01 02 03 04"},
  };
  for (const TRenderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage image;
    ASSERT_NO_THROW(image.LoadFromMemory(BuildPng(c.Recipe)));
    // The expected text goes through FromHex and Hex again because the tables put two blanks
    // between pixels, while Hex writes one between bytes; compared as they stand, equal values
    // would differ.
    EXPECT_EQ(Hex(Values(image)), Hex(FromHex(c.Values)));
    const auto rendering = image.Pixels();
    EXPECT_EQ(Hex(TBytes(rendering.begin(), rendering.end())), Hex(FromHex(c.Rendering)));
  }
}

}  // namespace
