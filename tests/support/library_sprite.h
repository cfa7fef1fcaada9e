// Images and sprite files made with the product's own libraries: the image a
// test converts, and what the conversion library makes of it, for tests that
// compare a result with it byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"
#include "conversion/frames.h"
#include "conversion/sprite_builder.h"
#include "png/png_image.h"

namespace sctest {

// The image of width x height 8-bit RGBA pixels (4 bytes a pixel, row after
// row), loaded from a PNG file of them.
sprconv::TPngImage ImageOf(std::uint32_t width, std::uint32_t height, const TBytes& rgba);

// The binary file of the sprite.
TBytes FileOf(const sprconv::TSprite& sprite);

// The sprite file of the loaded image with the options: BuildSprite on the
// whole image, then WriteSprite with the name (which only assembler source
// shows).
TBytes SpriteFile(const sprconv::TPngImage& image, const sprconv::TConvertOptions& options,
                  const std::string& name = "");

// The sprite of the PNG file with the options, built while the file is
// decoded row by row (what ConvertFile writes for it).
sprconv::TSprite BuildSpriteFromFile(const std::filesystem::path& path,
                                     const sprconv::TConvertOptions& options);

// The sprites of every frame of an image in file order (CutFrames, then
// BuildFrameSprites for each), all of them at once; the job builds and
// writes them one frame at a time.
std::vector<sprconv::TNamedSprite> BuildMembers(const sprconv::TRgbaImage& image,
                                                const sprconv::TJobOptions& options,
                                                const std::string& baseName);

// The same for the PNG file's bytes.
TBytes LibrarySprite(const TBytes& png, const sprconv::TConvertOptions& options,
                     const std::string& name = "");

}  // namespace sctest
