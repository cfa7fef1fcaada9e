// Hexadecimal numbers for the messages of the sprite reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sprconv {

// A file offset or pointer value: "0x1A2B".
std::string HexOffset(std::uint64_t value);
// A value with a "$" and at least digits digits: HexValue(0x210, 4) is "$0210".
std::string HexValue(std::uint64_t value, int digits);
// Bytes as "$52 $4C $45".
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace sprconv
