/*
 * Passes pixel bytes straight on to the system colour functions of each mode.
 */
#include "reading/sprite_colours.h"

namespace sprconv {

TRgb Mode16Colour(std::uint8_t value) {
  return Mode16SystemColour(value);
}

TRgb Mode32Colour(std::uint8_t first, std::uint8_t second) {
  return Mode32SystemColour(first, second);
}

}  // namespace sprconv
