// Load: a large png2spr batch on several threads, and two png2spr processes
// writing the same outputs at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

// A small image that differs from file to file: size and colours from index.
TBytes ImageFor(int index) {
  const auto width = static_cast<std::uint32_t>(1 + index % 7);
  const auto height = static_cast<std::uint32_t>(1 + index / 7 % 5);
  TBytes rgba;
  for (std::uint32_t i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(),
                {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                 static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i)});
  return sctest::BuildRgbaPng(width, height, rgba);
}

std::string Name(int index) {
  return "img" + std::to_string(10000 + index);
}

// Thousands of files on four threads: every one converted, exactly one
// output each, each byte for byte what the library makes of its image.
TEST(Load, ThousandsOfFilesGiveOneWholeOutputEach) {
  constexpr int kFiles = 3000;
  sctest::TTempDir dir;
  fs::create_directory(dir / "in");
  std::vector<TBytes> pngs;
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    pngs.push_back(ImageFor(i));
    sctest::WriteFile(dir / "in" / (Name(i) + ".png"), pngs.back());
    expected.push_back(Name(i) + ".png");
    expected.push_back(Name(i) + ".spr");
  }
  const sctest::TProcessResult run =
      // The threshold given: the images' soft alpha needs no hint.
      sctest::RunProcess(PNG2SPR_EXE,
                         {"-j", "4", "-m", "16", "-k", "bitmask", "--alpha-threshold", "1", "in"},
                         dir.Path());
  EXPECT_EQ(run.ExitCode, 0) << run.Err.substr(0, 2000);
  EXPECT_EQ(run.Err, "converted 3000 of 3000 files\n");
  expected.insert(expected.begin(), ".sprite-converter.json");
  EXPECT_EQ(sctest::Listing(dir / "in"), expected) << "the folder holds something else";

  sprconv::TConvertOptions options;
  options.ColourMode = sprconv::cm16;
  options.MaskMode = sprconv::mmBitmask;
  for (int i = 0; i < kFiles; ++i) {
    const TBytes written = sctest::ReadFile(dir / "in" / (Name(i) + ".spr"));
    const TBytes want = sctest::LibrarySprite(pngs[static_cast<std::size_t>(i)], options);
    ASSERT_EQ(written, want) << Name(i) << ".spr: " << sctest::DescribeDifference(written, want);
  }
}

// Two processes converting the same folder at once with different options:
// every output is whole, one of the two versions of its file, and no
// temporary file is left; the record of what made them is whole too (each
// process writes it anew after its last file: the one that ends last says
// what it made).
TEST(Load, TwoProcessesOnOneFolderLeaveEveryOutputWhole) {
  constexpr int kFiles = 600;
  sctest::TTempDir dir;
  std::vector<TBytes> pngs;
  std::vector<std::string> args;
  for (int i = 0; i < kFiles; ++i) {
    pngs.push_back(ImageFor(i * 13));
    sctest::WriteFile(dir / (Name(i) + ".png"), pngs.back());
    args.push_back(Name(i) + ".png");
  }
  std::vector<std::string> packed = {"-q", "-j", "2", "-m", "64"};
  std::vector<std::string> unpacked = {"-q", "-j", "2", "-m", "64", "--no-rle"};
  packed.insert(packed.end(), args.begin(), args.end());
  unpacked.insert(unpacked.end(), args.rbegin(), args.rend());  // the other way round
  sctest::TProcessResult first, second;
  {
    sctest::TProcess a(PNG2SPR_EXE, packed, dir.Path());
    sctest::TProcess b(PNG2SPR_EXE, unpacked, dir.Path());
    first = a.Wait();
    second = b.Wait();
  }
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(second.ExitCode, 0) << second.Err;

  sprconv::TConvertOptions withRle;
  withRle.ColourMode = sprconv::cm64;
  sprconv::TConvertOptions withoutRle = withRle;
  withoutRle.RLE = false;
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(Name(i));
    const TBytes written = sctest::ReadFile(dir / (Name(i) + ".spr"));
    const TBytes a = sctest::LibrarySprite(pngs[static_cast<std::size_t>(i)], withRle);
    const TBytes b = sctest::LibrarySprite(pngs[static_cast<std::size_t>(i)], withoutRle);
    EXPECT_TRUE(written == a || written == b) << "neither version:\n"
                                              << sctest::DescribeDifference(written, a) << "\n"
                                              << sctest::DescribeDifference(written, b);
  }
  EXPECT_EQ(sctest::Listing(dir.Path()).size(), std::size_t{2 * kFiles + 1})
      << sctest::Joined(sctest::Listing(dir.Path())).substr(0, 2000);
  const std::string record = sctest::ReadText(dir / ".sprite-converter.json");
  const nlohmann::json parsed = nlohmann::json::parse(record, nullptr, false);
  ASSERT_TRUE(parsed.is_object()) << record.substr(0, 2000);
  EXPECT_EQ(parsed["files"].size(), std::size_t{kFiles});
}

}  // namespace
