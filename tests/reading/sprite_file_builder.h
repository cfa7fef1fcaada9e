// Builds binary sprite files byte by byte for the reader's tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "png_builder.h"

namespace sctest {

using TBytes = std::vector<std::uint8_t>;

// The parts of a sprite file. The pixel pointer is 12, the mask pointer
// leads right behind the pixel block, or is 0 when Solid.
struct TSpriteParts {
  std::uint16_t FormatWord = 0x0220;
  std::uint16_t Flags = 0;
  std::uint16_t Width = 1;
  std::uint16_t Height = 1;
  std::int16_t OriginX = 0;
  std::int16_t OriginY = 0;
  TBytes Pixels;
  TBytes Mask;
  bool Solid = false;
};

inline void PutWord(TBytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void PutLong(TBytes& bytes, std::size_t at, std::uint32_t value) {
  PutWord(bytes, at, static_cast<std::uint16_t>(value >> 16));
  PutWord(bytes, at + 2, static_cast<std::uint16_t>(value));
}

inline TBytes BuildSpriteFile(const TSpriteParts& parts) {
  TBytes file;
  file.reserve(24 + parts.Pixels.size() + parts.Mask.size());
  file.resize(24);
  PutWord(file, 0, parts.FormatWord);
  PutWord(file, 2, parts.Flags);
  PutWord(file, 4, parts.Width);
  PutWord(file, 6, parts.Height);
  PutWord(file, 8, static_cast<std::uint16_t>(parts.OriginX));
  PutWord(file, 10, static_cast<std::uint16_t>(parts.OriginY));
  PutLong(file, 12, 12);
  PutLong(file, 16, parts.Solid ? 0 : static_cast<std::uint32_t>(parts.Pixels.size() + 8));
  file.insert(file.end(), parts.Pixels.begin(), parts.Pixels.end());
  file.insert(file.end(), parts.Mask.begin(), parts.Mask.end());
  return file;
}

// An RLE block: header for itemSize and unpackedLength, then the groups
// given in hex.
inline TBytes RleBlock(int itemSize, std::uint32_t unpackedLength, const std::string& groups) {
  TBytes block = {'R', 'L', 'E', static_cast<std::uint8_t>('0' + itemSize), 0, 0, 0, 0};
  PutLong(block, 4, unpackedLength);
  const TBytes g = FromHex(groups);
  block.insert(block.end(), g.begin(), g.end());
  return block;
}

// "first difference at byte N: ... / ..." for failure messages.
inline std::string DescribeDifference(const TBytes& actual, const TBytes& expected) {
  const std::int64_t at = FirstDifference(actual, expected);
  if (at < 0) return "equal";
  const auto from = static_cast<std::size_t>(at);
  const auto window = [from](const TBytes& b) {
    const std::size_t end = std::min(b.size(), from + 16);
    return Hex(TBytes(b.begin() + static_cast<std::ptrdiff_t>(std::min(from, b.size())),
                      b.begin() + static_cast<std::ptrdiff_t>(end)));
  };
  return "first difference at byte " + std::to_string(at) + " (sizes " +
         std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + "): actual [" +
         window(actual) + "] expected [" + window(expected) + "]";
}

}  // namespace sctest
