// Aseprite files (.aseprite, .ase): each frame flattened from its visible
// layers into RGBA, one at a time, with the file's tags and slices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ase/animation_tags.h"
#include "io/input_file.h"
#include "sprite/pixel_limit.h"

namespace sprconv {

// An Aseprite file that cannot be read, is damaged, or uses what the reader
// does not draw (a tilemap layer, a blend mode other than normal). The
// message names the cause and, for damage, the file offset.
class TAseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file whose canvas (or one of whose cels) has more pixels than the limit
// it was opened with.
class TAseTooLarge final : public TAseError, public TPixelLimitExceeded {
 public:
  TAseTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t limit)
      : TAseError(PixelLimitMessage(width, height, limit)),
        TPixelLimitExceeded(width, height, limit) {}
  // The same with a message of its own (the canvases of nested groups).
  TAseTooLarge(const std::string& message, std::uint64_t width, std::uint64_t height,
               std::uint64_t limit)
      : TAseError(message), TPixelLimitExceeded(width, height, limit) {}
};

// The bytes an Aseprite file starts with are its size (4 bytes), then the
// magic number 0xA5E0, little-endian.
inline constexpr std::size_t kAseSignatureBytes = 6;
// Whether bytes (a file's first kAseSignatureBytes at least) are those of an
// Aseprite file.
bool IsAseSignature(std::span<const std::uint8_t> bytes);
// Whether the file name ends in ".aseprite" or ".ase" in any letter case.
bool IsAseName(const std::filesystem::path& path);

// A slice: a named rectangle of the canvas, changing at key frames.
struct TAseSliceKey {
  std::int32_t Frame = 0;  // from this frame on (until the next key)
  std::int32_t X = 0, Y = 0;
  std::uint32_t Width = 0, Height = 0;  // 0: the slice is hidden from this frame on
  bool HasCentre = false;               // a 9-patch slice: its centre, relative to X, Y
  std::int32_t CentreX = 0, CentreY = 0;
  std::uint32_t CentreWidth = 0, CentreHeight = 0;
  bool HasPivot = false;  // the pivot, relative to X, Y
  std::int32_t PivotX = 0, PivotY = 0;
};
struct TAseSlice {
  std::string Name;
  std::vector<TAseSliceKey> Keys;  // in the file's order
};

// The key of the slice that applies to frame (the last key at or before it),
// or null when none does or the slice is hidden there.
const TAseSliceKey* SliceKeyAt(const TAseSlice& slice, std::int32_t frame);
// The canvas point the first slice with a pivot (in the file's order) puts
// at frame: its key's X + PivotX, Y + PivotY. Nothing when no shown slice
// has a pivot there.
struct TAsePoint {
  std::int32_t X = 0, Y = 0;
};
std::optional<TAsePoint> PivotAt(const std::vector<TAseSlice>& slices, std::int32_t frame);

// Reads an Aseprite file frame by frame, like an animated GIF: Next gives
// each frame as it is shown, the visible layers composited onto a
// transparent canvas. The file is read where it is needed (its chunks are
// looked at once when it is opened, the cels of a frame when the frame is
// made); memory is the canvas, a row of a cel and an index of the cels, so
// it follows the canvas and not the number of frames. (An image larger than
// the canvas that links show in other frames keeps its part on the canvas
// once read, so that it is not inflated whole again for each of them; those
// parts count against the pixel limit with the canvas.)
//
// Drawn: image layers shown (their own visible flag and every group above
// them visible; reference layers are not drawn), each cel with the normal
// blend mode at the cel's opacity times the layer's (the layer's only when
// the header says layer opacities are valid), in layer order changed by
// each cel's z-index; with the header's flag for groups, each group drawn
// on its own first and then as one layer with its own opacity (a cel's
// z-index moves it among its group's layers only). Colour depths 32 (RGBA),
// 16 (grey and alpha) and 8 (indexed: the palette's colours with their
// alpha; the header's transparent index draws nothing on every layer but
// the background layer). Linked cels show the image of the cel they link
// to (in any frame, links followed) at their own place and opacity.
// Refused when opened (TAseError naming the layer): a shown tilemap layer,
// a shown layer of a type the reader does not know, a shown layer (or group
// composited on its own) with another blend mode.
class TAseReader {
 public:
  // Opens the file (a regular file only), reads its header and looks at
  // every frame and chunk. Throws TAseError when it cannot be read, is no
  // Aseprite file, or is damaged, TAseTooLarge when its canvas has more than
  // maxPixels pixels.
  TAseReader(const std::filesystem::path& path, std::uint64_t maxPixels = kDefaultMaxPixels);
  // The same for a file open already (read by offset: what was peeked at
  // does not matter).
  TAseReader(TInputFile file, std::uint64_t maxPixels = kDefaultMaxPixels);
  // The same for a file's bytes in memory, which must outlive the reader.
  explicit TAseReader(std::span<const std::uint8_t> bytes,
                      std::uint64_t maxPixels = kDefaultMaxPixels);
  ~TAseReader();
  TAseReader(const TAseReader&) = delete;
  TAseReader& operator=(const TAseReader&) = delete;

  std::int32_t Width() const;
  std::int32_t Height() const;
  // 32, 16 or 8.
  std::int32_t Depth() const;
  std::int32_t FrameCount() const;
  // The version of the file as it is now (nothing for bytes in memory).
  std::optional<TFileVersion> FileVersion() const;
  const std::vector<TAnimationTag>& Tags() const;
  const std::vector<TAseSlice>& Slices() const;

  struct TFrameInfo {
    std::int32_t Index = 0;  // the frame's place, from 0
    // How long the frame shows: its own duration, else the header's speed
    // (0 when the file gives neither).
    std::int32_t Milliseconds = 0;
  };
  // The next frame as shown: Width x Height 8-bit RGBA pixels (straight
  // alpha, rows top to bottom) into rgba; false after the last. Throws
  // TAseError for damaged cel data (naming the frame, the layer and the
  // offset) or an index that the palette does not hold, TAseTooLarge when
  // the parts of linked images it keeps would pass the pixel limit.
  bool Next(std::vector<std::uint8_t>& rgba, TFrameInfo& info);
  // The same without the pixels: only the frame's timing.
  bool Skip(TFrameInfo& info);
  // Frame index (from 0) as Next gives it, in any order (a tag that plays
  // back and forth), without moving Next on. Throws std::out_of_range for an
  // index outside the file's frames, and what Next throws.
  void Frame(std::int32_t index, std::vector<std::uint8_t>& rgba, TFrameInfo& info);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace sprconv
