// png2spr: converts PNG images into SMSQ/E sprite files or assembler source.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/command_line.h"
#include "cli/reports.h"
#include "conversion/batch.h"
#include "conversion/frame_list.h"
#include "conversion/job.h"
#include "conversion/job_options.h"
#include "io/path_text.h"
#include "text/hex.h"
#include "text/utf8_text.h"

namespace {

constexpr const char* kTool = "png2spr";

// The command line as typed: the inputs and the options of the table, by
// long name.
struct TCommandLine {
  std::vector<std::string> Inputs;
  sprconv::TOptionTexts Texts;

  bool Quiet() const { return sprconv::OptionGiven(Texts, "quiet"); }
  bool Verbose() const { return sprconv::OptionGiven(Texts, "verbose"); }
  bool DryRun() const { return sprconv::OptionGiven(Texts, "dry-run"); }
};

// What a run does to each file.
struct TSettings {
  sprconv::TJobOptions Job;
  unsigned Jobs = 1;
};

// The command line's values checked; a text that says what is wrong, or
// nothing.
std::optional<std::string> Settle(const TCommandLine& cl, TSettings& s) {
  // GIF and Aseprite inputs have frames and durations of their own: --animate is checked
  // against the inputs once they are known (RunFiles).
  if (auto fault = sprconv::SettleJobOptions(cl.Texts, s.Job, /*framesOfTheirOwn=*/true))
    return fault;
  if (auto fault = sccli::SettleJobs(cl.Texts, s.Jobs)) return fault;
  if (cl.Quiet() && cl.Verbose()) return std::string("--quiet and --verbose exclude each other");
  return std::nullopt;
}

// Standard output, for pipes.
class TStdoutStream final : public sprconv::TStream {
 public:
  using TStream::Write;
  void Write(const void* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, stdout) != size)
      throw std::runtime_error("cannot write to standard output");
  }
};

std::string Describe(const sprconv::TSpriteLayout& l) {
  auto block = [](const char* what, std::int32_t unpacked, std::int32_t size, bool packed) {
    std::string text = std::string(what) + " " + std::to_string(unpacked);
    if (packed) text += " -> RLE " + std::to_string(size);
    return text;
  };
  // The origin as the header holds it: signed 16-bit words.
  std::string text = std::to_string(l.Width) + "x" + std::to_string(l.Height) + " origin " +
                     std::to_string(static_cast<std::int16_t>(l.OriginX)) + "," +
                     std::to_string(static_cast<std::int16_t>(l.OriginY));
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // " " + std::string(...).
  text += ' ';
  text += sprconv::TraitsOf(l.Mode).Name;
  if (sprconv::IsHighColour(l.Mode)) {
    text += ' ';
    text += sprconv::TraitsOf(l.MaskMode).Name;
    text += " flags ";
    text += sprconv::HexValue(l.Flags, 2);
    text += ", " + block("pixels", l.UnpackedPixelSize, l.PixelSize, l.PixelsPacked);
    text += l.MaskMode == sprconv::mmSolid
                ? std::string(", no mask")
                : ", " + block("mask", l.UnpackedMaskSize, l.MaskSize, l.MaskPacked);
  }
  if (l.Version != 0) text += ", version " + std::to_string(l.Version);
  return text;
}

// What the user sees of an input: its failure, or the warnings of each
// sprite on standard error; with --verbose each sprite described (and an
// input up to date said to be skipped), and in a dry run each file's size,
// on standard output. name names the input in those lines, label in error
// lines.
sccli::TFileOutcome OutcomeOf(const std::string& name, const std::string& label,
                              const sprconv::TInputOutcome& outcome, const TCommandLine& cl) {
  using TStatus = sprconv::TInputOutcome::TStatus;
  const bool quiet = cl.Quiet(), verbose = cl.Verbose(), dryRun = cl.DryRun();
  sccli::TFileOutcome shown;
  shown.Ok = outcome.Status != TStatus::Failed;
  shown.UpToDate = outcome.Status == TStatus::UpToDate;
  if (outcome.Status == TStatus::Failed) {
    shown.Err = sccli::ErrorLine(kTool, label, outcome.Error);
    return shown;
  }
  if (shown.UpToDate && verbose)
    shown.Out += sprconv::EscapedText(name) +
                 (dryRun ? ": up to date, would be skipped\n" : ": up to date, skipped\n");
  const sprconv::TJobReport& report = outcome.Report;
  for (const sprconv::TJobOutput& file : report.Outputs) {
    const std::string inOut = sprconv::EscapedText(name) + " -> " +
                              sprconv::EscapedText(sprconv::PathText(file.Path)) + ": ";
    for (const sprconv::TWrittenSprite& sprite : file.Sprites) {
      if (!quiet)
        for (const std::string& warning : sprite.Warnings)
          shown.Err += sccli::ErrorLine(kTool, name, "warning: " + warning);
      if (verbose) {
        shown.Out += inOut;
        if (file.Sprites.size() > 1) shown.Out += sprconv::EscapedText(sprite.Name) + ": ";
        shown.Out += Describe(sprite.Layout) + "\n";
      }
    }
    if (dryRun) shown.Out += inOut + std::to_string(file.Bytes) + " bytes (dry run)\n";
  }
  if (!quiet)
    for (const std::string& warning : report.Warnings)
      shown.Err += sccli::ErrorLine(kTool, name, "warning: " + warning);
  return shown;
}

// "-" as the only input: the PNG from standard input, the sprite to standard
// output, and nothing else on standard output. The PNG is decoded as it comes
// in: its signature is checked as soon as it is in, and no more is read than
// an image of its header's size (within the pixel limit) can use.
int RunPipe(const TCommandLine& cl, const TSettings& s) {
  return sccli::RunStandardStreams(kTool, "PNG", s.Job.Convert.Binary, cl.Quiet(), [&] {
    TStdoutStream out;
    sprconv::TJobContext context;
    context.Stream = &out;
    context.ListSprites = cl.Verbose();
    const sprconv::TJobReport report =
        sprconv::RunJob(sprconv::PlanStandardInput(s.Job), s.Job, context);
    if (cl.Quiet()) return;
    std::string text;
    for (const sprconv::TJobOutput& file : report.Outputs) {
      for (const sprconv::TWrittenSprite& sprite : file.Sprites) {
        for (const std::string& warning : sprite.Warnings)
          text += sccli::ErrorLine(kTool, "-", "warning: " + warning);
        if (cl.Verbose()) text += std::string(kTool) + ": -: " + Describe(sprite.Layout) + "\n";
      }
    }
    // What the job says of the input as a whole (a key it could not find,
    // soft alpha under a bitmask), as for a file.
    for (const std::string& warning : report.Warnings)
      text += sccli::ErrorLine(kTool, "-", "warning: " + warning);
    std::fputs(text.c_str(), stderr);
  });
}

// The command line into cl: -1 to go on, else the exit status (--help,
// --version, a usage error).
int ReadCommandLine(int argc, char** argv, TCommandLine& cl) {
  static constexpr std::string_view kDescription =
      "Converts PNG, GIF and Aseprite images into SMSQ/E sprites: binary sprite files (.spr)\n"
      "or assembler source (.asm), written beside each image (or into --output-dir) under the\n"
      "image's name with its ending replaced. Every file is converted on its own with the same\n"
      "options (or, with --join, all into one); every kind of PNG converts (palette and\n"
      "grey+alpha images as they look), an animated GIF or Aseprite file into an animated\n"
      "pointer. A folder converts the *.png, *.gif, *.aseprite and *.ase files directly in it\n"
      "(with -r, also those in its folders), in natural order; - reads one PNG\n"
      "from standard input and writes the sprite to standard output. -- ends the options:\n"
      "every word after it is an input (png2spr -- *.png).";
  static constexpr std::string_view kFooter =
      "Examples:\n"
      "  png2spr -m 16 -k bitmask -o build/sprites art/\n"
      "      every PNG in art/ as a mode 16 sprite with a bitmask, into build/sprites/\n"
      "  png2spr -f asm -n ship -x -1 -y -1 - < ship.png > ship.asm\n"
      "      assembler source for the sprite 'ship' with its origin at the centre\n"
      "  png2spr --frames 16x16 -k bitmask --transparent FF00FF walk.png\n"
      "      walk_0.spr, walk_1.spr ...: the frames of a strip on a magenta background\n"
      "  png2spr --frames 16x16 --animate 100 --ql 4,8 pointer.png\n"
      "      pointer.spr: an animated pointer of 10 frames a second, for every screen\n"
      "  png2spr --join shooter --animate 200,100 shooter_*.png\n"
      "      shooter.spr: separate frame files as one animation, the first frame longer\n"
      "  png2spr --frames-from hero.json --tag run --animate hero.png\n"
      "      hero.spr: the frames of the tag run of a packer's atlas, timed by its list\n"
      "  png2spr --ql 4,8 knight.aseprite\n"
      "      knight.spr: an Aseprite animation as an animated pointer, for every screen\n"
      "\n"
      "Exit status: 0 all converted, 1 some failed, 2 usage error, 130 or 143 when\n"
      "stopped by SIGINT or SIGTERM.\n";
  return sccli::ReadToolCommandLine(
      {kTool, kDescription, kFooter, "PNG",
       "PNG files or folders to convert, or - for standard input",
       "name PNG files or folders to convert, or - for standard input", sprconv::OptionSpecs()},
      argc, argv, cl.Inputs, cl.Texts);
}

// The options that do nothing with the others, said once before the files.
void WarnIdleOptions(const TCommandLine& cl, const TSettings& s) {
  if (cl.Quiet()) return;
  for (const std::string& warning : sprconv::JobOptionWarnings(cl.Texts, s.Job))
    std::fprintf(stderr, "%s: warning: %s\n", kTool, sprconv::EscapedText(warning).c_str());
}

// Every input (folders and patterns expanded) as a file of the batch, or
// all of them as the one file --join names.
int RunFiles(TCommandLine& cl, const TSettings& s) {
  const sprconv::TJobOptions& job = s.Job;
  std::string listError;
  std::vector<sprconv::TListedInput> inputs =
      sprconv::ExpandImageInputs(cl.Inputs, listError, sprconv::OptionGiven(cl.Texts, "recursive"));
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(listError).c_str());
    return sccli::kExitFailed;
  }
  const std::size_t count = inputs.size();
  sprconv::TBatch batch(std::move(inputs), job);
  // Frames to animate come of a sheet, a frame list, a join or a GIF.
  if (const auto fault = batch.AnimateFault(sprconv::TAnimateInputs::Files))
    return sccli::UsageError(kTool, *fault);
  if (!job.Join.empty() && count == 0) {
    std::fprintf(stderr, "%s: no PNG files found\n", kTool);
    return sccli::kExitFailed;
  }
  try {
    batch.MakeOutputFolder();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(e.what()).c_str());
    return sccli::kExitFailed;
  }
  WarnIdleOptions(cl, s);
  // Only assembler output holds the name; frames add the same _N in every
  // file.
  if (job.Join.empty() && !job.Convert.SpriteName.empty() && !job.Convert.Binary && count > 1 &&
      !cl.Quiet())
    std::fprintf(stderr, "%s: warning: --name gives the sprites of all %zu files the same name\n",
                 kTool, count);

  // Where each file goes, claimed for all of them before the first is
  // converted: of two inputs that would write one file (ball.png and
  // ball.PNG, equal names from two folders into one --output-dir, two
  // sheets of one name), the first is converted, the others are refused.
  batch.Prepare();
  if (!cl.Quiet())
    for (const std::string& warning : batch.Warnings())
      std::fprintf(stderr, "%s: warning: %s\n", kTool, sprconv::EscapedText(warning).c_str());
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    return OutcomeOf(batch.Name(i), batch.Label(i),
                     batch.Run(i, sccli::SignalStopCheck(), cl.Verbose()), cl);
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = job.Join.empty() ? s.Jobs : 1;
  batchOptions.Progress = job.Join.empty() && sccli::WantsProgress(count, cl.Quiet());
  batchOptions.CountUpToDate = job.Update;
  const int status = sccli::RunInputs(
      kTool, batch.Count(), [&](std::size_t i) { return batch.Label(i); }, task, batchOptions,
      cl.Quiet(), "no PNG files found");
  // The record of what made the outputs is written whether or not its
  // faults are told: -q silences warnings, not the record.
  const std::vector<std::string> warnings = batch.Finish();
  if (!cl.Quiet())
    for (const std::string& warning : warnings)
      std::fprintf(stderr, "%s: warning: %s\n", kTool, sprconv::EscapedText(warning).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  if (const int status = ReadCommandLine(argc, argv, cl); status >= 0) return status;
  TSettings settings;
  if (const auto fault = Settle(cl, settings)) return sccli::UsageError(kTool, *fault);
  const sprconv::TJobOptions& job = settings.Job;
  // The frame list is read once, before any image: what is wrong with it is
  // wrong for every input.
  if (!job.Frames.RectsFile.empty()) {
    try {
      sprconv::TFrameList list = sprconv::ReadFrameList(job.Frames.RectsFile, job.MaxFrames);
      // --tag picks the frames of one of the list's tags, in its order.
      settings.Job.Frames.Rects = job.Tag.empty()
                                      ? std::move(list.Frames)
                                      : sprconv::TagFrames(list, job.Tag, job.Frames.RectsFile);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(e.what()).c_str());
      return sccli::kExitFailed;
    }
  }

  if (std::find(cl.Inputs.begin(), cl.Inputs.end(), "-") == cl.Inputs.end())
    return RunFiles(cl, settings);
  if (cl.Inputs.size() > 1)
    return sccli::UsageError(kTool, "- (standard input) must be the only input");
  if (!job.Join.empty()) return sccli::UsageError(kTool, "--join does not apply to standard input");
  if (const auto fault = sprconv::AnimateFault(job, sprconv::TAnimateInputs::StandardInput))
    return sccli::UsageError(kTool, *fault);
  if (!job.OutputDir.empty())
    return sccli::UsageError(kTool, "--output-dir does not apply to standard input");
  if (!job.Convert.Binary && job.Convert.SpriteName.empty())
    return sccli::UsageError(kTool, "assembler output from standard input needs --name");
  if (job.FileAFrame())
    return sccli::UsageError(
        kTool, "the frames of standard input go to one output only with --chain or --format asm");
  WarnIdleOptions(cl, settings);
  return RunPipe(cl, settings);
}
