// What png2spr writes for each input, and when: every file of an input
// claimed before the first is written (two sheets of one name never mix
// their frames, whatever the number of jobs), nothing empty replacing an
// older file, every run recording what made its outputs and --update
// asking that record, files read by what they hold, and assembler sources
// that do not depend on where they were built.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_cases.h"
#include "files.h"
#include "gif_builder.h"
#include "png_builder.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;
using sctest::TCliCase;

constexpr const char* kRecord = ".sprite-converter.json";

// An image of w x h opaque pixels in colours from seed.
TBytes Image(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  // Sized first, then filled: GCC 12 at -O3 warns falsely
  // (-Wstringop-overflow) about inserting the pixels one by one.
  TBytes rgba(std::size_t{w} * h * 4);
  for (std::uint32_t i = 0; i < w * h; ++i) {
    rgba[i * 4] = static_cast<std::uint8_t>(seed + i * 7);
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(seed * 3 + i);
    rgba[i * 4 + 2] = 100;
    rgba[i * 4 + 3] = 255;
  }
  return sctest::BuildRgbaPng(w, h, rgba);
}

// A GIF of two frames of 2 x 1 pixels, shown a tenth of a second each.
TBytes Gif() {
  sctest::TGifRecipe recipe{.Width = 2, .Height = 1, .Palette = {255, 0, 0, 0, 0, 255}};
  recipe.Frames.push_back({.Width = 2, .Indices = {0, 1}, .Delay = 10});
  recipe.Frames.push_back({.Width = 2, .Indices = {1, 0}, .Delay = 10});
  return sctest::BuildGif(recipe);
}

sctest::TProcessResult Png2spr(const fs::path& dir, const std::vector<std::string>& args) {
  return sctest::RunProcess(PNG2SPR_EXE, args, dir);
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// The files below dir whose names start with prefix, as sorted relative
// paths.
std::vector<std::string> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& path : sctest::Tree(dir))
    if (fs::path(path).filename().string().starts_with(prefix)) found.push_back(path);
  return found;
}

// Two sheets of one name from two folders into one output folder: the
// later is refused whole, naming both, and the folder holds the frames of
// the first only, byte for byte as if it had been converted alone: with
// one job and with four, every time. Each folder holds its record of what
// made its files, which names its own folder and times: not compared.
TEST(Png2sprOutputs, TwoSheetsOfOneNameNeverMixTheirFrames) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a/Idle.png", Image(4, 2, 10));
  sctest::WriteFile(dir / "b/Idle.png", Image(4, 2, 90));
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-o", "alone", "--frames", "2x1", "a/Idle.png"}).ExitCode,
            0);
  const std::vector<std::string> frames = FilesStartingWith(dir / "alone", "Idle_");
  ASSERT_EQ(frames.size(), 4u);
  std::vector<std::string> listed = frames;
  listed.insert(listed.begin(), kRecord);
  ASSERT_EQ(sctest::Listing(dir / "alone"), listed);
  for (const char* jobs : {"1", "4", "4", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fs::remove_all(dir / "c");
    const sctest::TProcessResult run =
        Png2spr(dir.Path(), {"-j", jobs, "-o", "c", "--frames", "2x1", "a/Idle.png", "b/Idle.png"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "png2spr: b/Idle.png: c/Idle_N.spr are already the outputs of a/Idle.png; not "
              "converted\nconverted 1 of 2 files\n");
    ASSERT_EQ(sctest::Listing(dir / "c"), listed);
    for (const std::string& frame : frames)
      EXPECT_EQ(sctest::ReadFile(dir / "c" / frame), sctest::ReadFile(dir / "alone" / frame))
          << frame;
  }
}

#ifdef _WIN32
// Where both separators separate folders, a path is shown with the one the
// user spells paths with, also where the program joins names to a folder
// typed (the output folder, a folder walked) or no separator was typed at
// all (then the system's own); spr2png's as png2spr's.
TEST(Png2sprOutputs, PathsAreShownWithTheSeparatorTyped) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a/Idle.png", Image(2, 2, 10));
  sctest::WriteFile(dir / "b/Idle.png", Image(2, 2, 90));
  sctest::WriteFile(dir / "art/sub/bad.png", {'n', 'o', 't'});
  sctest::WriteFile(dir / "art/sub/bad.spr", {'n', 'o', 't'});
  for (const std::string s : {"\\", "/"}) {
    SCOPED_TRACE(s);
    const char other = s == "/" ? '\\' : '/';
    fs::remove_all(dir / "out");
    sctest::TProcessResult run =
        Png2spr(dir.Path(), {"-o", "out" + s + "c", "a" + s + "Idle.png", "b" + s + "Idle.png"});
    EXPECT_EQ(run.Err, "png2spr: b" + s + "Idle.png: out" + s + "c" + s +
                           "Idle.spr is already the output of a" + s +
                           "Idle.png; not converted\nconverted 1 of 2 files\n");
    run = Png2spr(dir.Path(), {"-r", "-o", "out", "art" + s});
    EXPECT_NE(run.Err.find("png2spr: art" + s + "sub" + s + "bad.png: "), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find(other), std::string::npos) << run.Err;
    run = sctest::RunProcess(SPR2PNG_EXE, {"-r", "-o", "out", "art" + s}, dir.Path());
    EXPECT_NE(run.Err.find("spr2png: art" + s + "sub" + s + "bad.spr: "), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find(other), std::string::npos) << run.Err;
  }
  for (const std::string s : {"\\", "/"}) {
    const sctest::TProcessResult run = Png2spr(dir.Path(), {"-v", "-o", "c", "a" + s + "Idle.png"});
    EXPECT_EQ(run.Out.rfind("a" + s + "Idle.png -> c" + s + "Idle.spr: ", 0), 0u) << run.Out;
  }
  const sctest::TProcessResult run = Png2spr(dir / "a", {"-v", "-o", "c", "Idle.png"});
  EXPECT_EQ(run.Out.rfind("Idle.png -> c\\Idle.spr: ", 0), 0u) << run.Out;
}
#endif

// An input refused for its plan is refused with --update too, whatever the
// times of the file it would have written say: the file is another input's.
TEST(Png2sprOutputs, UpdateDoesNotHideAnInputRefusedForItsPlan) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a/Idle.png", Image(2, 2, 10));
  sctest::WriteFile(dir / "b/Idle.png", Image(2, 2, 90));
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-o", "c", "a/Idle.png"}).ExitCode, 0);
  const TBytes first = sctest::ReadFile(dir / "c/Idle.spr");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    const sctest::TProcessResult run =
        Png2spr(dir.Path(), {"-j", jobs, "--update", "-o", "c", "a/Idle.png", "b/Idle.png"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "png2spr: b/Idle.png: c/Idle.spr is already the output of a/Idle.png; not "
              "converted\nconverted 0, 1 up to date, 1 failed of 2 files\n");
    EXPECT_EQ(sctest::ReadFile(dir / "c/Idle.spr"), first);
  }
}

// A GIF without an image, and a sheet without a frame left, fail before
// anything is written: an older output of the name stays as it was, in
// every form and in a dry run, which tells of no file either. The record
// begun beside it says the input failed, so that --update does not take
// the older file for one of its making (a dry run begins none).
TEST(Png2sprOutputs, NothingEmptyReplacesAnOlderOutput) {
  const TBytes older = {'O', 'L', 'D'};
  const TBytes noImage = sctest::BuildGif({.Width = 2, .Height = 2, .Palette = {0, 0, 0, 9, 9, 9}});
  TBytes clear;
  for (int i = 0; i < 8; ++i) clear.insert(clear.end(), {1, 2, 3, 0});
  const TBytes transparent = sctest::BuildRgbaPng(4, 2, clear);
  const std::vector<TCliCase> cases = {
      {.Name = "a GIF without an image",
       .Files = {{"empty.gif", noImage}, {"empty.spr", older}},
       .Args = {"empty.gif"},
       .Exit = 1,
       .Err = "png2spr: empty.gif: no image in the GIF\nconverted 0 of 1 files\n",
       .Written = {sctest::Recorded()}},
      {.Name = "a GIF without an image into assembler source",
       .Files = {{"empty.gif", noImage}, {"empty.asm", older}},
       .Args = {"-f", "asm", "empty.gif"},
       .Exit = 1,
       .Err = "png2spr: empty.gif: no image in the GIF\nconverted 0 of 1 files\n",
       .Written = {sctest::Recorded()}},
      {.Name = "a joined file of a GIF without an image",
       .Files = {{"empty.gif", noImage}, {"walk.spr", older}},
       .Args = {"--join", "walk", "empty.gif"},
       .Exit = 1,
       .Err = "png2spr: walk.spr: no image in the GIF\nconverted 0 of 1 files\n",
       .Written = {sctest::Recorded()}},
      {.Name = "a dry run of a GIF without an image",
       .Files = {{"empty.gif", noImage}},
       .Args = {"--dry-run", "empty.gif"},
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: empty.gif: no image in the GIF\nconverted 0 of 1 files\n"},
      {.Name = "a sheet of frames that are all transparent",
       .Files = {{"walk.png", transparent}, {"walk.spr", older}},
       .Args = {"--frames", "2x2", "--chain", "walk.png"},
       .Exit = 1,
       .Err = "png2spr: walk.png: every one of the 2 frames is fully transparent\n"
              "converted 0 of 1 files\n",
       .Written = {sctest::Recorded()}},
  };
  sctest::RunCliCases(PNG2SPR_EXE, cases);
}

// --update converts what was made otherwise than it would be now (other
// options, another input, another frame list, another version), what is
// missing or is no file, and nothing else; the closing line counts apart.
TEST(Png2sprOutputs, UpdateKnowsWhatMadeAnOutput) {
  sctest::TTempDir dir;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
    sctest::WriteFile(dir / name, Image(2, 2, static_cast<std::uint8_t>(name[0])));
  const std::vector<std::string> six = {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"};
  auto update = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--update");
    args.insert(args.end(), six.begin(), six.end());
    return Png2spr(dir.Path(), args);
  };
  ASSERT_EQ(update({"-f", "asm", "-m", "32"}).ExitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / kRecord));
  const sctest::TProcessResult same = update({"-f", "asm", "-m", "32"});
  EXPECT_EQ(same.Err, "converted 0, 6 up to date, 0 failed of 6 files\n");

  // Other options: every output again, newer than its input or not.
  const sctest::TProcessResult other = update({"-f", "asm", "-m", "16"});
  EXPECT_EQ(other.Err, "converted 6, 0 up to date, 0 failed of 6 files\n");
  EXPECT_NE(sctest::ReadText(dir / "a.asm").find("* options --mode 16 "), std::string::npos);

  // An input replaced by an older one (its time of change older than the
  // output's), an output gone, and an output that is a folder now.
  const auto then = fs::last_write_time(dir / "b.asm") - std::chrono::hours(24);
  sctest::WriteFile(dir / "b.png", Image(2, 2, 200));
  fs::last_write_time(dir / "b.png", then);
  fs::remove(dir / "c.asm");
  fs::remove(dir / "d.asm");
  fs::create_directory(dir / "d.asm");
  const sctest::TProcessResult changed = update({"-f", "asm", "-m", "16"});
  EXPECT_EQ(changed.ExitCode, 1);
  EXPECT_EQ(LastLine(changed.Err), "converted 2, 3 up to date, 1 failed of 6 files");
  EXPECT_NE(changed.Err.find("png2spr: d.png: cannot write d.asm: Is a directory\n"),
            std::string::npos)
      << changed.Err;
  EXPECT_TRUE(fs::is_regular_file(dir / "c.asm"));
  fs::remove(dir / "d.asm");
  EXPECT_EQ(update({"-f", "asm", "-m", "16"}).Err,
            "converted 1, 5 up to date, 0 failed of 6 files\n");

  // A run without --update records what it wrote: it is not taken for
  // what the record said before.
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-f", "asm", "-m", "64", "a.png"}).ExitCode, 0);
  EXPECT_EQ(update({"-f", "asm", "-m", "16"}).Err,
            "converted 1, 5 up to date, 0 failed of 6 files\n");

  // A record of this version made before its writers last changed what
  // they write (which names the version alone, without the writers'
  // revision after it) vouches for nothing: the bytes may differ now.
  std::string earlier = sctest::ReadText(dir / kRecord);
  const std::string maker = "\"version\":\"";
  std::size_t revisions = 0;
  for (std::size_t at = earlier.find(maker); at != std::string::npos;
       at = earlier.find(maker, at + maker.size())) {
    const std::size_t plus = earlier.find('+', at + maker.size());
    const std::size_t end = earlier.find('"', at + maker.size());
    ASSERT_LT(plus, end) << earlier;
    earlier.erase(plus, end - plus);
    ++revisions;
  }
  ASSERT_GT(revisions, 0u) << earlier;
  sctest::WriteFile(dir / kRecord, TBytes(earlier.begin(), earlier.end()));
  EXPECT_EQ(update({"-f", "asm", "-m", "16"}).Err,
            "converted 6, 0 up to date, 0 failed of 6 files\n");

  // A record of another version of the program vouches for nothing.
  std::string record = sctest::ReadText(dir / kRecord);
  for (std::size_t at; (at = record.find("\"version\"")) != std::string::npos;)
    record.replace(at, 9, "\"made by\"");
  sctest::WriteFile(dir / kRecord, TBytes(record.begin(), record.end()));
  EXPECT_EQ(update({"-f", "asm", "-m", "16"}).Err,
            "converted 6, 0 up to date, 0 failed of 6 files\n");
}

// An output that is a link now is no file of the run's making, whatever
// the file it leads to is like: with a record and without one, --update
// converts it again, into a file of its own; what the link led to stays.
TEST(Png2sprOutputs, UpdateConvertsAnOutputThatIsALink) {
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "with a record" : "by the times of the files");
    sctest::TTempDir dir;
    sctest::WriteFile(dir / "a.png", Image(2, 2, 4));
    ASSERT_EQ(Png2spr(dir.Path(), {"a.png"}).ExitCode, 0);
    // As an older version, which kept no record, left the folder.
    if (!recorded) {
      ASSERT_TRUE(fs::remove(dir / kRecord));
    }
    // Moved away (its time kept) and linked back.
    fs::create_directory(dir / "store");
    fs::rename(dir / "a.spr", dir / "store/a.spr");
    std::error_code ec;
    fs::create_symlink("store/a.spr", dir / "a.spr", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const TBytes stored = sctest::ReadFile(dir / "store/a.spr");
    EXPECT_EQ(Png2spr(dir.Path(), {"--update", "a.png"}).Err,
              "converted 1, 0 up to date, 0 failed of 1 files\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "a.spr")));
    EXPECT_EQ(sctest::ReadFile(dir / "store/a.spr"), stored);
  }
}

// The frame files of a sheet: all of them are known from the record, so
// that one missing is converted again, as is a sheet cut by another frame
// list; a dry run says what it would skip and writes no record.
TEST(Png2sprOutputs, UpdateKnowsTheFramesOfASheet) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "walk.png", Image(8, 1, 40));
  const std::string list = R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 4, "h": 1}},
                                          {"frame": {"x": 4, "y": 0, "w": 4, "h": 1}}]})";
  sctest::WriteFile(dir / "walk.json", TBytes(list.begin(), list.end()));
  auto update = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--update");
    args.push_back("walk.png");
    return Png2spr(dir.Path(), args);
  };
  ASSERT_EQ(update({"--frames", "1x1"}).ExitCode, 0);
  ASSERT_EQ(FilesStartingWith(dir.Path(), "walk_").size(), 8u);
  EXPECT_EQ(update({"--frames", "1x1"}).Err, "converted 0, 1 up to date, 0 failed of 1 files\n");
  for (const char* gone : {"walk_3.spr", "walk_7.spr"}) fs::remove(dir / gone);
  EXPECT_EQ(update({"--frames", "1x1"}).Err, "converted 1, 0 up to date, 0 failed of 1 files\n");
  EXPECT_EQ(FilesStartingWith(dir.Path(), "walk_").size(), 8u);

  // A frame list changed, but for its time.
  ASSERT_EQ(update({"--frames-from", "walk.json"}).ExitCode, 0);
  const auto listTime = fs::last_write_time(dir / "walk.json");
  const std::string other = R"({"frames": [{"frame": {"x": 4, "y": 0, "w": 4, "h": 1}},
                                           {"frame": {"x": 0, "y": 0, "w": 4, "h": 1}}]})";
  const TBytes before = sctest::ReadFile(dir / "walk_0.spr");
  sctest::WriteFile(dir / "walk.json", TBytes(other.begin(), other.end()));
  fs::last_write_time(dir / "walk.json", listTime);
  EXPECT_EQ(update({"--frames-from", "walk.json"}).Err,
            "png2spr: walk.png: warning: 6 frame files beside the new frames not written by this "
            "run (left as they were): walk_2.spr, walk_3.spr, walk_4.spr, walk_5.spr, walk_6.spr, "
            "walk_7.spr\nconverted 1, 0 up to date, 0 failed of 1 files\n");
  EXPECT_NE(sctest::ReadFile(dir / "walk_0.spr"), before);

  const std::string record = sctest::ReadText(dir / kRecord);
  const sctest::TProcessResult dry = update({"--frames-from", "walk.json", "--dry-run", "-v"});
  EXPECT_EQ(dry.Out, "walk.png: up to date, would be skipped\n");
  EXPECT_EQ(sctest::ReadText(dir / kRecord), record);
}

// A record file that is damaged or hostile (no JSON, nested without end, a
// FIFO, a link) is ignored with a warning, costs no crash and no wait, and
// is written anew as a file of the output folder; what a link led to stays
// as it was.
TEST(Png2sprOutputs, UpdateIgnoresARecordItCannotRead) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct TCase {
    const char* Name;
    std::string Record;  // "FIFO", "LINK" or the bytes
    std::string Why;
  };
  const std::vector<TCase> cases = {
      {"not JSON", "{\"files\": {", "not valid JSON"},
      {"no object", "[1, 2]", "not a JSON object"},
      {"nested without end", "{\"files\": {\"a.spr\": " + deep + "}, \"x\": " + deep + "}",
       "nested too deeply"},
#ifndef _WIN32  // neither FIFOs nor links to files for every user there
      {"a FIFO", "FIFO", "not a regular file (a FIFO)"},
      {"a link to a file elsewhere", "LINK", "not valid JSON"},
#endif
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    sctest::TTempDir dir;
    sctest::WriteFile(dir / "art/a.png", Image(2, 2, 5));
    const TBytes elsewhere = {'n', 'o', 't', ' ', 'j', 's', 'o', 'n'};
    sctest::WriteFile(dir / "elsewhere.json", elsewhere);
    const fs::path record = dir / "art" / kRecord;
#ifndef _WIN32
    if (c.Record == "FIFO")
      ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    else if (c.Record == "LINK")
      fs::create_symlink("../elsewhere.json", record);
    else
#endif
      sctest::WriteFile(record, TBytes(c.Record.begin(), c.Record.end()));
    const sctest::TProcessResult run = Png2spr(dir / "art", {"--update", "a.png"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "converted 1, 0 up to date, 0 failed of 1 files\npng2spr: warning: " +
                           std::string(kRecord) + " is ignored (" + c.Why +
                           "): it is no record of what made the outputs\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record)));
    EXPECT_EQ(sctest::ReadFile(dir / "elsewhere.json"), elsewhere);
    EXPECT_EQ(Png2spr(dir / "art", {"--update", "a.png"}).Err,
              "converted 0, 1 up to date, 0 failed of 1 files\n");
  }
}

// Every run that writes outputs records what made them, quiet or not, in
// each folder it writes into (mirrored folders of -r too); a dry run
// records nothing, with --update or without; a folder where an input only
// failed gets none (only the output folder it made).
TEST(Png2sprOutputs, EveryRunRecordsWhatMadeItsOutputs) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", Image(2, 2, 1));
  sctest::WriteFile(dir / "art/sub/b.png", Image(2, 2, 2));
  sctest::WriteFile(dir / "bad/c.png", TBytes{'n', 'o'});
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-o", "out", "a.png"}).ExitCode, 0);
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-r", "-o", "tree", "art"}).ExitCode, 0);
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "--dry-run", "-o", "dry", "a.png"}).ExitCode, 0);
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "--update", "--dry-run", "-o", "dry", "a.png"}).ExitCode, 0);
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-o", "failed", "bad/c.png"}).ExitCode, 1);
  EXPECT_EQ(
      sctest::Tree(dir.Path()),
      (std::vector<std::string>{"a.png", "art", "art/sub", "art/sub/b.png", "bad", "bad/c.png",
                                "failed", "out", "out/" + std::string(kRecord), "out/a.spr", "tree",
                                "tree/sub", "tree/sub/" + std::string(kRecord), "tree/sub/b.spr"}));
  const std::string record = sctest::ReadText(dir / "out" / kRecord);
  EXPECT_NE(record.find("\"a.spr\""), std::string::npos) << record;
  EXPECT_NE(record.find("--mode 32"), std::string::npos) << record;
}

// What a run without --update made is known to a later --update: other
// options convert every input again, into the bytes a fresh run with them
// writes; the same options convert nothing. Before, the times alone
// decided, and the outputs (newer than their inputs) were all up to date.
TEST(Png2sprOutputs, UpdateKnowsWhatARunWithoutItMade) {
  for (const char* form : {"asm", "spr"}) {
    SCOPED_TRACE(form);
    sctest::TTempDir dir;
    sctest::WriteFile(dir / "a.png", Image(3, 2, 11));
    sctest::WriteFile(dir / "b.png", Image(2, 3, 77));
    const std::string a = std::string("a.") + form, b = std::string("b.") + form;
    ASSERT_EQ(Png2spr(dir.Path(), {"-f", form, "-o", "out", "a.png", "b.png"}).ExitCode, 0);
    const TBytes mode32 = sctest::ReadFile(dir / "out" / a);
    const sctest::TProcessResult other =
        Png2spr(dir.Path(), {"--update", "-f", form, "-m", "16", "-o", "out", "a.png", "b.png"});
    EXPECT_EQ(other.ExitCode, 0);
    EXPECT_EQ(other.Err, "converted 2, 0 up to date, 0 failed of 2 files\n");
    ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-f", form, "-m", "16", "-o", "fresh", "a.png", "b.png"})
                  .ExitCode,
              0);
    EXPECT_NE(sctest::ReadFile(dir / "out" / a), mode32);
    for (const std::string& name : {a, b})
      EXPECT_EQ(sctest::ReadFile(dir / "out" / name), sctest::ReadFile(dir / "fresh" / name))
          << name;
    EXPECT_EQ(
        Png2spr(dir.Path(), {"--update", "-f", form, "-m", "16", "-o", "out", "a.png", "b.png"})
            .Err,
        "converted 0, 2 up to date, 0 failed of 2 files\n");
  }
}

#ifndef _WIN32  // names there are UTF-16, which UTF-8 holds
// Names that are no UTF-8 (an input's, a frame list's, which the options
// name) are recorded as the record holds text, escaped: the run succeeds,
// and --update knows what it made.
TEST(Png2sprOutputs, UpdateKnowsWhatWasMadeFromNamesThatAreNoUtf8) {
  sctest::TTempDir dir;
  const std::string image = "b\xff.png", list = "l\xfe.json";
  sctest::WriteFile(dir / image, Image(2, 1, 41));
  const std::string frames = R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}},
                                            {"frame": {"x": 1, "y": 0, "w": 1, "h": 1}}]})";
  sctest::WriteFile(dir / list, TBytes(frames.begin(), frames.end()));
  const std::vector<std::string> args = {"--frames-from", list, "--chain", image};
  const sctest::TProcessResult run = Png2spr(dir.Path(), args);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  std::vector<std::string> update = args;
  update.insert(update.begin(), "--update");
  EXPECT_EQ(Png2spr(dir.Path(), update).Err, "converted 0, 1 up to date, 0 failed of 1 files\n");
}
#endif

// A folder whose record says nothing of an input's outputs (a record of an
// older version, or an input new to it) has them converted again by
// --update, however new they are: the record cannot vouch for them. A
// folder without a record goes by the times of the files.
TEST(Png2sprOutputs, UpdateConvertsWhatTheRecordSaysNothingOf) {
  const TBytes byHand = {'B', 'Y', ' ', 'H', 'A', 'N', 'D'};
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "with a record" : "without one");
    sctest::TTempDir dir;
    sctest::WriteFile(dir / "a.png", Image(2, 2, 21));
    sctest::WriteFile(dir / "b.png", Image(2, 2, 22));
    ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-o", "out", "a.png"}).ExitCode, 0);
    if (!recorded) {
      ASSERT_TRUE(fs::remove(dir / "out" / kRecord));
    }
    // Newer than its input.
    sctest::WriteFile(dir / "out/b.spr", byHand);
    fs::last_write_time(dir / "b.png",
                        fs::last_write_time(dir / "out/b.spr") - std::chrono::hours(1));
    const sctest::TProcessResult run =
        Png2spr(dir.Path(), {"--update", "-o", "out", "a.png", "b.png"});
    EXPECT_EQ(run.ExitCode, 0);
    if (recorded) {
      EXPECT_EQ(run.Err, "converted 1, 1 up to date, 0 failed of 2 files\n");
      EXPECT_NE(sctest::ReadFile(dir / "out/b.spr"), byHand);
      EXPECT_EQ(Png2spr(dir.Path(), {"--update", "-o", "out", "a.png", "b.png"}).Err,
                "converted 0, 2 up to date, 0 failed of 2 files\n");
    } else {
      EXPECT_EQ(run.Err, "converted 0, 2 up to date, 0 failed of 2 files\n");
      EXPECT_EQ(sctest::ReadFile(dir / "out/b.spr"), byHand);
    }
  }
}

// A record that cannot be written is a warning naming it and the cause,
// after the outputs are written; the run succeeds, and -q silences it.
TEST(Png2sprOutputs, ARecordThatCannotBeWrittenIsAWarning) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", Image(2, 2, 31));
  fs::create_directories(dir / "out" / kRecord / "in the way");
  const sctest::TProcessResult run = Png2spr(dir.Path(), {"-o", "out", "a.png"});
  // No separator typed: the record is named with the system's own.
#ifdef _WIN32
  const std::string record = "out\\" + std::string(kRecord);
#else
  const std::string record = "out/" + std::string(kRecord);
#endif
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "converted 1 of 1 files\n"
            "png2spr: warning: " +
                record +
                " is ignored (is a folder, not a file): it is no record of what made "
                "the outputs\n"
                "png2spr: warning: cannot write " +
                record + ": Is a directory; --update will go by the times of its files\n");
  EXPECT_TRUE(fs::is_regular_file(dir / "out/a.spr"));
  const sctest::TProcessResult quiet = Png2spr(dir.Path(), {"-q", "-o", "out", "a.png"});
  EXPECT_EQ(quiet.ExitCode, 0);
  EXPECT_EQ(quiet.Err, "");
}

// Files are read by what they hold, not by their names: a PNG named .gif
// and a GIF named .png give what they give under their own names; any
// other image says what it seems to be.
TEST(Png2sprOutputs, FilesAreReadByWhatTheyHold) {
  sctest::TTempDir dir;
  const TBytes png = Image(3, 2, 7);
  sctest::WriteFile(dir / "right/logo.png", png);
  sctest::WriteFile(dir / "right/anim.gif", Gif());
  sctest::WriteFile(dir / "wrong/logo.gif", png);
  sctest::WriteFile(dir / "wrong/anim.png", Gif());
  for (const char* folder : {"right", "wrong"})
    ASSERT_EQ(Png2spr(dir / folder, {"-q", "-f", "asm", "."}).ExitCode, 0) << folder;
  for (const char* name : {"logo.asm", "anim.asm"}) {
    const std::string right = sctest::ReadText(dir / "right" / name);
    const std::string wrong = sctest::ReadText(dir / "wrong" / name);
    // The same but for the name of the source in the comment.
    const auto body = [](const std::string& text) { return text.substr(text.find("* options")); };
    EXPECT_EQ(body(wrong), body(right)) << name;
  }

  const auto bytes = [](std::initializer_list<std::uint8_t> start) {
    TBytes file(start);
    file.resize(64, 0);
    return file;
  };
  const TBytes gif = Gif();
  const TBytes jpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
  const std::vector<TCliCase> cases = {
      {.Name = "a JPEG image named .png",
       .Files = {{"photo.png", jpeg}},
       .Args = {"photo.png"},
       .Exit = 1,
       .Err = "png2spr: photo.png: a JPEG image; only PNG, GIF and Aseprite files are read\n"
              "converted 0 of 1 files\n"},
      {.Name = "a BMP image",
       .Files = {{"a.png", bytes({'B', 'M', 64, 0, 0, 0, 0, 0, 0, 0, 54})}},
       .Args = {"a.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: a.png: a BMP image; only PNG, GIF and Aseprite files are read\n"}},
      {.Name = "a WebP image",
       .Files = {{"a.gif", bytes({'R', 'I', 'F', 'F', 56, 0, 0, 0, 'W', 'E', 'B', 'P'})}},
       .Args = {"a.gif"},
       .Exit = 1,
       .ErrHas = {"png2spr: a.gif: a WebP image; only PNG, GIF and Aseprite files are read\n"}},
      {.Name = "a QOI image",
       .Files = {{"a.png", bytes({'q', 'o', 'i', 'f', 0, 0, 0, 2})}},
       .Args = {"a.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: a.png: a QOI image; only PNG, GIF and Aseprite files are read\n"}},
      {.Name = "a GIF on standard input",
       .Args = {"-"},
       .Stdin = std::string(gif.begin(), gif.end()),
       .Exit = 1,
       .Out = "",
       .Err = "png2spr: -: a GIF image; only PNG is read from standard input\n"
              "converted 0 of 1 files\n"},
      {.Name = "a JPEG image on standard input",
       .Args = {"-"},
       .Stdin = std::string(jpeg.begin(), jpeg.end()),
       .Exit = 1,
       .Err = "png2spr: -: a JPEG image; only PNG is read from standard input\n"
              "converted 0 of 1 files\n"},
      {.Name = "what no format starts with: the reader of its name says what is wrong",
       .Files = {{"a.png", bytes({'h', 'e', 'l', 'l', 'o'})},
                 {"b.gif", bytes({'h', 'e', 'l', 'l', 'o'})}},
       .Args = {"a.png", "b.gif"},
       .Exit = 1,
       .ErrHas = {"png2spr: a.png: not a PNG file\n", "png2spr: b.gif: not a GIF file"}},
  };
  sctest::RunCliCases(PNG2SPR_EXE, cases);
}

// The same input and options give the same assembler source wherever they
// are: the comment names the input by its file name.
TEST(Png2sprOutputs, AssemblerSourceDoesNotDependOnWhereItWasBuilt) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "art/ball.png", Image(2, 2, 3));
  const fs::path absolute = fs::canonical(dir.Path()) / "art/ball.png";
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-f", "asm", "-o", "x", absolute.string()}).ExitCode, 0);
  ASSERT_EQ(Png2spr(dir / "art", {"-q", "-f", "asm", "-o", "../y", "ball.png"}).ExitCode, 0);
  const std::string x = sctest::ReadText(dir / "x/ball.asm");
  EXPECT_NE(x.find("\n* from ball.png\n"), std::string::npos) << x.substr(0, 200);
  EXPECT_EQ(x, sctest::ReadText(dir / "y/ball.asm"));

  // A frame list is named in the options by its file name too.
  const std::string list = R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 2}},
                                          {"frame": {"x": 1, "y": 0, "w": 1, "h": 2}}]})";
  sctest::WriteFile(dir / "art/ball.json", TBytes(list.begin(), list.end()));
  const fs::path listPath = fs::canonical(dir.Path()) / "art/ball.json";
  ASSERT_EQ(Png2spr(dir.Path(), {"-q", "-f", "asm", "--chain", "--frames-from", listPath.string(),
                                 "-o", "fx", absolute.string()})
                .ExitCode,
            0);
  ASSERT_EQ(Png2spr(dir / "art", {"-q", "-f", "asm", "--chain", "--frames-from", "ball.json", "-o",
                                  "../fy", "ball.png"})
                .ExitCode,
            0);
  const std::string fx = sctest::ReadText(dir / "fx/ball.asm");
  EXPECT_NE(fx.find("\n* options --mode 32 --mask alpha --frames-from ball.json --chain"),
            std::string::npos)
      << fx.substr(0, 200);
  EXPECT_EQ(fx, sctest::ReadText(dir / "fy/ball.asm"));
}

}  // namespace
