// The sprite an image makes, row by row as SMSQ/E shows it, without the
// sprite: for a preview of a large image.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/fill_buffers.h"
#include "conversion/pixel_values.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// The rows of the sprite that options make of an image, as the reader reads
// them back from the sprite file (ReadSpriteImage: R, G, B, A in the colours
// the system shows), made one at a time from the image's rows: each is
// encoded as BuildSprite encodes it, given its shadow, and decoded as the
// reader decodes an unpacked row. Packing changes the file, not the pixels,
// so none is done. Only a few rows are held: no block, no file. What
// BuildSprite refuses is refused as LayOutSprite refuses it.
class TShownSpriteRows final : public TRowSource {
 public:
  TShownSpriteRows(TRowSource& rows, const TImageInfo& image, const TConvertOptions& options);
  // The next of the sprite's rows, Width() pixels of R, G, B, A; valid until
  // the next call. The sprite's rows below the image (a shadow's room) read
  // no image row.
  const std::uint8_t* NextRow() override;
  std::int32_t Width() const { return layout_.Width; }
  std::int32_t Height() const { return layout_.Height; }

 private:
  TSpriteLayout layout_;
  std::int32_t imageHeight_;
  bool shadow_;
  TPixelValues values_;
  TRowEncoder encoder_;
  std::int32_t y_ = 0;
  std::vector<std::uint8_t> pixelRow_, maskRow_, shown_;
  // With a shadow: the last four mask rows as encoded, before the shadow.
  std::vector<std::uint8_t> encoded_;
};

}  // namespace sprconv
