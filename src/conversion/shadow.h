// The soft drop shadow blended into the fully transparent pixels of an alpha mask.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sprite/sprite_types.h"

namespace sprconv {

// mask holds Height rows of Width alpha bytes (the sprite already enlarged by
// 4 columns and 3 rows). Every pixel whose alpha is 0 takes the blurred alpha
// of the 3 x 3 block centred 3 columns left and 2 rows up of it.
void AddShadow(std::span<std::uint8_t> mask, TSpriteLayout layout);

// The same for one row of width alpha bytes, row y of such a mask, given the
// rows y - 3, y - 2 and y - 1 as they were before any shadow was added to
// them (above; nullptr for a row above the sprite). Rows 0 and 1 take no
// shadow: blocks are centred on the sprite's own rows.
void AddShadowRow(std::uint8_t* row, const std::array<const std::uint8_t*, 3>& above,
                  std::int32_t width);

}  // namespace sprconv
