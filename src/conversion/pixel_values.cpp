/*
 * Turns rows of RGBA pixels into the values to encode, one row per call. The constructor settles
 * once whether any pixel can change; if none can, the source's row pointers are handed straight
 * through, otherwise each row is copied into one reused buffer and changed there. Counting of
 * alphas comes last, so it sees the final values.
 */
#include "conversion/pixel_values.h"

#include <cmath>
#include <cstring>

namespace sprconv {

std::vector<std::uint8_t> GammaTable(std::uint32_t gama) {
  std::vector<std::uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  if (gama == 0) return table;
  // A gama of 100000 gives the exponent 1 / 2.2 = 0.4545, so entry 128 becomes 186.
  const double exponent = 1.0 / (2.2 * static_cast<double>(gama) / 100000.0);
  for (int i = 1; i < 255; ++i) {
    const double v = std::pow(i / 255.0, exponent) * 255.0;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(v));
  }
  return table;
}

TTransparency TransparencyOf(const TConvertOptions& options) {
  TTransparency t;
  t.ColourKey = options.TransparentColour;
  // A threshold of 1 changes nothing, as only alpha 0 is below it.
  t.Threshold = options.MaskMode == mmAlpha ? 1 : options.AlphaThreshold;
  return t;
}

namespace {

// The alphas of a row of pixels counted: a pass over them that the
// compiler vectorises, no branch a pixel.
void CountAlpha(const std::uint8_t* row, std::size_t width, TAlphaShare& share) {
  std::uint32_t shown = 0, soft = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::uint8_t a = row[i * 4 + 3];
    shown += a != 0 ? 1u : 0u;
    // The subtraction wraps in 8 bits: alpha 0 gives 255 and alpha 255 gives 254, both failing the
    // test, while 1 to 254 give 0 to 253.
    soft += static_cast<std::uint8_t>(a - 1) < 254 ? 1u : 0u;
  }
  share.Shown += shown;
  share.Soft += soft;
}

}  // namespace

// The row source and the share are not copied, so both must outlive this object.
TPixelValues::TPixelValues(TRowSource& rows, const TImageInfo& image,
                           const TTransparency& transparency, TAlphaShare* share)
    : share_(share),
      rows_(rows),
      width_(static_cast<std::size_t>(image.Width)),
      opaque_(image.Opaque),
      transparency_(transparency) {
  // Colours follow the image's gamma, whether samples or palette entries;
  // grey never does.
  if (!image.Grey && image.Gamma != 0) gamma_ = GammaTable(image.Gamma);
  // An empty row_ tells Values to pass rows on, so every setting that can alter a pixel must be
  // tested here.
  if (!gamma_.empty() || opaque_ || transparency_.ColourKey != kNoColourKey ||
      transparency_.Threshold > 1)
    row_.resize(width_ * 4);
}

std::vector<std::uint8_t> PixelValuesOf(const TRgbaImage& image,
                                        const TTransparency& transparency) {
  TImageRows rows(image);
  TPixelValues values(rows, image.Info(), transparency);
  std::vector<std::uint8_t> all;
  all.reserve(image.Pixels().size());
  const std::size_t rowBytes = static_cast<std::size_t>(image.Width()) * 4;
  // Each row is copied out before the next call, which may overwrite the same buffer.
  for (std::int32_t y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = values.NextRow();
    all.insert(all.end(), row, row + rowBytes);
  }
  return all;
}

const std::uint8_t* TPixelValues::NextRow() {
  const std::uint8_t* row = Values();
  if (share_ != nullptr) CountAlpha(row, width_, *share_);
  return row;
}

const std::uint8_t* TPixelValues::Values() {
  const std::uint8_t* in = rows_.NextRow();
  if (row_.empty()) return in;
  std::memcpy(row_.data(), in, row_.size());
  const bool keyed = transparency_.ColourKey != kNoColourKey;
  const auto key = static_cast<std::uint32_t>(transparency_.ColourKey);
  const std::uint8_t* table = gamma_.empty() ? nullptr : gamma_.data();
  std::uint8_t* p = row_.data();
  for (std::size_t i = 0; i < width_; ++i, p += 4) {
    // Opacity comes before the colour key, or it would undo the key's alpha 0.
    if (opaque_) p[3] = 0xFF;
    // The colour key compares the image's own colours, before gamma.
    if (keyed && (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) == key) p[3] = 0;
    if (table != nullptr) {
      p[0] = table[p[0]];
      p[1] = table[p[1]];
      p[2] = table[p[2]];
    }
    if (p[3] < transparency_.Threshold) p[3] = 0;
  }
  return row_.data();
}

}  // namespace sprconv
