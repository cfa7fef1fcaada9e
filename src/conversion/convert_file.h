// One image file into one sprite file: the library's conversion of a file,
// the job of one input with no more than the conversion's options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "sprite/sprite_types.h"

namespace sprconv {

// What a conversion wrote.
struct TConvertResult {
  std::filesystem::path OutputPath;
  std::string SpriteName;
  TSpriteLayout Layout;    // the finished layout, after packing
  std::uint64_t FileSize;  // bytes written
};

// Loads fileName, converts it with options and writes the sprite file beside
// it (OutputPath). The file appears whole or not at all; every failure is an
// exception whose message says what went wrong. A PNG is decoded row by row
// straight into the sprite.
TConvertResult ConvertFile(const std::filesystem::path& fileName, const TConvertOptions& options);

// The file name without a final ".png" (or ".gif") in any letter case.
std::string BasePath(std::string_view fileName);
// Base path, "." or "_", then "spr" or "asm".
std::filesystem::path OutputPathFor(const std::filesystem::path& fileName,
                                    const TConvertOptions& options);
// The same as plain text, for batches of many files.
std::string OutputPathText(std::string_view fileName, const TConvertOptions& options);
// The options' SpriteName as typed, or else the last component of the base
// path, lower-cased (full Unicode lower-casing) and made a label
// (LabelNameFrom). For assembler output a typed name that is no valid label
// (IsValidLabelName) is refused with TConvertError: the assembler would read
// the rest of the line as something else.
std::string SpriteNameFor(const std::filesystem::path& fileName, const TConvertOptions& options);

}  // namespace sprconv
