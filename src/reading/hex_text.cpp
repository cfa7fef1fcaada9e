/*
 * Turns numbers and bytes into upper-case hexadecimal text. One digit builder serves all three
 * functions, which add the prefix and set the least number of digits; longer values are not cut.
 */
#include "reading/hex_text.h"

namespace sprconv {
namespace {

std::string Digits(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The test comes last so that 0 still gives one digit.
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(text.size()) < digits)
    text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

}  // namespace

std::string HexOffset(std::uint64_t value) {
  return "0x" + Digits(value, 1);
}

std::string HexValue(std::uint64_t value, int digits) {
  return "$" + Digits(value, digits);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += HexValue(b, 2);
  }
  return text;
}

}  // namespace sprconv
