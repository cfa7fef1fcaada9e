// Writing animated GIF files with giflib's encoder: frames of 8-bit RGBA on
// one screen, each shown for its delay, looping for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "gif/gif_reader.h"

namespace sprconv {

// Where the file's bytes go, a piece at a time.
using TGifSink = std::function<void(std::span<const std::uint8_t>)>;

// Writes a GIF frame by frame, each the whole screen. A frame's pixels of
// alpha below 128 are transparent, the others opaque in their colour (GIF
// has no partial transparency); a frame of at most 255 colours keeps them
// exactly, in a colour table of its own, one of more is reduced to 255 by
// giflib's quantizer (5 bits a channel). Each frame replaces the one before
// it (disposal: the screen cleared), so transparent pixels show what lies
// under the GIF, never an earlier frame. The bytes go to sink as they are
// made; only a frame's indices are held.
class TGifWriter {
 public:
  // The screen is width x height pixels (1 to 65535 each); an animation
  // (loop) carries the loop extension that has viewers repeat it for ever.
  // Throws TGifError for a size a GIF cannot hold or when giflib fails.
  TGifWriter(std::int32_t width, std::int32_t height, TGifSink sink, bool loop = true);
  ~TGifWriter();
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;

  // Adds a frame of Width x Height pixels, rows top to bottom, shown for
  // delay hundredths of a second (0 to 65535). Throws std::invalid_argument
  // when rgba does not hold Width x Height x 4 bytes, TGifError when giflib
  // fails (or the sink throws: its exception is passed on).
  void Add(std::span<const std::uint8_t> rgba, std::int32_t delay);
  // Writes the end of the file. Throws like Add.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The whole file of frames (each width x height RGBA, with its delay) in
// memory: for tests and small animations.
std::vector<std::uint8_t> EncodeRgbaGif(std::int32_t width, std::int32_t height,
                                        const std::vector<std::vector<std::uint8_t>>& frames,
                                        const std::vector<std::int32_t>& delays);

}  // namespace sprconv
