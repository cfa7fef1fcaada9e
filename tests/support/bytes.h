// Bytes for tests: written as hex text, read back from it, put into a file
// at a place big-endian, joined and repeated, and compared with a message
// that shows where two of them part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sctest {

using TBytes = std::vector<std::uint8_t>;

// Hex dump of bytes ("02 20 00 20 ...") for failure messages.
std::string Hex(std::span<const std::uint8_t> bytes);
inline std::string Hex(const TBytes& bytes) {
  return Hex(std::span<const std::uint8_t>(bytes));
}
// Parses "02 20 00 ..." (blanks ignored) into bytes.
TBytes FromHex(const std::string& text);

// The index of the first byte where a and b differ (or the shorter length),
// -1 if they are equal.
std::int64_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// "first difference at byte N (sizes A and B): actual [...] expected [...]",
// or "equal", for failure messages: the bytes from there in hex, a text's
// characters with line feeds and tabs made visible.
std::string DescribeDifference(std::span<const std::uint8_t> actual,
                               std::span<const std::uint8_t> expected);
inline std::string DescribeDifference(const TBytes& actual, const TBytes& expected) {
  return DescribeDifference(std::span<const std::uint8_t>(actual),
                            std::span<const std::uint8_t>(expected));
}
std::string DescribeDifference(std::string_view actual, std::string_view expected);

// The value as 4 bytes, most significant first.
TBytes Be32(std::uint32_t value);
// Overwrites 2 or 4 bytes of bytes at `at`, most significant first.
void PutWord(TBytes& bytes, std::size_t at, std::uint16_t value);
void PutLong(TBytes& bytes, std::size_t at, std::uint32_t value);

// The parts one after another.
TBytes Concat(std::initializer_list<TBytes> parts);
// The unit times times over (as bytes, or as hex text).
TBytes Repeat(const TBytes& unit, std::size_t times);
TBytes Repeat(const std::string& hexUnit, std::size_t times);

}  // namespace sctest
