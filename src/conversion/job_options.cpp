#include "conversion/job_options.h"

#include <algorithm>
#include <string>
#include <utility>

#include "conversion/convert_file.h"
#include "conversion/frames.h"
#include "output/assembly_sprite.h"
#include "sprite/pixel_limit.h"
#include "text/numbers.h"

namespace sprconv {
namespace {

constexpr std::string_view kConversion = "Conversion";
constexpr std::string_view kFrames = "Frames and chains";
constexpr std::string_view kOutput = "Output";
constexpr std::string_view kBatch = "Batch";

// clang-format off
constexpr TOptionSpec kOptions[] = {
    {"mode", "m", kConversion, "16|32|64", "32",
     "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)", true},
    {"mask", "k", kConversion, "KIND", "alpha",
     "mask kind: alpha, bitmask or solid (no mask)", true},
    {"origin-x", "x", kConversion, "TEXT", "0",
     "origin x: decimal or $/0x hex; -1 means the centre", true},
    {"origin-y", "y", kConversion, "TEXT", "0", "origin y, likewise", true},
    {"no-rle", "", kConversion, "", "",
     "store pixel and mask data unpacked (default: pack where it pays)", true},
    {"shadow", "s", kConversion, "", "", "add the drop shadow (alpha mask only; default: off)",
     true},
    {"alpha-threshold", "", kConversion, "N", "1",
     "with a bitmask or no mask, alpha below N counts as fully transparent", true},
    {"transparent", "", kConversion, "RRGGBB", "",
     "pixels of exactly this colour (hexadecimal) become fully transparent first", true},
    {"dither", "", kConversion, "", "",
     "spread each pixel's colour error to its neighbours (modes 16 and 32, QL versions; "
     "default: off)", true},
    {"expand", "", kConversion, "", "",
     "accepted for old scripts: every PNG converts, palette and grey+alpha ones too", false},

    {"frames", "", kFrames, "WxH", "",
     "cut each image into frames of W x H pixels, left to right, then top to bottom: one sprite "
     "each, NAME_N (N the frame's place from 0)", true},
    {"keep-empty", "", kFrames, "", "",
     "keep the frames that are fully transparent (default: left out)", true},
    {"chain", "", kFrames, "", "",
     "link a file's sprites through the next-sprite pointer into one file (or one assembler "
     "sprite)", true},
    {"animate", "", kFrames, "MS", "",
     "an animated pointer: the frames chained, each shown about MS milliseconds (the system "
     "polls 50 times a second; a cycle has at most 255 polls)", true},
    {"ql", "", kFrames, "4|8|4,8", "",
     "follow each sprite by its version for QL colour mode 4 and/or 8 screens, linked into one "
     "sprite", true},
    {"max-frames", "", kFrames, "N", "65536",
     "refuse an image that would give more than N frames, before any is built or written", false},

    {"format", "f", kOutput, "spr|asm", "spr",
     "output form: spr (binary sprite) or asm (assembler source)", true},
    {"name", "n", kOutput, "TEXT", "",
     "sprite name for assembler output: ASCII letters, digits and _ (default: from each file's "
     "name, lower case, every other character as _)", true},
    {"underscore", "u", kOutput, "", "", "join the extension with \"_\" instead of \".\"", true},
    {"output-dir", "o", kOutput, "DIR", "",
     "write each output into DIR under the name it would get beside its PNG (default: beside "
     "the PNG)", true},

    {"jobs", "j", kBatch, "N", "",
     "convert up to N files at once (default: the number of cores)", false},
    {"max-pixels", "", kBatch, "N", kDefaultMaxPixelsText,
     "refuse images of more than N pixels, before they are decoded: memory follows the size an "
     "image claims", true},
    {"dry-run", "", kBatch, "", "",
     "convert everything but write nothing; print what would be written", false},
    {"verbose", "v", kBatch, "", "", "print one line per sprite describing it", false},
    {"quiet", "q", kBatch, "", "", "print errors only", false},
};
// clang-format on

std::string_view Text(const TOptionTexts& texts, std::string_view name) {
  return OptionText(texts, kOptions, name);
}

bool Given(const TOptionTexts& texts, std::string_view name) {
  return OptionGiven(texts, name);
}

std::string Of(std::string_view text) {
  return std::string(text);
}

}  // namespace

std::span<const TOptionSpec> OptionSpecs() {
  return kOptions;
}

const TOptionSpec* FindOption(std::string_view name) {
  const auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                               [&](const TOptionSpec& spec) { return spec.Name == name; });
  return it == std::end(kOptions) ? nullptr : &*it;
}

std::optional<std::string> SettleJobOptions(const TOptionTexts& texts, TJobOptions& job) {
  TConvertOptions& o = job.Convert;
  const std::string_view modeText = Text(texts, "mode");
  const auto number = WholeNumber(modeText, 16, 64);
  const auto mode = number ? HighColourModeOf(static_cast<std::int64_t>(*number)) : std::nullopt;
  if (!mode) return "--mode must be 16, 32 or 64, not " + Of(modeText);
  o.ColourMode = *mode;
  const std::string_view maskText = Text(texts, "mask");
  const auto mask = MaskModeOf(maskText);
  if (!mask) return "--mask must be alpha, bitmask or solid, not " + Of(maskText);
  o.MaskMode = *mask;
  const std::string_view format = Text(texts, "format");
  if (format != "spr" && format != "asm") return "--format must be spr or asm, not " + Of(format);
  o.Binary = format == "spr";
  o.UnderscoreSeparator = Given(texts, "underscore");
  o.SpriteName = Of(Text(texts, "name"));
  // Each coordinate stands on its own: a text that is no number is refused,
  // not taken for the centre (which only -1 asks for).
  for (const auto& [name, origin] :
       {std::pair{"origin-x", &o.OriginX}, std::pair{"origin-y", &o.OriginY}}) {
    const std::string_view text = Text(texts, name);
    const auto value = ParseOriginText(text);
    if (!value)
      return "--" + std::string(name) +
             " must be a whole number, decimal or hexadecimal after $ or 0x (-1 for the "
             "centre), not " +
             Of(text);
    *origin = *value;
  }
  o.RLE = !Given(texts, "no-rle");
  o.Shadow = Given(texts, "shadow");
  if (o.Shadow && o.MaskMode != mmAlpha)
    return std::string("--shadow needs the alpha mask (--mask alpha)");
  const std::string_view thresholdText = Text(texts, "alpha-threshold");
  const auto threshold = WholeNumber(thresholdText, 1, 255);
  if (!threshold)
    return "--alpha-threshold must be a whole number from 1 to 255, not " + Of(thresholdText);
  o.AlphaThreshold = static_cast<std::uint8_t>(*threshold);
  if (const std::string_view key = Text(texts, "transparent"); !key.empty()) {
    const auto colour = ParseColour(key);
    if (!colour) return "--transparent takes a colour as RRGGBB in hexadecimal, not " + Of(key);
    o.TransparentColour = *colour;
  }
  o.Dither = Given(texts, "dither");
  if (auto fault = SettleMaxPixels(Text(texts, "max-pixels"), o.MaxPixels)) return fault;

  const std::string_view frames = Text(texts, "frames");
  if (!frames.empty()) {
    const auto size = ParseSize(frames);
    if (!size) return "--frames takes the size of a frame as WxH (16x16), not " + Of(frames);
    job.Frames.Width = size->Width;
    job.Frames.Height = size->Height;
  }
  job.Frames.KeepEmpty = Given(texts, "keep-empty");
  if (job.Frames.KeepEmpty && frames.empty()) return std::string("--keep-empty goes with --frames");
  if (const std::string_view ql = Text(texts, "ql"); !ql.empty()) {
    const auto modes = ParseQlModes(ql);
    if (!modes) return "--ql takes 4, 8 or 4,8, not " + Of(ql);
    job.Ql4 = modes->Mode4;
    job.Ql8 = modes->Mode8;
  }
  if (const std::string_view animate = Text(texts, "animate"); !animate.empty()) {
    if (frames.empty()) return std::string("--animate needs --frames: the frames it shows");
    const auto ms = WholeNumber(animate, 1, 255 * 20);
    if (!ms)
      return "--animate takes the milliseconds a frame shows, from 1 to 5100, not " + Of(animate);
    job.FramePolls = {PollsForMilliseconds(static_cast<std::int32_t>(*ms))};
  }
  const std::string_view maxFrames = Text(texts, "max-frames");
  const auto most = WholeNumber(maxFrames, 1, 0xFFFFFFFFu);
  if (!most)
    return "--max-frames must be a whole number from 1 to 4294967295, not " + Of(maxFrames);
  job.MaxFrames = *most;
  job.Chain = Given(texts, "chain");
  job.OutputDir = Of(Text(texts, "output-dir"));
  job.DryRun = Given(texts, "dry-run");
  // A name the assembler would read in part as something else is refused
  // before any file is read, as the conversion would refuse it for each.
  if (!o.Binary && !o.SpriteName.empty()) {
    if (std::string fault = LabelNameFault(o.SpriteName); !fault.empty()) return fault;
  }
  return std::nullopt;
}

std::vector<std::string> JobOptionWarnings(const TOptionTexts& texts, const TJobOptions& job) {
  const TConvertOptions& o = job.Convert;
  const bool ql = job.Ql4 || job.Ql8;  // QL versions dither and take the threshold
  std::vector<std::string> warnings;
  if (o.Dither && o.ColourMode == cm64 && !ql)
    warnings.emplace_back(
        "--dither does nothing in mode 64, which holds every colour of the image");
  if (texts.contains("alpha-threshold") && o.MaskMode == mmAlpha && !ql)
    warnings.emplace_back(
        "--alpha-threshold does nothing with the alpha mask, which keeps every pixel's alpha");
  if (const std::string_view animate = Text(texts, "animate"); WholeNumber(animate, 1, 19))
    warnings.push_back("--animate " + Of(animate) +
                       " is less than a poll (20 ms): each frame shows for one poll");
  return warnings;
}

}  // namespace sprconv
