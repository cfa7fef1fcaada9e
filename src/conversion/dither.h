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
  explicit TDitherer(std::int32_t width)
      : width_(width), below_(static_cast<std::size_t>(width) * 3) {}
  // For Apply: shown gives the colour measured against.
  TDitherer(TShownColour shown, std::int32_t width) : TDitherer(width) { shown_ = shown; }

  // The next row (width pixels of R, G, B, A): hands each pixel that is not
  // fully transparent, in the row's order, to quantise(x, r, g, b) with its
  // colour moved by the error that reached it; quantise returns the colour
  // shown for it, whose difference from r, g, b is the pixel's error.
  template <typename TQuantise>
  void Diffuse(const std::uint8_t* rgba, TQuantise&& quantise) {
    if (rowIndex_++ % 2 == 0)
      Run<1>(rgba, quantise);
    else
      Run<-1>(rgba, quantise);
  }

  // The next row with every colour moved by the error that reached it
  // (measured against the colour given at construction); valid until the
  // next call.
  const std::uint8_t* Apply(const std::uint8_t* rgba) {
    row_.assign(rgba, rgba + static_cast<std::size_t>(width_) * 4);
    Diffuse(rgba, [this](std::int32_t x, int r, int g, int b) {
      std::uint8_t* p = row_.data() + static_cast<std::size_t>(x) * 4;
      p[0] = static_cast<std::uint8_t>(r);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(b);
      return shown_(r, g, b);
    });
    return row_.data();
  }

 private:
  // Sixteenths to a whole value, rounded half away from zero: (s + 8) / 16
  // rounded down for s >= 0, and for s < 0 the same as (s + 7) / 16 rounded
  // down. Without a branch (the sign of an error is as good as random), and
  // short: each pixel waits for the error of the one before.
  static int Rounded(int sixteenths) {
    const int sign = sixteenths < 0 ? -1 : 0;
    const int whole = (((sixteenths ^ sign) - sign) + 8) >> 4;
    return (whole ^ sign) - sign;
  }

  // One row in the direction Step. below_ holds, for each column, the error
  // the row above passed down to it; as the row goes on, each column's entry
  // is replaced by what this row passes down to the next, once the pixel
  // after it (the last to add to it) is done. The errors still to be added
  // to the column behind and to this one, and the one ahead in the row, wait
  // in registers.
  template <int Step, typename TQuantise>
  void Run(const std::uint8_t* rgba, TQuantise& quantise) {
    const std::int32_t first = Step > 0 ? 0 : width_ - 1;
    int* below = below_.data();
    int ahead[3] = {0, 0, 0};   // 7/16 of the last pixel's error, for this pixel
    int behind[3] = {0, 0, 0};  // for the next row: the column behind this one
    int here[3] = {0, 0, 0};    // for the next row: this column, before this pixel adds
    for (std::int32_t k = 0, x = first; k < width_; ++k, x += Step) {
      const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
      int* cell = below + static_cast<std::size_t>(x) * 3;
      int e[3] = {0, 0, 0};
      if (p[3] != 0) {
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(p[c] + Rounded(cell[c] + ahead[c]), 0, 255);
        const TRgb shown = quantise(x, v[0], v[1], v[2]);
        e[0] = v[0] - shown.R;
        e[1] = v[1] - shown.G;
        e[2] = v[2] - shown.B;
      }
      // The column behind is complete with 3/16 of this error.
      if (k > 0) {
        int* done = cell - Step * 3;
        for (int c = 0; c < 3; ++c) done[c] = behind[c] + 3 * e[c];
      }
      for (int c = 0; c < 3; ++c) {
        behind[c] = here[c] + 5 * e[c];
        here[c] = e[c];
        ahead[c] = 7 * e[c];
      }
    }
    if (width_ > 0) {
      int* last = below + static_cast<std::size_t>(first + (width_ - 1) * Step) * 3;
      for (int c = 0; c < 3; ++c) last[c] = behind[c];
    }
  }

  TShownColour shown_ = nullptr;
  std::int32_t width_;
  std::int32_t rowIndex_ = 0;
  std::vector<int> below_;
  std::vector<std::uint8_t> row_;
};

}  // namespace sprconv
