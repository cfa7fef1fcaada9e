/*
 * Turns samples or ready chunks into the bytes of a PNG file. BuildPng packs samples into rows,
 * puts a filter byte before each, compresses them all into one IDAT chunk and joins the chunks
 * behind the signature; BuildRgbaPng takes a shorter way for 8-bit RGBA. The smaller functions
 * also serve alone, so that a test can put together a malformed file. Sample counts are checked,
 * but colour type, bit depth and palette go into the file as given.
 */
#include "png_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace sctest {
namespace {

int SamplesPerPixel(std::uint8_t colorType) {
  switch (colorType) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    // Type 6 lands here, and so does any undefined type, which therefore needs four samples a
    // pixel.
    default:
      return 4;
  }
}

// Packs one row of samples (no filter byte) at the bit depth.
TBytes PackRow(const TPngRecipe& recipe, const std::vector<std::uint32_t>& samples) {
  TBytes row;
  if (recipe.BitDepth >= 8) {
    for (std::uint32_t s : samples) {
      // 16-bit samples are stored high byte first: 0x1234 becomes 12 34.
      if (recipe.BitDepth == 16) row.push_back(static_cast<std::uint8_t>(s >> 8));
      row.push_back(static_cast<std::uint8_t>(s));
    }
    return row;
  }
  int bits = 0;
  std::uint32_t acc = 0;
  for (std::uint32_t s : samples) {
    // Earlier samples end up in the higher bits, as PNG wants: at depth 2, the samples 1, 2, 3, 0
    // give 01 10 11 00, or 0x6C. The mask keeps an oversized sample from spilling into its
    // neighbours. The test for exactly 8 bits relies on a depth of 1, 2 or 4.
    acc = (acc << recipe.BitDepth) | (s & ((1u << recipe.BitDepth) - 1));
    bits += recipe.BitDepth;
    if (bits == 8) {
      row.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      bits = 0;
    }
  }
  // A row ends on a whole byte, its last samples moved to the high end: at depth 1, the samples 1,
  // 0, 1 leave acc = 5 and bits = 3, so 5 << 5 = 0xA0 is stored.
  if (bits > 0) row.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
  return row;
}

}  // namespace

TBytes Zlib(const TBytes& raw) {
  // compressBound gives the worst case, so the buffer is large enough; compress2 then sets size to
  // the length really used, and the resize cuts off the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  TBytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("Zlib: compress failed");
  out.resize(size);
  return out;
}

TBytes FilteredRows(std::size_t height, std::size_t rowBytes, std::uint8_t value) {
  TBytes raw;
  raw.reserve(height * (rowBytes + 1));
  for (std::size_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rowBytes, value);
  }
  return raw;
}

TBytes Chunk(const std::string& type, const TBytes& data) {
  TBytes body(type.begin(), type.end());
  body.reserve(body.size() + data.size());
  body.insert(body.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, so ChunkClaiming can change the
  // length afterwards and the checksum still fits.
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  return Concat({Be32(static_cast<std::uint32_t>(data.size())), body, Be32(crc)});
}

TBytes ChunkClaiming(std::uint32_t length, const std::string& type, const TBytes& data) {
  TBytes chunk = Chunk(type, data);
  PutLong(chunk, 0, length);
  return chunk;
}

TBytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                std::uint8_t colorType, std::uint8_t interlace) {
  return Concat({Be32(width), Be32(height), {depth, colorType, 0, 0, interlace}});
}

TBytes PngFile(const std::vector<TBytes>& chunks) {
  TBytes png = kPngSignature;
  for (const TBytes& c : chunks) png.insert(png.end(), c.begin(), c.end());
  return png;
}

TBytes BuildPng(const TPngRecipe& recipe) {
  const int spp = SamplesPerPixel(recipe.ColorType);
  // Widened to size_t before multiplying, since the product of two 32-bit sizes could wrap.
  const std::size_t expected =
      std::size_t{recipe.Width} * recipe.Height * static_cast<std::size_t>(spp);
  if (recipe.Samples.size() != expected)
    throw std::invalid_argument("BuildPng: wrong sample count");

  auto sampleAt = [&](std::uint32_t x, std::uint32_t y, int c) {
    // Samples of a pixel lie side by side: with width 3 and 4 samples a pixel, x = 1, y = 2, c = 3
    // is index (2 * 3 + 1) * 4 + 3 = 31.
    return recipe.Samples[(std::size_t{y} * recipe.Width + x) * static_cast<std::size_t>(spp) +
                          static_cast<std::size_t>(c)];
  };
  // Raw image data: filter type 0 before every row (of every Adam7 pass).
  TBytes raw;
  auto addRow = [&](const std::vector<std::uint32_t>& samples) {
    raw.push_back(0);
    const TBytes packed = PackRow(recipe, samples);
    raw.insert(raw.end(), packed.begin(), packed.end());
  };
  if (!recipe.Interlaced) {
    for (std::uint32_t y = 0; y < recipe.Height; ++y) {
      std::vector<std::uint32_t> samples;
      for (std::uint32_t x = 0; x < recipe.Width; ++x)
        for (int c = 0; c < spp; ++c) samples.push_back(sampleAt(x, y, c));
      addRow(samples);
    }
  } else {
    // Adam7: each pass takes the pixels from its start in its steps, and together the passes take
    // every pixel once. In a 5 x 5 image pass 0 holds only (0, 0), pass 1 only (4, 0), and pass 2
    // holds (0, 4) and (4, 4).
    static constexpr std::uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint32_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      // A pass without columns must add no rows at all, or stray filter bytes would shift the data
      // behind it. At width 1 this skips passes 1, 3 and 5. A pass without rows ends in the loop
      // below by itself.
      if (kStartX[pass] >= recipe.Width) continue;
      for (std::uint32_t y = kStartY[pass]; y < recipe.Height; y += kStepY[pass]) {
        std::vector<std::uint32_t> samples;
        for (std::uint32_t x = kStartX[pass]; x < recipe.Width; x += kStepX[pass])
          for (int c = 0; c < spp; ++c) samples.push_back(sampleAt(x, y, c));
        addRow(samples);
      }
    }
  }
  // PNG fixes the order: IHDR first, gAMA before PLTE, tRNS after PLTE and before IDAT, IEND last.
  std::vector<TBytes> chunks = {
      Chunk("IHDR", IhdrData(recipe.Width, recipe.Height, recipe.BitDepth, recipe.ColorType,
                             static_cast<std::uint8_t>(recipe.Interlaced)))};
  // A gamma of 0 is written too; only negative values leave the chunk out.
  if (recipe.Gamma >= 0)
    chunks.push_back(Chunk("gAMA", Be32(static_cast<std::uint32_t>(recipe.Gamma))));
  if (!recipe.Palette.empty()) chunks.push_back(Chunk("PLTE", recipe.Palette));
  if (!recipe.Trns.empty()) chunks.push_back(Chunk("tRNS", recipe.Trns));
  chunks.push_back(Chunk("IDAT", Zlib(raw)));
  chunks.push_back(Chunk("IEND", {}));
  return PngFile(chunks);
}

TBytes BuildRgbaPng(std::uint32_t width, std::uint32_t height, const TBytes& rgba) {
  const std::size_t rowBytes = std::size_t{width} * 4;
  if (rgba.size() != rowBytes * height)
    throw std::invalid_argument("BuildRgbaPng: wrong sample count");
  // 8-bit RGBA rows are the bytes as they are: the rows straight, without
  // BuildPng's sample by sample packing (tables of cases build images of
  // 65535 pixels and more in every test program that holds them).
  TBytes raw;
  raw.reserve(height * (rowBytes + 1));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  return PngFile({Chunk("IHDR", IhdrData(width, height, 8, 6, 0)), Chunk("IDAT", Zlib(raw)),
                  Chunk("IEND", {})});
}

}  // namespace sctest
