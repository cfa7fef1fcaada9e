#include "conversion/job.h"

#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "conversion/convert_error.h"
#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/input_images.h"
#include "conversion/sprite_builder.h"
#include "conversion/sprite_warnings.h"
#include "io/path_text.h"
#include "io/system.h"
#include "output/output_sink.h"
#include "output/sprite_file_writer.h"
#include "version.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

TOutputRoute RouteOf(const TJobOptions& options, const TJobContext& context) {
  return {context.Stream, options.DryRun, context.Stopped};
}

// Every file the job is about to write, claimed before the first is.
void Claim(const TJobContext& context, std::span<const fs::path> files) {
  if (context.Claims == nullptr) return;
  if (std::string refusal = context.Claims->ClaimFiles(context.InputIndex, files); !refusal.empty())
    throw TConvertError(refusal);
}

// The batch's memory for an image of this size, held while it is worked on.
TPixelBudget::THold Hold(const TJobContext& context, std::int32_t width, std::int32_t height) {
  if (context.Budget == nullptr) return {};
  return context.Budget->Acquire(std::uint64_t(width) * std::uint64_t(height), context.Stopped);
}

// Where an output goes: its file, or "-" for the context's stream.
fs::path PathOf(const fs::path& file, const TJobContext& context) {
  return context.Stream != nullptr ? fs::path("-") : file;
}

TWrittenSprite Written(const std::string& name, const TSpriteLayout& layout) {
  return {name, layout, SpriteWarnings(layout)};
}

// The comment naming the sources (by their file names: the same sprite
// built anywhere is the same source) and the options, and the xdef lines.
TAssemblyHead HeadOf(const TJobPlan& plan, const TJobOptions& options) {
  TAssemblyHead head;
  head.Xdef = options.Xdef;
  head.Comment.push_back(std::string("SMSQ/E sprites made by sprite-converter ") + kVersion);
  if (plan.StandardInput) head.Comment.emplace_back("from standard input");
  for (const fs::path& input : plan.Inputs)
    head.Comment.push_back("from " + PathText(input.filename()));
  head.Comment.push_back("options " + OptionsLine(options));
  return head;
}

// An output file of sprites written as they come, and what the report
// says of it.
class TSpriteFile {
 public:
  // severalSprites false: a single sprite, which goes to a stream as it is
  // written.
  TSpriteFile(const fs::path& file, const TJobPlan& plan, const TJobOptions& options,
              const TJobContext& context, bool severalSprites = true)
      : sink_(file, RouteOf(options, context), severalSprites),
        writer_(sink_.Stream(), {options.Convert.Binary, options.Chained(), plan.SpriteName,
                                 HeadOf(plan, options), options.Share}),
        listAll_(context.ListSprites) {
    output_.Path = PathOf(file, context);
  }

  void Add(TNamedSprite sprite) {
    if (TWrittenSprite written = Written(sprite.Name, sprite.Sprite.Layout);
        listAll_ || !written.Warnings.empty())
      output_.Sprites.push_back(std::move(written));
    const auto owner = std::make_shared<const TSprite>(std::move(sprite.Sprite));
    writer_.Add(
        {std::move(sprite.Name), sprite.Frame, owner->Layout, owner->Pixels, owner->Mask, owner});
  }

  TJobOutput Finish() {
    writer_.Finish();
    output_.Bytes = sink_.Commit();
    return std::move(output_);
  }

 private:
  TOutputSink sink_;
  TSpriteFileWriter writer_;
  bool listAll_;
  TJobOutput output_;
};

// More than this share (in percent) of an image's pixels that show being
// partly transparent, under a bitmask or no mask, asks for a word.
constexpr std::uint64_t kSoftPercent = 5;

// The hint for partly transparent pixels that a bitmask or no mask shows
// fully opaque (a drop shadow as a black box, halos round flames), when
// they are more than a few percent of the pixels that show and no
// threshold was chosen.
void WarnSoftAlpha(const TAlphaShare& share, const TJobOptions& options, TJobReport& report) {
  if (options.ThresholdGiven || share.Shown == 0 || share.Soft * 100 <= share.Shown * kSoftPercent)
    return;
  const std::uint64_t percent = (share.Soft * 100 + share.Shown / 2) / share.Shown;
  report.Warnings.push_back(
      std::to_string(percent) +
      " % of the pixels that show are partly transparent (alpha 1 to 254), and " +
      (options.Convert.MaskMode == mmBitmask ? "a bitmask" : "a sprite without a mask") +
      " shows them fully opaque: --mask alpha keeps their alpha, --alpha-threshold 128 leaves out "
      "those below half");
}

// What --transparent auto made of the images of a job: an image whose top
// left pixel is not opaque gets no key (its colour is no background), and
// the user is told once.
class TAutoKeys {
 public:
  // The options for one image (image k of input): with TransparentAuto, its
  // top left pixel's colour as the key when that pixel is opaque.
  const TJobOptions& For(const TJobOptions& options, const TRgbaImage& image, TJobOptions& copy,
                         const fs::path& input = {}, std::size_t k = 0) {
    if (!options.TransparentAuto) return options;
    ++images_;
    const std::uint8_t* p = image.Row(0);
    if (p[3] != 0xFF && !image.Info().Opaque) {
      if (unkeyed_++ == 0) {
        firstInput_ = input;
        firstImage_ = k;
        firstAlpha_ = p[3];
      }
      return options;
    }
    copy = options;
    copy.Convert.TransparentColour = p[0] << 16 | p[1] << 8 | p[2];
    return copy;
  }

  // The warning, when some image got no key.
  void Report(TJobReport& report, bool severalInputs) const {
    if (unkeyed_ == 0) return;
    const std::string alpha = "alpha " + std::to_string(firstAlpha_);
    if (images_ == 1) {
      report.Warnings.push_back(
          "--transparent auto keys no colour out: the top left pixel is not opaque (" + alpha +
          ")");
      return;
    }
    std::string first = severalInputs ? PathText(firstInput_) : std::string();
    if (!severalInputs || firstImage_ > 0) {
      if (!first.empty()) first = " of " + first;
      first = "image " + std::to_string(firstImage_) + first;
    }
    report.Warnings.push_back("--transparent auto keys no colour out of " +
                              std::to_string(unkeyed_) + " of the " + std::to_string(images_) +
                              " images, whose top left pixel is not opaque (the first: " + first +
                              ", " + alpha + ")");
  }

 private:
  std::size_t images_ = 0, unkeyed_ = 0;
  fs::path firstInput_;
  std::size_t firstImage_ = 0;
  int firstAlpha_ = 0;
};

// The tag --tag names played by the input (a frame list's tags are the
// list's: it cuts each image as the input gives it).
void PlayTagOf(TInputImages& in, const TJobOptions& options, const TInputFormat* format) {
  if (options.Tag.empty() || !options.Frames.RectsFile.empty()) return;
  if (!in.HasTags())
    throw TConvertError(
        (format != nullptr ? std::string(format->What) : std::string("a PNG image")) +
        " has no tags: --tag takes the frames of a tag of an Aseprite file, or of "
        "--frames-from's list");
  in.PlayTag(options.Tag);
}

// The input at path, by what it holds, playing that tag.
std::unique_ptr<TInputImages> OpenInput(const fs::path& path, const TJobOptions& options,
                                        const TInputFormat** format) {
  std::unique_ptr<TInputImages> in = OpenInputImages(path, options.Convert.MaxPixels, format);
  PlayTagOf(*in, options, *format);
  return in;
}

// The origin an input marks on its image (an Aseprite slice's pivot), for
// the coordinates the options do not give: of the whole image only (a
// sheet cut into frames keeps the options' origin, and a frame list's
// pivots). Nothing when the input marks none.
std::optional<TImagePoint> PivotOf(const TInputImages& in, const TJobOptions& options) {
  if (options.Sheet()) return std::nullopt;
  const std::optional<TImagePoint> pivot = in.Pivot();
  if (!pivot) return std::nullopt;
  for (const std::int32_t at : {pivot->X, pivot->Y})
    if (at < -32768 || at > 32767)
      throw TConvertError("the pivot of its slice, at " + std::to_string(pivot->X) + "," +
                          std::to_string(pivot->Y) +
                          ", puts the origin outside the header's -32768 to 32767");
  return pivot;
}

void SetPivot(TFrame& frame, const std::optional<TImagePoint>& pivot) {
  if (!pivot) return;
  frame.HasPivot = true;
  frame.PivotX = pivot->X;
  frame.PivotY = pivot->Y;
}

// The names of the sprites of one output file. A frame that a frame list
// names takes its name (SpriteNameOfFrame), any other frame the file's
// (NAME, or NAME_N, N its place). In assembler source every name is a
// label, used once: a name taken already in the file (a ping-pong tag shows
// its frames again on the way back, two names of a list can make one label,
// a frame can be named as the file, whose label a chained file's head
// carries) gets _N, N its place in the file, then _2, _3 ... until it is
// free. Binary files hold no names: there each frame keeps its own, for the
// report.
class TSpriteNames {
 public:
  TSpriteNames(const TJobPlan& plan, const TJobOptions& options)
      : options_(options), file_(plan.SpriteName), labels_(!options.Convert.Binary) {}

  // The name of the frame at listed (its place in the frame list, or in the
  // image) that goes into the file at place.
  std::string Of(std::int32_t listed, std::int32_t place, bool numbered) {
    const TFramePlan& cut = options_.Frames;
    std::string name;
    if (!cut.RectsFile.empty() && listed >= 0 && std::size_t(listed) < cut.Rects.size())
      name = SpriteNameOfFrame(cut.Rects[std::size_t(listed)].Name);
    if (name.empty()) name = numbered ? file_ + "_" + std::to_string(place) : file_;
    if (!labels_) return name;
    if (first_) {
      first_ = false;
      // A chained file's head is labelled with the file's name as well.
      if (options_.Chained() && name != file_) used_.insert(file_);
    }
    if (!Free(name)) {
      const std::string stem = name + "_" + std::to_string(place);
      name = stem;
      for (std::int64_t k = 2; !Free(name); ++k) name = stem + "_" + std::to_string(k);
    }
    for (const std::string_view suffix : Suffixes()) used_.insert(name + std::string(suffix));
    return name;
  }

 private:
  // The endings of the names a frame's sprites take: its own, and its QL
  // versions'.
  std::vector<std::string_view> Suffixes() const {
    std::vector<std::string_view> suffixes = {""};
    if (options_.Ql4) suffixes.push_back("_ql4");
    if (options_.Ql8) suffixes.push_back("_ql8");
    return suffixes;
  }
  bool Free(const std::string& name) const {
    for (const std::string_view suffix : Suffixes())
      if (used_.contains(name + std::string(suffix))) return false;
    return true;
  }

  const TJobOptions& options_;
  std::string file_;
  bool labels_;
  bool first_ = true;
  std::unordered_set<std::string> used_;
};

// The member files of the plan that are there but not among the frames
// written: frames of an earlier cut of the sheet, which the user should
// know are not this one's (those outside a range of frames asked for are
// no cut's business).
std::string StaleFrames(const TOutputPlan& plan, const std::vector<TFrame>& frames,
                        const TFramePlan& cut) {
  std::set<std::string> written;
  for (const TFrame& frame : frames) written.insert(MemberName(frame.Place));
  std::map<std::int64_t, fs::path> stale;
  ListFolder(plan.Folder.empty() ? fs::path(".") : plan.Folder, TEntryKind::File,
             [&](std::string_view name) {
               if (const auto member = plan.MemberNameOf(fs::path(name));
                   member && !written.contains(*member)) {
                 const std::int64_t place = std::stoll(*member);
                 if (cut.InRange(place)) stale.emplace(place, plan.Folder / fs::path(name));
               }
               return false;
             });
  if (stale.empty()) return {};
  constexpr std::size_t kNamed = 8;
  std::string text = std::to_string(stale.size()) +
                     (stale.size() == 1 ? " frame file" : " frame files") +
                     " beside the new frames not written by this run (left as they were): ";
  std::size_t n = 0;
  for (const auto& entry : stale) {
    if (n == kNamed) {
      text += " and " + std::to_string(stale.size() - kNamed) + " more";
      break;
    }
    if (n++ > 0) text += ", ";
    text += PathText(entry.second);
  }
  return text;
}

// The frames of a sheet, or a sprite with its QL versions, of an input of
// one image: the image decoded whole, cut, then each frame built and
// written as it comes, into one file or a file a frame.
void WriteMembers(TInputImages& in, const TJobPlan& plan, const TJobOptions& jobOptions,
                  const TJobContext& context, TJobReport& report) {
  const TOutputPlan& outputs = plan.Outputs;
  if (outputs.Whole) {
    const fs::path file = outputs.File();
    Claim(context, std::span(&file, 1));
  }
  const TPixelBudget::THold hold = Hold(context, in.Width(), in.Height());
  TRgbaImage image;
  std::int32_t ms = 0;
  in.Next(image, ms);
  TJobOptions copy;
  TAutoKeys keys;
  const TJobOptions& options = keys.For(jobOptions, image, copy);
  keys.Report(report, false);
  std::vector<TFrame> frames = CutFrames(image, options);
  if (const std::optional<TImagePoint> pivot = PivotOf(in, options))
    for (TFrame& frame : frames) SetPivot(frame, pivot);
  TSpriteNames names(plan, options);
  TAlphaShare soft;
  const auto build = [&](const TFrame& frame) {
    return BuildFrameSprites(image, frame, options,
                             names.Of(frame.Place, frame.Place, options.Sheet()),
                             /*numbered=*/false);
  };
  if (!outputs.Members) {
    TSpriteFile file(outputs.File(), plan, options, context);
    for (const TFrame& frame : frames) {
      ThrowIfStopped(context.Stopped);
      for (TNamedSprite& sprite : build(frame)) {
        soft += sprite.Sprite.Alpha;
        file.Add(std::move(sprite));
      }
    }
    report.Outputs.push_back(file.Finish());
    WarnSoftAlpha(soft, options, report);
    return;
  }
  std::vector<fs::path> files;
  files.reserve(frames.size());
  for (const TFrame& frame : frames) files.push_back(outputs.MemberFile(MemberName(frame.Place)));
  Claim(context, files);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    ThrowIfStopped(context.Stopped);
    TSpriteFile file(files[k], plan, options, context);
    for (TNamedSprite& sprite : build(frames[k])) {
      soft += sprite.Sprite.Alpha;
      file.Add(std::move(sprite));
    }
    report.Outputs.push_back(file.Finish());
  }
  WarnSoftAlpha(soft, options, report);
  if (std::string stale = StaleFrames(outputs, frames, options.Frames); !stale.empty())
    report.Warnings.push_back(std::move(stale));
}

// A single sprite, decoded row by row straight into its blocks; a binary
// one's memory goes back as it is written (WriteSprite).
void WriteSingle(TInputImages& in, TRowStream& rows, const TJobPlan& plan,
                 const TJobOptions& options, const TJobContext& context, TJobReport& report) {
  const fs::path file = plan.Outputs.File();
  if (!plan.StandardInput) Claim(context, std::span(&file, 1));
  const TPixelBudget::THold hold = Hold(context, rows.Width(), rows.Height());
  TSprite sprite = BuildSprite(rows, options.Convert);
  ThrowIfStopped(context.Stopped);
  WarnSoftAlpha(sprite.Alpha, options, report);
  // Set in the layout, not the options, where -1 would mean the centre.
  if (const std::optional<TImagePoint> pivot = PivotOf(in, options)) {
    if (!options.Frames.OriginXGiven) sprite.Layout.OriginX = pivot->X;
    if (!options.Frames.OriginYGiven) sprite.Layout.OriginY = pivot->Y;
  }
  if (!options.Convert.Binary) {
    // Assembler source holds the sprite whole anyway; its writer adds the
    // comment and the xdef lines.
    TSpriteFile out(file, plan, options, context, /*severalSprites=*/false);
    out.Add({plan.SpriteName, 0, std::move(sprite)});
    report.Outputs.push_back(out.Finish());
    return;
  }
  TJobOutput written{PathOf(file, context), 0, {Written(plan.SpriteName, sprite.Layout)}};
  TOutputSink sink(file, RouteOf(options, context));
  WriteSprite(sink.Stream(), std::move(sprite), options.Convert, plan.SpriteName);
  written.Bytes = sink.Commit();
  report.Outputs.push_back(std::move(written));
}

// What failed in one input of a joined file, named.
[[noreturn]] void RethrowNamed(const fs::path& input) {
  try {
    throw;
  } catch (const TStopped&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const TPixelLimitExceeded& e) {
    throw TConvertError(PathText(input) + ": " + dynamic_cast<const std::exception&>(e).what() +
                        "; --max-pixels N raises the limit");
  } catch (const std::exception& e) {
    throw TConvertError(PathText(input) + ": " + e.what());
  }
}

// The inputs of a plan, opened one at a time; the first may be open
// already.
class TEachInput {
 public:
  TEachInput(const TJobPlan& plan, const TJobOptions& options,
             std::unique_ptr<TInputImages> opened = nullptr, const TInputFormat* format = nullptr)
      : plan_(plan), options_(options), opened_(std::move(opened)), format_(format) {}

  // Runs each(images, format, input) for every input in order, naming an
  // input of several in what fails.
  template <typename TEach>
  void Run(TEach&& each) {
    const bool named = plan_.Inputs.size() > 1;
    for (const fs::path& input : plan_.Inputs) {
      try {
        std::unique_ptr<TInputImages> in = std::move(opened_);
        const TInputFormat* format = format_;
        if (!in) in = OpenInput(input, options_, &format);
        each(*in, *format, input);
      } catch (...) {
        if (named) RethrowNamed(input);
        throw;
      }
    }
  }

 private:
  const TJobPlan& plan_;
  const TJobOptions& options_;
  std::unique_ptr<TInputImages> opened_;
  const TInputFormat* format_;
};

// What the first pass saw of one input of an animation, which the second
// must see again: the same file, of the same size, with as many images of
// the same durations.
struct TSeenInput {
  TFileVersion Version;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::size_t FirstImage = 0;  // its first image's place in TAnimationPlan::Milliseconds
  std::size_t Images = 0;
};

// What the first pass over the images of an animation (a GIF, or the
// inputs of a joined file) found: how the frames are numbered and timed,
// and what the second pass must find again.
struct TAnimationPlan {
  bool Animated = false;
  std::size_t Images = 0;
  bool Numbered = false;  // NAME_N, N the frame's place in the file
  // Every frame is known without the pixels (no empty one is left out):
  // their count, their pixels and the animation's cycle were checked before
  // any is built.
  bool Known = false;
  std::vector<TSeenInput> Inputs;
  std::vector<std::int32_t> Milliseconds;  // each image's own duration, in order
};

// Refused when an input is not what the first pass found.
[[noreturn]] void Changed() {
  throw TConvertError("the input changed while it was read");
}

// The polls frame k of an animation shows for, frame of an image of ms
// milliseconds by its own timing.
std::int32_t PollsOfFrame(const TJobOptions& options, std::size_t k, const TFrame& frame,
                          std::int32_t ms) {
  if (!options.FramePolls.empty()) return GivenPolls(options, k);
  const TFramePlan& cut = options.Frames;
  if (!cut.RectsFile.empty()) {
    const TFrameRect& rect = cut.Rects[static_cast<std::size_t>(frame.Place)];
    if (rect.Milliseconds <= 0)
      throw TConvertError(cut.RectsFile + ": frame " + FrameLabel(rect, std::size_t(frame.Place)) +
                          " has no duration; give them (--animate MS)");
    return PollsForMilliseconds(rect.Milliseconds);
  }
  if (ms > 0) return PollsForMilliseconds(ms);
  throw TConvertError(
      "--animate without durations takes them from a GIF, an Aseprite file or a frame list "
      "(--frames-from); give them (--animate MS)");
}

// The first pass: each input opened and its images counted and timed, none
// decoded (a GIF's are skipped, a PNG has one), before any frame is built.
// Where no empty frame is left out, the frames are known from the images'
// sizes: their count (against --max-frames), their pixels (every frame of an
// input against --max-pixels) and the animation's cycle are checked here.
class TAnimationPlanner {
 public:
  TAnimationPlanner(const TJobPlan& plan, const TJobOptions& options, const TJobContext& context)
      : options_(options), context_(context), named_(plan.Inputs.size() > 1) {
    const TFramePlan& cut = options.Frames;
    animation_.Animated = options.Animated();
    animation_.Known = cut.Width == 0 || cut.KeepEmpty;
  }

  // One input, its images skipped through.
  void Add(TInputImages& in, const TInputFormat& format) {
    what_ = format.Name;
    TSeenInput seen{in.Opened, in.Width(), in.Height(), animation_.Milliseconds.size(), 0};
    // Every image of an input is cut alike; the sheet's size and range are
    // checked here. Where empty frames are left out, none is known yet.
    const std::vector<TFrame> frames = FramesOf(
        in.Width(), in.Height(), options_,
        animation_.Known ? std::function<bool(const TFrame&)>()
                         : [](const TFrame&) { return true; },
        /*allowNone=*/true);
    const std::uint64_t pixels = PixelsOf(frames);
    std::int32_t ms = 0;
    while (in.Skip(ms)) {
      ThrowIfStopped(context_.Stopped);
      animation_.Milliseconds.push_back(ms);
      ++seen.Images;
      if (!animation_.Known) continue;
      frameCount_ += frames.size();
      CheckFrameCount(frameCount_, options_, named_ ? "the joined file" : "the input");
      if (animation_.Animated)
        for (const TFrame& frame : frames)
          polls_.push_back(PollsOfFrame(options_, polls_.size(), frame, ms));
    }
    if (animation_.Known)
      CheckFramePixels(pixels * seen.Images, frames.size() * seen.Images, options_);
    animation_.Images += seen.Images;
    animation_.Inputs.push_back(seen);
  }

  // After the last input: nothing empty is written (an older file of the
  // name stays as it was).
  void RefuseNoImage() const {
    if (animation_.Images == 0)
      throw TConvertError(named_ ? std::string("no image in any of the inputs")
                                 : "no image in the " + std::string(what_));
  }

  // After every input is added, before any frame is built.
  void Finish() {
    RefuseNoImage();
    const TFramePlan& cut = options_.Frames;
    // A still GIF is no animation, whatever its delay.
    if (animation_.Animated && options_.FramePolls.empty() && cut.RectsFile.empty() &&
        animation_.Images == 1)
      animation_.Animated = false;
    if (animation_.Animated && animation_.Known)
      AnimationVersions(polls_, options_.FramePolls.size() == 1 ? options_.FramePolls.front() : 0);
    animation_.Numbered = named_ || animation_.Images > 1 || options_.Sheet();
    ThrowIfStopped(context_.Stopped);
  }

  // Before the first input, for a plan of inputs planned one by one as
  // they are built (OneByOne): what their number decides, known already.
  void Start() { animation_.Numbered = true; }

  const TAnimationPlan& Animation() const { return animation_; }

 private:
  const TJobOptions& options_;
  const TJobContext& context_;
  bool named_;
  TAnimationPlan animation_;
  std::vector<std::int32_t> polls_;
  std::uint64_t frameCount_ = 0;
  std::string_view what_ = "image";
};

// Whether the inputs of a plan can each be planned just before its frames
// are built, not all of them first: several inputs (their frames numbered
// and renumbered whatever their count), unless they are timed by their
// own durations (one image in all is then no animation, which only the
// last input can tell).
bool OneByOne(const TJobPlan& plan, const TJobOptions& options) {
  return plan.Inputs.size() > 1 &&
         !(options.Animated() && options.FramePolls.empty() && options.Frames.RectsFile.empty());
}

// Whether an input's one image is one frame that can be built from its rows
// as they are decoded: a PNG not cut, without a key from its pixels or QL
// versions (which read the rows again).
bool FromRows(TInputImages& in, const TJobOptions& options) {
  return in.Rows() != nullptr && !options.Sheet() && !options.TransparentAuto && !options.Ql4 &&
         !options.Ql8;
}

// The second pass: each input opened again, checked against what the first
// found, each image decoded once (a PNG not cut straight from its rows),
// cut, each frame built and written as it comes into the one file. The
// versions of an animation run on frame by frame; where empty frames were
// left out, their count, pixels and cycle are checked here as they come.
void WriteFrames(const TJobPlan& plan, TAnimationPlanner& planner, bool oneByOne,
                 const TJobOptions& options, const TJobContext& context, TJobReport& report) {
  const TAnimationPlan& animation = planner.Animation();
  const bool named = plan.Inputs.size() > 1;
  const bool renumbered = named || animation.Images > 1;
  const std::int32_t perFrame = options.FramePolls.size() == 1 ? options.FramePolls.front() : 0;
  std::size_t frameCount = 0;
  std::int64_t cycle = 0;   // the polls up to the last frame
  std::int64_t places = 0;  // the frames looked at, empty ones included
  std::size_t inputIndex = 0;
  TSpriteFile file(plan.Outputs.File(), plan, options, context);
  TAutoKeys keys;
  TAlphaShare soft;
  TSpriteNames names(plan, options);
  // One image's memory for every input: decoded over, not made anew.
  TRgbaImage image;
  // Versions of the frames made so far and the next; past a cycle's polls
  // nothing more is built, the frames only counted for the message.
  // build(frame, listed): listed is the frame's place in its image or list.
  const auto add = [&](TFrame frame, std::int32_t ms, auto&& build) {
    ThrowIfStopped(context.Stopped);
    if (animation.Animated) {
      cycle += std::max(1, PollsOfFrame(options, frameCount, frame, ms));
      frame.Version = static_cast<std::uint8_t>(std::min<std::int64_t>(cycle, 255));
    }
    const std::int32_t listed = frame.Place;
    if (renumbered) frame.Place = static_cast<std::int32_t>(frameCount);
    ++frameCount;
    CheckFrameCount(frameCount, options, named ? "the joined file" : "the input");
    if (cycle > 255) return;
    for (TNamedSprite& sprite : build(frame, listed)) {
      soft += sprite.Sprite.Alpha;
      file.Add(std::move(sprite));
    }
  };
  TEachInput(plan, options)
      .Run([&](TInputImages& opened, const TInputFormat& format, const fs::path& input) {
        // Planned one by one: this input's images skipped through, then from
        // its first again where its reader can, else opened again.
        std::unique_ptr<TInputImages> again;
        if (oneByOne) {
          planner.Add(opened, format);
          if (!opened.Rewind()) {
            const TInputFormat* reopened = nullptr;
            again = OpenInput(input, options, &reopened);
            if (reopened != &format) Changed();
          }
        }
        TInputImages& in = again ? *again : opened;
        const TSeenInput& seen = animation.Inputs.at(inputIndex++);
        if (in.Opened != seen.Version || in.Width() != seen.Width || in.Height() != seen.Height)
          Changed();
        const auto changed = [&] {
          const std::optional<TFileVersion> now = in.Now();
          return now && *now != seen.Version;
        };
        try {
          const TPixelBudget::THold hold = Hold(context, in.Width(), in.Height());
          const std::int32_t* ms = animation.Milliseconds.data() + seen.FirstImage;
          std::uint64_t pixels = 0;
          std::size_t made = 0;
          const auto count = [&](const TFrame& frame) {
            pixels += std::uint64_t(frame.SpriteWidth()) * std::uint64_t(frame.SpriteHeight());
            CheckFramePixels(pixels, ++made, options, /*all=*/false);
          };
          if (FromRows(in, options)) {
            if (seen.Images != 1) Changed();
            TFrame whole;
            whole.Width = in.Width();
            whole.Height = in.Height();
            ++places;
            count(whole);
            add(whole, ms[0], [&](const TFrame& frame, std::int32_t listed) {
              TSprite sprite = BuildSprite(*in.Rows(), options.Convert);
              sprite.Layout.Version = frame.Version;
              if (const std::optional<TImagePoint> pivot = PivotOf(in, options)) {
                if (!options.Frames.OriginXGiven) sprite.Layout.OriginX = pivot->X;
                if (!options.Frames.OriginYGiven) sprite.Layout.OriginY = pivot->Y;
              }
              std::vector<TNamedSprite> sprites;
              sprites.push_back({names.Of(listed, frame.Place, animation.Numbered), frame.Place,
                                 std::move(sprite)});
              return sprites;
            });
          } else {
            // An image much smaller than the last one gives its memory back.
            if (image.Pixels().size() / 2 > std::size_t(in.Width()) * std::size_t(in.Height()) * 4)
              image.Clear();
            std::int32_t imageMs = 0;
            std::size_t k = 0;
            for (; in.Next(image, imageMs); ++k) {
              ThrowIfStopped(context.Stopped);
              if (k >= seen.Images || imageMs != ms[k]) Changed();
              TJobOptions copy;
              const TJobOptions& o = keys.For(options, image, copy, input, k);
              std::int64_t imagePlaces = 0;
              const std::vector<TFrame> frames = FramesOf(
                  image.Width(), image.Height(), o,
                  [&](const TFrame& f) { return IsEmptyFrame(image, f, o.Convert); },
                  /*allowNone=*/true, &imagePlaces);
              places += imagePlaces;
              const std::optional<TImagePoint> pivot = PivotOf(in, o);
              for (TFrame frame : frames) {
                SetPivot(frame, pivot);
                count(frame);
                add(frame, imageMs, [&](const TFrame& f, std::int32_t listed) {
                  return BuildFrameSprites(image, f, o,
                                           names.Of(listed, f.Place, animation.Numbered),
                                           /*numbered=*/false);
                });
              }
            }
            if (k != seen.Images) Changed();
          }
        } catch (const TStopped&) {
          throw;
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          // A file cut short or rewritten under its reader fails as damaged:
          // the change is the cause.
          if (changed()) Changed();
          throw;
        }
        // Read to its end as it was when it was counted (a reader that reads
        // by offset, or in pieces, may have read some of each version).
        if (changed()) Changed();
      });
  planner.RefuseNoImage();
  // Nothing empty is written: an older file of the name stays as it was.
  if (frameCount == 0)
    throw TConvertError("every one of the " + std::to_string(places) +
                        " frames is fully transparent");
  if (cycle > 255) RefuseCycle(frameCount, cycle, perFrame);
  keys.Report(report, named);
  report.Outputs.push_back(file.Finish());
  WarnSoftAlpha(soft, options, report);
}

// The images of several inputs, or of one input of whole images (a GIF,
// open already), into one file.
void WriteAnimation(const TJobPlan& plan, const TJobOptions& options, const TJobContext& context,
                    TJobReport& report, std::unique_ptr<TInputImages> opened = nullptr,
                    const TInputFormat* format = nullptr) {
  const fs::path file = plan.Outputs.File();
  Claim(context, std::span(&file, 1));
  TAnimationPlanner planner(plan, options, context);
  const bool oneByOne = OneByOne(plan, options);
  if (oneByOne) {
    planner.Start();
  } else {
    TEachInput(plan, options, std::move(opened), format)
        .Run([&](TInputImages& in, const TInputFormat& is, const fs::path&) {
          planner.Add(in, is);
        });
    planner.Finish();
  }
  WriteFrames(plan, planner, oneByOne, options, context, report);
}

}  // namespace

TJobReport RunJob(const TJobPlan& plan, const TJobOptions& given, const TJobContext& context) {
  ThrowIfStopped(context.Stopped);
  if (context.Claims != nullptr) {
    if (const std::string& conflict = context.Claims->PlannedConflict(context.InputIndex);
        !conflict.empty())
      throw TConvertError(conflict);
  }
  TJobReport report;
  if (plan.Inputs.size() > 1 || !given.Join.empty()) {
    if (plan.Inputs.empty()) throw std::invalid_argument("a joined file needs an input");
    WriteAnimation(plan, given, context, report);
    return report;
  }
  // The input as what it holds; the options as they apply to it.
  const TInputFormat* format = nullptr;
  std::unique_ptr<TInputImages> in = plan.StandardInput
                                         ? OpenStandardInput(given.Convert.MaxPixels)
                                         : OpenInput(plan.Inputs.at(0), given, &format);
  if (plan.StandardInput) PlayTagOf(*in, given, nullptr);
  if (plan.Format != nullptr && format != plan.Format)
    throw TConvertError("the input changed while it was read");
  TJobOptions options = given;
  options.OwnTiming = options.OwnTiming || OwnTimingOf(given, format);
  if (context.Stream != nullptr && options.FileAFrame())
    throw std::invalid_argument(
        "the frames of one input go to one output only with --chain or --format asm");
  TRowStream* rows = in->Rows();
  if (rows == nullptr) {
    WriteAnimation(plan, options, context, report, std::move(in), format);
  } else if (options.Members() || options.TransparentAuto) {
    WriteMembers(*in, plan, options, context, report);
  } else {
    WriteSingle(*in, *rows, plan, options, context, report);
  }
  return report;
}

TJobReport RunJob(const fs::path& input, const TJobOptions& options, const TJobContext& context) {
  const TInputFormat* format = FormatShapesOutputs(options) ? &FormatOfFile(input) : nullptr;
  return RunJob(PlanJob(input, options, format), options, context);
}

TJobReport RunJoinJob(std::vector<fs::path> inputs, const TJobOptions& options,
                      const TJobContext& context) {
  if (inputs.empty()) throw std::invalid_argument("a joined file needs an input");
  if (options.Join.empty()) throw std::invalid_argument("a joined file needs a name");
  return RunJob(PlanJoin(std::move(inputs), options), options, context);
}

}  // namespace sprconv
