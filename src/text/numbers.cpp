/*
 * Reads values a user typed, and answers nothing rather than a partial value when a text does not
 * fit as a whole. WholeNumber does the plain decimal work with a range check, and ParseSize calls
 * it once for each side. ParseColour and ParseQlModes check the form of the text themselves, while
 * ParseOriginText walks it character by character because it takes signs and two bases. The
 * functions share no state.
 */
#include "text/numbers.h"

#include <charconv>
#include <climits>

namespace sprconv {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller checks c with IsHexDigit first; another character would fall through to the last line
// and give a wrong number.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

std::optional<TSize> ParseSize(std::string_view text) {
  // The first x splits the text, so 10x20x30 leaves 20x30 as the height, which WholeNumber
  // refuses.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = WholeNumber(text.substr(0, x), 1, 65535);
  const auto h = WholeNumber(text.substr(x + 1), 1, 65535);
  if (!w || !h) return std::nullopt;
  return TSize{static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)};
}

std::optional<std::int32_t> ParseColour(std::string_view text) {
  if (text.starts_with("#") || text.starts_with("$"))
    text.remove_prefix(1);
  else if (text.starts_with("0x") || text.starts_with("0X"))
    text.remove_prefix(2);
  // Checking the digits first matters because from_chars reads into a signed number and would take
  // -12345, also six characters, as negative.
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
    // A mode already set does not match again, so 4,4 is refused.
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

std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseOriginText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;  // no digits
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (hex) {
      if (!IsHexDigit(c)) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(HexValue(c));
      // Hexadecimal is a 32-bit pattern: $FFFFFFFF reads as -1.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    } else {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // One more than INT32_MAX may pass here, since -2147483648 needs it; the check after the
      // loop refuses it without a minus. Testing at each digit also keeps value from overflowing.
      if (value > std::uint64_t{INT32_MAX} + 1) return std::nullopt;
    }
  }
  if (hex) {
    const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // The sign applies to the pattern, so -$FFFFFFFF gives 1. Subtracting as unsigned avoids
    // signed overflow for $80000000, which stays the lowest value.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  if (value > std::uint64_t{INT32_MAX}) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace sprconv
