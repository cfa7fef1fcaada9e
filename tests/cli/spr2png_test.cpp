// The spr2png command line, run as a program: one table of command lines,
// then the runs that take more than one row (files that exist, chains, both
// tools one after the other).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli_cases.h"
#include "exfat_folder.h"
#include "files.h"
#include "gif/gif_reader.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "process.h"
#include "reading/sprite_reader.h"
#include "sprite/colours.h"
#include "sprite_files.h"
#include "temp_dir.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using sctest::FromHex;
using sctest::kAlphaExample;
using sctest::kAlphaExampleRgba;
using sctest::kPackedExample;
using sctest::kPackedExampleRgba;
using sctest::TBytes;
using sctest::TCliCase;

// The pixels of a PNG file as 8-bit RGBA.
TBytes RgbaOf(const TBytes& png) {
  // Expected values are compared with decoded pixels and not with PNG bytes, so a change in
  // compression or chunk layout breaks no test while a changed pixel does.
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  const auto rgba = image.Pixels();
  return TBytes(rgba.begin(), rgba.end());
}

// Reads the file whole and hands it to RgbaOf, so pictures from disk and a picture taken from
// standard output go through the same decoder.
TBytes LoadRgba(const fs::path& path) {
  return RgbaOf(sctest::ReadFile(path));
}

// A check that the PNG files in the folder show these pictures.
auto Shows(std::vector<std::pair<std::string, TBytes>> pictures) {
  // The pictures are captured by value because the check runs long after Shows has returned. The
  // process result goes unused; the parameter is there to fit the signature of a row's Check.
  // EXPECT_EQ lets the loop go on after a wrong picture, and the name in the message tells which
  // one it was.
  return [pictures](const fs::path& dir, const sctest::TProcessResult&) {
    for (const auto& [name, rgba] : pictures) EXPECT_EQ(LoadRgba(dir / name), rgba) << name;
  };
}

// Builds the table that RunCliCases works through. The rows use designated initialisers, which C++
// accepts only in the order in which the struct declares its members: Name, Files, Args, Stdin,
// Exit, Out, Err, then the rest. A new row has to keep that order to compile.
std::vector<TCliCase> Spr2pngCases() {
  // One sprite of 2x1 pixels, shared by the rows in which the contents of the folder hardly
  // matter.
  const std::map<std::string, TBytes> alpha = {{"a.spr", kAlphaExample}};
  TBytes ql = kAlphaExample;
  // The first two bytes are the form word, $0220 in the example. Changed to $0105 they make it a
  // QL sprite, and the second byte is the mode byte $05 that the error message names.
  ql[0] = 0x01;
  ql[1] = 0x05;
  TBytes broken = kPackedExample;
  // Offset 32 is 0x20, where an RLE group begins inside the pixel block at 0x18. With this byte
  // the group unpacks to more than the 32 bytes that 16 pixels of 2 bytes take, so the error below
  // names both 0x20 and 32. Moving the byte means changing that message too.
  broken[32] = 0x80;
  // A valid PNG, for the two rows that hand one to spr2png by mistake, once by name and once
  // through the pipe.
  const TBytes ball = sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255});
  return {
      // --- Usage, help, version and --info: nothing written.
      {.Name = "nothing to do",
       .Files = alpha,
       .Exit = 2,
       .ErrHas = {"spr2png: nothing to do: name sprite files or folders, or - for standard input\n"
                  "Run 'spr2png --help' for more information.\n"}},
      {.Name = "an unknown option",
       .Files = alpha,
       .Args = {"--bogus", "a.spr"},
       .Exit = 2,
       .ErrHas = {"spr2png: unknown option --bogus\nRun 'spr2png --help'"}},
      {.Name = "zero jobs",
       .Files = alpha,
       .Args = {"-j", "0", "a.spr"},
       .Exit = 2,
       .ErrHas = {"spr2png: --jobs must be a whole number from 1 to 1024, not 0\n"}},
      {.Name = "jobs that are no number",
       .Files = alpha,
       .Args = {"-j", "many", "a.spr"},
       .Exit = 2,
       .ErrHas = {"--jobs must be a whole number from 1 to 1024, not many\n"}},
      {.Name = "an option given twice",
       .Files = alpha,
       .Args = {"-j", "2", "-j", "3", "a.spr"},
       .Exit = 2,
       .ErrHas = {"spr2png: option --jobs is given more than once\n"}},
      {.Name = "an option without its value",
       .Files = alpha,
       .Args = {"-o"},
       .Exit = 2,
       .ErrHas = {"spr2png: option --output-dir needs a value\n"}},
      {.Name = "help",
       .Files = alpha,
       .Args = {"--help"},
       .OutHas = {"Usage: spr2png [OPTIONS] SPRITE...", "spr2png ball.spr"}},
      {.Name = "--info makes no sheet",
       .Files = alpha,
       .Args = {"--info", "--sheet", "a.spr"},
       .Exit = 2,
       .ErrHas = {"spr2png: --info writes no image: it does not go with --sheet\n"}},
      {.Name = "standard input gives one output",
       .Files = alpha,
       .Args = {"--sheet", "--gif", "-"},
       .Exit = 2,
       .ErrHas = {"spr2png: standard input gives one output: --sheet or --gif, not both\n"}},
      {.Name = "version",
       .Files = alpha,
       .Args = {"--version"},
       .OutHas = {std::string("spr2png ") + sprconv::kVersion + "\n"}},
      {.Name = "info, with no closing count: nothing is converted",
       .Files = alpha,
       .Args = {"--info", "a.spr"},
       .Err = "",
       .OutHas = {"file: a.spr\n"}},
      {.Name = "info on a file that is not there",
       .Files = alpha,
       .Args = {"--info", "missing.spr"},
       .Exit = 1,
       .ErrHas = {"spr2png: missing.spr: cannot open: No such file or directory\n"}},
      {.Name = "info on a file that is there and one that is not",
       .Files = alpha,
       .Args = {"--info", "a.spr", "missing.spr"},
       .Exit = 1,
       .Err = "spr2png: missing.spr: cannot open: No such file or directory\n",
       .OutHas = {"file: a.spr\n"}},
      {.Name = "info on a folder",
       .Files = alpha,
       .Args = {"--info", "."},
       .Err = "",
       .OutHas = {"file: ./a.spr\n"}},
      {.Name = "info on a sprite through a pipe",
       .Args = {"--info", "-"},
       .Stdin = std::string(kAlphaExample.begin(), kAlphaExample.end()),
       .Err = "",
       .OutHas = {"file: -\n", "size: 2x1\n"}},
      {.Name = "info shows header and blocks",
       .Files = {{"a.spr", kAlphaExample}, {"packed.spr", kPackedExample}},
       .Args = {"--info", "-q", "a.spr", "packed.spr"},
       .Out = "file: a.spr\n"
              "form: $0220 (high-colour, mode 32)\n"
              "size: 2x1\n"
              "origin: 0,0\n"
              "version: 0\n"
              "flags: $20 (alpha mask)\n"
              "pixels: 4 bytes at 0x18\n"
              "mask: alpha, 2 bytes at 0x1C\n"
              "file size: 30 bytes\n"
              "\n"
              "file: packed.spr\n"
              "form: $0220 (high-colour, mode 32)\n"
              "size: 16x1\n"
              "origin: 0,0\n"
              "version: 0\n"
              "flags: $E0 (alpha mask, pixels RLE, mask RLE)\n"
              "pixels: 11 bytes at 0x18, packed in items of 2 (32 unpacked)\n"
              "mask: alpha, 10 bytes at 0x24, packed in items of 1 (16 unpacked)\n"
              "file size: 46 bytes\n",
       .Err = ""},

      // --- Conversions.
      {.Name = "into the output folder: of two sprites for one output the first wins",
       .Files = {{"a.spr", kAlphaExample}, {"other/a.spr", kPackedExample}},
       .Args = {"-o", "out/deeper", "a.spr", "other/a.spr"},
       .Exit = 1,
       .Err = "spr2png: other/a.spr: out/deeper/a.spr.png is already the output of a.spr; not "
              "converted\n"
              "converted 1 of 2 files\n",
       .Written = {{"out/deeper/a.spr.png"}},
       .Check = Shows({{"out/deeper/a.spr.png", kAlphaExampleRgba}})},
      {.Name = "a missing sprite takes no output from one that is there",
       .Files = {{"a.spr", kAlphaExample}},
       .Args = {"-o", "out", "other/a.spr", "a.spr"},
       .Exit = 1,
       .Err = "spr2png: other/a.spr: cannot open: No such file or directory\n"
              "converted 1 of 2 files\n",
       .Written = {{"out/a.spr.png"}},
       .Check = Shows({{"out/a.spr.png", kAlphaExampleRgba}})},
      {.Name = "what it cannot read: a QL mode, a sprite above the pixel limit",
       .Files = {{"ql.spr", ql}, {"big.spr", kPackedExample}},
       .Args = {"--max-pixels", "15", "ql.spr", "big.spr"},
       .Exit = 1,
       .Err = "spr2png: ql.spr: QL sprite of mode byte $05: not supported\n"
              "spr2png: big.spr: sprite of 16x1 pixels is larger than the limit of 15 pixels; "
              "--max-pixels N raises the limit\n"
              "converted 0 of 2 files\n"},
      {.Name = "a broken file is reported, the others converted",
       .Files = {{"good1.spr", kAlphaExample},
                 {"broken.spr", broken},
                 {"good2.spr", kPackedExample}},
       .Args = {"-j", "3", "good1.spr", "broken.spr", "missing.spr", "good2.spr"},
       .Exit = 1,
       .Out = "",
       .Err = "spr2png: broken.spr: pixel block at 0x18: RLE group at 0x20 runs past the unpacked "
              "length 32\n"
              "spr2png: missing.spr: cannot open: No such file or directory\n"
              "converted 2 of 4 files\n",
       .Written = {{"good1.spr.png"}, {"good2.spr.png"}},
       .Check =
           Shows({{"good1.spr.png", kAlphaExampleRgba}, {"good2.spr.png", kPackedExampleRgba}})},
      {.Name = "a folder stands for its sprite files in any letter case",
       .Files = {{"art/b.spr", kAlphaExample},
                 {"art/a.SPR", kPackedExample},
                 {"art/c.txt", kAlphaExample}},
       .Args = {"-q", "art"},
       .Written = {{"art/a.SPR.png"}, {"art/b.spr.png"}}},
      {.Name = "-- before a sprite whose name begins with -",
       .Files = {{"-a.spr", kAlphaExample}},
       .Args = {"--", "-a.spr"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"-a.spr.png"}},
       .Check = Shows({{"-a.spr.png", kAlphaExampleRgba}})},
      {.Name = "a folder stands for its NAME_spr files too, as the QL names them",
       .Files = {{"art/t_spr", kAlphaExample},
                 {"art/U_SPR", kPackedExample},
                 {"art/w.spr", kAlphaExample},
                 {"art/notes_sprite", kAlphaExample},
                 {"art/_spr", kAlphaExample}},
       .Args = {"art"},
       .Out = "",
       .Err = "converted 3 of 3 files\n",
       .Written = {{"art/t_spr.png"}, {"art/U_SPR.png"}, {"art/w.spr.png"}},
       .Check = Shows({{"art/t_spr.png", kAlphaExampleRgba},
                       {"art/U_SPR.png", kPackedExampleRgba},
                       {"art/w.spr.png", kAlphaExampleRgba}})},
      {.Name = "a NAME_spr file named on the command line",
       .Files = {{"t_spr", kAlphaExample}},
       .Args = {"t_spr"},
       .Out = "",
       .Err = "converted 1 of 1 files\n",
       .Written = {{"t_spr.png"}},
       .Check = Shows({{"t_spr.png", kAlphaExampleRgba}})},
      {.Name = "a PNG given by mistake is named as such",
       .Files = {{"ball.png", ball}},
       .Args = {"ball.png"},
       .Exit = 1,
       .Err = "spr2png: ball.png: is a PNG image; png2spr converts PNG images into sprites\n"
              "converted 0 of 1 files\n"},
      {.Name = "a sprite through a pipe",
       .Args = {"-"},
       .Stdin = std::string(kAlphaExample.begin(), kAlphaExample.end()),
       .Err = "converted 1 of 1 files\n",
       .Check =
           [](const fs::path&, const sctest::TProcessResult& r) {
             // With - as input the PNG itself comes out on standard output. The closing count goes
             // to standard error, so Out has to decode as a PNG from its first byte to its last.
             EXPECT_EQ(RgbaOf(TBytes(r.Out.begin(), r.Out.end())), kAlphaExampleRgba);
           }},
      {.Name = "a PNG through a pipe by mistake",
       .Args = {"-"},
       .Stdin = std::string(ball.begin(), ball.end()),
       .Exit = 1,
       .Out = "",
       .ErrHas = {"spr2png: -: is a PNG image"}},
  };
}

// A command line that can be judged from a single run belongs in the table; the tests below are
// for those that need a second run, the other tool or files made on the way.
TEST(Spr2pngTest, RunsAsItsCommandLineSays) {
  sctest::RunCliCases(SPR2PNG_EXE, Spr2pngCases());
}

// Googletest makes a new object of this class for each TEST_F, so each test starts with a folder
// of its own. Within one test the folder stays, and the runs build on each other: the output of
// one is the input of the next, or the file that stands in its way.
class Spr2PngCli : public ::testing::Test {
 protected:
  // Runs a tool in the test's folder.
  sctest::TProcessResult Spr2Png(const std::vector<std::string>& args) const {
    // The program runs inside the folder, so the arguments can be plain relative names. The
    // messages then hold no temporary path and can be compared word for word.
    return sctest::RunProcess(SPR2PNG_EXE, args, dir_.Path());
  }
  // The same folder as for Spr2Png, so a sprite written here can be named in the next spr2png call
  // just as it is.
  sctest::TProcessResult Png2Spr(const std::vector<std::string>& args) const {
    return sctest::RunProcess(PNG2SPR_EXE, args, dir_.Path());
  }

  // An empty name gives the folder itself, which the run through a pipe uses as its working
  // folder.
  fs::path Path(const std::string& name) const { return dir_ / name; }
  // Names may lead through folders, such as sprites/a/b/z_spr. The tests do not create those
  // folders first, so they count on WriteFile to do it.
  void Write(const std::string& name, const TBytes& bytes) const {
    sctest::WriteFile(Path(name), bytes);
  }
  // The raw bytes, for comparing sprites and for showing that a file was left alone; LoadRgba is
  // the one for pictures.
  TBytes Read(const std::string& name) const { return sctest::ReadFile(Path(name)); }
  // Compared with a full list of names, so an unexpected file fails a test just as a missing one
  // does. The expected lists are in byte order: .sprite-converter.json comes first, and
  // c.spr.2.png stands before c.spr.png.
  std::vector<std::string> Names() const { return sctest::Listing(dir_.Path()); }

 private:
  sctest::TTempDir dir_;
};

// Three runs over one output name: it is free, then taken, then taken with --force. The order
// matters, since each run starts from what the one before left in the folder.
TEST_F(Spr2PngCli, NeverReplacesAFileWithoutForce) {
  Write("a.spr", kAlphaExample);
  sctest::TProcessResult run = Spr2Png({"a.spr"});
  // ASSERT and not EXPECT: the rest of the test is pointless without this first PNG, and the
  // message shows what the program said.
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  EXPECT_EQ(LoadRgba(Path("a.spr.png")), kAlphaExampleRgba);

  // Three bytes that are no PNG at all. If the refused run touched the file in any way, the
  // comparison of its bytes below would fail.
  const TBytes old = {'o', 'l', 'd'};
  Write("a.spr.png", old);
  run = Spr2Png({"a.spr"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "spr2png: a.spr: a.spr.png exists (use --force to replace it)\n"
            "converted 0 of 1 files\n");
  EXPECT_EQ(Read("a.spr.png"), old);

  // The same command line plus --force. The pixels are checked again because the file held other
  // bytes until now, so exit code 0 alone would not show that it was replaced.
  run = Spr2Png({"--force", "a.spr"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(LoadRgba(Path("a.spr.png")), kAlphaExampleRgba);
  // No temporary file is left behind on any of these paths.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.spr", "a.spr.png"}));

  // The PNG holds the sprite's pixels: converting it back gives the sprite.
  run = Png2Spr({"-m", "32", "-k", "alpha", "-x", "0", "-y", "0", "-q", "a.spr.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The options above repeat the header of kAlphaExample: mode 32, alpha mask, origin 0,0. Only
  // the .png ending is replaced, so a.spr.png becomes a.spr.spr and the sprite it is compared with
  // stays as it was. The example is unpacked, so this also expects png2spr to leave so small a
  // sprite unpacked without being told.
  EXPECT_EQ(Read("a.spr.spr"), kAlphaExample);
}

// What png2spr writes with -u (NAME_spr), spr2png reads from the folder: the
// picture comes back; the record png2spr keeps beside it is no sprite.
TEST_F(Spr2PngCli, ReadsTheSpritesOfPng2sprUnderscore) {
  // The picture is built from the pixels of kAlphaExample, so the same constant serves as the
  // expected result after the way through both tools.
  Write("art/t.png", sctest::BuildRgbaPng(2, 1, kAlphaExampleRgba));
  sctest::TProcessResult run = Png2Spr({"-u", "-q", "art"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  run = Spr2Png({"art"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The folder holds three files by now, and the count is still 1 of 1: neither t.png nor the
  // .json record was taken for a sprite and reported as a failure.
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  EXPECT_EQ(sctest::Listing(Path("art")),
            (std::vector<std::string>{".sprite-converter.json", "t.png", "t_spr", "t_spr.png"}));
  EXPECT_EQ(LoadRgba(Path("art/t_spr.png")), kAlphaExampleRgba);
}

// On an SD card's exFAT, which has no hard links and ignores case: the PNGs
// are written without replacing anything, and two sprites whose PNGs differ
// in case alone do not write one file, with --force neither.
TEST(Spr2pngExfat, WritesWithoutHardLinksAndKeepsNamesApartByCase) {
  sctest::TExfatFolder sd;
  // Where such a folder cannot be had, Reason says why and the test is skipped instead of failing.
  // GTEST_SKIP returns from the test, so nothing below runs without the folder.
  if (!sd.Reason().empty()) GTEST_SKIP() << sd.Reason();
  // The two sprites lie in different folders because names that differ in case alone cannot stand
  // side by side on this file system. They hold different pictures, so the output shows which of
  // them was written.
  sctest::WriteFile(sd / "d1/Ball.spr", kAlphaExample);
  sctest::WriteFile(sd / "d2/ball.spr", kPackedExample);
  sctest::TProcessResult run = sctest::RunProcess(SPR2PNG_EXE, {"d1/Ball.spr"}, sd.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(LoadRgba(sd / "d1/Ball.spr.png"), kAlphaExampleRgba);
  // The same command once more: without hard links too, an existing PNG has to be noticed and left
  // alone.
  run = sctest::RunProcess(SPR2PNG_EXE, {"d1/Ball.spr"}, sd.Path());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "spr2png: d1/Ball.spr: d1/Ball.spr.png exists (use --force to replace it)\n"
            "converted 0 of 1 files\n");
  // Here --force permits replacing what was in the folder before, not what another sprite of the
  // same run has just written. Compared letter by letter, Ball.spr.png and ball.spr.png would pass
  // as two outputs, and the second picture would land on the first.
  run = sctest::RunProcess(SPR2PNG_EXE, {"--force", "-o", "out", "d1/Ball.spr", "d2/ball.spr"},
                           sd.Path());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "spr2png: d2/ball.spr: out/ball.spr.png is the same file as out/Ball.spr.png, already "
            "the output of d1/Ball.spr; not converted\n"
            "converted 1 of 2 files\n");
  // The one file keeps the spelling of the first sprite, and the next line checks that it holds
  // the first sprite's picture.
  EXPECT_EQ(sctest::Listing(sd / "out"), std::vector<std::string>{"Ball.spr.png"});
  EXPECT_EQ(LoadRgba(sd / "out/Ball.spr.png"), kAlphaExampleRgba);
}

// A chain of a red mode 64 sprite and a green mode 16 one with a bitmask,
// version 1 and cache version 2.
const TBytes kChain = FromHex(
    "02 40 00 00 00 01 00 01 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00 08 FF 00 00 00 "
    "02 10 01 02 00 01 00 01 FF FF 00 03 00 00 00 0C 00 00 00 0C 00 00 00 00 92 00 00 00 "
    "FF 00 00 00");

TEST_F(Spr2PngCli, ChainsGiveOnePngPerSprite) {
  // The first sprite has 24 bytes of header and 4 of pixels, so the second header lies at 28,
  // which is 0x1C. A pointer counts from its own place: the next pointer at 20 holds 8, and 20 + 8
  // = 28. In the second sprite the pixel pointer at 0x28 holds 0x0C, giving 0x34, and the mask
  // pointer at 0x2C gives 0x38. These are the positions --info prints further down.
  Write("c.spr", kChain);
  sctest::TProcessResult run = Spr2Png({"c.spr"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The first PNG carries no number; numbering begins with .2 for the second sprite.
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr", "c.spr.2.png", "c.spr.png"}));
  EXPECT_EQ(LoadRgba(Path("c.spr.png")), FromHex("FF 00 00 FF"));
  // The pixel is byte $92, followed by three bytes that fill the row up to 4. Mode 16 shows its
  // full green as FB and not FF. The alpha FF comes from the bitmask, which is set for this pixel.
  EXPECT_EQ(LoadRgba(Path("c.spr.2.png")), FromHex("00 FB 00 FF"));

  // The second PNG exists: nothing is written without --force.
  fs::remove(Path("c.spr.png"));
  // With the first PNG removed, only the second stands in the way. A program that checked each
  // output just before writing it would have made c.spr.png again by the time it met the other, so
  // all outputs have to be checked first.
  run = Spr2Png({"c.spr"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "spr2png: c.spr: c.spr.2.png exists (use --force to replace it)\n"
            "converted 0 of 1 files\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr", "c.spr.2.png"}));

  run = Spr2Png({"--info", "-q", "c.spr"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // The whole text is compared, so each field is tied to the bytes of kChain: FF FF in the second
  // header reads as the signed origin -1, and its 01 02 gives version 1 and cache version 2. The
  // file size of 60 is 28 bytes for the first sprite and 32 for the second, which has a mask of 4
  // bytes as well.
  EXPECT_EQ(run.Out,
            "file: c.spr\n"
            "sprites: 2 in a chain\n"
            "sprite: 1 of 2, header at 0x0\n"
            "form: $0240 (high-colour, mode 64)\n"
            "size: 1x1\n"
            "origin: 0,0\n"
            "version: 0\n"
            "flags: $00 (none)\n"
            "pixels: 4 bytes at 0x18\n"
            "mask: none (solid)\n"
            "sprite: 2 of 2, header at 0x1C\n"
            "form: $0210 (high-colour, mode 16)\n"
            "size: 1x1\n"
            "origin: -1,3\n"
            "version: 1\n"
            "flags: $02 (cache version 2)\n"
            "pixels: 4 bytes at 0x34\n"
            "mask: bitmask, 4 bytes at 0x38\n"
            "file size: 60 bytes\n");
}

// Every mode 16 byte is read as exactly the colour the system shows, and
// that colour converted again is the same byte.
TEST_F(Spr2PngCli, EveryMode16ByteComesBackThroughBothTools) {
  // A header of 24 bytes for a sprite of 256x1 pixels in mode 16: the width is 01 00, the height
  // 00 01. The pixel pointer at 12 holds 12 and so leads to offset 24, where the loop below
  // appends the pixels. The zero mask pointer makes the sprite solid. A row of 256 bytes is a
  // multiple of 4 and needs no filling up.
  TBytes file = FromHex("02 10 00 00 01 00 00 01 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00 00");
  // The pixel at column v holds byte v, so further down a position in the picture is also the byte
  // it came from.
  for (int v = 0; v < 256; ++v) file.push_back(static_cast<std::uint8_t>(v));
  Write("all.spr", file);
  sctest::TProcessResult run = Spr2Png({"-q", "all.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const TBytes rgba = LoadRgba(Path("all.spr.png"));
  // Has to stop the test on a wrong size, since the slices below reach up to byte 1024 without a
  // check of their own.
  ASSERT_EQ(rgba.size(), 256u * 4);
  for (std::size_t v = 0; v < 256; ++v) {
    const sprconv::TRgb shown = sprconv::Mode16SystemColour(static_cast<std::uint8_t>(v));
    // Pixel v takes the bytes from 4v up to 4v + 4, so byte 255 is checked at 1020 to 1023. Alpha
    // is FF throughout because the sprite has no mask.
    EXPECT_EQ(TBytes(rgba.begin() + static_cast<std::ptrdiff_t>(4 * v),
                     rgba.begin() + static_cast<std::ptrdiff_t>(4 * v + 4)),
              (TBytes{shown.R, shown.G, shown.B, 0xFF}))
        << "byte " << v;
  }
  // A value written out by hand for byte 255. The loop takes its expected colours from
  // Mode16SystemColour, so an error in that function that the program shares would pass there but
  // not here.
  EXPECT_EQ(TBytes(rgba.end() - 4, rgba.end()), FromHex("FF FB FF FF"));
  run = Png2Spr({"-q", "-m", "16", "-k", "solid", "--no-rle", "all.spr.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The comparison covers the header too, which is why png2spr was told solid and --no-rle: a mask
  // or a packed block would give other bytes even with all 256 pixels right.
  EXPECT_EQ(Read("all.spr.spr"), file);
}

// The frames of a GIF as shown, and their delays.
struct TGifFrames {
  std::vector<TBytes> Frames;
  // In hundredths of a second, the unit of the GIF format. Delays[i] belongs to Frames[i], and the
  // two lists have the same length.
  std::vector<std::int32_t> Delays;
  std::int32_t Width = 0, Height = 0;
};

// Reads the animation to its end with the project's own reader. Next fills the same buffer and the
// same info each time round and returns false after the last frame, so both are copied into the
// lists before the next call.
TGifFrames ReadGif(const fs::path& path) {
  sprconv::TGifReader reader(path, sprconv::kDefaultMaxPixels);
  TGifFrames out;
  out.Width = reader.Width();
  out.Height = reader.Height();
  TBytes rgba;
  sprconv::TGifReader::TFrameInfo info;
  while (reader.Next(rgba, info)) {
    out.Frames.push_back(rgba);
    out.Delays.push_back(info.Delay);
  }
  return out;
}

// A row of 2 x 2 frames, each of one colour.
TBytes FramesPng(const std::vector<TBytes>& colours) {
  // Three colours give a picture 6 pixels wide. Dividing x by 2 picks the colour, so columns 0 and
  // 1 take the first and columns 4 and 5 the last. Cut with --frames 2x2 it falls into whole
  // frames of one colour.
  const std::uint32_t w = static_cast<std::uint32_t>(colours.size()) * 2;
  TBytes rgba;
  for (int y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      rgba.insert(rgba.end(), colours[x / 2].begin(), colours[x / 2].end());
  return sctest::BuildRgbaPng(w, 2, rgba);
}

// The count is in pixels and the colour brings its own 4 bytes, so Filled(4, red) is the 16 bytes
// of a 2x2 frame.
TBytes Filled(std::size_t pixels, const TBytes& colour) {
  TBytes rgba;
  for (std::size_t i = 0; i < pixels; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
  return rgba;
}

// The members of a chain in a grid: as many columns as the square root of
// their number, rounded up; cells of the largest member's size, one pixel
// apart; each member at its cell's top left.
TEST_F(Spr2PngCli, SheetHoldsEveryMemberOfAChainInAGrid) {
  Write("c.spr", kChain);
  sctest::TProcessResult run = Spr2Png({"--sheet", "c.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The sheet takes the plain name c.spr.png, and with --sheet no PNG for each sprite appears:
  // there is no c.spr.2.png.
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr", "c.spr.png"}));
  // Two members of 1 x 1 in 2 columns: red, a gap, mode 16's green.
  EXPECT_EQ(sctest::Hex(LoadRgba(Path("c.spr.png"))),
            sctest::Hex(FromHex("FF 00 00 FF 00 00 00 00 00 FB 00 FF")));

  // A sheet larger than the limit is refused before anything is written.
  fs::remove(Path("c.spr.png"));
  // Each sprite is 1 pixel and within the limit of 2; it is the sheet of 1 + 1 + 1 = 3 columns
  // that exceeds it. With --gif given as well, the empty result shows that the refusal stops both
  // outputs.
  run = Spr2Png({"--sheet", "--gif", "--max-pixels", "2", "c.spr"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "spr2png: c.spr: a sheet of its 2 sprites would be an image of 3 x 1 pixels, more "
            "than the limit of 2 pixels; --max-pixels N raises the limit\n"
            "converted 0 of 1 files\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr"}));

  // Five of different sizes: 3 columns of cells of 2 x 2, 8 x 5 pixels.
  const TBytes red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255},
               white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
  // The widest member is 2 pixels and the tallest is 2, but they are not the same one. The cell
  // has to take its width from a.png and its height from b.png.
  Write("a.png", sctest::BuildRgbaPng(2, 1, Filled(2, red)));
  Write("b.png", sctest::BuildRgbaPng(1, 2, Filled(2, green)));
  Write("c.png", sctest::BuildRgbaPng(1, 1, blue));
  Write("d.png", sctest::BuildRgbaPng(1, 1, white));
  Write("e.png", sctest::BuildRgbaPng(1, 1, black));
  // Mode 64 brings these colours back unchanged, so the sheet can be compared with the very values
  // that went into the PNGs. The word after --join gives the output its name, five.spr.
  run = Png2Spr({"-q", "-m", "64", "--join", "five", "a.png", "b.png", "c.png", "d.png", "e.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  run = Spr2Png({"-q", "--sheet", "five.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Zero bytes are transparent black, the expected content of the gaps, of the unused part of a
  // cell and of the sixth cell, which has no member.
  TBytes expected(8 * 5 * 4, 0);
  // The sheet is 8 pixels wide, so a pixel begins at byte (y * 8 + x) * 4; for the black one at
  // 3,3 that is 27 * 4 = 108.
  const auto put = [&](std::size_t x, std::size_t y, const TBytes& c) {
    std::copy(c.begin(), c.end(), expected.begin() + static_cast<std::ptrdiff_t>((y * 8 + x) * 4));
  };
  // Cells start every 3 pixels, 2 for the cell and 1 for the gap. Member n, counted from 0, goes
  // to column n % 3 and row n / 3: the fifth is n = 4, column 1 and row 1, and so starts at 3,3.
  put(0, 0, red);
  put(1, 0, red);
  put(3, 0, green);
  put(3, 1, green);
  put(6, 0, blue);
  put(0, 3, white);
  put(3, 3, black);
  sprconv::TPngImage sheet;
  sheet.LoadFromFile(Path("five.spr.png"));
  // Width and height are checked by themselves because the list of pixels does not tell them: 5 x
  // 8 has as many bytes as 8 x 5.
  EXPECT_EQ(sheet.Width(), 8);
  EXPECT_EQ(sheet.Height(), 5);
  EXPECT_EQ(sctest::Hex(LoadRgba(Path("five.spr.png"))), sctest::Hex(expected));
}

// png2spr --animate, spr2png --gif, the project's GIF reader: the frames
// and their timing come back; the QL versions of each frame are not shown
// on a high-colour screen.
TEST_F(Spr2PngCli, GifPlaysAnAnimatedChainAsTheSystemShowsIt) {
  const TBytes red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
  Write("walk.png", FramesPng({red, green, blue}));
  // With --ql 4,8 the chain gets QL versions beside each frame, so it has more members than the
  // animation has frames. The count of three below therefore also checks that the GIF leaves them
  // out.
  sctest::TProcessResult run = Png2Spr(
      {"-q", "-m", "64", "--frames", "2x2", "--animate", "100,200,60", "--ql", "4,8", "walk.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  run = Spr2Png({"--gif", "walk.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Names(), (std::vector<std::string>{".sprite-converter.json", "walk.png", "walk.spr",
                                               "walk.spr.gif"}));
  const TGifFrames gif = ReadGif(Path("walk.spr.gif"));
  EXPECT_EQ(gif.Width, 2);
  EXPECT_EQ(gif.Height, 2);
  ASSERT_EQ(gif.Frames.size(), 3u);
  // 5, 10 and 3 polls of 2 hundredths.
  EXPECT_EQ(gif.Delays, (std::vector<std::int32_t>{10, 20, 6}));
  // The delays come from 100, 200 and 60 milliseconds: a poll is 20 milliseconds, so they are 5,
  // 10 and 3 polls, or 10, 20 and 6 hundredths. Three different times let a swapped pair show.
  EXPECT_EQ(gif.Frames[0], Filled(4, red));
  EXPECT_EQ(gif.Frames[1], Filled(4, green));
  EXPECT_EQ(gif.Frames[2], Filled(4, blue));

  // The sheet and the GIF together; the same through a pipe.
  run = Spr2Png({"--force", "--sheet", "--gif", "walk.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Names(), (std::vector<std::string>{".sprite-converter.json", "walk.png", "walk.spr",
                                               "walk.spr.gif", "walk.spr.png"}));
  sctest::TProcessOptions pipe;
  // The length is passed along because a sprite holds zero bytes, at which a plain C string would
  // end. Both results of Read live until the end of the whole expression, so the pointer is still
  // good while the string copies from it.
  pipe.Stdin =
      std::string(reinterpret_cast<const char*>(Read("walk.spr").data()), Read("walk.spr").size());
  run = sctest::RunProcess(SPR2PNG_EXE, {"--gif", "-"}, Path(""), pipe);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  Write("piped.gif", TBytes(run.Out.begin(), run.Out.end()));
  // The input has no name here, but the frames must be the same as those of the GIF written from
  // the file.
  EXPECT_EQ(ReadGif(Path("piped.gif")).Frames, gif.Frames);
}

TEST_F(Spr2PngCli, GifPlacesFramesByTheirOriginsAndCutsAlphaInTwo) {
  // A 2 x 2 and a 4 x 4 frame, each with its origin at its centre: the
  // small one lies in the middle of the large one's screen.
  const TBytes red = {255, 0, 0, 255}, half = {0, 0, 255, 128}, faint = {0, 255, 0, 127};
  // Row by row: red and half on top, faint and red below. Alpha 128 and 127 are the two values on
  // either side of the cut, so a threshold that is off by one fails the test.
  Write("small.png", sctest::BuildRgbaPng(2, 2, sctest::Concat({red, half, faint, red})));
  Write("large.png", sctest::BuildRgbaPng(4, 4, Filled(16, {9, 9, 9, 255})));
  // The value -1 for -x and -y puts the origin at the centre of each picture by itself: 1,1 for
  // the small one and 2,2 for the large one.
  sctest::TProcessResult run = Png2Spr({"-q", "-m", "64", "-x", "-1", "-y", "-1", "--animate",
                                        "100", "--join", "pair", "small.png", "large.png"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  run = Spr2Png({"-q", "--gif", "pair.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const TGifFrames gif = ReadGif(Path("pair.spr.gif"));
  // The screen has to hold both frames with their origins on one point. The large frame reaches as
  // far as the small one on each side, so the screen is no bigger than 4 x 4.
  EXPECT_EQ(gif.Width, 4);
  EXPECT_EQ(gif.Height, 4);
  ASSERT_EQ(gif.Frames.size(), 2u);
  TBytes first(16 * 4, 0);
  // Alpha 128 is opaque in its colour, 127 transparent.
  const TBytes opaqueHalf = {0, 0, 255, 255};
  // The small frame starts at 2 - 1 = 1 in both directions and covers columns 1 and 2 of rows 1
  // and 2. The pixel at column 1, row 2 is the one with alpha 127; it is left at zero here like
  // the border.
  std::copy(red.begin(), red.end(), first.begin() + (1 * 4 + 1) * 4);
  std::copy(opaqueHalf.begin(), opaqueHalf.end(), first.begin() + (1 * 4 + 2) * 4);
  std::copy(red.begin(), red.end(), first.begin() + (2 * 4 + 2) * 4);
  EXPECT_EQ(sctest::Hex(gif.Frames[0]), sctest::Hex(first));
  EXPECT_EQ(gif.Frames[1], Filled(16, {9, 9, 9, 255}));

  // A still sprite is a GIF of one frame.
  Write("a.spr", kAlphaExample);
  run = Spr2Png({"-q", "--gif", "a.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const TGifFrames still = ReadGif(Path("a.spr.gif"));
  ASSERT_EQ(still.Frames.size(), 1u);
  // A single frame has nothing to wait for, so its delay is 0.
  EXPECT_EQ(still.Delays, std::vector<std::int32_t>{0});
}

// A chain made by hand: a QL member first, which a high-colour screen passes
// over for the high-colour member of the same version; then a member of
// version 0, which may always be chosen and so fills the cycle to the end
// of the count's byte. Counts 0 to 3 show red, 4 to 255 green: 4 and 252
// polls.
TEST_F(Spr2PngCli, GifFollowsTheCountOfPollsThroughAHandMadeChain) {
  // The parts are written out by hand because the order of the members and their versions are the
  // point of this test. Each file is 24 bytes of header and 4 of pixels, 28 in all.
  sctest::TSpriteParts ql;
  ql.FormatWord = 0x0100;
  ql.Control = 0x0400;                 // version 4
  ql.Pixels = FromHex("80 80 00 00");  // white
  ql.Solid = true;
  // The next pointer stands at offset 20 of the header and counts from there: 20 + 8 = 28.
  ql.NextPointer = 8;  // the next header follows these 28 bytes
  // A copy, so version 4, the solid flag and the pointer to the next header carry over. The
  // version must stay equal to that of the QL member, for that makes the two alternatives for one
  // frame.
  sctest::TSpriteParts red = ql;
  red.FormatWord = 0x0240;
  red.Pixels = FromHex("FF 00 00 00");
  sctest::TSpriteParts green = red;
  green.Control = 0;  // version 0
  green.Pixels = FromHex("00 FF 00 00");
  // The last member has no next pointer, which ends the chain. Without this line the copied 8
  // would lead past the end of the file.
  green.NextPointer = std::nullopt;
  // The files can simply be put one after the other: their pointers count from their own place, so
  // none of them changes when a sprite is moved.
  Write("blink.spr", sctest::Concat({sctest::BuildSpriteFile(ql), sctest::BuildSpriteFile(red),
                                     sctest::BuildSpriteFile(green)}));
  const sctest::TProcessResult run = Spr2Png({"-q", "--gif", "blink.spr"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const TGifFrames gif = ReadGif(Path("blink.spr.gif"));
  // Two frames from three members: the white QL member must not appear.
  ASSERT_EQ(gif.Frames.size(), 2u);
  EXPECT_EQ(sctest::Hex(gif.Frames[0]), "FF 00 00 FF");
  EXPECT_EQ(sctest::Hex(gif.Frames[1]), "00 FF 00 FF");
  // A poll is 2 hundredths of a second, so 4 polls give 8 and 252 give 504. Together they make up
  // the 256 values of the count's byte.
  EXPECT_EQ(gif.Delays, (std::vector<std::int32_t>{8, 504}));
}

// -r reads the folders below a folder; with --output-dir they are mirrored.
TEST_F(Spr2PngCli, RecursiveMirrorsTheTree) {
  // One sprite at each of three depths, the lowest with the NAME_spr ending, so the walk has to
  // know both forms of name below the top folder too.
  Write("sprites/y.spr", kAlphaExample);
  Write("sprites/a/x.spr", kAlphaExample);
  Write("sprites/a/b/z_spr", kAlphaExample);
  // Without -r only the sprite directly in the folder is converted; the tree below shows the two
  // deeper ones without a PNG.
  sctest::TProcessResult run = Spr2Png({"-q", "sprites"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(sctest::Tree(Path("sprites")),
            (std::vector<std::string>{"a", "a/b", "a/b/z_spr", "a/x.spr", "y.spr", "y.spr.png"}));
  run = Spr2Png({"-q", "-r", "-o", "out", "sprites"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The tree starts below the folder that was named: the output is out/y.spr.png and not
  // out/sprites/y.spr.png.
  EXPECT_EQ(sctest::Tree(Path("out")),
            (std::vector<std::string>{"a", "a/b", "a/b/z_spr.png", "a/x.spr.png", "y.spr.png"}));
  EXPECT_EQ(LoadRgba(Path("out/a/b/z_spr.png")), kAlphaExampleRgba);
  // Beside each sprite without --output-dir, the GIFs too.
  run = Spr2Png({"-q", "-r", "--gif", "sprites"});
  // No --force is needed although y.spr.png exists by now, because --gif alone writes no PNG.
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(fs::exists(Path("sprites/a/b/z_spr.gif")));
  EXPECT_TRUE(fs::exists(Path("sprites/a/x.spr.gif")));
}

// A celebration of 14 frames in three poses (tests/fixtures/celebrate.png,
// frames of 32 x 32): its chain stores each pose once, the other frames
// pointing back at their blocks, and reads back as the chain of whole
// frames does, frame by frame and as an animation; spr2png --info names the
// sprite each shared block belongs to.
TEST_F(Spr2PngCli, RepeatedFramesAreStoredOnceAndReadBackWhole) {
  Write("celebrate.png", sctest::ReadFile(fs::path(SC_FIXTURES_DIR) / "celebrate.png"));
  const std::vector<std::string> animate = {"--frames", "32x32", "--animate", "100", "-q"};
  // Puts the common options first, then those of the call, then the picture. The list is taken by
  // value, so it can be changed here, and the two calls differ in nothing but what they pass.
  const auto png2spr = [&](std::vector<std::string> args) {
    args.insert(args.begin(), animate.begin(), animate.end());
    args.push_back("celebrate.png");
    const sctest::TProcessResult run = Png2Spr(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
  };
  png2spr({});
  // The second chain goes to a folder of its own under the same name, so the outputs of both can
  // be compared name by name.
  png2spr({"--no-share", "-o", "whole"});
  const TBytes shared = Read("celebrate.spr"), whole = Read("whole/celebrate.spr");
  // The blocks of 3 frames are stored instead of 14, but all 14 headers remain, so the bound is a
  // third of the size and not 3/14.
  EXPECT_LT(shared.size() * 3, whole.size());

  // The list holds plain C strings; each is turned into a std::string so that it can stand among
  // the arguments.
  for (const std::string file : {"celebrate.spr", "whole/celebrate.spr"}) {
    const sctest::TProcessResult run = Spr2Png({"-q", file});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // A run of its own, since the run before wrote only the PNGs and --gif writes only the GIF.
    ASSERT_EQ(Spr2Png({"-q", "--gif", file}).ExitCode, 0);
  }
  // X.spr.png, then X.spr.2.png to X.spr.14.png.
  std::vector<std::string> pngs = {".png"};
  for (int n = 2; n <= 14; ++n) pngs.push_back(std::string(".").append(std::to_string(n)) + ".png");
  for (const std::string& png : pngs)
    EXPECT_EQ(Read("celebrate.spr" + png), Read("whole/celebrate.spr" + png)) << png;
  // Compared byte by byte: equal frames with equal times must give the same GIF, however the chain
  // stores them.
  EXPECT_EQ(Read("celebrate.spr.gif"), Read("whole/celebrate.spr.gif"));

  const sctest::TProcessResult info = Spr2Png({"--info", "celebrate.spr"});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  std::size_t notes = 0;
  // Counts the notes by searching on from one place past the last hit until nothing is found.
  for (std::size_t at = info.Out.find(", shared with sprite "); at != std::string::npos;
       at = info.Out.find(", shared with sprite ", at + 1))
    ++notes;
  // Of the 14 frames 3 are new poses and 11 are repeats. Each repeat shares two blocks, which
  // makes 22 notes.
  EXPECT_EQ(notes, 2u * 11u) << info.Out;  // pixels and mask of the 11 repeated frames
  // Frame 4 (sprite 5) is frame 0 again.
  const std::size_t fifth = info.Out.find("sprite: 5 of 14");
  ASSERT_NE(fifth, std::string::npos);
  // The 2048 bytes are 32 x 32 pixels of 2 bytes, so the note looked for is that of a pixel block.
  // Sprites are counted from 1 in this text, so frame 0 is sprite 1.
  EXPECT_NE(info.Out.find("(2048 unpacked), shared with sprite 1\n", fifth), std::string::npos);
  const sctest::TProcessResult plain = Spr2Png({"--info", "whole/celebrate.spr"});
  // Stored with --no-share, each frame has blocks of its own and there is nothing to note.
  EXPECT_EQ(plain.Out.find("shared"), std::string::npos);
}

TEST_F(Spr2PngCli, RoundTripThroughBothTools) {
  TBytes rgba(7 * 5 * 4);
  // A fixed seed, and the standard lays down the sequence of mt19937, so each run works on the
  // same picture and a failure can be repeated.
  std::mt19937 random(7);
  // Every fourth byte is alpha and takes one of 0, 127 and 254, so the picture has clear, half and
  // nearly opaque pixels; the other bytes are the low 8 bits of the random number.
  for (std::size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? (random() % 3) * 127 : random());
  const TBytes randomPng = sctest::BuildRgbaPng(7, 5, rgba);
  const TBytes suitePng = sctest::ReadFile(fs::path(SC_PNGSUITE_DIR) / "basn6a08.png");

  struct TCase {
    const char* Name = "";
    std::vector<std::string> Options{};  // the same for both conversions into sprites
    bool Shadow = false;                 // for the first only
  };
  const TCase cases[] = {
      {.Name = "mode16-bitmask", .Options = {"-m", "16", "-k", "bitmask"}},
      {.Name = "mode32-alpha", .Options = {"-m", "32", "-k", "alpha"}},
      {.Name = "mode64-alpha-unpacked", .Options = {"-m", "64", "-k", "alpha", "--no-rle"}},
      {.Name = "mode64-solid", .Options = {"-m", "64", "-k", "solid"}},
      {.Name = "mode32-shadow", .Options = {"-m", "32", "-k", "alpha"}, .Shadow = true},
  };
  // Each case goes PNG to sprite to PNG to sprite. The two sprites are compared and not the two
  // PNGs, because the first conversion may lose something, such as colours in mode 16 or half
  // alpha in a bitmask. What is in the sprite already must survive.
  for (const TCase& c : cases) {
    for (const auto& [image, png] :
         {std::pair{"random", randomPng}, std::pair{"suite", suitePng}}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + image);
      // A folder for each case keeps the files of one apart from those of the next, so no run
      // meets an output that already exists.
      const std::string base = std::string(c.Name) + "/" + image;
      Write(base + ".png", png);
      std::vector<std::string> args = c.Options;
      // Both conversions get the same origin, since whole files are compared and the origin is
      // part of the header.
      args.insert(args.end(), {"-x", "1", "-y", "2", "-q"});
      // Copied before any input is named: first gets the original picture, while args is kept for
      // the second conversion and its own input.
      std::vector<std::string> first = args;
      if (c.Shadow) first.push_back("-s");
      first.push_back(base + ".png");
      sctest::TProcessResult run = Png2Spr(first);
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      run = Spr2Png({"-q", base + ".spr"});
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      // With -q not even the closing count is printed, so anything here would be a warning about a
      // sprite that png2spr has just written.
      EXPECT_EQ(run.Err, "");
      // The shadow is in the image now; the second conversion goes without it.
      args.push_back(base + ".spr.png");
      run = Png2Spr(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      const TBytes original = Read(base + ".spr");
      const TBytes again = Read(base + ".spr.spr");
      // The names grow with each step: base.spr, then base.spr.png, then base.spr.spr, so all of
      // them are still there to be compared.
      EXPECT_EQ(again, original) << sctest::DescribeDifference(again, original);
      // Decoding both gives the same header and pixels.
      EXPECT_EQ(sprconv::ReadSprite(again).Rgba, sprconv::ReadSprite(original).Rgba);
    }
  }
}

}  // namespace
