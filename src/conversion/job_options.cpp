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
     "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)", "Colour mode", true},
    {"mask", "k", kConversion, "KIND", "alpha",
     "mask kind: alpha, bitmask or solid (no mask)", "Mask", true},
    {"origin-x", "x", kConversion, "TEXT", "0",
     "origin x: decimal or $/0x hex; -1 means the centre", "Origin x", true},
    {"origin-y", "y", kConversion, "TEXT", "0", "origin y, likewise", "Origin y", true},
    {"no-rle", "", kConversion, "", "",
     "store pixel and mask data unpacked (default: pack where it pays)",
     "Store unpacked (no RLE)", true},
    {"shadow", "s", kConversion, "", "", "add the drop shadow (alpha mask only; default: off)",
     "Drop shadow", true},
    {"alpha-threshold", "", kConversion, "N", "1",
     "with a bitmask or no mask, alpha below N counts as fully transparent",
     "Alpha threshold", true},
    {"transparent", "", kConversion, "RRGGBB|auto", "",
     "pixels of exactly this colour (hexadecimal) become fully transparent first; auto: the "
     "colour of each image's top left pixel", "Colour key", true},
    {"dither", "", kConversion, "", "",
     "spread each pixel's colour error to its neighbours (modes 16 and 32, QL versions; "
     "default: off)", "Dither", true},
    {"expand", "", kConversion, "", "",
     "accepted for old scripts: every PNG converts, palette and grey+alpha ones too",
     "Expand (old scripts)", false},

    {"frames", "", kFrames, "WxH", "",
     "cut each image into frames of W x H pixels, left to right, then top to bottom: one sprite "
     "each, NAME_N (N the frame's place from 0)", "Frame size", true},
    {"frames-from", "", kFrames, "FILE.json", "",
     "cut each image into the frames a JSON frame list gives (as pixel-art editors and sheet "
     "packers export it: \"frames\" with \"frame\": {x, y, w, h} and \"duration\"), one "
     "sprite each, NAME_N (N the frame's place in the list); trimmed frames placed back in "
     "their source size, rotated ones turned back, a \"pivot\" the origin unless -x/-y are "
     "given", "Frame list", false},
    {"margin", "", kFrames, "M", "0",
     "with --frames: M pixels of border around the grid of frames", "Margin", true},
    {"spacing", "", kFrames, "S", "0", "with --frames: S pixels between two frames",
     "Spacing", true},
    {"keep-empty", "", kFrames, "", "",
     "keep the frames that are fully transparent (default: left out)", "Keep empty frames", true},
    {"join", "", kFrames, "NAME", "",
     "the inputs, in their order (a folder's in natural order), become the frames of one file "
     "NAME.spr (or NAME.asm), in --output-dir or beside the first input, chained in that order; "
     "sprites NAME_N", "Join into one sprite", false},
    {"chain", "", kFrames, "", "",
     "link a file's sprites through the next-sprite pointer into one file (or one assembler "
     "sprite)", "Chain the sprites", true},
    {"animate", "", kFrames, "[MS[,MS...]]", "",
     "an animated pointer: the frames chained, each shown about MS milliseconds, one value a "
     "frame, the last repeating (the system polls 50 times a second; a cycle has at most 255 "
     "polls); without values, the durations of a GIF or of --frames-from", "Animate", true, true},
    {"ql", "", kFrames, "4|8|4,8", "",
     "follow each sprite by its version for QL colour mode 4 and/or 8 screens, linked into one "
     "sprite", "QL versions", true},
    {"max-frames", "", kFrames, "N", "65536",
     "refuse an image that would give more than N frames, before any is built or written",
     "Most frames", false},

    {"format", "f", kOutput, "spr|asm", "spr",
     "output form: spr (binary sprite) or asm (assembler source)", "Output format", true},
    {"name", "n", kOutput, "TEXT", "",
     "sprite name for assembler output: ASCII letters, digits and _ (default: from each file's "
     "name, lower case, every other character as _)", "Sprite name", true},
    {"underscore", "u", kOutput, "", "", "join the extension with \"_\" instead of \".\"",
     "\"_\" before the extension", true},
    {"xdef", "", kOutput, "", "",
     "assembler output: declare each sprite's label (sp_NAME) with xdef, for other modules to "
     "reference", "Declare the labels (xdef)", true},
    {"output-dir", "o", kOutput, "DIR", "",
     "write each output into DIR under the name it would get beside its PNG (default: beside "
     "the PNG)", "Output folder", true},

    {"recursive", "r", kBatch, "", "",
     "a folder also converts the images in its folders; with --output-dir the folders are "
     "mirrored there (art/a/x.png into DIR/a/x.spr when art is named)", "Include subfolders", true},
    {"update", "", kBatch, "", "",
     "skip an input whose output files are all newer than it (and than --frames-from's file)",
     "Skip up-to-date files", true},
    {"jobs", "j", kBatch, "N", "",
     "convert up to N files at once (default: the number of cores)", "Files at once", false},
    {"max-pixels", "", kBatch, "N", kDefaultMaxPixelsText,
     "refuse images of more than N pixels, before they are decoded: memory follows the size an "
     "image claims", "Most pixels", true},
    {"dry-run", "", kBatch, "", "",
     "convert everything but write nothing; print what would be written", "Dry run", false},
    {"verbose", "v", kBatch, "", "", "print one line per sprite describing it",
     "Describe each sprite", false},
    {"quiet", "q", kBatch, "", "", "print errors only", "Errors only", false},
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

std::optional<std::string> SettleJobOptions(const TOptionTexts& texts, TJobOptions& job,
                                            bool framesOfTheirOwn) {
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
  // A frame list's pivot sets the coordinates not given.
  job.Frames.OriginXGiven = texts.contains("origin-x");
  job.Frames.OriginYGiven = texts.contains("origin-y");
  o.RLE = !Given(texts, "no-rle");
  o.Shadow = Given(texts, "shadow");
  if (o.Shadow && o.MaskMode != mmAlpha)
    return std::string("--shadow needs the alpha mask (--mask alpha)");
  const std::string_view thresholdText = Text(texts, "alpha-threshold");
  const auto threshold = WholeNumber(thresholdText, 1, 255);
  if (!threshold)
    return "--alpha-threshold must be a whole number from 1 to 255, not " + Of(thresholdText);
  o.AlphaThreshold = static_cast<std::uint8_t>(*threshold);
  job.TransparentAuto = Text(texts, "transparent") == "auto";
  if (const std::string_view key = Text(texts, "transparent");
      !key.empty() && !job.TransparentAuto) {
    const auto colour = ParseColour(key);
    if (!colour)
      return "--transparent takes a colour as RRGGBB in hexadecimal or auto, not " + Of(key);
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
  job.Frames.RectsFile = Of(Text(texts, "frames-from"));
  if (texts.contains("frames-from") && job.Frames.RectsFile.empty())
    return std::string("--frames-from takes the name of a JSON file");
  if (!frames.empty() && !job.Frames.RectsFile.empty())
    return std::string("--frames and --frames-from exclude each other");
  job.Frames.KeepEmpty = Given(texts, "keep-empty");
  if (job.Frames.KeepEmpty && frames.empty()) return std::string("--keep-empty goes with --frames");
  if (const std::string_view ql = Text(texts, "ql"); !ql.empty()) {
    const auto modes = ParseQlModes(ql);
    if (!modes) return "--ql takes 4, 8 or 4,8, not " + Of(ql);
    job.Ql4 = modes->Mode4;
    job.Ql8 = modes->Mode8;
  }
  for (const auto& [name, field] :
       {std::pair{"margin", &job.Frames.Margin}, std::pair{"spacing", &job.Frames.Spacing}}) {
    const std::string_view text = Text(texts, name);
    const auto value = WholeNumber(text, 0, 65535);
    if (!value)
      return "--" + std::string(name) + " must be a whole number of pixels from 0 to 65535, not " +
             Of(text);
    *field = static_cast<std::int32_t>(*value);
    if (texts.contains(name) && frames.empty())
      return "--" + std::string(name) + " goes with --frames";
  }
  if (texts.contains("animate")) {
    const std::string_view animate = Text(texts, "animate");
    if (animate.empty()) job.OwnTiming = true;
    for (std::size_t at = 0; at < animate.size();) {
      std::size_t comma = animate.find(',', at);
      if (comma == std::string_view::npos) comma = animate.size();
      const auto ms = WholeNumber(animate.substr(at, comma - at), 1, 255 * 20);
      if (!ms || comma + 1 == animate.size())
        return "--animate takes the milliseconds each frame shows, from 1 to 5100, as MS or "
               "MS,MS,..., not " +
               Of(animate);
      job.FramePolls.push_back(PollsForMilliseconds(static_cast<std::int32_t>(*ms)));
      at = comma + 1;
    }
  }
  job.Join = Of(Text(texts, "join"));
  if (texts.contains("join")) {
    const std::string& join = job.Join;
    if (join.empty() || join == "." || join == ".." || join.find('/') != std::string::npos ||
        join.find('\0') != std::string::npos)
      return "--join takes the name of the joined file, without a folder (--output-dir gives "
             "that), not " +
             join;
  }
  const std::string_view maxFrames = Text(texts, "max-frames");
  const auto most = WholeNumber(maxFrames, 1, 0xFFFFFFFFu);
  if (!most)
    return "--max-frames must be a whole number from 1 to 4294967295, not " + Of(maxFrames);
  job.MaxFrames = *most;
  if (job.Animated() && !framesOfTheirOwn) {
    if (!job.Sheet() && job.Join.empty())
      return std::string("--animate needs --frames: the frames it shows");
    if (job.OwnTiming && job.Frames.RectsFile.empty())
      return std::string(
          "--animate without durations takes them from a GIF or --frames-from; give them "
          "(--animate MS)");
  }
  job.Chain = Given(texts, "chain");
  job.OutputDir = Of(Text(texts, "output-dir"));
  job.DryRun = Given(texts, "dry-run");
  job.Xdef = Given(texts, "xdef");
  job.Update = Given(texts, "update");
  // A name the assembler would read in part as something else is refused
  // before any file is read, as the conversion would refuse it for each.
  if (!o.Binary && !o.SpriteName.empty()) {
    if (std::string fault = LabelNameFault(o.SpriteName); !fault.empty()) return fault;
  }
  return std::nullopt;
}

std::string OptionsLine(const TJobOptions& job) {
  const TConvertOptions& o = job.Convert;
  std::string line = "--mode " + std::to_string(TraitsOf(o.ColourMode).Number) + " --mask " +
                     std::string(TraitsOf(o.MaskMode).Name);
  auto add = [&](std::string_view name, const std::string& value = {}) {
    line.append(" --").append(name);
    if (!value.empty()) line.append(" ").append(value);
  };
  if (o.OriginX != 0) add("origin-x", std::to_string(o.OriginX));
  if (o.OriginY != 0) add("origin-y", std::to_string(o.OriginY));
  if (!o.RLE) add("no-rle");
  if (o.Shadow) add("shadow");
  if (o.AlphaThreshold != 1) add("alpha-threshold", std::to_string(o.AlphaThreshold));
  if (job.TransparentAuto) {
    add("transparent", "auto");
  } else if (o.TransparentColour != kNoColourKey) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex(6, '0');
    for (int k = 0; k < 6; ++k)
      hex[static_cast<std::size_t>(5 - k)] = kDigits[(o.TransparentColour >> (4 * k)) & 15];
    add("transparent", hex);
  }
  if (o.Dither) add("dither");
  if (job.Frames.Width > 0)
    add("frames", std::to_string(job.Frames.Width) + "x" + std::to_string(job.Frames.Height));
  if (!job.Frames.RectsFile.empty()) add("frames-from", job.Frames.RectsFile);
  if (job.Frames.Margin != 0) add("margin", std::to_string(job.Frames.Margin));
  if (job.Frames.Spacing != 0) add("spacing", std::to_string(job.Frames.Spacing));
  if (job.Frames.KeepEmpty) add("keep-empty");
  if (!job.Join.empty()) add("join", job.Join);
  if (job.Chain) add("chain");
  if (!job.FramePolls.empty()) {
    std::string ms;
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
    // a literal joined to a temporary string here.
    for (const std::int32_t polls : job.FramePolls) {
      if (!ms.empty()) ms += ',';
      ms += std::to_string(polls * 20);
    }
    add("animate", ms);
  } else if (job.OwnTiming) {
    add("animate");
  }
  if (job.Ql4 || job.Ql8) add("ql", job.Ql4 && job.Ql8 ? "4,8" : job.Ql4 ? "4" : "8");
  if (!o.Binary) add("format", "asm");
  if (!o.SpriteName.empty()) add("name", o.SpriteName);
  if (o.UnderscoreSeparator) add("underscore");
  if (job.Xdef) add("xdef");
  return line;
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
  const std::string_view animate = Text(texts, "animate");
  for (std::size_t at = 0; at < animate.size();) {
    std::size_t comma = animate.find(',', at);
    if (comma == std::string_view::npos) comma = animate.size();
    const std::string_view ms = animate.substr(at, comma - at);
    if (WholeNumber(ms, 1, 19)) {
      warnings.push_back(ms.size() == animate.size()
                             ? "--animate " + Of(ms) +
                                   " is less than a poll (20 ms): each frame shows for one poll"
                             : "--animate: " + Of(ms) +
                                   " is less than a poll (20 ms): that frame shows for one poll");
      break;
    }
    at = comma + 1;
  }
  return warnings;
}

}  // namespace sprconv
