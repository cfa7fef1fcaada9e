/*
 * Cuts a decoded image into frames and builds the sprites of each. CutFrames lays a grid over the
 * image, or takes it as a single frame, and gives the frames of an animation their versions.
 * BuildFrameSprites turns one frame into a high-colour sprite followed by the QL versions asked
 * for, which take over its origin. BuildMembers runs both for a whole image.
 */
#include "conversion/frames.h"

#include <cmath>
#include <limits>
#include <string>

#include "conversion/convert_error.h"
#include "conversion/ql_sprite.h"

namespace sprconv {
namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Everything but the size is what the whole image says, so a frame is decoded by the image's own
// rules.
TImageInfo InfoOfFrame(const TPngImage& png, const TFrame& frame) {
  TImageInfo info = InfoOf(png);
  info.Width = frame.Width;
  info.Height = frame.Height;
  return info;
}

// Whether every pixel of the frame is fully transparent once the options'
// transparency is applied.
bool IsEmpty(const TPngImage& png, const TFrame& frame, const TConvertOptions& options) {
  TImageRows rows(png, frame.Left, frame.Top);
  TPixelValues values(rows, InfoOfFrame(png, frame), TransparencyOf(options));
  for (std::int32_t y = 0; y < frame.Height; ++y) {
    const std::uint8_t* row = values.NextRow();
    // Four bytes a pixel with alpha last: pixel 2 is judged by byte 11. The first non-zero alpha
    // settles the answer and the rest of the frame is not read.
    for (std::int32_t x = 0; x < frame.Width; ++x)
      if (row[x * 4 + 3] != 0) return false;
  }
  return true;
}

}  // namespace

// A poll lasts 20 ms and halves round up: 50 ms is 2.5 polls and gives 3, while 5 ms rounds to 0
// and is raised to 1.
std::int32_t PollsForMilliseconds(std::int32_t ms) {
  return std::max(1, static_cast<std::int32_t>(std::lround(ms / 20.0)));
}

std::vector<TFrame> CutFrames(const TPngImage& png, const TJobOptions& options) {
  const TFramePlan& plan = options.Frames;
  const bool sheet = options.Sheet();
  const std::int32_t frameWidth = sheet ? plan.Width : png.Width();
  const std::int32_t frameHeight = sheet ? plan.Height : png.Height();
  // Must come before the remainders and divisions below, which would otherwise divide by zero.
  if (frameWidth <= 0 || frameHeight <= 0)
    throw std::invalid_argument("frame size must be positive");
  // With frames 32 wide, an image 100 wide leaves 4 columns over and is refused.
  if (png.Width() % frameWidth != 0 || png.Height() % frameHeight != 0)
    throw TConvertError("an image of " + Size(png.Width(), png.Height()) +
                        " pixels is not a whole number of frames of " +
                        Size(frameWidth, frameHeight) + " pixels");
  const std::int32_t columns = png.Width() / frameWidth;
  const std::int32_t rows = png.Height() / frameHeight;
  // Widened before multiplying, since 65536 columns by 65536 rows would overflow 32 bits. Once the
  // check below has passed, each Place computed in the loop fits too.
  const std::int64_t cells = std::int64_t{columns} * rows;
  // Frames are numbered by their place in the sheet, empty ones included.
  if (cells > std::numeric_limits<std::int32_t>::max())
    throw TConvertError(
        "an image of " + Size(png.Width(), png.Height()) + " pixels has " + std::to_string(cells) +
        " frames of " + Size(frameWidth, frameHeight) + " pixels, more than the " +
        std::to_string(std::numeric_limits<std::int32_t>::max()) + " a sheet can number");
  std::vector<TFrame> frames;
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      // With 4 columns of 16 x 16 frames, row 1 and column 2 give Left 32, Top 16 and Place 6.
      TFrame frame{c * frameWidth, r * frameHeight, frameWidth, frameHeight, r * columns + c, 0};
      // Skipped cells do not count towards MaxFrames. A whole image is not tested, so a fully
      // transparent one still becomes a sprite.
      if (sheet && !plan.KeepEmpty && IsEmpty(png, frame, options.Convert)) continue;
      // Counted before any sprite is built: a large image of small frames
      // would otherwise become an unbounded number of sprites and files.
      if (frames.size() == options.MaxFrames) {
        // When empty cells are dropped, the loop stops here without knowing how many frames would
        // remain, so the message can only say "more than" the limit. Otherwise the exact figure is
        // cells.
        const bool allKept = !sheet || plan.KeepEmpty;
        throw TConvertError(
            "an image of " + Size(png.Width(), png.Height()) + " pixels has " +
            (allKept ? std::to_string(cells) : "more than " + std::to_string(options.MaxFrames)) +
            (allKept ? " frames of " : " frames that are not empty of ") +
            Size(frameWidth, frameHeight) + " pixels, more than the limit of " +
            std::to_string(options.MaxFrames) + " frames; --max-frames N raises the limit");
      }
      frames.push_back(frame);
    }
  }
  if (frames.empty())
    throw TConvertError("every one of the " + std::to_string(cells) +
                        " frames is fully transparent");
  if (!options.FramePolls.empty()) {
    // The system counts polls in a byte: frame k shows while the count runs
    // from the version of frame k - 1 to its own.
    std::int64_t cycle = 0;
    // The last figure repeats for the frames beyond the list: polls 5, 10 over four frames make 5
    // + 10 + 10 + 10 = 35. The list is not empty here, so size() - 1 does not wrap.
    for (std::size_t k = 0; k < frames.size(); ++k)
      cycle += options.FramePolls[std::min(k, options.FramePolls.size() - 1)];
    if (cycle > 255) {
      const std::string count = std::to_string(frames.size());
      if (options.FramePolls.size() == 1)
        throw TConvertError("an animation of " + count + " frames at " +
                            std::to_string(options.FramePolls.front()) + " polls a frame needs " +
                            std::to_string(cycle) + " polls, more than the 255 of a cycle");
      throw TConvertError("an animation of " + count + " frames needs " + std::to_string(cycle) +
                          " polls, more than the 255 of a cycle");
    }
    // Running sums of the same figures, 5, 15, 25 and 35 in that example. The last one equals
    // cycle, already held to 255, so it fits the byte.
    std::int32_t version = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
      version += options.FramePolls[std::min(k, options.FramePolls.size() - 1)];
      frames[k].Version = static_cast<std::uint8_t>(version);
    }
  }
  return frames;
}

std::vector<TNamedSprite> BuildFrameSprites(const TPngImage& png, const TFrame& frame,
                                            const TJobOptions& options,
                                            const std::string& baseName) {
  const TImageInfo info = InfoOfFrame(png, frame);
  // The suffix is the place in the sheet, not the index among the kept frames, so dropping empty
  // cells does not rename the others.
  const std::string name =
      options.Sheet() ? baseName + "_" + std::to_string(frame.Place) : baseName;
  std::vector<TNamedSprite> sprites;
  TImageRows source(png, frame.Left, frame.Top);
  sprites.push_back({name, frame.Place, BuildSprite(source, info, options.Convert)});
  // Copied out as numbers, because the push_back calls below may move the sprites in memory. The
  // QL versions are built with this origin so that they line up with the high-colour sprite.
  const std::int32_t originX = sprites.front().Sprite.Layout.OriginX;
  const std::int32_t originY = sprites.front().Sprite.Layout.OriginY;
  for (const TColourMode mode : {cmQL4, cmQL8}) {
    if (mode == cmQL4 ? !options.Ql4 : !options.Ql8) continue;
    // Each QL version reads the frame from its first row through a source of its own, not the one
    // already given to BuildSprite.
    TImageRows again(png, frame.Left, frame.Top);
    sprites.push_back({name + "_ql" + std::to_string(TraitsOf(mode).Number), frame.Place,
                       BuildQLSprite(again, info, mode, options.Convert, originX, originY)});
  }
  // The builders are not given the frame's version, so it is set on the finished layouts, the same
  // for the sprite and its QL versions.
  for (TNamedSprite& sprite : sprites) sprite.Sprite.Layout.Version = frame.Version;
  return sprites;
}

std::vector<TNamedSprite> BuildMembers(const TPngImage& png, const TJobOptions& options,
                                       const std::string& baseName) {
  std::vector<TNamedSprite> members;
  for (const TFrame& frame : CutFrames(png, options)) {
    // A sheet's sprites stay grouped by frame: with Ql4 on, frames 0 and 1 give NAME_0,
    // NAME_0_ql4, NAME_1, NAME_1_ql4. Code that links the versions of a frame by comparing
    // neighbours relies on this order.
    std::vector<TNamedSprite> sprites = BuildFrameSprites(png, frame, options, baseName);
    for (TNamedSprite& sprite : sprites) members.push_back(std::move(sprite));
  }
  return members;
}

}  // namespace sprconv
