#include "seeds.h"

#include <cstdint>
#include <vector>

#include "gif_builder.h"

namespace sctest {

namespace {

std::vector<std::uint8_t> Indices(std::int32_t width, std::int32_t height, int colours) {
  std::vector<std::uint8_t> indices;
  for (std::int32_t i = 0; i < width * height; ++i)
    indices.push_back(static_cast<std::uint8_t>((i * 7 + i / width) % colours));
  return indices;
}

}  // namespace

std::vector<TBytes> SeedGifs() {
  // Eight colours: black, red, green, blue, yellow, magenta, cyan, white.
  const TBytes eight = {0,   0,   0, 255, 0, 0,   0, 255, 0,   0,   0,   255,
                        255, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255};
  std::vector<TGifRecipe> recipes;
  recipes.push_back({.Width = 1, .Height = 1, .Palette = eight, .Frames = {{.Indices = {3}}}});
  recipes.push_back(
      {.Width = 5,
       .Height = 3,
       .Palette = eight,
       .Frames = {{.Width = 5, .Height = 3, .Indices = Indices(5, 3, 8), .Transparent = 0}}});
  // Three frames of the whole screen, each with its delay (one too short).
  std::vector<TGifFrame> frames;
  for (std::int32_t delay : {10, 1, 25})
    frames.push_back({.Width = 4,
                      .Height = 4,
                      .Indices = Indices(4, 4, 3 + delay % 5),
                      .Delay = delay,
                      .Disposal = 1});
  recipes.push_back({.Width = 4, .Height = 4, .Palette = eight, .Frames = frames});
  // Frames smaller than the screen, at their places, with each disposal.
  frames.clear();
  for (int disposal = 0; disposal < 4; ++disposal)
    frames.push_back({.Left = disposal,
                      .Top = disposal % 2,
                      .Width = 3,
                      .Height = 2,
                      .Indices = Indices(3, 2, 8),
                      .Delay = 5 * disposal,
                      .Disposal = disposal,
                      .Transparent = disposal == 3 ? 2 : -1});
  recipes.push_back({.Width = 8, .Height = 4, .Palette = eight, .Frames = frames});
  // An interlaced frame of 16 x 9, and a sheet of 2 x 2 frames.
  recipes.push_back(
      {.Width = 16,
       .Height = 9,
       .Palette = eight,
       .Frames = {{.Width = 16, .Height = 9, .Indices = Indices(16, 9, 8), .Interlaced = true}}});
  recipes.push_back({.Width = 8,
                     .Height = 2,
                     .Palette = eight,
                     .Frames = {{.Width = 8, .Height = 2, .Indices = Indices(8, 2, 4)}}});
  std::vector<TBytes> gifs;
  for (const TGifRecipe& recipe : recipes) gifs.push_back(BuildGif(recipe));
  return gifs;
}

// The option bytes O0 to O4 of fuzz_job.cpp (O3, the frame list's length,
// is set where there is one).
const std::vector<TBytes> kSeedJobs = {
    {0x00, 0x00, 0x00, 0, 0x00},  // png2spr's defaults
    {0x35, 0x00, 0x00, 0, 0x00},  // mode 16, bitmask, --no-rle, assembler
    {0x0A, 0x00, 0x00, 0, 0x01},  // mode 64, solid, into a stream
    {0x40, 0x00, 0x80, 0, 0x00},  // the shadow, the origin at the centre
    {0x00, 0x0A, 0x00, 0, 0x00},  // --frames 2x2 --chain
    {0x00, 0x79, 0x00, 0, 0x00},  // --frames 1x1 --chain --keep-empty --ql 4,8
    {0x01, 0x02, 0x01, 0, 0x00},  // mode 16, --frames 2x2 --animate 100
    {0x00, 0x04, 0x1C, 0, 0x00},  // --frames 4x4, margin, spacing, key auto
    {0x04, 0x40, 0x60, 0, 0x00},  // bitmask, --ql 8, threshold, key FF00FF
    {0x00, 0x82, 0x00, 0, 0x00},  // --frames 2x2 --join
    {0x00, 0x00, 0x03, 0, 0x00},  // --animate with the input's own timing
    {0x20, 0x02, 0x00, 0, 0x06},  // --frames 2x2, assembler, xdef, underscore
    {0x00, 0x01, 0x00, 0, 0x08},  // --frames 1x1 --max-frames 4
    {0x80, 0x22, 0x02, 0, 0x11},  // dither, --ql 4, 60,120 ms, stream, dry run
};

}  // namespace sctest
