// One image file into one sprite file: the library's conversion of a file,
// the job of one input with no more than the conversion's options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sprite/sprite_types.h"

namespace sprconv {

// What a conversion wrote.
struct TConvertResult {
  std::filesystem::path OutputPath;
  std::string SpriteName;
  TSpriteLayout Layout;    // the finished layout, after packing
  std::uint64_t FileSize;  // bytes written
};

// Loads fileName (a PNG or a GIF, by what it holds), converts it with
// options and writes the sprite file beside it (OutputPath, OutputPathFor).
// The file appears whole or not at all; every failure is an exception whose
// message says what went wrong. A PNG is decoded row by row straight into
// the sprite.
TConvertResult ConvertFile(const std::filesystem::path& fileName, const TConvertOptions& options);

}  // namespace sprconv
