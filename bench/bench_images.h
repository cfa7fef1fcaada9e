// Deterministic test images for the benchmarks, and a small PNG encoder call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace scbench {

// Samples of an image, row after row, in PNG sample order (R, G, B[, A]);
// 16-bit samples as host-endian 16-bit values stored in two bytes each.
struct TImage {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint8_t ColorType = 6;  // 2 or 6
  std::uint8_t BitDepth = 8;   // 8 or 16
  std::vector<std::uint8_t> Samples;
};

// A photograph stand-in: smooth colour gradients with fine noise on top, so
// that it compresses about as badly as a photograph does; opaque but for a
// soft transparent vignette in the corners. The picture is a crop of one
// endless pattern, so every size has the same statistics per pixel.
TImage PhotoImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed = 1);
// The same pattern as 16-bit RGB (colour type 2), with noise in the low bytes.
TImage Photo16Image(std::uint32_t width, std::uint32_t height, std::uint64_t seed = 1);
// A sprite sheet: 64 x 64 cells of flat-coloured figures with outlines on a
// transparent ground; many cells are empty.
TImage PixelArtImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed = 1);

// Writes the image as a PNG file (default compression, adaptive filters).
void WritePng(const std::filesystem::path& path, const TImage& image, bool interlaced = false);

}  // namespace scbench
