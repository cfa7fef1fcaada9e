// The fuzz targets' own checks, run on the inputs that once failed them
// (tests/fixtures/crashes) and on their seeds, so that every build tests
// what the fuzzers found. Built once for each target: with
// SC_FUZZ_SPRITE_TARGET the sprite reader's, SC_FUZZ_GIF_TARGET the GIF
// reader's, SC_FUZZ_JOB_TARGET the job's, otherwise the PNG decoder's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

#ifdef SC_FUZZ_SPRITE_TARGET
#include "library_sprite.h"
#include "png/png_image.h"
#endif
#if defined(SC_FUZZ_GIF_TARGET) || defined(SC_FUZZ_JOB_TARGET)
#include "seeds.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

#if defined(SC_FUZZ_SPRITE_TARGET)
#define SC_FUZZ_SUITE FuzzSpriteRegression
constexpr const char* kPrefix = "sprite-";
constexpr const char* kExtension = ".spr";
#elif defined(SC_FUZZ_GIF_TARGET)
#define SC_FUZZ_SUITE FuzzGifRegression
constexpr const char* kPrefix = "gif-";
constexpr const char* kExtension = ".gif";
#elif defined(SC_FUZZ_JOB_TARGET)
#define SC_FUZZ_SUITE FuzzJobRegression
constexpr const char* kPrefix = "job-";
constexpr const char* kExtension = ".job";
#else
#define SC_FUZZ_SUITE FuzzPngRegression
constexpr const char* kPrefix = "png-";
constexpr const char* kExtension = ".png";
#endif

std::vector<fs::path> Files(const fs::path& folder, const std::string& prefix,
                            const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && entry.path().extension() == extension)
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void RunTarget(const std::string& name, const TBytes& bytes) {
  SCOPED_TRACE(name);
  EXPECT_NO_THROW(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()));
}

// tests/fixtures/crashes holds the inputs that once failed a target and
// hand-made hostile ones for the paths the fuzzers must keep covering (sizes
// the file cannot hold, pointers outside the file, groups past their block,
// chains that loop). A folder without inputs for a target is a fault: the
// test would pass without checking anything.
TEST(SC_FUZZ_SUITE, CrashInputsRunClean) {
  const fs::path crashes = fs::path(SC_FIXTURES_DIR) / "crashes";
  const std::vector<fs::path> files = Files(crashes, kPrefix, kExtension);
  ASSERT_FALSE(files.empty()) << "no " << kPrefix << "* inputs in " << crashes;
  for (const fs::path& file : files) RunTarget(file.filename().string(), sctest::ReadFile(file));
}

#ifdef SC_FUZZ_SPRITE_TARGET
// The seeds: sprites of the PngSuite images in each mode and mask kind.
TEST(SC_FUZZ_SUITE, SeedsRunClean) {
  int sprites = 0;
  for (const fs::path& file : Files(SC_PNGSUITE_DIR, "", ".png")) {
    sprconv::TPngImage png;
    try {
      png.LoadFromFile(file);
    } catch (const sprconv::TPngError&) {
      continue;  // the suite's damaged files
    }
    for (const std::int32_t mode : {16, 32, 64}) {
      for (const sprconv::TMaskMode mask :
           {sprconv::mmAlpha, sprconv::mmBitmask, sprconv::mmSolid}) {
        sprconv::TConvertOptions options;
        options.ColourMode = *sprconv::HighColourModeOf(mode);
        options.MaskMode = mask;
        options.RLE = (file.filename().string().size() + static_cast<std::size_t>(mode)) % 2 == 0;
        RunTarget(file.filename().string() + " mode " + std::to_string(mode),
                  sctest::SpriteFile(png, options));
        ++sprites;
      }
    }
  }
  EXPECT_GT(sprites, 500);
}
#elif defined(SC_FUZZ_GIF_TARGET)
// The seeds: GIF files of every kind, and those of the cases.
TEST(SC_FUZZ_SUITE, SeedsRunClean) {
  int n = 0;
  for (const TBytes& gif : sctest::SeedGifs()) RunTarget("seed " + std::to_string(n++), gif);
  const std::vector<fs::path> files = Files(fs::path(SC_CASES_DIR) / "gif", "", ".gif");
  ASSERT_FALSE(files.empty()) << SC_CASES_DIR;
  for (const fs::path& file : files) RunTarget(file.filename().string(), sctest::ReadFile(file));
}
#elif defined(SC_FUZZ_JOB_TARGET)
// The seeds: the images of the cases and GIF files of every kind, each in
// every job of the seeds.
TEST(SC_FUZZ_SUITE, SeedsRunClean) {
  std::vector<std::pair<std::string, TBytes> > images;
  for (const char* group : {"sprites", "frames", "gif"})
    for (const std::string extension : {".png", ".gif"})
      for (const fs::path& file : Files(fs::path(SC_CASES_DIR) / group, "", extension))
        images.emplace_back(file.filename().string(), sctest::ReadFile(file));
  ASSERT_GT(images.size(), 20u) << SC_CASES_DIR;
  int n = 0;
  for (const TBytes& gif : sctest::SeedGifs())
    images.emplace_back("seed " + std::to_string(n++), gif);
  for (const auto& [name, image] : images) {
    for (std::size_t j = 0; j < sctest::kSeedJobs.size(); ++j) {
      TBytes input = image;
      input.insert(input.end(), sctest::kSeedJobs[j].begin(), sctest::kSeedJobs[j].end());
      RunTarget(name + " job " + std::to_string(j), input);
    }
  }
}
#else
// The seeds: the PngSuite.
TEST(SC_FUZZ_SUITE, SeedsRunClean) {
  const std::vector<fs::path> files = Files(SC_PNGSUITE_DIR, "", ".png");
  ASSERT_GT(files.size(), 100u) << SC_PNGSUITE_DIR;
  for (const fs::path& file : files) RunTarget(file.filename().string(), sctest::ReadFile(file));
}
#endif

}  // namespace
