/*
 * Turns bytes into hex text and back, builds byte sequences, and words the message for two
 * sequences that differ. Both forms of DescribeDifference find the first position where the inputs
 * part, cut a window out of each side there, and pass the two windows to Describe for the common
 * layout. The building functions return new vectors, while PutWord and PutLong change the one they
 * are given.
 */
#include "bytes.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace sctest {
namespace {

std::string Describe(std::int64_t at, std::size_t actualSize, std::size_t expectedSize,
                     const std::string& actual, const std::string& expected) {
  // Appended piece by piece: GCC 12 reports a false -Wrestrict at -O2 for
  // "literal" + std::string temporaries.
  std::string text = "first difference at byte ";
  text += std::to_string(at);
  text += " (sizes ";
  text += std::to_string(actualSize);
  text += " and ";
  text += std::to_string(expectedSize);
  text += ")\n  actual:   ";
  text += actual;
  text += "\n  expected: ";
  text += expected;
  return text;
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits and the closing zero take three of the four bytes in buf.
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += buf;
  }
  return text;
}

TBytes FromHex(const std::string& text) {
  TBytes bytes;
  // Tokens are split at white space alone, so "02 20" gives two bytes, but "0220" is one number
  // whose low byte, 20, is kept. A token that does not start as a hex number makes std::stoul
  // throw.
  std::istringstream in(text);
  std::string token;
  while (in >> token) bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
  return bytes;
}

std::int64_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<std::int64_t>(i);
  // Where one input is the start of the other, as 02 20 is of 02 20 00, the result is 2, an index
  // that exists in the longer one only.
  return a.size() == b.size() ? -1 : static_cast<std::int64_t>(n);
}

std::string DescribeDifference(std::span<const std::uint8_t> actual,
                               std::span<const std::uint8_t> expected) {
  const std::int64_t at = FirstDifference(actual, expected);
  if (at < 0) return "equal";
  // The 16 bytes from the difference on.
  const auto from = static_cast<std::size_t>(at);
  const auto shown = [from](std::span<const std::uint8_t> b) {
    // An input that ends at the difference has start equal to its size, so its brackets stay
    // empty.
    const std::size_t start = std::min(from, b.size());
    std::string text = "[";
    text += Hex(b.subspan(start, std::min<std::size_t>(16, b.size() - start)));
    text += ']';
    return text;
  };
  return Describe(at, actual.size(), expected.size(), shown(actual), shown(expected));
}

std::string DescribeDifference(std::string_view actual, std::string_view expected) {
  // Given both ends, std::mismatch stops at the end of the shorter text, so the texts are equal
  // only if both iterators reached their ends.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return "equal";
  // 80 characters around the difference, line feeds and tabs made visible.
  const auto at = static_cast<std::size_t>(a - actual.begin());
  const auto shown = [at](std::string_view text) {
    // A difference at 100 shows characters 60 to 139; one at 10 shows 0 to 79.
    const std::size_t from = at < 40 ? 0 : at - 40;
    std::string visible = "...";
    for (const char c : text.substr(std::min(from, text.size()), 80))
      visible += c == '\n'   ? std::string("\\n")
                 : c == '\t' ? std::string("\\t")
                             : std::string(1, c);
    return visible;
  };
  return Describe(static_cast<std::int64_t>(at), actual.size(), expected.size(), shown(actual),
                  shown(expected));
}

TBytes Be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

void PutWord(TBytes& bytes, std::size_t at, std::uint16_t value) {
  // at() throws std::out_of_range past the end, so the vector is never grown here.
  bytes.at(at) = static_cast<std::uint8_t>(value >> 8);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value);
}

void PutLong(TBytes& bytes, std::size_t at, std::uint32_t value) {
  // The high half goes first: 0x11223344 becomes 11 22 at the place and 33 44 two bytes on.
  PutWord(bytes, at, static_cast<std::uint16_t>(value >> 16));
  PutWord(bytes, at + 2, static_cast<std::uint16_t>(value));
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  std::size_t size = 0;
  for (const TBytes& p : parts) size += p.size();
  TBytes out;
  out.reserve(size);
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes Repeat(const TBytes& unit, std::size_t times) {
  TBytes out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TBytes Repeat(const std::string& hexUnit, std::size_t times) {
  return Repeat(FromHex(hexUnit), times);
}

}  // namespace sctest
