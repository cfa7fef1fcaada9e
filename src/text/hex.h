// Hexadecimal numbers: for messages ("0x1A2B", "$0210") and for assembler
// source ("FFFE").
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

// The last count hexadecimal digits (1 to 8) of the 32-bit pattern of value,
// upper case, with leading zeros: HexDigits(-2, 4) is "FFFE".
std::string HexDigits(std::int32_t value, std::int32_t count);

}  // namespace sprconv
