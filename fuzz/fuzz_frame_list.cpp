// libFuzzer target: bytes as a JSON frame list, as packers and editors write
// them. The reader must refuse the text (TConvertError) or give what it
// promises: at least one frame and no more than the limit, no two of one
// name, every rectangle and trimmed frame of a size that can be, every tag
// played or refused in words, every name made a label an assembler takes.
// The frames are then cut from a small image and (as the last byte says)
// built into sprites, so that rectangles, trims, rotations and pivots from
// any text reach the cutter. The input's length chooses the frame limit and
// whether sprites are built (as libspng's fuzzer takes its options from the
// input; a JSON text ends in what JSON allows, so its last byte cannot carry
// them, while blanks change its length freely). A broken promise
// throws std::logic_error, which libFuzzer reports as a crash, like any
// exception other than the promised refusals.
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/job_plan.h"
#include "image/rgba_image.h"
#include "text/labels.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(std::string("fuzz_frame_list: ") + what);
}

// A sheet of 16 x 16 pixels of many colours and alphas, for the frames to
// be cut from.
const sprconv::TRgbaImage& Sheet() {
  static const sprconv::TRgbaImage sheet = [] {
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(i * 29 + (i >> 6) * 7);
    return sprconv::TRgbaImage(std::move(pixels), {.Width = 16, .Height = 16});
  }();
  return sheet;
}

void CheckList(const sprconv::TFrameList& list, std::uint64_t maxFrames) {
  Require(!list.Frames.empty(), "no frame");
  Require(list.Frames.size() <= maxFrames, "more frames than the limit");
  std::set<std::string_view> names;
  for (std::size_t k = 0; k < list.Frames.size(); ++k) {
    const sprconv::TFrameRect& f = list.Frames[k];
    Require(f.Left >= 0 && f.Top >= 0 && f.Width > 0 && f.Height > 0, "rectangle");
    Require(f.Milliseconds >= 0, "duration");
    if (f.SourceWidth > 0 || f.SourceHeight > 0) {
      Require(f.SourceWidth > 0 && f.SourceHeight > 0, "source size");
      Require(f.OffsetX >= 0 && f.OffsetY >= 0, "trim offset");
      Require(std::int64_t{f.OffsetX} + f.Width <= f.SourceWidth &&
                  std::int64_t{f.OffsetY} + f.Height <= f.SourceHeight,
              "trimmed frame outside its source size");
    }
    if (!f.Name.empty()) Require(names.insert(f.Name).second, "two frames of one name");
    Require(sprconv::IsValidLabelName(sprconv::SpriteNameOfFrame(f.Name)), "label");
    Require(!sprconv::FrameLabel(f, k).empty(), "frame label");
  }
  for (const sprconv::TAnimationTag& tag : list.Tags) {
    try {
      const std::vector<std::size_t> order = sprconv::TagFrameOrder(list, tag.Name, "fuzz.json");
      const std::vector<sprconv::TFrameRect> frames =
          sprconv::TagFrames(list, tag.Name, "fuzz.json");
      Require(frames.size() == order.size(), "tag frames");
      for (const std::size_t k : order) Require(k < list.Frames.size(), "tag frame");
    } catch (const sprconv::TConvertError&) {
    }
  }
}

// The frames cut from the sheet, and (build) the sprites of the small ones.
void Cut(sprconv::TFrameList list, bool build) {
  sprconv::TJobOptions options;
  options.Frames.RectsFile = "fuzz.json";
  options.Frames.Rects = std::move(list.Frames);
  options.Frames.OriginYGiven = build;
  options.Ql4 = build;
  const sprconv::TRgbaImage& sheet = Sheet();
  try {
    const std::vector<sprconv::TFrame> frames = sprconv::FramesOf(16, 16, options, nullptr);
    std::size_t built = 0;
    for (const sprconv::TFrame& frame : frames) {
      Require(frame.Left + (frame.Rotated ? frame.Height : frame.Width) <= 16 &&
                  frame.Top + (frame.Rotated ? frame.Width : frame.Height) <= 16,
              "a frame outside the sheet");
      // Large untrimmed canvases are built in the tests; here a few small.
      if (!build || built == 8 ||
          std::int64_t{frame.SpriteWidth()} * frame.SpriteHeight() > 64 * 64)
        continue;
      ++built;
      sprconv::IsEmptyFrame(sheet, frame, options.Convert);
      for (const sprconv::TNamedSprite& sprite :
           sprconv::BuildFrameSprites(sheet, frame, options, "fuzz"))
        Require(sprite.Sprite.Layout.Width > 0, "sprite");
    }
  } catch (const sprconv::TConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t maxFrames = 1 + size % 64;
  const bool build = (size >> 6) % 2 != 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sprconv::TFrameList list;
  try {
    list = sprconv::ParseFrameList(text, "fuzz.json", maxFrames);
  } catch (const sprconv::TConvertError&) {
    return 0;
  }
  CheckList(list, maxFrames);
  Cut(std::move(list), build);
  return 0;
}
