/*
 * Turns rows of RGBA pixels into a sprite with two equally sized bit planes, one for the colours
 * and one for the mask. Each row passes in turn through the transparency rules, the halving for
 * mode 8, the optional dithering, the search for the nearest palette colour and the packing into
 * bytes. The order matters: each step works on the width and colours the step before it leaves,
 * and the packing only sets bits, so it relies on planes that start at zero.
 */
#include "conversion/ql_sprite.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/dither.h"
#include "sprite/colours.h"
#include "sprite/format.h"
#include "sprite/modes.h"

namespace sprconv {
namespace {

// The number of the palette colour nearest to (r, g, b); the lowest number
// on a tie.
template <std::size_t N>
int Nearest(const std::array<TRgb, N>& palette, int r, int g, int b) {
  int best = 0;
  // A negative distance means that no colour has been tried yet, so the first entry is taken
  // whatever its distance. After that only a strictly smaller distance wins, which gives a tie to
  // the lower number.
  long bestDistance = -1;
  for (std::size_t i = 0; i < N; ++i) {
    const long dr = r - palette[i].R, dg = g - palette[i].G, db = b - palette[i].B;
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

// The two functions tell the ditherer which colour the screen shows for a given one. They use the
// same search as the packing loop, so the error is measured against the colour that would be
// stored.
TRgb ShownMode4(int r, int g, int b) {
  return kQLMode4Colours[static_cast<std::size_t>(Nearest(kQLMode4Colours, r, g, b))];
}
TRgb ShownMode8(int r, int g, int b) {
  return kQLMode8Colours[static_cast<std::size_t>(Nearest(kQLMode8Colours, r, g, b))];
}

// Pairs of pixels into one: the colour weighted by alpha, the mean alpha; a
// last pixel without a partner stays as it is.
void HalveRow(const std::uint8_t* in, std::int32_t width, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; x += 2, out += 4) {
    const std::uint8_t* a = in + static_cast<std::size_t>(x) * 4;
    if (x + 1 == width) {
      std::copy(a, a + 4, out);
      continue;
    }
    const std::uint8_t* b = a + 4;
    // Weighting keeps the colour of a transparent pixel out of the result: red 200 at alpha 255
    // beside any red at alpha 0 stays 200. Half the weight is added to round, so 100 and 201, both
    // opaque, give 151. Two transparent pixels have weight 0 and must not reach the division.
    const int weight = a[3] + b[3];
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>(
          weight == 0 ? 0 : (a[c] * a[3] + b[c] * b[3] + weight / 2) / weight);
    // Rounding up keeps a pair visible when either pixel is: alpha 1 beside 0 gives 1, not 0.
    out[3] = static_cast<std::uint8_t>((a[3] + b[3] + 1) / 2);
  }
}

}  // namespace

TSprite BuildQLSprite(TRowSource& rows, const TImageInfo& image, TColourMode qlMode,
                      const TConvertOptions& options, std::int32_t originX, std::int32_t originY) {
  if (IsHighColour(qlMode)) throw std::invalid_argument("QL colour mode must be 4 or 8");
  if (image.Width <= 0 || image.Height <= 0) throw std::invalid_argument("no image loaded");
  const bool mode8 = qlMode == cmQL8;
  // Pixels of the QL version, and the width in units (a mode 8 pixel is 2).
  const std::int32_t pixels = mode8 ? (image.Width + 1) / 2 : image.Width;
  // An image 5 pixels wide gives 3 mode 8 pixels and 6 units.
  const std::int64_t units = mode8 ? std::int64_t{pixels} * 2 : pixels;
  const std::int64_t stride = PatternRowBytes(qlMode, units);
  const std::int64_t size = stride * image.Height;
  // The limit is tested on the units, as rounding an odd width up adds one. It is tested before
  // the planes are allocated and the sizes narrowed to 32 bits.
  if (units > kMaxSpriteSide || image.Height > kMaxSpriteSide)
    throw TConvertError("Image too large: the " + std::string(TraitsOf(qlMode).Name) +
                        " version of " + std::to_string(image.Width) + " x " +
                        std::to_string(image.Height) + " pixels is " + std::to_string(units) +
                        " x " + std::to_string(image.Height) +
                        " units, and the sprite header holds widths and heights up to " +
                        std::to_string(kMaxSpriteSide));

  TSprite sprite;
  TSpriteLayout& l = sprite.Layout;
  l.Mode = qlMode;
  l.FormatWord = TraitsOf(qlMode).FormatWord;
  l.Width = static_cast<std::int32_t>(units);
  l.Height = image.Height;
  l.OriginX = originX;
  l.OriginY = originY;
  l.BytesPerPixel = TraitsOf(qlMode).ItemSize;
  l.MaskMode = mmBitmask;
  l.PixelStride = l.MaskStride = static_cast<std::int32_t>(stride);
  // Nothing is packed, so the stored and unpacked sizes are the same, for the mask as for the
  // pixels.
  l.PixelSize = l.MaskSize = l.UnpackedPixelSize = l.UnpackedMaskSize =
      static_cast<std::int32_t>(size);
  // Transparent pixels are skipped below and so keep these zeros in both planes.
  sprite.Pixels.assign(static_cast<std::size_t>(size), 0);
  sprite.Mask.assign(static_cast<std::size_t>(size), 0);

  TTransparency transparency;
  transparency.ColourKey = options.TransparentColour;
  transparency.Threshold = options.AlphaThreshold;
  TPixelValues values(rows, image, transparency);
  std::optional<TDitherer> ditherer;
  // The ditherer gets rows after the halving, so its width is that of the QL version, not of the
  // image.
  if (options.Dither) ditherer.emplace(mode8 ? ShownMode8 : ShownMode4, pixels);
  std::vector<std::uint8_t> half(mode8 ? static_cast<std::size_t>(pixels) * 4 : 0);

  for (std::int32_t y = 0; y < image.Height; ++y) {
    const std::uint8_t* row = values.NextRow();
    if (mode8) {
      HalveRow(row, image.Width, half.data());
      row = half.data();
    }
    if (ditherer) row = ditherer->Apply(row);
    std::uint8_t* out = sprite.Pixels.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* mask = sprite.Mask.data() + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < pixels; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      // Alpha below the threshold is 0 by now; what is left shows.
      if (p[3] == 0) continue;
      if (mode8) {
        // 8 pixels in 4 bytes: GFGFGFGF and RBRBRBRB for pixels 0-3, then 4-7.
        const int c = Nearest(kQLMode8Colours, p[0], p[1], p[2]);
        // Pixel 13 falls in the second group of 8 and its second half: byte 4 + 2 = 6, shift 4.
        // Colour 5 (green and blue) then sets 0x20 in byte 6 and 0x10 in byte 7, and the mask gets
        // 0x30 in both. The F bit is left 0 in the pixels, but the mask covers it.
        const std::size_t at = static_cast<std::size_t>(x / 8 * 4 + (x % 8) / 4 * 2);
        const int shift = 6 - (x % 4) * 2;
        out[at] |= static_cast<std::uint8_t>(((c >> 2) & 1) << (shift + 1));
        out[at + 1] |= static_cast<std::uint8_t>(((c >> 1) & 1) << (shift + 1) | (c & 1) << shift);
        mask[at] |= static_cast<std::uint8_t>(3 << shift);
        mask[at + 1] |= static_cast<std::uint8_t>(3 << shift);
      } else {
        // 16 pixels in 4 bytes: green and red bits of pixels 0-7, then 8-15.
        const int c = Nearest(kQLMode4Colours, p[0], p[1], p[2]);
        // Pixel 27 goes to byte 4 + 2 = 6 with bit 0x10. Colour 2 sets it in byte 6 only, colour 1
        // in byte 7 only, colour 3 in both; the mask takes both bytes for every colour, so that
        // colour 0 is opaque too.
        const std::size_t at = static_cast<std::size_t>(x / 16 * 4 + (x % 16) / 8 * 2);
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        if ((c & 2) != 0) out[at] |= bit;
        if ((c & 1) != 0) out[at + 1] |= bit;
        mask[at] |= bit;
        mask[at + 1] |= bit;
      }
    }
  }
  return sprite;
}

}  // namespace sprconv
