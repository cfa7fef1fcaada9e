// The fast conversion paths against a straightforward one written from the
// rules: one PutPixel per sprite pixel, the shadow summing MaskAt over 3 x 3
// with a full work area, and the packer step by step with its work area of
// twice the data. On random images of every accepted kind, in every mode,
// mask, packing and shadow, the sprite files must be byte for byte the same,
// dithered or not, whether the image is loaded whole (BuildSprite), decoded
// row by row (sctest::BuildSpriteFromFile) or converted to a file (ConvertFile). The row-by-row
// decoder must also fail exactly where and how the whole load fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/convert_file.h"
#include "conversion/rle.h"
#include "conversion/sprite_builder.h"
#include "files.h"
#include "library_sprite.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "reference_rle.h"
#include "sprite/colours.h"
#include "sprite/mode16_table.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace {

using sctest::FileOf;
using sctest::PutLong;
using sctest::PutWord;
using sctest::TBytes;
using sprconv::TConvertOptions;
using sprconv::TMaskMode;

// --- The reference --------------------------------------------------------

struct TReference {
  std::int32_t Width = 0, Height = 0, Bpp = 0, PixelPad = 0, MaskPad = 0;
  TMaskMode Mask = sprconv::mmAlpha;
  TBytes Pixels, Mask_;
};

// The mode 16 byte whose shown colour is nearest (least squared distance);
// among equally near ones the 3-bit cut's byte if it is one of them, else the
// lowest.
std::uint8_t NearestMode16(int r, int g, int b) {
  const auto distance = [&](std::size_t v) {
    const sprconv::TRgb c = sprconv::kMode16Colours[v];
    return (r - c.R) * (r - c.R) + (g - c.G) * (g - c.G) + (b - c.B) * (b - c.B);
  };
  int least = distance(0);
  for (std::size_t v = 1; v < 256; ++v) least = std::min(least, distance(v));
  const std::uint8_t cut =
      sprconv::Mode16Table[static_cast<std::size_t>((r >> 5) * 64 + (g >> 5) * 8 + (b >> 5))];
  if (distance(cut) == least) return cut;
  std::size_t v = 0;
  while (distance(v) != least) ++v;
  return static_cast<std::uint8_t>(v);
}

// PutPixel(R, G, B, A) appends one pixel item and one mask item.
void PutPixel(TReference& s, std::int32_t mode, int r, int g, int b, int a) {
  if (a == 0) r = g = b = 0;
  if (mode == 16) {
    s.Pixels.push_back(NearestMode16(r, g, b));
  } else if (mode == 32) {
    const int v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    s.Pixels.push_back(static_cast<std::uint8_t>(v & 0xFF));
    s.Pixels.push_back(static_cast<std::uint8_t>(v >> 8));
  } else {
    for (int v : {r, g, b, 0}) s.Pixels.push_back(static_cast<std::uint8_t>(v));
  }
  if (s.Mask == sprconv::mmAlpha) s.Mask_.push_back(static_cast<std::uint8_t>(a));
  if (s.Mask == sprconv::mmBitmask)
    for (int k = 0; k < s.Bpp; ++k) s.Mask_.push_back(a > 0 ? 0xFF : 0x00);
}

// MaskAt over the 3 x 3 block, the value moved 3 right and 2 down into a work
// area as long as the alpha mask buffer, then merged into the transparent
// pixels.
void ReferenceShadow(TReference& s) {
  const std::int32_t w = s.Width, h = s.Height;
  auto maskAt = [&](std::int32_t x, std::int32_t y) -> int {
    if (x < 0 || x >= w || y < 0 || y >= h) return 0;
    return s.Mask_[static_cast<std::size_t>(y * w + x)];
  };
  TBytes work(static_cast<std::size_t>((w + 3) * h + 16), 0);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += maskAt(x + dx, y + dy);
      const std::int64_t index = std::int64_t{y + 2} * w + x + 3;
      if (index < static_cast<std::int64_t>(work.size()))
        work[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>((4 * sum + 63) / 126);
    }
  for (std::size_t i = 0; i < static_cast<std::size_t>(w * h); ++i)
    if (s.Mask_[i] == 0) s.Mask_[i] = work[i];
}

// The value the encoders take of a sample of the image as it looks: for
// colour types 2, 3 and 6 mapped through the gamma of the file's gAMA chunk,
// (v / 255) ^ (100000 / (2.2 g)) x 255 rounded; grey never.
int Gamma(const sprconv::TPngImage& png, int v) {
  const std::uint8_t type = png.ColorType();
  if (type == 0 || type == 4 || png.Gamma() == 0 || v == 0 || v == 255) return v;
  return static_cast<int>(std::lround(std::pow(v / 255.0, 100000.0 / (2.2 * png.Gamma())) * 255.0));
}

// The colour mode 16 or 32 shows for the item of a colour.
sprconv::TRgb ShownOf(std::int32_t mode, int r, int g, int b) {
  if (mode == 16) return sprconv::kMode16Colours[NearestMode16(r, g, b)];
  const int v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return sprconv::Mode32SystemColour(static_cast<std::uint8_t>(v & 0xFF),
                                     static_cast<std::uint8_t>(v >> 8));
}

// Floyd and Steinberg's error diffusion over the values (w x h pixels of R,
// G, B, A), in place: even rows left to right, odd rows right to left; each
// pixel's error against the colour shown for it goes 7/16 to the next pixel
// of the row and 3/16, 5/16 and 1/16 to the pixels below behind, under and
// ahead of it (none past the image's edges). Each pixel takes the error that
// reached it in sixteenths, rounded half away from zero, its values kept
// within 0 to 255. Fully transparent pixels take none and pass none.
void ReferenceDither(std::vector<int>& values, std::int32_t w, std::int32_t h, std::int32_t mode) {
  std::vector<int> current(static_cast<std::size_t>(w) * 3, 0), next(current.size());
  const auto round16 = [](int e) { return e >= 0 ? (e + 8) / 16 : -((-e + 8) / 16); };
  for (std::int32_t y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), 0);
    const std::int32_t step = y % 2 == 0 ? 1 : -1;
    for (std::int32_t k = 0; k < w; ++k) {
      const std::int32_t x = step > 0 ? k : w - 1 - k;
      int* p = values.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      if (p[3] == 0) continue;
      for (int c = 0; c < 3; ++c)
        p[c] = std::clamp(p[c] + round16(current[static_cast<std::size_t>(x) * 3 + c]), 0, 255);
      const sprconv::TRgb shown = ShownOf(mode, p[0], p[1], p[2]);
      const int e[3] = {p[0] - shown.R, p[1] - shown.G, p[2] - shown.B};
      auto add = [&](std::vector<int>& row, std::int32_t at, int weight) {
        if (at < 0 || at >= w) return;
        for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(at) * 3 + c] += weight * e[c];
      };
      add(current, x + step, 7);
      add(next, x - step, 3);
      add(next, x, 5);
      add(next, x + step, 1);
    }
    std::swap(current, next);
  }
}

// The whole binary sprite file of the loaded image.
TBytes ReferenceFile(const sprconv::TPngImage& png, const TConvertOptions& o) {
  TReference s;
  const std::int32_t w0 = png.Width(), h0 = png.Height();
  s.Width = w0 + (o.Shadow ? 4 : 0);
  s.Height = h0 + (o.Shadow ? 3 : 0);
  const std::int32_t mode = sprconv::TraitsOf(o.ColourMode).Number;
  s.Bpp = mode == 16 ? 1 : mode == 32 ? 2 : 4;
  s.PixelPad = (4 - (s.Width * s.Bpp) % 4) % 4;
  s.Mask = o.MaskMode;
  s.MaskPad = o.MaskMode == sprconv::mmBitmask ? s.PixelPad : 0;
  // The values the pixels are encoded from.
  std::vector<int> values(static_cast<std::size_t>(w0) * h0 * 4);
  for (std::int32_t y = 0; y < h0; ++y)
    for (std::int32_t x = 0; x < w0; ++x) {
      const std::uint8_t* p = png.Row(y) + static_cast<std::size_t>(x) * 4;
      int* v = values.data() + (static_cast<std::size_t>(y) * w0 + x) * 4;
      // A tRNS chunk has no effect on grey and truecolour images.
      const bool opaque = png.ColorType() == 0 || png.ColorType() == 2;
      v[0] = Gamma(png, p[0]);
      v[1] = Gamma(png, p[1]);
      v[2] = Gamma(png, p[2]);
      v[3] = opaque ? 255 : p[3];
    }
  if (o.Dither && mode != 64) ReferenceDither(values, w0, h0, mode);
  for (std::int32_t y = 0; y < s.Height; ++y) {
    for (std::int32_t x = 0; x < s.Width; ++x) {
      if (x >= w0 || y >= h0) {
        PutPixel(s, mode, 0, 0, 0, 0);
        continue;
      }
      const int* v = values.data() + (static_cast<std::size_t>(y) * w0 + x) * 4;
      PutPixel(s, mode, v[0], v[1], v[2], v[3]);
    }
    s.Pixels.insert(s.Pixels.end(), static_cast<std::size_t>(s.PixelPad), 0);
    s.Mask_.insert(s.Mask_.end(), static_cast<std::size_t>(s.MaskPad), 0);
  }
  if (o.Shadow) ReferenceShadow(s);

  auto pixelSize = static_cast<std::int32_t>(s.Pixels.size());
  auto maskSize = static_cast<std::int32_t>(s.Mask_.size());
  const bool pixelsPacked = o.RLE && sctest::ReferenceCompress(s.Pixels, s.Bpp, pixelSize);
  const bool maskPacked =
      o.RLE && o.MaskMode != sprconv::mmSolid &&
      sctest::ReferenceCompress(s.Mask_, o.MaskMode == sprconv::mmAlpha ? 1 : s.Bpp, maskSize);
  const std::int32_t flags = (o.MaskMode == sprconv::mmAlpha ? 0x20 : 0) |
                             (pixelsPacked ? 0x40 : 0) | (maskPacked ? 0x80 : 0);
  TBytes file(24, 0);
  PutWord(file, 0, static_cast<std::uint16_t>(0x0200 + mode));
  PutWord(file, 2, static_cast<std::uint16_t>(flags));
  PutWord(file, 4, static_cast<std::uint16_t>(s.Width));
  PutWord(file, 6, static_cast<std::uint16_t>(s.Height));
  PutWord(file, 8, 0);  // origin texts "0"
  PutWord(file, 10, 0);
  PutLong(file, 12, 12);
  PutLong(file, 16, static_cast<std::uint32_t>(o.MaskMode == sprconv::mmSolid ? 0 : pixelSize + 8));
  PutLong(file, 20, 0);
  file.insert(file.end(), s.Pixels.begin(), s.Pixels.begin() + pixelSize);
  file.insert(file.end(), s.Mask_.begin(), s.Mask_.begin() + maskSize);
  return file;
}

// --- Random images ----------------------------------------------------------

int SamplesOf(std::uint8_t colorType) {
  return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4;
}

std::uint32_t Below(std::mt19937& random, std::uint32_t n) {
  return static_cast<std::uint32_t>(random() % n);
}

// A random image: flat stretches and long runs (some past 128 pixels and
// across rows), noise, fully transparent pixels of any colour, partial alpha.
sctest::TPngRecipe RandomRecipe(std::mt19937& random, std::uint8_t colorType, std::uint8_t depth) {
  sctest::TPngRecipe recipe;
  recipe.ColorType = colorType;
  recipe.BitDepth = depth;
  const bool wide = Below(random, 6) == 0;
  recipe.Width = wide ? 130 + Below(random, 200) : 1 + Below(random, 40);
  recipe.Height = 1 + Below(random, wide ? 6 : 24);
  recipe.Interlaced = Below(random, 5) == 0;
  if (Below(random, 3) == 0 && colorType != 4)
    recipe.Gamma = std::array<std::int64_t, 3>{100000, 45455, 0}[Below(random, 3)];
  const std::uint32_t max = colorType == 3 ? 15u : (1u << depth) - 1;
  if (colorType == 3) {
    for (int i = 0; i < 16 * 3; ++i)
      recipe.Palette.push_back(static_cast<std::uint8_t>(Below(random, 256)));
    for (int i = 0; i < 10; ++i)
      recipe.Trns.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0 : random()));
  } else if ((colorType == 0 || colorType == 2) && Below(random, 3) == 0) {
    recipe.Trns = colorType == 0 ? TBytes{0, 0} : TBytes{0, 0, 0, 0, 0, 0};  // no effect
  }
  const int samples = SamplesOf(colorType);
  const bool hasAlpha = colorType == 4 || colorType == 6;
  const unsigned style = Below(random, 3);  // 0 noise, 1 flat, 2 mixed
  std::vector<std::uint32_t> pixel(static_cast<std::size_t>(samples), 0);
  const std::size_t count = std::size_t{recipe.Width} * recipe.Height;
  for (std::size_t i = 0; i < count; ++i) {
    const bool keep = i > 0 && (style == 1   ? Below(random, 16) != 0
                                : style == 2 ? Below(random, 2) == 0
                                             : Below(random, 16) == 0);
    if (!keep) {
      for (int c = 0; c < samples; ++c) pixel[static_cast<std::size_t>(c)] = Below(random, max + 1);
      if (hasAlpha) {
        const unsigned kind = Below(random, 4);
        pixel.back() = kind == 0 ? 0 : kind == 1 ? Below(random, max + 1) : max;
      }
    }
    recipe.Samples.insert(recipe.Samples.end(), pixel.begin(), pixel.end());
  }
  return recipe;
}

struct TVariant {
  std::int32_t Mode;
  TMaskMode Mask;
  bool Rle;
  bool Shadow;
  bool Dither = false;
};

std::vector<TVariant> AllVariants() {
  std::vector<TVariant> variants;
  for (std::int32_t mode : {16, 32, 64})
    for (TMaskMode mask : {sprconv::mmBitmask, sprconv::mmAlpha, sprconv::mmSolid})
      for (bool rle : {false, true})
        for (bool shadow : {false, true})
          if (!shadow || mask == sprconv::mmAlpha) variants.push_back({mode, mask, rle, shadow});
  for (std::int32_t mode : {16, 32}) {
    variants.push_back({mode, sprconv::mmAlpha, true, false, true});
    variants.push_back({mode, sprconv::mmAlpha, false, true, true});
    variants.push_back({mode, sprconv::mmBitmask, false, false, true});
    variants.push_back({mode, sprconv::mmSolid, true, false, true});
  }
  return variants;
}

TConvertOptions OptionsOf(const TVariant& v) {
  TConvertOptions o;
  o.ColourMode = *sprconv::HighColourModeOf(v.Mode);
  o.MaskMode = v.Mask;
  o.RLE = v.Rle;
  o.Shadow = v.Shadow;
  o.Dither = v.Dither;
  return o;
}

std::string NameOf(const TVariant& v) {
  return "mode " + std::to_string(v.Mode) +
         (v.Mask == sprconv::mmAlpha     ? " alpha"
          : v.Mask == sprconv::mmBitmask ? " bitmask"
                                         : " solid") +
         (v.Rle ? " RLE" : "") + (v.Shadow ? " shadow" : "") + (v.Dither ? " dither" : "");
}

// What a conversion gave: the file's bytes, or the error's message.
struct TOutcome {
  TBytes File;
  std::string Error;
};

template <typename TBuild>
TOutcome Try(TBuild build) {
  try {
    return {build(), {}};
  } catch (const std::exception& e) {
    return {{}, e.what()};
  }
}

// --- Tests --------------------------------------------------------------------

TEST(ReferenceTest, EveryPathGivesTheReferenceBytesOnRandomImages) {
  struct TKind {
    std::uint8_t ColorType, Depth;
  };
  const TKind kinds[] = {{6, 8}, {6, 16}, {2, 8}, {2, 16}, {0, 8}, {0, 16},
                         {0, 1}, {0, 2},  {0, 4}, {3, 4},  {4, 8}, {4, 16}};
  const std::vector<TVariant> variants = AllVariants();
  sctest::TTempDir dir;
  std::mt19937 random(20240611);
  int compared = 0;
  for (int round = 0; round < 60; ++round) {
    const TKind& kind = kinds[static_cast<std::size_t>(round) % std::size(kinds)];
    const sctest::TPngRecipe recipe = RandomRecipe(random, kind.ColorType, kind.Depth);
    const std::string image =
        "round " + std::to_string(round) + ": " + std::to_string(recipe.Width) + " x " +
        std::to_string(recipe.Height) + ", colour type " + std::to_string(kind.ColorType) + ", " +
        std::to_string(kind.Depth) + " bits" + (recipe.Interlaced ? ", interlaced" : "") +
        (recipe.Gamma >= 0 ? ", gAMA " + std::to_string(recipe.Gamma) : "");
    SCOPED_TRACE(image);
    const std::filesystem::path path = dir / ("image" + std::to_string(round) + ".png");
    sctest::WriteFile(path, sctest::BuildPng(recipe));
    sprconv::TPngImage png;
    ASSERT_NO_THROW(png.LoadFromFile(path));

    for (const TVariant& v : variants) {
      SCOPED_TRACE(NameOf(v));
      const TConvertOptions o = OptionsOf(v);
      const TBytes expected = ReferenceFile(png, o);
      const TBytes whole = FileOf(sprconv::BuildSprite(png, o));
      ASSERT_TRUE(whole == expected)
          << "BuildSprite: " << sctest::DescribeDifference(whole, expected);
      const TBytes rows = FileOf(sctest::BuildSpriteFromFile(path, o));
      ASSERT_TRUE(rows == expected)
          << "BuildSpriteFromFile: " << sctest::DescribeDifference(rows, expected);
      const sprconv::TConvertResult result = sprconv::ConvertFile(path, o);
      const TBytes written = sctest::ReadFile(result.OutputPath);
      ASSERT_TRUE(written == expected)
          << "ConvertFile: " << sctest::DescribeDifference(written, expected);
      ++compared;
    }
  }
  EXPECT_EQ(compared, 60 * static_cast<int>(variants.size()));
}

// Blocks from a quarter MiB on are handed back as they are written, and from
// 1 MiB on they are mapped on their own, in whole 2 MiB units: images whose
// blocks fall either side of those sizes give the reference bytes too,
// through every path.
TEST(ReferenceTest, LargeBlocksGiveTheReferenceBytes) {
  struct TLarge {
    std::uint32_t Width, Height;
    TVariant Variant;
  };
  const TLarge cases[] = {
      {255, 256, {64, sprconv::mmBitmask, false, false}},   // 261,120 bytes each: just under
      {256, 256, {64, sprconv::mmBitmask, false, false}},   // 262,144: just at it
      {511, 512, {64, sprconv::mmBitmask, false, false}},   // 1,046,528: just under 1 MiB
      {512, 512, {64, sprconv::mmBitmask, false, false}},   // 1,048,576: just at it
      {1030, 520, {64, sprconv::mmBitmask, false, false}},  // past 2 MiB
      {1030, 520, {32, sprconv::mmAlpha, true, true}},
      {700, 400, {16, sprconv::mmBitmask, true, false}},
  };
  sctest::TTempDir dir;
  std::mt19937 random(7);
  for (const TLarge& c : cases) {
    const TVariant& v = c.Variant;
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " " + NameOf(v));
    sctest::TPngRecipe recipe;
    recipe.ColorType = 6;
    recipe.BitDepth = 8;
    recipe.Width = c.Width;
    recipe.Height = c.Height;
    for (std::uint32_t i = 0; i < c.Width * c.Height; ++i) {
      const std::uint32_t run = i / 97;  // flat stretches, for the packer
      recipe.Samples.insert(recipe.Samples.end(), {run % 256, (run * 7) % 256,
                                                   Below(random, 2) * 255, i % 5 == 0 ? 0u : 255u});
    }
    const std::filesystem::path path = dir / "large.png";
    sctest::WriteFile(path, sctest::BuildPng(recipe));
    sprconv::TPngImage png;
    ASSERT_NO_THROW(png.LoadFromFile(path));
    const TConvertOptions o = OptionsOf(v);
    const TBytes expected = ReferenceFile(png, o);
    const TBytes whole = FileOf(sprconv::BuildSprite(png, o));
    ASSERT_TRUE(whole == expected)
        << "BuildSprite: " << sctest::DescribeDifference(whole, expected);
    const TBytes rows = FileOf(sctest::BuildSpriteFromFile(path, o));
    ASSERT_TRUE(rows == expected) << "BuildSpriteFromFile: "
                                  << sctest::DescribeDifference(rows, expected);
    const TBytes written = sctest::ReadFile(sprconv::ConvertFile(path, o).OutputPath);
    ASSERT_TRUE(written == expected)
        << "ConvertFile: " << sctest::DescribeDifference(written, expected);
  }
}

// The row-by-row decoder fails where the whole load fails, with the same
// message, and gives the same sprite where the load succeeds: every PngSuite
// file, and a small image cut short at every length, damaged in each chunk's
// checksum, and followed by trailing bytes.
TEST(ReferenceTest, RowByRowDecodingFailsAndSucceedsLikeTheWholeLoad) {
  const TConvertOptions options;  // mode 32, alpha mask, RLE
  auto whole = [&](const std::filesystem::path& path) {
    return Try([&] {
      sprconv::TPngImage png;
      png.LoadFromFile(path);
      return FileOf(sprconv::BuildSprite(png, options));
    });
  };
  auto rows = [&](const std::filesystem::path& path) {
    return Try([&] { return FileOf(sctest::BuildSpriteFromFile(path, options)); });
  };
  auto expectSame = [&](const std::filesystem::path& path, const std::string& what) {
    const TOutcome a = whole(path), b = rows(path);
    EXPECT_EQ(b.Error, a.Error) << what;
    EXPECT_TRUE(b.File == a.File) << what << ": " << sctest::DescribeDifference(b.File, a.File);
    return !a.Error.empty();
  };

  int suiteFiles = 0;
  const std::filesystem::path suite = SC_PNGSUITE_DIR;
  if (std::filesystem::is_directory(suite))
    for (const auto& entry : std::filesystem::directory_iterator(suite))
      if (entry.path().extension() == ".png") {
        expectSame(entry.path(), entry.path().filename().string());
        ++suiteFiles;
      }
  EXPECT_GT(suiteFiles, 150) << "PngSuite not found in " << suite;

  sctest::TTempDir dir;
  std::mt19937 random(7);
  sctest::TPngRecipe recipe = RandomRecipe(random, 6, 8);
  recipe.Interlaced = false;
  recipe.Gamma = 100000;
  const TBytes good = sctest::BuildPng(recipe);
  const std::filesystem::path path = dir / "cut.png";
  int failed = 0;
  for (std::size_t length = 0; length <= good.size(); ++length) {
    sctest::WriteFile(path,
                      TBytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    failed += expectSame(path, "cut to " + std::to_string(length) + " bytes") ? 1 : 0;
  }
  EXPECT_EQ(failed, static_cast<int>(good.size())) << "every cut file fails, the whole one loads";
  // A wrong checksum in each chunk in turn (the last byte of every chunk).
  for (std::size_t at = 8; at + 12 <= good.size();) {
    const std::size_t length = (std::size_t{good[at]} << 24) | (std::size_t{good[at + 1]} << 16) |
                               (std::size_t{good[at + 2]} << 8) | good[at + 3];
    TBytes bad = good;
    bad[at + 8 + length + 3] ^= 0x01;
    sctest::WriteFile(path, bad);
    EXPECT_TRUE(expectSame(path, "checksum of the chunk at " + std::to_string(at)));
    at += 12 + length;
  }
  TBytes trailing = good;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  sctest::WriteFile(path, trailing);
  EXPECT_FALSE(expectSame(path, "bytes after IEND"));
}

// Data whose first part grows when packed (a literal and a run of two, again
// and again) and whose rest shrinks a lot: the groups run ahead of the data
// they stand for for a long stretch, and only the end decides that packing
// pays.
TEST(ReferenceTest, PackingSurvivesGroupsRunningAheadOfTheData) {
  for (const std::int32_t s : {1, 2, 4}) {
    SCOPED_TRACE("item size " + std::to_string(s));
    TBytes data;
    for (int i = 0; i < 3000; ++i)
      for (const int item : {i % 7 + 1, 9, 9})
        for (std::int32_t k = 0; k < s; ++k) data.push_back(static_cast<std::uint8_t>(item));
    data.resize(data.size() + static_cast<std::size_t>(40000 * s), 0);
    TBytes fast = data, reference = data;
    auto fastLength = static_cast<std::int32_t>(data.size()), referenceLength = fastLength;
    ASSERT_TRUE(sprconv::CompressRLE(fast, s, fastLength, true));
    ASSERT_TRUE(sctest::ReferenceCompress(reference, s, referenceLength));
    fast.resize(static_cast<std::size_t>(fastLength));
    reference.resize(static_cast<std::size_t>(referenceLength));
    EXPECT_TRUE(fast == reference) << sctest::DescribeDifference(fast, reference);
  }
}

}  // namespace
