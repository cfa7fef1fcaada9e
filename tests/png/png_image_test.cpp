// TPngImage: the 8-bit RGBA values the sprite encoders see, the rendering for
// display, and the refusal of every damaged or oversized file.
#include "png/png_image.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "png_builder.h"
#include "temp_dir.h"
#include "unprivileged.h"

// No single allocation in this program may exceed 1 GiB (allocation_probe):
// an image that is refused for its size must be refused before its pixel
// memory is requested, and a decoder that allocates first fails with
// bad_alloc instead of quietly taking gigabytes.
namespace {

using sctest::BuildPng;
using sctest::Chunk;
using sctest::FromHex;
using sctest::Hex;
using sctest::TPngSpec;
using Bytes = std::vector<std::uint8_t>;

const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Bytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
               std::uint8_t colorType, std::uint8_t interlace = 0) {
  Bytes d = Be32(width);
  const Bytes h = Be32(height);
  d.insert(d.end(), h.begin(), h.end());
  d.insert(d.end(), {depth, colorType, 0, 0, interlace});
  return d;
}

// Signature followed by the given chunks.
Bytes Assemble(const std::vector<Bytes>& chunks) {
  Bytes png = kSignature;
  for (const Bytes& c : chunks) png.insert(png.end(), c.begin(), c.end());
  return png;
}

// A chunk header claiming `length` bytes of data, followed by `data` only.
Bytes ChunkClaiming(std::uint32_t length, const std::string& type, const Bytes& data) {
  Bytes c = Be32(length);
  c.reserve(c.size() + type.size() + data.size());
  c.insert(c.end(), type.begin(), type.end());
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

Bytes WithCrcFlipped(Bytes chunk) {
  chunk.back() ^= 0x01;
  return chunk;
}

// A valid 2 x 2 truecolour image, 8 bits.
Bytes Idat2x2() {
  return Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(2, 6, 0x40)));
}
Bytes Ihdr2x2() {
  return Chunk("IHDR", IhdrData(2, 2, 8, 2));
}

Bytes Load(const Bytes& png) {
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  const auto p = image.Pixels();
  return {p.begin(), p.end()};
}

// All samples of one image row after row, for TPngSpec.
TPngSpec Spec(std::uint32_t width, std::uint32_t height, std::uint8_t colorType, std::uint8_t depth,
              std::vector<std::uint32_t> samples) {
  TPngSpec spec;
  spec.Width = width;
  spec.Height = height;
  spec.ColorType = colorType;
  spec.BitDepth = depth;
  spec.Samples = std::move(samples);
  return spec;
}

TPngSpec WithGamma(TPngSpec spec, std::int64_t gamma) {
  spec.Gamma = gamma;
  return spec;
}

TPngSpec WithTrns(TPngSpec spec, Bytes trns) {
  spec.Trns = std::move(trns);
  return spec;
}

TPngSpec WithPalette(TPngSpec spec, Bytes palette) {
  spec.Palette = std::move(palette);
  return spec;
}

// --- Values of Row() -------------------------------------------------------

struct TRowCase {
  const char* Name;
  TPngSpec Spec;
  const char* Rgba;  // every pixel, rows top to bottom
};

TEST(PngImageTest, RowsGiveEightBitRgbaOfEveryAcceptedKind) {
  const TRowCase cases[] = {
      {"truecolour 8", Spec(3, 1, 2, 8, {0x12, 0x34, 0x56, 0, 0, 0, 255, 255, 255}),
       "12 34 56 FF  00 00 00 FF  FF FF FF FF"},
      {"truecolour+alpha 8 keeps the colour of transparent pixels",
       Spec(2, 2, 6, 8, {10, 20, 30, 0, 255, 0, 0, 1, 1, 2, 3, 255, 0x80, 0x80, 0x80, 0x80}),
       "0A 14 1E 00  FF 00 00 01  01 02 03 FF  80 80 80 80"},
      {"grey 8", Spec(3, 2, 0, 8, {0, 128, 255, 1, 2, 3}),
       "00 00 00 FF  80 80 80 FF  FF FF FF FF  01 01 01 FF  02 02 02 FF  03 03 03 FF"},
      {"grey 16 takes the high byte, never rounds",
       Spec(4, 1, 0, 16, {0x12FF, 0xFF00, 0x0080, 0x80FF}),
       "12 12 12 FF  FF FF FF FF  00 00 00 FF  80 80 80 FF"},
      {"truecolour 16 takes the high bytes",
       Spec(2, 1, 2, 16, {0x12FF, 0x80FF, 0xFF00, 0x00FF, 0x7F80, 0x0001}),
       "12 80 FF FF  00 7F 00 FF"},
      {"truecolour+alpha 16 takes the high bytes, alpha too",
       Spec(2, 1, 6, 16, {0x12FF, 0x3400, 0x56FF, 0x80FF, 0xFFFF, 0xFFFF, 0xFFFF, 0x00FF}),
       "12 34 56 80  FF FF FF 00"},
      {"grey 1 bit widens to 0 and 255",
       Spec(9, 2, 0, 1,
            {0, 1, 1, 0, 1, 0, 0, 1, 1,  //
             1, 0, 0, 0, 0, 0, 0, 0, 1}),
       "00 00 00 FF  FF FF FF FF  FF FF FF FF  00 00 00 FF  FF FF FF FF  00 00 00 FF"
       "  00 00 00 FF  FF FF FF FF  FF FF FF FF"
       "  FF FF FF FF  00 00 00 FF  00 00 00 FF  00 00 00 FF  00 00 00 FF  00 00 00 FF"
       "  00 00 00 FF  00 00 00 FF  FF FF FF FF"},
      {"grey 2 bits widen by 85", Spec(5, 2, 0, 2, {0, 1, 2, 3, 2, 3, 2, 1, 0, 1}),
       "00 00 00 FF  55 55 55 FF  AA AA AA FF  FF FF FF FF  AA AA AA FF"
       "  FF FF FF FF  AA AA AA FF  55 55 55 FF  00 00 00 FF  55 55 55 FF"},
      {"grey 4 bits widen by 17",
       Spec(17, 1, 0, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 7}),
       "00 00 00 FF  11 11 11 FF  22 22 22 FF  33 33 33 FF  44 44 44 FF  55 55 55 FF"
       "  66 66 66 FF  77 77 77 FF  88 88 88 FF  99 99 99 FF  AA AA AA FF  BB BB BB FF"
       "  CC CC CC FF  DD DD DD FF  EE EE EE FF  FF FF FF FF  77 77 77 FF"},
      {"gAMA 100000 maps truecolour, 128 to 186",
       WithGamma(Spec(2, 1, 2, 8, {128, 0, 255, 64, 1, 200}), 100000), "BA 00 FF FF  88 15 E4 FF"},
      {"gAMA 100000 maps truecolour+alpha but not alpha",
       WithGamma(Spec(1, 1, 6, 8, {128, 64, 1, 128}), 100000), "BA 88 15 80"},
      {"gAMA 100000 maps the high byte of 16-bit samples",
       WithGamma(Spec(1, 1, 2, 16, {0x80FF, 0x4000, 0x01FF}), 100000), "BA 88 15 FF"},
      {"gAMA 25000", WithGamma(Spec(1, 1, 2, 8, {128, 64, 0x12}), 25000), "49 15 02 FF"},
      {"gAMA 45455 changes nothing", WithGamma(Spec(1, 1, 2, 8, {128, 64, 1}), 45455),
       "80 40 01 FF"},
      {"gAMA 0 changes nothing", WithGamma(Spec(1, 1, 6, 8, {128, 64, 1, 9}), 0), "80 40 01 09"},
      {"grey is never gamma-mapped", WithGamma(Spec(2, 1, 0, 8, {128, 1}), 100000),
       "80 80 80 FF  01 01 01 FF"},
      {"grey 16 is never gamma-mapped", WithGamma(Spec(1, 1, 0, 16, {0x80FF}), 100000),
       "80 80 80 FF"},
      {"grey 4 is never gamma-mapped", WithGamma(Spec(2, 1, 0, 4, {8, 1}), 100000),
       "88 88 88 FF  11 11 11 FF"},
      {"tRNS leaves grey opaque", WithTrns(Spec(2, 1, 0, 8, {128, 7}), {0, 128}),
       "80 80 80 FF  07 07 07 FF"},
      {"tRNS leaves grey 16 opaque", WithTrns(Spec(1, 1, 0, 16, {0x1234}), {0x12, 0x34}),
       "12 12 12 FF"},
      {"tRNS leaves grey 2 opaque", WithTrns(Spec(2, 1, 0, 2, {1, 2}), {0, 1}),
       "55 55 55 FF  AA AA AA FF"},
      {"tRNS leaves truecolour opaque",
       WithTrns(Spec(2, 1, 2, 8, {0x12, 0x34, 0x56, 1, 2, 3}), {0, 0x12, 0, 0x34, 0, 0x56}),
       "12 34 56 FF  01 02 03 FF"},
      {"tRNS leaves truecolour 16 opaque",
       WithTrns(Spec(1, 1, 2, 16, {0x1234, 0x5678, 0x9ABC}), {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
       "12 56 9A FF"},
      {"tRNS with gAMA: mapped and opaque",
       WithGamma(WithTrns(Spec(1, 1, 2, 8, {128, 128, 128}), {0, 128, 0, 128, 0, 128}), 100000),
       "BA BA BA FF"},
  };
  for (const TRowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage image;
    ASSERT_NO_THROW(image.LoadFromMemory(BuildPng(c.Spec)));
    ASSERT_EQ(image.Width(), static_cast<std::int32_t>(c.Spec.Width));
    ASSERT_EQ(image.Height(), static_cast<std::int32_t>(c.Spec.Height));
    EXPECT_EQ(image.ColorType(), c.Spec.ColorType);
    const Bytes expected = FromHex(c.Rgba);
    ASSERT_EQ(expected.size(), std::size_t{c.Spec.Width} * c.Spec.Height * 4) << "bad case";
    // Row by row through Row(y), the way the encoders read the image.
    Bytes got;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
      const std::uint8_t* row = image.Row(y);
      got.insert(got.end(), row, row + static_cast<std::size_t>(image.Width()) * 4);
    }
    EXPECT_EQ(Hex(got), Hex(expected))
        << "first difference at byte " << sctest::FirstDifference(got, expected);
  }
}

// The whole gamma table, seen through a 256 x 1 image holding every value in
// red and blue and every value reversed in green. Grey and alpha of the same
// file stay unmapped.
TEST(PngImageTest, GammaTableCoversEveryValue) {
  const Bytes identity = [] {
    Bytes t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return t;
  }();
  // (i / 255) ^ (1 / (2.2 g / 100000)) x 255, rounded; worked out separately.
  const Bytes gamma100000 = FromHex(
      "00 15 1C 22 27 2B 2E 32 35 38 3B 3D 40 42 44 46 48 4A 4C 4E 50 52 54 55 57 59 5A 5C 5D 5F "
      "60 62 63 65 66 67 69 6A 6B 6D 6E 6F 70 72 73 74 75 76 77 78 7A 7B 7C 7D 7E 7F 80 81 82 83 "
      "84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90 90 91 92 93 94 95 96 97 97 98 99 9A 9B 9C 9C 9D 9E "
      "9F A0 A0 A1 A2 A3 A4 A4 A5 A6 A7 A7 A8 A9 AA AA AB AC AD AD AE AF AF B0 B1 B2 B2 B3 B4 B4 "
      "B5 B6 B6 B7 B8 B8 B9 BA BA BB BC BC BD BE BE BF C0 C0 C1 C2 C2 C3 C3 C4 C5 C5 C6 C7 C7 C8 "
      "C8 C9 CA CA CB CB CC CD CD CE CE CF CF D0 D1 D1 D2 D2 D3 D4 D4 D5 D5 D6 D6 D7 D7 D8 D9 D9 "
      "DA DA DB DB DC DC DD DD DE DF DF E0 E0 E1 E1 E2 E2 E3 E3 E4 E4 E5 E5 E6 E6 E7 E7 E8 E8 E9 "
      "E9 EA EA EB EB EC EC ED ED EE EE EF EF F0 F0 F1 F1 F2 F2 F3 F3 F4 F4 F5 F5 F6 F6 F7 F7 F8 "
      "F8 F9 F9 F9 FA FA FB FB FC FC FD FD FE FE FF FF");
  const Bytes gamma25000 = FromHex(
      "00 00 00 00 00 00 00 00 00 01 01 01 01 01 01 01 02 02 02 02 02 03 03 03 03 04 04 04 05 05 "
      "05 06 06 06 07 07 07 08 08 08 09 09 0A 0A 0A 0B 0B 0C 0C 0D 0D 0E 0E 0F 0F 10 10 11 11 12 "
      "12 13 13 14 15 15 16 16 17 18 18 19 1A 1A 1B 1C 1C 1D 1E 1E 1F 20 20 21 22 23 23 24 25 26 "
      "26 27 28 29 2A 2A 2B 2C 2D 2E 2E 2F 30 31 32 33 34 35 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 "
      "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 54 55 56 57 58 59 5A 5B 5D 5E 5F 60 "
      "61 62 64 65 66 67 68 6A 6B 6C 6D 6F 70 71 72 74 75 76 77 79 7A 7B 7D 7E 7F 81 82 83 85 86 "
      "87 89 8A 8B 8D 8E 90 91 93 94 95 97 98 9A 9B 9D 9E A0 A1 A2 A4 A5 A7 A8 AA AB AD AF B0 B2 "
      "B3 B5 B6 B8 B9 BB BD BE C0 C1 C3 C5 C6 C8 C9 CB CD CE D0 D2 D3 D5 D7 D8 DA DC DE DF E1 E3 "
      "E4 E6 E8 EA EB ED EF F1 F2 F4 F6 F8 FA FB FD FF");
  ASSERT_EQ(gamma100000.size(), 256u);
  ASSERT_EQ(gamma25000.size(), 256u);
  ASSERT_EQ(gamma100000[128], 186);

  struct TCase {
    const char* Name;
    std::int64_t Gamma;
    const Bytes& Table;
  };
  const TCase cases[] = {{"no gAMA", -1, identity},
                         {"gAMA 0", 0, identity},
                         {"gAMA 45455", 45455, identity},
                         {"gAMA 100000", 100000, gamma100000},
                         {"gAMA 25000", 25000, gamma25000}};
  std::vector<std::uint32_t> rgba, grey;
  for (std::uint32_t i = 0; i < 256; ++i) {
    rgba.insert(rgba.end(), {i, 255 - i, i, i});
    grey.push_back(i);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage colour;
    colour.LoadFromMemory(BuildPng(WithGamma(Spec(256, 1, 6, 8, rgba), c.Gamma)));
    sprconv::TPngImage greyImage;
    greyImage.LoadFromMemory(BuildPng(WithGamma(Spec(256, 1, 0, 8, grey), c.Gamma)));
    Bytes red, green, blue, alpha, greyOut;
    for (std::size_t i = 0; i < 256; ++i) {
      red.push_back(colour.Row(0)[i * 4]);
      green.push_back(colour.Row(0)[(255 - i) * 4 + 1]);
      blue.push_back(colour.Row(0)[i * 4 + 2]);
      alpha.push_back(colour.Row(0)[i * 4 + 3]);
      greyOut.push_back(greyImage.Row(0)[i * 4 + 1]);
    }
    EXPECT_EQ(Hex(red), Hex(c.Table));
    EXPECT_EQ(Hex(green), Hex(c.Table));
    EXPECT_EQ(Hex(blue), Hex(c.Table));
    EXPECT_EQ(Hex(alpha), Hex(identity)) << "alpha is never mapped";
    EXPECT_EQ(Hex(greyOut), Hex(identity)) << "grey is never mapped";
  }
}

// A gAMA chunk after the image data is misplaced: it must not change values.
TEST(PngImageTest, GammaAfterImageDataIsIgnored) {
  const Bytes png =
      Assemble({Chunk("IHDR", IhdrData(1, 1, 8, 2)), Chunk("IDAT", sctest::Zlib({0, 128, 64, 1})),
                Chunk("gAMA", Be32(100000)), Chunk("IEND", {})});
  Bytes got;
  ASSERT_NO_THROW(got = Load(png));
  EXPECT_EQ(Hex(got), "80 40 01 FF");
}

// --- Rendering() -----------------------------------------------------------

struct TRenderCase {
  const char* Name;
  TPngSpec Spec;
  const char* Rows;       // Row() values
  const char* Rendering;  // Rendering() values
};

TEST(PngImageTest, RenderingAppliesTransparencyAndPaletteWithoutGamma) {
  const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  const TRenderCase cases[] = {
      {"palette with tRNS", WithTrns(WithPalette(Spec(3, 1, 3, 8, {0, 1, 2}), palette), {0, 0x80}),
       "FF 00 00 00  00 FF 00 80  00 00 FF FF", "FF 00 00 00  00 FF 00 80  00 00 FF FF"},
      {"palette of 2 bits", WithPalette(Spec(3, 1, 3, 2, {2, 0, 1}), palette),
       "00 00 FF FF  FF 00 00 FF  00 FF 00 FF", "00 00 FF FF  FF 00 00 FF  00 FF 00 FF"},
      {"grey+alpha 8", Spec(2, 1, 4, 8, {128, 64, 7, 255}), "80 80 80 40  07 07 07 FF",
       "80 80 80 40  07 07 07 FF"},
      {"grey+alpha 16", Spec(1, 1, 4, 16, {0x12FF, 0x80FF}), "12 12 12 80", "12 12 12 80"},
      {"grey with tRNS", WithTrns(Spec(2, 1, 0, 8, {128, 127}), {0, 128}),
       "80 80 80 FF  7F 7F 7F FF", "80 80 80 00  7F 7F 7F FF"},
      {"grey 4 with tRNS", WithTrns(Spec(2, 1, 0, 4, {3, 4}), {0, 3}), "33 33 33 FF  44 44 44 FF",
       "33 33 33 00  44 44 44 FF"},
      {"truecolour with tRNS and gAMA",
       WithGamma(WithTrns(Spec(2, 1, 2, 8, {128, 128, 128, 128, 0, 0}), {0, 128, 0, 128, 0, 128}),
                 100000),
       "BA BA BA FF  BA 00 00 FF", "80 80 80 00  80 00 00 FF"},
      {"truecolour 16 with tRNS compares all 16 bits",
       WithTrns(Spec(2, 1, 2, 16, {0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC}),
                {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
       "12 56 9A FF  12 56 9A FF", "12 56 9A 00  12 56 9A FF"},
      {"truecolour with gAMA", WithGamma(Spec(1, 1, 2, 8, {128, 64, 1}), 100000), "BA 88 15 FF",
       "80 40 01 FF"},
      {"truecolour+alpha with gAMA", WithGamma(Spec(1, 1, 6, 8, {128, 64, 1, 9}), 100000),
       "BA 88 15 09", "80 40 01 09"},
      {"truecolour+alpha, nothing to apply", Spec(1, 1, 6, 8, {1, 2, 3, 4}), "01 02 03 04",
       "01 02 03 04"},
  };
  for (const TRenderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TPngImage image;
    ASSERT_NO_THROW(image.LoadFromMemory(BuildPng(c.Spec)));
    const auto rows = image.Pixels();
    EXPECT_EQ(Hex(Bytes(rows.begin(), rows.end())), Hex(FromHex(c.Rows)));
    const auto rendering = image.Rendering();
    EXPECT_EQ(Hex(Bytes(rendering.begin(), rendering.end())), Hex(FromHex(c.Rendering)));
    // Asking twice gives the same, and leaves the rows alone.
    const auto again = image.Rendering();
    EXPECT_EQ(Bytes(again.begin(), again.end()), Bytes(rendering.begin(), rendering.end()));
    const auto rowsAfter = image.Pixels();
    EXPECT_EQ(Hex(Bytes(rowsAfter.begin(), rowsAfter.end())), Hex(FromHex(c.Rows)));
  }
}

// --- Interlacing -----------------------------------------------------------

TEST(PngImageTest, InterlacedImagesGiveTheSameValues) {
  struct TKind {
    std::uint8_t ColorType, Depth;
    std::int64_t Gamma;
  };
  const TKind kinds[] = {{0, 1, -1}, {0, 2, -1},     {0, 4, -1},     {0, 8, -1}, {0, 16, -1},
                         {2, 8, -1}, {2, 8, 100000}, {2, 16, 25000}, {6, 8, -1}, {6, 16, 100000},
                         {3, 4, -1}, {4, 8, -1},     {4, 16, -1}};
  // Sizes smaller than, equal to and not a multiple of the 8 x 8 pass grid.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {3, 2}, {8, 8}, {13, 11}, {1, 17}};
  std::mt19937 random(20240611);
  for (const TKind& k : kinds) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE("colour type " + std::to_string(k.ColorType) + ", depth " +
                   std::to_string(k.Depth) + ", " + std::to_string(w) + " x " + std::to_string(h));
      const int channels = k.ColorType == 2 ? 3 : k.ColorType == 6 ? 4 : k.ColorType == 4 ? 2 : 1;
      const std::uint32_t limit = k.ColorType == 3 ? 16 : (1u << k.Depth);
      std::vector<std::uint32_t> samples(std::size_t{w} * h * static_cast<std::size_t>(channels));
      for (auto& s : samples) s = static_cast<std::uint32_t>(random() % limit);
      TPngSpec spec = WithGamma(Spec(w, h, k.ColorType, k.Depth, samples), k.Gamma);
      if (k.ColorType == 3)
        for (int i = 0; i < 16 * 3; ++i) spec.Palette.push_back(static_cast<std::uint8_t>(i * 5));
      sprconv::TPngImage plain, interlaced;
      ASSERT_NO_THROW(plain.LoadFromMemory(BuildPng(spec)));
      spec.Interlaced = true;
      ASSERT_NO_THROW(interlaced.LoadFromMemory(BuildPng(spec)));
      EXPECT_TRUE(interlaced.Interlaced());
      const Bytes a(plain.Pixels().begin(), plain.Pixels().end());
      const Bytes b(interlaced.Pixels().begin(), interlaced.Pixels().end());
      EXPECT_EQ(sctest::FirstDifference(a, b), -1) << Hex(a) << "\n" << Hex(b);
      const auto ra = plain.Rendering();
      const Bytes rplain(ra.begin(), ra.end());
      const auto rb = interlaced.Rendering();
      const Bytes rinterlaced(rb.begin(), rb.end());
      EXPECT_EQ(sctest::FirstDifference(rplain, rinterlaced), -1);
    }
  }
}

// --- Files that must be refused ---------------------------------------------

struct TBadCase {
  std::string Name;
  Bytes Png;
};

// Loading into an object that holds an image: the failure throws TPngError
// and leaves the object empty.
void ExpectRefused(const TBadCase& c) {
  SCOPED_TRACE(c.Name);
  sprconv::TPngImage image;
  image.LoadFromMemory(BuildPng(Spec(1, 1, 0, 8, {7})));
  ASSERT_FALSE(image.Empty());
  EXPECT_THROW(image.LoadFromMemory(c.Png), sprconv::TPngError);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
}

TEST(PngImageTest, DamagedFilesAreRefused) {
  const Bytes ihdr = Ihdr2x2();
  const Bytes idat = Idat2x2();
  const Bytes iend = Chunk("IEND", {});
  const Bytes gama = Chunk("gAMA", Be32(100000));
  const Bytes text = Chunk("tEXt", {'a', 0, 'b'});
  ASSERT_NO_THROW(Load(Assemble({ihdr, gama, idat, text, iend}))) << "the undamaged file";

  Bytes badSignature = Assemble({ihdr, idat, iend});
  badSignature[1] = 'p';
  const std::string hello = "hello, this is not a PNG file at all";
  const TBadCase cases[] = {
      {"empty", {}},
      {"text", Bytes(hello.begin(), hello.end())},
      {"signature only", kSignature},
      {"bad signature", badSignature},
      {"bad CRC in IHDR", Assemble({WithCrcFlipped(ihdr), idat, iend})},
      {"bad CRC in gAMA", Assemble({ihdr, WithCrcFlipped(gama), idat, iend})},
      {"bad CRC in IDAT", Assemble({ihdr, WithCrcFlipped(idat), iend})},
      {"bad CRC in tEXt after IDAT", Assemble({ihdr, idat, WithCrcFlipped(text), iend})},
      {"bad CRC in IEND", Assemble({ihdr, idat, WithCrcFlipped(iend)})},
      {"no IEND", Assemble({ihdr, idat})},
      {"no IDAT", Assemble({ihdr, iend})},
      {"no IHDR", Assemble({idat, iend})},
      {"IDAT not zlib", Assemble({ihdr, Chunk("IDAT", Bytes(20, 0x55)), iend})},
      {"IDAT too short for the image",
       Assemble({ihdr, Chunk("IDAT", sctest::Zlib(Bytes(9, 0))), iend})},
      {"unknown filter type",
       Assemble(
           {ihdr, Chunk("IDAT", sctest::Zlib({9, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6})), iend})},
      {"width 0", Assemble({Chunk("IHDR", IhdrData(0, 2, 8, 2)), idat, iend})},
      {"height 0", Assemble({Chunk("IHDR", IhdrData(2, 0, 8, 2)), idat, iend})},
      {"width above 2^31 - 1",
       Assemble({Chunk("IHDR", IhdrData(0x80000000u, 1, 8, 2)), idat, iend})},
      {"colour type 5", Assemble({Chunk("IHDR", IhdrData(2, 2, 8, 5)), idat, iend})},
      {"truecolour of 4 bits", Assemble({Chunk("IHDR", IhdrData(2, 2, 4, 2)), idat, iend})},
      {"bit depth 3", Assemble({Chunk("IHDR", IhdrData(2, 2, 3, 0)), idat, iend})},
      {"interlace method 2", Assemble({Chunk("IHDR", IhdrData(2, 2, 8, 2, 2)), idat, iend})},
      {"palette image without PLTE", Assemble({Chunk("IHDR", IhdrData(2, 2, 8, 3)),
                                               Chunk("IDAT", sctest::Zlib(Bytes(6, 0))), iend})},
      {"IHDR of 12 bytes", Assemble({Chunk("IHDR", Bytes(12, 1)), idat, iend})},
      // Chunks claiming far more data than the file holds.
      {"ancillary chunk of 2^31 - 1 bytes",
       Assemble({ihdr, ChunkClaiming(0x7FFFFFFF, "tEXt", {'a', 0, 'b'}), idat, iend})},
      {"IDAT of 2^31 - 1 bytes", Assemble({ihdr, ChunkClaiming(0x7FFFFFFF, "IDAT", Bytes(8, 0))})},
      {"chunk length above 2^31 - 1",
       Assemble({ihdr, ChunkClaiming(0xFFFFFFFF, "tEXt", {'a', 0, 'b'}), idat, iend})},
      {"ancillary chunk of 2^31 - 1 bytes after IDAT",
       Assemble({ihdr, idat, ChunkClaiming(0x7FFFFFFF, "tEXt", {'a', 0, 'b'})})},
      {"IEND of 2^31 - 1 bytes", Assemble({ihdr, idat, ChunkClaiming(0x7FFFFFFF, "IEND", {})})},
  };
  for (const TBadCase& c : cases) ExpectRefused(c);
}

TEST(PngImageTest, TruncatedFilesAreRefused) {
  const std::vector<Bytes> chunks = {Chunk("IHDR", IhdrData(3, 2, 8, 6)),
                                     Chunk("gAMA", Be32(45455)),
                                     Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(2, 12, 0x33))),
                                     Chunk("tEXt", {'k', 0, 'v', 'v'}), Chunk("IEND", {})};
  const Bytes whole = Assemble(chunks);
  ASSERT_NO_THROW(Load(whole)) << "the whole file";

  // Every chunk boundary, and points inside each chunk: inside its length,
  // right after its type, inside its data and inside its checksum.
  std::vector<std::size_t> cuts = {0, 1, 7};
  std::size_t start = kSignature.size();
  for (const Bytes& c : chunks) {
    cuts.insert(cuts.end(), {start, start + 2, start + 8, start + 8 + (c.size() - 12) / 2,
                             start + c.size() - 4, start + c.size() - 1});
    start += c.size();
  }
  ASSERT_EQ(start, whole.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Cuts inside IEND's checksum too (99 and 102: right after the chunk type,
  // or one byte short): the decoder alone would accept those.
  for (std::size_t cut : cuts) {
    if (cut >= whole.size()) continue;
    ExpectRefused(
        {"cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes",
         Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))});
  }
}

// The header alone decides: the image is refused before its memory is
// requested (see the allocation limit at the top of this file).
// Images whose decoded row would exceed 4 GiB (2^30 x 1 of colour type 6,
// 2^31 - 1 x 1 of colour type 2) are refused as too large, not as damaged.
TEST(PngImageTest, OversizedImagesAreRefusedBeforeAllocating) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {100000, 100000}, {1, (1u << 29) + 1}, {(1u << 29) + 1, 1},
      {1u << 30, 1},    {0x7FFFFFFF, 1},     {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& [w, h] : sizes) {
    for (const std::uint8_t colorType : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{6}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", colour type " +
                   std::to_string(colorType));
      const Bytes png = Assemble({Chunk("IHDR", IhdrData(w, h, 8, colorType)),
                                  Chunk("IDAT", sctest::Zlib(Bytes(64, 0))), Chunk("IEND", {})});
      ASSERT_LT(png.size(), 200u);
      sprconv::TPngImage image;
      try {
        image.LoadFromMemory(png);
        ADD_FAILURE() << "loaded";
      } catch (const sprconv::TPngError& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with("Image too large")) << e.what();
      }
      EXPECT_TRUE(image.Empty());
    }
  }
  // The limit above is in force.
  EXPECT_THROW(static_cast<void>(std::vector<std::uint8_t>(sctest::kAllocationCeiling + 1)),
               std::bad_alloc);
}

// The limit is the caller's: an image of exactly the limit loads, one of a
// pixel more is refused with its numbers, whichever way it is read. Without
// a limit given, it is 2^27 pixels.
TEST(PngImageTest, PixelLimitIsTheCallers) {
  sctest::TTempDir dir;
  const Bytes png = BuildPng(Spec(20, 10, 0, 8, std::vector<std::uint32_t>(200, 9)));
  sctest::WriteFile(dir / "g.png", png);
  using TLoad = std::function<void(std::uint64_t)>;
  const std::pair<const char*, TLoad> loads[] = {
      {"memory", [&](std::uint64_t limit) { sprconv::TPngImage().LoadFromMemory(png, limit); }},
      {"file",
       [&](std::uint64_t limit) { sprconv::TPngImage().LoadFromFile(dir / "g.png", limit); }},
      {"rows", [&](std::uint64_t limit) { sprconv::TPngRowReader(dir / "g.png", limit); }},
  };
  for (const auto& [way, load] : loads) {
    SCOPED_TRACE(way);
    EXPECT_NO_THROW(load(200));
    try {
      load(199);
      ADD_FAILURE() << "loaded";
    } catch (const sprconv::TPngTooLarge& e) {
      EXPECT_STREQ(e.what(), "Image too large: 20 x 10 pixels, more than the limit of 199 pixels");
      EXPECT_EQ(e.Width(), 20u);
      EXPECT_EQ(e.Height(), 10u);
      EXPECT_EQ(e.Limit(), 199u);
    }
  }
  const auto claim = [](std::uint32_t w, std::uint32_t h) {
    return Assemble({Chunk("IHDR", IhdrData(w, h, 1, 0)), Chunk("IDAT", sctest::Zlib(Bytes(64, 0))),
                     Chunk("IEND", {})});
  };
  sprconv::TPngImage image;
  try {
    image.LoadFromMemory(claim(16384, 8193));
    ADD_FAILURE() << "loaded 16384 x 8193";
  } catch (const sprconv::TPngTooLarge& e) {
    EXPECT_EQ(e.Limit(), std::uint64_t{1} << 27);
  }
  try {
    image.LoadFromMemory(claim(16384, 8192));  // the limit exactly: too short, not too large
    ADD_FAILURE() << "loaded 16384 x 8192";
  } catch (const sprconv::TPngError& e) {
    EXPECT_FALSE(std::string_view(e.what()).starts_with("Image too large")) << e.what();
  }
}

// A file longer than any encoding of its image needs (MostPngFileBytes) is
// refused from its size, before it is read: a 1 x 1 image followed by a
// sparse gigabyte.
TEST(PngImageTest, FilesLongerThanTheirImageCanUseAreRefusedUnread) {
  sctest::TTempDir dir;
  const Bytes png = BuildPng(Spec(1, 1, 0, 8, {7}));
  sctest::WriteFile(dir / "long.png", png);
  const std::uint64_t most = sprconv::MostPngFileBytes(1, 1, 8, 0);
  ASSERT_LT(most, std::uint64_t{1} << 30);
  std::filesystem::resize_file(dir / "long.png", std::uint64_t{1} << 30);
  const std::string message =
      "file of 1073741824 bytes holds more than an image of 1 x 1 pixels can use";
  sctest::ResetAllocationProbe();
  try {
    sprconv::TPngImage().LoadFromFile(dir / "long.png");
    ADD_FAILURE() << "loaded";
  } catch (const sprconv::TPngError& e) {
    EXPECT_EQ(e.what(), message);
  }
  try {
    sprconv::TPngRowReader reader(dir / "long.png");
    ADD_FAILURE() << "opened";
  } catch (const sprconv::TPngError& e) {
    EXPECT_EQ(e.what(), message);
  }
  EXPECT_LT(sctest::LargestAllocation(), std::size_t{1} << 20);
  // Up to the bound the file is read; what follows IEND is not looked at.
  std::filesystem::resize_file(dir / "long.png", most);
  EXPECT_NO_THROW(sprconv::TPngImage().LoadFromFile(dir / "long.png"));
}

// From a pipe the signature is checked as soon as its 8 bytes are in, and
// no more is read than the header's image can use: a pipe that goes on and
// on with chunks the decoder skips ends with a refusal, not with the memory
// or time of whatever is sent.
TEST(PngImageTest, PipesAreReadOnlyAsFarAsTheirImageCanUse) {
  ::alarm(60);  // a reader waiting for more would end the program, not hang it
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "GIF89a\0\0", 8), 8);  // the writer stays open
  try {
    sprconv::TPngRowReader reader(sprconv::TInputFile::FromDescriptor(fds[0]));
    ADD_FAILURE() << "opened";
  } catch (const sprconv::TPngError& e) {
    EXPECT_STREQ(e.what(), "not a PNG file");
  }
  ::close(fds[0]);
  ::close(fds[1]);

  ASSERT_EQ(::pipe(fds), 0);
  const Bytes start = Assemble({Chunk("IHDR", IhdrData(1, 1, 8, 0))});
  const Bytes skipped = Chunk("quXx", Bytes(std::size_t{1} << 20, 'x'));
  std::uint64_t sent = 0;
  std::thread feeder([&] {
    if (::write(fds[1], start.data(), start.size()) != static_cast<ssize_t>(start.size())) return;
    for (;;) {
      const ssize_t n = ::write(fds[1], skipped.data(), skipped.size());
      if (n <= 0) return;  // the reader is gone: EPIPE
      sent += static_cast<std::uint64_t>(n);
    }
  });
  const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  try {
    sprconv::TPngRowReader reader(sprconv::TInputFile::FromDescriptor(fds[0]));
    reader.Start();
    reader.NextRow();
    reader.Finish();
    ADD_FAILURE() << "read to the end";
  } catch (const sprconv::TPngError& e) {
    EXPECT_STREQ(e.what(), "more data than an image of 1 x 1 pixels can use");
  }
  ::close(fds[0]);
  feeder.join();
  ::signal(SIGPIPE, oldPipe);
  ::close(fds[1]);
  ::alarm(0);
  // What was read, and what the pipe and a write in progress hold besides.
  EXPECT_LE(sent, sprconv::MostPngFileBytes(1, 1, 8, 0) + (std::uint64_t{2} << 20));
}

// --- Files on disk -----------------------------------------------------------

TEST(PngImageTest, LoadsFilesAndRefusesWhatCannotBeRead) {
  sctest::TTempDir dir;
  const Bytes good = BuildPng(Spec(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}));
  sctest::WriteFile(dir / "good.png", good);
  sprconv::TPngImage image;
  ASSERT_NO_THROW(image.LoadFromFile(dir / "good.png"));
  EXPECT_EQ(Hex(Bytes(image.Pixels().begin(), image.Pixels().end())),
            Hex(FromHex("01 02 03 FF  04 05 06 FF")));

  std::filesystem::create_directory(dir / "folder.png");
  sctest::WriteFile(dir / "broken.png", Bytes(good.begin(), good.end() - 5));
  for (const char* name : {"missing.png", "folder.png", "broken.png"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_THROW(image.LoadFromMemory(good));
    EXPECT_THROW(image.LoadFromFile(dir / name), sprconv::TPngError);
    EXPECT_TRUE(image.Empty());
  }
}

// Root reads any file: the check runs as nobody.
TEST(PngImageTest, RefusesAFileWithoutReadPermission) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "locked.png", BuildPng(Spec(1, 1, 0, 8, {7})));
  std::filesystem::permissions(dir / "locked.png", std::filesystem::perms::none);
  const std::string failure = sctest::AsUnprivileged(dir.Path(), [&]() -> std::string {
    sprconv::TPngImage image;
    try {
      image.LoadFromFile(dir / "locked.png");
      return "the file was read";
    } catch (const sprconv::TPngError&) {
    }
    return image.Empty() ? "" : "the image is not empty after the failure";
  });
  EXPECT_EQ(failure, "");
}

}  // namespace
