// Numbers and other values as users type them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sprconv {

// text as a whole number from low to high, or nothing.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high);

// A signed 32-bit integer: leading blanks, an optional sign, decimal digits
// or hexadecimal digits after "$", "0x" or "x", nothing after. Hexadecimal is
// a 32-bit pattern: $FFFFFFFF reads as -1.
std::optional<std::int32_t> ParseOriginText(std::string_view text);

// "WxH" (or "WXH"): two whole numbers from 1 to 65535.
struct TSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};
std::optional<TSize> ParseSize(std::string_view text);

// "RRGGBB", also with a leading "#", "$" or "0x": the colour as $RRGGBB.
std::optional<std::int32_t> ParseColour(std::string_view text);

// "4", "8", "4,8" or "8,4": which QL modes.
struct TQlModes {
  bool Mode4 = false;
  bool Mode8 = false;
};
std::optional<TQlModes> ParseQlModes(std::string_view text);

}  // namespace sprconv
