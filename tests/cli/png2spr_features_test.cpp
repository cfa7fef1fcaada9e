// png2spr as build scripts use it: palette images, pipes, dry runs, verbose
// lines, warnings, folders and patterns, run as the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A PNG of w x h pixels whose colours differ from pixel to pixel, the products wrapping at 256: in
// pixel 11 blue is 319 - 256 = 63. Every third pixel, beginning with the first, is fully
// transparent, so a 4 x 3 image has four holes and its mask is not uniform.
Bytes Rgba(std::uint32_t w, std::uint32_t h) {
  Bytes rgba;
  for (std::uint32_t i = 0; i < w * h; ++i)
    rgba.insert(rgba.end(),
                {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                 static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i % 3 ? 255 : 0)});
  return sctest::BuildRgbaPng(w, h, rgba);
}

// Three palette pixels, red, green and blue, one for each entry.
Bytes Palette() {
  sctest::TPngSpec spec;
  spec.Width = 3;
  spec.Height = 1;
  spec.ColorType = 3;
  spec.Samples = {0, 1, 2};
  spec.Palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // The list is shorter than the palette: PNG takes entries past its end as opaque, so blue keeps
  // alpha 255.
  spec.Trns = {255, 0};  // entry 1 transparent
  return sctest::BuildPng(spec);
}

Bytes GreyAlpha() {
  sctest::TPngSpec spec;
  spec.Width = 2;
  spec.Height = 1;
  spec.ColorType = 4;
  spec.BitDepth = 16;
  // Grey and alpha alternate. The two bytes of each grey differ, so taking the wrong one shows:
  // 0x80FF must give 0x80 and 0x1234 must give 0x12.
  spec.Samples = {0x80FF, 0xFFFF, 0x1234, 0x0000};
  return sctest::BuildPng(spec);
}

// The sprite the library makes of an RGBA image, for comparison.
Bytes Expected(const Bytes& rgbaPixels, std::uint32_t w, std::uint32_t h,
               const sprconv::TConvertOptions& o) {
  // The pixels go through a PNG and the library's own loader, as the tool's input does. A
  // comparison with this result therefore tells whether the tool hands over the right options and
  // writes the bytes unchanged; it does not check the sprite format itself.
  sprconv::TPngImage png;
  png.LoadFromMemory(sctest::BuildRgbaPng(w, h, rgbaPixels));
  sprconv::TMemoryStream s;
  // The name is a filler: the binary files compared with this result are made from images of other
  // names, so the name must not show in them.
  sprconv::WriteSprite(s, sprconv::BuildSprite(png, o), o, "x");
  return s.Bytes;
}

// Built from the iterators and not from a pointer, so the zero bytes in PNG and sprite data do not
// end the string.
std::string Text(const Bytes& b) {
  return {b.begin(), b.end()};
}

// One run of the tool and what must come of it. The first table fills the fields by position, so a
// new field belongs at the end: five neighbouring lists have the same type, and a shifted entry
// would still compile while checking the wrong stream. The other tables name their fields, which
// must then follow the order of declaration. An empty list asks for nothing.
struct TCase {
  const char* Name = "";
  std::map<std::string, Bytes> Files{};  // created in the working folder ("dir/x.png" makes dir)
  std::vector<std::string> Args{};
  std::string Stdin{};
  // 0 when all went well, 1 when a conversion failed or no input was found, 2 when the command
  // line itself was refused.
  int Exit = 0;
  // Pieces of text looked for anywhere in the stream, not whole outputs; a case that needs the
  // exact output compares it in Check.
  std::vector<std::string> OutHas{}, ErrHas{}, ErrLacks{};
  std::vector<std::string> Written{}, NotWritten{};  // files that must / must not exist afterwards
  // Gets the working folder and the finished run, for what the lists cannot say; may be empty.
  std::function<void(const fs::path&, const sctest::TProcessResult&)> Check{};
};

// Reports and sprites share the streams by a rule these cases hold to: with files as input, the
// verbose and dry-run lines go to stdout and the warnings and the final count to stderr; with "-"
// as input, stdout belongs to the sprite and the verbose line moves to stderr.
TEST(Png2sprFeaturesTest, CommandLineTable) {
  const Bytes ball = Rgba(4, 3);
  // Must match the "-m 64" of the cases compared with it; everything else stays at the library's
  // defaults, as it does in the tool when no option is given.
  sprconv::TConvertOptions mode64;
  mode64.ColourMode = 64;
  // Some numbers in the table follow from the input. Mode 32 takes two bytes a pixel, so 4 x 3
  // pixels are 24 bytes. An origin or width of 40000 read as a signed 16-bit word is 40000 - 65536
  // = -25536. A width of 40000 only brings a warning, as it still fits an unsigned word; 70000 is
  // above 65535 and is refused.
  const std::vector<TCase> cases = {
      {"palette converted through its colours and tRNS",
       {{"p.png", Palette()}},
       {"-m", "64", "p.png"},
       "",
       0,
       {},
       {"converted 1 of 1 files"},
       {},
       {"p.spr"},
       {},
       [&](const fs::path& dir, const sctest::TProcessResult&) {
         // The palette image must give the same bytes as an RGBA image of the same pixels, the
         // alpha 0 of the middle one coming from tRNS.
         EXPECT_EQ(sctest::ReadFile(dir / "p.spr"),
                   Expected({255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}, 3, 1, mode64));
       }},
      {"--expand is accepted and changes nothing",
       {{"p.png", Palette()}},
       {"--expand", "-m", "64", "p.png"},
       "",
       0,
       {},
       {"converted 1 of 1 files"},
       {},
       {"p.spr"},
       {},
       [&](const fs::path& dir, const sctest::TProcessResult&) {
         // The same expectation as in the case before, so the option makes no difference for a
         // palette image.
         EXPECT_EQ(sctest::ReadFile(dir / "p.spr"),
                   Expected({255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}, 3, 1, mode64));
       }},
      {"grey+alpha expanded, 16-bit by the high byte",
       {{"g.png", GreyAlpha()}},
       {"--expand", "-m", "64", "g.png"},
       "",
       0,
       {},
       {},
       {},
       {"g.spr"},
       {},
       [&](const fs::path& dir, const sctest::TProcessResult&) {
         // Each grey stands for red, green and blue alike, and alpha is cut to its high byte too:
         // 0xFFFF becomes 0xFF.
         EXPECT_EQ(sctest::ReadFile(dir / "g.spr"),
                   Expected({0x80, 0x80, 0x80, 0xFF, 0x12, 0x12, 0x12, 0x00}, 2, 1, mode64));
       }},
      {"pipe: the sprite alone on stdout",
       {},
       {"-m", "64", "-"},
       Text(ball),
       0,
       {},
       {"converted 1 of 1 files"},
       {},
       {},
       {},
       [&](const fs::path&, const sctest::TProcessResult& r) {
         // Expected would wrap raw pixels in a PNG, but ball is a finished PNG already, so the
         // library is called directly.
         sprconv::TPngImage png;
         png.LoadFromMemory(ball);
         sprconv::TMemoryStream s;
         sprconv::WriteSprite(s, sprconv::BuildSprite(png, mode64), mode64, "");
         // Equality, not a search: a single report line on stdout would spoil the sprite for the
         // next program in the pipe.
         EXPECT_EQ(r.Out, Text(s.Bytes));
       }},
      {"pipe: assembler needs a name",
       {},
       {"-f", "asm", "-"},
       Text(ball),
       2,
       {},
       {"needs --name"},
       {},
       {},
       {},
       {}},
      {"pipe: assembler with a name",
       {},
       {"-f", "asm", "-n", "ship", "-v", "-"},
       Text(ball),
       0,
       {"sp_ship\n\tdc.w\t$0220"},
       {"png2spr: -: 4x3 origin 0,0 mode 32 alpha"},
       {},
       {},
       {},
       [](const fs::path&, const sctest::TProcessResult& r) {
         // Even with -v the description must stay out of stdout, or it would end up in the
         // assembler source.
         EXPECT_EQ(r.Out.find("png2spr"), std::string::npos);
       }},
      {"pipe: a broken PNG fails with nothing on stdout",
       {},
       {"-"},
       "not a png",
       1,
       {},
       {"png2spr: -: not a PNG file"},
       {},
       {},
       {},
       [](const fs::path&, const sctest::TProcessResult& r) { EXPECT_EQ(r.Out, ""); }},
      {"pipe: - must be alone",
       {{"a.png", ball}},
       {"a.png", "-"},
       "",
       2,
       {},
       {"only input"},
       {},
       {},
       {"a.spr"},
       {}},
      {"dry run writes nothing and tells what it would",
       {{"a.png", ball}},
       {"--dry-run", "-o", "out", "a.png"},
       "",
       0,
       {"a.png -> out/a.spr: 60 bytes (dry run)"},
       {},
       {},
       {},
       {"a.spr", "out"},
       {}},
      {"verbose describes each sprite",
       {{"a.png", ball}},
       {"-v", "-k", "bitmask", "--no-rle", "-x", "1", "-y", "$2", "a.png"},
       "",
       0,
       {"a.png -> a.spr: 4x3 origin 1,2 mode 32 bitmask flags $00, pixels 24, mask 24\n"},
       {},
       {},
       {"a.spr"},
       {},
       {}},
      {"verbose shows packing",
       {{"w.png", sctest::BuildRgbaPng(16, 1, Bytes(64, 255))}},
       {"-v", "w.png"},
       "",
       0,
       {"w.png -> w.spr: 16x1 origin 0,0 mode 32 alpha flags $E0, pixels 32 -> RLE 12, mask 16 -> "
        "RLE 10\n"},
       {},
       {},
       {"w.spr"},
       {},
       {}},
      {"warnings for header words",
       {{"a.png", ball}},
       {"-x", "70000", "-y", "-40000", "-f", "asm", "-n", "my_sprite", "a.png"},
       "",
       0,
       {},
       {"png2spr: a.png: warning: origin x 70000 does not fit the 16-bit header word",
        "png2spr: a.png: warning: origin y -40000 does not fit"},
       {},
       {"a.asm"},
       {},
       {}},
      {"sizes above 32767 warn, origins show as the header holds them",
       {{"wide.png", sctest::BuildRgbaPng(40000, 1, Bytes(160000, 255))}},
       {"-v", "-k", "solid", "-x", "40000", "wide.png"},
       "",
       0,
       {"wide.png -> wide.spr: 40000x1 origin -25536,0 mode 32 solid"},
       {"png2spr: wide.png: warning: width 40000 is above 32767: SMSQ/E reads sizes as signed "
        "words and takes it as -25536\n",
        "png2spr: wide.png: warning: origin x 40000 does not fit the 16-bit header word; only its "
        "low 16 bits are kept (-25536)\n"},
       {"height"},
       {"wide.spr"},
       {},
       {}},
      {"a size the header cannot hold is refused, nothing written",
       {{"huge.png", sctest::BuildRgbaPng(70000, 2, Bytes(560000, 255))}},
       {"huge.png"},
       "",
       1,
       {},
       {"png2spr: huge.png: Image too large: a sprite of 70000 x 2 pixels does not fit the sprite "
        "header, which holds widths and heights up to 65535\n",
        "converted 0 of 1 files"},
       {},
       {},
       {"huge.spr"},
       {}},
      {"a name that is no label is refused before anything is read",
       {{"a.png", ball}},
       {"-f", "asm", "-n", "my sprite", "a.png"},
       "",
       2,
       {},
       {"png2spr: sprite name \"my sprite\" is not a valid assembler label: a blank at byte 2"},
       {},
       {},
       {"a.asm"},
       {}},
      {"quiet silences warnings",
       {{"a.png", ball}},
       {"-q", "-x", "70000", "a.png"},
       "",
       0,
       {},
       {},
       {"warning", "converted"},
       {"a.spr"},
       {},
       {}},
      {"a folder converts its PNG files in any letter case, sorted",
       {{"art/b.PNG", ball}, {"art/a.png", ball}, {"art/c.txt", ball}, {"art/sub/d.png", ball}},
       {"-v", "art"},
       "",
       0,
       {"art/a.png -> art/a.spr", "art/b.PNG -> art/b.spr"},
       {"converted 2 of 2 files"},
       {},
       {"art/a.spr", "art/b.spr"},
       {"art/c.spr", "art/sub/d.spr"},
       [](const fs::path&, const sctest::TProcessResult& r) {
         // OutHas has looked for both names already, which this line relies on: a missing second
         // name would give npos, the largest value, and pass.
         EXPECT_LT(r.Out.find("art/a.png"), r.Out.find("art/b.PNG"));
       }},
      {"a pattern the shell left alone",
       {{"x1.png", ball}, {"x2.png", ball}, {"y.png", ball}},
       {"x*.png"},
       "",
       0,
       {},
       {"converted 2 of 2 files"},
       {},
       {"x1.spr", "x2.spr"},
       {"y.spr"},
       {}},
      {"an empty folder",
       {{"empty/readme.txt", {}}},
       {"empty"},
       "",
       1,
       {},
       {"no PNG files found"},
       {},
       {},
       {},
       {}},
      {"help lists every option with its default, grouped",
       {},
       {"--help"},
       "",
       0,
       {"Conversion:", "Output:", "Batch:", "--expand", "--dry-run", "--verbose", "--jobs", "=32",
        "=alpha", "=spr", "Examples:"},
       {},
       {},
       {},
       {},
       {}},
      {"version, the same as the window's",
       {},
       {"--version"},
       "",
       0,
       {std::string("png2spr ") + sprconv::kVersion + "\n"},
       {},
       {},
       {},
       {},
       {}},
      {"quiet and verbose together",
       {{"a.png", ball}},
       {"-q", "-v", "a.png"},
       "",
       2,
       {},
       {"exclude each other"},
       {},
       {},
       {"a.spr"},
       {}},
  };
  // The checks are EXPECTs, so a failing case does not keep those after it from running.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case: many use the name a.png, and an a.spr left by one would break
    // the NotWritten check of another.
    sctest::TTempDir dir;
    for (const auto& [name, bytes] : c.Files) {
      // Names such as "art/sub/d.png" need their folders first; for a plain name the parent is the
      // working folder, which is there already and is no error.
      fs::create_directories((dir / name).parent_path());
      sctest::WriteFile(dir / name, bytes);
    }
    // The tool runs inside the folder, so the relative names in the arguments, and those expected
    // in its messages, need no temporary path.
    const sctest::TProcessResult r = sctest::RunProcess(PNG2SPR_EXE, c.Args, dir.Path(), c.Stdin);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    for (const std::string& s : c.OutHas)
      EXPECT_NE(r.Out.find(s), std::string::npos) << "stdout lacks: " << s << "\nstdout: " << r.Out;
    for (const std::string& s : c.ErrHas)
      EXPECT_NE(r.Err.find(s), std::string::npos) << "stderr lacks: " << s << "\nstderr: " << r.Err;
    for (const std::string& s : c.ErrLacks)
      EXPECT_EQ(r.Err.find(s), std::string::npos) << "stderr has: " << s;
    for (const std::string& f : c.Written) EXPECT_TRUE(fs::exists(dir / f)) << f;
    for (const std::string& f : c.NotWritten) EXPECT_FALSE(fs::exists(dir / f)) << f;
    // Calling an empty std::function throws, and several cases have no Check.
    if (c.Check) c.Check(dir.Path(), r);
  }
}

// A strip of four 2 x 2 frames: red, green, fully transparent, blue.
Bytes Strip() {
  // The transparent frame has a colour other than black, so a frame counts as empty by its alpha
  // and not by its colour values.
  const std::uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 255}};
  Bytes rgba;
  // The pixels go in image rows, not frame by frame: in both rows columns 0 and 1 are red, 2 and 3
  // green, 4 and 5 transparent, 6 and 7 blue.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), colours[x / 2], colours[x / 2] + 4);
  return sctest::BuildRgbaPng(8, 2, rgba);
}

// The strip runs through most cases here. Its frames are numbered by their place in the sheet, so
// when the empty frame 2 is left out, blue is still walk_3 and a gap stays in the names.
TEST(Png2sprFeaturesTest, FramesChainsAndVersionsForOtherScreens) {
  sprconv::TConvertOptions plain;
  // Matches the --no-rle of the case compared with it; with packing on, the bytes could differ.
  plain.RLE = false;
  // The pixels of one 2 x 2 frame in a single opaque colour, as Expected takes them.
  auto frameOf = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Bytes rgba;
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
  };
  // The animation cases follow from the frames that are kept. At 100 ms a frame lasts 5 polls, and
  // the version is the running total: 5 for the first, 15 for blue, which is the third kept frame
  // though numbered 3. At 2000 ms it lasts 100 polls, and three frames need 300, more than 255. In
  // the last case the colour key makes green transparent, so frame 1 is left out along with frame
  // 2.
  const std::vector<TCase> cases = {
      {.Name = "a strip into one sprite a frame, the empty one left out",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--no-rle", "walk.png"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files"},
       .Written = {"walk_0.spr", "walk_1.spr", "walk_3.spr"},
       .NotWritten = {"walk.spr", "walk_2.spr"},
       .Check =
           [&](const fs::path& dir, const sctest::TProcessResult&) {
             // Frame 1 begins at column 2, so this shows that the cut is made at the right offset.
             EXPECT_EQ(sctest::ReadFile(dir / "walk_1.spr"),
                       Expected(frameOf(0, 255, 0), 2, 2, plain));
             // The number skips the empty frame, and the content must skip with it: file 3 holds
             // blue.
             EXPECT_EQ(sctest::ReadFile(dir / "walk_3.spr"),
                       Expected(frameOf(0, 0, 255), 2, 2, plain));
           }},
      {.Name = "kept empty frames, names joined with _",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--keep-empty", "-u", "walk.png"},
       .Exit = 0,
       .Written = {"walk_0_spr", "walk_1_spr", "walk_2_spr", "walk_3_spr"}},
      {.Name = "frames chained into one file",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--chain", "walk.png"},
       .Exit = 0,
       .Written = {"walk.spr"},
       .NotWritten = {"walk_0.spr"}},
      {.Name = "assembler source: one file, a sprite a frame",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "-f", "asm", "-k", "bitmask", "walk.png"},
       .Exit = 0,
       .Written = {"walk.asm"},
       .Check =
           [](const fs::path& dir, const sctest::TProcessResult&) {
             const Bytes text = sctest::ReadFile(dir / "walk.asm");
             const std::string source(text.begin(), text.end());
             // The line break belongs to the search: it makes sure the label ends there and is not
             // the beginning of a longer one.
             for (const char* label : {"sp_walk_0\n", "sp_walk_1\n", "sp_walk_3\n"})
               EXPECT_NE(source.find(label), std::string::npos) << label;
             EXPECT_EQ(source.find("sp_walk_2"), std::string::npos);
             // The first and the last place found are the same only if the text does not occur
             // twice: the sprites share one source file, where a repeated definition would clash.
             EXPECT_EQ(source.find("x\tequ\t-1"), source.rfind("x\tequ\t-1"));
           }},
      {.Name = "QL versions chained after the sprite",
       .Files = {{"ball.png", Rgba(4, 3)}},
       .Args = {"--ql", "4,8", "-v", "ball.png"},
       .Exit = 0,
       .OutHas = {"ball.png -> ball.spr: ball_ql4: 4x3 origin 0,0 QL mode 4",
                  "ball.png -> ball.spr: ball_ql8: 4x3 origin 0,0 QL mode 8"},
       .Written = {"ball.spr"}},
      {.Name = "an animation numbers its frames",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--animate", "100", "-v", "walk.png"},
       .Exit = 0,
       .OutHas = {"walk_0: 2x2 origin 0,0 mode 32 alpha flags $20, pixels 8, mask 4, version 5\n",
                  "walk_3: 2x2 origin 0,0 mode 32 alpha flags $20, pixels 8, mask 4, version 15\n"},
       .Written = {"walk.spr"}},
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
      {.Name = "a colour key and a threshold",
       .Files = {{"walk.png", Strip()}},
       .Args = {"--frames", "2x2", "--transparent", "00FF00", "--alpha-threshold", "255", "-k",
                "bitmask", "walk.png"},
       .Exit = 0,
       .Written = {"walk_0.spr", "walk_3.spr"},
       .NotWritten = {"walk_1.spr", "walk_2.spr"}},
  };
  // Unlike the loop of the first table, this one makes no folders and does not look at ErrLacks,
  // so cases here keep their files directly in the working folder and put such a check into Check.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sctest::TTempDir dir;
    for (const auto& [name, bytes] : c.Files) sctest::WriteFile(dir / name, bytes);
    const sctest::TProcessResult r = sctest::RunProcess(PNG2SPR_EXE, c.Args, dir.Path(), c.Stdin);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    for (const std::string& s : c.OutHas)
      EXPECT_NE(r.Out.find(s), std::string::npos) << "stdout lacks: " << s << "\nstdout: " << r.Out;
    for (const std::string& s : c.ErrHas)
      EXPECT_NE(r.Err.find(s), std::string::npos) << "stderr lacks: " << s << "\nstderr: " << r.Err;
    for (const std::string& f : c.Written) EXPECT_TRUE(fs::exists(dir / f)) << f;
    for (const std::string& f : c.NotWritten) EXPECT_FALSE(fs::exists(dir / f)) << f;
    if (c.Check) c.Check(dir.Path(), r);
  }
}

// Usage errors in the tool's own words, and a folder in natural order.
TEST(Png2sprFeaturesTest, FriendlyEdges) {
  const Bytes ball = Rgba(4, 3);
  // Most cases are refused for their arguments alone, with exit code 2, although the files they
  // name are there and valid. One name for several files is allowed and only warned about; as that
  // concerns the whole run, the warning names no file.
  const std::vector<TCase> cases = {
      {.Name = "an option given twice",
       .Files = {{"a.png", ball}},
       .Args = {"-j", "2", "-j", "3", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: option --jobs is given more than once\n"}},
      {.Name = "an unknown option",
       .Files = {{"a.png", ball}},
       .Args = {"--fast", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: unknown option --fast\n"}},
      {.Name = "a colour mode that is none",
       .Files = {{"a.png", ball}},
       .Args = {"-m", "24", "a.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: --mode must be 16, 32 or 64, not 24\n"}},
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
      {.Name = "one name for several files",
       .Files = {{"a.png", ball}, {"b.png", ball}},
       .Args = {"-f", "asm", "-n", "ball", "a.png", "b.png"},
       .Exit = 0,
       .ErrHas = {"png2spr: warning: --name gives the sprites of all 2 files the same name\n"}},
      {.Name = "a folder in natural order",
       .Files = {{"art/frame10.png", ball}, {"art/frame2.png", ball}, {"art/frame1.png", ball}},
       .Args = {"--dry-run", "art"},
       .Exit = 0,
       .Check =
           [](const fs::path&, const sctest::TProcessResult& r) {
             // The ending is part of the search, since "frame1" alone would also be found in
             // "frame10.png".
             const std::size_t one = r.Out.find("frame1.png"), two = r.Out.find("frame2.png"),
                               ten = r.Out.find("frame10.png");
             // Compared as plain text, frame10 would come before frame2, because "1" sorts before
             // "2"; natural order compares the numbers 1, 2 and 10.
             EXPECT_TRUE(one < two && two < ten) << r.Out;
           }},
  };
  // Of the lists only ErrHas is checked here; expectations on stdout or on written files go into
  // Check.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sctest::TTempDir dir;
    for (const auto& [name, bytes] : c.Files) {
      fs::create_directories((dir / name).parent_path());
      sctest::WriteFile(dir / name, bytes);
    }
    const sctest::TProcessResult r = sctest::RunProcess(PNG2SPR_EXE, c.Args, dir.Path(), c.Stdin);
    EXPECT_EQ(r.ExitCode, c.Exit) << r.Err;
    for (const std::string& s : c.ErrHas)
      EXPECT_NE(r.Err.find(s), std::string::npos) << "stderr lacks: " << s << "\nstderr: " << r.Err;
    if (c.Check) c.Check(dir.Path(), r);
  }
}

// --expand changes nothing for the colour types that convert anyway.
TEST(Png2sprFeaturesTest, ExpandLeavesGreyAndTruecolourByteIdentical) {
  sctest::TTempDir dir;
  // PngSuite images: the digit before the letter is the PNG colour type, 0 for grey, 2 for
  // truecolour and 6 for truecolour with alpha, and the last two digits are the bit depth. Palette
  // images (3) and grey with alpha (4) are not among them; the table of the first test runs
  // --expand on those.
  const std::vector<std::string> files = {"basn0g08.png", "basn0g16.png", "basn2c08.png",
                                          "basn2c16.png", "basn6a08.png", "basn6a16.png",
                                          "g10n2c08.png", "tbrn2c08.png"};
  // Copied so that both runs can use plain relative names; copy_file throws when an image is
  // missing, which fails the test.
  for (const std::string& f : files) fs::copy_file(fs::path(SC_PNGSUITE_DIR) / f, dir / f);
  for (const char* mode : {"16", "32", "64"}) {
    // Each run gets an output folder of its own, as both make files of the same names and would
    // otherwise overwrite what is to be compared.
    std::vector<std::string> plain = {"-q", "-m", mode, "-o", "plain"};
    std::vector<std::string> expand = {"-q", "-m", mode, "--expand", "-o", "expand"};
    plain.insert(plain.end(), files.begin(), files.end());
    expand.insert(expand.end(), files.begin(), files.end());
    // ASSERT, not EXPECT: after a failed run the comparison would read files that are missing or
    // left from the mode before.
    ASSERT_EQ(sctest::RunProcess(PNG2SPR_EXE, plain, dir.Path()).ExitCode, 0);
    ASSERT_EQ(sctest::RunProcess(PNG2SPR_EXE, expand, dir.Path()).ExitCode, 0);
    // Compared before the next mode starts, since that one writes the same names into the same two
    // folders.
    for (const std::string& f : files) {
      const std::string spr = fs::path(f).replace_extension(".spr").string();
      EXPECT_EQ(sctest::ReadFile(dir / "plain" / spr), sctest::ReadFile(dir / "expand" / spr))
          << f << " mode " << mode;
    }
  }
}

}  // namespace
