// Writes the seeds of fuzz_ase into the folder named: small Aseprite files
// of every colour depth and of what a flattening reader follows (layers,
// groups composited or not, hidden and reference layers, linked, raw and
// compressed cels, z-indexes, palettes old and new, tags, slices, a hidden
// tilemap layer, old frame headers), made with the tests' writer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ase_writer.h"

namespace {

using namespace sctest;

TAseCelRecipe Cel(std::uint16_t layer, std::int16_t x, std::int16_t y, std::uint16_t w,
                  std::uint16_t h, std::size_t bpp, TAseCelKind kind = TAseCelKind::Compressed) {
  TAseCelRecipe cel;
  cel.Layer = layer;
  cel.X = x;
  cel.Y = y;
  cel.Width = w;
  cel.Height = h;
  cel.Kind = kind;
  for (std::size_t i = 0; i < std::size_t{w} * h * bpp; ++i)
    cel.Pixels.push_back(static_cast<std::uint8_t>(i * 37 + layer * 11));
  return cel;
}

TAseCelRecipe Link(std::uint16_t layer, std::uint16_t frame) {
  TAseCelRecipe cel;
  cel.Layer = layer;
  cel.Kind = TAseCelKind::Linked;
  cel.LinkFrame = frame;
  return cel;
}

TAseLayerRecipe Layer(std::uint16_t type, std::uint16_t level, std::uint16_t flags = 3,
                      std::uint8_t opacity = 255) {
  TAseLayerRecipe layer;
  layer.Name = "l" + std::to_string(type) + std::to_string(level);
  layer.Type = type;
  layer.Level = level;
  layer.Flags = flags;
  layer.Opacity = opacity;
  return layer;
}

std::vector<TAseRecipe> Recipes() {
  std::vector<TAseRecipe> all;
  for (const std::uint16_t depth : {32, 16, 8}) {
    const std::size_t bpp = depth / 8;
    TAseRecipe r;
    r.Width = 8;
    r.Height = 6;
    r.Depth = depth;
    r.TransparentIndex = 3;
    if (depth == 8)
      for (int i = 0; i < 16; ++i)
        r.Palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(200 + i)});
    r.Layers = {Layer(0, 0, 15),     Layer(1, 0, 3, 128), Layer(0, 1, 3, 200),
                Layer(0, 1, 3 | 64), Layer(1, 0, 2),      Layer(0, 1)};
    TAseCelRecipe moved = Cel(2, -2, 3, 5, 5, bpp);
    moved.Opacity = 150;
    moved.Z = -1;
    r.Frames = {{100,
                 {Cel(0, 0, 0, 8, 6, bpp, TAseCelKind::Raw), moved, Cel(3, 1, 1, 2, 2, bpp),
                  Cel(5, 4, 0, 3, 3, bpp)}},
                {0, {Link(0, 0), Cel(2, 6, 5, 4, 4, bpp)}},
                {250, {Link(0, 1), Link(2, 1)}}};
    r.Tags = {{0, 2, 2, 0, "walk"}, {1, 2, 3, 1, "back"}};
    TAseSliceRecipe slice;
    slice.Name = "pivot";
    slice.Keys = {{0, 1, 1, 4, 4, {}, std::array<std::int32_t, 2>{2, 3}},
                  {2, 0, 0, 0, 0, {}, std::array<std::int32_t, 2>{0, 0}}};
    r.Slices = {slice};
    all.push_back(r);
    // Groups drawn on their own.
    r.Flags = 3;
    all.push_back(r);
    if (depth == 8) {
      // Old palettes, old chunk counts, durations of 0, a palette change.
      TAseRecipe old = r;
      old.Flags = 0;
      old.OldChunkCount = true;
      old.Palette.clear();
      old.Frames[0].After = {{0x0004, AseOldPaletteData({{0, TBytes(48, 200)}, {2, {1, 2, 3}}})}};
      old.Frames[1].After = {{0x0011, AseOldPaletteData({{0, TBytes(60, 33)}})}};
      old.Frames[2].After = {{0x2019, AsePaletteData(20, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}})}};
      all.push_back(old);
    }
  }
  // A hidden tilemap layer, chunks a reader skips, and a stored deflate
  // block.
  TAseRecipe tiles;
  tiles.Width = tiles.Height = 4;
  tiles.StoredDeflate = true;
  TAseLayerRecipe map = Layer(2, 0, 0);
  map.Tileset = 1;
  tiles.Layers = {Layer(0, 0), map};
  TAseCelRecipe tileCel = Cel(1, 0, 0, 2, 2, 4, TAseCelKind::Tilemap);
  tiles.Frames = {
      {100,
       {Cel(0, 0, 0, 4, 4, 4), tileCel},
       {{0x2007, TBytes(16, 0)}, {0x2020, {1, 0, 0, 0, 2, 0, 'h', 'i'}}, {0x2023, TBytes(40, 0)}}}};
  all.push_back(tiles);
  // An image larger than the canvas that links show again, its part on the
  // canvas kept.
  TAseRecipe kept;
  kept.Width = kept.Height = 4;
  kept.Layers = {Layer(0, 0)};
  kept.Frames = {{100, {Cel(0, -1, -1, 6, 6, 4)}}, {100, {Link(0, 0)}}, {100, {Link(0, 1)}}};
  kept.Frames[1].Cels[0].X = kept.Frames[1].Cels[0].Y = -1;
  all.push_back(kept);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int n = 0;
  for (const TAseRecipe& recipe : Recipes()) {
    const TBytes bytes = BuildAse(recipe);
    std::ofstream out(folder / ("seed" + std::to_string(n++) + ".aseprite"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}
