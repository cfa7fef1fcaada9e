// Colours of the sprite pixel items, back in 8-bit red, green and blue.
#pragma once

#include <cstdint>

namespace sprconv {

struct TRgb {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

// A mode 16 byte. Mode16Table maps each of the 512 cells of the 3-3-3 colour
// cube to a byte, up to five cells to the same byte. The colour returned is
// the centre (c * 32 + 16 in each channel, c the cell index 0..7) of the cell
// nearest to the mean of all cells of that byte (the first in table order on a
// tie), so encoding it through Mode16Table gives the same byte back. A byte
// that no cell maps to (the current table reaches every byte) would be read by
// the bit layout of the byte: green from bits 7, 4, 1, blue from bits 6, 3, 0
// and red from bits 5, 2, 0, each 3-bit level to the centre of its cell.
TRgb Mode16Colour(std::uint8_t value);

// A mode 32 item: the 16-bit value stored low byte first, blue in bits 15-11,
// green in 10-5 and red in 4-0, each widened to 8 bits by repeating its high
// bits.
TRgb Mode32Colour(std::uint8_t first, std::uint8_t second);

}  // namespace sprconv
