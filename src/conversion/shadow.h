// The soft drop shadow blended into the fully transparent pixels of an alpha mask.
#pragma once

#include <cstdint>
#include <span>

#include "sprite/sprite_types.h"

namespace sprconv {

// mask holds Height rows of Width alpha bytes (the sprite already enlarged by
// 4 columns and 3 rows). Every pixel whose alpha is 0 takes the blurred alpha
// of the 3 x 3 block centred 3 columns left and 2 rows up of it.
void AddShadow(std::span<std::uint8_t> mask, TSpriteLayout layout);

}  // namespace sprconv
