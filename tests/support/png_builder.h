// Builds PNG files byte by byte for tests: any colour type and bit depth,
// interlaced or not, extra chunks, damaged checksums, lying lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace sctest {

// What BuildPng makes a PNG file of.
struct TPngRecipe {
  std::uint32_t Width = 1;
  std::uint32_t Height = 1;
  std::uint8_t ColorType = 6;  // 0, 2, 3, 4 or 6
  std::uint8_t BitDepth = 8;
  bool Interlaced = false;
  // Samples in PNG order (R,G,B,A / grey / grey,alpha / palette index), one
  // value per sample, row after row; 16-bit samples as values up to 65535.
  std::vector<std::uint32_t> Samples{};
  TBytes Palette{};         // PLTE: R,G,B per entry
  TBytes Trns{};            // tRNS chunk data, when not empty
  std::int64_t Gamma = -1;  // gAMA value, -1 for none
};

// A complete PNG file as described.
TBytes BuildPng(const TPngRecipe& recipe);

// A PNG of 8-bit RGBA pixels (4 values a pixel), colour type 6.
TBytes BuildRgbaPng(std::uint32_t width, std::uint32_t height, const TBytes& rgba);

// Raw image data of `height` rows of `rowBytes` bytes of `value`, each row led
// by filter type 0: what an IDAT chunk inflates to.
TBytes FilteredRows(std::size_t height, std::size_t rowBytes, std::uint8_t value);

// The data zlib-compressed at the best level, as an IDAT chunk holds it.
TBytes Zlib(const TBytes& raw);

inline const TBytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One chunk: length, type, data, CRC.
TBytes Chunk(const std::string& type, const TBytes& data);
// The same chunk with a length field that says length, whatever data follows.
TBytes ChunkClaiming(std::uint32_t length, const std::string& type, const TBytes& data);
// The data of an IHDR chunk: sizes, bit depth, colour type, compression and
// filter method 0, interlace method.
TBytes IhdrData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                std::uint8_t colorType, std::uint8_t interlace = 0);
// The signature followed by the chunks.
TBytes PngFile(const std::vector<TBytes>& chunks);

}  // namespace sctest
