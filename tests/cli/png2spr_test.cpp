// png2spr run as a program on files in a temporary folder: exit statuses,
// error and summary lines, where outputs go, that their bytes are those of the
// library for the same options, that failures leave nothing behind and older
// files alone, and that the number of jobs changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/convert_file.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using sctest::Hex;

struct TRun {
  int Exit = -1;  // the exit status, or minus the signal that ended the program
  std::string Out;
  std::string Err;
};

std::string ReadText(const fs::path& path) {
  const Bytes bytes = sctest::ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

// Runs png2spr in `folder` with `args`, standard input empty, standard output
// and standard error captured.
TRun RunPng2spr(const fs::path& folder, const std::vector<std::string>& args) {
  sctest::TTempDir capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> argv = {PNG2SPR_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, PNG2SPR_EXE, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  TRun run;
  if (err != 0) {
    ADD_FAILURE() << "cannot start " << PNG2SPR_EXE << ": error " << err;
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.Out = ReadText(outPath);
  run.Err = ReadText(errPath);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every regular file below folder, as relative paths, sorted.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

// What the library writes for the image file with the options.
Bytes LibraryOutput(const fs::path& png, const std::string& argument,
                    const sprconv::TConvertOptions& options) {
  sprconv::TPngImage image;
  image.LoadFromFile(png);
  const sprconv::TSprite sprite = sprconv::BuildSprite(image, options);
  sprconv::TMemoryStream stream;
  sprconv::WriteSprite(stream, sprite, options, sprconv::SpriteNameFor(argument, options));
  return stream.Bytes;
}

// Images of every accepted kind, with odd widths (row pads), transparency,
// gamma and flat areas (so that packing pays), and files that must fail.
std::map<std::string, Bytes> Fixtures() {
  std::map<std::string, Bytes> f;
  sctest::TPngSpec rgba;
  rgba.Width = 5;
  rgba.Height = 3;
  rgba.ColorType = 6;
  for (std::uint32_t i = 0; i < 15; ++i)
    rgba.Samples.insert(rgba.Samples.end(),
                        {i * 17, 255 - i * 9, (i * 40) % 256, i % 4 == 0 ? 0u : i * 18});
  f["good.png"] = sctest::BuildPng(rgba);

  sctest::TPngSpec grey;
  grey.Width = 7;
  grey.Height = 2;
  grey.ColorType = 0;
  grey.BitDepth = 16;
  grey.Gamma = 100000;
  for (std::uint32_t i = 0; i < 14; ++i) grey.Samples.push_back(i * 4000 + 255);
  f["grey.png"] = sctest::BuildPng(grey);

  sctest::TPngSpec flat;
  flat.Width = 40;
  flat.Height = 12;
  flat.ColorType = 2;
  flat.Gamma = 100000;
  for (std::uint32_t y = 0; y < flat.Height; ++y)
    for (std::uint32_t x = 0; x < flat.Width; ++x)
      flat.Samples.insert(flat.Samples.end(), {x < 20 ? 200u : 30u, y * 10, 128});
  f["flat.png"] = sctest::BuildPng(flat);

  const Bytes& good = f["good.png"];
  f["broken.png"] = Bytes(good.begin(), good.end() - 20);
  f["old.png"] = Bytes(good.begin(), good.begin() + 40);
  f["old.spr"] = {'O', 'L', 'D', ' ', 'S', 'P', 'R', 'I', 'T', 'E'};
  const std::string text = "this is not a PNG";
  f["text.png"] = Bytes(text.begin(), text.end());

  sctest::TPngSpec palette;
  palette.Width = 2;
  palette.ColorType = 3;
  palette.Samples = {0, 1};
  palette.Palette = {255, 0, 0, 0, 0, 255};
  f["pal.png"] = sctest::BuildPng(palette);

  f["a.png"] = sctest::BuildRgbaPng(1, 1, {1, 2, 3, 255});
  f["a.PNG"] = sctest::BuildRgbaPng(1, 1, {9, 9, 9, 9});
  f["sub/a.png"] = sctest::BuildRgbaPng(2, 1, {1, 1, 1, 1, 2, 2, 2, 2});
  return f;
}

void WriteFixtures(const fs::path& folder, const std::map<std::string, Bytes>& fixtures) {
  for (const auto& [name, bytes] : fixtures) {
    fs::create_directories((folder / name).parent_path());
    sctest::WriteFile(folder / name, bytes);
  }
}

sprconv::TConvertOptions Options(std::int32_t mode = 32,
                                 sprconv::TMaskMode mask = sprconv::mmAlpha) {
  sprconv::TConvertOptions o;
  o.ColourMode = mode;
  o.MaskMode = mask;
  return o;
}

struct TOutput {
  const char* Path;    // relative to the folder png2spr runs in
  const char* Source;  // the argument it was made from
};

struct TCliCase {
  const char* Name;
  std::vector<std::string> Args;
  int Exit;
  // Standard error, line by line; a line ending in "..." matches by prefix.
  std::vector<std::string> Err;
  // The files written; the folder must afterwards hold exactly these and the
  // fixtures, unchanged (so no temporary files and no partial outputs).
  std::vector<TOutput> Written;
  // The library options the arguments stand for.
  sprconv::TConvertOptions Options = {};
};

sprconv::TConvertOptions Asm(sprconv::TConvertOptions o, std::string name, bool underscore) {
  o.Binary = false;
  o.SpriteName = std::move(name);
  o.UnderscoreSeparator = underscore;
  return o;
}

sprconv::TConvertOptions Shadow(sprconv::TConvertOptions o) {
  o.Shadow = true;
  o.OriginX = sprconv::kCentreOrigin;
  o.OriginY = sprconv::kCentreOrigin;
  return o;
}

sprconv::TConvertOptions Origin(sprconv::TConvertOptions o, std::string x, std::string y) {
  const sprconv::TOrigin origin = sprconv::ParseOriginTexts(x, y);
  o.OriginX = origin.X;
  o.OriginY = origin.Y;
  return o;
}

sprconv::TConvertOptions NoRle(sprconv::TConvertOptions o) {
  o.RLE = false;
  return o;
}

const std::string kUsageHelp = "Run 'png2spr --help' for more information.";

TEST(Png2sprTest, RunsAsItsCommandLineSays) {
  const TCliCase cases[] = {
      {"defaults",
       {"good.png", "grey.png", "flat.png"},
       0,
       {"converted 3 of 3 files"},
       {{"good.spr", "good.png"}, {"grey.spr", "grey.png"}, {"flat.spr", "flat.png"}}},
      {"quiet", {"-q", "good.png"}, 0, {}, {{"good.spr", "good.png"}}},
      {"mode 16 with a bitmask",
       {"-m", "16", "--mask", "bitmask", "good.png", "flat.png"},
       0,
       {"converted 2 of 2 files"},
       {{"good.spr", "good.png"}, {"flat.spr", "flat.png"}},
       Options(16, sprconv::mmBitmask)},
      {"mode 64 solid unpacked",
       {"--mode", "64", "-k", "solid", "--no-rle", "flat.png", "grey.png"},
       0,
       {"converted 2 of 2 files"},
       {{"flat.spr", "flat.png"}, {"grey.spr", "grey.png"}},
       NoRle(Options(64, sprconv::mmSolid))},
      {"shadow with the origin at the centre",
       {"-s", "-x", "-1", "-y", "-1", "good.png", "flat.png"},
       0,
       {"converted 2 of 2 files"},
       {{"good.spr", "good.png"}, {"flat.spr", "flat.png"}},
       Shadow(Options())},
      {"origin texts as typed",
       {"-x", "$10", "-y", "abc", "good.png"},
       0,
       {"converted 1 of 1 files"},
       {{"good.spr", "good.png"}},
       Origin(Options(), "$10", "abc")},
      {"assembler source named after the file",
       {"-f", "asm", "good.png", "sub/a.png"},
       0,
       {"converted 2 of 2 files"},
       {{"good.asm", "good.png"}, {"sub/a.asm", "sub/a.png"}},
       Asm(Options(), "", false)},
      {"assembler source with a name and underscore",
       {"-f", "asm", "-n", "hero", "-u", "good.png"},
       0,
       {"converted 1 of 1 files"},
       {{"good_asm", "good.png"}},
       Asm(Options(), "hero", true)},
      {"underscore", {"-u", "good.png"}, 0, {"converted 1 of 1 files"}, {{"good_spr", "good.png"}}},
      {"output folder",
       {"-o", "out/sprites", "good.png", "sub/a.png"},
       0,
       {"converted 2 of 2 files"},
       {{"out/sprites/good.spr", "good.png"}, {"out/sprites/a.spr", "sub/a.png"}}},
      {"failures among good files, a palette image among the good",
       {"good.png", "missing.png", "broken.png", "pal.png", "text.png", "grey.png"},
       1,
       {"png2spr: missing.png: ...", "png2spr: broken.png: ...", "png2spr: text.png: ...",
        "converted 3 of 6 files"},
       {{"good.spr", "good.png"}, {"pal.spr", "pal.png"}, {"grey.spr", "grey.png"}}},
      {"quiet keeps the error lines",
       {"--quiet", "broken.png", "good.png"},
       1,
       {"png2spr: broken.png: ..."},
       {{"good.spr", "good.png"}}},
      {"a failed file leaves an older output alone",
       {"old.png"},
       1,
       {"png2spr: old.png: ...", "converted 0 of 1 files"},
       {}},
      {"two inputs for one output: the second is refused",
       {"a.png", "a.PNG"},
       1,
       {"png2spr: a.PNG: a.spr is already the output of a.png; not converted",
        "converted 1 of 2 files"},
       {{"a.spr", "a.png"}}},
      {"two folders into one output folder",
       {"-o", "out", "sub/a.png", "a.png"},
       1,
       {"png2spr: a.png: out/a.spr is already the output of sub/a.png; not converted",
        "converted 1 of 2 files"},
       {{"out/a.spr", "sub/a.png"}}},
      {"unknown option", {"--bogus", "good.png"}, 2, {"png2spr: ...", kUsageHelp}, {}},
      {"colour mode 24", {"-m", "24", "good.png"}, 2, {"png2spr: ...", kUsageHelp}, {}},
      {"mask kind none", {"-k", "none", "good.png"}, 2, {"png2spr: ...", kUsageHelp}, {}},
      {"no input", {"-m", "16"}, 2, {"png2spr: ...", kUsageHelp}, {}},
      {"nothing at all", {}, 2, {"png2spr: ...", kUsageHelp}, {}},
      {"shadow with a bitmask",
       {"--shadow", "--mask", "bitmask", "good.png"},
       2,
       {"png2spr: --shadow needs the alpha mask (--mask alpha)", kUsageHelp},
       {}},
      {"shadow with a solid sprite",
       {"-s", "-k", "solid", "good.png"},
       2,
       {"png2spr: --shadow needs the alpha mask (--mask alpha)", kUsageHelp},
       {}},
      {"zero jobs", {"-j", "0", "good.png"}, 2, {"png2spr: ...", kUsageHelp}, {}},
  };
  const std::map<std::string, Bytes> fixtures = Fixtures();
  for (const TCliCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sctest::TTempDir dir;
    WriteFixtures(dir.Path(), fixtures);
    const TRun run = RunPng2spr(dir.Path(), c.Args);
    EXPECT_EQ(run.Exit, c.Exit) << run.Err;
    EXPECT_EQ(run.Out, "");

    const std::vector<std::string> err = Lines(run.Err);
    EXPECT_EQ(err.size(), c.Err.size()) << run.Err;
    for (std::size_t i = 0; i < std::min(err.size(), c.Err.size()); ++i) {
      const std::string& want = c.Err[i];
      if (want.size() > 3 && want.ends_with("...")) {
        const std::string prefix = want.substr(0, want.size() - 3);
        EXPECT_TRUE(err[i].starts_with(prefix) && err[i].size() > prefix.size() + 2)
            << "line " << i << ": " << err[i] << "\nwanted: " << want;
      } else {
        EXPECT_EQ(err[i], want) << "line " << i;
      }
    }

    std::vector<std::string> expectedFiles;
    for (const auto& [name, bytes] : fixtures) expectedFiles.push_back(name);
    for (const TOutput& o : c.Written) expectedFiles.push_back(o.Path);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(FilesIn(dir.Path()), expectedFiles);
    for (const auto& [name, bytes] : fixtures) {
      if (fs::exists(dir / name)) {
        EXPECT_EQ(sctest::ReadFile(dir / name), bytes) << name << " changed";
      }
    }

    for (const TOutput& o : c.Written) {
      SCOPED_TRACE(o.Path);
      if (!fs::exists(dir / o.Path)) continue;  // reported above
      const Bytes got = sctest::ReadFile(dir / o.Path);
      const Bytes want = LibraryOutput(dir / o.Source, o.Source, c.Options);
      EXPECT_EQ(sctest::FirstDifference(got, want), -1)
          << "png2spr: " << Hex(got) << "\nlibrary: " << Hex(want);
    }
  }
}

// An older output of the same name is replaced by a good conversion, even
// by a shorter one, and keeps its permissions.
TEST(Png2sprTest, ReplacesAnOlderOutput) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "good.png", Fixtures()["good.png"]);
  sctest::WriteFile(dir / "good.spr", Bytes(5000, 0xAA));
  fs::permissions(dir / "good.spr",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const TRun run = RunPng2spr(dir.Path(), {"-q", "good.png"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(sctest::ReadFile(dir / "good.spr"),
            LibraryOutput(dir / "good.png", "good.png", Options()));
  EXPECT_EQ(fs::status(dir / "good.spr").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"good.png", "good.spr"}));
}

// Twenty files, two of them broken, converted with one job and with four:
// the same exit status, the same lines in the same order, the same bytes.
// Many inputs from one folder, as a shell passes "art/*.png": what each one
// is must come out as if it were looked at on its own. Among them a folder
// whose name ends in .png, a name that is not there and two spellings of
// files already named.
TEST(Png2sprTest, ManyInputsFromOneFolder) {
  sctest::TTempDir dir;
  std::vector<std::string> args = {"-q"};
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "art/img" + std::to_string(i);
    fs::create_directories(dir / "art");
    sctest::WriteFile(dir / (name + ".png"),
                      sctest::BuildRgbaPng(1, 1, {static_cast<std::uint8_t>(i), 2, 3, 255}));
    args.push_back(name + ".png");
    expected.push_back(name + ".png");
    expected.push_back(name + ".spr");
  }
  fs::create_directories(dir / "art/more.png");
  sctest::WriteFile(dir / "art/more.png/b.png", sctest::BuildRgbaPng(1, 1, {1, 1, 1, 1}));
  expected.insert(expected.end(), {"art/more.png/b.png", "art/more.png/b.spr"});
  // The working folder as the system names it, links resolved.
  const fs::path absolute = fs::canonical(dir.Path()) / "art";
  args.insert(args.end(),
              {"art/more.png", "art/gone.png", "art/./img3.png", (absolute / "img7.png").string()});
  const TRun run = RunPng2spr(dir.Path(), args);
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(
      Lines(run.Err),
      (std::vector<std::string>{
          "png2spr: art/gone.png: cannot open: No such file or directory",
          "png2spr: art/./img3.png: art/./img3.spr is already the output of art/img3.png; "
          "not converted",
          "png2spr: " + (absolute / "img7.png").string() + ": " + (absolute / "img7.spr").string() +
              " is already the output of art/img7.png; not converted"}));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir.Path()), expected);
}

TEST(Png2sprTest, JobsChangeNothingButSpeed) {
  sctest::TTempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "img" + std::to_string(i) + ".png";
    inputs.push_back(name);
    sctest::TPngSpec spec;
    spec.Width = static_cast<std::uint32_t>(3 + i * 7);
    spec.Height = static_cast<std::uint32_t>(2 + i * 3);
    spec.ColorType = 6;
    for (std::uint32_t p = 0; p < spec.Width * spec.Height; ++p)
      spec.Samples.insert(spec.Samples.end(), {(p * 7u + static_cast<std::uint32_t>(i)) % 256,
                                               (p / 9) % 256, 100, p % 3 == 0 ? 0u : 255u});
    Bytes png = sctest::BuildPng(spec);
    if (i == 4 || i == 13) png.resize(png.size() / 2);
    sctest::WriteFile(dir / name, png);
  }
  std::vector<std::string> one = {"-j", "1", "-o", "one", "-m", "16"};
  std::vector<std::string> four = {"-j", "4", "-o", "four", "-m", "16"};
  one.insert(one.end(), inputs.begin(), inputs.end());
  four.insert(four.end(), inputs.begin(), inputs.end());
  const TRun a = RunPng2spr(dir.Path(), one);
  const TRun b = RunPng2spr(dir.Path(), four);
  EXPECT_EQ(a.Exit, 1);
  EXPECT_EQ(b.Exit, 1);
  EXPECT_EQ(b.Err, a.Err);
  EXPECT_EQ(Lines(a.Err).back(), "converted 18 of 20 files");
  const std::vector<std::string> filesOne = FilesIn(dir / "one");
  ASSERT_EQ(filesOne.size(), 18u);
  EXPECT_EQ(FilesIn(dir / "four"), filesOne);
  for (const std::string& name : filesOne) {
    const Bytes x = sctest::ReadFile(dir / "one" / name);
    const Bytes y = sctest::ReadFile(dir / "four" / name);
    EXPECT_EQ(sctest::FirstDifference(x, y), -1) << name;
  }
}

}  // namespace
