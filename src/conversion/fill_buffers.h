// Encoding of the decoded image into pixel items and mask items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "conversion/block_memory.h"
#include "conversion/dither.h"
#include "conversion/pixel_values.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// Fills pixels and mask from the image's rows (imageHeight rows of imageWidth
// pixels, the values the encoders take: TPixelValues) as the layout
// describes, and sets PixelSize and MaskSize to the unpacked sizes. The
// image lies at the sprite's top left; sprite positions beyond it (the room a
// shadow adds) are fully transparent black. Every byte of the blocks'
// UnpackedPixelSize and UnpackedMaskSize is written, pads included. The
// buffers must hold that much (std::invalid_argument otherwise).
// With dither, in modes 16 and 32 each pixel's colour error (against the
// colour the system shows for its item) is spread to its neighbours as
// Floyd and Steinberg do, row by row in alternate directions; fully
// transparent pixels neither take nor pass error. Mode 64 is exact.
void FillBuffers(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
                 TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
                 std::int32_t imageHeight, bool dither = false);

// What FillBlocks does besides encoding.
struct TBlockOptions {
  bool Dither = false;  // as FillBuffers dithers
  bool Shadow = false;  // the drop shadow in the alpha mask (AddShadow)
  bool RLE = false;     // each block packed where that makes it shorter (CompressRLE)
};

// The same blocks as FillBuffers, AddShadow and CompressRLE make one after
// the other, made in one pass over the rows: each row is encoded, given its
// shadow and packed as it comes (TRLEWriter), so a block that packs is never
// held unpacked. Sets PixelSize and MaskSize, PixelsPacked and MaskPacked;
// pixels and mask hold exactly those bytes.
void FillBlocks(TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
                std::int32_t imageHeight, const TBlockOptions& options, TBlock& pixels,
                TBlock& mask);

// The rows of a sprite's blocks one at a time, as FillBuffers writes them:
// for a front end that looks at each row as it is made and needs no block.
class TRowEncoder {
 public:
  TRowEncoder(const TSpriteLayout& layout, std::int32_t imageWidth, bool dither = false);
  // Encodes the next image row (the values FillBuffers takes) into a pixel
  // row of layout.PixelStride bytes and a mask row of layout.MaskStride
  // bytes (nothing is written to it for a sprite without mask), pads and the
  // columns past the image included.
  void EncodeRow(const std::uint8_t* rgba, std::uint8_t* pixelRow, std::uint8_t* maskRow);

  using TEncode = void (*)(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
                           std::uint8_t* mask);
  using TDither = void (*)(TDitherer& ditherer, const std::uint8_t* rgba, std::int32_t count,
                           std::uint8_t* pixels, std::uint8_t* mask);

 private:
  TEncode encode_;
  TDither dither_ = nullptr;
  std::optional<TDitherer> ditherer_;
  std::int32_t columns_;
  std::size_t pixelEnd_, pixelStride_, maskEnd_, maskStride_;
};

}  // namespace sprconv
