/*
 * Compares a layout's width, height and origin with the signed 16-bit range and returns a message
 * for each value outside it, quoting the number its header word then stands for.
 */
#include "conversion/sprite_warnings.h"

#include <cstdint>
#include <string>

namespace sprconv {
namespace {

// What the header's signed 16-bit word makes of a value.
std::string AsWord(std::int32_t value) {
  // The cast keeps the low 16 bits: 40000 becomes -25536 and 70000 becomes 4464.
  return std::to_string(static_cast<std::int16_t>(value));
}

}  // namespace

std::vector<std::string> SpriteWarnings(const TSpriteLayout& layout) {
  std::vector<std::string> warnings;
  // Sizes above 65535 are refused when the sprite is laid out.
  const auto checkSize = [&](const char* what, std::int32_t value) {
    // No lower bound is needed, as LayOutSprite throws for sizes of zero or less.
    if (value >= kSignedSpriteSide)
      warnings.push_back(std::string(what) + " " + std::to_string(value) +
                         " is above 32767: SMSQ/E reads sizes as signed words and takes it as " +
                         AsWord(value));
  };
  const auto checkOrigin = [&](const char* what, std::int32_t value) {
    // LayOutSprite passes a given origin on unchecked, so both ends are tested here.
    if (value < -32768 || value > 32767)
      warnings.push_back(std::string(what) + " " + std::to_string(value) +
                         " does not fit the 16-bit header word; only its low 16 bits are kept (" +
                         AsWord(value) + ")");
  };
  checkSize("width", layout.Width);
  checkSize("height", layout.Height);
  checkOrigin("origin x", layout.OriginX);
  checkOrigin("origin y", layout.OriginY);
  return warnings;
}

}  // namespace sprconv
