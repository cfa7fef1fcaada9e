// png2spr run as a program on files in a temporary folder, from one table of
// command lines: exit statuses, error, summary and verbose lines, where
// outputs go and that their bytes are those of the library for the same
// options, pipes, dry runs, warnings, folders and patterns, frames, chains
// and QL versions; failures leave nothing behind and older files alone.
// Then runs that take more than one table row: a replaced older output,
// many inputs from one folder, the number of jobs changing nothing, and
// --expand changing nothing for images that convert anyway.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_cases.h"
#include "conversion/convert_file.h"
#include "conversion/job_options.h"
#include "conversion/job_plan.h"
#include "conversion/sprite_builder.h"
#include "files.h"
#include "gif_builder.h"
#include "library_sprite.h"
#include "output/binary_sprite.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;
using sctest::TCliCase;
using sctest::TWritten;

// The parts come back without their newlines, and a newline at the very end opens no further line:
// "a\nb\n" gives a and b, while "a\n\nb" keeps the empty line in the middle. Empty text gives an
// empty vector, so a caller that takes back() must know that something was printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The condition itself searches for the next newline and stores its place in end, so the loop
  // stops as soon as none is left. start then moves one past the newline found; for "ab\ncd" it
  // goes from 0 to 3, and the rest from 3 on is left for the line after the loop.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Text after the last newline still counts as a line, so output that was cut off or lacks its
  // final newline shows up in a comparison and is not lost.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Goes by the two ends of the range and not by a terminating zero, so a PNG or a sprite with zero
// bytes in it keeps its full length. That is what lets the rows feed images to standard input and
// compare binary standard output as strings.
std::string Text(const TBytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The defaults are what the rows expect of png2spr when no option is given, mode 32 with the alpha
// mask. If the defaults of the program change, this is the place to follow them, since Made()
// falls back on this function too.
sprconv::TConvertOptions Options(std::int32_t mode = 32,
                                 sprconv::TMaskMode mask = sprconv::mmAlpha) {
  sprconv::TConvertOptions o;
  // The result of the lookup is dereferenced without a check, so mode has to be one that the
  // library knows. The tables here pass 16, 32 and 64; the row for the refused mode 24 goes
  // through the command line alone and never reaches this line.
  o.ColourMode = *sprconv::HighColourModeOf(mode);
  o.MaskMode = mask;
  return o;
}

// Takes the options by value and returns the changed copy, as the three helpers below do, so calls
// can be nested and shared options such as mode64 stay as they were. Asm(Options(), "hero", true)
// is the counterpart of -f asm -n hero -u.
sprconv::TConvertOptions Asm(sprconv::TConvertOptions o, std::string name, bool underscore) {
  o.Binary = false;
  o.SpriteName = std::move(name);
  o.UnderscoreSeparator = underscore;
  return o;
}

// The centre origin is set along with the shadow because the row that uses this helper passes -x
// -1 -y -1 beside -s. A row with a shadow and another origin would have to set the origin after
// this call.
sprconv::TConvertOptions Shadow(sprconv::TConvertOptions o) {
  o.Shadow = true;
  o.OriginX = sprconv::kCentreOrigin;
  o.OriginY = sprconv::kCentreOrigin;
  return o;
}

// Both texts go through the library's own parser in one call, in the spelling typed on the command
// line, so the row tests that the program hands them over unchanged. "$10" and "0x1F" are
// hexadecimal and mean 16 and 31; "-1" asks for the centre of that coordinate alone.
sprconv::TConvertOptions Origin(sprconv::TConvertOptions o, std::string x, std::string y) {
  const sprconv::TOrigin origin = sprconv::ParseOriginTexts(x, y);
  o.OriginX = origin.X;
  o.OriginY = origin.Y;
  return o;
}

// The counterpart of --no-rle. Rows that compare bytes must pass the flag and use this helper
// together, or one side may be packed and the other not.
sprconv::TConvertOptions NoRle(sprconv::TConvertOptions o) {
  o.RLE = false;
  return o;
}

// Images of every accepted kind, with odd widths (row pads), transparency,
// gamma and flat areas (so that packing pays), and files that must fail.
const std::map<std::string, TBytes>& Fixtures() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // good for the rows and for the closures of Made(), which look up their source much later.
  // Nothing may change the map after that, as the tests share it.
  static const std::map<std::string, TBytes> fixtures = [] {
    std::map<std::string, TBytes> f;
    sctest::TPngRecipe rgba = {.Width = 5, .Height = 3, .ColorType = 6};
    // The alpha is 0 for pixels 0, 4, 8 and 12 and i * 18 for the others, which runs from 18 to
    // 252 and never reaches 255. Hence the 11 pixels that show are all partly transparent, and the
    // bitmask row can expect a warning that says 100 %. Any opaque pixel added here changes that
    // figure.
    for (std::uint32_t i = 0; i < 15; ++i)
      rgba.Samples.insert(rgba.Samples.end(),
                          {i * 17, 255 - i * 9, (i * 40) % 256, i % 4 == 0 ? 0u : i * 18});
    f["good.png"] = sctest::BuildPng(rgba);

    sctest::TPngRecipe grey = {
        .Width = 7, .Height = 2, .ColorType = 0, .BitDepth = 16, .Gamma = 100000};
    // The largest sample is 13 * 4000 + 255 = 52255, which still fits 16 bits. The samples have
    // differing low bytes as well as high ones, so the image has real 16-bit content and not 8-bit
    // values widened.
    for (std::uint32_t i = 0; i < 14; ++i) grey.Samples.push_back(i * 4000 + 255);
    f["grey.png"] = sctest::BuildPng(grey);

    sctest::TPngRecipe flat = {.Width = 40, .Height = 12, .ColorType = 2, .Gamma = 100000};
    // Within a row the colour changes once, at x = 20, which gives two runs of 20 equal pixels.
    // Green is y * 10 and reaches 110 in the last row, so the rows differ from one another while
    // the runs inside them stay long.
    for (std::uint32_t y = 0; y < flat.Height; ++y)
      for (std::uint32_t x = 0; x < flat.Width; ++x)
        flat.Samples.insert(flat.Samples.end(), {x < 20 ? 200u : 30u, y * 10, 128});
    f["flat.png"] = sctest::BuildPng(flat);

    // The reference stays valid while more files are added below, because inserting into a
    // std::map does not move the elements already there.
    const TBytes& good = f["good.png"];
    // The 20 bytes cut off are the closing IEND chunk of 12 bytes and 8 bytes of what stands
    // before it. The start of the file is a proper PNG, so the failure comes after reading has
    // begun and not at the signature.
    f["broken.png"] = TBytes(good.begin(), good.end() - 20);
    // Forty bytes hold the 8-byte signature and the 25-byte IHDR chunk, then 7 bytes of the next
    // chunk's 8-byte head. The size and the colour type can therefore be read, but no pixel can.
    f["old.png"] = TBytes(good.begin(), good.begin() + 40);
    // Stands for the result of an earlier run beside old.png, whose conversion must fail. Its text
    // is plainly no sprite, so a run that touched it would be noticed.
    f["old.spr"] = {'O', 'L', 'D', ' ', 'S', 'P', 'R', 'I', 'T', 'E'};
    // Fails at the signature already, unlike broken.png and old.png, so the fixtures cover a
    // failure at the start of a file as well as later ones.
    const std::string text = "this is not a PNG";
    f["text.png"] = TBytes(text.begin(), text.end());

    // The height is left at the recipe's default; the two samples are indexes into the palette,
    // red for 0 and blue for 1. The row of failures among good files expects this image to
    // convert.
    f["pal.png"] = sctest::BuildPng(
        {.Width = 2, .ColorType = 3, .Samples = {0, 1}, .Palette = {255, 0, 0, 0, 0, 255}});

    // The next three files compete for the name a.spr: two differ only in the letter case of the
    // extension, the third lies in another folder and meets them when -o sends outputs to one
    // place. Their pixels differ, so bytes taken from the wrong input would not match. a.png and
    // a.PNG can stand side by side only on a file system that tells letter cases apart.
    f["a.png"] = sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255});
    f["a.PNG"] = sctest::BuildRgbaPng(1, 1, {9, 9, 9, 9});
    f["sub/a.png"] = sctest::BuildRgbaPng(2, 1, {1, 1, 1, 1, 2, 2, 2, 2});
    return f;
  }();
  return fixtures;
}

// The output at path, byte for byte what the library makes of the fixture
// source with the options, named as png2spr names a sprite made of the
// argument source.
TWritten Made(const std::string& path, const std::string& source,
              const sprconv::TConvertOptions& options = Options()) {
  // The bytes are not made here but by the closure when it is called. It captures source and
  // options by copy, since both parameters are references that may name temporaries of the row
  // being built. A source that is no fixture makes at() throw at that later moment, not while the
  // table is made.
  return {.Path = path, .MadeBytes = [source, options] {
            return sctest::LibrarySprite(Fixtures().at(source), options,
                                         sprconv::SpriteNameFor(source, options));
          }};
}

// An assembler source as png2spr writes it: the comment naming the source
// given by its file name (where it lay is no part of the source) and the
// options, then the library's source of the sprite.
TWritten AsmMade(const std::string& path, const std::string& source, const std::string& given,
                 const std::string& options, const sprconv::TConvertOptions& o) {
  // The options line has to be spelled as the program spells it, in long form and with the mode,
  // the mask and the format given even where they are defaults. For the input sub/a.png the second
  // line reads "* from a.png", without the folder.
  const std::string head = std::string("* SMSQ/E sprites made by sprite-converter ") +
                           sprconv::kVersion + "\n* from " + fs::path(given).filename().string() +
                           "\n* options " + options + "\n";
  // Unlike Made(), this builds the expected bytes at once, so the library runs while the table is
  // being made. The comment goes in first because it opens the file; the sprite's source is
  // appended after it unchanged.
  TBytes bytes(head.begin(), head.end());
  const TBytes sprite =
      sctest::LibrarySprite(Fixtures().at(source), o, sprconv::SpriteNameFor(source, o));
  bytes.insert(bytes.end(), sprite.begin(), sprite.end());
  return {path, bytes};
}

// An RGBA image of w x h pixels in many colours, every third transparent.
TBytes Ball(std::uint32_t w, std::uint32_t h) {
  // The image is encoded as a PNG before it is returned, so the raw pixels are not to be had from
  // here. RealArtCases() repeats the same formula for its ballPicture; a change to one needs the
  // same change in the other.
  TBytes rgba;
  // The products are cut to a byte and so wrap round: at i = 11 blue is 319 - 256 = 63. In the 4 x
  // 3 image that the tables use, pixels 0, 3, 6 and 9 are transparent and the other eight opaque,
  // so no pixel is partly transparent and a bitmask draws no warning.
  for (std::uint32_t i = 0; i < w * h; ++i)
    rgba.insert(rgba.end(),
                {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                 static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i % 3 ? 255 : 0)});
  return sctest::BuildRgbaPng(w, h, rgba);
}

// Red, green and blue of a palette, green transparent through tRNS.
TBytes Palette() {
  // The tRNS data has two entries for three colours. PNG takes the entries left out as opaque, so
  // red has alpha 255 from the first, green has 0 from the second and blue is opaque without an
  // entry. The rows expect green to keep its colour under its alpha of 0.
  return sctest::BuildPng({.Width = 3,
                           .ColorType = 3,
                           .Samples = {0, 1, 2},
                           .Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255},
                           .Trns = {255, 0}});
}

TBytes GreyAlpha() {
  // Two pixels, each a grey sample followed by its alpha, 16 bits apiece. Reduced to the high byte
  // they are grey 0x80 with alpha 0xFF and grey 0x12 with alpha 0x00, which is what the row for
  // grey+alpha expects.
  return sctest::BuildPng(
      {.Width = 2, .ColorType = 4, .BitDepth = 16, .Samples = {0x80FF, 0xFFFF, 0x1234, 0x0000}});
}

// A strip of four 2 x 2 frames: red, green, fully transparent, blue.
TBytes Strip() {
  // The third colour has alpha 0 but is not black, so the frame counts as empty by its alpha and
  // not because its bytes are zero. The rows rely on the place of this frame: with it left out,
  // the numbers 0, 1 and 3 remain.
  const std::uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 255}};
  TBytes rgba;
  // PNG rows run across the whole sheet, so the bytes must be laid down row by row over the four
  // frames and not frame by frame. x / 2 gives the frame of a column: columns 0 and 1 belong to
  // frame 0, columns 6 and 7 to frame 3.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), colours[x / 2], colours[x / 2] + 4);
  return sctest::BuildRgbaPng(8, 2, rgba);
}

// The sprite the library makes of an RGBA image.
TBytes SpriteOfRgba(const TBytes& rgba, std::uint32_t w, std::uint32_t h,
                    const sprconv::TConvertOptions& o) {
  // The name "x" is a filler that the comparison does not depend on, as a binary sprite holds no
  // name. The helper is therefore no use for assembler source, where the name becomes a label.
  return sctest::LibrarySprite(sctest::BuildRgbaPng(w, h, rgba), o, "x");
}

// Four pixels of one opaque colour: a frame of the strip.
TBytes FrameOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Filled in place: GCC 12 reports a false -Wstringop-overflow at -O3 for
  // inserting into a small vector just made.
  TBytes rgba(4 * 4, 255);
  // The vector starts with 255 in all 16 bytes, and the loop writes three bytes out of every four,
  // so the alpha bytes keep their 255 and the frame is opaque.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
  }
  return rgba;
}

// What png2spr prints for a usage error: the line, then where help is.
std::string UsageError(const std::string& line) {
  // The hint is joined on here so that the rows state only the line that is their own. They
  // compare the whole of standard error with it, which also shows that a usage error prints no
  // summary line.
  std::string text = line;
  text += "\nRun 'png2spr --help' for more information.\n";
  return text;
}

// The expected outputs are mostly made by calling the library with the options that the command
// line stands for, so the rows test how the program reads its arguments and where it writes, and
// follow a change of the sprite format by themselves. In a new row the fields must be given in the
// order in which TCliCase declares them, as C++ demands of designated initialisers; the existing
// rows show that order.
std::vector<TCliCase> Png2sprCases() {
  // Rows that take the whole set have damaged files, an old output and a subfolder lying beside
  // their inputs. They thereby also show that files not named on the command line are neither
  // converted nor mentioned.
  const std::map<std::string, TBytes>& fixtures = Fixtures();
  // At two bytes a pixel in mode 32 this image has 24 bytes of pixels, and its alpha mask takes 4
  // x 3 = 12 bytes. The dry-run row's total of 60 bytes depends on that size, and so do the
  // figures of the verbose row with a bitmask, so another size for the ball means new figures
  // there.
  const TBytes ball = Ball(4, 3);
  // Used where the colours themselves are to be compared: mode 64 holds every colour of the image,
  // as the program's own warning about --dither says. A wrong palette entry or grey value then
  // cannot disappear in a reduced colour depth.
  const sprconv::TConvertOptions mode64 = Options(64);
  // For the rows that pass --no-rle and compare single frames with the library's sprites.
  const sprconv::TConvertOptions plain = NoRle(Options());
  // Times in the rows are counted in polls of 20 ms. With --animate 100 a frame lasts 5 polls, and
  // the versions add up over the frames that are kept, so walk_0 has version 5 and walk_3, the
  // third one kept, has 15. A cycle holds 255 polls at most: 3 frames at 2000 ms need 300, and 256
  // frames at 20 ms need 256, one too many. Cut into 1 x 1 frames the strip gives 16, of which 12
  // are not empty, hence the limits 5 and 12.
  return {
      // --- Conversions of the fixtures, each output the library's bytes.
      {.Name = "defaults",
       .Files = fixtures,
       .Args = {"good.png", "grey.png", "flat.png"},
       .Out = "",
       .Err = "converted 3 of 3 files\n",
       .Written = {Made("good.spr", "good.png"), Made("grey.spr", "grey.png"),
                   Made("flat.spr", "flat.png"), sctest::Recorded()}},
      {.Name = "quiet",
       .Files = fixtures,
       .Args = {"-q", "good.png"},
       .Out = "",
       .Err = "",
       .Written = {Made("good.spr", "good.png"), sctest::Recorded()}},
      {.Name = "mode 16 with a bitmask",
       .Files = fixtures,
       .Args = {"-m", "16", "--mask", "bitmask", "good.png", "flat.png"},
       .Out = "",
       // Every pixel of good.png that shows is partly transparent.
       .Err = "png2spr: good.png: warning: 100 % of the pixels that show are partly transparent "
              "(alpha 1 to 254), and a bitmask shows them fully opaque: --mask alpha keeps their "
              "alpha, --alpha-threshold 128 leaves out those below half\n"
              "converted 2 of 2 files\n",
       .Written = {Made("good.spr", "good.png", Options(16, sprconv::mmBitmask)),
                   Made("flat.spr", "flat.png", Options(16, sprconv::mmBitmask)),
                   sctest::Recorded()}},
      {.Name = "mode 64 solid unpacked",
       .Files = fixtures,
       .Args = {"--mode", "64", "-k", "solid", "--no-rle", "flat.png", "grey.png"},
       .Out = "",
       .Err = "converted 2 of 2 files\n",
       .Written = {Made("flat.spr", "flat.png", NoRle(Options(64, sprconv::mmSolid))),
                   Made("grey.spr", "grey.png", NoRle(Options(64, sprconv::mmSolid))),
                   sctest::Recorded()}},
      {.Name = "shadow with the origin at the centre",
       .Files = fixtures,
       .Args = {"-s", "-x", "-1", "-y", "-1", "good.png", "flat.png"},
       .Out = "",
       .Err = "converted 2 of 2 files\n",
       .Written = {Made("good.spr", "good.png", Shadow(Options())),
                   Made("flat.spr", "flat.png", Shadow(Options())), sctest::Recorded()}},
      {.Name = "origin texts as typed",
       .Files = fixtures,
       .Args = {"-x", "$10", "-y", "0x1F", "good.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {Made("good.spr", "good.png", Origin(Options(), "$10", "0x1F")),
                   sctest::Recorded()}},
      {.Name = "-1 centres its coordinate alone",
       .Files = fixtures,
       .Args = {"-x", "-1", "-y", "3", "good.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {Made("good.spr", "good.png", Origin(Options(), "-1", "3")), sctest::Recorded()}},
      {.Name = "assembler source named after the file",
       .Files = fixtures,
       .Args = {"-f", "asm", "good.png", "sub/a.png"},
       .Out = "",
       .Err = "converted 2 of 2 files\n",
       .Written = {AsmMade("good.asm", "good.png", "good.png",
                           "--mode 32 --mask alpha --format asm", Asm(Options(), "", false)),
                   AsmMade("sub/a.asm", "sub/a.png", "sub/a.png",
                           "--mode 32 --mask alpha --format asm", Asm(Options(), "", false)),
                   sctest::Recorded(), sctest::Recorded("sub")}},
      {.Name = "assembler source with a name and underscore",
       .Files = fixtures,
       .Args = {"-f", "asm", "-n", "hero", "-u", "good.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {AsmMade("good_asm", "good.png", "good.png",
                           "--mode 32 --mask alpha --format asm --name hero --underscore",
                           Asm(Options(), "hero", true)),
                   sctest::Recorded()}},
      {.Name = "underscore",
       .Files = fixtures,
       .Args = {"-u", "good.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {Made("good_spr", "good.png"), sctest::Recorded()}},
      {.Name = "output folder",
       .Files = fixtures,
       .Args = {"-o", "out/sprites", "good.png", "sub/a.png"},
       .Out = "",
       .Err = "converted 2 of 2 files\n",
       .Written = {Made("out/sprites/good.spr", "good.png"), Made("out/sprites/a.spr", "sub/a.png"),
                   sctest::Recorded("out/sprites")}},
      {.Name = "failures among good files, a palette image among the good",
       .Files = fixtures,
       .Args = {"good.png", "missing.png", "broken.png", "pal.png", "text.png", "grey.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: missing.png: ...\npng2spr: broken.png: ...\npng2spr: text.png: ...\n"
              "converted 3 of 6 files\n",
       .Written = {Made("good.spr", "good.png"), Made("pal.spr", "pal.png"),
                   Made("grey.spr", "grey.png"), sctest::Recorded()}},
      {.Name = "quiet keeps the error lines",
       .Files = fixtures,
       .Args = {"--quiet", "broken.png", "good.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: broken.png: ...\n",
       .Written = {Made("good.spr", "good.png"), sctest::Recorded()}},
      {.Name = "a failed file leaves an older output alone",
       .Files = fixtures,
       .Args = {"old.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: old.png: ...\nconverted 0 of 1 files\n",
       // The record begun says it failed: --update does not take the older
       // output for one of its making.
       .Written = {sctest::Recorded()}},
      {.Name = "two inputs for one output: the second is refused",
       .Files = fixtures,
       .Args = {"a.png", "a.PNG"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: a.PNG: a.spr is already the output of a.png; not converted\n"
              "converted 1 of 2 files\n",
       .Written = {Made("a.spr", "a.png"), sctest::Recorded()}},
      {.Name = "a missing input takes no output from a file that is there",
       .Files = {{"a.png", ball}},
       .Args = {"a.PNG", "a.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: a.PNG: cannot open: No such file or directory\n"
              "converted 1 of 2 files\n",
       .Written = {{"a.spr", sctest::LibrarySprite(ball, Options(), "a")}, sctest::Recorded()}},
      {.Name = "a missing input is reported as missing, not as a clash",
       .Files = {{"a.png", ball}},
       .Args = {"a.png", "a.PNG", "b.png", "b.PNG", "-o", "out", "sub/a.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: a.PNG: cannot open: No such file or directory\n"
              "png2spr: b.png: cannot open: No such file or directory\n"
              "png2spr: b.PNG: cannot open: No such file or directory\n"
              "png2spr: sub/a.png: cannot open: No such file or directory\n"
              "converted 1 of 5 files\n",
       .Written = {{"out/a.spr", sctest::LibrarySprite(ball, Options(), "a")},
                   sctest::Recorded("out")}},
      {.Name = "two folders into one output folder",
       .Files = fixtures,
       .Args = {"-o", "out", "sub/a.png", "a.png"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: a.png: out/a.spr is already the output of sub/a.png; not converted\n"
              "converted 1 of 2 files\n",
       .Written = {Made("out/a.spr", "sub/a.png"), sctest::Recorded("out")}},

      // --- Palette and grey+alpha images, --expand.
      {.Name = "palette converted through its colours and tRNS",
       .Files = {{"p.png", Palette()}},
       .Args = {"-m", "64", "p.png"},
       .ErrHas = {"converted 1 of 1 files"},
       .Written = {{"p.spr",
                    SpriteOfRgba({255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}, 3, 1, mode64)},
                   sctest::Recorded()}},
      {.Name = "--expand is accepted and changes nothing",
       .Files = {{"p.png", Palette()}},
       .Args = {"--expand", "-m", "64", "p.png"},
       .ErrHas = {"converted 1 of 1 files"},
       .Written = {{"p.spr",
                    SpriteOfRgba({255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}, 3, 1, mode64)},
                   sctest::Recorded()}},
      {.Name = "grey+alpha expanded, 16-bit by the high byte",
       .Files = {{"g.png", GreyAlpha()}},
       .Args = {"--expand", "-m", "64", "g.png"},
       .Written = {{"g.spr",
                    SpriteOfRgba({0x80, 0x80, 0x80, 0xFF, 0x12, 0x12, 0x12, 0x00}, 2, 1, mode64)},
                   sctest::Recorded()}},

      // --- Standard input and output.
      {.Name = "pipe: the sprite alone on stdout",
       .Args = {"-m", "64", "-"},
       .Stdin = Text(ball),
       .ErrHas = {"converted 1 of 1 files"},
       .Check =
           [ball, mode64](const fs::path&, const sctest::TProcessResult& r) {
             // Compares the whole of standard output, so a single stray byte, such as a summary
             // line printed to the wrong stream, fails the row. The image and the options are
             // captured by copy because the check runs after the function that built the table has
             // returned.
             EXPECT_EQ(r.Out, Text(sctest::LibrarySprite(ball, mode64)));
           }},
      {.Name = "pipe: assembler needs a name",
       .Args = {"-f", "asm", "-"},
       .Stdin = Text(ball),
       .Exit = 2,
       .ErrHas = {"needs --name"}},
      {.Name = "pipe: assembler with a name",
       .Args = {"-f", "asm", "-n", "ship", "-v", "-"},
       .Stdin = Text(ball),
       .OutHas = {"sp_ship\n\tdc.w\t$0220"},
       .OutLacks = {"png2spr"},
       .ErrHas = {"png2spr: -: 4x3 origin 0,0 mode 32 alpha"}},
      {.Name = "pipe: a broken PNG fails with nothing on stdout",
       .Args = {"-"},
       .Stdin = "not a png",
       .Exit = 1,
       .Out = "",
       .ErrHas = {"png2spr: -: not a PNG file"}},
      {.Name = "pipe: a version that cannot be made leaves nothing on stdout",
       .Args = {"--ql", "4,8", "-"},
       .Stdin = Text(sctest::BuildRgbaPng(65535, 1, TBytes(65535 * 4, 0xFF))),
       .Exit = 1,
       .Out = "",
       .ErrHas = {"QL mode 8 version of 65535 x 1 pixels"}},
      {.Name = "pipe: the frames of a sheet need one output",
       .Args = {"--frames", "2x3", "-"},
       .Stdin = Text(ball),
       .Exit = 2,
       .Out = "",
       .ErrHas = {"go to one output only with --chain or --format asm"}},
      {.Name = "pipe: - must be alone",
       .Files = {{"a.png", ball}},
       .Args = {"a.png", "-"},
       .Exit = 2,
       .ErrHas = {"only input"}},

      // --- Dry runs, verbose lines and warnings.
      {.Name = "dry run writes nothing and tells what it would",
       .Files = {{"a.png", ball}},
       .Args = {"--dry-run", "-o", "out", "a.png"},
       .OutHas = {"a.png -> out/a.spr: 60 bytes (dry run)"}},
      {.Name = "verbose describes each sprite",
       .Files = {{"a.png", ball}},
       .Args = {"-v", "-k", "bitmask", "--no-rle", "-x", "1", "-y", "$2", "a.png"},
       .OutHas = {"a.png -> a.spr: 4x3 origin 1,2 mode 32 bitmask flags $00, pixels 24, mask 24\n"},
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "verbose shows packing",
       .Files = {{"w.png", sctest::BuildRgbaPng(16, 1, TBytes(64, 255))}},
       .Args = {"-v", "w.png"},
       .OutHas = {"w.png -> w.spr: 16x1 origin 0,0 mode 32 alpha flags $E0, pixels 32 -> RLE 12, "
                  "mask 16 -> RLE 10\n"},
       .Written = {{"w.spr"}, sctest::Recorded()}},
      {.Name = "warnings for header words",
       .Files = {{"a.png", ball}},
       .Args = {"-x", "70000", "-y", "-40000", "-f", "asm", "-n", "my_sprite", "a.png"},
       .ErrHas = {"png2spr: a.png: warning: origin x 70000 does not fit the 16-bit header word",
                  "png2spr: a.png: warning: origin y -40000 does not fit"},
       .Written = {{"a.asm"}, sctest::Recorded()}},
      {.Name = "sizes above 32767 warn, origins show as the header holds them",
       .Files = {{"wide.png", sctest::BuildRgbaPng(40000, 1, TBytes(160000, 255))}},
       .Args = {"-v", "-k", "solid", "-x", "40000", "wide.png"},
       .OutHas = {"wide.png -> wide.spr: 40000x1 origin -25536,0 mode 32 solid"},
       .ErrHas = {"png2spr: wide.png: warning: width 40000 is above 32767: SMSQ/E reads sizes as "
                  "signed words and takes it as -25536\n",
                  "png2spr: wide.png: warning: origin x 40000 does not fit the 16-bit header word; "
                  "only its low 16 bits are kept (-25536)\n"},
       .ErrLacks = {"height"},
       .Written = {{"wide.spr"}, sctest::Recorded()}},
      {.Name = "a size the header cannot hold is refused, nothing written",
       .Files = {{"huge.png", sctest::BuildRgbaPng(70000, 2, TBytes(560000, 255))}},
       .Args = {"huge.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: huge.png: Image too large: a sprite of 70000 x 2 pixels does not fit "
                  "the sprite header, which holds widths and heights up to 65535\n",
                  "converted 0 of 1 files"}},
      {.Name = "a QL mode 8 version too wide for the header is refused, nothing written",
       .Files = {{"wide.png", sctest::BuildRgbaPng(65535, 1, TBytes(65535 * 4, 255))}},
       .Args = {"--ql", "8", "wide.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: wide.png: Image too large: the QL mode 8 version of 65535 x 1 pixels "
                  "is 65536 x 1 units, and the sprite header holds widths and heights up to "
                  "65535\n",
                  "converted 0 of 1 files"}},
      {.Name = "quiet silences warnings",
       .Files = {{"a.png", ball}},
       .Args = {"-q", "-x", "70000", "a.png"},
       .ErrLacks = {"warning", "converted"},
       .Written = {{"a.spr"}, sctest::Recorded()}},

      // --- Options that do nothing with the others: a warning for the run.
      {.Name = "dither in mode 64 warns once, not per file",
       .Files = {{"a.png", ball}, {"b.png", ball}},
       .Args = {"-m", "64", "--dither", "a.png", "b.png"},
       .Out = "",
       .Err = "png2spr: warning: --dither does nothing in mode 64, which holds every colour of "
              "the image\nconverted 2 of 2 files\n",
       .Written = {{"a.spr", sctest::LibrarySprite(ball, mode64, "a")},
                   {"b.spr", sctest::LibrarySprite(ball, mode64, "b")},
                   sctest::Recorded()}},
      {.Name = "dither in mode 64 with QL versions, which it dithers: no warning",
       .Files = {{"a.png", ball}},
       .Args = {"-m", "64", "--dither", "--ql", "4", "a.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "dither in mode 16: no warning",
       .Files = {{"a.png", ball}},
       .Args = {"-m", "16", "--dither", "a.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "a threshold with the alpha mask warns once, also from a pipe",
       .Args = {"--alpha-threshold", "128", "-"},
       .Stdin = Text(ball),
       .Err = "png2spr: warning: --alpha-threshold does nothing with the alpha mask, which keeps "
              "every pixel's alpha\nconverted 1 of 1 files\n",
       .Check =
           [ball](const fs::path&, const sctest::TProcessResult& r) {
             // The expected sprite is made without any threshold. Equal bytes therefore show that
             // the option had no effect here, which is what the warning claims, and that the
             // warning itself went to standard error and not into the sprite.
             EXPECT_EQ(r.Out, Text(sctest::LibrarySprite(ball, Options())));
           }},
      {.Name = "a threshold with the alpha mask and QL versions, which take it: no warning",
       .Files = {{"a.png", ball}},
       .Args = {"--alpha-threshold", "128", "--ql", "8", "a.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "a threshold with a bitmask: no warning",
       .Files = {{"a.png", ball}},
       .Args = {"--alpha-threshold", "128", "-k", "bitmask", "a.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "an animation faster than a poll warns once",
       .Files = {{"walk.png", Strip()}, {"run.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "19", "-v", "walk.png", "run.png"},
       .Err = "png2spr: warning: --animate 19 is less than a poll (20 ms): each frame shows for "
              "one poll\nconverted 2 of 2 files\n",
       .OutHas = {"walk_1: 2x2 origin 0,0 mode 32 alpha flags $20, pixels 8, mask 4, version 2\n"},
       .Written = {{"walk.spr"}, {"run.spr"}, sctest::Recorded()}},
      {.Name = "an animation of a poll: no warning",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "20", "walk.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "quiet silences the warnings for options",
       .Files = {{"walk.png", Strip()}},
       .Args = {"-q", "-m", "64", "--dither", "--alpha-threshold", "9", "--frames", "2x2",
                "--animate", "5", "walk.png"},
       .Out = "",
       .Err = "",
       .Written = {{"walk.spr"}, sctest::Recorded()}},

      // --- Folders and patterns.
      {.Name = "a folder converts its PNG files in any letter case, sorted",
       .Files =
           {{"art/b.PNG", ball}, {"art/a.png", ball}, {"art/c.txt", ball}, {"art/sub/d.png", ball}},
       .Args = {"-v", "art"},
       .OutHas = {"art/a.png -> art/a.spr", "art/b.PNG -> art/b.spr"},
       .ErrHas = {"converted 2 of 2 files"},
       .Written = {{"art/a.spr"}, {"art/b.spr"}, sctest::Recorded("art")},
       .Check =
           [](const fs::path&, const sctest::TProcessResult& r) {
             // Compares the places where the two names first appear. The row's OutHas texts make
             // sure that both are there; this line adds the order, which the listing has to fix
             // because a directory gives its entries in no set order.
             EXPECT_LT(r.Out.find("art/a.png"), r.Out.find("art/b.PNG"));
           }},
      {.Name = "a folder in natural order",
       .Files = {{"art/frame10.png", ball}, {"art/frame2.png", ball}, {"art/frame1.png", ball}},
       .Args = {"--dry-run", "art"},
       .Check =
           [](const fs::path&, const sctest::TProcessResult& r) {
             // The names are searched for with their extension, so frame1.png is not found inside
             // frame10.png. Sorted as plain text frame10 would come before frame2; natural order
             // compares the numbers.
             const std::size_t one = r.Out.find("frame1.png"), two = r.Out.find("frame2.png"),
                               ten = r.Out.find("frame10.png");
             // A plain truth value would not say which order came out, so the program's output is
             // added to the message.
             EXPECT_TRUE(one < two && two < ten) << r.Out;
           }},
      {.Name = "a pattern the shell left alone",
       .Files = {{"x1.png", ball}, {"x2.png", ball}, {"y.png", ball}},
       .Args = {"x*.png"},
       .ErrHas = {"converted 2 of 2 files"},
       .Written = {{"x1.spr"}, {"x2.spr"}, sctest::Recorded()}},
      {.Name = "an empty folder",
       .Files = {{"empty/readme.txt", {}}},
       .Args = {"empty"},
       .Exit = 1,
       .ErrHas = {"no PNG files found"}},

      // --- Frames, chains, QL versions, animation.
      {.Name = "a strip into one sprite a frame, the empty one left out",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--no-rle", "walk.png"},
       .ErrHas = {"converted 1 of 1 files"},
       .Written = {{"walk_0.spr"},
                   {"walk_1.spr", SpriteOfRgba(FrameOf(0, 255, 0), 2, 2, plain)},
                   {"walk_3.spr", SpriteOfRgba(FrameOf(0, 0, 255), 2, 2, plain)},
                   sctest::Recorded()}},
      {.Name = "kept empty frames, names joined with _",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--keep-empty", "-u", "walk.png"},
       .Written =
           {{"walk_0_spr"}, {"walk_1_spr"}, {"walk_2_spr"}, {"walk_3_spr"}, sctest::Recorded()}},
      {.Name = "frames chained into one file",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--chain", "walk.png"},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "assembler source: one file, a sprite a frame",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "-f", "asm", "-k", "bitmask", "walk.png"},
       .Written = {{"walk.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             // Looks at the text itself, since the Written entry for this file gives no bytes to
             // compare with.
             const std::string source = sctest::ReadText(dir / "walk.asm");
             // Each label is searched for with the newline after it, so it must end its line, and
             // a longer label that merely begins the same way does not count.
             for (const char* label : {"sp_walk_0\n", "sp_walk_1\n", "sp_walk_3\n"})
               EXPECT_NE(source.find(label), std::string::npos) << label;
             // Frame 2 is the transparent one. The others keep the numbers of their places in the
             // sheet and are not counted anew, so the label that is absent is a gap between 1 and
             // 3.
             EXPECT_EQ(source.find("sp_walk_2"), std::string::npos);
             // The first and the last place found are the same only if the line is not repeated.
             // The sprites share one file here, and a symbol defined again by each of them would
             // be a duplicate for the assembler.
             EXPECT_EQ(source.find("x\tequ\t-1"), source.rfind("x\tequ\t-1"));
           }},
      {.Name = "QL versions chained after the sprite",
       .Files = {{"ball.png", ball}},
       .Args = {"--ql", "4,8", "-v", "ball.png"},
       .OutHas = {"ball.png -> ball.spr: ball_ql4: 4x3 origin 0,0 QL mode 4",
                  "ball.png -> ball.spr: ball_ql8: 4x3 origin 0,0 QL mode 8"},
       .Written = {{"ball.spr"}, sctest::Recorded()}},
      {.Name = "an animation numbers its frames",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "100", "-v", "walk.png"},
       .OutHas = {"walk_0: 2x2 origin 0,0 mode 32 alpha flags $20, pixels 8, mask 4, version 5\n",
                  "walk_3: 2x2 origin 0,0 mode 32 alpha flags $20, pixels 8, mask 4, version 15\n"},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "a sheet that is no whole number of frames",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "3x2", "walk.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.png: an image of 8 x 2 pixels is not a whole number of frames of "
                  "3 x 2 pixels\n"}},
      {.Name = "an animation too long for a cycle",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "2000", "walk.png"},
       .Exit = 1,
       .ErrHas = {"an animation of 3 frames at 100 polls a frame needs 300 polls, more than the "
                  "255 of a cycle"}},
      {.Name = "more frames than --max-frames: refused before anything is written",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--keep-empty", "--max-frames", "3", "walk.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.png: an image of 8 x 2 pixels has 4 frames of 2 x 2 pixels, more "
                  "than the limit of 3 frames; --max-frames N raises the limit\n"}},
      {.Name = "more frames that are not empty than --max-frames",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "1x1", "--max-frames", "5", "walk.png"},
       .Exit = 1,
       .ErrHas = {"an image of 8 x 2 pixels has more than 5 frames that are not empty of 1 x 1 "
                  "pixels, more than the limit of 5 frames"}},
      {.Name = "--max-frames raises the limit",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "1x1", "--max-frames", "12", "--chain", "walk.png"},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "--max-frames that is no number",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "1x1", "--max-frames", "0", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --max-frames must be a whole number from 1 to 4294967295, not 0\n"}},
      {.Name = "an impossible animation is refused before a frame is built",
       .Files = {{"walk.png", sctest::BuildRgbaPng(256, 1, TBytes(256 * 4, 255))}},
       .Args = {"--frames", "1x1", "--animate", "20", "walk.png"},
       .Exit = 1,
       .ErrHas = {"an animation of 256 frames at 1 polls a frame needs 256 polls, more than the "
                  "255 of a cycle"}},
      {.Name = "a file a frame plans no NAME.spr: walk.png and walk_1.png both convert",
       .Files = {{"walk.png", Strip()}, {"walk_1.png", Strip()}},
       .Args = {"--frames", "2x2", "."},
       .Err = "converted 2 of 2 files\n",
       .Written = {{"walk_0.spr"},
                   {"walk_1.spr"},
                   {"walk_3.spr"},
                   {"walk_1_0.spr"},
                   {"walk_1_1.spr"},
                   {"walk_1_3.spr"},
                   sctest::Recorded()}},
      {.Name = "frame files of an earlier cut are named, not deleted",
       .Files = {{"walk.png", Strip()},
                 {"walk_2.spr", {1}},
                 {"walk_12.spr", {2}},
                 {"walk_02.spr", {3}},
                 {"walk_x.spr", {4}},
                 {"walk_2.asm", {5}},
                 {"run_2.spr", {6}}},
       .Args = {"--frames", "2x2", "walk.png"},
       .Err = "png2spr: walk.png: warning: 2 frame files beside the new frames not written "
              "by this "
              "run (left as they were): walk_2.spr, walk_12.spr\nconverted 1 of 1 files\n",
       .Written = {{"walk_0.spr"}, {"walk_1.spr"}, {"walk_3.spr"}, sctest::Recorded()}},
      {.Name = "a colour key and a threshold",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--transparent", "00FF00", "--alpha-threshold", "255", "-k",
                "bitmask", "walk.png"},
       .Written = {{"walk_0.spr"}, {"walk_3.spr"}, sctest::Recorded()}},

      // --- "--" ends the options: every word after it is an input.
      {.Name = "-- before a file whose name begins with -",
       .Files = {{"-dash.png", ball}, {"a.png", ball}},
       .Args = {"-m", "64", "--", "-dash.png", "a.png"},
       .Out = "",
       .Err = "converted 2 of 2 files\n",
       .Written = {{"-dash.spr", sctest::LibrarySprite(ball, mode64, "_dash")},
                   {"a.spr", sctest::LibrarySprite(ball, mode64, "a")},
                   sctest::Recorded()}},
      {.Name = "after -- an option is a file name",
       .Files = {{"a.png", ball}},
       .Args = {"--", "a.png", "-v"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: -v: cannot open: No such file or directory\nconverted 1 of 2 files\n",
       .Written = {{"a.spr", sctest::LibrarySprite(ball, Options(), "a")}, sctest::Recorded()}},
      {.Name = "-- alone names no input",
       .Files = {{"a.png", ball}},
       .Args = {"--"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: nothing to do: name PNG files or folders to convert, or - for "
                         "standard input")},

      // --- Usage errors, help and version.
      {.Name = "an unknown option",
       .Files = {{"a.png", ball}},
       .Args = {"--fast", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: unknown option --fast")},
      {.Name = "a colour mode that is none",
       .Files = {{"a.png", ball}},
       .Args = {"-m", "24", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --mode must be 16, 32 or 64, not 24")},
      {.Name = "mask kind none",
       .Files = fixtures,
       .Args = {"-k", "none", "good.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: ...")},
      {.Name = "no input",
       .Files = fixtures,
       .Args = {"-m", "16"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: ...")},
      {.Name = "nothing at all",
       .Files = fixtures,
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: ...")},
      {.Name = "shadow with a bitmask",
       .Files = fixtures,
       .Args = {"--shadow", "--mask", "bitmask", "good.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --shadow needs the alpha mask (--mask alpha)")},
      {.Name = "shadow with a solid sprite",
       .Files = fixtures,
       .Args = {"-s", "-k", "solid", "good.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --shadow needs the alpha mask (--mask alpha)")},
      {.Name = "zero jobs",
       .Files = fixtures,
       .Args = {"-j", "0", "good.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: ...")},
      {.Name = "an option given twice",
       .Files = {{"a.png", ball}},
       .Args = {"-j", "2", "-j", "3", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: option --jobs is given more than once\n"}},
      {.Name = "an animation without frames",
       .Files = {{"a.png", ball}},
       .Args = {"--animate", "100", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --animate needs --frames"}},
      {.Name = "QL modes that are none",
       .Files = {{"a.png", ball}},
       .Args = {"--ql", "2", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --ql takes 4, 8 or 4,8, not 2\n"}},
      {.Name = "a name that is no label is refused before anything is read",
       .Files = {{"a.png", ball}},
       .Args = {"-f", "asm", "-n", "my sprite", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: sprite name \"my sprite\" is not a valid assembler label: a blank at "
                  "character 3"}},
      {.Name = "a name beyond ASCII is refused, its place counted in characters",
       .Files = {{"a.png", ball}},
       .Args = {"-f", "asm", "-n", "b\xC3\xBCll", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: sprite name \"b\xC3\xBCll\" is not a valid assembler label: "
                         "the character \"\xC3\xBC\" at character 2 (a label takes ASCII "
                         "letters, digits and \"_\")")},
      {.Name = "names from file names beyond ASCII",
       .Files = {{"\xC3\x84rger.png", ball}, {"k\xC3\xBCgel-2.png", ball}},
       .Args = {"-f", "asm", "\xC3\x84rger.png", "k\xC3\xBCgel-2.png"},
       .Written = {{"\xC3\x84rger.asm"}, {"k\xC3\xBCgel-2.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             // The first line after the comment.
             EXPECT_NE(sctest::ReadText(dir / "\xC3\x84rger.asm").find("asm\nsp__rger\n"),
                       std::string::npos);
             // The comment's options line ends in "--format asm", so "asm" and a newline before
             // the label pin it to the line right after. The two bytes of the u with dots become
             // one underscore, and so does the hyphen. When adding such names, mind that a \x
             // escape swallows all hexadecimal digits after it: a letter from a to f right behind
             // one needs the string literal split in two.
             EXPECT_NE(sctest::ReadText(dir / "k\xC3\xBCgel-2.asm").find("asm\nsp_k_gel_2\n"),
                       std::string::npos);
           }},
      {.Name = "an origin x that is no number is refused, not taken for the centre",
       .Files = {{"a.png", ball}},
       .Args = {"-x", "1O", "-y", "3", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --origin-x must be a whole number, decimal or hexadecimal "
                         "after $ or 0x (-1 for the centre), not 1O")},
      {.Name = "an origin y that is no number is refused",
       .Files = {{"a.png", ball}},
       .Args = {"-x", "2", "--origin-y", "abc", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --origin-y must be a whole number, decimal or hexadecimal "
                         "after $ or 0x (-1 for the centre), not abc")},
      {.Name = "an empty origin is refused, its text shown safely",
       .Files = {{"a.png", ball}},
       .Args = {"-x", "", "-y", "\033[2J", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --origin-x must be a whole number, decimal or hexadecimal "
                         "after $ or 0x (-1 for the centre), not ")},
      {.Name = "an origin y with control characters is shown escaped",
       .Files = {{"a.png", ball}},
       .Args = {"-y", "\033[2J", "a.png"},
       .Exit = 2,
       .Out = "",
       .Err = UsageError("png2spr: --origin-y must be a whole number, decimal or hexadecimal "
                         "after $ or 0x (-1 for the centre), not \\033[2J")},
      {.Name = "quiet and verbose together",
       .Files = {{"a.png", ball}},
       .Args = {"-q", "-v", "a.png"},
       .Exit = 2,
       .ErrHas = {"exclude each other"}},
      {.Name = "one name for several files",
       .Files = {{"a.png", ball}, {"b.png", ball}},
       .Args = {"-f", "asm", "-n", "ball", "a.png", "b.png"},
       .ErrHas = {"png2spr: warning: --name gives the sprites of all 2 files the same name\n"},
       .Written = {{"a.asm"}, {"b.asm"}, sctest::Recorded()}},
      {.Name = "one name for the frames of several files",
       .Files = {{"walk.png", Strip()}, {"run.png", Strip()}},
       .Args = {"-f", "asm", "-n", "hero", "--frames", "2x2", "walk.png", "run.png"},
       .ErrHas = {"png2spr: warning: --name gives the sprites of all 2 files the same name\n"},
       .Written = {{"walk.asm"}, {"run.asm"}, sctest::Recorded()}},
      {.Name = "one name for several binary files, which hold no name",
       .Files = {{"a.png", ball}, {"b.png", ball}},
       .Args = {"-n", "ball", "a.png", "b.png"},
       .ErrLacks = {"warning"},
       .Written = {{"a.spr"}, {"b.spr"}, sctest::Recorded()}},
      {.Name = "help lists every option with its default, grouped",
       .Args = {"--help"},
       .OutHas = {"Conversion:", "Output:", "Batch:", "--expand", "--dry-run", "--verbose",
                  "--jobs", "=32", "=alpha", "=spr", "Examples:"}},
      {.Name = "version, the same as the window's",
       .Args = {"--version"},
       .OutHas = {std::string("png2spr ") + sprconv::kVersion + "\n"}},
  };
}

// Each row of the table a test of its own.
class TPng2sprCase : public testing::TestWithParam<TCliCase> {};

// The body is the same for every row; what a row expects lies in its data and in its Check
// function. PNG2SPR_EXE is a macro that names the program to start, so the tests see it only from
// outside, through arguments, streams, files and the exit status.
TEST_P(TPng2sprCase, RunsAsItsCommandLineSays) {
  sctest::RunCliCase(PNG2SPR_EXE, GetParam());
}

// The last argument turns a row into the name of its test. googletest demands that these names be
// unique within the suite and made of letters, digits and underscores, so two rows must not be
// given the same Name.
INSTANTIATE_TEST_SUITE_P(Png2spr, TPng2sprCase, testing::ValuesIn(Png2sprCases()),
                         sctest::TCliCaseTestName());

// An older output of the same name is replaced by a good conversion, even
// by a shorter one, and keeps its permissions.
TEST(Png2sprTest, ReplacesAnOlderOutput) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "good.png", Fixtures().at("good.png"));
  // At 5000 bytes the old file is far longer than the sprite of 5 x 3 pixels that replaces it.
  // Writing over it in place without cutting it would leave a tail of 0xAA, which the comparison
  // of the bytes below would find.
  sctest::WriteFile(dir / "good.spr", TBytes(5000, 0xAA));
  // Read and write for the owner and read for the group, 0640 in octal. Files are commonly created
  // with other permissions than these, so finding them again afterwards means that they were
  // carried over from the old output.
  fs::permissions(dir / "good.spr",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const sctest::TProcessResult run =
      sctest::RunProcess(PNG2SPR_EXE, {"-q", "good.png"}, dir.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Calls the closure that Made() returns directly, so this test expects the same bytes as the
  // table's rows for the same fixture and default options.
  EXPECT_EQ(sctest::ReadFile(dir / "good.spr"), Made("good.spr", "good.png").MadeBytes());
  EXPECT_EQ(fs::status(dir / "good.spr").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The full list of the folder also catches a temporary file left behind by the replacement. The
  // record comes first because a dot sorts before the letters.
  EXPECT_EQ(sctest::Tree(dir.Path()),
            (std::vector<std::string>{".sprite-converter.json", "good.png", "good.spr"}));
}

// Many inputs from one folder, as a shell passes "art/*.png": what each one
// is must come out as if it were looked at on its own. Among them a folder
// whose name ends in .png, a name that is not there and two spellings of
// files already named.
TEST(Png2sprTest, ManyInputsFromOneFolder) {
  // The test sets 40 good files beside four awkward arguments. It keeps two lists as it goes, the
  // command line and the files that must exist at the end, so that the final comparison covers the
  // whole folder tree.
  sctest::TTempDir dir;
  std::vector<std::string> args = {"-q"};
  // Starts with what is there besides the images: the two folders and a record in each of them,
  // since art/more.png is a folder too and receives an output of its own.
  std::vector<std::string> expected = {"art", "art/.sprite-converter.json", "art/more.png",
                                       "art/more.png/.sprite-converter.json"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = "art/img" + std::to_string(i);
    // The red value is the loop counter, so the 40 images are all different; creating them also
    // creates the folder art.
    sctest::WriteFile(dir / (name + ".png"),
                      sctest::BuildRgbaPng(1, 1, {static_cast<std::uint8_t>(i), 2, 3, 255}));
    args.push_back(name + ".png");
    expected.push_back(name + ".png");
    expected.push_back(name + ".spr");
  }
  // Makes a folder out of the name more.png. The argument art/more.png must then be taken for a
  // folder and its b.png converted, although the name looks like that of an image.
  sctest::WriteFile(dir / "art/more.png/b.png", sctest::BuildRgbaPng(1, 1, {1, 1, 1, 1}));
  expected.insert(expected.end(), {"art/more.png/b.png", "art/more.png/b.spr"});
  // The working folder as the system names it, links resolved.
  const fs::path absolute = fs::canonical(dir.Path()) / "art";
  // In order: a folder with the name of an image, a name that does not exist, a file already named
  // but with ./ in its path, and one already named but given by its absolute path. The last two
  // must be recognised as the same files as img3.png and img7.png.
  args.insert(args.end(),
              {"art/more.png", "art/gone.png", "art/./img3.png", (absolute / "img7.png").string()});
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, args, dir.Path());
  // Three arguments fail, so the status is 1, although every other input converts.
  EXPECT_EQ(run.ExitCode, 1);
  // With -q the summary is left out, which leaves exactly the three error lines, in the order of
  // the command line. A clash message names the output in the spelling of the refused argument and
  // the earlier input in its own spelling, so art/./img3.spr stands beside art/img3.png. Nothing
  // is said about the folder more.png, since it converts.
  EXPECT_EQ(
      Lines(run.Err),
      (std::vector<std::string>{
          "png2spr: art/gone.png: cannot open: No such file or directory",
          "png2spr: art/./img3.png: art/./img3.spr is already the output of art/img3.png; "
          "not converted",
          "png2spr: " + (absolute / "img7.png").string() + ": " + (absolute / "img7.spr").string() +
              " is already the output of art/img7.png; not converted"}));
  // The names were collected by kind and not in order. The comparison is of whole vectors, so they
  // are sorted first to match the listing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sctest::Tree(dir.Path()), expected);
}

// Links that lead nowhere, among the files of a folder, are left out of its
// listing wherever the listing puts them; the other files convert.
TEST(Png2sprTest, FolderWithLinksThatLeadNowhere) {
  sctest::TTempDir dir;
  std::vector<std::string> expected = {"art", "art/.sprite-converter.json"};
  for (int i = 0; i < 8; ++i) {
    const std::string name = "art/img" + std::to_string(i);
    sctest::WriteFile(dir / (name + ".png"), sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255}));
    // A relative link target is resolved from the folder of the link, so it points to
    // art/gone0.png and so on, which do not exist. The link's own name ends in .png, so its name
    // alone would let it pass for an input.
    fs::create_symlink("gone" + std::to_string(i) + ".png", dir / (name + "-link.png"));
    // The links are listed among the expected files because they must still be there afterwards;
    // they get no .spr beside them.
    expected.insert(expected.end(), {name + ".png", name + ".spr", name + "-link.png"});
  }
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, {"art"}, dir.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Eight of eight means that the links were not even counted as inputs. Had they been taken in
  // and failed, the total would be 16 and the exit status 1.
  EXPECT_EQ(run.Err, "converted 8 of 8 files\n");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sctest::Tree(dir.Path()), expected);
}

// Twenty files, two of them broken, converted with one job and with four:
// the same exit status, the same lines in the same order, the same bytes
// (but for the records of what made them, which hold the times they were
// written).
TEST(Png2sprTest, JobsChangeNothingButSpeed) {
  // Both runs work in the same folder on the same inputs and differ only in the number of jobs and
  // in the output folder, so any other difference between them comes from running in parallel.
  sctest::TTempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "img" + std::to_string(i) + ".png";
    inputs.push_back(name);
    // The sizes grow from 3 x 2 for the first file to 136 x 59 for the last, so the work differs
    // much from file to file. With several jobs the files need not finish in the order in which
    // they were given, and yet the output must follow that order.
    sctest::TPngRecipe recipe = {.Width = static_cast<std::uint32_t>(3 + i * 7),
                                 .Height = static_cast<std::uint32_t>(2 + i * 3),
                                 .ColorType = 6};
    // Red depends on the number of the file as well as on the pixel, so two results swapped
    // between jobs would differ in their content. Every third pixel is transparent, which gives
    // the masks something to hold.
    for (std::uint32_t p = 0; p < recipe.Width * recipe.Height; ++p)
      recipe.Samples.insert(recipe.Samples.end(), {(p * 7u + static_cast<std::uint32_t>(i)) % 256,
                                                   (p / 9) % 256, 100, p % 3 == 0 ? 0u : 255u});
    TBytes png = sctest::BuildPng(recipe);
    // Two files, wide apart in the list, are cut to half their length. Their error lines have to
    // come out in the order of the inputs even when another job meets its broken file first.
    if (i == 4 || i == 13) png.resize(png.size() / 2);
    sctest::WriteFile(dir / name, png);
  }
  // The two command lines must stay alike but for -j and -o; an option added to one belongs in the
  // other as well.
  std::vector<std::string> one = {"-j", "1", "-o", "one", "-m", "16"};
  std::vector<std::string> four = {"-j", "4", "-o", "four", "-m", "16"};
  one.insert(one.end(), inputs.begin(), inputs.end());
  four.insert(four.end(), inputs.begin(), inputs.end());
  const sctest::TProcessResult a = sctest::RunProcess(PNG2SPR_EXE, one, dir.Path());
  const sctest::TProcessResult b = sctest::RunProcess(PNG2SPR_EXE, four, dir.Path());
  EXPECT_EQ(a.ExitCode, 1);
  EXPECT_EQ(b.ExitCode, 1);
  // The texts can be equal although the output folders differ, since the failures concern the
  // inputs and their lines do not name an output.
  EXPECT_EQ(b.Err, a.Err);
  EXPECT_EQ(Lines(a.Err).back(), "converted 18 of 20 files");
  const std::vector<std::string> filesOne = sctest::Tree(dir / "one");
  // The 18 sprites and the record. This is an assertion and not an expectation because front()
  // below must not be called on an empty vector.
  ASSERT_EQ(filesOne.size(), 19u);
  EXPECT_EQ(filesOne.front(), ".sprite-converter.json");
  // With equal lists of names the loop can read both files under the same name; a file missing
  // from one side is reported here already.
  EXPECT_EQ(sctest::Tree(dir / "four"), filesOne);
  for (const std::string& name : filesOne) {
    // The record sorts first and holds the times of writing, which differ between two runs, so its
    // bytes are not compared.
    if (name == filesOne.front()) continue;
    const TBytes x = sctest::ReadFile(dir / "one" / name);
    const TBytes y = sctest::ReadFile(dir / "four" / name);
    // The first difference is described in words, as two whole sprites printed as bytes would be
    // hard to read in a test report.
    EXPECT_EQ(x, y) << name << ": " << sctest::DescribeDifference(x, y);
  }
}

// --expand changes nothing for the colour types that convert anyway.
TEST(Png2sprTest, ExpandLeavesGreyAndTruecolourByteIdentical) {
  sctest::TTempDir dir;
  // In these PngSuite names the digit before the letter g, c or a is the PNG colour type: 0 for
  // grey, 2 for truecolour, 6 for truecolour with alpha. The two digits at the end are the bit
  // depth. Types 3 and 4, palette and grey with alpha, are left to rows of the first table.
  const std::vector<std::string> files = {"basn0g08.png", "basn0g16.png", "basn2c08.png",
                                          "basn2c16.png", "basn6a08.png", "basn6a16.png",
                                          "g10n2c08.png", "tbrn2c08.png"};
  // Copied into the temporary folder so that the program can be given plain names and works away
  // from the shared test images. copy_file throws if an image is missing, which ends the test with
  // a clear reason.
  for (const std::string& f : files) fs::copy_file(fs::path(SC_PNGSUITE_DIR) / f, dir / f);
  for (const char* mode : {"16", "32", "64"}) {
    std::vector<std::string> plain = {"-q", "-m", mode, "-o", "plain"};
    std::vector<std::string> expand = {"-q", "-m", mode, "--expand", "-o", "expand"};
    plain.insert(plain.end(), files.begin(), files.end());
    expand.insert(expand.end(), files.begin(), files.end());
    // Both output folders are used again for the next mode, so they still hold the sprites of the
    // mode before. If a run failed and the test went on, it could compare two stale files and find
    // them equal; hence an assertion that stops here.
    ASSERT_EQ(sctest::RunProcess(PNG2SPR_EXE, plain, dir.Path()).ExitCode, 0);
    ASSERT_EQ(sctest::RunProcess(PNG2SPR_EXE, expand, dir.Path()).ExitCode, 0);
    for (const std::string& f : files) {
      // Only the extension is exchanged, so basn0g08.png is looked for as basn0g08.spr under both
      // output folders.
      const std::string spr = fs::path(f).replace_extension(".spr").string();
      EXPECT_EQ(sctest::ReadFile(dir / "plain" / spr), sctest::ReadFile(dir / "expand" / spr))
          << f << " mode " << mode;
    }
  }
}

}  // namespace

namespace {

// An image of one pixel colour a pixel, w x h, as RGBA.
struct TPicture {
  // The defaults describe a single pixel, but Rgba starts empty, so whoever makes a picture has to
  // supply Width * Height * 4 bytes, row by row from the top.
  std::uint32_t Width = 1, Height = 1;
  TBytes Rgba{};
};

// The binary chain of the pictures' sprites in order, each with its version
// (none when versions is empty): what a joined file, an animated GIF or a
// timed sheet must be, byte for byte, with --no-share (every member whole).
// The runs that compare with it and have repeated blocks (the alpha masks of
// opaque frames) give --no-share; what sharing makes of them is tested on
// its own.
TBytes ChainOfPictures(const std::vector<TPicture>& pictures, const sprconv::TConvertOptions& o,
                       const std::vector<std::uint8_t>& versions = {}) {
  // All sprites are built before the chain refers to them. The chain's entries hold the addresses
  // of the layouts, and push_back may move the vector's elements to new memory, so taking an
  // address inside the first loop would leave it dangling.
  std::vector<sprconv::TSprite> sprites;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const sprconv::TPngImage image =
        sctest::ImageOf(pictures[k].Width, pictures[k].Height, pictures[k].Rgba);
    sprites.push_back(sprconv::BuildSprite(image, o));
    // Versions are matched to pictures by index, so a list that is not empty needs at least one
    // entry for each picture. They are the running sums of the polls: three frames of 60, 60 and
    // 120 ms have 3, 6 and 12.
    if (!versions.empty()) sprites.back().Layout.Version = versions[k];
  }
  std::vector<sprconv::TChainSprite> chain;
  // The loop variable must stay a reference. With a copy, &s.Layout would be the address of an
  // object that is gone at the end of each turn, and the writer below would read through it.
  for (const sprconv::TSprite& s : sprites)
    chain.push_back({&s.Layout, s.Pixels, s.Mask, "x", true});
  sprconv::TMemoryStream out;
  sprconv::WriteBinaryChain(out, chain);
  return out.Bytes;
}

// The strip of four 2 x 2 frames (red, green, clear, blue) drawn into a grid
// with a border of margin pixels and spacing pixels between the cells, the
// gaps in grey.
TBytes StripWithGaps(std::uint32_t margin, std::uint32_t spacing) {
  const std::uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 255}};
  // Four cells of 2 pixels with three gaps between them, and the margin on both sides. A margin
  // and spacing of 1 give 2 + 8 + 3 = 13 by 4 pixels, the size quoted in the row where the grid
  // does not fit; a spacing of 3 alone gives 17 by 2.
  const std::uint32_t w = 2 * margin + 4 * 2 + 3 * spacing, h = 2 * margin + 2;
  TBytes rgba;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The tests for x and y against the margin must come first, as the subtraction is unsigned
      // and would wrap round in the left border. The last condition keeps the right border out:
      // with a margin of 1 and no spacing, x = 9 is at offset 8, which the remainder would accept
      // as a fifth cell, and colours[4] does not exist.
      const bool inside = x >= margin && y >= margin && y < margin + 2 &&
                          (x - margin) % (2 + spacing) < 2 && x < w - margin;
      const std::uint8_t grey[4] = {128, 128, 128, 255};
      // The index is the offset from the margin divided by the width of a cell and its gap. With a
      // margin and spacing of 1, x = 4 gives 3 / 3 = 1, the green frame. The pointer to grey is
      // good only within this turn of the loop, and is used up in the next line.
      const std::uint8_t* c = inside ? colours[(x - margin) / (2 + spacing)] : grey;
      rgba.insert(rgba.end(), c, c + 4);
    }
  return sctest::BuildRgbaPng(w, h, rgba);
}

// A GIF of five frames on a 2 x 2 screen that takes every disposal method:
// red, green, blue and black in its table.
//   0: the whole screen, rows red red / red black, interlaced; kept; 10/100 s
//   1: green at 1,1; cleared afterwards; no delay (counts as 10/100 s)
//   2: blue at 0,0 and index 3 (transparent) at 1,0; kept; 30/100 s
//   3: green at 0,1; the screen restored afterwards; 20/100 s
//   4: blue at 1,1; 20/100 s
TBytes FiveFrameGif() {
  // Four colours, so that index 3 is black. Frame 0 draws with it, while frame 2 declares the same
  // index transparent; the transparent index thus has to be applied to its own frame and not to
  // the whole file.
  sctest::TGifRecipe gif{
      .Width = 2, .Height = 2, .Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}};
  // Fields left out keep the recipe's defaults, so a frame without a size is a single pixel and
  // one without an offset sits in the corner. The delays are in hundredths of a second, and
  // disposal 1 keeps the frame, 2 clears its area and 3 brings back what was there before.
  gif.Frames = {
      {.Width = 2,
       .Height = 2,
       .Indices = {0, 0, 0, 3},
       .Delay = 10,
       .Disposal = 1,
       .Interlaced = true},
      {.Left = 1, .Top = 1, .Indices = {1}, .Delay = 0, .Disposal = 2},
      {.Width = 2, .Indices = {2, 3}, .Delay = 30, .Disposal = 1, .Transparent = 3},
      {.Top = 1, .Indices = {1}, .Delay = 20, .Disposal = 3},
      {.Left = 1, .Top = 1, .Indices = {2}, .Delay = 20, .Disposal = 1},
  };
  return sctest::BuildGif(gif);
}

// The five frames as a viewer shows them.
std::vector<TPicture> FiveFramesShown() {
  const TBytes r = {255, 0, 0, 255}, g = {0, 255, 0, 255}, b = {0, 0, 255, 255}, k = {0, 0, 0, 255},
               t = {0, 0, 0, 0};
  // Frame 1 turns the last pixel green and clears it when done, so that pixel is transparent from
  // then on. Frame 2 draws blue at the top left, and its transparent index leaves the red beside
  // it standing. Frame 3 puts green at the bottom left for its own time only, so frame 4 finds red
  // there again and adds blue at the bottom right.
  return {{2, 2, sctest::Concat({r, r, r, k})},
          {2, 2, sctest::Concat({r, r, r, g})},
          {2, 2, sctest::Concat({b, r, r, t})},
          {2, 2, sctest::Concat({b, r, g, t})},
          {2, 2, sctest::Concat({b, r, r, b})}};
}

// The way back from Text(): JSON texts and files that are no images are written as strings in the
// rows, while the table's files hold bytes.
TBytes Bytes(const std::string& text) {
  return TBytes(text.begin(), text.end());
}

// These rows cover inputs as drawing programs leave them: joined files, sheets with gaps, frame
// lists, GIFs and whole folder trees. Most of the expected chains are put together from TPicture
// pixels, so the program's decoding and cutting is compared with colours written down here and not
// with its own reading of the same file.
std::vector<TCliCase> RealArtCases() {
  const TBytes ball = Ball(4, 3);
  const TBytes dot = sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255});
  const sprconv::TConvertOptions o = Options();
  const sprconv::TConvertOptions plain = NoRle(Options());
  // The three frames of the strip that are not empty, in their order in the sheet. A row that cuts
  // the strip without --keep-empty expects just these.
  const TPicture red{2, 2, FrameOf(255, 0, 0)}, green{2, 2, FrameOf(0, 255, 0)},
      blue{2, 2, FrameOf(0, 0, 255)};
  // Ball() and dot are encoded images, but ChainOfPictures() needs pixels, so both pictures are
  // held a second time in raw form.
  TPicture ballPicture{4, 3, {}};
  TPicture dotPicture{1, 1, {1, 2, 3, 255}};
  // The formula of Ball() for 4 x 3 pixels. The two have to agree byte for byte, or the joined
  // rows would compare the chain with a different image.
  for (std::uint32_t i = 0; i < 12; ++i)
    ballPicture.Rgba.insert(
        ballPicture.Rgba.end(),
        {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
         static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i % 3 ? 255 : 0)});
  // Red and green of the strip, trimmed out of frames of 4 x 4 (at 1,1 and
  // 2,2), their pivot at the middle of the bottom.
  const std::string trimmed = R"({"frames": [
      {"frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "trimmed": true, "pivot": {"x": 0.5, "y": 1},
       "spriteSourceSize": {"x": 1, "y": 1, "w": 2, "h": 2}, "sourceSize": {"w": 4, "h": 4}},
      {"frame": {"x": 2, "y": 0, "w": 2, "h": 2}, "trimmed": true, "pivot": {"x": 0.5, "y": 1},
       "spriteSourceSize": {"x": 2, "y": 2, "w": 2, "h": 2}, "sourceSize": {"w": 4, "h": 4}}]})";
  // Draws a block of 2 x 2 pixels of one colour into a transparent frame of 4 x 4. The byte offset
  // is (y * 4 + x) * 4, so the block at 1,1 starts at byte 20. left and top must not exceed 2, or
  // the copy runs into the next row or past the end.
  const auto inFour = [](std::uint32_t left, std::uint32_t top, const TBytes& colour) {
    TPicture p{4, 4, TBytes(4 * 4 * 4, 0)};
    for (std::uint32_t y = top; y < top + 2; ++y)
      for (std::uint32_t x = left; x < left + 2; ++x)
        std::copy(colour.begin(), colour.end(), p.Rgba.begin() + (y * 4 + x) * 4);
    return p;
  };
  // The places are those of spriteSourceSize in the frame list above, and the size of 4 x 4 is its
  // sourceSize. The rectangles cut from the sheet are 2 x 2 only, so the row passes when the
  // trimmed border has been put back as transparent pixels.
  const TPicture redInFour = inFour(1, 1, {255, 0, 0, 255});
  const TPicture greenInFour = inFour(2, 2, {0, 255, 0, 255});
  // The rectangles start at x = 2 and x = 6 in the strip, which are its green and its blue frame;
  // red is left out by the list. The durations of 100 and 300 ms are 5 and 15 polls, so the
  // versions expected are 5 and 20.
  const std::string json =
      R"({"frames": {"walk 0": {"frame": {"x": 2, "y": 0, "w": 2, "h": 2}, "duration": 100},
                     "walk 1": {"frame": {"x": 6, "y": 0, "w": 2, "h": 2}, "duration": 300}}})";
  // The last duration of a list repeats: 60,60,120 over six frames is 3, 3, 6, 6, 6 and 6 polls,
  // hence the versions 3, 6, 12, 18, 24 and 30. For 2000,3000 over three frames it is 100 + 150 +
  // 150 = 400 polls, and for 3000,2200 over two it is 260, both above the 255 of a cycle. The
  // GIF's delays of 10, 0, 30, 20 and 20 hundredths count as 5, 5, 15, 10 and 10 polls, which
  // gives 5, 10, 25, 35 and 45.
  return {
      // --- --join: inputs of any size chained into one file, in order.
      {.Name = "inputs of two sizes joined, byte for byte the chain of their sprites",
       .Files = {{"ball.png", ball}, {"dot.png", dot}},
       .Args = {"--join", "walk", "dot.png", "ball.png"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"walk.spr", ChainOfPictures({dotPicture, ballPicture}, o)},
                   sctest::Recorded()}},
      {.Name = "a folder joined in natural order, beside it",
       .Files = {{"art/f10.png", ball}, {"art/f2.png", dot}},
       .Args = {"--join", "seq", "-v", "art"},
       .OutHas = {"seq_0: 1x1", "seq_1: 4x3"},
       .Written = {{"art/seq.spr", ChainOfPictures({dotPicture, ballPicture}, o)},
                   sctest::Recorded("art")}},
      {.Name = "sheets cut and joined, timed by a list of durations",
       .Files = {{"walk.png", Strip()}, {"run.png", Strip()}},
       .Args = {"--join", "both", "--frames", "2x2", "--no-rle", "--animate", "60,60,120",
                "--no-share", "-o", "out", "walk.png", "run.png"},
       .Written = {{"out/both.spr",
                    ChainOfPictures({red, green, blue, red, green, blue}, plain,
                                    {3, 6, 12, 18, 24, 30})}, sctest::Recorded("out")}},
      {.Name = "a joined assembler source: one sprite of the join's name",
       .Files = {{"ball.png", ball}, {"dot.png", dot}},
       .Args = {"--join", "Hero", "-f", "asm", "dot.png", "ball.png"},
       .Written = {{"Hero.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             // The file is named Hero.asm as typed, while the labels in it are in lower case; the
             // search below depends on that difference.
             const std::string source = sctest::ReadText(dir / "Hero.asm");
             // The newline in front ties each text to the start of a line. The first one also
             // demands that the label of the whole join stands directly before that of its first
             // member, so both mark the same place. The last one fixes the order of the inputs,
             // which is that of the command line and not of the alphabet.
             for (const char* line : {"\nsp_hero\nsp_hero_0\n", "\nsp_hero_1\n",
                                      "\n* from dot.png\n* from ball.png\n"})
               EXPECT_NE(source.find(line), std::string::npos) << line;
           }},
      {.Name = "a join whose input fails writes nothing and names the input",
       .Files = {{"ball.png", ball}, {"text.png", Bytes("no PNG")}},
       .Args = {"--join", "walk", "ball.png", "text.png"},
       .Exit = 1,
       .Err = "png2spr: walk.spr: text.png: not a PNG file\nconverted 0 of 1 files\n"},
      {.Name = "a joined animation too long for a cycle is refused before any frame is built",
       .Files = {{"ball.png", ball}, {"dot.png", dot}},
       .Args = {"--join", "walk", "--animate", "3000,2200", "ball.png", "dot.png"},
       .Exit = 1,
       .ErrHas = {"an animation of 2 frames needs 260 polls, more than the 255 of a cycle"}},
      {.Name = "a join name with a folder in it",
       .Files = {{"dot.png", dot}},
       .Args = {"--join", "out/walk", "dot.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --join takes the name of the joined file, without a folder"}},

      // --- Durations for each frame.
      {.Name = "durations a frame, the last repeating",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--no-rle", "--animate", "60,60,120,1000", "--no-share",
                "walk.png"},
       .Written = {{"walk.spr", ChainOfPictures({red, green, blue}, plain, {3, 6, 12})},
                   sctest::Recorded()}},
      {.Name = "a list of durations too long for a cycle names both figures",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "2000,3000", "walk.png"},
       .Exit = 1,
       .ErrHas = {"an animation of 3 frames needs 400 polls, more than the 255 of a cycle"}},
      {.Name = "a list of durations with a gap",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "60,,120", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --animate takes the milliseconds each frame shows, from 1 to 5100, "
                  "as MS or MS,MS,..., not 60,,120"}},
      {.Name = "--animate without durations before an input that has none",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --animate without durations takes them from GIF or Aseprite inputs or "
                  "--frames-from"}},
      {.Name = "a numbered input after --animate is an input, not its durations",
       .Files = {{"2walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "2walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --animate without durations takes them from GIF or Aseprite inputs or "
                  "--frames-from"}},
      {.Name = "numbered frames after --animate, timed by their own delays",
       .Files = {{"01.gif", FiveFrameGif()}},
       .Args = {"--animate", "--no-share", "01.gif"},
       .Written = {{"01.spr", ChainOfPictures(FiveFramesShown(), o, {5, 10, 25, 35, 45})},
                   sctest::Recorded()}},
      {.Name = "a duration that is no whole number is named as --animate's",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "1.5", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --animate takes the milliseconds each frame shows, from 1 to 5100, "
                  "as MS or MS,MS,..., not 1.5"}},

      // --- Grids with a border and gaps.
      {.Name = "a margin and spacing cut the frames of the sheet without them",
       .Files = {{"walk.png", StripWithGaps(1, 1)}},
       .Args = {"--frames", "2x2", "--margin", "1", "--spacing", "1", "--no-rle", "walk.png"},
       .Written = {{"walk_0.spr", SpriteOfRgba(FrameOf(255, 0, 0), 2, 2, plain)},
                   {"walk_1.spr", SpriteOfRgba(FrameOf(0, 255, 0), 2, 2, plain)},
                   {"walk_3.spr", SpriteOfRgba(FrameOf(0, 0, 255), 2, 2, plain)},
                   sctest::Recorded()}},
      {.Name = "spacing alone, the frames chained",
       .Files = {{"walk.png", StripWithGaps(0, 3)}},
       .Args = {"--frames", "2x2", "--spacing", "3", "--no-rle", "--chain", "--no-share",
                "walk.png"},
       .Written = {{"walk.spr", ChainOfPictures({red, green, blue}, plain)}, sctest::Recorded()}},
      {.Name = "a grid that does not fill the sheet names the sizes",
       .Files = {{"walk.png", StripWithGaps(1, 1)}},
       .Args = {"--frames", "2x2", "--margin", "2", "--spacing", "1", "walk.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.png: an image of 13 x 4 pixels is not a whole number of frames "
                  "of 2 x 2 pixels with a margin of 2 and spacing of 1\n"}},
      {.Name = "a margin without frames",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--margin", "1", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --margin goes with --frames"}},
      {.Name = "a spacing that is no number",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--spacing", "-1", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --spacing must be a whole number of pixels from 0 to 65535, not -1"}},

      // --- Frame lists from JSON.
      {.Name = "a JSON frame list of named frames, timed by its durations",
       .Files = {{"walk.png", Strip()}, {"walk.json", Bytes(json)}},
       .Args = {"--frames-from", "walk.json", "--animate", "--no-rle", "--no-share", "-v",
                "walk.png"},
       .OutHas = {"walk_0: 2x2", "version 5\n", "walk_1: 2x2", "version 20\n"},
       .Written = {{"walk.spr", ChainOfPictures({green, blue}, plain, {5, 20})},
                   sctest::Recorded()}},
      {.Name = "a JSON frame list as an array, a file a frame",
       .Files = {{"walk.png", Strip()},
                 {"walk.json",
                  Bytes(R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2, "h": 2}},
                                       {"frame": {"x": 6, "y": 0, "w": 2, "h": 2}}]})")}},
       .Args = {"--frames-from", "walk.json", "--no-rle", "walk.png"},
       .Written = {{"walk_0.spr", SpriteOfRgba(FrameOf(255, 0, 0), 2, 2, plain)},
                   {"walk_1.spr", SpriteOfRgba(FrameOf(0, 0, 255), 2, 2, plain)},
                   sctest::Recorded()}},
      {.Name = "a rectangle outside the image names the frame and the file",
       .Files = {{"walk.png", Strip()},
                 {"walk.json", Bytes(R"({"frames": {"a": {"frame": {"x": 0, "y": 0, "w": 2,
                                       "h": 2}}, "b": {"frame": {"x": 7, "y": 0, "w": 2,
                                       "h": 2}}}})")}},
       .Args = {"--frames-from", "walk.json", "--chain", "walk.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.png: walk.json: frame 1 (\"b\"): the rectangle of 2 x 2 pixels "
                  "at 7,0 lies outside the image of 8 x 2 pixels\n"}},
      {.Name = "a frame without its height",
       .Files = {{"walk.png", Strip()},
                 {"walk.json", Bytes(R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 2}}]})")}},
       .Args = {"--frames-from", "walk.json", "walk.png"},
       .Exit = 1,
       .Err = "png2spr: walk.json: frame 0 has no \"h\"\n"},
      {.Name = "a frame list that is no JSON",
       .Files = {{"walk.png", Strip()}, {"walk.json", Bytes("{\"frames\": [")}},
       .Args = {"--frames-from", "walk.json", "walk.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.json: not JSON: parse error at line 1"}},
      {.Name = "trimmed frames of a frame list come back at their place in frames of one size",
       .Files = {{"walk.png", Strip()}, {"walk.json", Bytes(trimmed)}},
       .Args = {"--frames-from", "walk.json", "--chain", "--no-rle", "-x", "0", "-y", "0",
                "walk.png"},
       .Written = {{"walk.spr", ChainOfPictures({redInFour, greenInFour}, plain)},
                   sctest::Recorded()}},
      {.Name = "a frame list's pivots set the origin unless it is given",
       .Files = {{"walk.png", Strip()}, {"walk.json", Bytes(trimmed)}},
       .Args = {"--frames-from", "walk.json", "--chain", "-v", "-y", "1", "walk.png"},
       .OutHas = {"walk_0: 4x4 origin 2,1", "walk_1: 4x4 origin 2,1"},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "--frames and --frames-from",
       .Files = {{"walk.png", Strip()}, {"walk.json", Bytes(json)}},
       .Args = {"--frames", "2x2", "--frames-from", "walk.json", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --frames and --frames-from exclude each other"}},

      // --- GIF input.
      {.Name = "an animated GIF: its frames as shown, timed by its delays",
       .Files = {{"anim.gif", FiveFrameGif()}},
       .Args = {"-v", "--no-share", "anim.gif"},
       .OutHas = {"anim.gif -> anim.spr: anim_4: 2x2"},
       .Written = {{"anim.spr", ChainOfPictures(FiveFramesShown(), o, {5, 10, 25, 35, 45})},
                   sctest::Recorded()}},
      {.Name = "an animated GIF's delays overridden, its frames cut",
       .Files = {{"anim.gif", FiveFrameGif()}},
       .Args = {"--animate", "100", "--frames", "2x1", "--keep-empty", "--no-share", "anim.gif"},
       .Written = {{"anim.spr",
                    [] {
                      // Each frame's two rows, one after the other.
                      std::vector<TPicture> rows;
                      // A frame of 2 x 2 pixels has 16 bytes, 8 to a row, so y = 0 takes bytes 0
                      // to 7 and y = 1 takes 8 to 15. The five frames become ten pictures of 2 x
                      // 1, the two halves of one frame next to each other, as the program is to
                      // cut them.
                      for (const TPicture& p : FiveFramesShown())
                        for (std::size_t y = 0; y < 2; ++y)
                          rows.push_back(
                              {2, 1, TBytes(p.Rgba.begin() + std::ptrdiff_t(y) * 8,
                                            p.Rgba.begin() + std::ptrdiff_t(y + 1) * 8)});
                      std::vector<std::uint8_t> versions;
                      // The 100 ms given on the command line replace the GIF's own delays, so each
                      // of the ten pictures lasts 5 polls and the versions run evenly from 5 to
                      // 50. The counter stops at 55 and so stays well within its byte.
                      for (std::uint8_t v = 5; v <= 50; v += 5) versions.push_back(v);
                      return ChainOfPictures(rows, Options(), versions);
                    }()}, sctest::Recorded()}},
      {.Name = "a still GIF converts as its PNG does, its transparent index transparent",
       .Files = {{"still.gif",
                  sctest::BuildGif({.Width = 2,
                                    .Height = 1,
                                    .Palette = {10, 20, 30, 40, 50, 60},
                                    .Frames = {{.Width = 2, .Indices = {0, 1}, .Transparent = 1}}})}},
       .Args = {"-m", "64", "still.gif"},
       .Written = {{"still.spr",
                    sctest::LibrarySprite(sctest::BuildRgbaPng(2, 1, {10, 20, 30, 255, 0, 0, 0, 0}),
                                          Options(64), "still")}, sctest::Recorded()}},
      {.Name = "a GIF and a PNG in a folder",
       .Files = {{"art/anim.gif", FiveFrameGif()}, {"art/dot.png", dot}},
       .Args = {"art"},
       .Written = {{"art/anim.spr"}, {"art/dot.spr"}, sctest::Recorded("art")}},
      {.Name = "a damaged GIF",
       .Files = {{"bad.gif", [] {
                    TBytes gif = FiveFrameGif();
                    // The cut takes the one-byte trailer and the end of the last frame with it.
                    // The earlier frames are still whole, so the row shows that a file damaged
                    // late is refused as a whole and its good frames are not written.
                    gif.resize(gif.size() - 12);
                    return gif;
                  }()}},
       .Args = {"bad.gif"},
       .Exit = 1,
       .ErrHas = {"png2spr: bad.gif: damaged GIF"}},

      {.Name = "a GIF frame without a colour table",
       .Files = {{"bare.gif",
                  [] {
                    // giflib writes no such file: its global table of two
                    // colours (after the 13 bytes of header and screen) is
                    // taken out afterwards, and its flag cleared.
                    TBytes gif = sctest::BuildGif(
                        {.Palette = {1, 2, 3, 4, 5, 6}, .Frames = {{.Indices = {0}}}});
                    // Byte 10 holds the screen's flags, and its top bit says that a global colour
                    // table follows. The mask clears that bit and leaves the others as they are.
                    gif[10] &= 0x7F;
                    // Two colours of three bytes each are the six bytes from 13 up to, but not
                    // including, 19. Taking out any other number would shift the frame that
                    // follows, and the file would fail for another reason than the one tested.
                    gif.erase(gif.begin() + 13, gif.begin() + 19);
                    return gif;
                  }()}},
       .Args = {"bare.gif"},
       .Exit = 1,
       .Err = "png2spr: bare.gif: a GIF frame without a colour table\nconverted 0 of 1 files\n"},
      {.Name = "a GIF frame larger than its screen",
       .Files = {{"big.gif",
                  [] {
                    // giflib writes no such file: its screen is made smaller
                    // afterwards (the logical screen's width and height, at 6).
                    TBytes gif = sctest::BuildGif({.Width = 2,
                                                   .Height = 2,
                                                   .Palette = {1, 2, 3, 4, 5, 6},
                                                   .Frames = {{.Width = 2,
                                                               .Height = 2,
                                                               .Indices = {0, 1, 1, 0}}}});
                    // Width and height are two bytes each with the low byte first, at 6 and 8.
                    // Both were 2, so their high bytes are zero already and setting the low ones
                    // makes the screen 1 x 1, while the frame still says 2 x 2.
                    gif[6] = gif[8] = 1;
                    return gif;
                  }()}},
       .Args = {"big.gif"},
       .Exit = 1,
       .ErrHas = {"png2spr: big.gif: a GIF frame of 2 x 2 pixels does not fit its screen of 1 x 1 "
                  "pixels\n"}},

      // --- -r and --output-dir: the tree mirrored.
      {.Name = "a tree mirrored, equal names in different folders apart",
       .Files = {{"art/x.png", dot}, {"art/a/x.png", ball}, {"art/a/b/y.png", dot}},
       .Args = {"-r", "-o", "build", "art"},
       .Err = "converted 3 of 3 files\n",
       .Written = {{"build/x.spr", sctest::LibrarySprite(dot, o)},
                   {"build/a/x.spr", sctest::LibrarySprite(ball, o)},
                   {"build/a/b/y.spr", sctest::LibrarySprite(dot, o)},
                   sctest::Recorded("build"), sctest::Recorded("build/a"),
                   sctest::Recorded("build/a/b")}},
      {.Name = "-r without an output folder writes beside each input",
       .Files = {{"art/x.png", dot}, {"art/a/x.png", dot}},
       .Args = {"-r", "art"},
       .Written = {{"art/x.spr"}, {"art/a/x.spr"},
                   sctest::Recorded("art"), sctest::Recorded("art/a")}},
      {.Name = "without -r the folders of a folder are left alone",
       .Files = {{"art/x.png", dot}, {"art/a/x.png", dot}},
       .Args = {"-o", "build", "art"},
       .Written = {{"build/x.spr"}, sctest::Recorded("build")}},

      // --- --transparent auto.
      {.Name = "the top left pixel's colour as the key, as if it were named",
       .Files = {{"walk.png", StripWithGaps(1, 1)}},
       .Args = {"--transparent", "auto", "-o", "auto", "walk.png"},
       .Written = {{"auto/walk.spr",
                    [] {
                      sprconv::TConvertOptions keyed = Options();
                      // The top left pixel of the sheet lies in its grey border, whose three
                      // colour values are 128 or 0x80. The expected sprite is made with that
                      // colour named outright, so the row shows that auto finds the same key.
                      keyed.TransparentColour = 0x808080;
                      return sctest::LibrarySprite(StripWithGaps(1, 1), keyed, "walk");
                    }()}, sctest::Recorded("auto")}},
      {.Name = "a key that is no colour",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--transparent", "automatic", "walk.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --transparent takes a colour as RRGGBB in hexadecimal or auto, not "
                  "automatic"}},
  };
}

}  // namespace

// A fixture class of its own gives this table its own suite. It stands outside the unnamed
// namespace, so its name must not be used again for another class in the same test program.
class TRealArtCase : public testing::TestWithParam<TCliCase> {};

// Runs the rows in the same way as the first table; the two differ in their data alone.
TEST_P(TRealArtCase, RealArtLayouts) {
  sctest::RunCliCase(PNG2SPR_EXE, GetParam());
}

INSTANTIATE_TEST_SUITE_P(RealArt, TRealArtCase, testing::ValuesIn(RealArtCases()),
                         sctest::TCliCaseTestName());

// Where a folder has no record of what made its files (an older version
// made them), --update skips an input whose outputs are all newer than it,
// converts one that is newer than an output (for the files of frames: than
// any of them), and says so with -v (in a dry run, what it would skip).
TEST(Png2sprTest, UpdateSkipsWhatIsUpToDate) {
  sctest::TTempDir dir;
  // The two files have the same picture, so what the program does with each can depend only on the
  // times set below.
  for (const char* input : {"old.png", "new.png"}) sctest::WriteFile(dir / input, Ball(4, 3));
  sctest::WriteFile(dir / "walk.png", Strip());
  auto run = [&](const std::vector<std::string>& args) {
    return sctest::RunProcess(PNG2SPR_EXE, args, dir.Path());
  };
  // The first runs make the outputs that the later ones judge. If one failed there would be
  // nothing to be up to date, hence the assertions.
  ASSERT_EQ(run({"-q", "old.png", "new.png"}).ExitCode, 0);
  ASSERT_EQ(run({"-q", "--frames", "2x2", "walk.png"}).ExitCode, 0);
  // Without the record only the times of the files are left to decide by. fs::remove returns false
  // if there was no such file, so the assertion also confirms that the runs before had written
  // one.
  ASSERT_TRUE(fs::remove(dir / ".sprite-converter.json"));
  // Taken from the clock of the file system library, since its time points are what
  // last_write_time accepts.
  const auto now = fs::file_time_type::clock::now();
  // The inputs are moved an hour back and so are older than the outputs just written. Whole hours
  // make the order certain even where a file system stores times coarsely, and the test need not
  // wait between writing files.
  for (const char* input : {"old.png", "walk.png"})
    fs::last_write_time(dir / input, now - std::chrono::hours(1));
  // An hour ahead of the present, so new.png is newer than new.spr although the output was written
  // after it.
  fs::last_write_time(dir / "new.png", now + std::chrono::hours(1));
  // One frame file is put before its sheet, two hours back against one, while walk_0.spr and
  // walk_1.spr stay newer than it. A comparison with the first output or with the newest one would
  // wrongly skip the sheet.
  fs::last_write_time(dir / "walk_3.spr", now - std::chrono::hours(2));
  // Read before any run with --update, so that the check further down can tell whether old.spr was
  // written again.
  const auto oldTime = fs::last_write_time(dir / "old.spr");

  // The dry run comes before the real one and must change nothing, so both decide about the same
  // files and have to come to the same result.
  const sctest::TProcessResult dry = run({"--update", "--dry-run", "-v", "old.png", "new.png"});
  EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_NE(dry.Out.find("old.png: up to date, would be skipped\n"), std::string::npos) << dry.Out;
  EXPECT_NE(dry.Out.find("new.png -> new.spr: "), std::string::npos) << dry.Out;
  // The line with an arrow announces a conversion. It must be absent for old.png, or the file
  // would be reported both as skipped and as converted.
  EXPECT_EQ(dry.Out.find("old.png -> "), std::string::npos) << dry.Out;

  const sctest::TProcessResult real = run({"--update", "-v", "old.png", "new.png"});
  EXPECT_EQ(real.ExitCode, 0) << real.Err;
  // With --update the summary has a different form and counts the skipped files apart, neither as
  // converted nor as failed; the three figures 1, 1 and 0 add up to the two inputs.
  EXPECT_EQ(real.Err, "converted 1, 1 up to date, 0 failed of 2 files\n");
  EXPECT_NE(real.Out.find("old.png: up to date, skipped\n"), std::string::npos) << real.Out;
  EXPECT_NE(real.Out.find("new.png -> new.spr: "), std::string::npos) << real.Out;
  // An unchanged time shows that the file was not written again. Its bytes could not show that,
  // because a new conversion would have made the same ones.
  EXPECT_EQ(fs::last_write_time(dir / "old.spr"), oldTime);

  // One stale frame file: the sheet is converted again; then it is not.
  const sctest::TProcessResult frames = run({"--update", "-v", "--frames", "2x2", "walk.png"});
  // The line names the stale frame file as an output, so the sheet was converted and not skipped
  // for the sake of its two newer files.
  EXPECT_NE(frames.Out.find("walk.png -> walk_3.spr: "), std::string::npos) << frames.Out;
  const sctest::TProcessResult again = run({"--update", "-v", "--frames", "2x2", "walk.png"});
  // Compares the whole of standard output: a skipped sheet is reported in one line for the input,
  // not in one for each of its frame files.
  EXPECT_EQ(again.Out, "walk.png: up to date, skipped\n");
}
