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
#include "cli/inputs.h"
#include "cli/reports.h"
#include "conversion/convert_file.h"
#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/job.h"
#include "conversion/job_options.h"
#include "gif/gif_reader.h"
#include "output/output_claims.h"
#include "text/utf8_text.h"

namespace {

constexpr const char* kTool = "png2spr";
// The names of the files a folder stands for.
constexpr std::string_view kPngEndings[] = {".png", ".gif"};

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
  // GIF inputs have frames and durations of their own: --animate is checked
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
  char flags[8];
  std::snprintf(flags, sizeof flags, "$%02X", l.Flags);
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
    text += flags;
    text += ", " + block("pixels", l.UnpackedPixelSize, l.PixelSize, l.PixelsPacked);
    text += l.MaskMode == sprconv::mmSolid
                ? std::string(", no mask")
                : ", " + block("mask", l.UnpackedMaskSize, l.MaskSize, l.MaskPacked);
  }
  if (l.Version != 0) text += ", version " + std::to_string(l.Version);
  return text;
}

// What the user sees of a job: the warnings of each sprite and the outputs
// refused on standard error; with --verbose each sprite described, and in a
// dry run each file's size, on standard output.
sccli::TFileOutcome OutcomeOf(const std::string& input, const sprconv::TJobReport& report,
                              const TCommandLine& cl) {
  const bool quiet = cl.Quiet(), verbose = cl.Verbose(), dryRun = cl.DryRun();
  sccli::TFileOutcome outcome;
  if (report.Skipped && verbose)
    outcome.Out += sprconv::EscapedText(input) +
                   (dryRun ? ": up to date, would be skipped\n" : ": up to date, skipped\n");
  for (const sprconv::TJobOutput& file : report.Outputs) {
    if (!file.Refusal.empty()) {
      outcome.Ok = false;
      outcome.Err += sccli::ErrorLine(kTool, input, file.Refusal);
      continue;
    }
    const std::string inOut =
        sprconv::EscapedText(input) + " -> " + sprconv::EscapedText(file.Path) + ": ";
    for (const sprconv::TWrittenSprite& sprite : file.Sprites) {
      if (!quiet)
        for (const std::string& warning : sprite.Warnings)
          outcome.Err += sccli::ErrorLine(kTool, input, "warning: " + warning);
      if (verbose) {
        outcome.Out += inOut;
        if (file.Sprites.size() > 1) outcome.Out += sprconv::EscapedText(sprite.Name) + ": ";
        outcome.Out += Describe(sprite.Layout) + "\n";
      }
    }
    if (dryRun) outcome.Out += inOut + std::to_string(file.Bytes) + " bytes (dry run)\n";
  }
  if (!quiet)
    for (const std::string& warning : report.Warnings)
      outcome.Err += sccli::ErrorLine(kTool, input, "warning: " + warning);
  return outcome;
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
    const sprconv::TJobReport report = sprconv::RunJob("-", s.Job, context, true);
    if (cl.Quiet()) return;
    std::string text;
    for (const sprconv::TJobOutput& file : report.Outputs) {
      for (const sprconv::TWrittenSprite& sprite : file.Sprites) {
        for (const std::string& warning : sprite.Warnings)
          text += sccli::ErrorLine(kTool, "-", "warning: " + warning);
        if (cl.Verbose()) text += std::string(kTool) + ": -: " + Describe(sprite.Layout) + "\n";
      }
    }
    std::fputs(text.c_str(), stderr);
  });
}

// The command line into cl: -1 to go on, else the exit status (--help,
// --version, a usage error).
int ReadCommandLine(int argc, char** argv, TCommandLine& cl) {
  static constexpr std::string_view kDescription =
      "Converts PNG (and GIF) images into SMSQ/E sprites: binary sprite files (.spr) or\n"
      "assembler source (.asm), written beside each image (or into --output-dir) under the\n"
      "image's name with .png replaced. Every file is converted on its own with the same\n"
      "options (or, with --join, all into one); every kind of PNG converts (palette and\n"
      "grey+alpha images as they look), an animated GIF into an animated pointer.\n"
      "A folder converts the *.png and *.gif files directly in it (with -r, also those in\n"
      "its folders), in natural order; - reads one PNG\n"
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

// Every input into the one file --join names: one job over them all.
int RunJoined(const std::vector<std::string>& inputs, const TCommandLine& cl, const TSettings& s) {
  const sprconv::TJobOptions& job = s.Job;
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no PNG files found\n", kTool);
    return sccli::kExitFailed;
  }
  std::vector<std::string> planned(inputs.size());
  planned[0] = sprconv::PlannedOutput(inputs[0], job);
  sprconv::TOutputClaims claims(inputs, planned);
  sprconv::TPixelBudget budget(job.Convert.MaxPixels);
  const std::vector<std::string> label = {planned[0]};
  auto task = [&](std::size_t) -> sccli::TFileOutcome {
    sprconv::TJobContext context;
    context.Claims = &claims;
    context.Budget = &budget;
    context.ListSprites = cl.Verbose();
    context.Stopped = sccli::SignalStopCheck();
    // The inputs by their count: the verbose lines would not hold their names.
    const std::string names =
        inputs.size() == 1 ? inputs[0]
                           : inputs[0] + " and " + std::to_string(inputs.size() - 1) + " more";
    return OutcomeOf(names, sprconv::RunJoinJob(inputs, job, context), cl);
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = 1;
  return sccli::RunInputs(kTool, label, task, batchOptions, cl.Quiet(), "no PNG files found");
}

// Every input (folders and patterns expanded) as a file of the batch.
int RunFiles(TCommandLine& cl, const TSettings& s) {
  const sprconv::TJobOptions& job = s.Job;
  std::string listError;
  std::vector<std::string> subfolders;
  const std::vector<std::string> inputs =
      sccli::ExpandInputs(std::move(cl.Inputs), kPngEndings, listError,
                          sprconv::OptionGiven(cl.Texts, "recursive"), &subfolders);
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(listError).c_str());
    return sccli::kExitFailed;
  }
  if (!job.OutputDir.empty() && !job.DryRun && !sccli::MakeOutputFolder(kTool, job.OutputDir))
    return sccli::kExitFailed;
  // Frames to animate come of a sheet, a frame list, a join or a GIF.
  const bool allGifs = std::all_of(inputs.begin(), inputs.end(), [](const std::string& input) {
    return sprconv::IsGifName(input);
  });
  if (job.Animated() && !job.Sheet() && job.Join.empty() && !allGifs)
    return sccli::UsageError(
        kTool,
        "--animate needs --frames, --frames-from or --join (or GIF inputs): the frames it shows");
  if (job.OwnTiming && job.Frames.RectsFile.empty() && !allGifs)
    return sccli::UsageError(kTool,
                             "--animate without durations takes them from GIF inputs or "
                             "--frames-from; give them (--animate MS)");
  WarnIdleOptions(cl, s);
  if (!job.Join.empty()) return RunJoined(inputs, cl, s);
  // Only assembler output holds the name; frames add the same _N in every
  // file.
  if (!job.Convert.SpriteName.empty() && !job.Convert.Binary && inputs.size() > 1 && !cl.Quiet())
    std::fprintf(stderr, "%s: warning: --name gives the sprites of all %zu files the same name\n",
                 kTool, inputs.size());

  // Where each file goes. Two inputs that would write the same output (ball.png
  // and ball.PNG, or equal names from two folders into one --output-dir) are a
  // conflict: the first one is converted, the others are refused. The files of
  // frames, known only once a sheet is cut, are claimed as they come.
  const std::size_t count = inputs.size();
  // With --output-dir, each input's folder below the folder named is
  // mirrored there.
  std::vector<sprconv::TJobOptions> jobs;
  std::vector<std::size_t> jobOf(count, 0);
  jobs.push_back(job);
  if (!job.OutputDir.empty()) {
    std::map<std::string, std::size_t> bySubfolder;
    for (std::size_t i = 0; i < count; ++i) {
      if (subfolders[i].empty()) continue;
      auto [it, added] = bySubfolder.try_emplace(subfolders[i], jobs.size());
      if (added) {
        jobs.push_back(job);
        jobs.back().OutputDir =
            (std::filesystem::path(job.OutputDir) / subfolders[i]).lexically_normal().string();
      }
      jobOf[i] = it->second;
    }
  }
  std::vector<std::string> planned(count);
  for (std::size_t i = 0; i < count; ++i)
    planned[i] = sprconv::PlannedOutput(inputs[i], jobs[jobOf[i]]);
  sprconv::TOutputClaims claims(inputs, planned);
  // Images wait for each other rather than let the batch hold more than one
  // image at the limit at once.
  sprconv::TPixelBudget budget(job.Convert.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    sprconv::TJobContext context;
    context.Claims = &claims;
    context.InputIndex = i;
    context.Budget = &budget;
    context.ListSprites = cl.Verbose();
    context.Stopped = sccli::SignalStopCheck();
    const sprconv::TJobOptions& its = jobs[jobOf[i]];
    if (jobOf[i] != 0 && !its.DryRun) sprconv::MakeOutputFolder(its.OutputDir);
    return OutcomeOf(inputs[i], sprconv::RunJob(inputs[i], its, context), cl);
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = s.Jobs;
  batchOptions.Progress = sccli::WantsProgress(count, cl.Quiet());
  return sccli::RunInputs(kTool, inputs, task, batchOptions, cl.Quiet(), "no PNG files found");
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
      settings.Job.Frames.Rects =
          sprconv::ReadFrameList(job.Frames.RectsFile, job.MaxFrames).Frames;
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
  if (job.Animated() && !job.Sheet())
    return sccli::UsageError(kTool,
                             "--animate needs --frames or --frames-from: the frames it shows");
  if (job.OwnTiming && job.Frames.RectsFile.empty())
    return sccli::UsageError(kTool,
                             "--animate without durations on standard input takes them from "
                             "--frames-from; give them (--animate MS)");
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
