// One PNG file into one sprite file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversion/block_memory.h"
#include "conversion/pixel_values.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// A finished sprite: the layout and its two data blocks, each holding exactly
// PixelSize and MaskSize valid bytes.
struct TSprite {
  TSpriteLayout Layout;
  TBlock Pixels;
  TBlock Mask;
};

// What a conversion wrote.
struct TConvertResult {
  std::filesystem::path OutputPath;
  std::string SpriteName;
  TSpriteLayout Layout;    // the finished layout, after packing
  std::uint64_t FileSize;  // bytes written
};

// Loads fileName, converts it with options and writes the sprite file beside
// it (OutputPath). The file appears whole or not at all; every failure is an
// exception whose message says what went wrong. The file is decoded row by
// row (BuildSpriteFromFile).
TConvertResult ConvertFile(const std::filesystem::path& fileName, const TConvertOptions& options);

// The steps ConvertFile is made of, for front ends that route the output
// elsewhere (another folder, standard output, nowhere).

// The layout of the sprite for an image of the given size, before its blocks
// are filled: size (enlarged for a shadow), mode, pads, strides, origin.
// Throws TConvertError("Image too large ...") when the width or height does
// not fit the header's 16-bit words or the blocks would not fit the file's
// 32-bit sizes, and std::invalid_argument for options that cannot be built
// (see BuildSprite).
TSpriteLayout LayOutSprite(std::int32_t imageWidth, std::int32_t imageHeight,
                           const TConvertOptions& options);

// Lays out, fills, shadows and packs the sprite of a loaded image. Throws
// TConvertError for an image too large for a sprite, and
// std::invalid_argument for a shadow without an alpha mask or a colour mode
// other than 16, 32 and 64.
TSprite BuildSprite(const TPngImage& png, const TConvertOptions& options);

// The same for an image given as its rows (as it looks) and what else the
// conversion needs to know of it.
TSprite BuildSprite(TRowSource& rows, const TImageInfo& image, const TConvertOptions& options);

// The same sprite as loading fileName into a TPngImage (with the options'
// MaxPixels) and calling BuildSprite, built while the file is decoded row by
// row: the whole decoded image is never held (but for an interlaced one),
// which saves its memory and a pass over it. Throws what the load or
// BuildSprite would throw; options that cannot be built and images too
// large for a sprite are refused before the image data is read.
TSprite BuildSpriteFromFile(const std::filesystem::path& fileName, const TConvertOptions& options);
// The same from a reader whose header has been read, for callers that look at
// the image's size first (or read standard input).
TSprite BuildSpriteFromReader(TPngRowReader& reader, const TConvertOptions& options);

// The origin of two typed texts, for TConvertOptions: a text that does not
// parse (a blank one among them) centres its own coordinate (kCentreOrigin);
// the other is read as it stands.
struct TOrigin {
  std::int32_t X = kCentreOrigin;
  std::int32_t Y = kCentreOrigin;
};
TOrigin ParseOriginTexts(std::string_view xText, std::string_view yText);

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
// Writes the sprite as a binary file or as assembler source under name.
void WriteSprite(TStream& stream, const TSprite& sprite, const TConvertOptions& options,
                 std::string_view name);
// The same for a sprite that is not needed afterwards: the memory of its
// blocks goes back to the system piece by piece as it is written (where the
// file's pages can reuse it, which makes writing a large sprite much
// cheaper), and the sprite is left empty.
void WriteSprite(TStream& stream, TSprite&& sprite, const TConvertOptions& options,
                 std::string_view name);

}  // namespace sprconv
