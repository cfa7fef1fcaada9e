// The spr2png command line, run as a program.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "png/png_image.h"
#include "png_builder.h"
#include "process.h"
#include "reading/sprite_reader.h"
#include "temp_dir.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;
using sctest::FromHex;

// Two reference files: a 2x1 sprite in mode 32 with an alpha mask (white
// opaque, black at alpha 128), and 16 opaque white pixels with both blocks
// packed.
const TBytes kAlphaExample = FromHex(
    "02 20 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 FF FF 00 00 FF 80");
const TBytes kPackedExample = FromHex(
    "02 20 00 E0 00 10 00 01 00 00 00 00 00 00 00 0C 00 00 00 14 00 00 00 00 "
    "52 4C 45 32 00 00 00 20 F1 FF FF 00 52 4C 45 31 00 00 00 10 F1 FF");

const TBytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The pixels of a PNG file as 8-bit RGBA.
TBytes LoadRgba(const fs::path& path) {
  sprconv::TPngImage png;
  png.LoadFromFile(path);
  const auto rgba = png.Pixels();
  return TBytes(rgba.begin(), rgba.end());
}

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadText(const fs::path& path) {
  const TBytes bytes = sctest::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

class Spr2PngCli : public ::testing::Test {
 protected:
  // Runs a tool in the test's folder.
  TRun Run(const char* exe, const std::vector<std::string>& args) {
    std::string command = "cd " + Quote(dir_.Path().string()) + " && " + Quote(exe);
    for (const std::string& arg : args) command.append(" ").append(Quote(arg));
    command +=
        " >" + Quote((capture_ / "out").string()) + " 2>" + Quote((capture_ / "err").string());
    const int raw = std::system(command.c_str());
    TRun run;
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Out = ReadText(capture_ / "out");
    run.Err = ReadText(capture_ / "err");
    return run;
  }
  TRun Spr2Png(const std::vector<std::string>& args) { return Run(SPR2PNG_EXE, args); }
  TRun Png2Spr(const std::vector<std::string>& args) { return Run(PNG2SPR_EXE, args); }

  fs::path Path(const std::string& name) const { return dir_ / name; }
  void Write(const std::string& name, const TBytes& bytes) const {
    fs::create_directories(Path(name).parent_path());
    sctest::WriteFile(Path(name), bytes);
  }
  TBytes Read(const std::string& name) const { return sctest::ReadFile(Path(name)); }
  bool IsPng(const std::string& name) const {
    const TBytes bytes = Read(name);
    return bytes.size() > 8 && TBytes(bytes.begin(), bytes.begin() + 8) == kPngSignature;
  }
  std::vector<std::string> Names(const std::string& folder = ".") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Path(folder))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  sctest::TTempDir dir_;
  sctest::TTempDir capture_;
};

TEST_F(Spr2PngCli, ExitStatusesOfTheCommandLine) {
  Write("a.spr", kAlphaExample);
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Out;  // must appear in standard output
    std::string Err;  // must appear in standard error
  };
  const TCase cases[] = {
      {{},
       2,
       "",
       "spr2png: nothing to do: name sprite files or folders, or - for standard input\n"
       "Run 'spr2png --help' for more information.\n"},
      {{"--bogus", "a.spr"}, 2, "", "spr2png: unknown option --bogus\nRun 'spr2png --help'"},
      {{"-j", "0", "a.spr"},
       2,
       "",
       "spr2png: --jobs must be a whole number from 1 to 1024, not 0\n"},
      {{"-j", "many", "a.spr"}, 2, "", "--jobs must be a whole number from 1 to 1024, not many\n"},
      {{"-j", "2", "-j", "3", "a.spr"}, 2, "", "spr2png: option --jobs is given more than once\n"},
      {{"-o"}, 2, "", "spr2png: option --output-dir needs a value\n"},
      {{"--help"}, 0, "Usage: spr2png [OPTIONS] SPRITE...", ""},
      {{"--help"}, 0, "spr2png ball.spr", ""},
      {{"--version"}, 0, std::string("spr2png ") + sprconv::kVersion + "\n", ""},
      {{"--info", "a.spr"}, 0, "file: a.spr\n", "converted 1 of 1 files\n"},
      {{"--info", "missing.spr"},
       1,
       "",
       "spr2png: missing.spr: cannot open: No such file or directory\n"},
      {{"--info", "a.spr", "missing.spr"}, 1, "file: a.spr\n", "converted 1 of 2 files\n"},
      {{"--info", "."}, 0, "file: ./a.spr\n", "converted 1 of 1 files\n"},
  };
  for (const TCase& c : cases) {
    std::string line;
    for (const std::string& a : c.Args) line += " " + a;
    SCOPED_TRACE("spr2png" + line);
    const TRun run = Spr2Png(c.Args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"a.spr"}) << "no output without a conversion";
}

TEST_F(Spr2PngCli, NeverReplacesAFileWithoutForce) {
  Write("a.spr", kAlphaExample);
  TRun run = Spr2Png({"a.spr"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  EXPECT_TRUE(IsPng("a.spr.png"));

  const TBytes old = {'o', 'l', 'd'};
  Write("a.spr.png", old);
  run = Spr2Png({"a.spr"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "spr2png: a.spr: a.spr.png exists (use --force to replace it)\n"
            "converted 0 of 1 files\n");
  EXPECT_EQ(Read("a.spr.png"), old);

  run = Spr2Png({"--force", "a.spr"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(IsPng("a.spr.png"));
  // No temporary file is left behind on any of these paths.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.spr", "a.spr.png"}));

  // The PNG holds the sprite's pixels: converting it back gives the sprite.
  run = Png2Spr({"-m", "32", "-k", "alpha", "-x", "0", "-y", "0", "-q", "a.spr.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Read("a.spr.spr"), kAlphaExample);
}

TEST_F(Spr2PngCli, WritesIntoTheOutputFolder) {
  Write("a.spr", kAlphaExample);
  Write("other/a.spr", kPackedExample);
  const TRun run = Spr2Png({"-o", "out/deeper", "a.spr", "other/a.spr"});
  EXPECT_EQ(run.Status, 1);
  // Both would write out/deeper/a.spr.png: the first wins.
  EXPECT_EQ(run.Err,
            "spr2png: other/a.spr: out/deeper/a.spr.png is already the output of a.spr; not "
            "converted\n"
            "converted 1 of 2 files\n");
  EXPECT_TRUE(IsPng("out/deeper/a.spr.png"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.spr", "other", "out"}));
  EXPECT_EQ(Names("other"), std::vector<std::string>{"a.spr"});
}

TEST_F(Spr2PngCli, InfoShowsHeaderAndBlocks) {
  Write("a.spr", kAlphaExample);
  Write("packed.spr", kPackedExample);
  const TRun run = Spr2Png({"--info", "-q", "a.spr", "packed.spr"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out,
            "file: a.spr\n"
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
            "file size: 46 bytes\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.spr", "packed.spr"}));
}

// A chain of a red mode 64 sprite and a green mode 16 one with a bitmask,
// version 1 and cache version 2.
const TBytes kChain = FromHex(
    "02 40 00 00 00 01 00 01 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00 08 FF 00 00 00 "
    "02 10 01 02 00 01 00 01 FF FF 00 03 00 00 00 0C 00 00 00 0C 00 00 00 00 92 00 00 00 "
    "FF 00 00 00");

TEST_F(Spr2PngCli, ChainsGiveOnePngPerSprite) {
  Write("c.spr", kChain);
  TRun run = Spr2Png({"c.spr"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr", "c.spr.2.png", "c.spr.png"}));
  EXPECT_EQ(LoadRgba(Path("c.spr.png")), FromHex("FF 00 00 FF"));
  EXPECT_EQ(LoadRgba(Path("c.spr.2.png")), FromHex("00 FF 00 FF"));

  // The second PNG exists: nothing is written without --force.
  fs::remove(Path("c.spr.png"));
  run = Spr2Png({"c.spr"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "spr2png: c.spr: c.spr.2.png exists (use --force to replace it)\n"
            "converted 0 of 1 files\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.spr", "c.spr.2.png"}));

  run = Spr2Png({"--info", "-q", "c.spr"});
  EXPECT_EQ(run.Status, 0) << run.Err;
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

TEST_F(Spr2PngCli, RefusesWhatItCannotRead) {
  TBytes ql = kAlphaExample;
  ql[0] = 0x01;
  ql[1] = 0x05;
  Write("ql.spr", ql);
  Write("big.spr", kPackedExample);
  const TRun run = Spr2Png({"--max-pixels", "15", "ql.spr", "big.spr"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "spr2png: ql.spr: QL sprite of mode byte $05: not supported\n"
            "spr2png: big.spr: sprite of 16x1 pixels is larger than the limit of 15 pixels; "
            "--max-pixels N raises the limit\n"
            "converted 0 of 2 files\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.spr", "ql.spr"}));
}

// Every mode 16 byte, read as the colour the system shows and converted
// again, is the same byte: black and white exactly.
TEST_F(Spr2PngCli, EveryMode16ByteComesBackThroughBothTools) {
  TBytes file = FromHex("02 10 00 00 01 00 00 01 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00 00");
  for (int v = 0; v < 256; ++v) file.push_back(static_cast<std::uint8_t>(v));
  Write("all.spr", file);
  TRun run = Spr2Png({"-q", "all.spr"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TBytes rgba = LoadRgba(Path("all.spr.png"));
  ASSERT_EQ(rgba.size(), 256u * 4);
  EXPECT_EQ(TBytes(rgba.begin(), rgba.begin() + 4), FromHex("00 00 00 FF"));
  EXPECT_EQ(TBytes(rgba.end() - 4, rgba.end()), FromHex("FF FF FF FF"));
  run = Png2Spr({"-q", "-m", "16", "-k", "solid", "--no-rle", "all.spr.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Read("all.spr.spr"), file);
}

// A folder stands for its sprite files, - for standard input and output; a
// PNG given by mistake is named as such.
TEST_F(Spr2PngCli, FoldersPipesAndAPngByMistake) {
  Write("art/b.spr", kAlphaExample);
  Write("art/a.SPR", kPackedExample);
  Write("art/c.txt", kAlphaExample);
  Write("ball.png", sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255}));
  TRun run = Spr2Png({"-q", "art"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(Names("art"),
            (std::vector<std::string>{"a.SPR", "a.SPR.png", "b.spr", "b.spr.png", "c.txt"}));

  run = Spr2Png({"ball.png"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "spr2png: ball.png: is a PNG image; png2spr converts PNG images into sprites\n"
            "converted 0 of 1 files\n");

  const std::string sprite(kAlphaExample.begin(), kAlphaExample.end());
  const sctest::TProcessResult pipe = sctest::RunProcess(SPR2PNG_EXE, {"-"}, Path("."), sprite);
  EXPECT_EQ(pipe.ExitCode, 0) << pipe.Err;
  const sctest::TTempDir out;
  sctest::WriteFile(out / "piped.png", TBytes(pipe.Out.begin(), pipe.Out.end()));
  EXPECT_EQ(LoadRgba(out / "piped.png"), FromHex("FF FF FF FF 00 00 00 80"));
  EXPECT_EQ(pipe.Err, "converted 1 of 1 files\n");

  const TBytes pngBytes = Read("ball.png");
  const std::string png(pngBytes.begin(), pngBytes.end());
  const sctest::TProcessResult wrong = sctest::RunProcess(SPR2PNG_EXE, {"-"}, Path("."), png);
  EXPECT_EQ(wrong.ExitCode, 1);
  EXPECT_EQ(wrong.Out, "");
  EXPECT_NE(wrong.Err.find("spr2png: -: is a PNG image"), std::string::npos) << wrong.Err;
}

TEST_F(Spr2PngCli, ReportsABrokenFileAndConvertsTheOthers) {
  Write("good1.spr", kAlphaExample);
  TBytes broken = kPackedExample;
  broken[32] = 0x80;
  Write("broken.spr", broken);
  Write("good2.spr", kPackedExample);
  const TRun run = Spr2Png({"-j", "3", "good1.spr", "broken.spr", "missing.spr", "good2.spr"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "spr2png: broken.spr: pixel block at 0x18: RLE group at 0x20 runs past the unpacked "
            "length 32\n"
            "spr2png: missing.spr: cannot open: No such file or directory\n"
            "converted 2 of 4 files\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_TRUE(IsPng("good1.spr.png"));
  EXPECT_TRUE(IsPng("good2.spr.png"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"broken.spr", "good1.spr", "good1.spr.png",
                                               "good2.spr", "good2.spr.png"}));
}

TEST_F(Spr2PngCli, RoundTripThroughBothTools) {
  TBytes rgba(7 * 5 * 4);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? (random() % 3) * 127 : random());
  const TBytes randomPng = sctest::BuildRgbaPng(7, 5, rgba);
  const TBytes suitePng = sctest::ReadFile(fs::path(SC_PNGSUITE_DIR) / "basn6a08.png");

  struct TCase {
    const char* Name;
    std::vector<std::string> Options;
    bool Shadow;
  };
  const TCase cases[] = {
      {"mode16-bitmask", {"-m", "16", "-k", "bitmask"}, false},
      {"mode32-alpha", {"-m", "32", "-k", "alpha"}, false},
      {"mode64-alpha-unpacked", {"-m", "64", "-k", "alpha", "--no-rle"}, false},
      {"mode64-solid", {"-m", "64", "-k", "solid"}, false},
      {"mode32-shadow", {"-m", "32", "-k", "alpha"}, true},
  };
  for (const TCase& c : cases) {
    for (const auto& [image, png] :
         {std::pair{"random", randomPng}, std::pair{"suite", suitePng}}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + image);
      const std::string base = std::string(c.Name) + "/" + image;
      Write(base + ".png", png);
      std::vector<std::string> args = c.Options;
      args.insert(args.end(), {"-x", "1", "-y", "2", "-q"});
      std::vector<std::string> first = args;
      if (c.Shadow) first.push_back("-s");
      first.push_back(base + ".png");
      TRun run = Png2Spr(first);
      ASSERT_EQ(run.Status, 0) << run.Err;
      run = Spr2Png({"-q", base + ".spr"});
      ASSERT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
      // The shadow is in the image now; the second conversion goes without it.
      args.push_back(base + ".spr.png");
      run = Png2Spr(args);
      ASSERT_EQ(run.Status, 0) << run.Err;
      const TBytes original = Read(base + ".spr");
      const TBytes again = Read(base + ".spr.spr");
      EXPECT_EQ(again, original) << "first difference at byte "
                                 << sctest::FirstDifference(again, original);
      // Decoding both gives the same header and pixels.
      EXPECT_EQ(sprconv::ReadSprite(again).Rgba, sprconv::ReadSprite(original).Rgba);
    }
  }
}

}  // namespace
