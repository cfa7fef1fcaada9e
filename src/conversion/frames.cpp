#include "conversion/frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "conversion/convert_error.h"
#include "conversion/ql_sprite.h"

namespace sprconv {
namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

TImageInfo InfoOfFrame(const TRgbaImage& png, const TFrame& frame) {
  TImageInfo info = InfoOf(png);
  info.Width = frame.Width;
  info.Height = frame.Height;
  return info;
}

}  // namespace

bool IsEmptyFrame(const TRgbaImage& png, const TFrame& frame, const TConvertOptions& options) {
  TImageRows rows(png, frame.Left, frame.Top);
  TPixelValues values(rows, InfoOfFrame(png, frame), TransparencyOf(options));
  for (std::int32_t y = 0; y < frame.Height; ++y) {
    const std::uint8_t* row = values.NextRow();
    for (std::int32_t x = 0; x < frame.Width; ++x)
      if (row[x * 4 + 3] != 0) return false;
  }
  return true;
}

std::int32_t PollsForMilliseconds(std::int32_t ms) {
  return std::max(1, static_cast<std::int32_t>(std::lround(ms / 20.0)));
}

namespace {

std::vector<TFrame> ListedFrames(std::int32_t width, std::int32_t height, const TFramePlan& plan) {
  if (plan.Rects.empty()) throw TConvertError(plan.RectsFile + ": lists no frame (not read?)");
  std::vector<TFrame> frames;
  for (std::size_t k = 0; k < plan.Rects.size(); ++k) {
    const TFrameRect& r = plan.Rects[k];
    if (r.Width <= 0 || r.Height <= 0 || r.Left < 0 || r.Top < 0 ||
        std::int64_t{r.Left} + r.Width > width || std::int64_t{r.Top} + r.Height > height)
      throw TConvertError(plan.RectsFile + ": frame " + r.Name + ": the rectangle of " +
                          Size(r.Width, r.Height) + " pixels at " + std::to_string(r.Left) + "," +
                          std::to_string(r.Top) + " lies outside the image of " +
                          Size(width, height) + " pixels");
    frames.push_back({r.Left, r.Top, r.Width, r.Height, static_cast<std::int32_t>(k), 0});
  }
  return frames;
}

}  // namespace

std::vector<TFrame> FramesOf(std::int32_t width, std::int32_t height, const TJobOptions& options,
                             const std::function<bool(const TFrame&)>& empty) {
  const TFramePlan& plan = options.Frames;
  if (!plan.RectsFile.empty()) return ListedFrames(width, height, plan);
  if (!options.Sheet()) return {{0, 0, width, height, 0, 0}};
  const std::int32_t w = plan.Width, h = plan.Height, m = plan.Margin, gap = plan.Spacing;
  if (w <= 0 || h <= 0 || m < 0 || gap < 0)
    throw std::invalid_argument("frame size must be positive");
  // W = 2 M + C w + (C - 1) S: the cells fill the grid exactly.
  auto cellsAlong = [&](std::int64_t size, std::int64_t cell) -> std::int64_t {
    const std::int64_t inner = size - 2 * std::int64_t{m} + gap;
    if (inner <= 0 || inner % (cell + gap) != 0) return -1;
    return inner / (cell + gap);
  };
  const std::int64_t columns = cellsAlong(width, w), rows = cellsAlong(height, h);
  if (columns <= 0 || rows <= 0) {
    std::string what = "an image of " + Size(width, height) +
                       " pixels is not a whole number of frames of " + Size(w, h) + " pixels";
    if (m != 0 || gap != 0)
      what += " with a margin of " + std::to_string(m) + " and spacing of " + std::to_string(gap);
    throw TConvertError(what);
  }
  // Frames are numbered by their place in the sheet, empty ones included.
  if (rows * columns > std::numeric_limits<std::int32_t>::max())
    throw TConvertError(
        "an image of " + Size(width, height) + " pixels has " + std::to_string(rows * columns) +
        " frames of " + Size(w, h) + " pixels, more than the " +
        std::to_string(std::numeric_limits<std::int32_t>::max()) + " a sheet can number");
  std::vector<TFrame> frames;
  std::int64_t kept = 0;
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      const TFrame frame{static_cast<std::int32_t>(m + c * (w + gap)),
                         static_cast<std::int32_t>(m + r * (h + gap)),
                         w,
                         h,
                         static_cast<std::int32_t>(r * columns + c),
                         0};
      if (!plan.KeepEmpty && empty && empty(frame)) continue;
      // Counted as they come: a large image of small frames would otherwise
      // become an unbounded list before it is refused.
      if (++kept > static_cast<std::int64_t>(options.MaxFrames)) {
        const bool allKept = plan.KeepEmpty || !empty;
        throw TConvertError("an image of " + Size(width, height) + " pixels has " +
                            (allKept ? std::to_string(rows * columns)
                                     : "more than " + std::to_string(options.MaxFrames)) +
                            (allKept ? " frames of " : " frames that are not empty of ") +
                            Size(w, h) + " pixels, more than the limit of " +
                            std::to_string(options.MaxFrames) +
                            " frames; --max-frames N raises the limit");
      }
      frames.push_back(frame);
    }
  }
  if (frames.empty())
    throw TConvertError("every one of the " + std::to_string(rows * columns) +
                        " frames is fully transparent");
  return frames;
}

void CheckFrameCount(std::uint64_t count, const TJobOptions& options, const std::string& what) {
  if (count > options.MaxFrames)
    throw TConvertError(what + " has " + std::to_string(count) +
                        " frames, more than the limit of " + std::to_string(options.MaxFrames) +
                        " frames; --max-frames N raises the limit");
}

std::int32_t GivenPolls(const TJobOptions& options, std::size_t k) {
  return options.FramePolls[std::min(k, options.FramePolls.size() - 1)];
}

std::vector<std::uint8_t> AnimationVersions(const std::vector<std::int32_t>& polls,
                                            std::int32_t perFrame) {
  // The system counts polls in a byte: frame k shows while the count runs
  // from the version of frame k - 1 to its own.
  std::int64_t cycle = 0;
  for (const std::int32_t p : polls) cycle += std::max(1, p);
  if (cycle > 255) {
    const std::string count = std::to_string(polls.size());
    if (perFrame > 0)
      throw TConvertError("an animation of " + count + " frames at " + std::to_string(perFrame) +
                          " polls a frame needs " + std::to_string(cycle) +
                          " polls, more than the 255 of a cycle");
    throw TConvertError("an animation of " + count + " frames needs " + std::to_string(cycle) +
                        " polls, more than the 255 of a cycle");
  }
  std::vector<std::uint8_t> versions;
  versions.reserve(polls.size());
  std::int32_t version = 0;
  for (const std::int32_t p : polls) {
    version += std::max(1, p);
    versions.push_back(static_cast<std::uint8_t>(version));
  }
  return versions;
}

std::vector<TFrame> CutFrames(const TRgbaImage& png, const TJobOptions& options) {
  std::vector<TFrame> frames =
      FramesOf(png.Width(), png.Height(), options,
               [&](const TFrame& frame) { return IsEmptyFrame(png, frame, options.Convert); });
  CheckFrameCount(frames.size(), options,
                  "an image of " + Size(png.Width(), png.Height()) + " pixels");
  if (!options.Animated()) return frames;
  std::vector<std::int32_t> polls;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (!options.FramePolls.empty())
      polls.push_back(GivenPolls(options, k));
    else if (!options.Frames.Rects.empty())
      polls.push_back(PollsForMilliseconds(options.Frames.Rects[frames[k].Place].Milliseconds));
    else
      throw TConvertError(
          "--animate without durations takes them from a GIF or a frame list (--frames-from); "
          "give them (--animate MS)");
  }
  const std::vector<std::uint8_t> versions =
      AnimationVersions(polls, options.FramePolls.size() == 1 ? options.FramePolls.front() : 0);
  for (std::size_t k = 0; k < frames.size(); ++k) frames[k].Version = versions[k];
  return frames;
}

std::vector<TNamedSprite> BuildFrameSprites(const TRgbaImage& png, const TFrame& frame,
                                            const TJobOptions& options,
                                            const std::string& baseName) {
  return BuildFrameSprites(png, frame, options, baseName, options.Sheet());
}

std::vector<TNamedSprite> BuildFrameSprites(const TRgbaImage& png, const TFrame& frame,
                                            const TJobOptions& options, const std::string& baseName,
                                            bool numbered) {
  const TImageInfo info = InfoOfFrame(png, frame);
  const std::string name = numbered ? baseName + "_" + std::to_string(frame.Place) : baseName;
  std::vector<TNamedSprite> sprites;
  TImageRows source(png, frame.Left, frame.Top);
  sprites.push_back({name, frame.Place, BuildSprite(source, info, options.Convert)});
  const std::int32_t originX = sprites.front().Sprite.Layout.OriginX;
  const std::int32_t originY = sprites.front().Sprite.Layout.OriginY;
  for (const TColourMode mode : {cmQL4, cmQL8}) {
    if (mode == cmQL4 ? !options.Ql4 : !options.Ql8) continue;
    TImageRows again(png, frame.Left, frame.Top);
    sprites.push_back({name + "_ql" + std::to_string(TraitsOf(mode).Number), frame.Place,
                       BuildQLSprite(again, info, mode, options.Convert, originX, originY)});
  }
  for (TNamedSprite& sprite : sprites) sprite.Sprite.Layout.Version = frame.Version;
  return sprites;
}

}  // namespace sprconv
