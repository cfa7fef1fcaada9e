// Colours of the sprite pixel items, back in 8-bit red, green and blue, as
// SMSQ/E shows them.
#pragma once

#include <cstdint>

#include "sprite/colours.h"

namespace sprconv {

// A mode 16 byte read back: the colour the system shows, moved to the nearest
// colour (by squared distance, the first cell of Mode16Table in index order
// on a tie) that the encoder turns into the same byte again, so that a sprite
// read back and converted again is the same sprite. Black ($00) and white
// ($FF) read as themselves.
TRgb Mode16Colour(std::uint8_t value);

// A mode 32 item read back: the colour the system shows (every value has a
// colour of its own).
TRgb Mode32Colour(std::uint8_t first, std::uint8_t second);

}  // namespace sprconv
