/*
 * Turns the texts of options into checked values. Each parser takes a text as a whole or returns
 * nullopt, so a caller never gets a half-read value. Sizes pass through Whole, which holds the
 * range check; colours and mode lists are checked here piece by piece.
 */
#include "cli/option_texts.h"

#include <charconv>

namespace sccli {
namespace {

// from_chars stops at the first character that is no digit, so the end is compared too: "16a"
// fails, as do an overflow and a leading "+" or space.
std::optional<std::int32_t> Whole(std::string_view text, std::int32_t low, std::int32_t high) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<TSize> ParseSize(std::string_view text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = Whole(text.substr(0, x), 1, 65535);
  // "16x16x2" splits at the first x and leaves "16x2" here, which Whole refuses.
  const auto h = Whole(text.substr(x + 1), 1, 65535);
  if (!w || !h) return std::nullopt;
  return TSize{*w, *h};
}

std::optional<std::int32_t> ParseColour(std::string_view text) {
  if (text.starts_with("#") || text.starts_with("$"))
    text.remove_prefix(1);
  else if (text.starts_with("0x") || text.starts_with("0X"))
    text.remove_prefix(2);
  // Checked before from_chars, which would take the six characters "-12345" as a negative number.
  if (text.size() != 6 ||
      text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
    return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<TQlModes> ParseQlModes(std::string_view text) {
  TQlModes modes;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view mode = text.substr(0, comma);
    // A mode named twice ("4,4") matches neither branch and is refused.
    if (mode == "4" && !modes.Mode4)
      modes.Mode4 = true;
    else if (mode == "8" && !modes.Mode8)
      modes.Mode8 = true;
    else
      return std::nullopt;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return std::nullopt;  // a trailing comma
  }
  if (!modes.Mode4 && !modes.Mode8) return std::nullopt;
  return modes;
}

}  // namespace sccli
