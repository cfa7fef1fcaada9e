// Aseprite files and the frame lists packers write, as png2spr's inputs:
// worked examples of the sprites they give, written out by hand from the
// file format (a still file as a PNG, an animation as a chained pointer
// whose versions count the polls of its frames' durations, a tag in its
// direction, a slice's pivot as the origin), the names frames give to
// sprites and files, and what is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ase_writer.h"
#include "bytes.h"
#include "cli_cases.h"
#include "files.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::FromHex;
using sctest::TAseRecipe;
using sctest::TBytes;
using sctest::TCliCase;

const TBytes kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
             kClear = {0, 0, 0, 0};

// An Aseprite file of one layer: each frame one cel over the whole canvas
// of w x h pixels (RGBA), shown for its milliseconds.
TAseRecipe Animation(std::uint16_t w, std::uint16_t h,
                     const std::vector<std::pair<TBytes, std::uint16_t>>& frames) {
  TAseRecipe recipe;
  recipe.Width = w;
  recipe.Height = h;
  recipe.Layers = {{.Name = "art"}};
  for (const auto& [pixels, ms] : frames)
    recipe.Frames.push_back(
        {.Duration = ms, .Cels = {{.Width = w, .Height = h, .Pixels = pixels}}});
  return recipe;
}

// Red for 100 ms, green for 60, blue for 250: 5, 3 and 13 polls (12.5
// rounded away from zero), versions 5, 8 and 21. With a ping-pong tag over
// all three, and a reverse one over the first two.
TAseRecipe Walk() {
  TAseRecipe recipe = Animation(1, 1, {{kRed, 100}, {kGreen, 60}, {kBlue, 250}});
  recipe.Tags = {{.From = 0, .To = 2, .Direction = 2, .Name = "bounce"},
                 {.From = 0, .To = 1, .Direction = 1, .Name = "back"}};
  return recipe;
}

// A member of a chain of 1 x 1 sprites in mode 32 with an alpha mask,
// unpacked (packing would make them longer): the header (the pattern at
// 24, 12 after its pointer; the mask at 28, 12 after its pointer; the next
// member 30 bytes on, 10 after its pointer), a row of one pixel padded to 4
// bytes, the alpha byte, and the pad to an even length before the next.
std::string Member32(const char* version, const char* pixel, bool last = false) {
  return std::string("02 20 ") + version + " 20 00 01 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C " +
         (last ? "00 00 00 00 " : "00 00 00 0A ") + pixel + " 00 00 FF" + (last ? "" : " 00 ");
}
// A later member of such a chain as png2spr writes it, frames that repeat
// blocks pointing back at them: every frame here is opaque, so its alpha
// byte is the first member's, at 28, and its mask pointer (16 into its
// header) leads back there. One that stores its pattern stores 28 bytes,
// even, so the next member follows 8 after its next pointer.
std::string Later32(const char* version, const char* maskPointer, const char* pixel,
                    bool last = false) {
  return std::string("02 20 ") + version + " 20 00 01 00 01 00 00 00 00 00 00 00 0C " +
         maskPointer + (last ? " 00 00 00 00 " : " 00 00 00 08 ") + pixel + " 00 00" +
         (last ? "" : " ");
}
// Three frames in mode 32: at 0 (30 bytes), 30 (its mask pointer at 46:
// 28 - 46 = -18) and 58 (at 74: -46).
std::string Walk32(const char* v0, const char* v1, const char* v2, const char* p0, const char* p1,
                   const char* p2, bool last = true) {
  return Member32(v0, p0) + Later32(v1, "FF FF FF EE", p1) + Later32(v2, "FF FF FF D2", p2, last);
}

// Red, green and blue in mode 32: R5 << 11 | G6 << 5 | B5, low byte first.
constexpr const char* kRed32 = "00 F8";
constexpr const char* kGreen32 = "E0 07";
constexpr const char* kBlue32 = "1F 00";

TBytes Bytes(const std::string& text) {
  return TBytes(text.begin(), text.end());
}

// The pixels of w x h of a colour.
TBytes Fill(const TBytes& colour, std::size_t count) {
  return sctest::Repeat(colour, count);
}

std::vector<TCliCase> AsepriteCases() {
  // A still file of 2 x 1, red and clear, whose slice has its pivot at 1,1.
  TAseRecipe still = Animation(2, 1, {{sctest::Concat({kRed, kClear}), 100}});
  still.Slices = {{.Name = "hot", .Keys = {{.Width = 2, .Height = 1, .Pivot = {{1, 1}}}}}};
  // Mode 64, unpacked: the pattern at 24 (8 bytes), the mask at 32, 16
  // after its pointer.
  const std::string stillHead = "02 40 00 20 00 02 00 01 ";
  const std::string stillTail = "00 00 00 0C 00 00 00 10 00 00 00 00 FF 00 00 00 00 00 00 00 FF 00";
  // A sheet of 4 x 1 in one frame, cut as a PNG is: a file a frame.
  const TAseRecipe sheet = Animation(4, 1, {{sctest::Concat({kRed, kGreen, kBlue, kClear}), 100}});
  // The pivot moves: at 0,0 from frame 0, at 1,1 from frame 2.
  TAseRecipe moving = Walk();
  moving.Slices = {
      {.Name = "hot", .Keys = {{.Frame = 0, .Pivot = {{0, 0}}}, {.Frame = 2, .Pivot = {{1, 1}}}}}};
  const TBytes walk = sctest::BuildAse(Walk());
  const std::string walkChain = Walk32("05", "08", "15", kRed32, kGreen32, kBlue32);
  // The way back shows green again: the fourth member, at 86, is its header
  // alone, its pattern green's at 54 (from 98: -44), its mask at 28 (from
  // 102: -74).
  const std::string bounceChain =
      Walk32("05", "08", "15", kRed32, kGreen32, kBlue32, false) +
      "02 20 18 20 00 01 00 01 00 00 00 00 FF FF FF D4 FF FF FF B6 00 00 00 00";
  const TBytes dot = sctest::BuildRgbaPng(1, 1, kRed);
  return {
      {.Name = "a still Aseprite file converts as a PNG, its slice's pivot the origin",
       .Files = {{"hero.aseprite", sctest::BuildAse(still)}},
       .Args = {"-m", "64", "--no-rle", "hero.aseprite"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"hero.spr", FromHex(stillHead + "00 01 00 01 " + stillTail)},
                   sctest::Recorded()}},
      {.Name = "a pivot sets only the coordinates -x and -y do not give",
       .Files = {{"hero.aseprite", sctest::BuildAse(still)}},
       .Args = {"-m", "64", "--no-rle", "-y", "0", "hero.aseprite"},
       .Written = {{"hero.spr", FromHex(stillHead + "00 01 00 00 " + stillTail)},
                   sctest::Recorded()}},
      {.Name = "a still Aseprite file's frame cut into a file a frame, as a PNG's",
       .Files = {{"sheet.ase", sctest::BuildAse(sheet)}},
       .Args = {"-m", "64", "--no-rle", "--frames", "2x1", "sheet.ase"},
       .Written = {{"sheet_0.spr",
                    FromHex("02 40 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 10 "
                            "00 00 00 00 FF 00 00 00 00 FF 00 00 FF FF")},
                   {"sheet_1.spr",
                    FromHex("02 40 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 10 "
                            "00 00 00 00 00 00 FF 00 00 00 00 00 FF 00")},
                   sctest::Recorded()}},
      {.Name = "an Aseprite animation becomes an animated pointer timed by its durations",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"walk.aseprite"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"walk.spr", FromHex(walkChain)}, sctest::Recorded()}},
      {.Name = "--tag: a ping-pong tag's frames there and back, each with its duration",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"--tag", "bounce", "-v", "walk.aseprite"},
       .OutHas = {"walk_0: 1x1",
                  "walk_3: 1x1 origin 0,0 mode 32 alpha flags $20, pixels 4, "
                  "mask 1, version 24\n"},
       .Written = {{"walk.spr", FromHex(bounceChain)}, sctest::Recorded()}},
      {.Name = "--tag: a reverse tag",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"--tag", "back", "walk.aseprite"},
       .Written = {{"walk.spr", FromHex(Member32("03", kGreen32) +
                                        Later32("08", "FF FF FF EE", kRed32, /*last=*/true))},
                   sctest::Recorded()}},
      {.Name = "--animate MS times an Aseprite animation instead",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"--animate", "40", "walk.aseprite"},
       .Written = {{"walk.spr", FromHex(Walk32("02", "04", "06", kRed32, kGreen32, kBlue32))},
                   sctest::Recorded()}},
      {.Name = "an animation's pivot follows the slice's keys, frame by frame",
       .Files = {{"walk.aseprite", sctest::BuildAse(moving)}},
       .Args = {"-v", "walk.aseprite"},
       .OutHas = {"walk_0: 1x1 origin 0,0 ", "walk_1: 1x1 origin 0,0 ", "walk_2: 1x1 origin 1,1 "},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "an animation's frames cut, each followed by its QL versions",
       .Files = {{"walk.aseprite", sctest::BuildAse(Animation(
                                       2, 1, {{Fill(kRed, 2), 100}, {Fill(kBlue, 2), 100}}))}},
       .Args = {"--frames", "1x1", "--ql", "4,8", "-v", "walk.aseprite"},
       .OutHas = {"walk_0: 1x1", "walk_3: 1x1", "walk_3_ql4: 1x1", "walk_3_ql8: 2x1",
                  "version 20\n"},
       .OutLacks = {"walk_4"},
       .Written = {{"walk.spr"}, sctest::Recorded()}},
      {.Name = "an animation joined with a PNG: all its frames, then the PNG",
       .Files = {{"walk.aseprite", walk}, {"dot.png", dot}},
       .Args = {"--join", "both", "--animate", "100", "walk.aseprite", "dot.png"},
       .Written = {{"both.spr",
                    // The PNG's red is the first frame's: at 86 its header alone,
                    // pattern and mask at 24 and 28, from 98 and 102 (-74 each).
                    FromHex(Walk32("05", "0A", "0F", kRed32, kGreen32, kBlue32, false) +
                            "02 20 14 20 00 01 00 01 00 00 00 00 FF FF FF B6 FF FF FF B6 "
                            "00 00 00 00")},
                   sctest::Recorded()}},
      {.Name = "--no-share: a joined file's members whole, as before blocks were shared",
       .Files = {{"walk.aseprite", walk}, {"dot.png", dot}},
       .Args = {"--join", "both", "--animate", "100", "--no-share", "walk.aseprite", "dot.png"},
       .Written = {{"both.spr",
                    FromHex(Member32("05", kRed32) + Member32("0A", kGreen32) +
                            Member32("0F", kBlue32) + Member32("14", kRed32, /*last=*/true))},
                   sctest::Recorded()}},
      {.Name = "a folder lists Aseprite files in any letter case, named without their ending",
       .Files = {{"art/walk.aseprite", walk},
                 {"art/Still.ASE", sctest::BuildAse(still)},
                 {"art/deep/more.ase", walk},
                 {"art/dot.png", dot}},
       .Args = {"-q", "art"},
       .Written = {{"art/walk.spr", FromHex(walkChain)},
                   {"art/Still.spr"},
                   {"art/dot.spr"},
                   sctest::Recorded("art")}},
      {.Name = "-r mirrors Aseprite files too",
       .Files = {{"art/deep/more.ase", walk}},
       .Args = {"-q", "-r", "-o", "out", "art"},
       .Written = {{"out/deep/more.spr", FromHex(walkChain)}, sctest::Recorded("out/deep")}},
      {.Name = "--tag names the tags there are when it finds none of its name",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"--tag", "run", "walk.aseprite"},
       .Exit = 1,
       .Err = "png2spr: walk.aseprite: no tag \"run\"; its tags: \"bounce\", \"back\"\n"
              "converted 0 of 1 files\n"},
      {.Name = "--tag for a PNG, which has no tags",
       .Files = {{"dot.png", dot}},
       .Args = {"--tag", "run", "dot.png"},
       .Exit = 1,
       .Err = "png2spr: dot.png: a PNG image has no tags: --tag takes the frames of a tag of an "
              "Aseprite file, or of --frames-from's list\nconverted 0 of 1 files\n"},
      {.Name = "--tag without a name",
       .Files = {{"walk.aseprite", walk}},
       .Args = {"--tag", "", "walk.aseprite"},
       .Exit = 2,
       .ErrHas = {"png2spr: --tag takes the name of a tag\n"}},
      {.Name = "a damaged Aseprite file says so, and writes nothing",
       .Files = {{"walk.aseprite",
                  [&] {
                    TBytes cut = walk;
                    cut.resize(cut.size() - 5);
                    return cut;
                  }()}},
       .Args = {"walk.aseprite"},
       .Exit = 1,
       .ErrHas = {"png2spr: walk.aseprite: damaged Aseprite file: its header gives its size as "}},
      {.Name = "a pivot beyond the header's words names where it lies",
       .Files = {{"far.aseprite",
                  [&] {
                    TAseRecipe far = still;
                    far.Slices = {{.Keys = {{.X = 40000, .Pivot = {{0, -5}}}}}};
                    return sctest::BuildAse(far);
                  }()}},
       .Args = {"far.aseprite"},
       .Exit = 1,
       .Err = "png2spr: far.aseprite: the pivot of its slice, at 40000,-5, puts the origin "
              "outside the header's -32768 to 32767\nconverted 0 of 1 files\n"},
      {.Name = "an Aseprite canvas above the pixel limit",
       .Files = {{"big.aseprite", sctest::BuildAse(Animation(4, 4, {{Fill(kRed, 16), 100}}))}},
       .Args = {"--max-pixels", "15", "big.aseprite"},
       .Exit = 1,
       .ErrHas = {"png2spr: big.aseprite: ", "--max-pixels N raises the limit"}},
  };
}

TEST(Png2sprAseprite, FilesOfFramesTagsAndSlices) {
  sctest::RunCliCases(PNG2SPR_EXE, AsepriteCases());
}

// A sheet of red, green and blue and the frame list a packer wrote of it,
// its frames named as Aseprite names them, with a ping-pong tag.
const TBytes& Sheet() {
  static const TBytes sheet = sctest::BuildRgbaPng(3, 1, sctest::Concat({kRed, kGreen, kBlue}));
  return sheet;
}
const TBytes& SheetList() {
  static const TBytes list = Bytes(R"({"frames": {
      "Walk 0.png": {"frame": {"x": 0, "y": 0, "w": 1, "h": 1}, "duration": 100},
      "Walk 1.png": {"frame": {"x": 1, "y": 0, "w": 1, "h": 1}, "duration": 60},
      "Walk 2.png": {"frame": {"x": 2, "y": 0, "w": 1, "h": 1}, "duration": 250}},
    "meta": {"frameTags": [{"name": "walk", "from": 0, "to": 2, "direction": "pingpong"},
                           {"name": "idle", "from": 1, "to": 1}]}})");
  return list;
}

std::vector<TCliCase> FrameListCases() {
  // As the Aseprite file's tag: green shown again points back at green.
  const std::string bounceChain =
      Walk32("05", "08", "15", kRed32, kGreen32, kBlue32, false) +
      "02 20 18 20 00 01 00 01 00 00 00 00 FF FF FF D4 FF FF FF B6 00 00 00 00";
  const TBytes one = FromHex(
      "02 20 00 20 00 01 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 E0 07 00 00 FF");
  return {
      {.Name = "--tag: a frame list's ping-pong tag, timed by the list",
       .Files = {{"sheet.png", Sheet()}, {"sheet.json", SheetList()}},
       .Args = {"--frames-from", "sheet.json", "--tag", "walk", "--animate", "sheet.png"},
       .Written = {{"sheet.spr", FromHex(bounceChain)}, sctest::Recorded()}},
      {.Name = "named frames in files of their own keep the name of their place",
       .Files = {{"sheet.png", Sheet()}, {"sheet.json", SheetList()}},
       .Args = {"--frames-from", "sheet.json", "--tag", "idle", "-v", "sheet.png"},
       .OutHas = {"sheet.png -> sheet_0.spr: 1x1"},
       .Written = {{"sheet_0.spr", one}, sctest::Recorded()}},
      {.Name = "named frames are labelled by their names; a frame shown again by another",
       .Files = {{"sheet.png", Sheet()}, {"sheet.json", SheetList()}},
       .Args = {"--frames-from", "sheet.json", "--tag", "walk", "--animate", "-f", "asm",
                "sheet.png"},
       .Written = {{"sheet.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             const std::string source = sctest::ReadText(dir / "sheet.asm");
             // The chain's head carries the file's label as well.
             for (const char* labels :
                  {"\nsp_sheet\nsp_walk_0\n", "\nsp_walk_1\n", "\nsp_walk_2\n", "\nsp_walk_1_3\n"})
               EXPECT_NE(source.find(labels), std::string::npos) << labels;
             std::size_t heads = 0;
             for (std::size_t at = source.find("\nsp_"); at != std::string::npos;
                  at = source.find("\nsp_", at + 1))
               ++heads;
             EXPECT_EQ(heads, 5u) << source;
           }},
      {.Name = "names that make one label, and a frame named as the file, take their place",
       .Files =
           {{"sheet.png", Sheet()},
            {"sheet.json",
             Bytes(R"({"frames": [{"filename": "Sheet", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                        {"filename": "a-b.png", "frame": {"x": 1, "y": 0, "w": 1, "h": 1}},
                        {"filename": "a_b.png", "frame": {"x": 2, "y": 0, "w": 1, "h": 1}}]})")}},
       .Args = {"--frames-from", "sheet.json", "--chain", "-f", "asm", "sheet.png"},
       .Written = {{"sheet.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             const std::string source = sctest::ReadText(dir / "sheet.asm");
             for (const char* labels : {"\nsp_sheet\n\tdc.w", "\nsp_a_b\n", "\nsp_a_b_2\n"})
               EXPECT_NE(source.find(labels), std::string::npos) << labels;
           }},
      {.Name = "a later frame named as the file: the chain's head has that label",
       .Files =
           {{"sheet.png", Sheet()},
            {"sheet.json",
             Bytes(R"({"frames": [{"filename": "a.png", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                        {"filename": "sheet.png", "frame": {"x": 1, "y": 0, "w": 1, "h": 1}}]})")}},
       .Args = {"--frames-from", "sheet.json", "--chain", "-f", "asm", "sheet.png"},
       .Written = {{"sheet.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             const std::string source = sctest::ReadText(dir / "sheet.asm");
             for (const char* labels : {"\nsp_sheet\nsp_a\n", "\nsp_sheet_1\n"})
               EXPECT_NE(source.find(labels), std::string::npos) << labels;
           }},
      {.Name = "a tag the list does not have",
       .Files = {{"sheet.png", Sheet()}, {"sheet.json", SheetList()}},
       .Args = {"--frames-from", "sheet.json", "--tag", "run", "sheet.png"},
       .Exit = 1,
       .Err = "png2spr: sheet.json: no tag \"run\"; its tags: \"walk\", \"idle\"\n"},
  };
}

TEST(Png2sprFrameLists, TagsAndNamedFrames) {
  sctest::RunCliCases(PNG2SPR_EXE, FrameListCases());
}

}  // namespace
