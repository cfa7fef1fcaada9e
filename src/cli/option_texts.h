// Reading the texts of command-line options.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sccli {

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

}  // namespace sccli
