// Deterministic test images for the benchmarks, and a small PNG encoder call.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace scbench {

// Samples of an image, row after row, in PNG sample order (R, G, B[, A]);
// 16-bit samples as host-endian 16-bit values stored in two bytes each.
struct TImage {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::uint8_t ColorType = 6;         // 2, 3 or 6
  std::uint8_t BitDepth = 8;          // 8 or 16
  std::vector<std::uint8_t> Samples;  // for colour type 3, one palette index a pixel
  std::vector<std::array<std::uint8_t, 4>> Palette{};  // colour type 3: R, G, B, A an entry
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

// The sprite sheet as a palette image (colour type 3): index 0 transparent
// (tRNS), the sheet's 16 colours after it.
TImage PalettePixelArtImage(std::uint32_t width, std::uint32_t height, std::uint64_t seed = 1);

// A GIF file: a screen, one global table of 256 colours and frames, each
// frame's rows made by a callback (so that a frame of a huge screen needs
// no more than a row).
struct TGifFrame {
  std::uint32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int Disposal = 1;      // 1 keep, 2 background, 3 previous
  int Transparent = -1;  // the transparent index, -1 for none
  int Delay = 2;         // hundredths of a second (2: one poll of 20 ms)
  std::function<void(std::uint32_t y, std::uint8_t* row)> Row;
};
struct TGif {
  std::uint32_t Width = 0, Height = 0;
  std::vector<TGifFrame> Frames;
};
// Writes the GIF (GIF89a); its colour table is a 6 x 6 x 6 cube and 40 greys.
void WriteGif(const std::filesystem::path& path, const TGif& gif);
// The index of the table's colour nearest R, G, B in the cube.
std::uint8_t GifIndexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// An animation of frames frames of size x size: a photograph panning, each
// frame the whole screen (kept), but every tenth a smaller rectangle with a
// transparent index that is restored afterwards and every 25th one cleared
// to the background afterwards.
TGif AnimationGif(std::uint32_t size, std::uint32_t frames);

// Writes the image as a PNG file (default compression, adaptive filters).
void WritePng(const std::filesystem::path& path, const TImage& image, bool interlaced = false);

}  // namespace scbench
