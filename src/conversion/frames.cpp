/*
 * Turns an image and the job's options into a list of frames, then each frame into sprites.
 * FramesOf takes the frames from a frame list, the whole image or a grid of equal cells. CutFrames
 * calls it with a test for transparent cells, holds the result to the frame and pixel limits and,
 * for an animation, gives each frame its version byte. BuildFrameSprites then reads the pixels of
 * one frame through TFrameRows, a fresh one for each sprite. A frame's Place, its index in the
 * list or the sheet before anything is skipped, links it to its duration and its name.
 */
#include "conversion/frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "conversion/convert_error.h"
#include "conversion/frame_list.h"
#include "conversion/ql_sprite.h"

namespace sprconv {
namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The size is the sprite's, with any trimmed border put back, not that of the rectangle stored in
// the image. The rest is what InfoOf gives for the whole image.
TImageInfo InfoOfFrame(const TRgbaImage& png, const TFrame& frame) {
  TImageInfo info = InfoOf(png);
  info.Width = frame.SpriteWidth();
  info.Height = frame.SpriteHeight();
  return info;
}

// The rows of a frame's sprite: the image's own rows where the frame is
// neither trimmed nor rotated, else each row made up: transparent, with the
// frame's pixels placed in it, read down a column of the image for a frame
// stored rotated.
class TFrameRows final : public TRowSource {
 public:
  TFrameRows(const TRgbaImage& png, const TFrame& frame) : png_(png), frame_(frame) {
    // A row_ left empty is how NextRow knows it can hand out the image's own rows.
    if (frame.Rotated || frame.CanvasWidth > 0)
      row_.resize(static_cast<std::size_t>(frame.SpriteWidth()) * 4);
  }

  // Serves a single pass from top to bottom: each call moves on one row and nothing checks for the
  // end, so call it at most SpriteHeight() times. A made-up row lives in row_ and is overwritten
  // by the next call.
  const std::uint8_t* NextRow() override {
    const std::int32_t y = next_++;
    const TFrame& f = frame_;
    if (row_.empty()) return png_.Row(f.Top + y) + static_cast<std::size_t>(f.Left) * 4;
    // The buffer still holds the row before, which would show through around a trimmed frame.
    std::fill(row_.begin(), row_.end(), std::uint8_t{0});
    // sy is the row within the trimmed pixels. With OffsetY 2 and Height 3, sprite rows 2 to 4
    // give sy 0 to 2, and the rows above and below stay transparent.
    const std::int32_t sy = y - f.OffsetY;
    if (sy < 0 || sy >= f.Height) return row_.data();
    std::uint8_t* out = row_.data() + static_cast<std::size_t>(f.OffsetX) * 4;
    if (!f.Rotated) {
      std::copy_n(png_.Row(f.Top + sy) + static_cast<std::size_t>(f.Left) * 4,
                  static_cast<std::size_t>(f.Width) * 4, out);
      return row_.data();
    }
    // Turned 90 degrees clockwise, the frame's row sy is the image's column
    // Left + Height - 1 - sy, read from the top: the frame's top left pixel
    // is the stored top right one.
    const std::size_t column = static_cast<std::size_t>(f.Left + f.Height - 1 - sy) * 4;
    // Width and Height are those of the upright frame. One 2 wide and 3 tall stored at 10,5 takes
    // 3 x 2 pixels of the image: its row 0 is column 12 and its row 2 is column 10, each read at
    // image rows 5 and 6.
    for (std::int32_t x = 0; x < f.Width; ++x, out += 4)
      std::copy_n(png_.Row(f.Top + x) + column, 4, out);
    return row_.data();
  }

 private:
  // Both are references, so the image and the frame must outlive this reader.
  const TRgbaImage& png_;
  const TFrame& frame_;
  std::vector<std::uint8_t> row_;
  std::int32_t next_ = 0;
};

}  // namespace

// Tests the alpha after TPixelValues has applied the transparency options, not the image's raw
// alpha, and stops at the first pixel that is not fully transparent.
bool IsEmptyFrame(const TRgbaImage& png, const TFrame& frame, const TConvertOptions& options) {
  TFrameRows rows(png, frame);
  TPixelValues values(rows, InfoOfFrame(png, frame), TransparencyOf(options));
  for (std::int32_t y = 0; y < frame.SpriteHeight(); ++y) {
    const std::uint8_t* row = values.NextRow();
    for (std::int32_t x = 0; x < frame.SpriteWidth(); ++x)
      if (row[x * 4 + 3] != 0) return false;
  }
  return true;
}

// One poll is 20 ms, rounded to the nearest with halves going up: 100 ms gives 5 and 50 ms (2.5)
// gives 3. A duration of 0 still gives 1, so each frame is shown.
std::int32_t PollsForMilliseconds(std::int32_t ms) {
  return std::max(1, static_cast<std::int32_t>(std::lround(ms / 20.0)));
}

namespace {

// The origin coordinate a pivot (a fraction of size) gives: the nearest
// pixel, halves towards the top left, as the centre of an odd size is.
std::int32_t PivotCoordinate(double fraction, std::int32_t size, const std::string& where) {
  // Half of 5 pixels is 2.5, which becomes 2, the middle pixel; half of 16 is exactly 8. A
  // fraction of 1 gives the size itself, one past the last pixel, and is accepted.
  const double at = std::ceil(fraction * size - 0.5);
  // Tested before the cast, since converting a double outside the integer's range is undefined.
  // NaN passes both comparisons, hence isfinite.
  if (!std::isfinite(at) || at < -32768 || at > 32767)
    throw TConvertError(where + ": its pivot of " + std::to_string(fraction) + " of " +
                        std::to_string(size) +
                        " pixels puts the origin outside the header's -32768 to 32767");
  return static_cast<std::int32_t>(at);
}

// The range of places given, refused where it goes past the last frame
// (count of them).
void CheckRange(const TFramePlan& plan, std::int64_t count, const std::string& what) {
  if (plan.Ranged() && plan.Last >= count)
    throw TConvertError("--frame-range " + std::to_string(plan.First) + "-" +
                        std::to_string(plan.Last) + " goes past the last frame: " + what + " has " +
                        std::to_string(count) +
                        (count == 1 ? " frame (place 0)" : " frames (places 0 to ") +
                        (count == 1 ? "" : std::to_string(count - 1) + ")"));
}

// Frames from a list are taken as listed: transparent ones stay, and the frame limit is left to
// the caller. places receives the number of places in the range, or of the whole list.
std::vector<TFrame> ListedFrames(std::int32_t width, std::int32_t height, const TFramePlan& plan,
                                 std::int64_t* places) {
  if (plan.Rects.empty()) throw TConvertError(plan.RectsFile + ": lists no frame (not read?)");
  const auto listed = static_cast<std::int64_t>(plan.Rects.size());
  CheckRange(plan, listed, plan.RectsFile);
  if (places != nullptr)
    *places = plan.Ranged() ? std::int64_t{plan.Last} - plan.First + 1 : listed;
  std::vector<TFrame> frames;
  for (std::size_t k = 0; k < plan.Rects.size(); ++k) {
    // Skipped before its rectangle is looked at, so a bad frame outside the range does not stop
    // the job.
    if (!plan.InRange(static_cast<std::int64_t>(k))) continue;
    const TFrameRect& r = plan.Rects[k];
    const std::string where = plan.RectsFile + ": frame " + FrameLabel(r, k);
    // A rotated frame lies in the image turned: as tall as it is wide.
    const std::int32_t across = r.Rotated ? r.Height : r.Width;
    const std::int32_t down = r.Rotated ? r.Width : r.Height;
    // The sums are made in 64 bits so that a huge Left or Top cannot wrap round and pass. A
    // rotated frame of 10 x 20 at 90,0 needs columns up to 110 and is refused in an image 100
    // wide, though upright it would fit.
    if (r.Width <= 0 || r.Height <= 0 || r.Left < 0 || r.Top < 0 ||
        std::int64_t{r.Left} + across > width || std::int64_t{r.Top} + down > height)
      throw TConvertError(where + ": the rectangle of " + Size(across, down) + " pixels at " +
                          std::to_string(r.Left) + "," + std::to_string(r.Top) +
                          (r.Rotated ? " (the frame rotated)" : "") +
                          " lies outside the image of " + Size(width, height) + " pixels");
    TFrame frame;
    frame.Left = r.Left;
    frame.Top = r.Top;
    frame.Width = r.Width;
    frame.Height = r.Height;
    // The index in the whole list, not among the frames kept: CutFrames looks up the duration by
    // it.
    frame.Place = static_cast<std::int32_t>(k);
    frame.Rotated = r.Rotated;
    // Without a source size the canvas stays unset, which TFrameRows takes as untrimmed. NextRow
    // copies to these offsets unchecked, so the trimmed rectangle must lie inside its source size,
    // as ParseFrameList demands.
    if (r.SourceWidth > 0 && r.SourceHeight > 0) {
      frame.CanvasWidth = r.SourceWidth;
      frame.CanvasHeight = r.SourceHeight;
      frame.OffsetX = r.OffsetX;
      frame.OffsetY = r.OffsetY;
    }
    // Comes after the canvas is set, because the pivot is a fraction of the untrimmed size.
    if (r.HasPivot) {
      frame.HasPivot = true;
      frame.PivotX = PivotCoordinate(r.PivotX, frame.SpriteWidth(), where);
      frame.PivotY = PivotCoordinate(r.PivotY, frame.SpriteHeight(), where);
    }
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace

// A frame list goes before a grid, and with neither the whole image is the one frame. Only grid
// cells are tested with empty; without that function, or with KeepEmpty, all are kept. places
// counts the places looked at, dropped empty ones included. Unless allowNone is set, a grid that
// leaves no frame is an error.
std::vector<TFrame> FramesOf(std::int32_t width, std::int32_t height, const TJobOptions& options,
                             const std::function<bool(const TFrame&)>& empty, bool allowNone,
                             std::int64_t* places) {
  const TFramePlan& plan = options.Frames;
  if (!plan.RectsFile.empty()) return ListedFrames(width, height, plan, places);
  if (!options.Sheet()) {
    TFrame whole;
    whole.Width = width;
    whole.Height = height;
    if (places != nullptr) *places = 1;
    return {whole};
  }
  const std::int32_t w = plan.Width, h = plan.Height, m = plan.Margin, gap = plan.Spacing;
  if (w <= 0 || h <= 0 || m < 0 || gap < 0)
    throw std::invalid_argument("frame size must be positive");
  // W = 2 M + C w + (C - 1) S: the cells fill the grid exactly.
  auto cellsAlong = [&](std::int64_t size, std::int64_t cell) -> std::int64_t {
    // One gap is added so that each cell, the last too, takes cell + gap. A width of 72 with
    // margin 1, spacing 2 and cells of 16 gives 72 - 2 + 2 = 72, and 72 / 18 = 4 columns.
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
  const std::int64_t cells = rows * columns;
  // Place is a 32-bit number, so this must hold before the casts in the loop.
  if (cells > std::numeric_limits<std::int32_t>::max())
    throw TConvertError(
        "an image of " + Size(width, height) + " pixels has " + std::to_string(cells) +
        " frames of " + Size(w, h) + " pixels, more than the " +
        std::to_string(std::numeric_limits<std::int32_t>::max()) + " a sheet can number");
  CheckRange(plan, cells, "an image of " + Size(width, height) + " pixels cut into " + Size(w, h));
  // The places kept: all of them, or the range.
  const std::int64_t first = plan.Ranged() ? plan.First : 0;
  const std::int64_t last = plan.Ranged() ? plan.Last : cells - 1;
  if (places != nullptr) *places = last - first + 1;
  std::vector<TFrame> frames;
  std::int64_t kept = 0;
  for (std::int64_t place = first; place <= last; ++place) {
    // Row by row, or column by column.
    const std::int64_t r = plan.Columns ? place % rows : place / columns;
    // In a sheet of 4 columns and 3 rows, place 5 is row 1, column 1 when counted by rows, but row
    // 2, column 1 when counted by columns.
    const std::int64_t c = plan.Columns ? place / rows : place % columns;
    TFrame frame;
    frame.Left = static_cast<std::int32_t>(m + c * (w + gap));
    frame.Top = static_cast<std::int32_t>(m + r * (h + gap));
    frame.Width = w;
    frame.Height = h;
    frame.Place = static_cast<std::int32_t>(place);
    // A dropped cell leaves a hole in the numbering: the later frames keep their places. It does
    // not count towards the limit either.
    if (!plan.KeepEmpty && empty && empty(frame)) continue;
    // Counted as they come: a large image of small frames would otherwise
    // become an unbounded list before it is refused.
    if (++kept > static_cast<std::int64_t>(options.MaxFrames)) {
      // The exact number is known only when no cell can be dropped; otherwise the loop stops here
      // with the rest untested, so the message says "more than".
      const bool allKept = plan.KeepEmpty || !empty;
      throw TConvertError("an image of " + Size(width, height) + " pixels has " +
                          (allKept ? std::to_string(last - first + 1)
                                   : "more than " + std::to_string(options.MaxFrames)) +
                          (allKept ? " frames of " : " frames that are not empty of ") +
                          Size(w, h) + " pixels" + (plan.Ranged() ? " in the range" : "") +
                          ", more than the limit of " + std::to_string(options.MaxFrames) +
                          " frames; --max-frames N raises the limit");
    }
    frames.push_back(frame);
  }
  if (frames.empty() && !allowNone)
    throw TConvertError(plan.Ranged() ? "every one of the frames " + std::to_string(first) +
                                            " to " + std::to_string(last) + " is fully transparent"
                                      : "every one of the " + std::to_string(cells) +
                                            " frames is fully transparent");
  return frames;
}

void CheckFrameCount(std::uint64_t count, const TJobOptions& options, const std::string& what) {
  if (count > options.MaxFrames)
    throw TConvertError(what + " has " + std::to_string(count) +
                        " frames, more than the limit of " + std::to_string(options.MaxFrames) +
                        " frames; --max-frames N raises the limit");
}

// Counts the sprites' pixels, transparent borders included, and widens before multiplying so that
// the product is made in 64 bits.
std::uint64_t PixelsOf(const std::vector<TFrame>& frames) {
  std::uint64_t pixels = 0;
  for (const TFrame& frame : frames)
    pixels += std::uint64_t(frame.SpriteWidth()) * std::uint64_t(frame.SpriteHeight());
  return pixels;
}

// The limit is on the sum over the frames, and reaching it exactly is allowed. all is false when
// count covers only the first of the frames, which changes just the wording.
void CheckFramePixels(std::uint64_t pixels, std::uint64_t count, const TJobOptions& options,
                      bool all) {
  const std::uint64_t limit = options.Convert.MaxPixels;
  if (pixels <= limit) return;
  const std::string what = count == 1 && all
                               ? "its frame has " + std::to_string(pixels) + " pixels"
                               : (all ? "its " : "its first ") + std::to_string(count) +
                                     " frames have " + std::to_string(pixels) + " pixels together";
  throw TConvertError(what + ", more than the limit of " + std::to_string(limit) +
                      " pixels; --max-pixels N raises the limit");
}

// Does not return: perFrame, when above 0, only adds the shared duration to the message.
void RefuseCycle(std::size_t count, std::int64_t cycle, std::int32_t perFrame) {
  const std::string frames = std::to_string(count);
  if (perFrame > 0)
    throw TConvertError("an animation of " + frames + " frames at " + std::to_string(perFrame) +
                        " polls a frame needs " + std::to_string(cycle) +
                        " polls, more than the 255 of a cycle");
  throw TConvertError("an animation of " + frames + " frames needs " + std::to_string(cycle) +
                      " polls, more than the 255 of a cycle");
}

// The last duration given serves all later frames: with 5 and 10 given, frame 3 gets 10.
// FramePolls must not be empty, or size() - 1 would wrap round.
std::int32_t GivenPolls(const TJobOptions& options, std::size_t k) {
  return options.FramePolls[std::min(k, options.FramePolls.size() - 1)];
}

// Versions are running totals: polls of 5, 3 and 0 give 5, 8 and 9, as a frame takes at least one
// poll. They therefore rise strictly, and the last one is the length of the cycle.
std::vector<std::uint8_t> AnimationVersions(const std::vector<std::int32_t>& polls,
                                            std::int32_t perFrame) {
  // The system counts polls in a byte: frame k shows while the count runs
  // from the version of frame k - 1 to its own.
  std::int64_t cycle = 0;
  for (const std::int32_t p : polls) cycle += std::max(1, p);
  // Must come before the second loop: with the total at most 255, no version is cut short by the
  // cast to a byte.
  if (cycle > 255) RefuseCycle(polls.size(), cycle, perFrame);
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
  // FramesOf has counted only grid cells against the limit; this catches a frame list that is too
  // long.
  CheckFrameCount(frames.size(), options,
                  "an image of " + Size(png.Width(), png.Height()) + " pixels");
  // Frames placed back in larger sprites, or overlapping, make more pixels
  // than the image has.
  CheckFramePixels(PixelsOf(frames), frames.size(), options);
  if (!options.Animated()) return frames;
  std::vector<std::int32_t> polls;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    // Given durations go before those of the list. They are dealt out by k, the position among the
    // frames kept, whereas the list is indexed by Place: with the range 4-6, the first frame takes
    // the duration of entry 4.
    if (!options.FramePolls.empty())
      polls.push_back(GivenPolls(options, k));
    else if (!options.Frames.Rects.empty())
      polls.push_back(PollsForMilliseconds(options.Frames.Rects[frames[k].Place].Milliseconds));
    else
      throw TConvertError(
          "--animate without durations takes them from a GIF or a frame list (--frames-from); "
          "give them (--animate MS)");
  }
  // Only a single duration shared by all the frames is worth naming in the error; 0 leaves it out.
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
  // Numbered by Place, so place 3 of "walk" is "walk_3" even when empty cells before it were
  // dropped.
  const std::string name = numbered ? baseName + "_" + std::to_string(frame.Place) : baseName;
  std::vector<TNamedSprite> sprites;
  TFrameRows source(png, frame);
  sprites.push_back({name, frame.Place, BuildSprite(source, info, options.Convert)});
  TSpriteLayout& head = sprites.front().Sprite.Layout;
  // Set in the layout, not the options, where -1 would mean the centre.
  if (frame.HasPivot && !options.Frames.OriginXGiven) head.OriginX = frame.PivotX;
  // Each axis is settled on its own: an origin given for one leaves the pivot in force for the
  // other.
  if (frame.HasPivot && !options.Frames.OriginYGiven) head.OriginY = frame.PivotY;
  // Copied out because head refers into the vector, and the push_back calls below may move its
  // elements. The QL sprites get the same origin as the first sprite.
  const std::int32_t originX = head.OriginX;
  const std::int32_t originY = head.OriginY;
  for (const TColourMode mode : {cmQL4, cmQL8}) {
    if (mode == cmQL4 ? !options.Ql4 : !options.Ql8) continue;
    // The first reader has been used up by BuildSprite, so each further sprite needs a new one
    // starting at row 0.
    TFrameRows again(png, frame);
    sprites.push_back({name + "_ql" + std::to_string(TraitsOf(mode).Number), frame.Place,
                       BuildQLSprite(again, info, mode, options.Convert, originX, originY)});
  }
  // Done last so that the sprites of all modes carry the same version and change frame together.
  for (TNamedSprite& sprite : sprites) sprite.Sprite.Layout.Version = frame.Version;
  return sprites;
}

}  // namespace sprconv
