#include "text/hex.h"

#include <stdexcept>
#include <string_view>

namespace sprconv {
namespace {

constexpr char kDigitChars[] = "0123456789ABCDEF";

// prefix, then the digits of value, at least `digits` of them. Built in one
// buffer: GCC 12 warns (-Wrestrict) about joining a literal to a string.
std::string Digits(std::string_view prefix, std::uint64_t value, int digits) {
  // Filled from the right: at most 16 digits, or as many as asked for.
  constexpr int kRoom = 32;
  char text[kRoom];
  const int least = digits < 1 ? 1 : digits > kRoom ? kRoom : digits;
  int start = kRoom;
  do {
    text[--start] = kDigitChars[value & 15];
    value >>= 4;
  } while (value != 0);
  while (kRoom - start < least) text[--start] = '0';
  std::string out;
  out.reserve(prefix.size() + static_cast<std::size_t>(kRoom - start));
  out.append(prefix).append(text + start, text + kRoom);
  return out;
}

}  // namespace

std::string HexOffset(std::uint64_t value) {
  return Digits("0x", value, 1);
}

std::string HexValue(std::uint64_t value, int digits) {
  return Digits("$", value, digits);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += HexValue(b, 2);
  }
  return text;
}

std::string HexDigits(std::int32_t value, std::int32_t count) {
  if (count < 1 || count > 8) {
    throw std::invalid_argument("HexDigits: digit count " + std::to_string(count) +
                                " is not between 1 and 8");
  }
  // The low `count` digits of the value as 32 bits (two's complement).
  const std::uint64_t bits = static_cast<std::uint32_t>(value);
  return Digits("", bits & ((std::uint64_t{1} << (4 * count)) - 1), count);
}

}  // namespace sprconv
