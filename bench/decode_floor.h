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

}  // namespace scbench
