// A sprite read back into an image and converted again with the same options
// gives the same file, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "conversion/pixel_values.h"
#include "conversion/sprite_builder.h"
#include "library_sprite.h"
#include "png/png_image.h"
#include "png/png_writer.h"
#include "reading/sprite_reader.h"
#include "test_paths.h"

namespace {

using sctest::SpriteFile;
using sctest::TBytes;
using sprconv::TConvertOptions;
using sprconv::TPngImage;

struct TSource {
  std::string Name;
  TPngImage Png;
};

// Images of 8 bits a sample with every kind of alpha: runs (so packing
// pays), fully transparent pixels with a colour, partly transparent ones.
TBytes RandomImage(std::uint32_t width, std::uint32_t height, unsigned seed) {
  std::mt19937 random(seed);
  TBytes rgba;
  std::uint8_t pixel[4] = {};
  for (std::uint32_t i = 0; i < width * height; ++i) {
    if (random() % 3 != 0) {
      for (auto& sample : pixel) sample = static_cast<std::uint8_t>(random());
      const unsigned kind = random() % 4;
      pixel[3] = kind == 0 ? 0 : kind == 1 ? 255 : pixel[3];
    }
    rgba.insert(rgba.end(), pixel, pixel + 4);
  }
  return rgba;
}

std::vector<TSource> Sources() {
  std::vector<TSource> sources;
  // PngSuite images that convert: grey, truecolour and truecolour with alpha
  // of every bit depth, interlaced or not, with and without gAMA.
  for (const auto& entry : std::filesystem::directory_iterator(SC_PNGSUITE_DIR)) {
    if (entry.path().extension() != ".png") continue;
    TSource source{entry.path().filename().string(), {}};
    try {
      source.Png.LoadFromFile(entry.path());
    } catch (const sprconv::TPngError&) {
      continue;  // the deliberately broken files
    }
    const std::uint8_t type = source.Png.ColorType();
    if (type == 0 || type == 2 || type == 6) sources.push_back(std::move(source));
  }
  std::sort(sources.begin(), sources.end(),
            [](const TSource& a, const TSource& b) { return a.Name < b.Name; });
  struct TSize {
    std::uint32_t Width;
    std::uint32_t Height;
  };
  for (const TSize size : {TSize{1, 1}, TSize{7, 5}, TSize{33, 9}, TSize{64, 3}, TSize{5, 40}}) {
    TSource source{
        "random " + std::to_string(size.Width) + "x" + std::to_string(size.Height),
        sctest::ImageOf(size.Width, size.Height,
                        RandomImage(size.Width, size.Height, size.Width * 100 + size.Height))};
    sources.push_back(std::move(source));
  }
  return sources;
}

struct TOptionSet {
  std::int32_t Mode;
  sprconv::TMaskMode Mask;
  bool Rle;
  bool Shadow;
};

std::vector<TOptionSet> OptionSets() {
  std::vector<TOptionSet> sets;
  for (const std::int32_t mode : {16, 32, 64})
    for (const bool rle : {true, false}) {
      sets.push_back({mode, sprconv::mmAlpha, rle, false});
      sets.push_back({mode, sprconv::mmAlpha, rle, true});
      sets.push_back({mode, sprconv::mmBitmask, rle, false});
      sets.push_back({mode, sprconv::mmSolid, rle, false});
    }
  return sets;
}

std::string Describe(const TOptionSet& o) {
  static const char* const kMasks[] = {"bitmask", "alpha", "solid"};
  return "mode " + std::to_string(o.Mode) + ", " + kMasks[static_cast<std::size_t>(o.Mask)] +
         (o.Rle ? ", RLE" : "") + (o.Shadow ? ", shadow" : "");
}

// The decoded pixels of the image's area against what the encoder saw:
// colours exactly in mode 64, and the alpha each mask kind keeps.
void CheckDecodedPixels(const TPngImage& png, const sprconv::TSpriteImage& sprite,
                        const TOptionSet& o) {
  const std::size_t spriteWidth = sprite.Header.Width;
  const std::vector<std::uint8_t> values = sprconv::PixelValuesOf(png);
  for (std::int32_t y = 0; y < png.Height(); ++y) {
    const std::uint8_t* in = values.data() + static_cast<std::size_t>(y) * png.Width() * 4;
    for (std::int32_t x = 0; x < png.Width(); ++x, in += 4) {
      const std::uint8_t* out =
          sprite.Rgba.data() + (static_cast<std::size_t>(y) * spriteWidth + x) * 4;
      if (in[3] == 0) continue;
      const std::uint8_t alpha = o.Mask == sprconv::mmAlpha ? in[3] : 255;
      if (out[3] != alpha ||
          (o.Mode == 64 && (out[0] != in[0] || out[1] != in[1] || out[2] != in[2]))) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") decoded as " << int{out[0]} << ","
                      << int{out[1]} << "," << int{out[2]} << "," << int{out[3]} << ", image has "
                      << int{in[0]} << "," << int{in[1]} << "," << int{in[2]} << "," << int{in[3]};
        return;
      }
    }
  }
}

TEST(SpriteRoundTrip, ReconvertingTheDecodedImageGivesTheSameFile) {
  const std::vector<TSource> sources = Sources();
  ASSERT_GT(sources.size(), 5u) << "PngSuite not found in " << SC_PNGSUITE_DIR;
  for (const TSource& source : sources) {
    for (const TOptionSet& set : OptionSets()) {
      SCOPED_TRACE(source.Name + ", " + Describe(set));
      TConvertOptions options;
      options.ColourMode = *sprconv::HighColourModeOf(set.Mode);
      options.MaskMode = set.Mask;
      options.RLE = set.Rle;
      options.Shadow = set.Shadow;
      options.OriginX = 3;
      options.OriginY = -2;
      const TBytes first = SpriteFile(source.Png, options);

      const sprconv::TSpriteImage sprite = sprconv::ReadSprite(first);
      EXPECT_EQ(sprite.Header.OriginX, 3);
      EXPECT_EQ(sprite.Header.OriginY, -2);
      CheckDecodedPixels(source.Png, sprite, set);

      TPngImage decoded;
      decoded.LoadFromMemory(
          sprconv::EncodeRgbaPng(sprite.Header.Width, sprite.Header.Height, sprite.Rgba));
      // The shadow is in the decoded image already; adding it again would
      // enlarge the sprite once more.
      options.Shadow = false;
      const TBytes second = SpriteFile(decoded, options);
      ASSERT_EQ(second, first) << sctest::DescribeDifference(second, first);
    }
  }
}

}  // namespace
