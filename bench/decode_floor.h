// The floor every conversion is measured against: decoding a PNG file with
// libspng into 8-bit RGBA and nothing else.
#pragma once

#include <cstdint>
#include <filesystem>

namespace scbench {

// Decodes the file with the settings the converter uses (checksums checked,
// the chunks after the image read too) into 8-bit RGBA rows, one row buffer
// reused for every row (an interlaced image is decoded whole), and returns the
// number of pixels. Throws std::runtime_error when the file cannot be decoded.
std::uint64_t DecodeFile(const std::filesystem::path& path);

// The floor of a GIF: giflib reading the file its own way (DGifOpenFileName)
// and decoding each frame row by row, each composited onto one RGBA screen
// as a viewer shows it (transparent index, disposal to background or to the
// previous screen, whose rectangle is saved). Returns the pixels of all
// frames shown. Throws std::runtime_error when the file cannot be decoded.
std::uint64_t DecodeGifFile(const std::filesystem::path& path);

}  // namespace scbench
