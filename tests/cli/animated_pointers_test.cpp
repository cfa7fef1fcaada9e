// The worked animated pointers of the README and of png2spr's manual page,
// run as they are written there: a sheet, a packer's atlas, an Aseprite
// file and an animated GIF, each made here as the text describes it (the
// same names, sizes, frames, tags and timing), converted by the command the
// documents show, and checked as they tell a user to check it: spr2png
// --info for the members, their sizes and versions, spr2png --gif for the
// animation, frame by frame with its delays. The last test finds every one
// of these commands in both documents, so that an example changed there
// fails here until it is true again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ase_writer.h"
#include "bytes.h"
#include "cli_cases.h"
#include "files.h"
#include "gif/gif_reader.h"
#include "gif_builder.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

using TColour = std::array<std::uint8_t, 4>;
// Colours that mode 32 keeps exactly, so that the GIF shows them as drawn.
constexpr TColour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kMagenta{255, 0, 255, 255}, kCyan{0, 255, 255, 255};
constexpr std::array<TColour, 6> kColours{kRed, kGreen, kBlue, kYellow, kMagenta, kCyan};

// An RGBA picture of w x h, transparent but for a rectangle of one colour.
struct TPicture {
  int Width = 0, Height = 0;
  TBytes Rgba{};
};

TPicture Box(int w, int h, int x0, int y0, int bw, int bh, const TColour& colour) {
  TPicture picture{w, h, TBytes(std::size_t(w) * std::size_t(h) * 4, 0)};
  for (int y = y0; y < y0 + bh; ++y)
    for (int x = x0; x < x0 + bw; ++x)
      std::copy(colour.begin(), colour.end(),
                picture.Rgba.begin() + (std::ptrdiff_t(y) * w + x) * 4);
  return picture;
}

// A 32 x 32 frame: a square of the colour with 4 transparent pixels around it.
TPicture Frame32(const TColour& colour) {
  return Box(32, 32, 4, 4, 24, 24, colour);
}

// Pictures side by side, top-aligned, in one PNG.
TBytes Strip(const std::vector<TPicture>& pictures) {
  int w = 0, h = 0;
  for (const TPicture& p : pictures) {
    w += p.Width;
    h = std::max(h, p.Height);
  }
  TBytes rgba(std::size_t(w) * std::size_t(h) * 4, 0);
  int left = 0;
  for (const TPicture& p : pictures) {
    for (int y = 0; y < p.Height; ++y)
      std::copy_n(p.Rgba.begin() + std::ptrdiff_t(y) * p.Width * 4, p.Width * 4,
                  rgba.begin() + (std::ptrdiff_t(y) * w + left) * 4);
    left += p.Width;
  }
  return sctest::BuildRgbaPng(std::uint32_t(w), std::uint32_t(h), rgba);
}

// walk.png: a walk cycle of four 32 x 32 frames side by side, 128 x 32.
TBytes WalkSheet() {
  return Strip({Frame32(kRed), Frame32(kGreen), Frame32(kBlue), Frame32(kYellow)});
}

// hero.png and hero.json as Aseprite's sprite sheet export writes them
// (JSON hash, trimmed): six frames "hero 0.aseprite" ... of 32 x 32, each
// cut down to its square, every square of another size and place; the tags
// idle (frames 0-1, 200 ms each) and run (2-5: 80, 80, 80 and 120 ms).
struct TTrim {
  int X, Y, W, H;
};
TTrim HeroTrim(int k) {
  return {4 + k, 2 + k, 20 - k, 24 - 2 * k};
}
constexpr std::array<int, 6> kHeroMs{200, 200, 80, 80, 80, 120};

TPicture HeroFrame(int k) {
  const TTrim t = HeroTrim(k);
  return Box(32, 32, t.X, t.Y, t.W, t.H, kColours[std::size_t(k)]);
}

TBytes HeroSheet() {
  std::vector<TPicture> trimmed;
  for (int k = 0; k < 6; ++k) {
    const TTrim t = HeroTrim(k);
    trimmed.push_back(Box(t.W, t.H, 0, 0, t.W, t.H, kColours[std::size_t(k)]));
  }
  return Strip(trimmed);
}

TBytes HeroList() {
  std::string frames;
  int left = 0;
  for (int k = 0; k < 6; ++k) {
    const TTrim t = HeroTrim(k);
    const auto n = [](int v) { return std::to_string(v); };
    frames +=
        (k ? ",\n  \"hero " : "\n  \"hero ") + n(k) +
        ".aseprite\": {\"frame\": {\"x\": " + n(left) + ", \"y\": 0, \"w\": " + n(t.W) +
        ", \"h\": " + n(t.H) +
        "}, \"rotated\": false, \"trimmed\": true, \"spriteSourceSize\": {\"x\": " + n(t.X) +
        ", \"y\": " + n(t.Y) + ", \"w\": " + n(t.W) + ", \"h\": " + n(t.H) +
        "}, \"sourceSize\": {\"w\": 32, \"h\": 32}, \"duration\": " + n(kHeroMs[std::size_t(k)]) +
        "}";
    left += t.W;
  }
  const std::string text =
      "{\"frames\": {" + frames +
      "},\n\"meta\": {\"app\": \"https://www.aseprite.org/\", \"version\": \"1.3\", "
      "\"image\": \"hero.png\", \"format\": \"RGBA8888\", \"size\": {\"w\": " +
      std::to_string(left) +
      ", \"h\": 24}, \"scale\": \"1\", \"frameTags\": [\n"
      "  {\"name\": \"idle\", \"from\": 0, \"to\": 1, \"direction\": \"forward\"},\n"
      "  {\"name\": \"run\", \"from\": 2, \"to\": 5, \"direction\": \"forward\"}]}}\n";
  return TBytes(text.begin(), text.end());
}

// knight.aseprite: 32 x 32, six frames; the tag idle over frames 0-1 (200
// ms each), the tag attack over 2-5 in ping-pong (100, 100, 100, 200 ms).
constexpr std::array<std::uint16_t, 6> kKnightMs{200, 200, 100, 100, 100, 200};

TBytes Knight() {
  sctest::TAseRecipe recipe;
  recipe.Width = 32;
  recipe.Height = 32;
  recipe.Layers = {{.Name = "knight"}};
  for (std::size_t k = 0; k < 6; ++k)
    recipe.Frames.push_back(
        {.Duration = kKnightMs[k],
         .Cels = {{.Width = 32, .Height = 32, .Pixels = Frame32(kColours[k]).Rgba}}});
  recipe.Tags = {{.From = 0, .To = 1, .Direction = 0, .Name = "idle"},
                 {.From = 2, .To = 5, .Direction = 2, .Name = "attack"}};
  return sctest::BuildAse(recipe);
}

// bubble.gif: an animated GIF of three 24 x 24 frames, shown 0.2, 0.1 and
// 0.1 s.
TPicture BubbleFrame(int k) {
  return Box(24, 24, 4, 4, 16, 16, kColours[std::size_t(k)]);
}

TBytes Bubble() {
  sctest::TGifRecipe recipe{
      .Width = 24, .Height = 24, .Palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}};
  const std::array<std::int32_t, 3> delays{20, 10, 10};
  for (int k = 0; k < 3; ++k) {
    sctest::TGifFrame frame{.Width = 24,
                            .Height = 24,
                            .Delay = delays[std::size_t(k)],
                            .Disposal = 2,
                            .Transparent = 0};
    frame.Indices.assign(24 * 24, 0);
    for (int y = 4; y < 20; ++y)
      for (int x = 4; x < 20; ++x)
        frame.Indices[std::size_t(y) * 24 + std::size_t(x)] = std::uint8_t(k + 1);
    recipe.Frames.push_back(frame);
  }
  return sctest::BuildGif(recipe);
}

// One worked example: its inputs, the command, what it writes, and the
// animated pointer as spr2png shows it.
struct TExample {
  std::string Name;
  std::map<std::string, TBytes> Inputs;
  std::vector<std::string> Args;  // png2spr's
  std::vector<std::string> Written;
  std::string Chain;
  std::vector<int> Versions;         // each member's, as --info prints them
  std::vector<std::int32_t> Delays;  // each GIF frame's, in hundredths
  std::vector<TPicture> Frames;      // each GIF frame as shown
  // What the documents show of spr2png for it: --gif CHAIN, --info CHAIN.
  bool ShowsGif = true;
  bool ShowsInfo = false;
};

std::vector<TExample> Examples() {
  const std::map<std::string, TBytes> knight = {{"knight.aseprite", Knight()}};
  const std::map<std::string, TBytes> bubble = {{"bubble.gif", Bubble()}};
  const auto knightFrame = [](std::size_t k) { return Frame32(kColours[k]); };
  std::vector<TPicture> bubbleFrames = {BubbleFrame(0), BubbleFrame(1), BubbleFrame(2)};
  return {
      {.Name = "a sheet cut into 32x32 frames, 100 ms each",
       .Inputs = {{"walk.png", WalkSheet()}},
       .Args = {"--frames", "32x32", "--animate", "100", "walk.png"},
       .Written = {"walk.spr"},
       .Chain = "walk.spr",
       .Versions = {5, 10, 15, 20},
       .Delays = {10, 10, 10, 10},
       .Frames = {Frame32(kRed), Frame32(kGreen), Frame32(kBlue), Frame32(kYellow)},
       .ShowsInfo = true},
      {.Name = "an atlas's tag, trimmed frames at their untrimmed size, timed by the list",
       .Inputs = {{"hero.png", HeroSheet()}, {"hero.json", HeroList()}},
       .Args = {"--frames-from", "hero.json", "--tag", "run", "--animate", "hero.png"},
       .Written = {"hero.spr"},
       .Chain = "hero.spr",
       .Versions = {4, 8, 12, 18},
       .Delays = {8, 8, 8, 12},
       .Frames = {HeroFrame(2), HeroFrame(3), HeroFrame(4), HeroFrame(5)}},
      {.Name = "an Aseprite file's ping-pong tag, timed by its durations",
       .Inputs = knight,
       .Args = {"--tag", "attack", "knight.aseprite"},
       .Written = {"knight.spr"},
       .Chain = "knight.spr",
       .Versions = {5, 10, 15, 25, 30, 35},
       .Delays = {10, 10, 10, 20, 10, 10},
       .Frames = {knightFrame(2), knightFrame(3), knightFrame(4), knightFrame(5), knightFrame(4),
                  knightFrame(3)}},
      {.Name = "another tag of the file, under a name of its own",
       .Inputs = knight,
       .Args = {"--join", "knight_idle", "--tag", "idle", "--animate", "knight.aseprite"},
       .Written = {"knight_idle.spr"},
       .Chain = "knight_idle.spr",
       .Versions = {10, 20},
       .Delays = {20, 20},
       .Frames = {knightFrame(0), knightFrame(1)},
       .ShowsGif = false},
      {.Name = "an animated GIF, timed by its delays",
       .Inputs = bubble,
       .Args = {"bubble.gif"},
       .Written = {"bubble.spr"},
       .Chain = "bubble.spr",
       .Versions = {10, 15, 20},
       .Delays = {20, 10, 10},
       .Frames = bubbleFrames},
      {.Name = "an animated GIF timed anew",
       .Inputs = bubble,
       .Args = {"--animate", "60", "bubble.gif"},
       .Written = {"bubble.spr"},
       .Chain = "bubble.spr",
       .Versions = {3, 6, 9},
       .Delays = {6, 6, 6},
       .Frames = bubbleFrames,
       .ShowsGif = false},
  };
}

std::string CommandLine(const std::string& tool, const std::vector<std::string>& args) {
  std::string line = tool;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The values after "key: " on the lines of --info that start with it.
std::vector<std::string> Fields(const std::string& info, const std::string& key) {
  std::vector<std::string> values;
  for (const std::string& line : Lines(info))
    if (line.rfind(key + ": ", 0) == 0) values.push_back(line.substr(key.size() + 2));
  return values;
}

struct TGifShown {
  std::int32_t Width = 0, Height = 0;
  std::vector<TBytes> Frames;
  std::vector<std::int32_t> Delays;
};

TGifShown ReadGif(const fs::path& path) {
  sprconv::TGifReader reader(path, 1 << 20);
  TGifShown out{reader.Width(), reader.Height(), {}, {}};
  TBytes screen;
  sprconv::TGifReader::TFrameInfo info;
  while (reader.Next(screen, info)) {
    out.Frames.push_back(screen);
    out.Delays.push_back(info.Delay);
  }
  return out;
}

class TAnimatedPointer : public testing::TestWithParam<TExample> {};

TEST_P(TAnimatedPointer, IsWhatTheDocumentsSay) {
  const TExample& e = GetParam();
  const sctest::TTempDir dir;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : e.Inputs) {
    sctest::WriteFile(dir / name, bytes);
    names.push_back(name);
  }
  sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, e.Args, dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << CommandLine("png2spr", e.Args) << "\n" << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  names.insert(names.end(), e.Written.begin(), e.Written.end());
  // And the record png2spr keeps of what made it, for --update.
  names.push_back(".sprite-converter.json");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(sctest::Listing(dir.Path()), names);

  // spr2png --info: one member a frame, each the frame's size, origin 0,0,
  // carrying the poll at which the next one follows.
  run = sctest::RunProcess(SPR2PNG_EXE, {"--info", e.Chain}, dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::size_t members = e.Versions.size();
  EXPECT_EQ(Fields(run.Out, "sprites"),
            std::vector<std::string>{std::to_string(members) + " in a chain"})
      << run.Out;
  const std::string size =
      std::to_string(e.Frames.front().Width) + "x" + std::to_string(e.Frames.front().Height);
  EXPECT_EQ(Fields(run.Out, "size"), std::vector<std::string>(members, size)) << run.Out;
  EXPECT_EQ(Fields(run.Out, "origin"), std::vector<std::string>(members, "0,0")) << run.Out;
  std::vector<std::string> versions;
  for (int v : e.Versions) versions.push_back(std::to_string(v));
  EXPECT_EQ(Fields(run.Out, "version"), versions) << run.Out;

  // spr2png --gif: the animation as it plays, frame by frame.
  run = sctest::RunProcess(SPR2PNG_EXE, {"--gif", e.Chain}, dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  ASSERT_TRUE(fs::is_regular_file(dir / (e.Chain + ".gif")));
  const TGifShown gif = ReadGif(dir / (e.Chain + ".gif"));
  EXPECT_EQ(gif.Width, e.Frames.front().Width);
  EXPECT_EQ(gif.Height, e.Frames.front().Height);
  EXPECT_EQ(gif.Delays, e.Delays);
  ASSERT_EQ(gif.Frames.size(), e.Frames.size());
  for (std::size_t k = 0; k < e.Frames.size(); ++k)
    EXPECT_EQ(gif.Frames[k], e.Frames[k].Rgba)
        << "frame " << k << ": " << sctest::DescribeDifference(gif.Frames[k], e.Frames[k].Rgba);
}

INSTANTIATE_TEST_SUITE_P(Documented, TAnimatedPointer, testing::ValuesIn(Examples()),
                         sctest::TCliCaseTestName());

// The sheet as assembler source: one sprite, sp_walk, whose members are
// labelled by their places.
const std::vector<std::string> kAsmArgs = {"--frames", "32x32", "--animate", "100",
                                           "-f",       "asm",   "walk.png"};

TEST(AnimatedPointerSource, IsOneSpriteOfLabelledFrames) {
  const sctest::TTempDir dir;
  sctest::WriteFile(dir / "walk.png", WalkSheet());
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, kAsmArgs, dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(sctest::Listing(dir.Path()),
            (std::vector<std::string>{".sprite-converter.json", "walk.asm", "walk.png"}));
  std::vector<std::string> heads;
  for (const std::string& line : Lines(sctest::ReadText(dir / "walk.asm")))
    if (line.rfind("sp_", 0) == 0) heads.push_back(line);
  EXPECT_EQ(heads, (std::vector<std::string>{"sp_walk", "sp_walk_0", "sp_walk_1", "sp_walk_2",
                                             "sp_walk_3"}));
}

// The command lines of a document's examples: in the README the lines of
// its code blocks, without a comment after " #"; in a manual page the lines
// between .EX and .EE, with roff's escapes of "-" and "\" undone.
std::set<std::string> ReadmeCommands(const std::string& text) {
  std::set<std::string> commands;
  bool inBlock = false;
  for (std::string line : Lines(text)) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      continue;
    }
    if (!inBlock) continue;
    if (const std::size_t hash = line.find(" #"); hash != std::string::npos) line.resize(hash);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    commands.insert(line);
  }
  return commands;
}

std::set<std::string> ManualCommands(const std::string& text) {
  std::set<std::string> commands;
  bool inBlock = false;
  for (const std::string& line : Lines(text)) {
    if (line == ".EX" || line == ".EE") {
      inBlock = line == ".EX";
      continue;
    }
    if (!inBlock) continue;
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
        plain += line[i + 1] == '-' ? '-' : '\\';
        ++i;
      } else {
        plain += line[i];
      }
    }
    commands.insert(plain);
  }
  return commands;
}

TEST(AnimatedPointerDocuments, ShowTheCommandsTheseTestsRun) {
  std::vector<std::string> shown;
  for (const TExample& e : Examples()) {
    shown.push_back(CommandLine("png2spr", e.Args));
    if (e.ShowsGif) shown.push_back(CommandLine("spr2png", {"--gif", e.Chain}));
    if (e.ShowsInfo) shown.push_back(CommandLine("spr2png", {"--info", e.Chain}));
  }
  shown.push_back(CommandLine("png2spr", kAsmArgs));
  const fs::path source = SC_SOURCE_DIR;
  const std::set<std::string> readme = ReadmeCommands(sctest::ReadText(source / "README.md"));
  const std::set<std::string> manual =
      ManualCommands(sctest::ReadText(source / "docs/man/png2spr.1.in"));
  for (const std::string& command : shown) {
    EXPECT_TRUE(readme.contains(command)) << "README.md lacks: " << command;
    EXPECT_TRUE(manual.contains(command)) << "png2spr.1 lacks: " << command;
  }
}

}  // namespace
