// Everything a run does to each input: the one options record that png2spr
// and the window fill and the job reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sprite/sprite_types.h"
#include "text/option_texts.h"

namespace sprconv {

// At most this many frames come of one input unless MaxFrames says otherwise.
inline constexpr std::uint64_t kDefaultMaxFrames = 65536;

// A frame of a frame list (ParseFrameList): where it lies in the sheet, how
// to place it back into its untrimmed frame, and its duration.
struct TFrameRect {
  std::string Name;  // as the list names it ("filename" or its key); empty when it has none
  // The top left corner in the sheet, and the frame's pixels as shown (a
  // rotated frame takes Height x Width pixels of the sheet).
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Milliseconds = 0;  // 0: none given
  // Stored turned 90 degrees clockwise.
  bool Rotated = false;
  // Trimmed: the pixels lie at OffsetX, OffsetY in a frame of SourceWidth x
  // SourceHeight, transparent around them; 0 x 0 when not trimmed.
  std::int32_t SourceWidth = 0;
  std::int32_t SourceHeight = 0;
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  // The origin as fractions of the (untrimmed) frame's size.
  bool HasPivot = false;
  double PivotX = 0;
  double PivotY = 0;
};

// The frames of a frame list, shared by every copy of the options that
// holds them: a list may hold millions of frames, and the options are copied
// for each input and each image. Read like the vector it is made of.
class TFrameRects {
 public:
  TFrameRects() = default;
  // Implicit: a list's frames are assigned as they are.
  TFrameRects(std::vector<TFrameRect> rects)
      : rects_(std::make_shared<const std::vector<TFrameRect>>(std::move(rects))) {}

  bool empty() const { return rects_ == nullptr || rects_->empty(); }
  std::size_t size() const { return rects_ == nullptr ? 0 : rects_->size(); }
  const TFrameRect& operator[](std::size_t k) const { return (*rects_)[k]; }
  const TFrameRect* begin() const { return rects_ == nullptr ? nullptr : rects_->data(); }
  const TFrameRect* end() const { return begin() + size(); }

 private:
  std::shared_ptr<const std::vector<TFrameRect>> rects_;
};

// How an image is cut into frames.
struct TFramePlan {
  std::int32_t Width = 0;  // 0: the whole image is one sprite
  std::int32_t Height = 0;
  bool KeepEmpty = false;  // also the frames that are fully transparent
  // Pixels of border around the grid, and between two cells.
  std::int32_t Margin = 0;
  std::int32_t Spacing = 0;
  // The grid read top to bottom, then left to right: places count down each
  // column first.
  bool Columns = false;
  // Only the frames whose places are First to Last (of the grid or the
  // list), when Last is not negative.
  std::int32_t First = 0;
  std::int32_t Last = -1;
  // The rectangles of a frame list, used instead of a grid; File names it in
  // messages.
  TFrameRects Rects{};
  std::string RectsFile{};
  // Whether the origin's coordinates were given (-x, -y): a frame's pivot
  // sets those that were not.
  bool OriginXGiven = false;
  bool OriginYGiven = false;

  bool Ranged() const { return Last >= 0; }
  // Whether the frame at place is kept by the range.
  bool InRange(std::int64_t place) const { return !Ranged() || (place >= First && place <= Last); }
};

struct TJobOptions {
  TConvertOptions Convert;
  // Whether --alpha-threshold was given (the hint for soft alpha is then
  // not needed).
  bool ThresholdGiven = false;
  TFramePlan Frames;
  // All of an input's sprites linked through the next-sprite pointer into
  // one file (or one assembler sprite).
  bool Chain = false;
  // An animated pointer: the frames chained, frame k shown for FramePolls[k]
  // polls (the last value repeats). Empty: a still sprite.
  std::vector<std::int32_t> FramePolls;
  // An animated pointer timed by the inputs' own durations (a GIF's delays);
  // used when FramePolls is empty.
  bool OwnTiming = false;
  // The frames of the tag of this name only, in its order: of an Aseprite
  // input, or of the frame list (which cuts each image as it is); empty:
  // every frame.
  std::string Tag;
  // The colour of each image's top left pixel becomes transparent (the
  // options' TransparentColour is then set for each image).
  bool TransparentAuto = false;
  // The inputs of the job become the frames of one file of this name (in
  // OutputDir, else beside the first input), chained in their order; empty:
  // each input on its own.
  std::string Join;
  // The inputs taken in natural order (frame2 before frame10), however they
  // were given.
  bool NaturalOrder = false;
  // Each sprite followed by its version for QL colour mode 4 / mode 8.
  bool Ql4 = false;
  bool Ql8 = false;
  // Outputs go into this folder under the names they would get beside their
  // input; empty: beside the input.
  std::string OutputDir;
  std::uint64_t MaxFrames = kDefaultMaxFrames;
  // An input whose outputs are all newer than it (and than the frame list)
  // is skipped.
  bool Update = false;
  // Assembler output declares each sprite's label with xdef.
  bool Xdef = false;
  // A sprite of a file whose pixel or mask block equals one an earlier
  // sprite of the file stored points at it instead of storing it again.
  bool Share = true;
  // Everything is built and counted, nothing written.
  bool DryRun = false;

  bool Sheet() const { return Frames.Width > 0 || !Frames.RectsFile.empty(); }
  // More than one sprite may come of an input: frames or QL versions.
  bool Members() const { return Sheet() || Ql4 || Ql8; }
  // Every sprite of an input is linked into one: a sprite and its QL versions
  // are one sprite for the system.
  bool Animated() const { return !FramePolls.empty() || OwnTiming; }
  bool Chained() const {
    return Chain || Animated() || !Join.empty() || (!Sheet() && (Ql4 || Ql8));
  }
  // Each frame goes to a file of its own, NAME_N.spr (N its place in the
  // sheet): binary frames that are not chained.
  bool FileAFrame() const { return Sheet() && !Chained() && Convert.Binary; }
};

// The origin of two typed texts, for TConvertOptions: a text that does not
// parse (a blank one among them) centres its own coordinate (kCentreOrigin);
// the other is read as it stands.
struct TOrigin {
  std::int32_t X = kCentreOrigin;
  std::int32_t Y = kCentreOrigin;
};
TOrigin ParseOriginTexts(std::string_view xText, std::string_view yText);

// Every option of png2spr, in the order of --help.
std::span<const TOptionSpec> OptionSpecs();
// The option of that long name, or null.
const TOptionSpec* FindOption(std::string_view name);

// --animate's values: the milliseconds of each frame, from 1 to 5100, "MS"
// or "MS,MS,..."; none for "" (the inputs' own durations); nothing when it
// is no such list.
std::optional<std::vector<std::int32_t>> AnimateMilliseconds(std::string_view text);

// What the inputs of a run can bring to --animate besides the options.
enum class TAnimateInputs {
  Images,         // still images only (the window's)
  StandardInput,  // one PNG through a pipe
  Files,          // png2spr's files, not every one an animation of its own
  Animations,     // every input an animation with its durations (GIFs)
};
// What --animate lacks with such inputs: the frames it shows (--frames,
// --frames-from or --join) or their durations; nothing when it lacks
// nothing or is not given. The one place that checks --animate against the
// inputs.
std::optional<std::string> AnimateFault(const TJobOptions& options, TAnimateInputs inputs);

// The job's options from the texts: an option that is not there keeps the
// default. Returns what is wrong in png2spr's words ("--mode must be 16, 32
// or 64, not 12"), or nothing. Unless the inputs may bring frames and
// durations of their own (framesOfTheirOwn: png2spr's may, and it checks
// --animate against them once they are known), --animate is checked as
// for still images (AnimateFault).
std::optional<std::string> SettleJobOptions(const TOptionTexts& texts, TJobOptions& options,
                                            bool framesOfTheirOwn = false);

// The options that shape the output as png2spr's command line would give
// them ("--mode 16 --mask bitmask --frames 16x16"), for the comment at the
// top of an assembler source.
std::string OptionsLine(const TJobOptions& options);

// Options that do nothing with the others given ("--dither does nothing in
// mode 64 ..."): said once for a run.
std::vector<std::string> JobOptionWarnings(const TOptionTexts& texts, const TJobOptions& options);

}  // namespace sprconv
