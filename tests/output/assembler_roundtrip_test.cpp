// The assembler source, assembled by GNU as for the 68k in MRI syntax and
// linked flat, must give exactly the bytes of the binary sprite file, for real
// images in every colour mode, mask kind, packing and shadow.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ase_writer.h"
#include "conversion/convert_file.h"
#include "conversion/frame_list.h"
#include "conversion/frames.h"
#include "conversion/job.h"
#include "conversion/sprite_builder.h"
#include "files.h"
#include "library_sprite.h"
#include "output/assembly_sprite.h"
#include "output/binary_sprite.h"
#include "output/sprite_file_writer.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "process.h"
#include "sprite/format.h"
#include "sprite_files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

const char* const kAssembler = "m68k-linux-gnu-as";
const char* const kLinker = "m68k-linux-gnu-ld";

// The assembler and the linker as found on PATH; empty when missing.
const fs::path& Assembler() {
  static const fs::path path = sctest::FindProgram(kAssembler);
  return path;
}
const fs::path& Linker() {
  static const fs::path path = sctest::FindProgram(kLinker);
  return path;
}

bool ToolsPresent() {
  return !Assembler().empty() && !Linker().empty();
}

// What a tool said, standard output then standard error.
std::string Said(const sctest::TProcessResult& run) {
  return (run.Out + run.Err).substr(0, 3000);
}

#define REQUIRE_ASSEMBLER()                                                     \
  ASSERT_TRUE(ToolsPresent()) << kAssembler << " or " << kLinker                \
                              << " is not on PATH: install the Debian package " \
                                 "binutils-m68k-linux-gnu (scripts/install-deps.sh --test installs it)"

// Assembles source (MRI syntax, "-M") and links it at address 0 into a flat
// binary. Linking reports labels that the source uses but never defines. Puts
// the bytes into result, or returns what the tools said.
std::string Assemble(const fs::path& dir, const std::string& stem, const std::string& source,
                     TBytes& result) {
  const fs::path asmFile = dir / (stem + ".asm");
  const fs::path objFile = dir / (stem + ".o");
  const fs::path binFile = dir / (stem + ".bin");
  sctest::WriteFile(asmFile, TBytes(source.begin(), source.end()));
  // Warnings (a header number that does not fit 16 bits) are expected.
  const sctest::TProcessResult as =
      sctest::RunProcess(Assembler(), {"-M", "-o", objFile, asmFile}, dir);
  if (as.ExitCode != 0) return "as failed on " + asmFile.string() + ":\n" + Said(as);
  const sctest::TProcessResult ld = sctest::RunProcess(
      Linker(), {"-Ttext=0", "-e", "0", "--oformat", "binary", "-o", binFile, objFile}, dir);
  if (ld.ExitCode != 0) return "ld failed on " + objFile.string() + ":\n" + Said(ld);
  result = sctest::ReadFile(binFile);
  return "";
}

// One sprite in both forms.
struct TWritten {
  std::string Name;
  TBytes Binary;
  std::string Source;
  bool DefinesX = false;  // an unpacked bitmask defines the symbol x
};

TWritten WriteBoth(const sprconv::TSprite& sprite, sprconv::TConvertOptions options,
                   const std::string& name) {
  TWritten written;
  written.Name = name;
  sprconv::TMemoryStream binary;
  options.Binary = true;
  sprconv::WriteSprite(binary, sprite, options, name);
  written.Binary = std::move(binary.Bytes);
  sprconv::TMemoryStream source;
  options.Binary = false;
  sprconv::WriteSprite(source, sprite, options, name);
  written.Source.assign(source.Bytes.begin(), source.Bytes.end());
  written.DefinesX = sprite.Layout.MaskMode == sprconv::mmBitmask && !sprite.Layout.MaskPacked;
  return written;
}

// Assembles several sprites as one source file and compares the result with
// their binary files laid one after another. Each sprite starts at an even
// address ("even" in the source, a zero byte after an odd binary), as the
// header's words need. Returns a description of the first fault, or "".
std::string CheckTogether(const fs::path& dir, const std::string& stem,
                          const std::vector<TWritten>& sprites) {
  std::string source;
  TBytes expected;
  std::vector<std::size_t> starts;
  for (const TWritten& sprite : sprites) {
    if (!source.empty()) {
      source += "\teven\n";
      if (expected.size() % 2 != 0) expected.push_back(0);
    }
    starts.push_back(expected.size());
    source += sprite.Source;
    expected.insert(expected.end(), sprite.Binary.begin(), sprite.Binary.end());
  }
  TBytes assembled;
  const std::string error = Assemble(dir, stem, source, assembled);
  if (!error.empty()) return error;
  const std::int64_t at = sctest::FirstDifference(assembled, expected);
  if (at < 0) return "";
  std::size_t which = 0;
  while (which + 1 < starts.size() && starts[which + 1] <= static_cast<std::size_t>(at)) ++which;
  return stem + ".asm assembles to " + std::to_string(assembled.size()) +
         " bytes, the binary files give " + std::to_string(expected.size()) +
         "; first difference at byte " + std::to_string(at) + ", byte " +
         std::to_string(static_cast<std::size_t>(at) - starts[which]) + " of sprite " +
         sprites[which].Name;
}

// Every combination of colour mode, mask kind, packing and shadow for one
// image, checked in as few assembler runs as the x symbol allows: it may be
// defined once in a file, so each unpacked bitmask sprite takes its own file
// and the other sprites join the first.
void CheckAllOptions(const std::string& imageName, const TBytes& png) {
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  std::vector<std::vector<TWritten>> files(1);
  std::vector<bool> fileHasX(1, false);
  for (const std::int32_t mode : {16, 32, 64}) {
    for (const sprconv::TMaskMode mask : {sprconv::mmBitmask, sprconv::mmAlpha, sprconv::mmSolid}) {
      for (const bool rle : {false, true}) {
        for (const bool shadow : {false, true}) {
          if (shadow && mask != sprconv::mmAlpha) continue;
          sprconv::TConvertOptions options;
          options.ColourMode = *sprconv::HighColourModeOf(mode);
          options.MaskMode = mask;
          options.RLE = rle;
          options.Shadow = shadow;
          options.OriginX = sprconv::kCentreOrigin;
          options.OriginY = 3;
          // Appended, not "m" + std::string: GCC 12 reports a false -Wrestrict
          // for that at -O2/-O3.
          std::string name = "m";
          name += std::to_string(mode);
          name += '_';
          name += "bas"[static_cast<std::size_t>(mask)];
          if (rle) name += "_rle";
          if (shadow) name += "_sh";
          TWritten written = WriteBoth(sprconv::BuildSprite(image, options), options, name);
          std::size_t file = 0;
          if (written.DefinesX) {
            while (file < files.size() && fileHasX[file]) ++file;
            if (file == files.size()) {
              files.emplace_back();
              fileHasX.push_back(false);
            }
            fileHasX[file] = true;
          }
          files[file].push_back(std::move(written));
        }
      }
    }
  }
  sctest::TTempDir dir;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string fault =
        CheckTogether(dir.Path(), imageName + "_" + std::to_string(i), files[i]);
    EXPECT_EQ(fault, "") << "image " << imageName;
  }
}

// Images of our own: odd widths, runs longer than 128 items, transparency,
// partial alpha, 16-bit samples, interlacing, and one large enough that its
// source passes through the writer's buffer many times.
TBytes Rgba(std::uint32_t width, std::uint32_t height,
            std::uint8_t (*sample)(std::uint32_t x, std::uint32_t y, std::uint32_t channel)) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) rgba.push_back(sample(x, y, c));
    }
  }
  return sctest::BuildRgbaPng(width, height, rgba);
}

std::uint8_t Byte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

TBytes Opaque1x1() {
  return Rgba(1, 1, [](std::uint32_t, std::uint32_t, std::uint32_t c) {
    return Byte(c == 3 ? 255 : 40 + 70 * c);
  });
}
TBytes Holes3x2() {
  return Rgba(3, 2, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return Byte(c == 3 ? ((x + y) % 2 ? 0 : 255) : 90 * x + 50 * y + 30 * c);
  });
}
TBytes PartialAlpha5x3() {
  return Rgba(5, 3, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return Byte(c == 3 ? 60 * x + 17 * y : 255 - 50 * x + 9 * c);
  });
}
// count 16-bit samples spread over their range by step.
std::vector<std::uint32_t> Samples16(std::uint32_t count, std::uint32_t step) {
  std::vector<std::uint32_t> samples;
  for (std::uint32_t i = 0; i < count; ++i) samples.push_back(i * step % 65536);
  return samples;
}
TBytes Grey16Odd7x5() {
  return sctest::BuildPng(
      {.Width = 7, .Height = 5, .ColorType = 0, .BitDepth = 16, .Samples = Samples16(35, 1871)});
}
TBytes Rgb16Interlaced9x7() {
  return sctest::BuildPng({.Width = 9,
                           .Height = 7,
                           .ColorType = 2,
                           .BitDepth = 16,
                           .Interlaced = true,
                           .Samples = Samples16(9 * 7 * 3, 40503)});
}
TBytes LongRuns301x4() {
  // Row 0 one colour, row 1 opaque then transparent halves, row 2 pairs,
  // row 3 a ramp: runs of 301, 150 and 151, 2, and none.
  return Rgba(301, 4, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    switch (y) {
      case 0:
        return Byte(c == 3 ? 255 : 200);
      case 1:
        return Byte(c == 3 ? (x < 150 ? 255 : 0) : (x < 150 ? 17 : 0));
      case 2:
        return Byte(c == 3 ? 255 : x / 2 * 3 + c);
      default:
        return Byte(c == 3 ? x : x + 5 * c);
    }
  });
}
TBytes White16x1() {
  return Rgba(16, 1, [](std::uint32_t, std::uint32_t, std::uint32_t) { return Byte(255); });
}
TBytes Large321x203() {
  // Flat areas that pack, noisy stripes that do not, a soft alpha edge.
  return Rgba(321, 203, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    if (c == 3) return Byte(x < 40 ? 0 : x < 296 ? x - 40 : 255);
    if ((y / 16) % 2 == 0) return Byte(c == 0 ? 30 : c == 1 ? 120 : 220);
    return Byte((x * 2654435761u + y * 40503u + c * 97u) >> 13);
  });
}

struct TImageCase {
  const char* Name;
  TBytes (*Build)();  // null: the PngSuite file Name + ".png"
};

void PrintTo(const TImageCase& image, std::ostream* out) {
  *out << image.Name;
}

const TImageCase kImages[] = {
    {"basn0g08", nullptr},
    {"basn0g16", nullptr},
    {"basn2c08", nullptr},
    {"basn2c16", nullptr},
    {"basn6a08", nullptr},
    {"basn6a16", nullptr},
    {"basi2c08", nullptr},
    {"basi6a16", nullptr},
    {"cdfn2c08", nullptr},
    {"g03n2c08", nullptr},
    {"opaque1x1", Opaque1x1},
    {"holes3x2", Holes3x2},
    {"partial5x3", PartialAlpha5x3},
    {"grey16_7x5", Grey16Odd7x5},
    {"rgb16_interlaced_9x7", Rgb16Interlaced9x7},
    {"runs301x4", LongRuns301x4},
    {"white16x1", White16x1},
    {"large321x203", Large321x203},
};

class AssemblerRoundTrip : public ::testing::TestWithParam<TImageCase> {};

TEST_P(AssemblerRoundTrip, AllOptionsAssembleToTheBinaryFile) {
  REQUIRE_ASSEMBLER();
  const TImageCase& image = GetParam();
  const TBytes png =
      image.Build != nullptr
          ? image.Build()
          : sctest::ReadFile(fs::path(SC_PNGSUITE_DIR) / (std::string(image.Name) + ".png"));
  ASSERT_FALSE(png.empty()) << image.Name;
  CheckAllOptions(image.Name, png);
}

INSTANTIATE_TEST_SUITE_P(Images, AssemblerRoundTrip, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<TImageCase>& param) {
                           return std::string(param.param.Name);
                         });

// The names that IsValidLabelName passes make labels the assembler takes and
// resolves: all of them in one file, names made from file names of every
// kind among them. The writer refuses the others; put into the label lines
// by hand, each of them fails to assemble or gives other bytes.
TEST(AssemblerLabels, NamesThatPassAssembleAndOthersMayNot) {
  REQUIRE_ASSEMBLER();
  sprconv::TPngImage image;
  image.LoadFromMemory(Holes3x2());
  sprconv::TConvertOptions options;
  options.ColourMode = sprconv::cm32;
  options.MaskMode = sprconv::mmAlpha;
  const sprconv::TSprite sprite = sprconv::BuildSprite(image, options);
  sctest::TTempDir dir;
  const std::string secret = (dir / "secret.txt").string();
  sctest::WriteFile(secret, {'s', 'e', 'c', 'r', 'e', 't', '\n'});

  const std::vector<std::string> good = {
      "Sprite_01",
      "x",
      "_9",
      "",
      sprconv::LabelNameFrom("k\xC3\xBCgel i\xCC\x87stanbul a.b$c"),
      sprconv::LabelNameFrom("address-book-new"),
      sprconv::LabelNameFrom("x incbin \"" + secret + "\""),
      sprconv::LabelNameFrom("\xE2\x98\x85 Stern; \xC3\x9F\xE2\x80\xAE")};
  std::vector<TWritten> sprites;
  for (const std::string& name : good) {
    EXPECT_TRUE(sprconv::IsValidLabelName(name)) << name;
    sprites.push_back(WriteBoth(sprite, options, name));
  }
  EXPECT_EQ(CheckTogether(dir.Path(), "good", sprites), "");

  const std::string placeholder = "placeholder";
  const TWritten model = WriteBoth(sprite, options, placeholder);
  const std::vector<std::string> bad = {
      "two words", "a-b", "a,b", "it's", "a*b", "a;b", "x incbin \"" + secret + "\""};
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(bad[i]);
    EXPECT_FALSE(sprconv::IsValidLabelName(bad[i]));
    EXPECT_THROW(WriteBoth(sprite, options, bad[i]), std::invalid_argument);
    TWritten forced = model;
    forced.Name = bad[i];
    for (std::size_t at = 0; (at = forced.Source.find(placeholder, at)) != std::string::npos;
         at += bad[i].size())
      forced.Source.replace(at, placeholder.size(), bad[i]);
    EXPECT_NE(CheckTogether(dir.Path(), "bad" + std::to_string(i), {forced}), "")
        << "the assembler took the name \"" << bad[i] << "\" as a label";
  }
}

// Several sprites in one source: a sheet's frames, each followed by its QL
// versions, chained into one sprite or each on its own. Chained, the source
// assembles into exactly the binary chain; unchained, into the sprites' own
// files one after another, each starting on a word. The bitmask symbol x is
// defined once in either.
TEST(AssemblerChains, ChainsAndSheetsAssembleToTheirBinaryFiles) {
  REQUIRE_ASSEMBLER();
  sprconv::TPngImage image;
  image.LoadFromMemory(Holes3x2());
  sctest::TTempDir dir;
  for (const sprconv::TMaskMode mask : {sprconv::mmBitmask, sprconv::mmAlpha}) {
    SCOPED_TRACE(mask == sprconv::mmBitmask ? "bitmask" : "alpha mask");
    sprconv::TConvertOptions options;
    options.ColourMode = sprconv::cm16;
    options.MaskMode = mask;
    options.RLE = false;
    sprconv::TJobOptions plan;
    plan.Convert = options;
    plan.Frames = {1, 1, true};  // an alpha mask of 1 byte: odd sprites
    plan.Ql4 = plan.Ql8 = true;
    plan.FramePolls = {2};
    const std::vector<sprconv::TNamedSprite> members = sctest::BuildMembers(image, plan, "walk");
    ASSERT_EQ(members.size(), 18u);
    std::vector<sprconv::TChainSprite> chain;
    TBytes separate;
    for (const sprconv::TNamedSprite& m : members) {
      chain.push_back({&m.Sprite.Layout, m.Sprite.Pixels, m.Sprite.Mask, m.Name});
      if (separate.size() % 2 != 0) separate.push_back(0);
      sprconv::TMemoryStream one;
      sprconv::WriteBinarySprite(one, m.Sprite.Layout, m.Sprite.Pixels, m.Sprite.Mask);
      separate.insert(separate.end(), one.Bytes.begin(), one.Bytes.end());
    }
    sprconv::TMemoryStream binary;
    sprconv::WriteBinaryChain(binary, chain);

    for (const bool chained : {true, false}) {
      SCOPED_TRACE(chained ? "chained" : "one after another");
      for (sprconv::TChainSprite& sprite : chain) sprite.LinksNext = chained;
      sprconv::TMemoryStream source;
      sprconv::WriteAssemblySprites(source, chain, chained ? "walk" : "");
      const std::string text(source.Bytes.begin(), source.Bytes.end());
      std::size_t definitions = 0;
      for (std::size_t at = text.find("x\tequ\t-1"); at != std::string::npos;
           at = text.find("x\tequ\t-1", at + 1))
        ++definitions;
      EXPECT_EQ(definitions, mask == sprconv::mmBitmask ? 1u : 0u);
      TBytes assembled;
      ASSERT_EQ(Assemble(dir.Path(), chained ? "chain" : "sheet", text, assembled), "");
      const TBytes& expected = chained ? binary.Bytes : separate;
      EXPECT_EQ(assembled, expected) << sctest::DescribeDifference(assembled, expected);
    }
  }
}

// A file named to smuggle a directive into the label line gives, through
// ConvertFile, a name of letters, digits and "_": the source assembles into
// exactly the binary file, and nothing of the other file gets in.
TEST(AssemblerLabels, FileNamesCannotInjectDirectives) {
  REQUIRE_ASSEMBLER();
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "secret.txt", {'s', 'e', 'c', 'r', 'e', 't', '\n'});
  const fs::path png = dir / "x incbin \"secret.txt\".png";
  sctest::WriteFile(png, Holes3x2());
  sprconv::TConvertOptions options;
  options.Binary = false;
  const sprconv::TConvertResult source = sprconv::ConvertFile(png, options);
  options.Binary = true;
  const sprconv::TConvertResult binary = sprconv::ConvertFile(png, options);
  EXPECT_EQ(source.SpriteName.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
            std::string::npos)
      << source.SpriteName;
  const TBytes text = sctest::ReadFile(source.OutputPath);
  TBytes assembled;
  ASSERT_EQ(Assemble(dir.Path(), "injected", std::string(text.begin(), text.end()), assembled), "");
  const TBytes expected = sctest::ReadFile(binary.OutputPath);
  EXPECT_EQ(assembled, expected) << sctest::DescribeDifference(assembled, expected);
}

}  // namespace

namespace {

// The same job written as a binary file and as assembler source, the source
// assembled.
struct TJobForms {
  TBytes Binary;
  std::string Source;
  TBytes Assembled;
  std::string Symbols;  // nm's list of the object's symbols
};

TJobForms RunBothForms(const fs::path& dir, const std::vector<std::string>& inputs,
                       sprconv::TJobOptions job) {
  TJobForms forms;
  for (const bool binary : {true, false}) {
    job.Convert.Binary = binary;
    const sprconv::TJobReport report =
        job.Join.empty() ? sprconv::RunJob(inputs.front(), job)
                         : sprconv::RunJoinJob({inputs.begin(), inputs.end()}, job);
    EXPECT_EQ(report.Outputs.size(), 1u);
    if (report.Outputs.empty()) return forms;
    const TBytes bytes = sctest::ReadFile(report.Outputs.front().Path);
    if (binary) {
      forms.Binary = bytes;
    } else {
      forms.Source.assign(bytes.begin(), bytes.end());
    }
  }
  EXPECT_EQ(Assemble(dir, "job", forms.Source, forms.Assembled), "");
  const fs::path nm = sctest::FindProgram("m68k-linux-gnu-nm");
  if (!nm.empty()) forms.Symbols = sctest::RunProcess(nm, {dir / "job.o"}, dir).Out;
  return forms;
}

}  // namespace

// What png2spr writes as assembler source, with the comment at its top and
// the xdef lines, assembles into exactly the binary file of the same job:
// a joined, animated file of frames with QL versions, a sheet cut with a
// margin, a single sprite, an Aseprite animation played back and forth by
// its tag, and a frame list's named frames (the way back labelled apart).
// With --xdef every sprite's label is global.
TEST(AssemblerJobs, CommentAndXdefAssembleToTheBinaryFile) {
  REQUIRE_ASSEMBLER();
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", Holes3x2());
  sctest::WriteFile(dir / "b.png", sctest::BuildRgbaPng(1, 1, {9, 8, 7, 255}));
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Inputs;
    sprconv::TJobOptions Job;
    std::vector<std::string> Labels;
  };
  sprconv::TJobOptions joined;
  joined.Join = "walk";
  joined.Frames.Width = joined.Frames.Height = 1;
  joined.Frames.KeepEmpty = true;
  joined.Ql4 = true;
  joined.FramePolls = {3, 5};
  joined.Xdef = true;
  joined.Convert.ColourMode = sprconv::cm16;
  joined.Convert.MaskMode = sprconv::mmBitmask;
  sprconv::TJobOptions margin;
  margin.Frames.Width = 1;
  margin.Frames.Height = 2;
  margin.Frames.Spacing = 1;
  margin.Chain = true;
  margin.Xdef = true;
  sprconv::TJobOptions single;
  single.Xdef = true;
  // Three frames of 2 x 1, each pixel a colour of its own, one transparent.
  sctest::TAseRecipe walk{.Width = 2, .Height = 1, .Layers = {{.Name = "art"}}};
  for (std::uint8_t k = 0; k < 3; ++k)
    walk.Frames.push_back(
        {.Duration = static_cast<std::uint16_t>(60 + 40 * k),
         .Cels = {{.Width = 2,
                   .Height = 1,
                   .Pixels = {static_cast<std::uint8_t>(40 * k), 200, 17, 255, 9, 9, 9,
                              static_cast<std::uint8_t>(k == 1 ? 0 : 255)}}}});
  walk.Tags = {{.From = 0, .To = 2, .Direction = 2, .Name = "bounce"}};
  sctest::WriteFile(dir / "walk.aseprite", sctest::BuildAse(walk));
  sprconv::TJobOptions tagged;
  tagged.Tag = "bounce";
  tagged.OwnTiming = true;  // as the job takes it of an animation: its options line says so
  tagged.Ql4 = true;
  tagged.Xdef = true;
  tagged.Convert.ColourMode = sprconv::cm16;
  tagged.Convert.MaskMode = sprconv::mmBitmask;
  // The frames of a.png named by a list, played there and back.
  const std::string list = R"({"frames": {
      "Walk 0.png": {"frame": {"x": 0, "y": 0, "w": 1, "h": 2}, "duration": 100},
      "Walk 1.png": {"frame": {"x": 1, "y": 0, "w": 1, "h": 2}, "duration": 60},
      "Walk 2.png": {"frame": {"x": 2, "y": 0, "w": 1, "h": 2}, "duration": 200}},
      "meta": {"frameTags": [{"name": "walk", "from": 0, "to": 2, "direction": "pingpong"}]}})";
  sprconv::TJobOptions named;
  named.Frames.RectsFile = "a.json";
  named.Frames.Rects =
      sprconv::TagFrames(sprconv::ParseFrameList(list, "a.json"), "walk", "a.json");
  named.OwnTiming = true;
  named.Xdef = true;
  const std::string w = (dir / "walk.aseprite").string();
  const TCase cases[] = {
      {"joined", {a, b}, joined, {"sp_walk", "sp_walk_0", "sp_walk_0_ql4", "sp_walk_6_ql4"}},
      {"a sheet with spacing", {a}, margin, {"sp_a", "sp_a_0", "sp_a_1"}},
      {"one sprite", {b}, single, {"sp_b"}},
      {"an Aseprite tag", {w}, tagged, {"sp_walk", "sp_walk_0", "sp_walk_3", "sp_walk_3_ql4"}},
      {"named frames", {a}, named, {"sp_a", "sp_walk_0", "sp_walk_1", "sp_walk_1_3"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TJobForms forms = RunBothForms(dir.Path(), c.Inputs, c.Job);
    EXPECT_TRUE(forms.Source.starts_with("* SMSQ/E sprites made by sprite-converter "));
    EXPECT_NE(
        forms.Source.find("\n* from " + fs::path(c.Inputs.front()).filename().string() + "\n"),
        std::string::npos);
    sprconv::TJobOptions asAssembler = c.Job;
    asAssembler.Convert.Binary = false;
    EXPECT_NE(forms.Source.find("\n* options " + sprconv::OptionsLine(asAssembler) + "\n"),
              std::string::npos)
        << forms.Source.substr(0, 300);
    EXPECT_EQ(forms.Assembled, forms.Binary)
        << sctest::DescribeDifference(forms.Assembled, forms.Binary);
    for (const std::string& label : c.Labels) {
      EXPECT_NE(forms.Source.find("\txdef\t" + label + "\n"), std::string::npos) << label;
      if (!forms.Symbols.empty()) {
        EXPECT_NE(forms.Symbols.find(" T " + label + "\n"), std::string::npos)
            << label << " is not global:\n"
            << forms.Symbols;
      }
    }
  }
}

namespace {

// A sheet of six 2 x 2 frames, A B A C A B: C has A's colours, one of them
// at half alpha (with an alpha mask its pixels are A's, its mask its own;
// with a bitmask it is A).
TBytes RepeatingSheet() {
  const TBytes a =
      sctest::Concat({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
  const TBytes b =
      sctest::Concat({{0, 0, 0, 255}, {40, 80, 120, 255}, {0, 0, 0, 0}, {200, 100, 50, 255}});
  TBytes c = a;
  c[15] = 128;
  const std::vector<const TBytes*> frames = {&a, &b, &a, &c, &a, &b};
  TBytes rgba;
  for (std::uint32_t y = 0; y < 2; ++y)
    for (const TBytes* frame : frames)
      rgba.insert(rgba.end(), frame->begin() + y * 8, frame->begin() + y * 8 + 8);
  return sctest::BuildRgbaPng(12, 2, rgba);
}

// The sprites of the sheet through the writer of files of sprites.
TBytes WriteMembers(const std::vector<sprconv::TNamedSprite>& members, bool binary, bool chained,
                    bool share) {
  sprconv::TMemoryStream out;
  sprconv::TSpriteFileWriter writer(out, {binary, chained, "walk", {}, share});
  for (const sprconv::TNamedSprite& m : members)
    writer.Add({m.Name, m.Frame, m.Sprite.Layout, m.Sprite.Pixels, m.Sprite.Mask, nullptr});
  writer.Finish();
  return out.Bytes;
}

}  // namespace

// Frames that repeat point back at the blocks stored first, in binary and in
// assembler source alike: the source names the earlier sprite's label, and
// assembles into exactly the binary file, shorter than the file of whole
// sprites, in every mode and mask kind, packed or not, with QL versions
// (which share with QL versions only), chained or not.
TEST(AssemblerChains, SharedBlocksAssembleToTheBinaryFile) {
  REQUIRE_ASSEMBLER();
  sctest::TTempDir dir;
  sprconv::TPngImage image;
  image.LoadFromMemory(RepeatingSheet());
  int n = 0;
  for (const sprconv::TColourMode mode : {sprconv::cm16, sprconv::cm32, sprconv::cm64})
    for (const sprconv::TMaskMode mask : {sprconv::mmBitmask, sprconv::mmAlpha, sprconv::mmSolid})
      for (const bool rle : {false, true}) {
        sprconv::TJobOptions job;
        job.Convert.ColourMode = mode;
        job.Convert.MaskMode = mask;
        job.Convert.RLE = rle;
        job.Frames.Width = job.Frames.Height = 2;
        job.Ql4 = job.Ql8 = mode == sprconv::cm16;
        const bool chained = mask != sprconv::mmSolid;
        SCOPED_TRACE(std::to_string(sprconv::TraitsOf(mode).Number) + " " +
                     std::string(sprconv::TraitsOf(mask).Name) + (rle ? " packed" : "") +
                     (chained ? " chained" : " one after another"));
        const std::vector<sprconv::TNamedSprite> members = sctest::BuildMembers(image, job, "walk");
        ASSERT_EQ(members.size(), job.Ql4 ? 18u : 6u);
        const TBytes binary = WriteMembers(members, true, chained, true);
        const TBytes whole = WriteMembers(members, true, chained, false);
        EXPECT_LT(binary.size(), whole.size());
        const TBytes text = WriteMembers(members, false, chained, true);
        const std::string source(text.begin(), text.end());
        // Frame 2 is frame 0 again: its header points at frame 0's labels.
        const std::string prefix(sprconv::TraitsOf(mode).LabelPrefix);
        const std::size_t frame2 = source.find("sp_walk_2\n");
        ASSERT_NE(frame2, std::string::npos);
        EXPECT_EQ(source.substr(frame2).find("\tdc.l\t" + prefix + "p_walk_0-*\n"),
                  source.substr(frame2).find("\tdc.l\t"));
        EXPECT_EQ(source.find(prefix + "p_walk_2\n"), std::string::npos);
        if (job.Ql4) {
          const std::string ql4 = "\tdc.l\tq4p_walk_0_ql4-*\n";
          EXPECT_NE(source.find(ql4), source.rfind(ql4));
        }
        // Sprites one after another are linked only within a frame: the
        // binary writer links all, so the links between frames are taken out.
        TBytes expected = binary;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < members.size(); ++i) {
          const std::size_t next = at + 20 + sprconv::ReadBE32(expected.data() + at + 20);
          if (!chained && members[i].Frame != members[i + 1].Frame)
            sctest::PutLong(expected, at + 20, 0);
          at = next;
        }
        TBytes assembled;
        ASSERT_EQ(Assemble(dir.Path(), "shared" + std::to_string(n++), source, assembled), "");
        EXPECT_EQ(assembled, expected) << sctest::DescribeDifference(assembled, expected);
      }
}

// The worked example of shared blocks (sctest::kSharedChainExample, worked
// out by hand) as assembler source: the real assembler turns it into
// exactly those bytes, negative pointers and all.
TEST(AssemblerChains, SharedBlocksWorkedExampleAssembles) {
  REQUIRE_ASSEMBLER();
  // Its five sprites, each stored whole in kSharedChainWhole (30 bytes a
  // sprite: header, 4 pixel bytes, 2 alpha bytes).
  const TBytes& whole = sctest::kSharedChainWhole;
  std::vector<sprconv::TSpriteLayout> layouts(5);
  sprconv::TMemoryStream source;
  sprconv::TSpriteFileWriter writer(source, {false, true, "w", {}, true});
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    sprconv::TSpriteLayout& l = layouts[i];
    l.Mode = sprconv::cm32;
    l.FormatWord = 0x0220;
    l.Width = 2;
    l.Height = 1;
    l.BytesPerPixel = 2;
    l.PixelSize = l.UnpackedPixelSize = l.PixelStride = 4;
    l.MaskSize = l.UnpackedMaskSize = l.MaskStride = 2;
    l.MaskMode = sprconv::mmAlpha;
    l.Flags = sprconv::sfAlphaMask;
    l.Version = whole[i * 30 + 2];
    const std::span<const std::uint8_t> member(whole.data() + i * 30, 30);
    writer.Add({"w_" + std::to_string(i), static_cast<std::int32_t>(i), l, member.subspan(24, 4),
                member.subspan(28, 2), nullptr});
  }
  writer.Finish();
  sctest::TTempDir dir;
  TBytes assembled;
  ASSERT_EQ(Assemble(dir.Path(), "example", std::string(source.Bytes.begin(), source.Bytes.end()),
                     assembled),
            "");
  EXPECT_EQ(assembled, sctest::kSharedChainExample)
      << sctest::DescribeDifference(assembled, sctest::kSharedChainExample);
}
