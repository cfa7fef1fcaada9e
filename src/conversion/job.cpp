#include "conversion/job.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "conversion/convert_error.h"
#include "conversion/convert_file.h"
#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/sprite_warnings.h"
#include "gif/gif_reader.h"
#include "io/system.h"
#include "output/assembly_sprite.h"
#include "output/binary_sprite.h"
#include "output/output_file.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "version.h"

namespace sprconv {
namespace {

// Passes writes on, but first throws TStopped when the job is asked to stop:
// a large output is abandoned without waiting for its last byte.
class TStoppableStream final : public TStream {
 public:
  TStoppableStream(TStream& out, const TStopCheck& stopped) : out_(out), stopped_(stopped) {}
  using TStream::Write;
  void Write(const void* data, std::size_t size) override {
    ThrowIfStopped(stopped_);
    out_.Write(data, size);
    bytes_ += size;
  }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  TStream& out_;
  const TStopCheck& stopped_;
  std::uint64_t bytes_ = 0;
};

// Takes every byte and keeps none (dry runs).
class TNullStream final : public TStream {
 public:
  using TStream::Write;
  void Write(const void*, std::size_t) override {}
};

// Where one output's bytes go: its file (appearing whole or not at all), the
// context's stream, or nowhere in a dry run. An output of several sprites
// bound for the context's stream is collected first and passed on whole at
// Commit: a member that fails to build must not leave the ones before it
// on the stream, as if they were the whole output.
class TOutputSink {
 public:
  TOutputSink(const std::string& path, const TJobOptions& options, const TJobContext& context,
              bool severalSprites = false)
      : stream_(Target(path, options, context, severalSprites), context.Stopped),
        passOn_(context.Stream) {}

  TStream& Stream() { return stream_; }
  // The file appears (or the collected bytes go on); returns the bytes
  // written.
  std::uint64_t Commit() {
    if (file_) file_->Commit();
    if (collected_) passOn_->Write(collected_->Bytes);
    return stream_.Bytes();
  }

 private:
  TStream& Target(const std::string& path, const TJobOptions& options, const TJobContext& context,
                  bool severalSprites) {
    if (options.DryRun) return null_;
    if (context.Stream != nullptr) {
      if (!severalSprites) return *context.Stream;
      return collected_.emplace();
    }
    file_.emplace(path);
    return *file_;
  }

  TNullStream null_;
  std::optional<TOutputFile> file_;
  std::optional<TMemoryStream> collected_;
  TStoppableStream stream_;
  TStream* passOn_;
};

TWrittenSprite Written(const std::string& name, const TSpriteLayout& layout) {
  return {name, layout, SpriteWarnings(layout)};
}

// An output file of several sprites, written as they come: each sprite once
// the one after it is known (its next-sprite pointer and the pad before the
// next header depend on it), so no more than two are held at once. A single
// sprite (severalSprites false) goes to a stream as it is written.
class TSpriteFileWriter {
 public:
  TSpriteFileWriter(const std::string& path, const TJobOptions& options, const TJobContext& context,
                    std::string fileName, std::vector<std::string> sources = {},
                    bool severalSprites = true)
      : options_(options),
        sink_(path, options, context, severalSprites),
        fileName_(std::move(fileName)),
        sources_(std::move(sources)),
        listAll_(context.ListSprites) {
    output_.Path = path;
  }

  void Add(TNamedSprite sprite) {
    if (pending_) WritePending(&sprite);
    pending_ = std::move(sprite);
  }

  TJobOutput Finish() {
    if (pending_) WritePending(nullptr);
    pending_.reset();
    if (assembly_) assembly_->Finish();
    output_.Bytes = sink_.Commit();
    return std::move(output_);
  }

 private:
  void WritePending(const TNamedSprite* next) {
    const TNamedSprite& s = *pending_;
    // The sprites of a frame are one sprite for the system (a sprite and its
    // QL versions), and a chained file is one sprite altogether.
    const bool links = options_.Chained() || (next != nullptr && next->Frame == s.Frame);
    const TChainSprite member{&s.Sprite.Layout, s.Sprite.Pixels, s.Sprite.Mask, s.Name, links};
    if (options_.Convert.Binary) {
      WriteBinaryChainMember(sink_.Stream(), member, next == nullptr);
    } else {
      if (!assembly_) {
        // A chained sheet is one sprite: its head carries the file's name
        // too.
        const bool alias = options_.Chained() && s.Name != fileName_;
        assembly_ = std::make_unique<TAssemblyWriter>(sink_.Stream(),
                                                      alias ? fileName_ : std::string(), Head());
      }
      assembly_->Write(
          member, next != nullptr ? std::optional<std::string_view>(next->Name) : std::nullopt);
    }
    if (TWrittenSprite written = Written(s.Name, s.Sprite.Layout);
        listAll_ || !written.Warnings.empty())
      output_.Sprites.push_back(std::move(written));
  }

  // The comment naming the sources and the options, and the xdef lines.
  TAssemblyHead Head() const {
    TAssemblyHead head;
    head.Xdef = options_.Xdef;
    head.Comment.push_back(std::string("SMSQ/E sprites made by sprite-converter ") + kVersion);
    for (const std::string& source : sources_) head.Comment.push_back("from " + source);
    head.Comment.push_back("options " + OptionsLine(options_));
    return head;
  }

  const TJobOptions& options_;
  TOutputSink sink_;
  std::string fileName_;
  std::vector<std::string> sources_;
  bool listAll_;
  std::unique_ptr<TAssemblyWriter> assembly_;
  std::optional<TNamedSprite> pending_;
  TJobOutput output_;
};

// NAME.spr (or NAME_spr) becomes NAME_N.spr (NAME_N_spr).
std::string FrameFilePath(const std::string& output, std::int32_t place) {
  const std::size_t cut = output.size() - 4;
  return output.substr(0, cut) + "_" + std::to_string(place) + output.substr(cut);
}

std::string OutputOf(const std::string& input, const TJobOptions& options) {
  std::string output = OutputPathText(input, options.Convert);
  if (!options.OutputDir.empty()) output = InFolder(options.OutputDir, output);
  return output;
}

// The options for one image: with TransparentAuto, its top left pixel's
// colour as the key.
const TJobOptions& ForImage(const TJobOptions& options, const TPngImage& png, TJobOptions& copy) {
  if (!options.TransparentAuto) return options;
  copy = options;
  const std::uint8_t* p = png.Row(0);
  copy.Convert.TransparentColour = p[0] << 16 | p[1] << 8 | p[2];
  return copy;
}

// The files NAME_K.spr (K a frame's place, NAME and the ending those of
// output) beside output that are not among the places written: frames of an
// earlier cut of the sheet, which the user should know are not this one's.
std::string StaleFrames(const std::string& output, const std::vector<TFrame>& frames) {
  const std::size_t slash = output.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
  const std::string prefix = output.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string stem = prefix.substr(0, prefix.size() - 4) + "_";
  const std::string ending = prefix.substr(prefix.size() - 4);
  std::set<std::int64_t> written;
  for (const TFrame& frame : frames) written.insert(frame.Place);
  std::map<std::int64_t, std::string> stale;
  ListFolder(folder, TEntryKind::File, [&](std::string_view name) {
    if (name.size() <= stem.size() + ending.size() || !name.starts_with(stem) ||
        !name.ends_with(ending))
      return false;
    const std::string_view digits =
        name.substr(stem.size(), name.size() - stem.size() - ending.size());
    // As the frames are named: decimal, no leading zero.
    if (digits.size() > 9 || (digits.size() > 1 && digits.front() == '0') ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    const std::int64_t place = std::stoll(std::string(digits));
    if (!written.contains(place)) stale.emplace(place, std::string(name));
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
    text += slash == std::string::npos ? entry.second : folder + entry.second;
  }
  return text;
}

// The frames of a sheet, or a sprite with its QL versions: the image decoded
// whole, then each frame built and written as it comes.
void WriteMembers(TPngRowReader& reader, const std::string& input, const std::string& output,
                  const std::string& name, const TJobOptions& jobOptions,
                  const TJobContext& context, TJobReport& report) {
  reader.Start();
  TPngImage png;
  png.LoadFromReader(reader);
  TJobOptions copy;
  const TJobOptions& options = ForImage(jobOptions, png, copy);
  const std::vector<TFrame> frames = CutFrames(png, options);
  if (!options.FileAFrame()) {
    TSpriteFileWriter file(output, options, context, name, {input});
    for (const TFrame& frame : frames) {
      ThrowIfStopped(context.Stopped);
      for (TNamedSprite& sprite : BuildFrameSprites(png, frame, options, name))
        file.Add(std::move(sprite));
    }
    report.Outputs.push_back(file.Finish());
    return;
  }
  for (const TFrame& frame : frames) {
    ThrowIfStopped(context.Stopped);
    const std::string path = FrameFilePath(output, frame.Place);
    if (context.Claims != nullptr) {
      if (std::string refusal = context.Claims->Claim(path, context.InputIndex); !refusal.empty()) {
        report.Outputs.push_back({path, std::move(refusal), 0, {}});
        continue;
      }
    }
    TSpriteFileWriter file(path, options, context, name, {input});
    for (TNamedSprite& sprite : BuildFrameSprites(png, frame, options, name))
      file.Add(std::move(sprite));
    report.Outputs.push_back(file.Finish());
  }
  if (std::string stale = StaleFrames(output, frames); !stale.empty())
    report.Warnings.push_back(std::move(stale));
}

// The images of one input, one at a time: a PNG's one image, or a GIF's
// frames as shown.
class TInputImages {
 public:
  TInputImages(const std::string& input, const TJobOptions& options) {
    if (IsGifName(input))
      gif_.emplace(input, options.Convert.MaxPixels);
    else
      png_.emplace(input, options.Convert.MaxPixels);
  }
  std::int32_t Width() const { return gif_ ? gif_->Width() : png_->Width(); }
  std::int32_t Height() const { return gif_ ? gif_->Height() : png_->Height(); }

  // The next image, and the milliseconds it shows for by its own timing (0:
  // it has none); false after the last.
  bool Next(TPngImage& image, std::int32_t& ms) {
    ms = 0;
    if (gif_) {
      // The frame is drawn over the last one, in the image's own pixels.
      TGifReader::TFrameInfo info;
      std::vector<std::uint8_t> screen = image.TakeRgba();
      if (!gif_->Next(screen, info)) return false;
      image.SetRgba(gif_->Width(), gif_->Height(), std::move(screen));
      ms = GifFrameMilliseconds(info.Delay);
      return true;
    }
    if (done_) return false;
    done_ = true;
    png_->Start();
    image.LoadFromReader(*png_);
    return true;
  }
  // The same without decoding the image.
  bool Skip(std::int32_t& ms) {
    ms = 0;
    if (gif_) {
      TGifReader::TFrameInfo info;
      if (!gif_->Skip(info)) return false;
      ms = GifFrameMilliseconds(info.Delay);
      return true;
    }
    if (done_) return false;
    done_ = true;
    return true;
  }

 private:
  std::optional<TPngRowReader> png_;
  std::optional<TGifReader> gif_;
  bool done_ = false;
};

// What failed in one input of a joined file, named.
[[noreturn]] void RethrowNamed(const std::string& input) {
  try {
    throw;
  } catch (const TStopped&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const TPixelLimitExceeded& e) {
    throw TConvertError(input + ": " + dynamic_cast<const std::exception&>(e).what() +
                        "; --max-pixels N raises the limit");
  } catch (const std::exception& e) {
    throw TConvertError(input + ": " + e.what());
  }
}

// The images of several inputs (a joined file), or of a GIF, into one file:
// a first pass counts the frames and times the animation, before any frame
// is built, then each image is decoded again, cut, built and written as it
// comes; one image is held at a time.
void WriteImages(const std::vector<std::string>& inputs, const std::string& output,
                 const std::string& name, const TJobOptions& options, const TJobContext& context,
                 TJobReport& report) {
  const bool named = inputs.size() > 1;
  const TFramePlan& plan = options.Frames;
  bool animated = options.Animated();
  // Empty frames are known only from the pixels.
  const bool needPixels = animated && plan.Width > 0 && !plan.KeepEmpty;
  std::vector<std::int32_t> polls;
  std::size_t images = 0, frameCount = 0;
  for (const std::string& input : inputs) {
    try {
      TInputImages in(input, options);
      TPixelBudget::THold hold;
      if (needPixels && context.Budget != nullptr)
        hold = context.Budget->Acquire(std::uint64_t(in.Width()) * std::uint64_t(in.Height()),
                                       context.Stopped);
      TPngImage png;
      std::int32_t ms = 0;
      while (needPixels ? in.Next(png, ms) : in.Skip(ms)) {
        ThrowIfStopped(context.Stopped);
        ++images;
        if (!animated) continue;
        TJobOptions copy;
        const TJobOptions& o = needPixels ? ForImage(options, png, copy) : options;
        const std::vector<TFrame> frames =
            FramesOf(in.Width(), in.Height(), o,
                     [&](const TFrame& frame) { return IsEmptyFrame(png, frame, o.Convert); });
        for (const TFrame& frame : frames) {
          if (!options.FramePolls.empty()) {
            polls.push_back(GivenPolls(options, polls.size()));
          } else if (!plan.RectsFile.empty()) {
            const TFrameRect& rect = plan.Rects[static_cast<std::size_t>(frame.Place)];
            if (rect.Milliseconds <= 0)
              throw TConvertError(plan.RectsFile + ": frame " +
                                  FrameLabel(rect, std::size_t(frame.Place)) +
                                  " has no duration; give them (--animate MS)");
            polls.push_back(PollsForMilliseconds(rect.Milliseconds));
          } else if (ms > 0) {
            polls.push_back(PollsForMilliseconds(ms));
          } else {
            throw TConvertError(
                "--animate without durations takes them from a GIF or a frame list "
                "(--frames-from); give them (--animate MS)");
          }
        }
        CheckFrameCount(polls.size(), options, named ? "the joined file" : "the input");
      }
    } catch (...) {
      if (named) RethrowNamed(input);
      throw;
    }
  }
  // A still GIF is no animation, whatever its delay.
  if (animated && options.FramePolls.empty() && plan.RectsFile.empty() && images == 1)
    animated = false;
  std::vector<std::uint8_t> versions;
  if (animated)
    versions =
        AnimationVersions(polls, options.FramePolls.size() == 1 ? options.FramePolls.front() : 0);
  const bool numbered = named || images > 1 || options.Sheet();

  TSpriteFileWriter file(output, options, context, name, inputs);
  for (const std::string& input : inputs) {
    try {
      TInputImages in(input, options);
      TPixelBudget::THold hold;
      if (context.Budget != nullptr)
        hold = context.Budget->Acquire(std::uint64_t(in.Width()) * std::uint64_t(in.Height()),
                                       context.Stopped);
      TPngImage png;
      std::int32_t ms = 0;
      while (in.Next(png, ms)) {
        ThrowIfStopped(context.Stopped);
        TJobOptions copy;
        const TJobOptions& o = ForImage(options, png, copy);
        for (TFrame frame : FramesOf(png.Width(), png.Height(), o, [&](const TFrame& f) {
               return IsEmptyFrame(png, f, o.Convert);
             })) {
          ThrowIfStopped(context.Stopped);
          if (animated && frameCount >= versions.size())
            throw TConvertError("the input changed while it was read");
          frame.Version = animated ? versions[frameCount] : 0;
          if (numbered && (named || images > 1))
            frame.Place = static_cast<std::int32_t>(frameCount);
          ++frameCount;
          CheckFrameCount(frameCount, options, named ? "the joined file" : "the input");
          for (TNamedSprite& sprite : BuildFrameSprites(png, frame, o, name, numbered))
            file.Add(std::move(sprite));
        }
      }
    } catch (...) {
      if (named) RethrowNamed(input);
      throw;
    }
  }
  report.Outputs.push_back(file.Finish());
}

// The options as they apply to the input: a GIF is timed by its own delays
// unless durations are given.
TJobOptions Effective(const std::string& input, const TJobOptions& options) {
  TJobOptions effective = options;
  if (IsGifName(input) && options.Join.empty() && options.FramePolls.empty())
    effective.OwnTiming = true;
  return effective;
}

}  // namespace

bool TJobReport::Complete() const {
  for (const TJobOutput& output : Outputs)
    if (!output.Refusal.empty()) return false;
  return true;
}

std::string PlannedOutput(const std::string& input, const TJobOptions& options) {
  if (!options.Join.empty()) return JoinedOutput(input, options);
  const TJobOptions effective = Effective(input, options);
  return effective.FileAFrame() ? std::string() : OutputOf(input, effective);
}

std::string JoinedOutput(const std::string& firstInput, const TJobOptions& options) {
  const std::string file = OutputPathText(options.Join + ".png", options.Convert);
  if (!options.OutputDir.empty()) return InFolder(options.OutputDir, file);
  const std::filesystem::path folder = std::filesystem::path(firstInput).parent_path();
  return folder.empty() ? file : (folder / file).string();
}

bool UpToDate(const std::vector<std::string>& inputs, const std::string& planned,
              const TJobOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_time_type newest = fs::file_time_type::min();
  std::vector<std::string> sources = inputs;
  if (!options.Frames.RectsFile.empty()) sources.push_back(options.Frames.RectsFile);
  for (const std::string& source : sources) {
    const fs::file_time_type time = fs::last_write_time(source, ec);
    if (ec) return false;
    newest = std::max(newest, time);
  }
  std::vector<fs::path> outputs;
  if (!planned.empty()) {
    outputs.push_back(planned);
  } else {
    // The files of frames: NAME_N.spr (NAME_N_spr) beside where NAME.spr
    // would be.
    const fs::path whole = OutputOf(inputs.front(), options);
    const std::string name = whole.filename().string();
    const std::string stem = name.substr(0, name.size() - 4) + "_";
    const std::string ending = name.substr(name.size() - 4);
    const fs::path folder = whole.parent_path().empty() ? fs::path(".") : whole.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.size() <= stem.size() + ending.size() || !file.starts_with(stem) ||
          !file.ends_with(ending))
        continue;
      const std::string number =
          file.substr(stem.size(), file.size() - stem.size() - ending.size());
      if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        outputs.push_back(it->path());
    }
    if (ec) return false;
  }
  if (outputs.empty()) return false;
  for (const fs::path& output : outputs) {
    const fs::file_time_type time = fs::last_write_time(output, ec);
    if (ec || time <= newest) return false;
  }
  return true;
}

TJobReport RunJob(const std::string& input, const TJobOptions& jobOptions,
                  const TJobContext& context, bool standardInput) {
  ThrowIfStopped(context.Stopped);
  if (!jobOptions.Join.empty()) return RunJoinJob({input}, jobOptions, context);
  if (jobOptions.Update && !standardInput &&
      UpToDate({input}, PlannedOutput(input, jobOptions), Effective(input, jobOptions))) {
    TJobReport skipped;
    skipped.Skipped = true;
    return skipped;
  }
  const TJobOptions options = standardInput ? jobOptions : Effective(input, jobOptions);
  if (context.Stream != nullptr && options.FileAFrame())
    throw std::invalid_argument(
        "the frames of one input go to one output only with --chain or --format asm");
  if (context.Claims != nullptr) {
    if (const std::string& conflict = context.Claims->PlannedConflict(context.InputIndex);
        !conflict.empty())
      throw TConvertError(conflict);
  }
  // The name is worked out first: a name that is refused costs no decoding.
  const std::string name =
      standardInput ? options.Convert.SpriteName : SpriteNameFor(input, options.Convert);
  const std::string output = standardInput ? std::string("-") : OutputOf(input, options);

  const std::string source = standardInput ? std::string("standard input") : input;
  TJobReport report;
  if (!standardInput && IsGifName(input)) {
    WriteImages({input}, output, name, options, context, report);
    return report;
  }
  // The header first: the image's size decides whether there is room for it.
  std::optional<TPngRowReader> reader;
  if (standardInput)
    reader.emplace(TInputFile::StandardInput(), options.Convert.MaxPixels);
  else
    reader.emplace(input, options.Convert.MaxPixels);
  TPixelBudget::THold hold;
  if (context.Budget != nullptr)
    hold = context.Budget->Acquire(std::uint64_t(reader->Width()) * std::uint64_t(reader->Height()),
                                   context.Stopped);

  if (options.Members() || options.TransparentAuto) {
    WriteMembers(*reader, source, output, name, options, context, report);
    return report;
  }
  // A single sprite is decoded row by row straight into its blocks, and its
  // memory goes back as it is written (WriteSprite).
  TSprite sprite = BuildSpriteFromReader(*reader, options.Convert);
  ThrowIfStopped(context.Stopped);
  if (!options.Convert.Binary) {
    // Assembler source holds the sprite whole anyway; its writer adds the
    // comment and the xdef lines.
    TSpriteFileWriter file(output, options, context, name, {source}, /*severalSprites=*/false);
    file.Add({name, 0, std::move(sprite)});
    report.Outputs.push_back(file.Finish());
    return report;
  }
  TJobOutput written{output, {}, 0, {Written(name, sprite.Layout)}};
  TOutputSink sink(output, options, context);
  WriteSprite(sink.Stream(), std::move(sprite), options.Convert, name);
  written.Bytes = sink.Commit();
  report.Outputs.push_back(std::move(written));
  return report;
}

TJobReport RunJoinJob(const std::vector<std::string>& inputs, const TJobOptions& options,
                      const TJobContext& context) {
  ThrowIfStopped(context.Stopped);
  if (inputs.empty()) throw std::invalid_argument("a joined file needs an input");
  if (options.Join.empty()) throw std::invalid_argument("a joined file needs a name");
  if (context.Claims != nullptr) {
    if (const std::string& conflict = context.Claims->PlannedConflict(context.InputIndex);
        !conflict.empty())
      throw TConvertError(conflict);
  }
  const std::string name = SpriteNameFor(options.Join, options.Convert);
  TJobReport report;
  if (options.Update && UpToDate(inputs, JoinedOutput(inputs.front(), options), options)) {
    report.Skipped = true;
    return report;
  }
  WriteImages(inputs, JoinedOutput(inputs.front(), options), name, options, context, report);
  return report;
}

}  // namespace sprconv
