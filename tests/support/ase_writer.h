// Writes Aseprite files for tests, chunk by chunk as the file format lays
// them out: the header, each frame's header and chunks (the first frame's
// palette, layers, tags and slices, then every frame's cels and any further
// chunks a test adds). Nothing is checked: a recipe may describe a damaged
// file on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace sctest {

struct TAseLayerRecipe {
  std::string Name = "Layer";
  std::uint16_t Flags = 3;  // 1 visible, 2 editable, 8 background, 64 reference
  std::uint16_t Type = 0;   // 0 image, 1 group, 2 tilemap
  std::uint16_t Level = 0;  // the child level
  std::uint16_t Blend = 0;
  std::uint8_t Opacity = 255;
  std::uint32_t Tileset = 0;  // written for a tilemap layer
};

enum class TAseCelKind : std::uint16_t { Raw = 0, Linked = 1, Compressed = 2, Tilemap = 3 };

struct TAseCelRecipe {
  std::uint16_t Layer = 0;
  std::int16_t X = 0, Y = 0;
  std::uint16_t Width = 0, Height = 0;
  TBytes Pixels{};  // Width x Height pixels of the depth's size, rows top to bottom
  std::uint8_t Opacity = 255;
  std::int16_t Z = 0;
  TAseCelKind Kind = TAseCelKind::Compressed;
  std::uint16_t LinkFrame = 0;     // a linked cel's frame
  std::optional<TBytes> Stream{};  // a compressed cel's zlib stream instead of Pixels compressed
};

// A chunk as it is: type and data (its size is added).
struct TAseChunk {
  std::uint16_t Type = 0;
  TBytes Data{};
};

struct TAseFrameRecipe {
  std::uint16_t Duration = 100;
  std::vector<TAseCelRecipe> Cels{};
  std::vector<TAseChunk> After{};  // written after the cels
};

struct TAseTagRecipe {
  std::uint16_t From = 0, To = 0;
  std::uint8_t Direction = 0;  // 0 forward, 1 reverse, 2 ping-pong, 3 ping-pong reverse
  std::uint16_t Repeat = 0;
  std::string Name = "Tag";
};

struct TAseSliceKeyRecipe {
  std::uint32_t Frame = 0;
  std::int32_t X = 0, Y = 0;
  std::uint32_t Width = 1, Height = 1;
  std::optional<std::array<std::int32_t, 4>> Centre{};  // x, y, width, height
  std::optional<std::array<std::int32_t, 2>> Pivot{};
};

struct TAseSliceRecipe {
  std::string Name = "Slice";
  std::vector<TAseSliceKeyRecipe> Keys{};  // all with a centre, or all with a pivot, or none
};

struct TAseRecipe {
  std::uint16_t Width = 1, Height = 1;
  std::uint16_t Depth = 32;  // 32 RGBA, 16 grey, 8 indexed
  std::uint32_t Flags = 1;   // 1 layer opacity valid, 2 groups composited, 4 layer UUIDs
  std::uint16_t Speed = 100;
  std::uint8_t TransparentIndex = 0;
  // A palette chunk (0x2019) in the first frame, entries R, G, B, A from 0;
  // none when empty.
  std::vector<std::array<std::uint8_t, 4>> Palette{};
  std::vector<TAseLayerRecipe> Layers{};
  std::vector<TAseFrameRecipe> Frames{};
  std::vector<TAseTagRecipe> Tags{};
  std::vector<TAseSliceRecipe> Slices{};
  // Only the old chunk count in frame headers, as old files have it.
  bool OldChunkCount = false;
  // Compressed cels as zlib streams of stored (uncompressed) blocks, whose
  // every byte can be read by hand; else zlib's default compression.
  bool StoredDeflate = false;
};

// The file.
TBytes BuildAse(const TAseRecipe& recipe);

// A zlib stream of raw: stored blocks or zlib's default compression.
TBytes AseZlib(const TBytes& raw, bool stored = false);

// The data of a palette chunk (0x2019): size, entries first.. of colours.
TBytes AsePaletteData(std::uint32_t size, std::uint32_t first,
                      const std::vector<std::array<std::uint8_t, 4>>& colours);
// The data of an old palette chunk (0x0004 or 0x0011): packets of (skip,
// colours as R, G, B each).
TBytes AseOldPaletteData(const std::vector<std::pair<std::uint8_t, TBytes>>& packets);

// Little-endian words and longs, appended.
void PutLe16(TBytes& bytes, std::uint32_t value);
void PutLe32(TBytes& bytes, std::uint32_t value);

}  // namespace sctest
