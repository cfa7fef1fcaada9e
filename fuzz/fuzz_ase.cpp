// libFuzzer target: bytes as an Aseprite file. The reader must refuse it
// (TAseError) or give every frame as the canvas's pixels, without touching
// memory outside what it holds; the tags it gives are played, the slices'
// pivots looked up. The last byte chooses the pixel limit (as libspng's
// fuzzer takes its options from the input), so one target reaches the
// limits' refusals as well as large canvases; frames alternate between
// being made and skipped as its bits say, and one is made again at the end. A broken expectation
// throws std::logic_error, which libFuzzer reports as a crash, like any exception other than the
// promised refusals.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ase/animation_tags.h"
#include "ase/ase_reader.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(std::string("fuzz_ase: ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::uint8_t options = size > 0 ? data[size - 1] : 0;
  // From 2^10 to 2^21 pixels: small canvases refused now and then, none so
  // large that a run slows to a crawl.
  const std::uint64_t limit = std::uint64_t{1} << (10 + options % 12);
  try {
    sprconv::TAseReader reader(bytes, limit);
    Require(sprconv::IsAseSignature(bytes), "read without the signature");
    const std::uint64_t w = static_cast<std::uint64_t>(reader.Width());
    const std::uint64_t h = static_cast<std::uint64_t>(reader.Height());
    Require(w > 0 && h > 0 && w * h <= limit, "canvas size");
    for (const sprconv::TAnimationTag& tag : reader.Tags()) {
      try {
        for (const std::int32_t frame : sprconv::TagCycle(tag, std::size_t(reader.FrameCount())))
          Require(frame >= tag.From && frame <= tag.To, "tag frame");
      } catch (const sprconv::TTagError&) {
      }
    }
    std::vector<std::uint8_t> rgba;
    sprconv::TAseReader::TFrameInfo info;
    std::int32_t frames = 0;
    for (;;) {
      const bool make = ((options >> 4) >> (frames % 4) & 1) == 0;
      if (!(make ? reader.Next(rgba, info) : reader.Skip(info))) break;
      Require(info.Index == frames, "frame index");
      if (make) Require(rgba.size() == w * h * 4, "frame size");
      sprconv::PivotAt(reader.Slices(), frames);
      ++frames;
    }
    Require(frames == reader.FrameCount(), "frame count");
    // One frame again, out of order: its palette made again from the start.
    reader.Frame(static_cast<std::int32_t>(options % frames), rgba, info);
    Require(rgba.size() == w * h * 4, "frame size out of order");
  } catch (const sprconv::TAseError&) {
  }
  return 0;
}
