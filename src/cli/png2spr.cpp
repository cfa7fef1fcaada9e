// png2spr: converts PNG images into SMSQ/E sprite files or assembler source.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/batch.h"
#include "cli/inputs.h"
#include "conversion/convert_file.h"
#include "conversion/frames.h"
#include "conversion/job.h"
#include "conversion/job_options.h"
#include "output/output_claims.h"
#include "text/numbers.h"
#include "text/utf8_text.h"
#include "version.h"

namespace {

constexpr const char* kTool = "png2spr";
// The names of the files a folder stands for.
constexpr std::string_view kPngEndings[] = {".png"};

// The command line as typed: the inputs and the options of the table, by
// long name.
struct TCommandLine {
  std::vector<std::string> Inputs;
  sprconv::TOptionTexts Texts;

  bool Has(std::string_view name) const {
    const auto it = Texts.find(name);
    return it != Texts.end() && it->second != "false";
  }
  bool Quiet() const { return Has("quiet"); }
  bool Verbose() const { return Has("verbose"); }
  bool DryRun() const { return Has("dry-run"); }
};

// What a run does to each file.
struct TSettings {
  sprconv::TJobOptions Job;
  unsigned Jobs = 1;
};

// The command line's values checked; a text that says what is wrong, or
// nothing.
std::optional<std::string> Settle(const TCommandLine& cl, TSettings& s) {
  if (auto fault = sprconv::SettleJobOptions(cl.Texts, s.Job)) return fault;
  const auto it = cl.Texts.find("jobs");
  const std::string jobsText =
      it == cl.Texts.end() ? std::to_string(sccli::DefaultJobs()) : it->second;
  const auto jobs = sprconv::WholeNumber(jobsText, 1, 1024);
  if (!jobs) return "--jobs must be a whole number from 1 to 1024, not " + jobsText;
  s.Jobs = static_cast<unsigned>(*jobs);
  if (cl.Quiet() && cl.Verbose()) return std::string("--quiet and --verbose exclude each other");
  return std::nullopt;
}

// The table's options on the command line, in its order and groups; after
// parsing, TakeGiven puts the ones given into the texts.
class TTableOptions {
 public:
  explicit TTableOptions(CLI::App& app) : values_(sprconv::OptionSpecs().size()) {
    std::size_t i = 0;
    for (const sprconv::TOptionSpec& spec : sprconv::OptionSpecs()) {
      std::string names;
      if (!spec.Short.empty()) names.append("-").append(spec.Short).append(",");
      names.append("--").append(spec.Name);
      const std::string help(spec.Help);
      CLI::Option* option = nullptr;
      if (spec.Value.empty()) {
        option = app.add_flag(names, help);
      } else {
        values_[i] =
            spec.Name == "jobs" ? std::to_string(sccli::DefaultJobs()) : std::string(spec.Default);
        option = app.add_option(names, values_[i], help)->type_name(std::string(spec.Value));
        if (!values_[i].empty()) option->capture_default_str();
      }
      option->group(std::string(spec.Group));
      options_.push_back(option);
      ++i;
    }
  }

  void TakeGiven(sprconv::TOptionTexts& texts) const {
    const auto specs = sprconv::OptionSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
      if (options_[i]->count() == 0) continue;
      texts[std::string(specs[i].Name)] = specs[i].Value.empty() ? "true" : values_[i];
    }
  }

 private:
  std::vector<std::string> values_;  // one per option, bound before any is added
  std::vector<CLI::Option*> options_;
};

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
  text += " " + std::string(sprconv::TraitsOf(l.Mode).Name);
  if (sprconv::IsHighColour(l.Mode)) {
    text += " " + std::string(sprconv::TraitsOf(l.MaskMode).Name) + " flags " + flags + ", " +
            block("pixels", l.UnpackedPixelSize, l.PixelSize, l.PixelsPacked);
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

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  CLI::App app{
      "Converts PNG images into SMSQ/E sprites: binary sprite files (.spr) or assembler\n"
      "source (.asm), written beside each image (or into --output-dir) under the image's\n"
      "name with .png replaced. Every file is converted on its own with the same options;\n"
      "every kind of PNG converts (palette and grey+alpha images as they look).\n"
      "A folder converts the *.png files directly in it, in natural order; - reads one PNG\n"
      "from standard input and writes the sprite to standard output. -- ends the options:\n"
      "every word after it is an input (png2spr -- *.png).",
      kTool};
  app.footer(
      "Examples:\n"
      "  png2spr -m 16 -k bitmask -o build/sprites art/\n"
      "      every PNG in art/ as a mode 16 sprite with a bitmask, into build/sprites/\n"
      "  png2spr -f asm -n ship -x -1 -y -1 - < ship.png > ship.asm\n"
      "      assembler source for the sprite 'ship' with its origin at the centre\n"
      "  png2spr --frames 16x16 -k bitmask --transparent FF00FF walk.png\n"
      "      walk_0.spr, walk_1.spr ...: the frames of a strip on a magenta background\n"
      "  png2spr --frames 16x16 --animate 100 --ql 4,8 pointer.png\n"
      "      pointer.spr: an animated pointer of 10 frames a second, for every screen\n"
      "\n"
      "Exit status: 0 all converted, 1 some failed, 2 usage error, 130 or 143 when\n"
      "stopped by SIGINT or SIGTERM.\n");
  sccli::PrepareCommandLine(app);
  app.set_version_flag("--version", std::string(kTool) + " " + sprconv::kVersion);
  app.add_option("PNG", cl.Inputs, "PNG files or folders to convert, or - for standard input")
      ->required();

  const TTableOptions options(app);

  if (const int status = sccli::ParseCommandLine(
          app, kTool, argc, argv, "name PNG files or folders to convert, or - for standard input");
      status >= 0)
    return status;
  options.TakeGiven(cl.Texts);
  TSettings settings;
  if (const auto fault = Settle(cl, settings)) return sccli::UsageError(kTool, *fault);
  const sprconv::TJobOptions& job = settings.Job;
  const std::string& name = job.Convert.SpriteName;
  // Said once, before the files, once the command line is known to be good.
  const auto warnIdleOptions = [&] {
    if (cl.Quiet()) return;
    for (const std::string& warning : sprconv::JobOptionWarnings(cl.Texts, job))
      std::fprintf(stderr, "%s: warning: %s\n", kTool, sprconv::EscapedText(warning).c_str());
  };

  const bool pipe = std::find(cl.Inputs.begin(), cl.Inputs.end(), "-") != cl.Inputs.end();
  if (pipe) {
    if (cl.Inputs.size() > 1)
      return sccli::UsageError(kTool, "- (standard input) must be the only input");
    if (!job.OutputDir.empty())
      return sccli::UsageError(kTool, "--output-dir does not apply to standard input");
    if (!job.Convert.Binary && name.empty())
      return sccli::UsageError(kTool, "assembler output from standard input needs --name");
    if (job.FileAFrame())
      return sccli::UsageError(kTool,
                               "the frames of standard input go to one output only with --chain "
                               "or --format asm");
    warnIdleOptions();
    return RunPipe(cl, settings);
  }

  std::string listError;
  const std::vector<std::string> inputs =
      sccli::ExpandInputs(std::move(cl.Inputs), kPngEndings, listError);
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(listError).c_str());
    return sccli::kExitFailed;
  }
  if (!job.OutputDir.empty() && !job.DryRun) {
    try {
      sprconv::MakeOutputFolder(job.OutputDir);
    } catch (const std::exception& e) {
      std::fputs(sccli::ErrorLine(kTool, job.OutputDir, e.what()).c_str(), stderr);
      return sccli::kExitFailed;
    }
  }
  warnIdleOptions();
  // Only assembler output holds the name.
  if (!name.empty() && !job.Convert.Binary && inputs.size() > 1 && !job.Sheet() && !cl.Quiet())
    std::fprintf(stderr, "%s: warning: --name gives the sprites of all %zu files the same name\n",
                 kTool, inputs.size());

  // Where each file goes. Two inputs that would write the same output (ball.png
  // and ball.PNG, or equal names from two folders into one --output-dir) are a
  // conflict: the first one is converted, the others are refused. The files of
  // frames, known only once a sheet is cut, are claimed as they come.
  const std::size_t count = inputs.size();
  std::vector<std::string> planned(count);
  for (std::size_t i = 0; i < count; ++i) planned[i] = sprconv::PlannedOutput(inputs[i], job);
  sprconv::TOutputClaims claims(inputs, planned);
  // Images wait for each other rather than let the batch hold more than one
  // image at the limit at once.
  sprconv::TPixelBudget budget(job.Convert.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    sprconv::TJobContext context;
    context.Claims = &claims;
    context.InputIndex = i;
    context.Budget = &budget;
    context.Stopped = sccli::SignalStopCheck();
    return OutcomeOf(inputs[i], sprconv::RunJob(inputs[i], job, context), cl);
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = settings.Jobs;
  batchOptions.Progress = !cl.Quiet() && count > 3 && ::isatty(STDERR_FILENO) != 0;
  const std::size_t done = sccli::RunBatch(
      kTool, count, [&](std::size_t i) { return inputs[i]; }, task, batchOptions);
  if (!cl.Quiet()) std::fprintf(stderr, "%s\n", sccli::SummaryLine(done, count).c_str());
  if (count == 0) {
    std::fprintf(stderr, "%s: no PNG files found\n", kTool);
    return sccli::kExitFailed;
  }
  return sccli::ExitStatus(done, count);
}
