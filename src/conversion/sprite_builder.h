// The sprite builder: an image's rows into a finished sprite (layout,
// values, fill, shadow, packing) and the sprite into a file's bytes. It
// knows no decoder, no job and no file name: what it builds comes as rows
// of the image every decoder delivers.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/block_memory.h"
#include "conversion/pixel_values.h"
#include "image/rgba_image.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// A finished sprite: the layout and its two data blocks, each holding exactly
// PixelSize and MaskSize valid bytes.
struct TSprite {
  TSpriteLayout Layout;
  TBlock Pixels;
  TBlock Mask;
  // With a bitmask or no mask and a threshold of 1, the image's pixels that
  // show and those of them that are partly transparent, which such a
  // sprite shows fully opaque; nothing counted otherwise.
  TAlphaShare Alpha{};
};

// The layout of the sprite for an image of the given size, before its blocks
// are filled: size (enlarged for a shadow), mode, pads, strides, origin.
// Throws TConvertError("Image too large ...") when the width or height does
// not fit the header's 16-bit words or the blocks would not fit the file's
// 32-bit sizes, and std::invalid_argument for options that cannot be built
// (see BuildSprite).
TSpriteLayout LayOutSprite(std::int32_t imageWidth, std::int32_t imageHeight,
                           const TConvertOptions& options);

// Lays out, fills, shadows and packs the sprite of an image given as its
// rows (as it looks) and what else the conversion needs to know of it.
// Throws TConvertError for an image too large for a sprite, and
// std::invalid_argument for a shadow without an alpha mask or a colour mode
// other than 16, 32 and 64.
TSprite BuildSprite(TRowSource& rows, const TImageInfo& image, const TConvertOptions& options);

// The same for a whole image in memory.
TSprite BuildSprite(const TRgbaImage& image, const TConvertOptions& options);

// The same built while the image is decoded row by row (the stream before
// its Start): the whole decoded image is never held, which saves its
// memory and a pass over it. Options that cannot be built and images too
// large for a sprite are refused from the stream's size, before the image
// data is read; the stream's Finish ends it, so that a damaged end fails
// the sprite.
TSprite BuildSprite(TRowStream& stream, const TConvertOptions& options);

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
