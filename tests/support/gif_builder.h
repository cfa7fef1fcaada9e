// Builds GIF files for tests with giflib's encoder: a screen, a global colour
// table, and frames of their own size and place, each with its delay,
// disposal method and transparent index.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"

namespace sctest {

struct TGifFrame {
  std::int32_t Left = 0, Top = 0, Width = 1, Height = 1;
  std::vector<std::uint8_t> Indices{};  // Width x Height, rows top to bottom
  std::int32_t Delay = 0;               // hundredths of a second
  int Disposal = 0;                     // 0 none, 1 keep, 2 background, 3 previous
  int Transparent = -1;                 // the transparent index, -1 for none
  bool Interlaced = false;              // rows stored in the four passes
};

struct TGifRecipe {
  std::int32_t Width = 1, Height = 1;
  TBytes Palette{};  // R,G,B per entry; a power of two entries
  std::vector<TGifFrame> Frames{};
};

// The GIF file of the recipe (GIF89a).
TBytes BuildGif(const TGifRecipe& recipe);

}  // namespace sctest
