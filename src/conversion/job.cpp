#include "conversion/job.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "conversion/convert_error.h"
#include "conversion/convert_file.h"
#include "conversion/frames.h"
#include "conversion/sprite_warnings.h"
#include "io/system.h"
#include "output/assembly_sprite.h"
#include "output/binary_sprite.h"
#include "output/output_file.h"
#include "output/stream.h"
#include "png/png_image.h"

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
// next header depend on it), so no more than two are held at once.
class TSpriteFileWriter {
 public:
  TSpriteFileWriter(const std::string& path, const TJobOptions& options, const TJobContext& context,
                    std::string fileName)
      : options_(options),
        sink_(path, options, context, /*severalSprites=*/true),
        fileName_(std::move(fileName)),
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
        assembly_ =
            std::make_unique<TAssemblyWriter>(sink_.Stream(), alias ? fileName_ : std::string());
      }
      assembly_->Write(
          member, next != nullptr ? std::optional<std::string_view>(next->Name) : std::nullopt);
    }
    if (TWrittenSprite written = Written(s.Name, s.Sprite.Layout);
        listAll_ || !written.Warnings.empty())
      output_.Sprites.push_back(std::move(written));
  }

  const TJobOptions& options_;
  TOutputSink sink_;
  std::string fileName_;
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
void WriteMembers(TPngRowReader& reader, const std::string& output, const std::string& name,
                  const TJobOptions& options, const TJobContext& context, TJobReport& report) {
  reader.Start();
  TPngImage png;
  png.LoadFromReader(reader);
  const std::vector<TFrame> frames = CutFrames(png, options);
  if (!options.FileAFrame()) {
    TSpriteFileWriter file(output, options, context, name);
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
    TSpriteFileWriter file(path, options, context, name);
    for (TNamedSprite& sprite : BuildFrameSprites(png, frame, options, name))
      file.Add(std::move(sprite));
    report.Outputs.push_back(file.Finish());
  }
  if (std::string stale = StaleFrames(output, frames); !stale.empty())
    report.Warnings.push_back(std::move(stale));
}

}  // namespace

bool TJobReport::Complete() const {
  for (const TJobOutput& output : Outputs)
    if (!output.Refusal.empty()) return false;
  return true;
}

std::string PlannedOutput(const std::string& input, const TJobOptions& options) {
  return options.FileAFrame() ? std::string() : OutputOf(input, options);
}

TJobReport RunJob(const std::string& input, const TJobOptions& options, const TJobContext& context,
                  bool standardInput) {
  ThrowIfStopped(context.Stopped);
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

  TJobReport report;
  if (options.Members()) {
    WriteMembers(*reader, output, name, options, context, report);
    return report;
  }
  // A single sprite is decoded row by row straight into its blocks, and its
  // memory goes back as it is written (WriteSprite).
  TSprite sprite = BuildSpriteFromReader(*reader, options.Convert);
  ThrowIfStopped(context.Stopped);
  TJobOutput written{output, {}, 0, {Written(name, sprite.Layout)}};
  TOutputSink sink(output, options, context);
  WriteSprite(sink.Stream(), std::move(sprite), options.Convert, name);
  written.Bytes = sink.Commit();
  report.Outputs.push_back(std::move(written));
  return report;
}

}  // namespace sprconv
