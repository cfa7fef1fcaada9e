// Colours of the sprite pixel items, back in 8-bit red, green and blue, as
// SMSQ/E shows them.
#pragma once

#include <cstdint>

#include "sprite/colours.h"

namespace sprconv {

// A mode 16 byte read back: exactly the colour the system shows. The encoder
// gives that colour its own byte again (it is the byte's nearest colour), so
// a sprite read back and converted again is the same sprite.
TRgb Mode16Colour(std::uint8_t value);

// A mode 32 item read back: the colour the system shows (every value has a
// colour of its own).
TRgb Mode32Colour(std::uint8_t first, std::uint8_t second);

}  // namespace sprconv
