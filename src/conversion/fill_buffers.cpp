#include "conversion/fill_buffers.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/dither.h"
#include "conversion/rle.h"
#include "conversion/shadow.h"
#include "sprite/modes.h"

namespace sprconv {
namespace {

// Encodes `count` image pixels (R, G, B, A each) into pixel items and mask
// items. A fully transparent pixel gets an all-zero item whatever its colour.
// Mode 16 without a branch a pixel: the few colours with two nearest bytes
// are noted and looked at after each stretch of pixels. Black is byte 0, so
// a fully transparent pixel's byte is its colour's, cleared.
template <TMaskMode Mask>
void EncodeMode16(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
                  std::uint8_t* mask) {
  constexpr std::int32_t kStretch = 256;
  std::uint8_t tied[kStretch];
  for (std::int32_t start = 0; start < count; start += kStretch) {
    const std::int32_t end = std::min(count, start + kStretch);
    std::int32_t ties = 0;
    for (std::int32_t i = start; i < end; ++i) {
      const std::uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
      bool tie = false;
      const std::uint8_t byte = mode16::UntiedByte(p[0], p[1], p[2], tie);
      const std::uint8_t keep = p[3] != 0 ? 0xFF : 0x00;
      pixels[i] = byte & keep;
      tied[ties] = static_cast<std::uint8_t>(i - start);
      ties += tie ? 1 : 0;
      if constexpr (Mask == mmAlpha) mask[i] = p[3];
      if constexpr (Mask == mmBitmask) mask[i] = keep;
    }
    for (std::int32_t k = 0; k < ties; ++k) {
      const std::int32_t i = start + tied[k];
      const std::uint8_t* p = rgba + static_cast<std::size_t>(i) * 4;
      if (p[3] != 0) pixels[i] = mode16::TiedMode16Byte(p[0], p[1], p[2]);
    }
  }
}

template <TColourMode Mode, TMaskMode Mask>
void EncodeScalar(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
                  std::uint8_t* mask) {
  if constexpr (Mode == cm16) return EncodeMode16<Mask>(rgba, count, pixels, mask);
  constexpr std::int32_t kItem = TItemCodec<Mode>::kItemSize;
  TItemCodec<Mode> codec;
  for (std::int32_t i = 0; i < count; ++i, rgba += 4, pixels += kItem) {
    const std::uint8_t a = rgba[3];
    const std::uint8_t keep = a != 0 ? 0xFF : 0x00;
    codec.Encode(rgba[0] & keep, rgba[1] & keep, rgba[2] & keep, pixels);
    if constexpr (Mask == mmAlpha) {
      *mask++ = a;
    } else if constexpr (Mask == mmBitmask) {
      for (std::int32_t k = 0; k < kItem; ++k) *mask++ = keep;
    }
  }
}

template <TColourMode Mode, TMaskMode Mask>
void EncodeRun(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* pixels,
               std::uint8_t* mask) {
#if defined(__SSE2__)
  // Mode 64 four pixels at a time, on the pixels as 32-bit words
  // R | G << 8 | B << 16 | A << 24: the same bytes as EncodeScalar. (Mode 32
  // gains nothing from it: see bench/RESULTS.md.)
  if constexpr (Mode == cm64) {
    for (; count >= 4; count -= 4, rgba += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba));
      const __m128i alpha = _mm_srli_epi32(v, 24);
      const __m128i keep =
          _mm_xor_si128(_mm_cmpeq_epi32(alpha, _mm_setzero_si128()), _mm_set1_epi32(-1));
      // R, G, B, 0 in memory: the pixel's own bytes with alpha cleared.
      const __m128i item = _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_and_si128(item, keep));
      pixels += 16;
      if constexpr (Mask == mmAlpha) {
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(alpha, alpha), alpha);
        const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(mask, &four, 4);
        mask += 4;
      } else if constexpr (Mask == mmBitmask) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mask), keep);
        mask += 16;
      }
    }
  }
#endif
  EncodeScalar<Mode, Mask>(rgba, count, pixels, mask);
}

// Encodes count image pixels (R, G, B, A each) into pixel items and mask items.
using TEncodeRow = TRowEncoder::TEncode;
using TDitherRow = TRowEncoder::TDither;

// The mask items of count image pixels.
template <TMaskMode Mask, std::int32_t ItemSize>
void EncodeMask(const std::uint8_t* rgba, std::int32_t count, std::uint8_t* mask) {
  if constexpr (Mask == mmAlpha) {
    for (std::int32_t i = 0; i < count; ++i) mask[i] = rgba[std::size_t(i) * 4 + 3];
  } else if constexpr (Mask == mmBitmask) {
    for (std::int32_t i = 0; i < count; ++i, mask += ItemSize)
      std::memset(mask, rgba[std::size_t(i) * 4 + 3] != 0 ? 0xFF : 0x00, ItemSize);
  }
}

// The same as EncodeRun of the row as the ditherer moves its colours, in one
// pass: each pixel's item is made as its error is measured (the item's
// colour as shown is what the error is measured against), so the nearest
// item is found once. Fully transparent pixels get all-zero items.
template <TColourMode Mode, TMaskMode Mask>
void DitherRun(TDitherer& ditherer, const std::uint8_t* rgba, std::int32_t count,
               std::uint8_t* pixels, std::uint8_t* mask) {
  constexpr std::int32_t kItem = TItemCodec<Mode>::kItemSize;
  std::memset(pixels, 0, static_cast<std::size_t>(count) * kItem);
  ditherer.Diffuse(rgba, [pixels](std::int32_t x, int r, int g, int b) {
    std::uint8_t* item = pixels + static_cast<std::size_t>(x) * kItem;
    TItemCodec<Mode>().Encode(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                              static_cast<std::uint8_t>(b), item);
    return TItemCodec<Mode>::Shown(item);
  });
  EncodeMask<Mask, kItem>(rgba, count, mask);
}

template <TColourMode Mode>
TEncodeRow EncoderOfMode(TMaskMode mask) {
  switch (mask) {
    case mmBitmask:
      return EncodeRun<Mode, mmBitmask>;
    case mmAlpha:
      return EncodeRun<Mode, mmAlpha>;
    case mmSolid:
      return EncodeRun<Mode, mmSolid>;
  }
  throw std::invalid_argument("unknown mask kind");
}

template <TColourMode Mode>
TDitherRow DithererOfMode(TMaskMode mask) {
  switch (mask) {
    case mmBitmask:
      return DitherRun<Mode, mmBitmask>;
    case mmAlpha:
      return DitherRun<Mode, mmAlpha>;
    case mmSolid:
      return DitherRun<Mode, mmSolid>;
  }
  throw std::invalid_argument("unknown mask kind");
}

// The encoder for the layout's mode and mask, chosen once per image.
TEncodeRow EncoderOf(TColourMode mode, TMaskMode mask) {
  return WithHighColourMode(mode, [&](auto m) { return EncoderOfMode<m.value>(mask); });
}

// The same with dithering.
TDitherRow DithererOf(TColourMode mode, TMaskMode mask) {
  return WithHighColourMode(mode, [&](auto m) { return DithererOfMode<m.value>(mask); });
}

}  // namespace

TRowEncoder::TRowEncoder(const TSpriteLayout& layout, std::int32_t imageWidth, bool dither)
    : encode_(EncoderOf(layout.Mode, layout.MaskMode)),
      columns_(std::max(0, std::min(imageWidth, layout.Width))) {
  // Mode 64 shows every colour as it is: nothing to spread.
  if (dither && layout.Mode != cm64) {
    dither_ = DithererOf(layout.Mode, layout.MaskMode);
    ditherer_.emplace(columns_);
  }
  const std::size_t item = static_cast<std::size_t>(layout.BytesPerPixel);
  const std::size_t maskItem =
      static_cast<std::size_t>(MaskItemSize(layout.MaskMode, layout.BytesPerPixel));
  pixelStride_ = static_cast<std::size_t>(layout.PixelStride);
  maskStride_ = layout.MaskMode == mmSolid ? 0 : static_cast<std::size_t>(layout.MaskStride);
  pixelEnd_ = static_cast<std::size_t>(columns_) * item;
  maskEnd_ = static_cast<std::size_t>(columns_) * maskItem;
}

void TRowEncoder::EncodeRow(const std::uint8_t* rgba, std::uint8_t* pixelRow,
                            std::uint8_t* maskRow) {
  // The image lies at the sprite's left; the columns right of it (the room a
  // shadow adds) are fully transparent black, that is all zero.
  if (ditherer_)
    dither_(*ditherer_, rgba, columns_, pixelRow, maskRow);
  else
    encode_(rgba, columns_, pixelRow, maskRow);
  std::memset(pixelRow + pixelEnd_, 0, pixelStride_ - pixelEnd_);
  if (maskStride_ != 0) std::memset(maskRow + maskEnd_, 0, maskStride_ - maskEnd_);
}

namespace {

// Encodes the sprite's rows one after the other into the rows pixelRow(y)
// and maskRow(y) give (maskRow is not asked without a mask), with the
// shadow when asked: each mask row as encoded, then given the shadow of the
// three above it as they were encoded (AddShadowRow).
template <typename TPixelRow, typename TMaskRow>
void FillRows(const TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
              std::int32_t imageHeight, bool dither, bool shadow, TPixelRow&& pixelRow,
              TMaskRow&& maskRow) {
  TRowEncoder encoder(layout, imageWidth, dither);
  const bool masked = layout.MaskMode != mmSolid;
  const auto pixelStride = static_cast<std::size_t>(layout.PixelStride);
  const std::size_t maskStride = masked ? static_cast<std::size_t>(layout.MaskStride) : 0;
  // With a shadow: the last four mask rows as encoded, before their shadow.
  shadow = shadow && layout.MaskMode == mmAlpha;
  std::vector<std::uint8_t> encoded(shadow ? maskStride * 4 : 0);
  const auto encodedRow = [&](std::int32_t y) -> std::uint8_t* {
    return y < 0 ? nullptr : encoded.data() + static_cast<std::size_t>(y % 4) * maskStride;
  };
  // The image lies at the sprite's top left; the rows below it (the room a
  // shadow adds) are fully transparent black, that is all zero.
  const std::int32_t imageRows = std::max(0, std::min(imageHeight, layout.Height));
  for (std::int32_t y = 0; y < layout.Height; ++y) {
    std::uint8_t* pixels = pixelRow(y);
    std::uint8_t* mask = masked ? maskRow(y) : nullptr;
    std::uint8_t* encodedMask = shadow ? encodedRow(y) : mask;
    if (y < imageRows) {
      encoder.EncodeRow(rows.NextRow(), pixels, encodedMask);
    } else {
      std::memset(pixels, 0, pixelStride);
      if (masked) std::memset(encodedMask, 0, maskStride);
    }
    if (shadow) {
      std::memcpy(mask, encodedMask, maskStride);
      AddShadowRow(mask, {encodedRow(y - 3), encodedRow(y - 2), encodedRow(y - 1)}, layout.Width);
    }
  }
}

}  // namespace

void FillBuffers(std::span<std::uint8_t> pixels, std::span<std::uint8_t> mask,
                 TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
                 std::int32_t imageHeight, bool dither) {
  const auto pixelSize = static_cast<std::size_t>(layout.UnpackedPixelSize);
  const auto maskSize = static_cast<std::size_t>(layout.UnpackedMaskSize);
  if (pixels.size() < pixelSize || mask.size() < maskSize)
    throw std::invalid_argument("FillBuffers: buffers too small for the layout");
  const auto pixelStride = static_cast<std::size_t>(layout.PixelStride);
  const auto maskStride = static_cast<std::size_t>(layout.MaskStride);
  FillRows(
      layout, rows, imageWidth, imageHeight, dither, false,
      [&](std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * pixelStride; },
      [&](std::int32_t y) { return mask.data() + static_cast<std::size_t>(y) * maskStride; });
  layout.PixelSize = layout.UnpackedPixelSize;
  layout.MaskSize = layout.UnpackedMaskSize;
}

void FillBlocks(TSpriteLayout& layout, TRowSource& rows, std::int32_t imageWidth,
                std::int32_t imageHeight, const TBlockOptions& options, TBlock& pixels,
                TBlock& mask) {
  const bool masked = layout.MaskMode != mmSolid;
  TRLEWriter pixelWriter(pixels, layout.BytesPerPixel,
                         static_cast<std::size_t>(layout.UnpackedPixelSize), options.RLE);
  std::optional<TRLEWriter> maskWriter;
  if (masked)
    maskWriter.emplace(mask, MaskItemSize(layout.MaskMode, layout.BytesPerPixel),
                       static_cast<std::size_t>(layout.UnpackedMaskSize), options.RLE);
  else
    mask.clear();
  const auto pixelStride = static_cast<std::size_t>(layout.PixelStride);
  const auto maskStride = static_cast<std::size_t>(layout.MaskStride);
  FillRows(
      layout, rows, imageWidth, imageHeight, options.Dither, options.Shadow,
      [&](std::int32_t) { return pixelWriter.Next(pixelStride); },
      [&](std::int32_t) { return maskWriter->Next(maskStride); });
  layout.PixelsPacked = pixelWriter.Finish(layout.PixelSize);
  layout.MaskPacked = false;
  layout.MaskSize = 0;
  if (masked) layout.MaskPacked = maskWriter->Finish(layout.MaskSize);
}

}  // namespace sprconv
