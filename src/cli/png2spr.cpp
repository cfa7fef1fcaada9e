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
#include "cli/option_texts.h"
#include "conversion/convert_file.h"
#include "conversion/frames.h"
#include "conversion/sprite_warnings.h"
#include "output/assembly_sprite.h"
#include "output/binary_sprite.h"
#include "output/output_file.h"
#include "text/utf8_text.h"
#include "version.h"

namespace {

constexpr const char* kTool = "png2spr";
// The names of the files a folder stands for.
constexpr std::string_view kPngEndings[] = {".png"};

// The command line as typed; Settings turns it into what a run needs.
struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string Mode = "32";
  std::string Format = "spr";
  std::string Mask = "alpha";
  std::string Name;
  std::string OriginX = "0";
  std::string OriginY = "0";
  bool NoRle = false;
  bool Shadow = false;
  bool Expand = false;  // accepted: every PNG converts
  std::string AlphaThreshold = "1";
  std::string Transparent;
  bool Dither = false;
  std::string Frames;
  bool KeepEmpty = false;
  bool Chain = false;
  std::string Animate;
  std::string Ql;
  bool Underscore = false;
  std::string OutputDir;
  bool DryRun = false;
  std::string Jobs = std::to_string(sccli::DefaultJobs());
  std::string MaxPixels = std::to_string(sprconv::kDefaultMaxPixels);
  bool Quiet = false;
  bool Verbose = false;
};

// What a run does to each file.
struct TSettings {
  sprconv::TConvertOptions Options;
  sprconv::TMemberPlan Plan;
  bool Members = false;  // frames or QL versions: more than one sprite may come of a file
  bool Chained = false;  // all of a file's sprites linked into one sprite
  unsigned Jobs = 1;
};

// The command line's values checked; a text that says what is wrong, or
// nothing.
std::optional<std::string> Settle(const TCommandLine& cl, TSettings& s) {
  sprconv::TConvertOptions& o = s.Options;
  const auto mode = sccli::WholeNumber(cl.Mode, 16, 64);
  if (!mode || (*mode != 16 && *mode != 32 && *mode != 64))
    return "--mode must be 16, 32 or 64, not " + cl.Mode;
  o.ColourMode = static_cast<std::int32_t>(*mode);
  if (cl.Mask != "alpha" && cl.Mask != "bitmask" && cl.Mask != "solid")
    return "--mask must be alpha, bitmask or solid, not " + cl.Mask;
  o.MaskMode = cl.Mask == "bitmask" ? sprconv::mmBitmask
               : cl.Mask == "solid" ? sprconv::mmSolid
                                    : sprconv::mmAlpha;
  if (cl.Format != "spr" && cl.Format != "asm")
    return "--format must be spr or asm, not " + cl.Format;
  o.Binary = cl.Format == "spr";
  o.UnderscoreSeparator = cl.Underscore;
  o.SpriteName = cl.Name;
  // Each coordinate stands on its own: a text that is no number is refused,
  // not taken for the centre (which only -1 asks for).
  for (const auto& [option, text, origin] : {std::tuple{"--origin-x", &cl.OriginX, &o.OriginX},
                                             std::tuple{"--origin-y", &cl.OriginY, &o.OriginY}}) {
    const auto value = sprconv::ParseOriginText(*text);
    if (!value)
      return std::string(option) +
             " must be a whole number, decimal or hexadecimal after $ or 0x (-1 for the "
             "centre), not " +
             *text;
    *origin = *value;
  }
  o.RLE = !cl.NoRle;
  o.Shadow = cl.Shadow;
  if (cl.Shadow && o.MaskMode != sprconv::mmAlpha)
    return std::string("--shadow needs the alpha mask (--mask alpha)");
  const auto threshold = sccli::WholeNumber(cl.AlphaThreshold, 1, 255);
  if (!threshold)
    return "--alpha-threshold must be a whole number from 1 to 255, not " + cl.AlphaThreshold;
  o.AlphaThreshold = static_cast<std::uint8_t>(*threshold);
  if (!cl.Transparent.empty()) {
    const auto colour = sccli::ParseColour(cl.Transparent);
    if (!colour)
      return "--transparent takes a colour as RRGGBB in hexadecimal, not " + cl.Transparent;
    o.TransparentColour = *colour;
  }
  o.Dither = cl.Dither;
  const auto maxPixels = sccli::WholeNumber(cl.MaxPixels, 1, std::uint64_t{1} << 32);
  if (!maxPixels)
    return "--max-pixels must be a whole number from 1 to 4294967296, not " + cl.MaxPixels;
  o.MaxPixels = *maxPixels;
  const auto jobs = sccli::WholeNumber(cl.Jobs, 1, 1024);
  if (!jobs) return "--jobs must be a whole number from 1 to 1024, not " + cl.Jobs;
  s.Jobs = static_cast<unsigned>(*jobs);

  sprconv::TMemberPlan& plan = s.Plan;
  if (!cl.Frames.empty()) {
    const auto size = sccli::ParseSize(cl.Frames);
    if (!size) return "--frames takes the size of a frame as WxH (16x16), not " + cl.Frames;
    plan.Frames.Width = size->Width;
    plan.Frames.Height = size->Height;
  }
  if (cl.KeepEmpty && cl.Frames.empty()) return std::string("--keep-empty goes with --frames");
  plan.Frames.KeepEmpty = cl.KeepEmpty;
  if (!cl.Ql.empty()) {
    const auto modes = sccli::ParseQlModes(cl.Ql);
    if (!modes) return "--ql takes 4, 8 or 4,8, not " + cl.Ql;
    plan.Ql4 = modes->Mode4;
    plan.Ql8 = modes->Mode8;
  }
  if (!cl.Animate.empty()) {
    if (cl.Frames.empty()) return std::string("--animate needs --frames: the frames it shows");
    const auto ms = sccli::WholeNumber(cl.Animate, 1, 255 * 20);
    if (!ms)
      return "--animate takes the milliseconds a frame shows, from 1 to 5100, not " + cl.Animate;
    plan.FramePolls = sprconv::PollsForMilliseconds(static_cast<std::int32_t>(*ms));
  }
  s.Members = !cl.Frames.empty() || plan.Ql4 || plan.Ql8;
  // A sprite and its QL versions are one sprite for the system: linked.
  s.Chained = cl.Chain || !cl.Animate.empty() || (cl.Frames.empty() && (plan.Ql4 || plan.Ql8));

  if (cl.Quiet && cl.Verbose) return std::string("--quiet and --verbose exclude each other");
  // A name the assembler would read in part as something else is refused
  // before any file is read, as the conversion would refuse it for each.
  if (!o.Binary && !cl.Name.empty()) {
    if (std::string fault = sprconv::LabelNameFault(cl.Name); !fault.empty()) return fault;
  }
  return std::nullopt;
}

// The warnings for options that do nothing with the others given, one
// "png2spr: warning: ..." line each, for the whole run. thresholdGiven: the
// command line gives --alpha-threshold (its default is no choice).
std::string IdleOptionWarnings(const TCommandLine& cl, const TSettings& s, bool thresholdGiven) {
  const sprconv::TConvertOptions& o = s.Options;
  const bool ql = s.Plan.Ql4 || s.Plan.Ql8;  // QL versions dither and take the threshold
  std::vector<std::string> warnings;
  if (o.Dither && o.ColourMode == 64 && !ql)
    warnings.emplace_back(
        "--dither does nothing in mode 64, which holds every colour of the image");
  if (thresholdGiven && o.MaskMode == sprconv::mmAlpha && !ql)
    warnings.emplace_back(
        "--alpha-threshold does nothing with the alpha mask, which keeps every pixel's alpha");
  if (!cl.Animate.empty() && sccli::WholeNumber(cl.Animate, 1, 19))
    warnings.push_back("--animate " + cl.Animate +
                       " is less than a poll (20 ms): each frame shows for one poll");
  std::string text;
  for (const std::string& warning : warnings)
    text += std::string(kTool) + ": warning: " + warning + "\n";
  return text;
}

// Counts what a sprite would take on disk (dry runs).
class TCountingStream final : public sprconv::TStream {
 public:
  using TStream::Write;
  void Write(const void*, std::size_t size) override { Bytes += size; }
  std::uint64_t Bytes = 0;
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

// The warnings for a finished sprite, one "png2spr: FILE: warning: ..." line each.
std::string WarningsFor(const std::string& file, const sprconv::TSpriteLayout& l) {
  std::string text;
  for (const std::string& warning : sprconv::SpriteWarnings(l))
    text += sccli::ErrorLine(kTool, file, "warning: " + warning);
  return text;
}

std::string Describe(const sprconv::TSprite& sprite) {
  const sprconv::TSpriteLayout& l = sprite.Layout;
  auto block = [](const char* what, std::int32_t unpacked, std::size_t size, bool packed) {
    std::string text = std::string(what) + " " + std::to_string(unpacked);
    if (packed) text += " -> RLE " + std::to_string(size);
    return text;
  };
  static constexpr const char* kMasks[] = {"bitmask", "alpha", "solid"};
  char flags[8];
  std::snprintf(flags, sizeof flags, "$%02X", l.Flags);
  // The origin as the header holds it: signed 16-bit words.
  std::string text = std::to_string(l.Width) + "x" + std::to_string(l.Height) + " origin " +
                     std::to_string(static_cast<std::int16_t>(l.OriginX)) + "," +
                     std::to_string(static_cast<std::int16_t>(l.OriginY));
  if ((l.FormatWord >> 8) == sprconv::kQLSpriteForm) {
    text += (l.FormatWord & 0xFF) == 0 ? " QL mode 4" : " QL mode 8";
  } else {
    text += " mode " + std::to_string(l.Mode) + " " + kMasks[l.MaskMode] + " flags " + flags +
            ", " + block("pixels", l.UnpackedPixelSize, sprite.Pixels.size(), l.PixelsPacked);
    text += l.MaskMode == sprconv::mmSolid
                ? std::string(", no mask")
                : ", " + block("mask", l.UnpackedMaskSize, sprite.Mask.size(), l.MaskPacked);
  }
  if (l.Version != 0) text += ", version " + std::to_string(l.Version);
  return text;
}

// One file to write: its sprites, in file order.
struct TFileToWrite {
  std::string Path;
  std::vector<const sprconv::TNamedSprite*> Sprites;
};

// Where the sprites of a file go: all of them into one file when they are
// chained or written as assembler source; else the file of each frame (its
// high-colour sprite and its QL versions) is NAME_N.spr, N its place in the
// sheet.
std::vector<TFileToWrite> OutputFilesOf(const std::vector<sprconv::TNamedSprite>& sprites,
                                        const std::string& output, const TSettings& s) {
  if (s.Chained || !s.Options.Binary || s.Plan.Frames.Width == 0) {
    TFileToWrite file{output, {}};
    for (const sprconv::TNamedSprite& sprite : sprites) file.Sprites.push_back(&sprite);
    return {file};
  }
  // NAME.spr (or NAME_spr) becomes NAME_N.spr (NAME_N_spr).
  const std::string stem = output.substr(0, output.size() - 4);
  const std::string tail = output.substr(output.size() - 4);
  std::vector<TFileToWrite> files;
  for (const sprconv::TNamedSprite& sprite : sprites) {
    if (files.empty() || files.back().Sprites.front()->Frame != sprite.Frame)
      files.push_back({stem + "_" + std::to_string(sprite.Frame) + tail, {}});
    files.back().Sprites.push_back(&sprite);
  }
  return files;
}

// Writes the sprites of one file: a binary chain (a single sprite is a chain
// of one), or assembler source where each frame is its own sprite, linked to
// its QL versions, or all linked when chained.
void WriteOutput(sprconv::TStream& stream, const TFileToWrite& file, const std::string& name,
                 const TSettings& s) {
  std::vector<sprconv::TChainSprite> chain;
  for (std::size_t i = 0; i < file.Sprites.size(); ++i) {
    const sprconv::TNamedSprite& m = *file.Sprites[i];
    const bool sameFrame = i + 1 < file.Sprites.size() && file.Sprites[i + 1]->Frame == m.Frame;
    chain.push_back(
        {&m.Sprite.Layout, m.Sprite.Pixels, m.Sprite.Mask, m.Name, s.Chained || sameFrame});
  }
  if (s.Options.Binary) {
    sprconv::WriteBinaryChain(stream, chain);
  } else {
    // A chained sheet is one sprite: its head carries the file's name too.
    const bool alias = s.Chained && !chain.empty() && chain.front().Name != name;
    sprconv::WriteAssemblySprites(stream, chain, alias ? name : std::string());
  }
}

// "-" as the only input: the PNG from standard input, the sprite to standard
// output, and nothing else on standard output. The PNG is decoded as it comes
// in: its signature is checked as soon as it is in, and no more is read than
// an image of its header's size (within the pixel limit) can use.
int RunPipe(const TCommandLine& cl, const TSettings& s) {
  const sprconv::TConvertOptions& options = s.Options;
  return sccli::RunStandardStreams(kTool, "PNG", options.Binary, cl.Quiet, [&] {
    sprconv::TPngRowReader reader(sprconv::TInputFile::StandardInput(), options.MaxPixels);
    std::vector<sprconv::TNamedSprite> sprites;
    if (s.Members) {
      reader.Start();
      sprconv::TPngImage png;
      png.LoadFromReader(reader);
      sprites = sprconv::BuildMembers(png, options, s.Plan, cl.Name);
    } else {
      sprites.push_back({cl.Name, 0, sprconv::BuildSpriteFromReader(reader, options)});
    }
    const std::vector<TFileToWrite> files = OutputFilesOf(sprites, "-.spr", s);
    if (files.size() > 1)
      throw std::runtime_error(
          "the frames of standard input go to one output only with --chain "
          "or --format asm");
    if (!cl.Quiet) {
      std::string text;
      for (const sprconv::TNamedSprite& sprite : sprites) {
        text += WarningsFor("-", sprite.Sprite.Layout);
        if (cl.Verbose) text += std::string(kTool) + ": -: " + Describe(sprite.Sprite) + "\n";
      }
      std::fputs(text.c_str(), stderr);
    }
    if (!cl.DryRun) {
      TStdoutStream out;
      WriteOutput(out, files.front(), cl.Name, s);
    }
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

  const char* conversion = "Conversion";
  app.add_option("-m,--mode", cl.Mode, "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)")
      ->type_name("16|32|64")
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-k,--mask", cl.Mask, "mask kind: alpha, bitmask or solid (no mask)")
      ->type_name("KIND")
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-x,--origin-x", cl.OriginX, "origin x: decimal or $/0x hex; -1 means the centre")
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-y,--origin-y", cl.OriginY, "origin y, likewise")
      ->capture_default_str()
      ->group(conversion);
  app.add_flag("--no-rle", cl.NoRle,
               "store pixel and mask data unpacked (default: pack where it pays)")
      ->group(conversion);
  app.add_flag("-s,--shadow", cl.Shadow, "add the drop shadow (alpha mask only; default: off)")
      ->group(conversion);
  app.add_option("--alpha-threshold", cl.AlphaThreshold,
                 "with a bitmask or no mask, alpha below N counts as fully transparent")
      ->type_name("N")
      ->capture_default_str()
      ->group(conversion);
  app.add_option("--transparent", cl.Transparent,
                 "pixels of exactly this colour (hexadecimal) become fully transparent first")
      ->type_name("RRGGBB")
      ->group(conversion);
  app.add_flag("--dither", cl.Dither,
               "spread each pixel's colour error to its neighbours (modes 16 and 32, QL "
               "versions; default: off)")
      ->group(conversion);
  app.add_flag("--expand", cl.Expand,
               "accepted for old scripts: every PNG converts, palette and grey+alpha ones too")
      ->group(conversion);

  const char* frames = "Frames and chains";
  app.add_option("--frames", cl.Frames,
                 "cut each image into frames of W x H pixels, left to right, then top to "
                 "bottom: one sprite each, NAME_N (N the frame's place from 0)")
      ->type_name("WxH")
      ->group(frames);
  app.add_flag("--keep-empty", cl.KeepEmpty,
               "keep the frames that are fully transparent (default: left out)")
      ->group(frames);
  app.add_flag("--chain", cl.Chain,
               "link a file's sprites through the next-sprite pointer into one file (or one "
               "assembler sprite)")
      ->group(frames);
  app.add_option("--animate", cl.Animate,
                 "an animated pointer: the frames chained, each shown about MS milliseconds "
                 "(the system polls 50 times a second; a cycle has at most 255 polls)")
      ->type_name("MS")
      ->group(frames);
  app.add_option("--ql", cl.Ql,
                 "follow each sprite by its version for QL colour mode 4 and/or 8 screens, "
                 "linked into one sprite")
      ->type_name("4|8|4,8")
      ->group(frames);

  const char* output = "Output";
  app.add_option("-f,--format", cl.Format,
                 "output form: spr (binary sprite) or asm (assembler source)")
      ->type_name("spr|asm")
      ->capture_default_str()
      ->group(output);
  app.add_option("-n,--name", cl.Name,
                 "sprite name for assembler output: ASCII letters, digits and _ (default: from "
                 "each file's name, lower case, every other character as _)")
      ->group(output);
  app.add_flag("-u,--underscore", cl.Underscore, "join the extension with \"_\" instead of \".\"")
      ->group(output);
  app.add_option("-o,--output-dir", cl.OutputDir,
                 "write each output into DIR under the name it would get beside its PNG "
                 "(default: beside the PNG)")
      ->type_name("DIR")
      ->group(output);

  const char* batch = "Batch";
  app.add_option("-j,--jobs", cl.Jobs,
                 "convert up to N files at once (default: the number of cores)")
      ->type_name("N")
      ->capture_default_str()
      ->group(batch);
  app.add_option("--max-pixels", cl.MaxPixels,
                 "refuse images of more than N pixels, before they are decoded: memory follows "
                 "the size an image claims")
      ->type_name("N")
      ->capture_default_str()
      ->group(batch);
  app.add_flag("--dry-run", cl.DryRun,
               "convert everything but write nothing; print what would be written")
      ->group(batch);
  app.add_flag("-v,--verbose", cl.Verbose, "print one line per sprite describing it")->group(batch);
  app.add_flag("-q,--quiet", cl.Quiet, "print errors only")->group(batch);

  if (const int status = sccli::ParseCommandLine(
          app, kTool, argc, argv, "name PNG files or folders to convert, or - for standard input");
      status >= 0)
    return status;
  TSettings settings;
  if (const auto fault = Settle(cl, settings)) return sccli::UsageError(kTool, *fault);
  const sprconv::TConvertOptions& options = settings.Options;
  // Said once, before the files, once the command line is known to be good.
  const auto warnIdleOptions = [&] {
    if (!cl.Quiet)
      std::fputs(IdleOptionWarnings(cl, settings, app.count("--alpha-threshold") > 0).c_str(),
                 stderr);
  };

  const bool pipe = std::find(cl.Inputs.begin(), cl.Inputs.end(), "-") != cl.Inputs.end();
  if (pipe) {
    if (cl.Inputs.size() > 1)
      return sccli::UsageError(kTool, "- (standard input) must be the only input");
    if (!cl.OutputDir.empty())
      return sccli::UsageError(kTool, "--output-dir does not apply to standard input");
    if (!options.Binary && cl.Name.empty())
      return sccli::UsageError(kTool, "assembler output from standard input needs --name");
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
  if (!cl.OutputDir.empty() && !cl.DryRun && !sccli::MakeOutputFolder(kTool, cl.OutputDir))
    return sccli::kExitFailed;
  warnIdleOptions();
  // Only assembler output holds the name.
  if (!cl.Name.empty() && !options.Binary && inputs.size() > 1 && cl.Frames.empty() && !cl.Quiet)
    std::fprintf(stderr, "%s: warning: --name gives the sprites of all %zu files the same name\n",
                 kTool, inputs.size());

  // Where each file goes. Two inputs that would write the same output (ball.png
  // and ball.PNG, or equal names from two folders into one --output-dir) are a
  // conflict: the first one is converted, the others are refused.
  const std::size_t count = inputs.size();
  std::vector<std::string> outputs(count);
  for (std::size_t i = 0; i < count; ++i) {
    outputs[i] = sprconv::OutputPathText(inputs[i], options);
    if (!cl.OutputDir.empty()) outputs[i] = sccli::InFolder(cl.OutputDir, outputs[i]);
  }
  const std::vector<std::string> conflicts = sccli::OutputConflicts(inputs, outputs);
  // The files of frames, known only once a sheet is cut, are claimed as they
  // come: never an input, never the output of another file.
  sccli::TOutputClaims claims(inputs, outputs);

  // Images wait for each other rather than let the batch hold more than one
  // image at the limit at once.
  sccli::TPixelBudget budget(options.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    const std::string& input = inputs[i];
    if (!conflicts[i].empty()) return {false, {}, sccli::ErrorLine(kTool, input, conflicts[i])};
    const std::string name = sprconv::SpriteNameFor(input, options);
    // Decoded row by row, once the header has shown the image's size and
    // there is room for it: a single sprite straight into its blocks, a
    // sheet or a sprite with QL versions whole.
    sprconv::TPngRowReader reader(input, options.MaxPixels);
    const sccli::TPixelBudget::THold hold =
        budget.Acquire(std::uint64_t(reader.Width()) * std::uint64_t(reader.Height()));
    std::vector<sprconv::TNamedSprite> sprites;
    if (settings.Members) {
      reader.Start();
      sprconv::TPngImage png;
      png.LoadFromReader(reader);
      sprites = sprconv::BuildMembers(png, options, settings.Plan, name);
    } else {
      sprites.push_back({name, 0, sprconv::BuildSpriteFromReader(reader, options)});
    }

    sccli::TFileOutcome outcome;
    for (const TFileToWrite& file : OutputFilesOf(sprites, outputs[i], settings)) {
      if (file.Path != outputs[i]) {
        if (const std::string refusal = claims.Claim(file.Path, input); !refusal.empty()) {
          outcome.Ok = false;
          outcome.Err += sccli::ErrorLine(kTool, input, refusal);
          continue;
        }
      }
      const std::string inOut =
          sprconv::EscapedText(input) + " -> " + sprconv::EscapedText(file.Path) + ": ";
      for (const sprconv::TNamedSprite* sprite : file.Sprites) {
        if (!cl.Quiet) outcome.Err += WarningsFor(input, sprite->Sprite.Layout);
        if (cl.Verbose) {
          outcome.Out += inOut;
          if (file.Sprites.size() > 1) outcome.Out += sprconv::EscapedText(sprite->Name) + ": ";
          outcome.Out += Describe(sprite->Sprite) + "\n";
        }
      }
      if (cl.DryRun) {
        TCountingStream counter;
        WriteOutput(counter, file, name, settings);
        outcome.Out += inOut + std::to_string(counter.Bytes) + " bytes (dry run)\n";
      } else {
        sprconv::TOutputFile out(file.Path);
        // A signal abandons the file between two writes; its temporary file goes.
        sccli::TStopOnSignal guarded(out);
        if (!settings.Members && options.Binary) {
          // The sprite's memory goes back as it is written (see WriteSprite).
          sprconv::WriteSprite(guarded, std::move(sprites.front().Sprite), options, name);
        } else {
          WriteOutput(guarded, file, name, settings);
        }
        out.Commit();
      }
    }
    return outcome;
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = settings.Jobs;
  batchOptions.Progress = !cl.Quiet && count > 3 && ::isatty(STDERR_FILENO) != 0;
  const std::size_t done = sccli::RunBatch(
      kTool, count, [&](std::size_t i) { return inputs[i]; }, task, batchOptions);
  if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(done, count).c_str());
  if (count == 0) {
    std::fprintf(stderr, "%s: no PNG files found\n", kTool);
    return sccli::kExitFailed;
  }
  return sccli::ExitStatus(done, count);
}
