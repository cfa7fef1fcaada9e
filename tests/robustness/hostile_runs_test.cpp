// Hostile runs of png2spr and spr2png, one table per tool: outputs that are
// inputs, FIFOs and devices, endless input, decompression bombs, too few
// processes, signals in the middle of a batch, the longest names, names that
// smuggle assembler directives or terminal escapes, set-user-ID outputs. Each
// run says what must hold afterwards; every run must also leave no
// temporary file, keep its inputs' bytes, and end by itself: time and memory
// are bounded with resource limits (CPU time, address space or, under
// AddressSanitizer, resident memory), and an alarm ends a program that waits
// for ever. Runs that need no more than files, arguments and standard input
// go through the kit's table runner, which checks all the folder holds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_cases.h"
#include "files.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "process.h"
#include "sprite_files.h"
#include "temp_dir.h"
#include "unprivileged.h"

#if defined(__SANITIZE_ADDRESS__)
#define SC_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SC_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using sctest::Chunk;
using sctest::TBytes;
using sctest::WriteFile;

#ifdef SC_ADDRESS_SANITIZER
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The memory a run may take: the hostile inputs below took gigabytes.
constexpr std::uint64_t kMemoryMiB = 1024;

// A PNG file of the header and the image data as it inflates, whether the
// data fits the header or not.
TBytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
           std::uint8_t interlace, const TBytes& raw) {
  return sctest::PngFile(
      {Chunk("IHDR", sctest::IhdrData(width, height, depth, colorType, interlace)),
       Chunk("IDAT", sctest::Zlib(raw)), Chunk("IEND", {})});
}

// A small RGBA image that differs with seed.
TBytes SmallPng(std::uint8_t seed) {
  TBytes rgba;
  for (int i = 0; i < 12; ++i)
    rgba.insert(rgba.end(), {seed, static_cast<std::uint8_t>(i * 20), 40,
                             static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255)});
  return sctest::BuildRgbaPng(4, 3, rgba);
}

// A grey image of one value, large enough to take a while to convert.
TBytes LargePng(std::uint32_t side) {
  return Png(side, side, 8, 0, 0, sctest::FilteredRows(side, side, 0x80));
}

// The 65 KB interlaced 1-bit image of 16384 x 32768 that took gigabytes.
TBytes Bomb() {
  return Png(16384, 32768, 1, 0, 1, TBytes(65000, 0));
}

TBytes SpriteOf(const TBytes& png) {
  return sctest::LibrarySprite(png, {}, "s");
}

// A solid mode 16 sprite of one colour, unpacked: a large file quickly made.
TBytes LargeSprite(std::uint16_t side) {
  return sctest::BuildSpriteFile({.FormatWord = 0x0210,
                                  .Width = side,
                                  .Height = side,
                                  .Pixels = TBytes(std::size_t{side} * side, 0x25),
                                  .Solid = true});
}

void MakeFifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct THostileRun {
  std::string Name{};
  std::function<void(const fs::path&)> Make{};  // builds the files in the folder
  std::vector<std::string> Args{};
  // Not empty: run by /bin/sh -c, TOOL standing for the tool's path (pipes).
  std::string Shell{};
  std::string Stdin = "/dev/null";  // the file read as standard input
  bool BoundMemory = false;         // within kMemoryMiB
  bool OneProcess = false;          // ulimit -u 1 (as nobody when root): no thread can start
  int Signal = 0;                   // sent once the file SignalWhen appears
  std::string SignalWhen{};
  int Exit = 0;
  std::vector<std::string> ErrHas{};
  std::vector<std::string> Kept{};  // files whose bytes must be as they were made
  std::function<void(const fs::path&, const sctest::TProcessResult&)> Check{};
};

// Temporary files left anywhere in the folder.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".sc-")) found.push_back(fs::relative(e.path(), folder).string());
  }
  return found;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// What every run starts with: an alarm and a bound on its processor time.
sctest::TProcessOptions Bounded() {
  sctest::TProcessOptions setup;
  setup.AlarmSeconds = 300;
  setup.Limits.push_back({RLIMIT_CPU, 120});
  return setup;
}

void RunTable(const fs::path& tool, const std::vector<THostileRun>& runs) {
  for (const THostileRun& run : runs) {
    SCOPED_TRACE(run.Name);
    sctest::TTempDir dir;
    run.Make(dir.Path());
    std::map<std::string, TBytes> kept;
    for (const std::string& name : run.Kept) kept[name] = sctest::ReadFile(dir / name);

    sctest::TProcessOptions setup = Bounded();
    setup.StdinFile = run.Stdin;
    if (run.BoundMemory) {
      if (kAddressSanitizer)  // its shadow memory needs the address space
        setup.Environment.push_back("ASAN_OPTIONS=hard_rss_limit_mb=" + std::to_string(kMemoryMiB));
      else
        setup.Limits.push_back({RLIMIT_AS, kMemoryMiB << 20});
    }
    if (run.OneProcess) {
      setup.AsNobody = true;
      sctest::HandOverToNobody(dir.Path());
      setup.Limits.push_back({RLIMIT_NPROC, 1});
      // The leak check at exit needs a thread of its own.
      setup.Environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    std::vector<std::string> args = run.Args;
    fs::path program = tool;
    if (!run.Shell.empty()) {
      std::string command = run.Shell;
      command.replace(command.find("TOOL"), 4, Quoted(tool.string()));
      program = "/bin/sh";
      args = {"-c", command};
    }
    sctest::TProcess child(program, args, dir.Path(), setup);
    if (run.Signal != 0) {
      while (!fs::exists(dir / run.SignalWhen) && !child.Ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      child.Kill(run.Signal);
    }
    const sctest::TProcessResult result = child.Wait();

    EXPECT_EQ(result.Signal, 0) << "ended by signal " << result.Signal << "\n" << result.Err;
    EXPECT_EQ(result.ExitCode, run.Exit) << result.Err;
    for (const std::string& part : run.ErrHas)
      EXPECT_NE(result.Err.find(part), std::string::npos)
          << "stderr lacks: " << part << "\nstderr: " << result.Err;
    EXPECT_EQ(result.Err.find('\x1B'), std::string::npos) << "a raw escape reached stderr";
    for (const auto& [name, bytes] : kept) {
      const TBytes now = fs::exists(dir / name) ? sctest::ReadFile(dir / name) : TBytes{};
      EXPECT_EQ(now, bytes) << name << " changed: " << sctest::DescribeDifference(now, bytes);
    }
    EXPECT_EQ(sctest::Joined(Leftovers(dir.Path())), "(empty)");
    if (run.Check) run.Check(dir.Path(), result);
  }
}

// The runs that need no more than regular files, arguments and standard
// input, through the shared runner, which checks all the folder holds
// afterwards: bounded as the others, with no raw escape on standard error.
void RunPlainCases(const fs::path& tool, std::vector<sctest::TCliCase> cases) {
  for (sctest::TCliCase& c : cases) c.ErrLacks.push_back("\x1B");
  sctest::RunCliCases(tool, cases, Bounded());
}

// Whether the file exists and holds exactly size bytes.
::testing::AssertionResult HasSize(const fs::path& path, std::uintmax_t size) {
  if (!fs::exists(path)) return ::testing::AssertionFailure() << path << " is missing";
  if (fs::file_size(path) != size)
    return ::testing::AssertionFailure() << path << " holds " << fs::file_size(path) << " bytes";
  return ::testing::AssertionSuccess();
}

TEST(HostileRuns, Png2spr) {
  const TBytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  const std::string longName(251, 'n');
  const std::uint32_t side = 5000;
  // What a mode 64 sprite of the large image takes, header and unpacked pixels.
  const std::uintmax_t largeSprite = 24 + std::uintmax_t{side} * side * 4;
  const TBytes pipeStart = [] {
    TBytes start = Png(1, 1, 8, 0, 0, {0, 0});
    start.resize(33);  // the signature and the header chunk
    return start;
  }();

  const std::vector<THostileRun> runs = {
      {.Name = "an output that is an input under another name: a folder link, a hard link",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "x.png", SmallPng(1));
             WriteFile(d / "x.spr", precious);
             fs::create_directory_symlink(".", d / "alias");
             WriteFile(d / "y.png", SmallPng(2));
             WriteFile(d / "kept.spr", precious);
             fs::create_hard_link(d / "kept.spr", d / "y.spr");
           },
       .Args = {"x.png", "alias/x.spr", "y.png", "kept.spr"},
       .Exit = 1,
       .ErrHas = {"png2spr: x.png: x.spr would replace the input alias/x.spr",
                  "png2spr: y.png: y.spr would replace the input kept.spr"},
       .Kept = {"x.spr", "kept.spr", "y.spr"}},
      {.Name = "a FIFO",
       .Make = [](const fs::path& d) { MakeFifo(d / "f.png"); },
       .Args = {"f.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: f.png: not a regular file (a FIFO)\n"}},
      {.Name = "a link to /dev/zero",
       .Make = [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "z.png"); },
       .Args = {"z.png"},
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: z.png: not a regular file (a character device)\n"}},
      {.Name = "a folder holding a FIFO and a link to /dev/zero: only its regular file is taken",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "art/a.png", SmallPng(1));
             MakeFifo(d / "art/b.png");
             fs::create_symlink("/dev/zero", d / "art/c.png");
           },
       .Args = {"art"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files\n"}},
      {.Name = "/dev/zero as standard input",
       .Make = [](const fs::path&) {},
       .Args = {"-"},
       .Stdin = "/dev/zero",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: -: not a PNG file\n"}},
      {.Name = "/dev/zero through a pipe",
       .Make = [](const fs::path&) {},
       .Shell = "cat /dev/zero | exec TOOL -",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: -: not a PNG file\n"}},
      {.Name = "a PNG header, then chunks without end through a pipe",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "start", pipeStart);
             WriteFile(d / "chunk", Chunk("quXx", TBytes(std::size_t{1} << 20, 'x')));
           },
       .Shell = "(cat start; while cat chunk; do :; done) 2>/dev/null | exec TOOL -",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: -: more data than an image of 1 x 1 pixels can use\n"}},
      {.Name = "a bomb above the pixel limit, twice, on two threads",
       .Make =
           [](const fs::path& d) {
             WriteFile(d / "a.png", Bomb()), WriteFile(d / "b.png", Bomb());
           },
       .Args = {"-j", "2", "a.png", "b.png"},
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: a.png: Image too large: 16384 x 32768 pixels, more than the limit of "
                  "134217728 pixels; --max-pixels N raises the limit\n",
                  "png2spr: b.png: Image too large"}},
      {.Name = "the same bomb through a pipe",
       .Make = [](const fs::path& d) { WriteFile(d / "a.png", Bomb()); },
       .Shell = "exec TOOL - < a.png",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"png2spr: -: Image too large: 16384 x 32768 pixels"}},
      {.Name = "ulimit -u: no thread can be started",
       .Make =
           [](const fs::path& d) {
             for (const char* n : {"a", "b", "c", "d"})
               WriteFile(d / (std::string(n) + ".png"), SmallPng(static_cast<std::uint8_t>(n[0])));
           },
       .Args = {"-j", "4", "a.png", "b.png", "c.png", "d.png"},
       .OneProcess = true,
       .Exit = 0,
       .ErrHas = {"converted 4 of 4 files\n"},
       .Check =
           [](const fs::path& d, const sctest::TProcessResult&) {
             for (const char* n : {"a", "b", "c", "d"})
               EXPECT_TRUE(fs::exists(d / (std::string(n) + ".spr"))) << n;
           }},
      {.Name = "SIGINT during a batch",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "a.png", SmallPng(1));
             WriteFile(d / "large.png", LargePng(side));
             WriteFile(d / "large.spr", precious);
             WriteFile(d / "b.png", SmallPng(2));
           },
       .Args = {"-j", "1", "-m", "64", "-k", "solid", "--no-rle", "a.png", "large.png", "b.png"},
       .Signal = SIGINT,
       .SignalWhen = "a.spr",
       .Exit = 130,
       .Check =
           [&](const fs::path& d, const sctest::TProcessResult& r) {
             // The large file was abandoned or finished; the one after it
             // was never begun.
             const bool finished = r.Err.ends_with("converted 2 of 3 files\n");
             EXPECT_TRUE(finished || r.Err.ends_with("converted 1 of 3 files\n")) << r.Err;
             if (finished)
               EXPECT_TRUE(HasSize(d / "large.spr", largeSprite));
             else
               EXPECT_EQ(sctest::ReadFile(d / "large.spr"), precious);
             EXPECT_FALSE(fs::exists(d / "b.spr"));
           }},
      {.Name = "SIGTERM during a batch",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "a.png", SmallPng(1));
             WriteFile(d / "large.png", LargePng(side));
             WriteFile(d / "b.png", SmallPng(2));
           },
       .Args = {"-j", "1", "-m", "64", "-k", "solid", "--no-rle", "a.png", "large.png", "b.png"},
       .Signal = SIGTERM,
       .SignalWhen = "a.spr",
       .Exit = 143,
       .Check =
           [&](const fs::path& d, const sctest::TProcessResult& r) {
             EXPECT_TRUE(r.Err.ends_with(" of 3 files\n")) << r.Err;
             EXPECT_FALSE(fs::exists(d / "b.spr"));
             if (fs::exists(d / "large.spr")) {
               EXPECT_TRUE(HasSize(d / "large.spr", largeSprite));
             }
           }},
      {.Name = "a set-user-ID output of nobody's, replaced",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "x.png", SmallPng(1));
             WriteFile(d / "x.spr", precious);
             // Owner first: a change of owner clears the set-ID bits.
             if (::geteuid() == 0) ::chown((d / "x.spr").c_str(), 65534, 65534);
             ::chmod((d / "x.spr").c_str(), 06777);
           },
       .Args = {"x.png"},
       .Exit = 0,
       .Check = [](const fs::path& d,
                   const sctest::TProcessResult&) { EXPECT_EQ(ModeOf(d / "x.spr"), 0777u); }},
  };
  RunTable(PNG2SPR_EXE, runs);

  const std::vector<sctest::TCliCase> plain = {
      {.Name = "an output that is an input of the run",
       .Files = {{"x.png", SmallPng(1)}, {"x.spr", precious}},
       .Args = {"x.png", "x.spr"},
       .Exit = 1,
       .ErrHas = {"png2spr: x.png: x.spr would replace the input x.spr; not converted\n"}},
      {.Name = "an output that is an input, into --output-dir",
       .Files = {{"src/x.png", SmallPng(1)}, {"out/x.spr", precious}},
       .Args = {"-o", "out", "src/x.png", "out/x.spr"},
       .Exit = 1,
       .ErrHas = {"png2spr: src/x.png: out/x.spr would replace the input out/x.spr"}},
      {.Name = "--max-pixels lowers the limit",
       .Files = {{"a.png", SmallPng(1)}},
       .Args = {"--max-pixels", "11", "a.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: a.png: Image too large: 4 x 3 pixels, more than the limit of 11 "
                  "pixels; --max-pixels N raises the limit\n"}},
      {.Name = "--max-pixels at the image's size",
       .Files = {{"a.png", SmallPng(1)}},
       .Args = {"--max-pixels", "12", "a.png"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files\n"},
       .Written = {{"a.spr"}, sctest::Recorded()}},
      {.Name = "a 255-byte output that exists already (the second run with a long name)",
       .Files = {{longName + ".png", SmallPng(1)}, {longName + ".spr", precious}},
       .Args = {longName + ".png"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files\n"},
       .Written = {{longName + ".spr"}, sctest::Recorded()},
       .Check =
           [&](const fs::path& d, const sctest::TProcessResult&) {
             EXPECT_NE(sctest::ReadFile(d / (longName + ".spr")), precious);
           }},
      {.Name = "a file name that smuggles a directive into the label",
       .Files = {{"x incbin \"secret.txt\".png", SmallPng(1)}},
       .Args = {"-f", "asm", "x incbin \"secret.txt\".png"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files\n"},
       .Written = {{"x incbin \"secret.txt\".asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& d, const sctest::TProcessResult&) {
             const TBytes bytes = sctest::ReadFile(d / "x incbin \"secret.txt\".asm");
             const std::string text(bytes.begin(), bytes.end());
             // The name stands in a comment line and nowhere else as it is.
             EXPECT_NE(text.find("\n* from x incbin \"secret.txt\".png\n"), std::string::npos);
             EXPECT_NE(text.find("asm\nsp_x_incbin__secret_txt_\n"), std::string::npos);
             EXPECT_EQ(text.find("incbin \"secret"), text.rfind("incbin \"secret"));
           }},
      {.Name = "a line feed in a file name cannot end the comment it is named in",
       .Files = {{"y\n\tincbin\tx.png", SmallPng(1)}},
       .Args = {"-f", "asm", "y\n\tincbin\tx.png"},
       .Exit = 0,
       .Written = {{"y\n\tincbin\tx.asm"}, sctest::Recorded()},
       .Check =
           [](const fs::path& d, const sctest::TProcessResult&) {
             const TBytes bytes = sctest::ReadFile(d / "y\n\tincbin\tx.asm");
             const std::string text(bytes.begin(), bytes.end());
             EXPECT_NE(text.find("\n* from y??incbin?x.png\n"), std::string::npos) << text;
             EXPECT_EQ(text.find("\tincbin"), std::string::npos);
           }},
      {.Name = "a typed name that smuggles a directive",
       .Files = {{"x.png", SmallPng(1)}},
       .Args = {"-f", "asm", "-n", "x incbin \"secret.txt\"", "x.png"},
       .Exit = 2,
       .ErrHas = {"png2spr: sprite name \"x incbin \"secret.txt\"\" is not a valid assembler "
                  "label: a blank at character 2"},
       .Check = [](const fs::path& d,
                   const sctest::TProcessResult&) { EXPECT_FALSE(fs::exists(d / "x.asm")); }},
      {.Name = "terminal escapes and a line feed in a file name",
       .Files = {{"e\x1B[2Jv\nl.png", {'n', 'o'}}},
       .Args = {"e\x1B[2Jv\nl.png"},
       .Exit = 1,
       .ErrHas = {"png2spr: e\\033[2Jv\\nl.png: not a PNG file\n"}},
  };
  RunPlainCases(PNG2SPR_EXE, plain);
}

TEST(HostileRuns, Spr2png) {
  const TBytes sprite = SpriteOf(SmallPng(1));
  const TBytes other = SpriteOf(SmallPng(2));
  const std::string longName(247, 'n');  // + ".spr.png": 255 bytes
  const std::uint16_t side = 4000;

  const std::vector<THostileRun> runs = {
      {.Name = "--force with an output that is a hard link of an input",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "x.spr", sprite);
             WriteFile(d / "kept.spr", other);
             fs::create_hard_link(d / "kept.spr", d / "x.spr.png");
           },
       .Args = {"--force", "x.spr", "kept.spr"},
       .Exit = 1,
       .ErrHas = {"spr2png: x.spr: x.spr.png would replace the input kept.spr"},
       .Kept = {"kept.spr", "x.spr.png"}},
      {.Name = "a FIFO",
       .Make = [](const fs::path& d) { MakeFifo(d / "f.spr"); },
       .Args = {"f.spr"},
       .Exit = 1,
       .ErrHas = {"spr2png: f.spr: not a regular file (a FIFO)\n"}},
      {.Name = "/dev/zero as a sprite",
       .Make = [](const fs::path&) {},
       .Args = {"--info", "/dev/zero"},
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"spr2png: /dev/zero: not a regular file (a character device)\n"}},
      {.Name = "/dev/zero as standard input, refused from its first bytes",
       .Make = [](const fs::path&) {},
       .Args = {"--info", "-"},
       .Stdin = "/dev/zero",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"spr2png: -: system sprite $00: not supported\n"}},
      {.Name = "a PNG signature, then zeros without end through a pipe",
       .Make = [](const fs::path& d) { WriteFile(d / "start", SmallPng(1)); },
       .Shell = "(cat start; cat /dev/zero) 2>/dev/null | exec TOOL -",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"spr2png: -: is a PNG image; png2spr converts PNG images into sprites\n"}},
      {.Name = "a sprite header too large for --max-pixels, then zeros through a pipe",
       .Make = [&](const fs::path& d) { WriteFile(d / "start", LargeSprite(100)); },
       .Shell = "(cat start; cat /dev/zero) 2>/dev/null | exec TOOL --max-pixels 9999 -",
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"spr2png: -: sprite of 100x100 pixels is larger than the limit of 9999 pixels"}},
      {.Name = "a link to /dev/zero",
       .Make = [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "z.spr"); },
       .Args = {"z.spr"},
       .BoundMemory = true,
       .Exit = 1,
       .ErrHas = {"spr2png: z.spr: not a regular file (a character device)\n"}},
      {.Name = "ulimit -u: no thread can be started",
       .Make =
           [&](const fs::path& d) {
             for (const char* n : {"a", "b", "c"}) WriteFile(d / (std::string(n) + ".spr"), sprite);
           },
       .Args = {"-j", "4", "a.spr", "b.spr", "c.spr"},
       .OneProcess = true,
       .Exit = 0,
       .ErrHas = {"converted 3 of 3 files\n"}},
      {.Name = "SIGTERM during a batch",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "a.spr", sprite);
             WriteFile(d / "large.spr", LargeSprite(side));
             WriteFile(d / "b.spr", sprite);
           },
       .Args = {"-j", "1", "a.spr", "large.spr", "b.spr"},
       .Signal = SIGTERM,
       .SignalWhen = "a.spr.png",
       .Exit = 143,
       .Check =
           [](const fs::path& d, const sctest::TProcessResult& r) {
             EXPECT_TRUE(r.Err.ends_with(" of 3 files\n")) << r.Err;
             EXPECT_FALSE(fs::exists(d / "b.spr.png"));
           }},
      {.Name = "a set-user-ID output of nobody's, replaced with --force",
       .Make =
           [&](const fs::path& d) {
             WriteFile(d / "x.spr", sprite);
             WriteFile(d / "x.spr.png", other);
             // Owner first: a change of owner clears the set-ID bits.
             if (::geteuid() == 0) ::chown((d / "x.spr.png").c_str(), 65534, 65534);
             ::chmod((d / "x.spr.png").c_str(), 06777);
           },
       .Args = {"--force", "x.spr"},
       .Exit = 0,
       .Check = [](const fs::path& d,
                   const sctest::TProcessResult&) { EXPECT_EQ(ModeOf(d / "x.spr.png"), 0777u); }},
  };
  RunTable(SPR2PNG_EXE, runs);

  const std::vector<sctest::TCliCase> plain = {
      {.Name = "--force with an output that is an input (a and a.png)",
       .Files = {{"a", sprite}, {"a.png", other}},
       .Args = {"--force", "a", "a.png"},
       .Exit = 1,
       .ErrHas = {"spr2png: a: a.png would replace the input a.png; not converted\n"},
       .Written = {{"a.png.png"}},
       .Check = [](const fs::path& d,
                   const sctest::TProcessResult&) { EXPECT_TRUE(fs::exists(d / "a.png.png")); }},
      {.Name = "a 255-byte output that exists already, with --force",
       .Files = {{longName + ".spr", sprite}, {longName + ".spr.png", other}},
       .Args = {"--force", longName + ".spr"},
       .Exit = 0,
       .ErrHas = {"converted 1 of 1 files\n"},
       .Written = {{longName + ".spr.png"}}},
      {.Name = "terminal escapes in a file name",
       .Files = {{"e\x1B]0;owned\x07.spr", {'n', 'o'}}},
       .Args = {"--info", "e\x1B]0;owned\x07.spr"},
       .Exit = 1,
       .ErrHas = {"spr2png: e\\033]0;owned\\007.spr: "}},
  };
  RunPlainCases(SPR2PNG_EXE, plain);
}

// ulimit -v: the address space holds the program but no thread stack (the
// stack limit, which threads take as their size, is larger than the address
// space), so every thread fails to start and the calling thread does all.
TEST(HostileRuns, Png2sprWithoutRoomForThreadStacks) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
  sctest::TTempDir dir;
  for (const char* n : {"a", "b", "c"})
    WriteFile(dir / (std::string(n) + ".png"), SmallPng(static_cast<std::uint8_t>(n[0])));
  const sctest::TProcessResult run = sctest::RunProcess(
      PNG2SPR_EXE, {"-j", "4", "a.png", "b.png", "c.png"}, dir.Path(),
      {.Limits = {{RLIMIT_STACK, std::uint64_t{2} << 30}, {RLIMIT_AS, std::uint64_t{1} << 30}},
       .AlarmSeconds = 300});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 3 of 3 files\n");
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())), "a.png a.spr b.png b.spr c.png c.spr");
}

// The runs as nobody work wherever the tools lie, also in a folder that only
// root may enter, as a clone under /root or in a mktemp -d folder is.
TEST(HostileRuns, NobodyRunsAToolFromAFolderOnlyRootMayEnter) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as nobody";
  const sctest::TTempDir locked;  // mode 0700, root's own
  const fs::path tool = locked / "png2spr";
  fs::copy_file(PNG2SPR_EXE, tool);
  sctest::TTempDir dir;
  WriteFile(dir / "a.png", SmallPng('a'));
  sctest::HandOverToNobody(dir.Path());
  const sctest::TProcessResult run =
      sctest::RunProcess(tool, {"a.png"}, dir.Path(), {.AsNobody = true, .AlarmSeconds = 300});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 1 of 1 files\n");
  struct stat written {};
  ASSERT_EQ(::stat((dir / "a.spr").c_str(), &written), 0);
  EXPECT_EQ(written.st_uid, sctest::kNobody) << "the sprite is nobody's";
}

}  // namespace
