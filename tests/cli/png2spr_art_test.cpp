// png2spr on art as artists' tools and shells hand it over: joins of numbered
// files, --transparent auto on art that is transparent already, sheets read
// by columns and in part, soft alpha under a bitmask, GIFs held to the pixel
// limit and the frame limit, inputs that change while a join reads them, and
// labels that two file names share. Sprite bytes are worked out by hand from
// the format: mode 32 items are R5 << 11 | G6 << 5 | B5 stored low byte
// first, pattern rows padded to 4 bytes, an alpha mask one byte a pixel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ase_writer.h"
#include "cli_cases.h"
#include "files.h"
#include "gif_builder.h"
#include "png_builder.h"
#include "process.h"
#include "sprite_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;
using sctest::TCliCase;

// Mode 32 items of the colours the tests draw with.
const TBytes kRed = {0x00, 0xF8}, kGreen = {0xE0, 0x07}, kBlue = {0x1F, 0x00},
             kWhite = {0xFF, 0xFF}, kBlack = {0x00, 0x00};
// The same packing with two channels full: yellow is R5 31, G6 63, B5 0, which makes 0xFFE0 and is
// stored E0 FF; cyan is 0x07FF, stored FF 07.
const TBytes kYellow = {0xE0, 0xFF}, kCyan = {0xFF, 0x07};
// The same colours as PNG input, four bytes a pixel in the order red, green, blue, alpha.
// kClearRgba has the colour bytes of black, so only its alpha tells it from a black pixel.
const TBytes kRedRgba = {255, 0, 0, 255}, kGreenRgba = {0, 255, 0, 255},
             kBlueRgba = {0, 0, 255, 255}, kWhiteRgba = {255, 255, 255, 255},
             kYellowRgba = {255, 255, 0, 255}, kCyanRgba = {0, 255, 255, 255},
             kClearRgba = {0, 0, 0, 0};

// A mode 32 sprite with an alpha mask and unpacked blocks: items holds
// width x height items of two bytes, alphas one byte a pixel; version is the
// header's byte 2 (an animation's), next the next-sprite pointer (0 for the
// last of a chain).
TBytes Mode32Sprite(std::uint16_t width, std::uint16_t height, const TBytes& items,
                    const TBytes& alphas, std::uint8_t version = 0, std::uint32_t next = 0) {
  // Fields not set below keep the defaults of TSpriteParts.
  sctest::TSpriteParts parts;
  parts.FormatWord = 0x0220;
  // The version fills the high byte and 0x20 the low one, so version 5 gives 0x0520. The shift and
  // the OR are done in int, hence the cast back to 16 bits.
  parts.Control = static_cast<std::uint16_t>(version << 8 | 0x20);
  parts.Width = width;
  parts.Height = height;
  // Rounds the two bytes an item up to whole groups of four: width 1 has 2 bytes and takes 4,
  // width 2 has 4 and stays at 4, width 3 has 6 and takes 8.
  const std::size_t rowBytes = (width * 2u + 3u) / 4u * 4u;
  // Rows padded with zeros to a multiple of 4 bytes.
  parts.Pixels.assign(rowBytes * height, 0);
  // The source is packed and the target padded, so each row starts at its own multiple: at width
  // 1, row 2 is read from byte 4 and written to byte 8. items must hold width x height x 2 bytes,
  // or the copy reads past its end.
  for (std::size_t y = 0; y < height; ++y)
    std::copy_n(items.begin() + static_cast<std::ptrdiff_t>(y * width * 2u), width * 2u,
                parts.Pixels.begin() + static_cast<std::ptrdiff_t>(y * rowBytes));
  // Unlike the pixel rows, the alpha mask gets no row padding: its bytes go in as given, one for
  // each pixel.
  parts.Mask = alphas;
  // Set only for a sprite that has a follower; with 0 the field keeps the default of TSpriteParts.
  // Chain does not use this argument but patches the finished bytes, as it knows the lengths only
  // then.
  if (next != 0) parts.NextPointer = next;
  return sctest::BuildSpriteFile(parts);
}

// The members one after the other, as a chain: each but the last padded to
// an even length, its next-sprite pointer (at 20, relative to itself)
// leading to the one after it.
TBytes Chain(const std::vector<TBytes>& members) {
  // An empty list gives no bytes, and a single member comes back unchanged, neither padded nor
  // patched.
  TBytes chain;
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Works on a copy, since the padding and the pointer belong to the chain and not to the
    // caller's sprite.
    TBytes member = members[k];
    // Written as k + 1 < size rather than k < size - 1, so that nothing is ever subtracted from an
    // unsigned size. The last member keeps the pointer it was built with.
    if (k + 1 < members.size()) {
      // The padding has to come before the pointer is worked out, because the pointer is taken
      // from the padded length.
      if (member.size() % 2 != 0) member.push_back(0);
      // The distance counts from the pointer field itself: in a member of 44 bytes the field at 20
      // gets 24, and 20 + 24 = 44 is where the next member starts.
      sctest::PutLong(member, 20, static_cast<std::uint32_t>(member.size() - 20));
    }
    chain.insert(chain.end(), member.begin(), member.end());
  }
  return chain;
}

// A 1 x 1 sprite of an opaque colour (its mode 32 item), with a version.
TBytes Dot(const TBytes& item, std::uint8_t version = 0) {
  // The one item is padded to a row of 4 bytes, and the mask is the single byte FF. Two Dots of
  // different colours therefore still have equal masks.
  return Mode32Sprite(1, 1, item, {0xFF}, version);
}

// Takes exactly one pixel of four bytes, such as kRedRgba.
TBytes Png1x1(const TBytes& rgba) {
  return sctest::BuildRgbaPng(1, 1, rgba);
}

// The pixels side by side, rows top to bottom.
TBytes Pixels(std::initializer_list<TBytes> pixels) {
  // Serves both mode 32 items of two bytes and RGBA pixels of four. The lengths are not checked
  // here, so one call must keep to one kind and list as many pixels as its image has.
  return sctest::Concat(pixels);
}

// The chains of these cases are written out member by member, each with
// blocks of its own: members that could point at an earlier one's equal
// blocks do not (sharing has its own tests).
std::vector<TCliCase> Unshared(std::vector<TCliCase> cases) {
  // Goes in front of the other arguments, where it cannot come between an option and its value,
  // such as --join and the name after it.
  for (TCliCase& c : cases) c.Args.insert(c.Args.begin(), "--no-share");
  return cases;
}

// png2spr keeps a record of what made the files in each folder it writes
// into (for --update): every case that writes files expects it beside them.
std::vector<TCliCase> Recorded(std::vector<TCliCase> cases) {
  for (TCliCase& c : cases) {
    // A set, so that a folder with several expected files, such as idle_2.spr to idle_4.spr, gets
    // one record and not three.
    std::set<std::string> folders;
    for (const sctest::TWritten& w : c.Written) {
      // Cuts off the file name: art/run.spr gives the folder art, while run.spr has no slash and
      // gives the empty string, which stands for the folder the case runs in.
      const std::size_t slash = w.Path.rfind('/');
      folders.insert(slash == std::string::npos ? std::string() : w.Path.substr(0, slash));
    }
    // The records are added after the loop over Written has ended, as growing the vector inside
    // that loop would invalidate its iterators. A case that expects no files has no folders and so
    // gets no record. The sctest:: prefix is needed to reach the helper for one folder, as the
    // plain name is this function.
    for (const std::string& folder : folders) c.Written.push_back(sctest::Recorded(folder));
  }
  return cases;
}

// Each input is one pixel of its own colour, so the order of the colours in the joined chain shows
// the order in which the inputs were read.
std::vector<TCliCase> JoinOrderCases() {
  // Red stands for run-1, green for run-2 and blue for run-10. Natural order is thus red, green,
  // blue, and a shell's order by characters is red, blue, green.
  const TBytes one = Png1x1(kRedRgba), two = Png1x1(kGreenRgba), ten = Png1x1(kBlueRgba);
  const std::map<std::string, TBytes> files = {
      {"run-1.png", one}, {"run-2.png", two}, {"run-10.png", ten}};
  // Names one pair only, although several inputs may be out of place. The case of twelve files
  // reuses the same text: there run-10 and run-11 both come before run-2, and only the first of
  // them is named.
  const std::string warning =
      "png2spr: warning: run-10.png comes before run-2.png: inputs are joined in the order "
      "given; --natural-order sorts them\n";
  // The warning depends on the order looking like a shell's sorting. 1, 10, 2 is sorted by
  // characters and warns; 10, 2, 1 is not natural order either, yet sorted by nothing a shell
  // does, and stays silent. A folder is sorted by the tool itself, so there is nothing to warn
  // about.
  return {
      {.Name = "a shell's order of numbered files is warned about once, and kept",
       .Files = files,
       .Args = {"--join", "run", "run-1.png", "run-10.png", "run-2.png"},
       .Err = warning + "converted 1 of 1 files\n",
       .Written = {{"run.spr", Chain({Dot(kRed), Dot(kBlue), Dot(kGreen)})}}},
      {.Name = "--natural-order sorts the inputs of a join",
       .Files = files,
       .Args = {"--join", "run", "--natural-order", "run-1.png", "run-10.png", "run-2.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"run.spr", Chain({Dot(kRed), Dot(kGreen), Dot(kBlue)})}}},
      {.Name = "an order of the user's own, going down, is no shell's: no warning",
       .Files = files,
       .Args = {"--join", "run", "run-10.png", "run-2.png", "run-1.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"run.spr", Chain({Dot(kBlue), Dot(kGreen), Dot(kRed)})}}},
      {.Name = "a folder joined keeps its natural order, without a warning",
       .Files = {{"art/run-1.png", one}, {"art/run-2.png", two}, {"art/run-10.png", ten}},
       .Args = {"--join", "run", "art"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"art/run.spr", Chain({Dot(kRed), Dot(kGreen), Dot(kBlue)})}}},
      {.Name =
           "of a shell's run-0 to run-11, the first input too early and the one it should follow",
       .Files =
           [] {
             // Each picture has its own number as its red value, so no two of the twelve input
             // files are equal.
             std::map<std::string, TBytes> twelve;
             for (int k = 0; k < 12; ++k)
               twelve["run-" + std::to_string(k) + ".png"] =
                   Png1x1({static_cast<std::uint8_t>(k), 0, 0, 255});
             return twelve;
           }(),
       .Args = {"--join", "run", "run-0.png", "run-1.png", "run-10.png", "run-11.png", "run-2.png",
                "run-3.png", "run-4.png", "run-5.png", "run-6.png", "run-7.png", "run-8.png",
                "run-9.png"},
       .Err = warning + "converted 1 of 1 files\n",
       .Written = {{"run.spr"}}},
      {.Name = "--quiet keeps the warning back",
       .Files = files,
       .Args = {"-q", "--join", "run", "run-1.png", "run-10.png", "run-2.png"},
       .Err = "",
       .Written = {{"run.spr"}}},
  };
}

// Unshared changes only Args and Recorded only Written, so the two can wrap the cases in either
// order.
TEST(Png2sprArt, JoinOrder) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(Unshared(JoinOrderCases())));
}

// Covers the rule that auto takes its key colour from the top left pixel only where that pixel is
// opaque, for a still PNG, a still GIF and each image of an animation.
std::vector<TCliCase> TransparentAutoCases() {
  // A clear top left pixel and a black outline pixel: the outline stays.
  const TBytes outlined = Mode32Sprite(2, 1, Pixels({kBlack, kBlack}), {0x00, 0xFF});
  // Both pixels have the colour bytes 0, 0, 0 and differ in alpha alone. Taking black as the key
  // from the clear corner would wipe out the outline too, and the expected mask 00 FF would become
  // 00 00.
  const TBytes clearThenBlack = sctest::BuildRgbaPng(2, 1, Pixels({kClearRgba, {0, 0, 0, 255}}));
  // A GIF of a 2 x 1 screen whose one frame covers only its right pixel,
  // black.
  const TBytes gif = sctest::BuildGif({.Width = 2,
                                       .Height = 1,
                                       .Palette = {0, 0, 0, 255, 255, 255},
                                       .Frames = {{.Left = 1, .Indices = {0}}}});
  // Starts at the colon after the file name, so that the PNG and the GIF case can each put their
  // own name before it.
  const std::string unkeyed =
      ": warning: --transparent auto keys no colour out: the top left pixel is not opaque "
      "(alpha 0)\n";
  // Two frames: the first leaves the top left pixel clear, the second draws
  // it white, which then is keyed out with the other white pixel.
  const TBytes twoFrames =
      sctest::BuildGif({.Width = 2,
                        .Height = 1,
                        .Palette = {0, 0, 0, 255, 255, 255},
                        .Frames = {{.Left = 1, .Indices = {1}, .Delay = 10, .Disposal = 1},
                                   {.Indices = {1}, .Delay = 10, .Disposal = 1}}});
  // In the animation, the first image is clear then white, and its corner keys nothing. Its
  // disposal 1 leaves that white pixel standing, so the second image is white twice and keying
  // white clears both: mask 00 00. A GIF delay of 10 is 100 ms, and the expected versions 5 and 10
  // are running totals in steps of 20 ms. Cleared pixels are stored as item 0. --no-rle keeps the
  // blocks unpacked, as Mode32Sprite builds them.
  return {
      {.Name = "a clear top left pixel keys nothing: the black outline stays",
       .Files = {{"hero.png", clearThenBlack}},
       .Args = {"--transparent", "auto", "--no-rle", "hero.png"},
       .Err = "png2spr: hero.png" + unkeyed + "converted 1 of 1 files\n",
       .Written = {{"hero.spr", outlined}}},
      {.Name = "a still GIF whose frame leaves the top left pixel clear keys nothing",
       .Files = {{"hero.gif", gif}},
       .Args = {"--transparent", "auto", "--no-rle", "hero.gif"},
       .Err = "png2spr: hero.gif" + unkeyed + "converted 1 of 1 files\n",
       .Written = {{"hero.spr", outlined}}},
      {.Name = "of an animation, the images keyed and not, said once",
       .Files = {{"blink.gif", twoFrames}},
       .Args = {"--transparent", "auto", "--no-rle", "blink.gif"},
       .Err = "png2spr: blink.gif: warning: --transparent auto keys no colour out of 1 of the 2 "
              "images, whose top left pixel is not opaque (the first: image 0, alpha 0)\n"
              "converted 1 of 1 files\n",
       .Written = {{"blink.spr",
                    Chain({Mode32Sprite(2, 1, Pixels({kBlack, kWhite}), {0x00, 0xFF}, 5),
                           Mode32Sprite(2, 1, Pixels({kBlack, kBlack}), {0x00, 0x00}, 10)})}}},
      {.Name = "an opaque top left pixel is keyed as before",
       .Files = {{"old.png", sctest::BuildRgbaPng(2, 1, Pixels({kWhiteRgba, kRedRgba}))}},
       .Args = {"--transparent", "auto", "--no-rle", "old.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"old.spr", Mode32Sprite(2, 1, Pixels({kBlack, kRed}), {0x00, 0xFF})}}},
  };
}

// Runs without Unshared: the one chain among these cases has two members whose pixel blocks differ
// and whose masks differ, so there are no equal blocks to share.
TEST(Png2sprArt, TransparentAutoOnlyOnAnOpaqueCorner) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(TransparentAutoCases()));
}

// A sheet of two columns and three rows of 1 x 1 frames:
//   red     green
//   blue    white
//   yellow  cyan
// Read by columns: red, blue, yellow, green, white, cyan (places 0 to 5).
TBytes TwoColumns() {
  // The builder takes rows from the top, two pixels each. White at x 1, y 1 therefore has place 1
  // * 2 + 1 = 3 when read by rows, but 1 * 3 + 1 = 4 when read by columns.
  return sctest::BuildRgbaPng(
      2, 3, Pixels({kRedRgba, kGreenRgba, kBlueRgba, kWhiteRgba, kYellowRgba, kCyanRgba}));
}

// Every cell has its own colour, so a wrong reading order or a range off by one shows up as a
// wrong colour or a wrong file name.
std::vector<TCliCase> SheetOrderCases() {
  // Picks the cells red, white and cyan, in that order. Place 1 of the list is therefore white,
  // though place 1 of the sheet is green by rows and blue by columns.
  const std::string list = R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
      {"frame": {"x": 1, "y": 1, "w": 1, "h": 1}}, {"frame": {"x": 1, "y": 2, "w": 1, "h": 1}}]})";
  // A range is inclusive at both ends and keeps the places of the whole sheet: 2-4 by columns is
  // yellow, green, white, written as idle_2 to idle_4. Timing, though, starts at the first frame
  // kept: with --animate 40 the versions are 2, 4, 6, where counting the dropped frame 0 would
  // give 4, 6, 8. Mistakes visible in the arguments alone exit with 2, and those that need the
  // image or the list exit with 1.
  return {
      {.Name = "--columns reads a sheet top to bottom, then left to right",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--columns", "--chain", "idle.png"},
       .Written = {{"idle.spr", Chain({Dot(kRed), Dot(kBlue), Dot(kYellow), Dot(kGreen),
                                       Dot(kWhite), Dot(kCyan)})}}},
      {.Name = "rows by default, as before",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--chain", "idle.png"},
       .Written = {{"idle.spr", Chain({Dot(kRed), Dot(kGreen), Dot(kBlue), Dot(kWhite),
                                       Dot(kYellow), Dot(kCyan)})}}},
      {.Name = "--frame-range keeps frames of the sheet's order, named by their places",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--columns", "--frame-range", "2-4", "idle.png"},
       .Written = {{"idle_2.spr", Dot(kYellow)},
                   {"idle_3.spr", Dot(kGreen)},
                   {"idle_4.spr", Dot(kWhite)}}},
      {.Name = "a range animated: only its frames timed, named by their places",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--columns", "--frame-range", "1-3", "--animate", "40", "-v",
                "idle.png"},
       .OutHas = {"idle_1: 1x1", "idle_3: 1x1"},
       .OutLacks = {"idle_0:", "idle_4:"},
       .Written = {{"idle.spr", Chain({Dot(kBlue, 2), Dot(kYellow, 4), Dot(kGreen, 6)})}}},
      {.Name = "one frame of a frame list",
       .Files = {{"idle.png", TwoColumns()}, {"idle.json", TBytes(list.begin(), list.end())}},
       .Args = {"--frames-from", "idle.json", "--frame-range", "1", "idle.png"},
       .Written = {{"idle_1.spr", Dot(kWhite)}}},
      {.Name = "a range past the last frame of a sheet",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--frame-range", "4-9", "idle.png"},
       .Exit = 1,
       .Err = "png2spr: idle.png: --frame-range 4-9 goes past the last frame: an image of 2 x 3 "
              "pixels cut into 1 x 1 has 6 frames (places 0 to 5)\nconverted 0 of 1 files\n"},
      {.Name = "a range past the last frame of a list",
       .Files = {{"idle.png", TwoColumns()}, {"idle.json", TBytes(list.begin(), list.end())}},
       .Args = {"--frames-from", "idle.json", "--frame-range", "2-3", "idle.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: idle.png: --frame-range 2-3 goes past the last frame: idle.json has 3 "
                  "frames (places 0 to 2)\n"}},
      {.Name = "a range whose frames are all empty",
       .Files = {{"idle.png", sctest::BuildRgbaPng(2, 1, Pixels({kRedRgba, kClearRgba}))}},
       .Args = {"--frames", "1x1", "--frame-range", "1-1", "idle.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: idle.png: every one of the frames 1 to 1 is fully transparent\n"}},
      {.Name = "a range the wrong way round",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frames", "1x1", "--frame-range", "4-2", "idle.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --frame-range takes the places of the first and last frame kept as "
                  "A-B (0-7; A at most B), or A for one, not 4-2\n"}},
      {.Name = "--columns without frames",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--columns", "idle.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --columns goes with --frames\n"}},
      {.Name = "--frame-range without frames",
       .Files = {{"idle.png", TwoColumns()}},
       .Args = {"--frame-range", "1-2", "idle.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --frame-range goes with --frames or --frames-from\n"}},
  };
}

// The chains here are made of Dots, which all have the same mask byte. Without --no-share the
// members could point at one common mask, and the bytes Chain builds would not match.
TEST(Png2sprArt, SheetsInEitherOrderAndPart) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(Unshared(SheetOrderCases())));
}

// The warning is about pixels with alpha 1 to 254 that a bitmask or no mask at all would show as
// opaque. It depends on their share among the pixels that show, and on no threshold having been
// given.
std::vector<TCliCase> SoftAlphaCases() {
  // Opaque red beside black at half alpha: a drop shadow's pixel.
  const TBytes shadowed = sctest::BuildRgbaPng(2, 1, Pixels({kRedRgba, {0, 0, 0, 128}}));
  // Two items of two bytes already fill a row of 4, so no padding is needed. The mask takes two
  // bytes a pixel here: FF FF 00 00 shows the left pixel and hides the right one. Format, control
  // word and height stay at the defaults of TSpriteParts.
  const auto bitmask = [](const TBytes& items, const TBytes& mask) {
    sctest::TSpriteParts parts;
    parts.Width = 2;
    parts.Pixels = items;
    parts.Mask = mask;
    return sctest::BuildSpriteFile(parts);
  };
  // Starts at the percent sign, so that each case puts its own number before it: 50 for one pixel
  // of two, 5 for one of nineteen.
  const std::string hint =
      "% of the pixels that show are partly transparent (alpha 1 to 254), and a bitmask shows "
      "them fully opaque: --mask alpha keeps their alpha, --alpha-threshold 128 leaves out those "
      "below half\n";
  // Of 20 pixels that show, one partly transparent (5 %), and of 19 (5.3 %).
  const auto oneSoftOf = [](std::uint32_t shown) {
    // Builds one row of shown pixels, all opaque but the last, which has alpha 200. shown must be
    // at least 1, because the soft pixel is added in any case.
    TBytes rgba;
    // Adds shown - 1 opaque pixels; x + 1 < shown says so without a subtraction that would wrap
    // round at 0.
    for (std::uint32_t x = 0; x + 1 < shown; ++x) rgba.insert(rgba.end(), {9, 9, 9, 255});
    rgba.insert(rgba.end(), {9, 9, 9, 200});
    return sctest::BuildRgbaPng(shown, 1, rgba);
  };
  // The threshold case uses 129 and not the 128 of the hint, since the shadow's alpha is exactly
  // 128 and only values below the threshold are left out. Cut into 1x1 frames, the sheet has one
  // frame without soft pixels and one with nothing else; counted together they make 50 % and one
  // warning. One of 20 is exactly 5 % and stays silent, one of 19 is 5.26 % and warns though it
  // prints as 5, so the share is compared before it is rounded. TBytes(4, 0xFF) needs its
  // parentheses: braces would make the two bytes 04 FF.
  return {
      {.Name = "a drop shadow under a bitmask: the share and the two ways out, once",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"-k", "bitmask", "shadow.png"},
       .Err = "png2spr: shadow.png: warning: 50 " + hint + "converted 1 of 1 files\n",
       .Written = {{"shadow.spr", bitmask(Pixels({kRed, kBlack}), TBytes(4, 0xFF))}}},
      {.Name = "no mask alike",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"-k", "solid", "shadow.png"},
       .ErrHas = {"png2spr: shadow.png: warning: 50 % of the pixels that show are partly "
                  "transparent (alpha 1 to 254), and a sprite without a mask shows them fully "
                  "opaque: --mask alpha keeps their alpha, --alpha-threshold 128 leaves out those "
                  "below half\n"},
       .Written = {{"shadow.spr"}}},
      {.Name = "a threshold given, even the default, needs no hint",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"-k", "bitmask", "--alpha-threshold", "1", "shadow.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"shadow.spr", bitmask(Pixels({kRed, kBlack}), TBytes(4, 0xFF))}}},
      {.Name = "the way out by the threshold",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"-k", "bitmask", "--alpha-threshold", "129", "shadow.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"shadow.spr", bitmask(Pixels({kRed, kBlack}), {0xFF, 0xFF, 0x00, 0x00})}}},
      {.Name = "the alpha mask keeps every alpha: no hint",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"shadow.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"shadow.spr"}}},
      {.Name = "the frames of a sheet counted together, said once",
       .Files = {{"shadow.png", shadowed}},
       .Args = {"-k", "bitmask", "--frames", "1x1", "shadow.png"},
       .Err = "png2spr: shadow.png: warning: 50 " + hint + "converted 1 of 1 files\n",
       .Written = {{"shadow_0.spr"}, {"shadow_1.spr"}}},
      {.Name = "a few percent are no matter",
       .Files = {{"few.png", oneSoftOf(20)}},
       .Args = {"-k", "bitmask", "few.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"few.spr"}}},
      {.Name = "more than a few are",
       .Files = {{"more.png", oneSoftOf(19)}},
       .Args = {"-k", "bitmask", "more.png"},
       .Err = "png2spr: more.png: warning: 5 " + hint + "converted 1 of 1 files\n",
       .Written = {{"more.spr"}}},
  };
}

// Needs no --no-share, as each sprite here goes into a file of its own.
TEST(Png2sprArt, SoftAlphaUnderABitmask) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(SoftAlphaCases()));
}

// Limits apply to all frames of a file together, and blank frames are dropped when cutting into
// frames is asked for; the cases check both from just inside and just outside.
std::vector<TCliCase> GifProportionCases() {
  // Three frames of the whole 4 x 4 screen: 48 pixels of sprites.
  const TBytes threeFrames = sctest::BuildGif(
      {.Width = 4,
       .Height = 4,
       .Palette = {255, 0, 0, 0, 255, 0},
       .Frames = {{.Width = 4, .Height = 4, .Indices = TBytes(16, 0), .Delay = 10},
                  {.Width = 4, .Height = 4, .Indices = TBytes(16, 1), .Delay = 10},
                  {.Width = 4, .Height = 4, .Indices = TBytes(16, 0), .Delay = 20}}});
  // Two frames without any colour table, which only decoding them finds
  // (giflib writes no such file: the global table of two colours, after
  // the 13 bytes of header and screen, is taken out afterwards).
  TBytes bare = sctest::BuildGif({.Palette = {1, 2, 3, 4, 5, 6},
                                  .Frames = {{.Indices = {0}, .Delay = 10, .Disposal = 1},
                                             {.Indices = {1}, .Delay = 10, .Disposal = 1}}});
  // Byte 10 follows the 6 bytes of signature and the 4 of width and height. Its top bit says that
  // a global colour table follows, and clearing it alone would leave the table's bytes to be read
  // as blocks.
  bare[10] &= 0x7F;
  // Two colours of three bytes are the 6 bytes 13 to 18; the end of the range, 19, is not erased.
  // With the flag cleared above, the blocks now follow the screen descriptor directly.
  bare.erase(bare.begin() + 13, bare.begin() + 19);
  // A 2 x 1 screen: red at its left, cleared afterwards; then a frame of
  // its transparent index alone, which leaves the screen blank.
  const TBytes blankSecond = sctest::BuildGif(
      {.Width = 2,
       .Height = 1,
       .Palette = {255, 0, 0, 0, 0, 0},
       .Frames = {{.Indices = {0}, .Delay = 10, .Disposal = 2},
                  {.Indices = {1}, .Delay = 10, .Disposal = 1, .Transparent = 1}}});
  // Both frames draw only index 1, which is their transparent index, so no pixel of the screen is
  // ever set.
  const TBytes allBlank = sctest::BuildGif(
      {.Width = 2,
       .Height = 1,
       .Palette = {255, 0, 0, 0, 0, 0},
       .Frames = {{.Indices = {1}, .Delay = 10, .Disposal = 1, .Transparent = 1},
                  {.Indices = {1}, .Delay = 10, .Disposal = 1, .Transparent = 1}}});
  // What is left of blankSecond once its blank frame is dropped: one sprite without a follower.
  // Version 5 comes from the first frame's delay of 10, that is 100 ms in steps of 20 ms.
  const TBytes redLeft = Mode32Sprite(2, 1, Pixels({kRed, kBlack}), {0xFF, 0x00}, 5);
  // The limit of 40 lies above the 16 pixels of one frame and below the 48 of all three, so only
  // the sum can break it; 48 itself is still allowed. In the join, one PNG and two GIF frames make
  // 3 against a limit of 2. That the error is about this count, and not about the absent colour
  // table, shows that no frame was decoded first.
  return {
      {.Name = "the frames of a GIF count against the pixel limit together",
       .Files = {{"big.gif", threeFrames}},
       .Args = {"--max-pixels", "40", "big.gif"},
       .Exit = 1,
       .Err = "png2spr: big.gif: its 3 frames have 48 pixels together, more than the limit of 40 "
              "pixels; --max-pixels N raises the limit\nconverted 0 of 1 files\n"},
      {.Name = "within the limit they convert",
       .Files = {{"big.gif", threeFrames}},
       .Args = {"--max-pixels", "48", "big.gif"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"big.spr"}}},
      {.Name = "a join's GIF over --max-frames is refused before a frame is decoded",
       .Files = {{"dot.png", Png1x1(kRedRgba)}, {"bare.gif", bare}},
       .Args = {"--join", "x", "--max-frames", "2", "dot.png", "bare.gif"},
       .Exit = 1,
       .Err = "png2spr: x.spr: bare.gif: the joined file has 3 frames, more than the limit of 2 "
              "frames; --max-frames N raises the limit\nconverted 0 of 1 files\n"},
      {.Name = "a blank frame of a GIF cut into frames is left out like a blank cell",
       .Files = {{"blink.gif", blankSecond}},
       .Args = {"--frames", "2x1", "--no-rle", "blink.gif"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"blink.spr", redLeft}}},
      {.Name = "a blank input of a join cut into frames alike",
       .Files = {{"a.png", sctest::BuildRgbaPng(2, 1, Pixels({kClearRgba, kClearRgba}))},
                 {"b.png", sctest::BuildRgbaPng(2, 1, Pixels({kRedRgba, kClearRgba}))}},
       .Args = {"--join", "x", "--frames", "2x1", "--no-rle", "a.png", "b.png"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"x.spr", Mode32Sprite(2, 1, Pixels({kRed, kBlack}), {0xFF, 0x00})}}},
      {.Name = "only when nothing is left does it fail, and writes nothing",
       .Files = {{"none.gif", allBlank}, {"none.spr", {1, 2, 3}}},
       .Args = {"--frames", "2x1", "none.gif"},
       .Exit = 1,
       .Err = "png2spr: none.gif: every one of the 2 frames is fully transparent\n"
              "converted 0 of 1 files\n",
       // The older output stays as it was (the folder's record notes the
       // failure).
       .Written = {{"none.spr", TBytes{1, 2, 3}}}},
  };
}

// Runs without Unshared: wherever these cases spell out the bytes of a converted file, it holds a
// single sprite, which has no earlier member to share with.
TEST(Png2sprArt, GifsInProportion) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(GifProportionCases()));
}

// Aseprite files of several frames follow the same rules as GIFs.
std::vector<TCliCase> AseProportionCases() {
  // Builds a file with one layer of default settings, which the cels of every frame are drawn on.
  // frames is taken by value, so it can be moved into the recipe.
  const auto ase = [](std::uint16_t width, std::uint16_t height,
                      std::vector<sctest::TAseFrameRecipe> frames) {
    return sctest::BuildAse(
        {.Width = width, .Height = height, .Layers = {{}}, .Frames = std::move(frames)});
  };
  // Makes a cel of one flat colour by repeating the four bytes of rgba width x height times; the
  // position stays at the recipe's default.
  const auto cel = [](std::uint16_t width, std::uint16_t height, const TBytes& rgba) {
    TBytes pixels;
    for (int k = 0; k < width * height; ++k) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return sctest::TAseCelRecipe{.Width = width, .Height = height, .Pixels = pixels};
  };
  // Three frames of 16 pixels, 48 in all, to match the GIF cases, so the same limits of 40 and 48
  // fall on either side of the sum.
  const TBytes threeFrames = ase(4, 4,
                                 {{.Cels = {cel(4, 4, kRedRgba)}},
                                  {.Cels = {cel(4, 4, kGreenRgba)}},
                                  {.Cels = {cel(4, 4, kRedRgba)}}});
  // Red at the left of a 2 x 1 canvas, then a frame of no cel: blank.
  const TBytes blankSecond = ase(2, 1, {{.Cels = {cel(1, 1, kRedRgba)}}, {}});
  // An empty frame recipe has no cel, so both frames are blank without any transparent pixel being
  // stored.
  const TBytes allBlank = ase(2, 1, {{}, {}});
  // In the join, one PNG and three frames make 4 against a limit of 3. The frame recipes give no
  // duration, so the expected version 5 of the blink case rests on the builder's default; a change
  // of that default has to be followed here.
  return {
      {.Name = "the frames of an Aseprite file count against the pixel limit together",
       .Files = {{"big.aseprite", threeFrames}},
       .Args = {"--max-pixels", "40", "big.aseprite"},
       .Exit = 1,
       .Err = "png2spr: big.aseprite: its 3 frames have 48 pixels together, more than the limit "
              "of 40 pixels; --max-pixels N raises the limit\nconverted 0 of 1 files\n"},
      {.Name = "within the limit they convert",
       .Files = {{"big.aseprite", threeFrames}},
       .Args = {"--max-pixels", "48", "big.aseprite"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"big.spr"}}},
      {.Name = "a join's Aseprite file over --max-frames is refused in the first pass",
       .Files = {{"dot.png", Png1x1(kRedRgba)}, {"big.aseprite", threeFrames}},
       .Args = {"--join", "x", "--max-frames", "3", "dot.png", "big.aseprite"},
       .Exit = 1,
       .Err = "png2spr: x.spr: big.aseprite: the joined file has 4 frames, more than the limit of "
              "3 frames; --max-frames N raises the limit\nconverted 0 of 1 files\n"},
      {.Name = "a blank frame of an Aseprite file cut into frames is left out like a blank cell",
       .Files = {{"blink.aseprite", blankSecond}},
       .Args = {"--frames", "2x1", "--no-rle", "blink.aseprite"},
       .Err = "converted 1 of 1 files\n",
       .Written = {{"blink.spr", Mode32Sprite(2, 1, Pixels({kRed, kBlack}), {0xFF, 0x00}, 5)}}},
      {.Name = "only when nothing is left does it fail, and writes nothing",
       .Files = {{"none.aseprite", allBlank}, {"none.spr", {1, 2, 3}}},
       .Args = {"--frames", "2x1", "none.aseprite"},
       .Exit = 1,
       .Err = "png2spr: none.aseprite: every one of the 2 frames is fully transparent\n"
              "converted 0 of 1 files\n",
       // The older output stays as it was (the folder's record notes the
       // failure).
       .Written = {{"none.spr", TBytes{1, 2, 3}}}},
  };
}

// As with the GIFs, the only converted sprite compared byte by byte stands alone in its file, so
// sharing does not come into it.
TEST(Png2sprArt, AsepriteFilesInProportion) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(AseProportionCases()));
}

// A label is made from the file name, with characters it cannot hold turned into underscores, so
// different names can end up the same. The cases check who is named in the warning and when there
// is none.
std::vector<TCliCase> LabelCases() {
  // One picture serves for all inputs, since only the file names matter here.
  const TBytes dot = Png1x1(kRedRgba);
  // Starts at the comma after the label and brings its own line end, so the count of converted
  // files can follow directly.
  const std::string clash = ", which clashes when their sources are assembled or linked together\n";
  // a-b, a_b and a b all become sp_a_b. The two bytes C3 84 of one UTF-8 letter become a single
  // underscore, which after sp_ gives sp__rger; a replacement byte by byte would give one more.
  // With --name the general warning stands in place of the one about labels. In the last case both
  // inputs lead to out/a-b.asm, so one is refused, and the label of the other has nothing left to
  // clash with.
  return {
      {.Name = "three file names, one label",
       .Files = {{"a-b.png", dot}, {"a_b.png", dot}, {"a b.png", dot}},
       .Args = {"-f", "asm", "a-b.png", "a_b.png", "a b.png"},
       .Err = "png2spr: warning: a-b.png, a_b.png and a b.png all get the label sp_a_b" + clash +
              "converted 3 of 3 files\n",
       .Written = {{"a-b.asm"}, {"a_b.asm"}, {"a b.asm"}}},
      {.Name = "letters beyond ASCII, one label, in a folder's order",
       .Files = {{"art/\xC3\x84rger.png", dot}, {"art/\xC3\x96rger.png", dot}, {"art/ok.png", dot}},
       .Args = {"-f", "asm", "--xdef", "art"},
       .Err = "png2spr: warning: art/\xC3\x84rger.png and art/\xC3\x96rger.png both get the label "
              "sp__rger" +
              clash + "converted 3 of 3 files\n",
       .Written = {{"art/\xC3\x84rger.asm"}, {"art/\xC3\x96rger.asm"}, {"art/ok.asm"}}},
      {.Name = "binary files have no labels",
       .Files = {{"a-b.png", dot}, {"a_b.png", dot}},
       .Args = {"a-b.png", "a_b.png"},
       .Err = "converted 2 of 2 files\n",
       .Written = {{"a-b.spr"}, {"a_b.spr"}}},
      {.Name = "a name given for all is warned about as such, once",
       .Files = {{"a-b.png", dot}, {"a_b.png", dot}},
       .Args = {"-f", "asm", "-n", "hero", "a-b.png", "a_b.png"},
       .Err = "png2spr: warning: --name gives the sprites of all 2 files the same name\n"
              "converted 2 of 2 files\n",
       .Written = {{"a-b.asm"}, {"a_b.asm"}}},
      {.Name = "an input refused for its output gets no label",
       .Files = {{"a-b.png", dot}, {"b/a-b.png", dot}},
       .Args = {"-f", "asm", "-o", "out", "a-b.png", "b/a-b.png"},
       .Exit = 1,
       .ErrLacks = {"get the label"},
       .Written = {{"out/a-b.asm"}}},
  };
}

// Recorded looks at where the outputs go and not at the inputs, so the case with -o out expects
// its record in the folder out.
TEST(Png2sprArt, LabelsThatFileNamesShare) {
  sctest::RunCliCases(PNG2SPR_EXE, Recorded(LabelCases()));
}

}  // namespace
