// GIF files: their frames as a viewer shows them, one at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/rgba_image.h"
#include "io/input_file.h"
#include "sprite/pixel_limit.h"

namespace sprconv {

// A GIF that cannot be read or decoded. The message names the cause.
class TGifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A GIF whose screen has more pixels than the limit it was opened with.
class TGifTooLarge final : public TGifError, public TPixelLimitExceeded {
 public:
  TGifTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t limit)
      : TGifError(PixelLimitMessage(width, height, limit)),
        TPixelLimitExceeded(width, height, limit) {}
};

// Whether the file name ends in ".gif" in any letter case.
bool IsGifName(const std::filesystem::path& path);

// Reads a GIF file frame by frame: each frame composited onto what the frames
// before it leave on the screen (their disposal methods applied: left in
// place, cleared to transparent, or the screen restored), the screen
// transparent at first, a frame's transparent index leaving what is under
// it. The screen is the caller's; the reader holds what a frame to be
// restored covered and one row of the frame being decoded, never a frame
// whole. The file is read 64 KiB at a time.
class TGifReader {
 public:
  // Opens the file (a regular file only) and reads its screen descriptor.
  // Throws TGifError when it cannot be opened or is no GIF, TGifTooLarge
  // when its screen has more than maxPixels pixels.
  TGifReader(const std::filesystem::path& path, std::uint64_t maxPixels);
  // The same for a file open at its start (what it has peeked at is read
  // again).
  TGifReader(TInputFile file, std::uint64_t maxPixels);
  ~TGifReader();
  TGifReader(const TGifReader&) = delete;
  TGifReader& operator=(const TGifReader&) = delete;

  std::int32_t Width() const;
  std::int32_t Height() const;
  // The version of the file as it is now.
  TFileVersion FileVersion() const;

  struct TFrameInfo {
    // Hundredths of a second as the file gives it (0 when it gives none).
    std::int32_t Delay = 0;
  };
  // The next frame as shown, Width x Height 8-bit RGBA pixels in rgba (rows
  // top to bottom), drawn over the last one in place: rgba is the screen, to
  // be handed back as the last call left it (the same vector, its buffer
  // moved with it; empty before the first frame, std::logic_error for
  // another). False after the last frame. Throws TGifError for damaged data,
  // a frame without a colour table, or one outside the screen's size limits.
  bool Next(std::vector<std::uint8_t>& rgba, TFrameInfo& info);
  // The same as the image every decoder delivers (its memory reused).
  bool Next(TRgbaImage& image, TFrameInfo& info);
  // The same without the pixels: only the frame's timing, its image data
  // skipped undecoded.
  bool Skip(TFrameInfo& info);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The milliseconds a viewer shows a frame of the delay (hundredths of a
// second): below 2 hundredths counts as 10, as browsers do.
std::int32_t GifFrameMilliseconds(std::int32_t delay);

}  // namespace sprconv
