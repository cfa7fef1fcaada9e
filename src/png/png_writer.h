// Writing 8-bit RGBA images as PNG files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sprconv {

// Encodes width x height pixels of 8-bit R, G, B, A (rows top to bottom,
// width * 4 bytes a row, no gap between rows) as a complete PNG file of colour
// type 6, bit depth 8, not interlaced, with no chunks but IHDR, IDAT and IEND.
// Throws std::invalid_argument when the size is 0 or rgba does not hold
// exactly width * height * 4 bytes, and TPngError when the encoder fails.
std::vector<std::uint8_t> EncodeRgbaPng(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba);

}  // namespace sprconv
