#include "conversion/fill_buffers.h"

#include <cstring>
#include <stdexcept>

#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

// Encodes `count` image pixels (R, G, B, A each) into pixel items and mask
// items. A fully transparent pixel gets an all-zero item whatever its colour.
template <int Mode, TMaskMode Mask>
void EncodeRun(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
               std::uint8_t* mask) {
  for (std::int32_t i = 0; i < count; ++i, rgba += 4) {
    const std::uint8_t a = rgba[3];
    const std::uint8_t keep = a != 0 ? 0xFF : 0x00;
    const std::uint8_t r = rgba[0] & keep;
    const std::uint8_t g = rgba[1] & keep;
    const std::uint8_t b = rgba[2] & keep;
    if constexpr (Mode == 16) {
      *pixels++ =
          Mode16Table[static_cast<std::size_t>(((b >> 5) << 6) | ((g >> 5) << 3) | (r >> 5))];
    } else if constexpr (Mode == 32) {
      *pixels++ = static_cast<std::uint8_t>((((g >> 2) & 7) << 5) | (r >> 3));
      *pixels++ = static_cast<std::uint8_t>(((b >> 3) << 3) | (g >> 5));
    } else {
      pixels[0] = b;
      pixels[1] = g;
      pixels[2] = r;
      pixels[3] = 0;
      pixels += 4;
    }
    if constexpr (Mask == mmAlpha) {
      *mask++ = a;
    } else if constexpr (Mask == mmBitmask) {
      constexpr int kItem = Mode == 16 ? 1 : Mode == 32 ? 2 : 4;
      for (int k = 0; k < kItem; ++k) *mask++ = keep;
    }
  }
}

template <int Mode, TMaskMode Mask>
void FillRows(std::uint8_t* pixels, std::uint8_t* mask, const TSpriteLayout& layout,
              const TPngImage& png) {
  constexpr std::int32_t kItem = Mode == 16 ? 1 : Mode == 32 ? 2 : 4;
  constexpr std::int32_t kMaskItem = Mask == mmAlpha ? 1 : Mask == mmBitmask ? kItem : 0;
  // Columns and rows of the sprite that the image covers; the rest (the room
  // a shadow adds) is fully transparent black, that is all zero.
  const std::int32_t imageColumns = std::min(png.Width(), layout.Width - layout.ImageX);
  const std::int32_t imageRows = std::min(png.Height(), layout.Height - layout.ImageY);
  for (std::int32_t y = 0; y < layout.Height; ++y) {
    std::uint8_t* pixelRow =
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.PixelStride);
    std::uint8_t* maskRow =
        mask + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.MaskStride);
    std::int32_t done = 0;
    if (y >= layout.ImageY && y - layout.ImageY < imageRows) {
      std::memset(pixelRow, 0, static_cast<std::size_t>(layout.ImageX * kItem));
      std::memset(maskRow, 0, static_cast<std::size_t>(layout.ImageX * kMaskItem));
      EncodeRun<Mode, Mask>(png.Row(y - layout.ImageY), imageColumns,
                            pixelRow + layout.ImageX * kItem, maskRow + layout.ImageX * kMaskItem);
      done = layout.ImageX + imageColumns;
    }
    std::memset(pixelRow + done * kItem, 0,
                static_cast<std::size_t>((layout.Width - done) * kItem + layout.PixelPad));
    if constexpr (Mask != mmSolid)
      std::memset(maskRow + done * kMaskItem, 0,
                  static_cast<std::size_t>((layout.Width - done) * kMaskItem + layout.MaskPad));
  }
}

template <int Mode>
void FillMode(std::uint8_t* pixels, std::uint8_t* mask, const TSpriteLayout& layout,
              const TPngImage& png) {
  switch (layout.MaskMode) {
    case mmBitmask:
      return FillRows<Mode, mmBitmask>(pixels, mask, layout, png);
    case mmAlpha:
      return FillRows<Mode, mmAlpha>(pixels, mask, layout, png);
    case mmSolid:
      return FillRows<Mode, mmSolid>(pixels, mask, layout, png);
  }
  throw std::invalid_argument("unknown mask kind");
}

}  // namespace

void FillBuffers(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
                 TSpriteLayout& layout, const TPngImage& png, bool expandIndexed) {
  const std::uint8_t ct = png.ColorType();
  const bool accepted = ct == 0 || ct == 2 || ct == 6 || (expandIndexed && (ct == 3 || ct == 4));
  if (png.Empty() || !accepted) throw TConvertError("Image format not supported");

  const std::int64_t pixelSize = std::int64_t{layout.Height} * layout.PixelStride;
  const std::int64_t maskSize =
      layout.MaskMode == mmSolid ? 0 : std::int64_t{layout.Height} * layout.MaskStride;
  if (static_cast<std::int64_t>(pixels.size()) < pixelSize ||
      static_cast<std::int64_t>(mask.size()) < maskSize)
    throw std::invalid_argument("FillBuffers: buffers too small for the layout");

  switch (layout.Mode) {
    case 16:
      FillMode<16>(pixels.data(), mask.data(), layout, png);
      break;
    case 32:
      FillMode<32>(pixels.data(), mask.data(), layout, png);
      break;
    case 64:
      FillMode<64>(pixels.data(), mask.data(), layout, png);
      break;
    default:
      throw std::invalid_argument("colour mode must be 16, 32 or 64");
  }
  layout.PixelSize = static_cast<std::int32_t>(pixelSize);
  layout.MaskSize = static_cast<std::int32_t>(maskSize);
}

}  // namespace sprconv
