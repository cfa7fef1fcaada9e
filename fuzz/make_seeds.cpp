// Writes the seeds of the GIF and job targets (fuzz/run.sh runs it):
//   make_seeds DIR [IMAGE...]
// DIR/fuzz_gif: GIF files made with giflib's encoder: still and animated,
// transparent, frames smaller than the screen at their places, each disposal
// method, interlaced. DIR/fuzz_job: every one of those GIFs and the IMAGEs
// (PNG files, and FILE.json beside a FILE.png: the frame list for it),
// each followed by the option bytes of fuzz_job.cpp for a set of jobs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "seeds.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

void Write(const fs::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TBytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [IMAGE...]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "fuzz_gif");
  fs::create_directories(dir / "fuzz_job");
  std::vector<std::pair<std::string, TBytes>> images;
  int n = 0;
  for (const TBytes& gif : sctest::SeedGifs()) {
    const std::string name = "gif" + std::to_string(n++);
    Write(dir / "fuzz_gif" / (name + ".gif"), gif);
    images.emplace_back(name, gif);
  }
  for (int i = 2; i < argc; ++i) {
    const fs::path image = argv[i];
    TBytes bytes = Read(image);
    images.emplace_back(image.stem().string(), bytes);
    fs::path list = image;
    list.replace_extension(".json");
    if (!fs::exists(list)) continue;
    // The image with its frame list, in a job of its frames and durations.
    const TBytes json = Read(list);
    if (json.size() > 255) continue;
    bytes.insert(bytes.end(), json.begin(), json.end());
    bytes.insert(bytes.end(), {0x00, 0x00, 0x03, static_cast<std::uint8_t>(json.size()), 0x00});
    Write(dir / "fuzz_job" / (image.stem().string() + "-list"), bytes);
  }
  for (const auto& [name, bytes] : images) {
    for (std::size_t j = 0; j < sctest::kSeedJobs.size(); ++j) {
      TBytes seed = bytes;
      seed.insert(seed.end(), sctest::kSeedJobs[j].begin(), sctest::kSeedJobs[j].end());
      Write(dir / "fuzz_job" / (name + "-" + std::to_string(j)), seed);
    }
  }
  return 0;
}
