// Floyd-Steinberg error diffusion against the colours a screen can show.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sprite/colours.h"

namespace sprconv {

// The colour a screen shows for the item a colour is encoded as.
using TShownColour = TRgb (*)(int r, int g, int b);

// Rows alternately left to right and right to left (serpentine), 7/16 of a
// pixel's error to the next pixel in the row, 3/16, 5/16 and 1/16 to the
// three below. Errors are kept in sixteenths. Fully transparent pixels
// (alpha 0) take no error and pass none.
class TDitherer {
 public:
  TDitherer(TShownColour shown, std::int32_t width)
      : shown_(shown),
        width_(width),
        row_(static_cast<std::size_t>(width) * 4),
        current_(static_cast<std::size_t>(width + 2) * 3),
        next_(current_.size()) {}

  // The next row (width pixels of R, G, B, A) with every colour moved by the
  // error that reached it; valid until the next call.
  const std::uint8_t* Apply(const std::uint8_t* rgba) {
    std::memcpy(row_.data(), rgba, row_.size());
    std::fill(next_.begin(), next_.end(), 0);
    const bool forward = rowIndex_++ % 2 == 0;
    const std::int32_t step = forward ? 1 : -1;
    for (std::int32_t k = 0; k < width_; ++k) {
      const std::int32_t x = forward ? k : width_ - 1 - k;
      std::uint8_t* p = row_.data() + static_cast<std::size_t>(x) * 4;
      if (p[3] == 0) continue;
      int v[3];
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(p[c] + Rounded(current_[Index(x, c)]), 0, 255);
      const TRgb shown = shown_(v[0], v[1], v[2]);
      const int e[3] = {v[0] - shown.R, v[1] - shown.G, v[2] - shown.B};
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<std::uint8_t>(v[c]);
        current_[Index(x + step, c)] += 7 * e[c];
        next_[Index(x - step, c)] += 3 * e[c];
        next_[Index(x, c)] += 5 * e[c];
        next_[Index(x + step, c)] += e[c];
      }
    }
    std::swap(current_, next_);
    return row_.data();
  }

 private:
  // Columns -1 and width are room for error that falls off the row.
  static std::size_t Index(std::int32_t x, int c) {
    return static_cast<std::size_t>(x + 1) * 3 + static_cast<std::size_t>(c);
  }
  // Sixteenths to a whole value, rounded half away from zero.
  static int Rounded(int sixteenths) {
    return sixteenths >= 0 ? (sixteenths + 8) / 16 : -((-sixteenths + 8) / 16);
  }

  TShownColour shown_;
  std::int32_t width_;
  std::int32_t rowIndex_ = 0;
  std::vector<std::uint8_t> row_;
  std::vector<int> current_;
  std::vector<int> next_;
};

}  // namespace sprconv
