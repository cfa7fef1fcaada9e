/*
 * Binds the converter's options to the fields of one TJobOptions record through a single table,
 * kOptions, whose rows join an option's declaration to a parser and a formatter. SettleJobOptions
 * walks the table to fill the record from the texts given or the defaults, then checks the options
 * against each other. OptionsLine walks the same table the other way and writes the record back as
 * text, so a row's two functions must agree on which value is left out. Faults travel as optional
 * strings, where nothing means the text was accepted, and the first one ends the settling.
 * JobOptionWarnings comes after that, for settings that are valid but have no effect or a
 * surprising one.
 */
#include "conversion/job_options.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "conversion/frames.h"
#include "io/path_text.h"
#include "sprite/pixel_limit.h"
#include "text/hex.h"
#include "text/labels.h"
#include "text/numbers.h"

namespace sprconv {
namespace {

// The group names are shared constants so that all rows of a group carry exactly the same text in
// their declaration.
constexpr std::string_view kConversion = "Conversion";
constexpr std::string_view kFrames = "Frames and chains";
constexpr std::string_view kOutput = "Output";
constexpr std::string_view kBatch = "Batch";

// What is wrong with an option's text, in png2spr's words, or nothing.
using TFault = std::optional<std::string>;

// How one option binds to its field: Parse reads its text (the default
// when it is not given: given says whether it is) into the job's options;
// Format gives its value for the options line, "" for a flag given, or
// nothing where it has the value that the line leaves out.
struct TBinding {
  // Called for options not given too, with the default text, so a parser must accept its own row's
  // default. Null where the option has no field to fill; SettleJobOptions then passes over the
  // row.
  TFault (*Parse)(std::string_view text, bool given, TJobOptions& job) = nullptr;
  // Null where the option never belongs in the options line, as for --output-dir or --dry-run,
  // whatever its value.
  std::optional<std::string> (*Format)(const TJobOptions& job) = nullptr;
};

// One row of the table: the option as --help, the command line and the
// window declare it, and its field.
struct TJobOption {
  TOptionSpec Spec;
  TBinding Bind;
};

// A string literal and a string_view cannot be joined with +, so the fault messages turn the text
// into a string first.
std::string Of(std::string_view text) {
  return std::string(text);
}

// A flag's text says it is on: given, and not as "false".
bool On(std::string_view text) {
  // The default text of a flag is empty, which is how a flag not given comes out as off. Any other
  // text than "false" is on, "0" included.
  return !text.empty() && text != "false";
}

// The field a pointer to a member of the job's options or of its
// conversion's or frames' options leads to.
template <auto Field>
auto& FieldOf(TJobOptions& job) {
  // The first branch that compiles chooses the record: &TJobOptions::Chain fits job itself, while
  // &TConvertOptions::Shadow does not and falls through to job.Convert. Whatever fits neither is
  // taken for a member of job.Frames, so a field of a further record would need a branch of its
  // own.
  if constexpr (requires { job.*Field; })
    return job.*Field;
  else if constexpr (requires { job.Convert.*Field; })
    return job.Convert.*Field;
  else
    return job.Frames.*Field;
}
template <auto Field>
const auto& FieldOf(const TJobOptions& job) {
  // The cast only lets the other overload do the lookup. Nothing is written through it, and the
  // result is const again for the caller.
  return FieldOf<Field>(const_cast<TJobOptions&>(job));
}

// A flag into a Boolean field, in the line when on.
template <auto Field>
constexpr TBinding Flag = {[](std::string_view text, bool, TJobOptions& job) -> TFault {
                             // Assigned for off as well as on, so a flag that is not given clears
                             // the field instead of leaving what was there.
                             FieldOf<Field>(job) = On(text);
                             return std::nullopt;
                           },
                           [](const TJobOptions& job) -> std::optional<std::string> {
                             if (!FieldOf<Field>(job)) return std::nullopt;
                             // An empty value is not the same as no value: OptionsLine writes the
                             // option's name alone for it, and leaves the option out for nullopt.
                             return std::string();
                           }};

// Each coordinate stands on its own: a text that is no number is refused,
// not taken for the centre (which only -1 asks for).
template <auto Field>
constexpr TBinding Origin = {
    [](std::string_view text, bool given, TJobOptions& job) -> TFault {
      // One template serves both coordinates. The field it is instantiated with decides, at
      // compile time, which option the message names and which of the two Given marks is set.
      constexpr bool kX = Field == &TConvertOptions::OriginX;
      const auto value = ParseOriginText(text);
      if (!value)
        return std::string(kX ? "--origin-x" : "--origin-y") +
               " must be a whole number, decimal or hexadecimal after $ or 0x (-1 for the "
               "centre), not " +
               Of(text);
      FieldOf<Field>(job) = *value;
      // A frame list's pivot sets the coordinates not given.
      (kX ? job.Frames.OriginXGiven : job.Frames.OriginYGiven) = given;
      return std::nullopt;
    },
    [](const TJobOptions& job) -> std::optional<std::string> {
      // Zero is the default and is left out. Other values are written in decimal whatever base
      // they were given in, so $10 and 16 both give "--origin-x 16".
      if (FieldOf<Field>(job) == 0) return std::nullopt;
      return std::to_string(FieldOf<Field>(job));
    }};

// A string literal cannot be a template argument, but the address of a named array with static
// storage can. That is why the two names are arrays here and not literals in the table rows.
constexpr char kMargin[] = "--margin";
constexpr char kSpacing[] = "--spacing";
// Pixels of a grid of frames.
template <auto Field, const char* Name>
constexpr TBinding Pixels = {
    [](std::string_view text, bool, TJobOptions& job) -> TFault {
      // The upper bound also keeps the value well inside the 32-bit signed field it is cast to
      // below.
      const auto value = WholeNumber(text, 0, 65535);
      if (!value)
        return Of(Name) + " must be a whole number of pixels from 0 to 65535, not " + Of(text);
      FieldOf<Field>(job) = static_cast<std::int32_t>(*value);
      return std::nullopt;
    },
    [](const TJobOptions& job) -> std::optional<std::string> {
      if (FieldOf<Field>(job) == 0) return std::nullopt;
      return std::to_string(FieldOf<Field>(job));
    }};

TFault ParseMode(std::string_view text, bool, TJobOptions& job) {
  // The range is only a first sieve that keeps the number small; HighColourModeOf decides which
  // numbers within it are modes, so 24 gets past this line but not past the next.
  const auto number = WholeNumber(text, 16, 64);
  const auto mode = number ? HighColourModeOf(static_cast<std::int64_t>(*number)) : std::nullopt;
  if (!mode) return "--mode must be 16, 32 or 64, not " + Of(text);
  job.Convert.ColourMode = *mode;
  return std::nullopt;
}
std::optional<std::string> FormatMode(const TJobOptions& job) {
  // Mode and mask have no value that is left out: both stand in every options line, even at their
  // defaults.
  return std::to_string(TraitsOf(job.Convert.ColourMode).Number);
}

TFault ParseMask(std::string_view text, bool, TJobOptions& job) {
  const auto mask = MaskModeOf(text);
  if (!mask) return "--mask must be alpha, bitmask or solid, not " + Of(text);
  job.Convert.MaskMode = *mask;
  return std::nullopt;
}
std::optional<std::string> FormatMask(const TJobOptions& job) {
  return std::string(TraitsOf(job.Convert.MaskMode).Name);
}

TFault ParseNoRle(std::string_view text, bool, TJobOptions& job) {
  // The option is worded as a negative and the field as a positive, so the flag is inverted: not
  // given, the text is empty, On is false and RLE becomes true. FormatNoRle mirrors this and
  // writes the flag only when RLE is off.
  job.Convert.RLE = !On(text);
  return std::nullopt;
}
std::optional<std::string> FormatNoRle(const TJobOptions& job) {
  if (job.Convert.RLE) return std::nullopt;
  return std::string();
}

TFault ParseNoShare(std::string_view text, bool, TJobOptions& job) {
  // Inverted like --no-rle: sharing is on unless the flag is given.
  job.Share = !On(text);
  return std::nullopt;
}
std::optional<std::string> FormatNoShare(const TJobOptions& job) {
  if (job.Share) return std::nullopt;
  return std::string();
}

TFault ParseThreshold(std::string_view text, bool given, TJobOptions& job) {
  // The default text "1" parses to the same value as an explicit 1, so the field alone cannot tell
  // whether the user asked for it. This mark keeps the difference.
  job.ThresholdGiven = given;
  const auto threshold = WholeNumber(text, 1, 255);
  if (!threshold) return "--alpha-threshold must be a whole number from 1 to 255, not " + Of(text);
  job.Convert.AlphaThreshold = static_cast<std::uint8_t>(*threshold);
  return std::nullopt;
}
std::optional<std::string> FormatThreshold(const TJobOptions& job) {
  // An explicit 1 is left out too, as it gives the same conversion as the default.
  if (job.Convert.AlphaThreshold == 1) return std::nullopt;
  return std::to_string(job.Convert.AlphaThreshold);
}

TFault ParseTransparent(std::string_view text, bool, TJobOptions& job) {
  // Set before the early return, so it is cleared when the option is absent. For "auto" the colour
  // field is not touched, as the colour is known only once an image is read.
  job.TransparentAuto = text == "auto";
  if (text.empty() || job.TransparentAuto) return std::nullopt;
  const auto colour = ParseColour(text);
  if (!colour)
    return "--transparent takes a colour as RRGGBB in hexadecimal or auto, not " + Of(text);
  job.Convert.TransparentColour = *colour;
  return std::nullopt;
}
std::optional<std::string> FormatTransparent(const TJobOptions& job) {
  // Asked before the colour, because with auto the colour field says nothing about what was
  // requested.
  if (job.TransparentAuto) return std::string("auto");
  if (job.Convert.TransparentColour == kNoColourKey) return std::nullopt;
  return HexDigits(job.Convert.TransparentColour, 6);
}

TFault ParseFrames(std::string_view text, bool, TJobOptions& job) {
  // No text means no grid: the size keeps the value the record came with, and the later checks
  // read a width of 0 as --frames not given.
  if (text.empty()) return std::nullopt;
  const auto size = ParseSize(text);
  if (!size) return "--frames takes the size of a frame as WxH (16x16), not " + Of(text);
  job.Frames.Width = size->Width;
  job.Frames.Height = size->Height;
  return std::nullopt;
}
std::optional<std::string> FormatFrames(const TJobOptions& job) {
  if (job.Frames.Width <= 0) return std::nullopt;
  return std::to_string(job.Frames.Width) + "x" + std::to_string(job.Frames.Height);
}

TFault ParseFramesFrom(std::string_view text, bool given, TJobOptions& job) {
  // An empty file name stands for no list throughout, so the absent option may store it, while an
  // option given with empty text has to be refused: it would otherwise be ignored without a word.
  job.Frames.RectsFile = Of(text);
  if (given && text.empty()) return std::string("--frames-from takes the name of a JSON file");
  return std::nullopt;
}
// By its file name, as the inputs are: the options line of a sprite built
// anywhere is the same (--update knows the list by its whole path).
std::optional<std::string> FormatFramesFrom(const TJobOptions& job) {
  if (job.Frames.RectsFile.empty()) return std::nullopt;
  return PathText(std::filesystem::path(job.Frames.RectsFile).filename());
}

TFault ParseTag(std::string_view text, bool given, TJobOptions& job) {
  // As with --frames-from, an empty tag means that none was asked for, and is a fault only when
  // the option was given.
  job.Tag = Of(text);
  if (given && text.empty()) return std::string("--tag takes the name of a tag");
  return std::nullopt;
}
std::optional<std::string> FormatTag(const TJobOptions& job) {
  if (job.Tag.empty()) return std::nullopt;
  return job.Tag;
}

TFault ParseColumns(std::string_view text, bool, TJobOptions& job) {
  job.Frames.Columns = On(text);
  return std::nullopt;
}
std::optional<std::string> FormatColumns(const TJobOptions& job) {
  if (!job.Frames.Columns) return std::nullopt;
  return std::string();
}

// "A-B", or "A" for one frame; nothing (the window's empty field) for all.
TFault ParseFrameRange(std::string_view text, bool, TJobOptions& job) {
  if (text.empty()) return std::nullopt;
  // Without a dash, find returns npos, substr takes the whole text as the first place, and the
  // last place is set to the same text: "3" gives 3 to 3, and "2-5" gives 2 to 5. Both ends are
  // included.
  const std::size_t dash = text.find('-');
  const std::string_view first = text.substr(0, dash);
  const std::string_view last = dash == std::string_view::npos ? first : text.substr(dash + 1);
  // The bound is the largest 32-bit signed value, so the casts into First and Last cannot
  // overflow.
  const auto a = WholeNumber(first, 0, 0x7FFFFFFF);
  const auto b = WholeNumber(last, 0, 0x7FFFFFFF);
  // The order of the tests matters: the two numbers may be compared only once both are known to be
  // there.
  if (!a || !b || *a > *b)
    return "--frame-range takes the places of the first and last frame kept as A-B (0-7; A at "
           "most B), or A for one, not " +
           Of(text);
  job.Frames.First = static_cast<std::int32_t>(*a);
  job.Frames.Last = static_cast<std::int32_t>(*b);
  return std::nullopt;
}
std::optional<std::string> FormatFrameRange(const TJobOptions& job) {
  if (!job.Frames.Ranged()) return std::nullopt;
  // A single frame is written as a range too, so "3" and "3-3" give the same options line.
  return std::to_string(job.Frames.First) + "-" + std::to_string(job.Frames.Last);
}

TFault ParseKeepEmpty(std::string_view text, bool, TJobOptions& job) {
  job.Frames.KeepEmpty = On(text);
  return std::nullopt;
}
std::optional<std::string> FormatKeepEmpty(const TJobOptions& job) {
  if (!job.Frames.KeepEmpty) return std::nullopt;
  return std::string();
}

TFault ParseJoin(std::string_view text, bool given, TJobOptions& job) {
  job.Join = Of(text);
  // Not given, Join has just been set to the empty text, which means no joining. The name checks
  // below would refuse that text, so they must not run for it.
  if (!given) return std::nullopt;
  // A name, not a path: the folder is --output-dir's or the first input's.
  const std::filesystem::path name(job.Join);
  // "." and ".." have to be named because each is its own filename() and would pass the
  // comparison. That comparison catches the platform's separators: "a/b" has the filename "b". A
  // zero character is refused because system calls would end the name there.
  if (job.Join.empty() || job.Join == "." || job.Join == ".." || name.filename() != name ||
      job.Join.find('/') != std::string::npos || job.Join.find('\0') != std::string::npos)
    return "--join takes the name of the joined file, without a folder (--output-dir gives "
           "that), not " +
           job.Join;
  return std::nullopt;
}
std::optional<std::string> FormatJoin(const TJobOptions& job) {
  if (job.Join.empty()) return std::nullopt;
  return job.Join;
}

TFault ParseNaturalOrder(std::string_view text, bool, TJobOptions& job) {
  job.NaturalOrder = On(text);
  return std::nullopt;
}

TFault ParseAnimate(std::string_view text, bool given, TJobOptions& job) {
  // An absent option and one given without values both arrive as empty text. Only given separates
  // them, and without this return every job would be marked as taking its own timing.
  if (!given) return std::nullopt;
  const auto ms = AnimateMilliseconds(text);
  if (!ms)
    return "--animate takes the milliseconds each frame shows, from 1 to 5100, as MS or "
           "MS,MS,..., not " +
           Of(text);
  // An empty list comes from "--animate" without values: the durations are then to come from the
  // input, and FramePolls stays empty.
  job.OwnTiming = ms->empty();
  // Appended in the order given, one entry a value. The list is not cleared first, so the record
  // must arrive with FramePolls empty.
  for (const std::int32_t each : *ms) job.FramePolls.push_back(PollsForMilliseconds(each));
  return std::nullopt;
}
std::optional<std::string> FormatAnimate(const TJobOptions& job) {
  // Three states are told apart here: values given, a bare --animate (written as the flag alone),
  // and no --animate at all (left out).
  if (job.FramePolls.empty()) {
    if (!job.OwnTiming) return std::nullopt;
    return std::string();
  }
  std::string ms;
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
  // a literal joined to a temporary string here.
  for (const std::int32_t polls : job.FramePolls) {
    if (!ms.empty()) ms += ',';
    // Written back from the polls, 20 ms each, and not from the user's numbers. "--animate 5" is
    // held as one poll and so reads "--animate 20": texts with the same timing give the same line.
    ms += std::to_string(polls * 20);
  }
  return ms;
}

TFault ParseQl(std::string_view text, bool, TJobOptions& job) {
  // Empty text is the default and asks for no QL version, so both marks stay as the record had
  // them.
  if (text.empty()) return std::nullopt;
  const auto modes = ParseQlModes(text);
  if (!modes) return "--ql takes 4, 8 or 4,8, not " + Of(text);
  job.Ql4 = modes->Mode4;
  job.Ql8 = modes->Mode8;
  return std::nullopt;
}
std::optional<std::string> FormatQl(const TJobOptions& job) {
  if (!job.Ql4 && !job.Ql8) return std::nullopt;
  // Reached only when at least one mark is set, so the last case can only be mode 8. With both,
  // the order is fixed, 4 before 8.
  return std::string(job.Ql4 && job.Ql8 ? "4,8" : job.Ql4 ? "4" : "8");
}

TFault ParseMaxFrames(std::string_view text, bool, TJobOptions& job) {
  // The default is parsed here like any given text, so the limit of 65536 comes from the table row
  // and has no second place to be changed.
  const auto most = WholeNumber(text, 1, 0xFFFFFFFFu);
  if (!most) return "--max-frames must be a whole number from 1 to 4294967295, not " + Of(text);
  job.MaxFrames = *most;
  return std::nullopt;
}

TFault ParseFormat(std::string_view text, bool, TJobOptions& job) {
  // The match is exact and in lower case: "SPR" is refused.
  if (text != "spr" && text != "asm") return "--format must be spr or asm, not " + Of(text);
  job.Convert.Binary = text == "spr";
  return std::nullopt;
}
std::optional<std::string> FormatFormat(const TJobOptions& job) {
  if (job.Convert.Binary) return std::nullopt;
  return std::string("asm");
}

TFault ParseName(std::string_view text, bool, TJobOptions& job) {
  // Stored unchecked, since the name matters only for assembler output. SettleJobOptions checks it
  // once the format is known as well.
  job.Convert.SpriteName = Of(text);
  return std::nullopt;
}
std::optional<std::string> FormatName(const TJobOptions& job) {
  if (job.Convert.SpriteName.empty()) return std::nullopt;
  return job.Convert.SpriteName;
}

TFault ParseOutputDir(std::string_view text, bool, TJobOptions& job) {
  job.OutputDir = Of(text);
  return std::nullopt;
}

TFault ParseUpdate(std::string_view text, bool, TJobOptions& job) {
  job.Update = On(text);
  return std::nullopt;
}

TFault ParseMaxPixels(std::string_view text, bool, TJobOptions& job) {
  // The field is handed over to be filled, and the answer is passed on as this option's fault.
  return SettleMaxPixels(text, job.Convert.MaxPixels);
}

TFault ParseDryRun(std::string_view text, bool, TJobOptions& job) {
  job.DryRun = On(text);
  return std::nullopt;
}

// Every option: declared, and bound to its field, in one row. Those without
// a field are png2spr's own (how it runs and reports), or do nothing.
// clang-format off
constexpr TJobOption kOptions[] = {
    {{"mode", "m", kConversion, "16|32|64", "32",
      "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)", "Colour mode", true},
     {ParseMode, FormatMode}},
    {{"mask", "k", kConversion, "KIND", "alpha",
      "mask kind: alpha, bitmask or solid (no mask)", "Mask", true},
     {ParseMask, FormatMask}},
    {{"origin-x", "x", kConversion, "TEXT", "0",
      "origin x: decimal or $/0x hex; -1 means the centre", "Origin x", true},
     Origin<&TConvertOptions::OriginX>},
    {{"origin-y", "y", kConversion, "TEXT", "0", "origin y, likewise", "Origin y", true},
     Origin<&TConvertOptions::OriginY>},
    {{"no-rle", "", kConversion, "", "",
      "store pixel and mask data unpacked (default: pack where it pays)",
      "Store unpacked (no RLE)", true},
     {ParseNoRle, FormatNoRle}},
    {{"shadow", "s", kConversion, "", "", "add the drop shadow (alpha mask only; default: off)",
      "Drop shadow", true},
     Flag<&TConvertOptions::Shadow>},
    {{"alpha-threshold", "", kConversion, "N", "1",
      "with a bitmask or no mask, alpha below N counts as fully transparent",
      "Alpha threshold", true},
     {ParseThreshold, FormatThreshold}},
    {{"transparent", "", kConversion, "RRGGBB|auto", "",
      "pixels of exactly this colour (hexadecimal) become fully transparent first; auto: the "
      "colour of each image's top left pixel", "Colour key", true},
     {ParseTransparent, FormatTransparent}},
    {{"dither", "", kConversion, "", "",
      "spread each pixel's colour error to its neighbours (modes 16 and 32, QL versions; "
      "default: off)", "Dither", true},
     Flag<&TConvertOptions::Dither>},
    {{"expand", "", kConversion, "", "",
      "accepted for old scripts: every PNG converts, palette and grey+alpha ones too",
      "Expand (old scripts)", false},
     {}},

    {{"frames", "", kFrames, "WxH", "",
      "cut each image into frames of W x H pixels, left to right, then top to bottom (--columns: "
      "the other way): one sprite each, NAME_N (N the frame's place from 0, which frames left "
      "out keep)", "Frame size", true},
     {ParseFrames, FormatFrames}},
    {{"frames-from", "", kFrames, "FILE.json", "",
      "cut each image into the frames a JSON frame list gives (as pixel-art editors and sheet "
      "packers export it: \"frames\" with \"frame\": {x, y, w, h} and \"duration\"), one "
      "sprite each; trimmed frames placed back in their source size, rotated ones turned back, a "
      "\"pivot\" the origin unless -x/-y are given. A frame's file is NAME_N (N its place in "
      "the list, named or not: a packer's names hold folders and endings, and outgrow the 36 "
      "characters of a QL file name); in assembler source a named frame is labelled sp_FRAME "
      "after its name (lower case, every other character as _; a label taken already gets _N)",
      "Frame list", false},
     {ParseFramesFrom, FormatFramesFrom}},
    {{"tag", "", kFrames, "NAME", "",
      "only the frames of the tag NAME, in the order it plays them (forward, reverse, pingpong) "
      "with their durations: of an Aseprite file, or of --frames-from's list (\"frameTags\")",
      "Tag", false},
     {ParseTag, FormatTag}},
    {{"margin", "", kFrames, "M", "0",
      "with --frames: M pixels of border around the grid of frames", "Margin", true},
     Pixels<&TFramePlan::Margin, kMargin>},
    {{"spacing", "", kFrames, "S", "0", "with --frames: S pixels between two frames",
      "Spacing", true},
     Pixels<&TFramePlan::Spacing, kSpacing>},
    {{"columns", "", kFrames, "", "",
      "with --frames: read the sheet top to bottom, then left to right (places count down each "
      "column first)", "Down the columns", true},
     {ParseColumns, FormatColumns}},
    {{"frame-range", "", kFrames, "A-B", "",
      "with --frames or --frames-from: keep only the frames whose places (in the sheet's order, "
      "from 0) are A to B; their names keep those places", "Frame range", true},
     {ParseFrameRange, FormatFrameRange}},
    {{"keep-empty", "", kFrames, "", "",
      "keep the frames that are fully transparent (default: left out)", "Keep empty frames", true},
     {ParseKeepEmpty, FormatKeepEmpty}},
    {{"join", "", kFrames, "NAME", "",
      "the inputs, in their order (a folder's in natural order), become the frames of one file "
      "NAME.spr (or NAME.asm), in --output-dir or beside the first input, chained in that order; "
      "sprites NAME_N", "Join into one sprite", false},
     {ParseJoin, FormatJoin}},
    {{"natural-order", "", kFrames, "", "",
      "take the inputs in natural order (walk-2.png before walk-10.png) however they are given, "
      "as a folder's are; a shell's walk-*.png lists walk-10.png first", "", false},
     {ParseNaturalOrder, nullptr}},
    {{"chain", "", kFrames, "", "",
      "link a file's sprites through the next-sprite pointer into one file (or one assembler "
      "sprite)", "Chain the sprites", true},
     Flag<&TJobOptions::Chain>},
    {{"animate", "", kFrames, "[MS[,MS...]]", "",
      "an animated pointer: the frames chained, each shown about MS milliseconds, one value a "
      "frame, the last repeating (the system polls 50 times a second; a cycle has at most 255 "
      "polls); without values, the durations of a GIF, an Aseprite file or --frames-from",
      "Animate", true, true},
     {ParseAnimate, FormatAnimate}},
    {{"ql", "", kFrames, "4|8|4,8", "",
      "follow each sprite by its version for QL colour mode 4 and/or 8 screens, linked into one "
      "sprite", "QL versions", true},
     {ParseQl, FormatQl}},
    {{"max-frames", "", kFrames, "N", "65536",
      "refuse an image that would give more than N frames, before any is built or written",
      "Most frames", false},
     {ParseMaxFrames, nullptr}},

    {{"format", "f", kOutput, "spr|asm", "spr",
      "output form: spr (binary sprite) or asm (assembler source)", "Output format", true},
     {ParseFormat, FormatFormat}},
    {{"name", "n", kOutput, "TEXT", "",
      "sprite name for assembler output: ASCII letters, digits and _ (default: from each file's "
      "name, lower case, every other character as _)", "Sprite name", true},
     {ParseName, FormatName}},
    {{"underscore", "u", kOutput, "", "", "join the extension with \"_\" instead of \".\"",
      "\"_\" before the extension", true},
     Flag<&TConvertOptions::UnderscoreSeparator>},
    {{"xdef", "", kOutput, "", "",
      "assembler output: declare each sprite's label (sp_NAME) with xdef, for other modules to "
      "reference", "Declare the labels (xdef)", true},
     Flag<&TJobOptions::Xdef>},
    {{"no-share", "", kOutput, "", "",
      "store every sprite's blocks in full (default: blocks are shared: a sprite whose pixel or "
      "mask block is byte for byte one an earlier sprite of the same file stored points back at "
      "it, so a chain or an assembler file stores each distinct frame once; files of one frame "
      "each share nothing)", "Store every frame whole (no sharing)", true},
     {ParseNoShare, FormatNoShare}},
    {{"output-dir", "o", kOutput, "DIR", "",
      "write each output into DIR under the name it would get beside its PNG (default: beside "
      "the PNG)", "Output folder", true},
     {ParseOutputDir, nullptr}},

    {{"recursive", "r", kBatch, "", "",
      "a folder also converts the images in its folders; with --output-dir the folders are "
      "mirrored there (art/a/x.png into DIR/a/x.spr when art is named)",
      "Include subfolders", true},
     {}},
    {{"update", "", kBatch, "", "",
      "skip an input whose outputs were made from it as it is now, with these options, by this "
      "version (the output folder's .sprite-converter.json, which every run writes, says so; an "
      "input it does not name is converted); where no such record is, those whose outputs are "
      "all newer than it (and than --frames-from's file)",
      "Skip up-to-date files", true},
     {ParseUpdate, nullptr}},
    {{"jobs", "j", kBatch, "N", "",
      "convert up to N files at once (default: the number of cores)", "Files at once", false},
     {}},
    {{"max-pixels", "", kBatch, "N", kDefaultMaxPixelsText,
      "refuse images of more than N pixels, before they are decoded: memory follows the size an "
      "image claims; the frames of one input (a GIF's, a sheet's cells) count together",
      "Most pixels", true},
     {ParseMaxPixels, nullptr}},
    {{"dry-run", "", kBatch, "", "",
      "convert everything but write nothing; print what would be written", "Dry run", false},
     {ParseDryRun, nullptr}},
    {{"verbose", "v", kBatch, "", "", "print one line per sprite describing it",
      "Describe each sprite", false},
     {}},
    {{"quiet", "q", kBatch, "", "", "print errors only", "Errors only", false},
     {}},
};
// clang-format on

const std::vector<TOptionSpec>& Specs() {
  // Built once, on first use, and never changed afterwards. The span of OptionSpecs and the
  // pointers of FindOption lead into this vector and rely on its elements staying where they are.
  static const std::vector<TOptionSpec> specs = [] {
    std::vector<TOptionSpec> all;
    for (const TJobOption& option : kOptions) all.push_back(option.Spec);
    return all;
  }();
  return specs;
}

std::string_view Text(const TOptionTexts& texts, std::string_view name) {
  return OptionText(texts, Specs(), name);
}

}  // namespace

// Lenient where the --origin-x and --origin-y parsers are strict: a text that cannot be read
// raises no fault, and that coordinate keeps TOrigin's own default while the other is still taken.
TOrigin ParseOriginTexts(std::string_view xText, std::string_view yText) {
  TOrigin origin;
  if (const auto x = ParseOriginText(xText)) origin.X = *x;
  if (const auto y = ParseOriginText(yText)) origin.Y = *y;
  return origin;
}

std::span<const TOptionSpec> OptionSpecs() {
  return Specs();
}

// Looks the option up by its long name only, without the dashes: "mode" is found, "m" is not. An
// unknown name gives null, which the caller has to test for.
const TOptionSpec* FindOption(std::string_view name) {
  const std::vector<TOptionSpec>& specs = Specs();
  const auto it = std::find_if(specs.begin(), specs.end(),
                               [&](const TOptionSpec& spec) { return spec.Name == name; });
  return it == specs.end() ? nullptr : &*it;
}

// Splits at the commas and refuses the whole list if one value is bad. "100,200" reads 100 up to
// the comma at 3, goes on at 4, takes the end of the text, 7, as the last comma, and stops at 8.
// Empty text never enters the loop and gives an empty list, which means no durations and not a
// fault.
std::optional<std::vector<std::int32_t>> AnimateMilliseconds(std::string_view text) {
  std::vector<std::int32_t> ms;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    // The longest value is 255 polls of 20 ms, 5100 ms.
    const auto each = WholeNumber(text.substr(at, comma - at), 1, 255 * 20);
    // The second test refuses a comma at the very end. For "100," the next start would equal the
    // size, and the loop would end as if the list were complete. After a proper last value comma
    // is the size itself, so the test does not hold.
    if (!each || comma + 1 == text.size()) return std::nullopt;
    ms.push_back(static_cast<std::int32_t>(*each));
    at = comma + 1;
  }
  return ms;
}

// Checks that an animation has frames to show and, if no durations were given, somewhere to take
// them from. The kind of inputs decides both what is needed and the wording; inputs that are
// animations themselves bring both, so nothing is asked of them.
std::optional<std::string> AnimateFault(const TJobOptions& job, TAnimateInputs inputs) {
  if (!job.Animated() || inputs == TAnimateInputs::Animations) return std::nullopt;
  // Frames can come from cutting a sheet or from joining inputs. The wording for each kind of
  // input names only the options that would help there.
  if (!job.Sheet() && job.Join.empty()) {
    switch (inputs) {
      case TAnimateInputs::Images:
        return std::string("--animate needs --frames: the frames it shows");
      case TAnimateInputs::StandardInput:
        return std::string("--animate needs --frames or --frames-from: the frames it shows");
      default:
        return std::string(
            "--animate needs --frames, --frames-from or --join (or animated GIF or Aseprite "
            "inputs): the frames it shows");
    }
  }
  // A grid cut or a join gives frames but no durations. For these inputs only a frame list can
  // supply them, so "--frames 16x16 --animate" stops here, while "--frames 16x16 --animate 100"
  // passes.
  if (job.OwnTiming && job.Frames.RectsFile.empty()) {
    const char* from =
        inputs == TAnimateInputs::Images          ? "takes them from a GIF, an Aseprite file or"
        : inputs == TAnimateInputs::StandardInput ? "on standard input takes them from"
                                                  : "takes them from GIF or Aseprite inputs or";
    return "--animate without durations " + std::string(from) +
           " --frames-from; give them (--animate MS)";
  }
  return std::nullopt;
}

// texts holds only the options the user gave, by long name. job should be a fresh record, as some
// parsers leave a field alone on empty text and --animate appends. On a fault the record is left
// partly filled and is not to be used. With framesOfTheirOwn the check of --animate is left out
// here, and AnimateFault remains for the caller to ask once the kind of inputs is known.
std::optional<std::string> SettleJobOptions(const TOptionTexts& texts, TJobOptions& job,
                                            bool framesOfTheirOwn) {
  // Each option into its field, then what the options say of each other.
  for (const TJobOption& option : kOptions) {
    if (option.Bind.Parse == nullptr) continue;
    const std::string_view name = option.Spec.Name;
    const auto given = texts.find(name);
    const std::string_view text = given != texts.end() ? given->second : option.Spec.Default;
    // Rows are parsed in table order, so with several bad texts the fault reported is that of the
    // earliest row, not of the first on the command line.
    if (auto fault = option.Bind.Parse(text, given != texts.end(), job)) return fault;
  }
  const TConvertOptions& o = job.Convert;
  // This and the checks below need the whole record: they come after the loop so that the order of
  // the rows, or of the user's options, does not matter.
  if (o.Shadow && o.MaskMode != mmAlpha)
    return std::string("--shadow needs the alpha mask (--mask alpha)");
  if (job.Frames.Width > 0 && !job.Frames.RectsFile.empty())
    return std::string("--frames and --frames-from exclude each other");
  if (job.Frames.KeepEmpty && job.Frames.Width == 0)
    return std::string("--keep-empty goes with --frames");
  if (job.Frames.Columns && job.Frames.Width == 0)
    return std::string("--columns goes with --frames");
  if (job.Frames.Ranged() && !job.Sheet())
    return std::string("--frame-range goes with --frames or --frames-from");
  // Margin and spacing default to 0, so their fields cannot show that they were given. Asking
  // texts instead means that even "--margin 0" is refused without --frames.
  for (const char* name : {"margin", "spacing"})
    if (texts.contains(name) && job.Frames.Width == 0)
      return "--" + std::string(name) + " goes with --frames";
  if (!framesOfTheirOwn)
    if (auto fault = AnimateFault(job, TAnimateInputs::Images)) return fault;
  // A name the assembler would read in part as something else is refused
  // before any file is read, as the conversion would refuse it for each.
  if (!o.Binary && !o.SpriteName.empty()) {
    // LabelNameFault answers with an empty string when the name will do, unlike the parsers, which
    // answer with nullopt.
    if (std::string fault = LabelNameFault(o.SpriteName); !fault.empty()) return fault;
  }
  return std::nullopt;
}

// The options appear in table order, not in the user's, so the same settings always read the same.
// A job with the default mode and mask starts "--mode 32 --mask alpha". Moving a row or changing
// what a formatter leaves out changes the line for settings that are otherwise equal.
std::string OptionsLine(const TJobOptions& job) {
  std::string line;
  for (const TJobOption& option : kOptions) {
    if (option.Bind.Format == nullptr) continue;
    const std::optional<std::string> value = option.Bind.Format(job);
    if (!value) continue;
    if (!line.empty()) line += ' ';
    line.append("--").append(option.Spec.Name);
    if (!value->empty()) line.append(" ").append(*value);
  }
  return line;
}

// Expects options that SettleJobOptions has accepted. It needs the texts as well as the record,
// because some warnings depend on what the user typed, which the fields no longer show.
std::vector<std::string> JobOptionWarnings(const TOptionTexts& texts, const TJobOptions& job) {
  const TConvertOptions& o = job.Convert;
  const bool ql = job.Ql4 || job.Ql8;  // QL versions dither and take the threshold
  std::vector<std::string> warnings;
  if (o.Dither && o.ColourMode == cm64 && !ql)
    warnings.emplace_back(
        "--dither does nothing in mode 64, which holds every colour of the image");
  // Asks whether the option was given, not for its value: the default threshold must not raise a
  // warning, while an explicit 1 should.
  if (texts.contains("alpha-threshold") && o.MaskMode == mmAlpha && !ql)
    warnings.emplace_back(
        "--alpha-threshold does nothing with the alpha mask, which keeps every pixel's alpha");
  // The text is parsed again because FramePolls holds whole polls only, where a 5 can no longer be
  // told from a 20. Without values the list is empty and nothing is found.
  if (const auto ms = AnimateMilliseconds(Text(texts, "animate"))) {
    const auto brief =
        std::find_if(ms->begin(), ms->end(), [](std::int32_t each) { return each < 20; });
    // Only the first value under 20 is reported, however many there are. A single value applies to
    // every frame, hence the two wordings.
    if (brief != ms->end())
      warnings.push_back(ms->size() == 1
                             ? "--animate " + std::to_string(*brief) +
                                   " is less than a poll (20 ms): each frame shows for one poll"
                             : "--animate: " + std::to_string(*brief) +
                                   " is less than a poll (20 ms): that frame shows for one poll");
  }
  return warnings;
}

}  // namespace sprconv
