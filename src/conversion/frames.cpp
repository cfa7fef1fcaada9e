#include "conversion/frames.h"

#include <cmath>
#include <string>

#include "conversion/convert_error.h"
#include "conversion/ql_sprite.h"

namespace sprconv {
namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Whether every pixel of the frame is fully transparent once the options'
// transparency is applied.
bool IsEmpty(const TPngImage& png, const TImageInfo& frame, std::int32_t left, std::int32_t top,
             const TConvertOptions& options) {
  TImageRows rows(png, left, top);
  TPixelValues values(rows, frame, TransparencyOf(options));
  for (std::int32_t y = 0; y < frame.Height; ++y) {
    const std::uint8_t* row = values.NextRow();
    for (std::int32_t x = 0; x < frame.Width; ++x)
      if (row[x * 4 + 3] != 0) return false;
  }
  return true;
}

}  // namespace

std::int32_t PollsForMilliseconds(std::int32_t ms) {
  return std::max(1, static_cast<std::int32_t>(std::lround(ms / 20.0)));
}

std::vector<TNamedSprite> BuildMembers(const TPngImage& png, const TConvertOptions& options,
                                       const TMemberPlan& plan, const std::string& baseName) {
  const bool sheet = plan.Frames.Width > 0;
  const std::int32_t frameWidth = sheet ? plan.Frames.Width : png.Width();
  const std::int32_t frameHeight = sheet ? plan.Frames.Height : png.Height();
  if (frameWidth <= 0 || frameHeight <= 0)
    throw std::invalid_argument("frame size must be positive");
  if (png.Width() % frameWidth != 0 || png.Height() % frameHeight != 0)
    throw TConvertError("an image of " + Size(png.Width(), png.Height()) +
                        " pixels is not a whole number of frames of " +
                        Size(frameWidth, frameHeight) + " pixels");
  const std::int32_t columns = png.Width() / frameWidth;
  const std::int32_t rows = png.Height() / frameHeight;
  TImageInfo frame = InfoOf(png);
  frame.Width = frameWidth;
  frame.Height = frameHeight;

  std::vector<TNamedSprite> members;
  std::vector<std::int32_t> frameOf;  // for each member, its frame's place in the chain, from 1
  std::int32_t kept = 0;
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      const std::int32_t left = c * frameWidth, top = r * frameHeight;
      if (sheet && !plan.Frames.KeepEmpty && IsEmpty(png, frame, left, top, options)) continue;
      ++kept;
      const std::string name = sheet ? baseName + "_" + std::to_string(r * columns + c) : baseName;
      TImageRows source(png, left, top);
      TSprite sprite = BuildSprite(source, frame, options);
      const std::int32_t originX = sprite.Layout.OriginX, originY = sprite.Layout.OriginY;
      const std::int32_t place = r * columns + c;
      members.push_back({name, place, std::move(sprite)});
      frameOf.push_back(kept);
      for (const std::int32_t mode : {4, 8}) {
        if (mode == 4 ? !plan.Ql4 : !plan.Ql8) continue;
        TImageRows again(png, left, top);
        members.push_back({name + "_ql" + std::to_string(mode), place,
                           BuildQLSprite(again, frame, mode, options, originX, originY)});
        frameOf.push_back(kept);
      }
    }
  }
  if (members.empty())
    throw TConvertError("every one of the " + std::to_string(columns * rows) +
                        " frames is fully transparent");
  if (plan.FramePolls > 0) {
    // The system counts polls in a byte: frame k shows while the count runs
    // from version k - 1 to version k.
    const std::int64_t cycle = std::int64_t{kept} * plan.FramePolls;
    if (cycle > 255)
      throw TConvertError("an animation of " + std::to_string(kept) + " frames at " +
                          std::to_string(plan.FramePolls) + " polls a frame needs " +
                          std::to_string(cycle) + " polls, more than the 255 of a cycle");
    for (std::size_t m = 0; m < members.size(); ++m)
      members[m].Sprite.Layout.Version = static_cast<std::uint8_t>(frameOf[m] * plan.FramePolls);
  }
  return members;
}

}  // namespace sprconv
