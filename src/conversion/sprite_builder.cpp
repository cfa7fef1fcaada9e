#include "conversion/sprite_builder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/block_memory.h"
#include "conversion/convert_error.h"
#include "conversion/fill_buffers.h"
#include "conversion/pixel_values.h"
#include "output/assembly_sprite.h"
#include "output/binary_sprite.h"

namespace sprconv {
namespace {

[[noreturn]] void TooLarge(std::int64_t width, std::int64_t height, const char* what) {
  throw TConvertError("Image too large: a sprite of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels would need more " + what +
                      " than a sprite file can hold");
}

// Fills the blocks of a laid-out sprite from the image's rows, with the
// shadow, and packs them, in one pass (FillBlocks).
TSprite BuildFromRows(const TSpriteLayout& layout, const TImageInfo& image, TRowSource& rows,
                      const TConvertOptions& options) {
  TSprite sprite;
  TSpriteLayout& l = sprite.Layout;
  l = layout;
  // Only where the options leave partly transparent pixels fully opaque
  // and no threshold was chosen for them.
  const bool count = options.MaskMode != mmAlpha && options.AlphaThreshold <= 1;
  TPixelValues values(rows, image, TransparencyOf(options), count ? &sprite.Alpha : nullptr);
  FillBlocks(l, values, image.Width, image.Height, {options.Dither, options.Shadow, options.RLE},
             sprite.Pixels, sprite.Mask);
  l.Flags = TraitsOf(l.MaskMode).Flag;
  if (l.PixelsPacked) l.Flags |= sfPixelsRLE;
  if (l.MaskPacked) l.Flags |= sfMaskRLE;
  return sprite;
}

// Passes writes on in pieces that end on 2 MiB boundaries and, after each
// piece that lies inside a large block of the sprite, releases the piece's
// pages (ReleasePages).
class TReleasingStream final : public TStream {
 public:
  TReleasingStream(TStream& out, const TSprite& sprite) : out_(out) {
    for (const TBlock* block : {&sprite.Pixels, &sprite.Mask})
      if (block->size() >= kLargeBlock) blocks_.emplace_back(block->data(), block->size());
  }
  using TStream::Write;
  void Write(const void* data, std::size_t size) override {
    constexpr std::uintptr_t kPiece = std::uintptr_t{2} << 20;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      const std::size_t k = std::min<std::size_t>(size, ((at + kPiece) & ~(kPiece - 1)) - at);
      out_.Write(p, k);
      for (const std::span<const std::uint8_t> block : blocks_) {
        const auto first = reinterpret_cast<std::uintptr_t>(block.data());
        if (at >= first && at + k <= first + block.size()) ReleasePages(p, k);
      }
      p += k;
      size -= k;
    }
  }

 private:
  TStream& out_;
  std::vector<std::span<const std::uint8_t>> blocks_;
};

}  // namespace

TSpriteLayout LayOutSprite(std::int32_t imageWidth, std::int32_t imageHeight,
                           const TConvertOptions& options) {
  if (!IsHighColour(options.ColourMode))
    throw std::invalid_argument("a sprite is made in a high-colour mode, not " +
                                std::string(TraitsOf(options.ColourMode).Name));
  // The shadow is blended into an alpha mask; a bitmask or no mask has none.
  if (options.Shadow && options.MaskMode != mmAlpha)
    throw std::invalid_argument("a drop shadow needs the alpha mask");
  if (imageWidth <= 0 || imageHeight <= 0) throw std::invalid_argument("no image loaded");

  // Sizes are worked out in 64 bits and must fit the file's 32-bit fields.
  const std::int64_t width = std::int64_t{imageWidth} + (options.Shadow ? 4 : 0);
  const std::int64_t height = std::int64_t{imageHeight} + (options.Shadow ? 3 : 0);
  const std::int64_t bpp = TraitsOf(options.ColourMode).ItemSize;
  const std::int64_t pixelStride = PatternRowBytes(options.ColourMode, width);
  const std::int64_t pixelSize = pixelStride * height;
  const TMaskTraits& mask = TraitsOf(options.MaskMode);
  const std::int64_t maskItems =
      width * MaskItemSize(options.MaskMode, static_cast<std::int32_t>(bpp));
  const std::int64_t maskStride = mask.PaddedRows ? PaddedRowBytes(maskItems) : maskItems;
  const std::int64_t maskSize = maskStride * height;
  // The header holds width and height in 16-bit words.
  if (width > kMaxSpriteSide || height > kMaxSpriteSide)
    throw TConvertError("Image too large: a sprite of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels does not fit the sprite header, which " +
                        "holds widths and heights up to " + std::to_string(kMaxSpriteSide));
  // The mask pointer holds PixelSize + 8; the whole file must stay addressable.
  if (pixelSize + 8 > INT32_MAX) TooLarge(width, height, "pixel data");
  if (maskSize > INT32_MAX || kSpriteHeaderSize + pixelSize + maskSize > INT32_MAX)
    TooLarge(width, height, "mask data");

  TSpriteLayout l;
  l.Width = static_cast<std::int32_t>(width);
  l.Height = static_cast<std::int32_t>(height);
  l.Mode = options.ColourMode;
  l.FormatWord = TraitsOf(l.Mode).FormatWord;
  l.BytesPerPixel = static_cast<std::int32_t>(bpp);
  l.PixelStride = static_cast<std::int32_t>(pixelStride);
  l.PixelPad = static_cast<std::int32_t>(pixelStride - width * bpp);
  l.MaskMode = options.MaskMode;
  l.MaskPad = static_cast<std::int32_t>(maskStride - maskItems);
  l.MaskStride = static_cast<std::int32_t>(maskStride);
  l.UnpackedPixelSize = static_cast<std::int32_t>(pixelSize);
  l.UnpackedMaskSize = static_cast<std::int32_t>(maskSize);
  // Only kCentreOrigin means the centre, which is that of the image, not of
  // the sprite the shadow enlarges.
  l.OriginX = options.OriginX == kCentreOrigin ? imageWidth / 2 : options.OriginX;
  l.OriginY = options.OriginY == kCentreOrigin ? imageHeight / 2 : options.OriginY;
  return l;
}

TSprite BuildSprite(TRowSource& rows, const TImageInfo& image, const TConvertOptions& options) {
  const TSpriteLayout layout = LayOutSprite(image.Width, image.Height, options);
  return BuildFromRows(layout, image, rows, options);
}

TSprite BuildSprite(const TRgbaImage& image, const TConvertOptions& options) {
  TImageRows rows(image);
  return BuildSprite(rows, image.Info(), options);
}

TSprite BuildSprite(TRowStream& stream, const TConvertOptions& options) {
  // Refuses what cannot be built before the image data is decoded.
  const TSpriteLayout layout = LayOutSprite(stream.Width(), stream.Height(), options);
  const TImageInfo image = stream.Start();
  TSprite sprite = BuildFromRows(layout, image, stream, options);
  stream.Finish();
  return sprite;
}

void WriteSprite(TStream& stream, const TSprite& sprite, const TConvertOptions& options,
                 std::string_view name) {
  if (options.Binary)
    WriteBinarySprite(stream, sprite.Layout, sprite.Pixels, sprite.Mask);
  else
    WriteAssemblySprite(stream, sprite.Layout, sprite.Pixels, sprite.Mask, name);
}

void WriteSprite(TStream& stream, TSprite&& sprite, const TConvertOptions& options,
                 std::string_view name) {
  const TSprite consumed = std::move(sprite);
  sprite = TSprite{};
  if (!options.Binary) return WriteSprite(stream, consumed, options, name);
  TReleasingStream releasing(stream, consumed);
  WriteSprite(releasing, consumed, options, name);
}

}  // namespace sprconv
