// The PngSuite through the whole conversion: every valid image of an accepted
// kind converts in every colour mode and mask kind and reads back as the image
// it came from; palette and grey+alpha images load but are refused; damaged
// files fail to load; interlaced files give the sprites of their plain twins;
// and a few pixels are checked against values worked out from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"
#include "conversion/pixel_values.h"
#include "conversion/shown_rows.h"
#include "conversion/sprite_builder.h"
#include "library_sprite.h"
#include "png/png_image.h"
#include "reading/sprite_reader.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sctest::Hex;
using sctest::SpriteFile;
using sctest::TBytes;

const fs::path kSuite = SC_PNGSUITE_DIR;

// PngSuite names: three letters of test feature, 'n' or 'i' for interlacing,
// the colour type digit, a letter, the bit depth; an 'x' first marks a file
// that is damaged on purpose.
std::vector<fs::path> SuiteFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kSuite))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool IsDamaged(const fs::path& file) {
  return file.stem().string()[0] == 'x';
}
int ColourTypeOfName(const fs::path& file) {
  return file.stem().string()[4] - '0';
}

struct TVariant {
  const char* Name;
  std::int32_t Mode;
  sprconv::TMaskMode Mask;
  bool Shadow;
};

const TVariant kVariants[] = {
    {"mode 16 bitmask", 16, sprconv::mmBitmask, false},
    {"mode 16 alpha", 16, sprconv::mmAlpha, false},
    {"mode 16 solid", 16, sprconv::mmSolid, false},
    {"mode 16 shadow", 16, sprconv::mmAlpha, true},
    {"mode 32 bitmask", 32, sprconv::mmBitmask, false},
    {"mode 32 alpha", 32, sprconv::mmAlpha, false},
    {"mode 32 solid", 32, sprconv::mmSolid, false},
    {"mode 32 shadow", 32, sprconv::mmAlpha, true},
    {"mode 64 bitmask", 64, sprconv::mmBitmask, false},
    {"mode 64 alpha", 64, sprconv::mmAlpha, false},
    {"mode 64 solid", 64, sprconv::mmSolid, false},
    {"mode 64 shadow", 64, sprconv::mmAlpha, true},
};

sprconv::TConvertOptions OptionsOf(const TVariant& v, bool rle) {
  sprconv::TConvertOptions o;
  o.ColourMode = *sprconv::HighColourModeOf(v.Mode);
  o.MaskMode = v.Mask;
  o.Shadow = v.Shadow;
  o.RLE = rle;
  o.Binary = true;
  return o;
}

// Compares the sprite read back with the image. Mode 64 keeps the colour
// exactly, mode 32 its top 5, 6 and 5 bits; mode 16 is checked by the worked
// pixels below. A fully transparent pixel is stored black. The mask gives
// the alpha (alpha mask), 0 or 255 (bitmask) or 255 (solid); the shadow only
// fills fully transparent pixels, with at most 73.
void ExpectReadsBackAsImage(const sprconv::TPngImage& png, const TVariant& v,
                            const sprconv::TSpriteImage& sprite) {
  const std::int32_t w = png.Width(), h = png.Height();
  const std::int32_t sw = sprite.Header.Width, sh = sprite.Header.Height;
  ASSERT_EQ(sw, w + (v.Shadow ? 4 : 0));
  const std::vector<std::uint8_t> values = sprconv::PixelValuesOf(png);  // what the encoders took
  ASSERT_EQ(sh, h + (v.Shadow ? 3 : 0));
  int faults = 0;
  for (std::int32_t y = 0; y < sh && faults < 3; ++y) {
    for (std::int32_t x = 0; x < sw && faults < 3; ++x) {
      const std::uint8_t* got =
          sprite.Rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) +
                                static_cast<std::size_t>(x)) *
                                   4;
      std::uint8_t r = 0, g = 0, b = 0, a = 0;
      if (x < w && y < h) {
        const std::uint8_t* p =
            values.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                             static_cast<std::size_t>(x)) *
                                4;
        a = p[3];
        if (a != 0) r = p[0], g = p[1], b = p[2];
      }
      bool colourOk = true;
      if (v.Mode == 64) colourOk = got[0] == r && got[1] == g && got[2] == b;
      if (v.Mode == 32)
        colourOk =
            (got[0] >> 3) == (r >> 3) && (got[1] >> 2) == (g >> 2) && (got[2] >> 3) == (b >> 3);
      bool maskOk = true;
      if (v.Mask == sprconv::mmSolid) maskOk = got[3] == 255;
      if (v.Mask == sprconv::mmBitmask) maskOk = got[3] == (a > 0 ? 255 : 0);
      if (v.Mask == sprconv::mmAlpha) maskOk = v.Shadow && a == 0 ? got[3] <= 73 : got[3] == a;
      if (!colourOk || !maskOk) {
        ++faults;
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): image " << int{r} << " " << int{g}
                      << " " << int{b} << " " << int{a} << ", sprite " << int{got[0]} << " "
                      << int{got[1]} << " " << int{got[2]} << " " << int{got[3]};
      }
    }
  }
}

TEST(PngSuiteTest, EveryFileConvertsIsRefusedOrFailsToLoadAsItShould) {
  const std::vector<fs::path> files = SuiteFiles();
  ASSERT_GE(files.size(), 150u) << "PngSuite not found in " << kSuite;
  int converted = 0, indexedOrGreyAlpha = 0, damaged = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    sprconv::TPngImage png;
    if (IsDamaged(file)) {
      EXPECT_THROW(png.LoadFromFile(file), sprconv::TPngError);
      ++damaged;
      continue;
    }
    ASSERT_NO_THROW(png.LoadFromFile(file));
    const int colourType = ColourTypeOfName(file);
    ASSERT_EQ(png.ColorType(), colourType);
    const auto rendering = png.Pixels();
    EXPECT_EQ(rendering.size(),
              static_cast<std::size_t>(png.Width()) * static_cast<std::size_t>(png.Height()) * 4);

    // Palette and grey+alpha images convert through the image as it looks.
    if (colourType == 3 || colourType == 4) ++indexedOrGreyAlpha;
    ++converted;
    for (const TVariant& v : kVariants) {
      SCOPED_TRACE(v.Name);
      TBytes bytes;
      ASSERT_NO_THROW(bytes = SpriteFile(png, OptionsOf(v, true)));
      sprconv::TSpriteImage sprite;
      ASSERT_NO_THROW(sprite = sprconv::ReadSprite(bytes));
      EXPECT_EQ(sprite.Mode, sprconv::HighColourModeOf(v.Mode));
      EXPECT_EQ(sprite.MaskMode, v.Mask);
      ExpectReadsBackAsImage(png, v, sprite);
    }
  }
  EXPECT_EQ(damaged, 14);
  EXPECT_GT(converted, 140);
  EXPECT_GT(indexedOrGreyAlpha, 50);
}

TEST(PngSuiteTest, InterlacedFilesGiveTheSpritesOfTheirPlainTwins) {
  int pairs = 0;
  for (const fs::path& interlaced : SuiteFiles()) {
    std::string name = interlaced.filename().string();
    if (IsDamaged(interlaced) || name[3] != 'i') continue;
    name[3] = 'n';
    const fs::path plain = kSuite / name;
    if (!fs::exists(plain)) continue;
    SCOPED_TRACE(interlaced.filename().string() + " and " + name);
    ++pairs;
    sprconv::TPngImage a, b;
    ASSERT_NO_THROW(a.LoadFromFile(plain));
    ASSERT_NO_THROW(b.LoadFromFile(interlaced));
    ASSERT_TRUE(b.Interlaced());
    const auto ra = a.Pixels();
    const auto rb = b.Pixels();
    EXPECT_TRUE(std::equal(ra.begin(), ra.end(), rb.begin(), rb.end())) << "renderings differ";
    for (const TVariant& v : kVariants) {
      SCOPED_TRACE(v.Name);
      const TBytes fa = SpriteFile(a, OptionsOf(v, true));
      const TBytes fb = SpriteFile(b, OptionsOf(v, true));
      EXPECT_EQ(fa, fb) << sctest::DescribeDifference(fa, fb);
    }
  }
  // basi/basn of every colour type and depth, s01i-s40i, bgai...
  EXPECT_GE(pairs, 30);
}

// Pixel items and mask items of single pixels, worked out from the files:
// the samples (the high byte of 16-bit ones), for colour types 2 and 6 mapped
// through the gamma table of the file's gAMA chunk (all these files have one:
// 100000, or 250000 for g25n2c08), grey never; fully transparent pixels black.
struct TWorkedPixel {
  const char* File;
  std::int32_t X, Y;
  const char* Mode16;
  const char* Mode32;
  const char* Mode64;
  std::uint8_t Alpha;
};

const TWorkedPixel kWorkedPixels[] = {
    // basn2c08 samples FF FF FF; 1F 1F 1F -> 62; FF F8 FF; 9 20: B4 FF FF.
    {"basn2c08", 0, 0, "FF", "FF FF", "FF FF FF 00", 0xFF},
    {"basn2c08", 0, 31, "1F", "0C 63", "62 62 62 00", 0xFF},
    {"basn2c08", 16, 8, "FF", "DF FF", "FF F8 FF 00", 0xFF},
    {"basn2c08", 9, 20, "F7", "FF B7", "B4 FF FF 00", 0xFF},
    // basn0g16 samples 0000, 0900, F0FF, BAFF: high bytes, no rounding, no gamma.
    {"basn0g16", 0, 0, "00", "00 00", "00 00 00 00", 0xFF},
    {"basn0g16", 1, 0, "00", "41 08", "09 09 09 00", 0xFF},
    {"basn0g16", 29, 0, "FF", "9E F7", "F0 F0 F0 00", 0xFF},
    {"basn0g16", 31, 0, "E3", "D7 BD", "BA BA BA 00", 0xFF},
    // basn6a08 samples FF 00 08 with alpha 00, 08, FF (blue 08 -> 35); 00 20 FF 00.
    {"basn6a08", 0, 0, "00", "00 00", "00 00 00 00", 0x00},
    {"basn6a08", 1, 0, "49", "06 F8", "FF 00 35 00", 0x08},
    {"basn6a08", 31, 0, "49", "06 F8", "FF 00 35 00", 0xFF},
    {"basn6a08", 0, 31, "00", "00 00", "00 00 00 00", 0x00},
    // basn2c16 F7BD FFFF 0000 -> F7 -> FB (F8 if it rounded).
    {"basn2c16", 1, 0, "DA", "E0 FF", "FB FF 00 00", 0xFF},
    {"basn2c16", 0, 1, "DB", "C0 FF", "FF FB 00 00", 0xFF},
    // basn6a16 FFFF FFFF 0000 with alpha 1085 and 0000.
    {"basn6a16", 1, 1, "DB", "E0 FF", "FF FF 00 00", 0x10},
    {"basn6a16", 0, 0, "00", "00 00", "00 00 00 00", 0x00},
    // g10n2c08 (gAMA 100000): 00 7F 00 -> 00 BA 00; 7B -> B7; 41 41 FF -> 89 89 FF.
    {"g10n2c08", 16, 0, "82", "C0 05", "00 BA 00 00", 0xFF},
    {"g10n2c08", 0, 16, "41", "00 B0", "B7 00 00 00", 0xFF},
    {"g10n2c08", 8, 8, "AD", "5F 8C", "89 89 FF 00", 0xFF},
    // g25n2c08 (gAMA 250000): 00 2D 00 -> 00 BA 00; 78 -> DE; 30 30 FF -> BC BC FF.
    {"g25n2c08", 16, 0, "82", "C0 05", "00 BA 00 00", 0xFF},
    {"g25n2c08", 0, 8, "48", "00 D8", "DE 00 00 00", 0xFF},
    {"g25n2c08", 8, 16, "E7", "FF BD", "BC BC FF 00", 0xFF},
    // Grey of 8, 4, 2 and 1 bits, never gamma-mapped: 65; 2 -> 22, E -> EE; 3 -> FF; 1, 0.
    {"basn0g08", 5, 3, "1F", "2C 63", "65 65 65 00", 0xFF},
    {"basn0g04", 9, 2, "03", "04 21", "22 22 22 00", 0xFF},
    {"basn0g04", 31, 31, "FE", "7D EF", "EE EE EE 00", 0xFF},
    {"basn0g02", 12, 0, "FF", "FF FF", "FF FF FF 00", 0xFF},
    {"basn0g01", 0, 0, "FF", "FF FF", "FF FF FF 00", 0xFF},
    {"basn0g01", 31, 0, "00", "00 00", "00 00 00 00", 0xFF},
};

TEST(PngSuiteTest, WorkedPixelsInEveryModeAndMask) {
  for (const TWorkedPixel& w : kWorkedPixels) {
    SCOPED_TRACE(std::string(w.File) + " pixel (" + std::to_string(w.X) + ", " +
                 std::to_string(w.Y) + ")");
    sprconv::TPngImage png;
    ASSERT_NO_THROW(png.LoadFromFile(kSuite / (std::string(w.File) + ".png")));
    for (const TVariant& v : kVariants) {
      if (v.Shadow) continue;
      SCOPED_TRACE(v.Name);
      // Unpacked, so that items lie at their row and column.
      const sprconv::TSprite sprite = sprconv::BuildSprite(png, OptionsOf(v, false));
      const sprconv::TSpriteLayout& l = sprite.Layout;
      ASSERT_FALSE(l.PixelsPacked);
      const TBytes expected = sctest::FromHex(v.Mode == 16   ? w.Mode16
                                              : v.Mode == 32 ? w.Mode32
                                                             : w.Mode64);
      const auto bpp = static_cast<std::size_t>(l.BytesPerPixel);
      ASSERT_EQ(expected.size(), bpp);
      const std::size_t at =
          static_cast<std::size_t>(w.Y) * static_cast<std::size_t>(l.PixelStride) +
          static_cast<std::size_t>(w.X) * bpp;
      const TBytes item(sprite.Pixels.begin() + static_cast<std::ptrdiff_t>(at),
                        sprite.Pixels.begin() + static_cast<std::ptrdiff_t>(at + bpp));
      EXPECT_EQ(Hex(item), Hex(expected)) << "pixel item";

      if (v.Mask == sprconv::mmSolid) {
        EXPECT_TRUE(sprite.Mask.empty());
      } else if (v.Mask == sprconv::mmAlpha) {
        EXPECT_EQ(int{sprite.Mask.at(static_cast<std::size_t>(w.Y * l.Width + w.X))}, int{w.Alpha})
            << "alpha item";
      } else {
        const TBytes maskItem(sprite.Mask.begin() + static_cast<std::ptrdiff_t>(at),
                              sprite.Mask.begin() + static_cast<std::ptrdiff_t>(at + bpp));
        EXPECT_EQ(Hex(maskItem), Hex(TBytes(bpp, w.Alpha > 0 ? 0xFF : 0x00))) << "bitmask item";
      }
    }
  }
}

// The sprite made row by row as the file is decoded (the preview's way) is
// the sprite file read back, pixel for pixel, whatever the options.
TEST(PngSuiteTest, ShownRowsAreTheSpriteFileReadBack) {
  std::vector<sprconv::TConvertOptions> options;
  for (const TVariant& v : kVariants) options.push_back(OptionsOf(v, true));
  for (const int mode : {16, 32}) {
    sprconv::TConvertOptions dither = OptionsOf({"", mode, sprconv::mmAlpha, true}, true);
    dither.Dither = true;
    options.push_back(dither);
  }
  sprconv::TConvertOptions keyed = OptionsOf({"", 16, sprconv::mmBitmask, false}, true);
  keyed.TransparentColour = 0xFFFFFF;
  keyed.AlphaThreshold = 128;
  options.push_back(keyed);
  int files = 0;
  for (const fs::path& file : SuiteFiles()) {
    if (IsDamaged(file)) continue;
    SCOPED_TRACE(file.filename().string());
    ++files;
    sprconv::TPngImage png;
    ASSERT_NO_THROW(png.LoadFromFile(file));
    for (const sprconv::TConvertOptions& o : options) {
      SCOPED_TRACE(std::string(sprconv::TraitsOf(o.ColourMode).Name) + " " +
                   std::string(sprconv::TraitsOf(o.MaskMode).Name) + (o.Shadow ? " shadow" : "") +
                   (o.Dither ? " dither" : "") + (o.AlphaThreshold > 1 ? " keyed" : ""));
      const sprconv::TSpriteImage sprite = sprconv::ReadSprite(SpriteFile(png, o));
      sprconv::TPngRowReader reader(file);
      reader.Start();
      sprconv::TShownSpriteRows shown(reader, sprconv::InfoOf(reader), o);
      ASSERT_EQ(shown.Width(), sprite.Header.Width);
      ASSERT_EQ(shown.Height(), sprite.Header.Height);
      const auto rowBytes = static_cast<std::size_t>(shown.Width()) * 4;
      for (std::int32_t y = 0; y < shown.Height(); ++y) {
        const std::uint8_t* row = shown.NextRow();
        const TBytes got(row, row + rowBytes);
        const auto at = static_cast<std::size_t>(y) * rowBytes;
        const TBytes expected(sprite.Rgba.begin() + static_cast<std::ptrdiff_t>(at),
                              sprite.Rgba.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
        ASSERT_EQ(got, expected) << "row " << y << ": "
                                 << sctest::DescribeDifference(got, expected);
      }
      reader.Finish();
    }
  }
  EXPECT_GT(files, 140);
}

}  // namespace
