// Colours of the sprite pixel items, back in 8-bit red, green and blue, as
// SMSQ/E shows them.
#pragma once

#include <cstdint>

namespace sprconv {

struct TRgb {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

// The colour SMSQ/E shows for a mode 16 (Aurora) byte g2 r2 b2 g1 r1 b1 g0 x:
// red is the level (bit 6, bit 3, bit 0), green (bit 7, bit 4, bit 1), blue
// (bit 5, bit 2, bit 0), each level v of 0 to 7 shown as v * 255 / 7,
// rounded.
TRgb Mode16SystemColour(std::uint8_t value);

// A mode 16 byte read back: the colour the system shows, moved to the nearest
// colour (by squared distance, the first cell of Mode16Table in index order
// on a tie) that the encoder turns into the same byte again, so that a sprite
// read back and converted again is the same sprite. Black ($00) and white
// ($FF) read as themselves.
TRgb Mode16Colour(std::uint8_t value);

// A mode 32 item: the 16-bit value R5 << 11 | G6 << 5 | B5 stored low byte
// first, each field widened to 8 bits by repeating its top bits.
TRgb Mode32Colour(std::uint8_t first, std::uint8_t second);

}  // namespace sprconv
