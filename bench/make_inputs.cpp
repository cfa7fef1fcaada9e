// Writes the benchmark inputs into a folder:
//   photo.png, photo-half.png, photo-quarter.png     photo-like RGBA, 4096², 2048², 1024²
//   pixelart.png, pixelart-half.png, pixelart-quarter.png  sprite sheets, same sizes
//   rgb16.png                                        16-bit RGB, 4096²
//   interlaced.png                                   photo-like RGBA, Adam7, 2048²
//   palette.png                                      the 4096² sheet as a palette image
//   anim.gif                                         200 frames of 256², a photograph panning
//   sprites/sprite-NNNN.png                          1000 sprites of 64 x 64
//   frames/frame-NNNNN.png                           10,000 frames of 32 x 32, for --join
// With --quick every size is divided by 16 and there are 20 sprites and 100
// frames, for a smoke run. With --memory also the GIFs for peak memory, at the pixel limit
// (11585 x 11585):
//   still-limit.gif                                  one frame of the whole screen
//   frames-limit.gif                                 100 frames of 16 x 16 on that screen
//   photo-8192.png                                   the photograph at 8192²
// A file that exists is not written again.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench_images.h"

namespace {

using scbench::TImage;

bool HasOpaquePixel(const TImage& image) {
  for (std::size_t i = 3; i < image.Samples.size(); i += 4)
    if (image.Samples[i] != 0) return true;
  return false;
}

// Writes the image unless it is there. quiet: no line for it (the many
// small sprites get one line for all).
template <typename TMake>
void Make(const std::filesystem::path& path, TMake make, bool interlaced = false,
          bool quiet = false) {
  if (std::filesystem::exists(path)) return;
  if (!quiet) std::fprintf(stderr, "writing %s\n", path.c_str());
  scbench::WritePng(path, make(), interlaced);
}

template <typename TMake>
void MakeGif(const std::filesystem::path& path, TMake make) {
  if (std::filesystem::exists(path)) return;
  std::fprintf(stderr, "writing %s\n", path.c_str());
  scbench::WriteGif(path, make());
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, memory = false;
  std::filesystem::path folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strcmp(argv[i], "--memory") == 0)
      memory = true;
    else
      folder = argv[i];
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: %s [--quick] [--memory] FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::uint32_t big = quick ? 256 : 4096;
    const int spriteCount = quick ? 20 : 1000;
    const int frameCount = quick ? 100 : 10000;
    std::filesystem::create_directories(folder / "sprites");
    std::filesystem::create_directories(folder / "frames");
    for (const auto& [suffix, size] :
         {std::pair{"", big}, std::pair{"-half", big / 2}, std::pair{"-quarter", big / 4}}) {
      Make(folder / ("photo" + std::string(suffix) + ".png"),
           [size = size] { return scbench::PhotoImage(size, size); });
      Make(folder / ("pixelart" + std::string(suffix) + ".png"),
           [size = size] { return scbench::PixelArtImage(size, size); });
    }
    Make(folder / "rgb16.png", [&] { return scbench::Photo16Image(big, big); });
    Make(
        folder / "interlaced.png", [&] { return scbench::PhotoImage(big / 2, big / 2, 7); }, true);
    Make(folder / "palette.png", [&] { return scbench::PalettePixelArtImage(big, big); });
    MakeGif(folder / "anim.gif", [&] { return scbench::AnimationGif(big / 16, quick ? 20 : 200); });
    if (memory) {
      Make(folder / "photo-8192.png", [] { return scbench::PhotoImage(8192, 8192); });
      constexpr std::uint32_t kSide = 11585;  // 11585² is just below the default pixel limit
      MakeGif(folder / "still-limit.gif", [] {
        scbench::TGif gif{kSide, kSide, {}};
        scbench::TGifFrame frame;
        frame.Width = frame.Height = kSide;
        frame.Row = [](std::uint32_t y, std::uint8_t* row) {
          for (std::uint32_t x = 0; x < kSide; ++x)
            row[x] = static_cast<std::uint8_t>((x / 512 + y / 512 * 7) % 216);
        };
        gif.Frames.push_back(std::move(frame));
        return gif;
      });
      MakeGif(folder / "frames-limit.gif", [] {
        scbench::TGif gif{kSide, kSide, {}};
        for (std::uint32_t k = 0; k < 100; ++k) {
          scbench::TGifFrame frame;
          frame.Left = frame.Top = k * 100;
          frame.Width = frame.Height = 16;
          frame.Row = [k](std::uint32_t, std::uint8_t* row) { std::memset(row, int(k % 216), 16); };
          gif.Frames.push_back(std::move(frame));
        }
        return gif;
      });
    }
    if (!std::filesystem::exists(folder / "sprites" / "sprite-0000.png"))
      std::fprintf(stderr, "writing %d sprites into %s\n", spriteCount,
                   (folder / "sprites").c_str());
    for (int i = 0; i < spriteCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "sprite-%04d.png", i);
      Make(
          folder / "sprites" / name,
          [&] {
            TImage image;
            std::uint64_t seed = 1000u * static_cast<std::uint64_t>(i);
            do image = scbench::PixelArtImage(64, 64, ++seed);
            while (!HasOpaquePixel(image));
            return image;
          },
          false, true);
    }
    if (!std::filesystem::exists(folder / "frames" / "frame-00000.png"))
      std::fprintf(stderr, "writing %d frames into %s\n", frameCount, (folder / "frames").c_str());
    for (int i = 0; i < frameCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05d.png", i);
      Make(
          folder / "frames" / name,
          [&] { return scbench::PixelArtImage(32, 32, 50000u + static_cast<std::uint64_t>(i)); },
          false, true);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
