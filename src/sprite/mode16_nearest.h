// The mode 16 byte for a colour: the byte SMSQ/E shows nearest to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sprite/colours.h"

namespace sprconv {

// Of the 256 colours of kMode16Colours, the byte whose colour is nearest to
// R, G, B by squared distance; among equally near bytes the one Mode16Table
// gives (each channel cut to 3 bits), if it is among them, else the lowest.
//
// Only a few bytes can be nearest to any colour of a small cell of the colour
// cube, so each cell of 8 x 8 x 8 colours keeps the list of those: one or two
// bytes in nine cells of ten, none more than eight. A colour costs a look-up
// and, mostly, two distances without a branch.
class TMode16Nearest {
 public:
  // The one set of lists, made on first use.
  static const TMode16Nearest& Get();

  std::uint8_t Byte(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    const std::uint32_t cell =
        cells_[std::size_t{r} >> kCellBits << (2 * kCellChannelBits) |
               std::size_t{g} >> kCellBits << kCellChannelBits | std::size_t{b} >> kCellBits];
    if (cell >> 16 != 0) return Search(r, g, b, cell >> 16);
    const auto first = static_cast<std::uint8_t>(cell);
    const auto second = static_cast<std::uint8_t>(cell >> 8);
    return Distance(r, g, b, second) < Distance(r, g, b, first) ? second : first;
  }

  TMode16Nearest(const TMode16Nearest&) = delete;
  TMode16Nearest& operator=(const TMode16Nearest&) = delete;

 private:
  static constexpr int kCellBits = 3;                     // a cell is 8 values wide
  static constexpr int kCellChannelBits = 8 - kCellBits;  // 32 cells a channel

  TMode16Nearest();

  static int Distance(int r, int g, int b, std::uint8_t value) {
    const TRgb& c = kMode16Colours[value];
    return (r - c.R) * (r - c.R) + (g - c.G) * (g - c.G) + (b - c.B) * (b - c.B);
  }

  // The first of the nearest of the candidates that start at pool_[at].
  std::uint8_t Search(int r, int g, int b, std::uint32_t at) const {
    const std::uint8_t* candidate = pool_.data() + at;
    const std::uint8_t count = *candidate++;
    std::uint8_t best = candidate[0];
    int least = Distance(r, g, b, best);
    for (std::uint8_t i = 1; i < count; ++i) {
      const int d = Distance(r, g, b, candidate[i]);
      if (d < least) {
        least = d;
        best = candidate[i];
      }
    }
    return best;
  }

  // By cell, red major, the cell's candidates in order: Mode16Table's byte
  // first when it is one of them, then ascending, so that the first of the
  // nearest is the byte. A cell of one or two keeps them in its low two
  // bytes (the one twice); a cell of more keeps in its high half where
  // pool_ holds their count and them.
  std::array<std::uint32_t, std::size_t{1} << (3 * kCellChannelBits)> cells_{};
  std::vector<std::uint8_t> pool_;
};

inline std::uint8_t NearestMode16Byte(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TMode16Nearest::Get().Byte(r, g, b);
}

}  // namespace sprconv
