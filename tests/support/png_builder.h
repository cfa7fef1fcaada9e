// Builds PNG files byte by byte for tests: any colour type and bit depth,
// interlaced or not, extra chunks, damaged checksums.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace sctest {

struct TPngSpec {
  std::uint32_t Width = 1;
  std::uint32_t Height = 1;
  std::uint8_t ColorType = 6;  // 0, 2, 3, 4 or 6
  std::uint8_t BitDepth = 8;
  bool Interlaced = false;
  // Samples in PNG order (R,G,B,A / grey / grey,alpha / palette index), one
  // value per sample, row after row; 16-bit samples as values up to 65535.
  std::vector<std::uint32_t> Samples;
  std::vector<std::uint8_t> Palette;  // PLTE: R,G,B per entry
  std::vector<std::uint8_t> Trns;     // tRNS chunk data, when not empty
  std::int64_t Gamma = -1;            // gAMA value, -1 for none
};

// A complete PNG file as described.
std::vector<std::uint8_t> BuildPng(const TPngSpec& spec);

// A PNG of 8-bit RGBA pixels (4 values a pixel), colour type 6.
std::vector<std::uint8_t> BuildRgbaPng(std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::uint8_t>& rgba);

// Raw image data of `height` rows of `rowBytes` bytes of `value`, each row led
// by filter type 0: what an IDAT chunk inflates to.
std::vector<std::uint8_t> FilteredRows(std::size_t height, std::size_t rowBytes,
                                       std::uint8_t value);

// The data zlib-compressed at the best level, as an IDAT chunk holds it.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw);

// One chunk: length, type, data, CRC.
std::vector<std::uint8_t> Chunk(const std::string& type, const std::vector<std::uint8_t>& data);

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Hex dump of bytes ("02 20 00 20 ...") for failure messages, and the index
// of the first byte where a and b differ (or the shorter length), -1 if equal.
std::string Hex(std::span<const std::uint8_t> bytes);
std::int64_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  return Hex(std::span<const std::uint8_t>(bytes));
}
// Parses "02 20 00 ..." (blanks ignored) into bytes.
std::vector<std::uint8_t> FromHex(const std::string& text);

}  // namespace sctest
