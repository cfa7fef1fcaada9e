// Aseprite files flattened frame by frame: worked examples written byte by
// byte, the compositing rule on values worked out by hand, every colour
// depth, layers and groups, links, old files, and damaged files refused with
// the cause and the offset.
#include "ase/ase_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "ase_writer.h"
#include "bytes.h"
#include "files.h"
#include "temp_dir.h"

namespace sprconv {
namespace {

using sctest::Concat;
using sctest::FromHex;
using sctest::Hex;
using sctest::TAseCelKind;
using sctest::TAseCelRecipe;
using sctest::TAseFrameRecipe;
using sctest::TAseLayerRecipe;
using sctest::TAseRecipe;
using sctest::TBytes;

const TBytes kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
             kClear = {0, 0, 0, 0};

struct TFlattened {
  std::vector<TBytes> Frames;
  std::vector<std::int32_t> Milliseconds;
};

TFlattened Flatten(const TBytes& file) {
  TAseReader reader(file);
  TFlattened out;
  TBytes rgba;
  TAseReader::TFrameInfo info;
  while (reader.Next(rgba, info)) {
    EXPECT_EQ(info.Index, static_cast<std::int32_t>(out.Frames.size()));
    out.Frames.push_back(rgba);
    out.Milliseconds.push_back(info.Milliseconds);
  }
  return out;
}

// The one frame of the file.
TBytes FrameOf(const TBytes& file) {
  const TFlattened all = Flatten(file);
  EXPECT_EQ(all.Frames.size(), 1u);
  return all.Frames.empty() ? TBytes{} : all.Frames.front();
}

// The message the reader refuses the file with ("" when it reads every
// frame).
std::string Refusal(const TBytes& file, std::uint64_t maxPixels = kDefaultMaxPixels) {
  try {
    TAseReader reader(file, maxPixels);
    TBytes rgba;
    TAseReader::TFrameInfo info;
    while (reader.Next(rgba, info)) {
    }
    return "";
  } catch (const TAseError& e) {
    return e.what();
  }
}

TAseCelRecipe Cel(std::uint16_t layer, std::int16_t x, std::int16_t y, std::uint16_t w,
                  std::uint16_t h, TBytes pixels, std::uint8_t opacity = 255) {
  TAseCelRecipe cel;
  cel.Layer = layer;
  cel.X = x;
  cel.Y = y;
  cel.Width = w;
  cel.Height = h;
  cel.Pixels = std::move(pixels);
  cel.Opacity = opacity;
  return cel;
}

TAseCelRecipe Linked(std::uint16_t layer, std::uint16_t frame, std::int16_t x = 0,
                     std::int16_t y = 0) {
  TAseCelRecipe cel;
  cel.Layer = layer;
  cel.Kind = TAseCelKind::Linked;
  cel.LinkFrame = frame;
  cel.X = x;
  cel.Y = y;
  return cel;
}

TAseLayerRecipe Layer(std::string name, std::uint16_t flags = 3, std::uint8_t opacity = 255) {
  TAseLayerRecipe layer;
  layer.Name = std::move(name);
  layer.Flags = flags;
  layer.Opacity = opacity;
  return layer;
}

TAseLayerRecipe Group(std::string name, std::uint16_t flags = 3, std::uint8_t opacity = 255) {
  TAseLayerRecipe layer = Layer(std::move(name), flags, opacity);
  layer.Type = 1;
  return layer;
}

TAseLayerRecipe Child(TAseLayerRecipe layer, std::uint16_t level = 1) {
  layer.Level = level;
  return layer;
}

// An indexed 3 x 2 file of one frame: a background layer of raw indexes and
// a layer above it of one compressed cel (a stored deflate block), the
// transparent index 2.
constexpr const char* kIndexedExample =
    // header: 314 bytes, magic, 1 frame, 3 x 2, depth 8, flags 1, speed 100
    "3A 01 00 00 E0 A5 01 00 03 00 02 00 08 00 01 00 00 00 64 00"
    " 00 00 00 00 00 00 00 00"
    // transparent index 2, three ignored bytes, 3 colours, square pixels, no grid
    " 02 00 00 00 03 00 01 01 00 00 00 00 00 00 00 00"
    // reserved: 84 zeros (to offset 0x80)
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    // frame 0: 186 bytes, magic, 5 chunks, 50 ms, 5 chunks
    " BA 00 00 00 FA F1 05 00 32 00 00 00 05 00 00 00"
    // palette: 44 bytes, size 3, entries 0 to 2: red, blue at alpha 128, green
    " 2C 00 00 00 19 20 03 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 FF 00 00 FF 00 00 00 00 FF 80 00 00 00 FF 00 FF"
    // layer 0 "bg": flags 15 (visible, editable, locked, background), opacity 255
    " 1A 00 00 00 04 20 0F 00 00 00 00 00 00 00 00 00 00 00 FF 00 00 00 02 00 62 67"
    // layer 1 "ink": flags 3
    " 1B 00 00 00 04 20 03 00 00 00 00 00 00 00 00 00 00 00 FF 00 00 00 03 00 69 6E 6B"
    // cel of layer 0 at 0,0, opacity 255, raw, 3 x 2: indexes 2 2 0 / 0 2 2
    " 20 00 00 00 05 20 00 00 00 00 00 00 FF 00 00 00 00 00 00 00 00 00 03 00 02 00"
    " 02 02 00 00 02 02"
    // cel of layer 1 at 1,0, compressed, 2 x 2: indexes 1 2 / 2 0 in one stored
    // block (LEN 4, NLEN), Adler-32 00 12 00 06
    " 29 00 00 00 05 20 01 00 01 00 00 00 FF 02 00 00 00 00 00 00 00 00 02 00 02 00"
    " 78 01 01 04 00 FB FF 01 02 02 00 00 12 00 06";

TAseRecipe IndexedExampleRecipe() {
  TAseRecipe r;
  r.Width = 3;
  r.Height = 2;
  r.Depth = 8;
  r.TransparentIndex = 2;
  r.Palette = {{255, 0, 0, 255}, {0, 0, 255, 128}, {0, 255, 0, 255}};
  r.Layers = {Layer("bg", 15), Layer("ink")};
  r.Frames = {{50, {Cel(0, 0, 0, 3, 2, {2, 2, 0, 0, 2, 2}), Cel(1, 1, 0, 2, 2, {1, 2, 2, 0})}}};
  r.Frames[0].Cels[0].Kind = TAseCelKind::Raw;
  r.StoredDeflate = true;
  return r;
}

TEST(AseReader, IndexedWorkedExample) {
  const TBytes file = FromHex(kIndexedExample);
  ASSERT_EQ(file.size(), 314u);
  // The test kit's writer makes exactly these bytes of its recipe.
  EXPECT_EQ(Hex(sctest::BuildAse(IndexedExampleRecipe())), Hex(file));

  TAseReader reader(file);
  EXPECT_EQ(reader.Width(), 3);
  EXPECT_EQ(reader.Height(), 2);
  EXPECT_EQ(reader.Depth(), 8);
  EXPECT_EQ(reader.FrameCount(), 1);
  TBytes rgba;
  TAseReader::TFrameInfo info;
  ASSERT_TRUE(reader.Next(rgba, info));
  EXPECT_EQ(info.Milliseconds, 50);
  // On the background the transparent index is green; above it, index 2
  // leaves what is under it, and the half blue over green is
  // G = 255 - 255 * 128 / 255 = 127, B = 255 * 128 / 255 = 128.
  EXPECT_EQ(Hex(rgba), Hex(Concat({kGreen,
                                   {0, 127, 128, 255},
                                   kRed,  //
                                   kRed,
                                   kGreen,
                                   kRed})));
  EXPECT_FALSE(reader.Next(rgba, info));
}

TEST(AseReader, ReadsAFileByItsName) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "walk.aseprite", FromHex(kIndexedExample));
  TAseReader reader(dir / "walk.aseprite");
  TBytes rgba;
  TAseReader::TFrameInfo info;
  ASSERT_TRUE(reader.Next(rgba, info));
  EXPECT_EQ(rgba.size(), 3u * 2 * 4);
  EXPECT_THROW(TAseReader(dir / "missing.aseprite"), TAseError);
  EXPECT_THROW(TAseReader(dir.Path()), TAseError);
}

TEST(AseReader, Signature) {
  const TBytes file = FromHex(kIndexedExample);
  EXPECT_TRUE(IsAseSignature(file));
  EXPECT_TRUE(IsAseSignature(std::span(file).first(kAseSignatureBytes)));
  EXPECT_FALSE(IsAseSignature(std::span(file).first(5)));
  EXPECT_FALSE(IsAseSignature(FromHex("89 50 4E 47 0D 0A 1A 0A")));
  EXPECT_FALSE(IsAseSignature(FromHex("00 00 00 00 A5 E0")));  // big-endian
}

// Green drawn onto opaque red, the values Aseprite's own tests expect, and
// onto partly transparent pixels worked out by hand.
TEST(AseReader, NormalBlendOfCelAndLayerOpacity) {
  struct TCase {
    const char* Name;
    TBytes Under;
    TBytes Over;
    std::uint8_t CelOpacity, LayerOpacity;
    TBytes Expected;
  };
  const TCase cases[] = {
      {"alpha 127", kRed, {0, 255, 0, 127}, 255, 255, {128, 127, 0, 255}},
      {"alpha 64", kRed, {0, 255, 0, 64}, 255, 255, {191, 64, 0, 255}},
      {"alpha 64 at cel opacity 128", kRed, {0, 255, 0, 64}, 128, 255, {223, 32, 0, 255}},
      {"opaque at layer opacity 128", kRed, kGreen, 255, 128, {127, 128, 0, 255}},
      {"alpha 127 at 128: 63.75 rounds to 64", kRed, {0, 255, 0, 127}, 128, 255, {191, 64, 0, 255}},
      // op = 128 x 200 / 255 = 100, a = 128 x 100 / 255 = 50
      {"cel 128 times layer 200", kRed, {0, 255, 0, 128}, 128, 200, {205, 50, 0, 255}},
      // a = 128, Ra = 128 + 128 - 64 = 192; R = 255 - 255 x 128 / 192 = 85,
      // B = 255 x 128 / 192 = 170
      {"half over half", {255, 0, 0, 128}, {0, 0, 255, 128}, 255, 255, {85, 0, 170, 192}},
      {"onto nothing: the colour at the alpha",
       kClear,
       {10, 20, 30, 200},
       255,
       128,
       {10, 20, 30, 100}},
      {"nothing leaves what is under it", {1, 2, 3, 4}, {9, 9, 9, 0}, 255, 255, {1, 2, 3, 4}},
      {"cel opacity 0", kRed, kGreen, 0, 255, kRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAseRecipe r;
    r.Layers = {Layer("under"), Layer("over", 3, c.LayerOpacity)};
    r.Frames = {{100, {Cel(0, 0, 0, 1, 1, c.Under), Cel(1, 0, 0, 1, 1, c.Over, c.CelOpacity)}}};
    EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(c.Expected));
  }
}

TEST(AseReader, LayerOpacityCountsOnlyWhenTheHeaderSaysItIsValid) {
  TAseRecipe r;
  r.Flags = 0;
  r.Layers = {Layer("under"), Layer("over", 3, 0)};
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), Cel(1, 0, 0, 1, 1, kGreen)}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kGreen));
}

TEST(AseReader, GreyscaleAndIndexedDepths) {
  TAseRecipe grey;
  grey.Depth = 16;
  grey.Width = 3;
  grey.Layers = {Layer("l")};
  grey.Frames = {{100, {Cel(0, 0, 0, 3, 1, {0, 255, 128, 255, 200, 0})}}};
  // Alpha 0 draws nothing.
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(grey))),
            Hex(Concat({{0, 0, 0, 255}, {128, 128, 128, 255}, kClear})));

  // The transparent index is 3, and 0 an ordinary colour; palette alpha
  // counts.
  TAseRecipe indexed;
  indexed.Depth = 8;
  indexed.Width = 4;
  indexed.TransparentIndex = 3;
  indexed.Palette = {{0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 100}, {9, 9, 9, 255}};
  indexed.Layers = {Layer("l")};
  indexed.Frames = {{100, {Cel(0, 0, 0, 4, 1, {0, 1, 2, 3})}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(indexed))),
            Hex(Concat({kGreen, kRed, {0, 0, 255, 100}, kClear})));
  // On the background layer the transparent index is its colour.
  indexed.Layers = {Layer("Background", 15)};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(indexed))),
            Hex(Concat({kGreen, kRed, {0, 0, 255, 100}, {9, 9, 9, 255}})));
  // An index the palette does not hold.
  indexed.Frames[0].Cels[0].Pixels = {0, 1, 4, 3};
  EXPECT_EQ(Refusal(sctest::BuildAse(indexed)),
            "frame 0: the cel of layer 0 \"Background\" at offset 0xE4: colour index 4 of a "
            "palette of 4 colours");
}

TEST(AseReader, PalettesOldAndNewAndFromTheirFrameOn) {
  using sctest::AseOldPaletteData;
  using sctest::AsePaletteData;
  TAseRecipe r;
  r.Depth = 8;
  r.Width = 3;
  r.TransparentIndex = 255;
  r.Layers = {Layer("l")};
  const TAseCelRecipe cel = Cel(0, 0, 0, 3, 1, {0, 1, 2});
  // Old 8-bit components, skipping entry 1; then 6-bit ones widened by their
  // top bits: 63 is 255, 32 is 130, 1 is 4.
  r.Frames = {{100, {cel}, {{0x0004, AseOldPaletteData({{0, {1, 2, 3}}, {1, {4, 5, 6}}})}}},
              {100, {cel}, {{0x0011, AseOldPaletteData({{0, {63, 32, 1, 0, 0, 0}}})}}},
              // A palette chunk wins over the old one in its frame, whatever
              // their order.
              {100,
               {cel},
               {{0x0004, AseOldPaletteData({{0, {7, 7, 7}}})},
                {0x2019, AsePaletteData(3, 2, {{8, 8, 8, 8}})}}}};
  const TFlattened out = Flatten(sctest::BuildAse(r));
  ASSERT_EQ(out.Frames.size(), 3u);
  // Entry 1 was never set: opaque black.
  EXPECT_EQ(Hex(out.Frames[0]), Hex(Concat({{1, 2, 3, 255}, {0, 0, 0, 255}, {4, 5, 6, 255}})));
  EXPECT_EQ(Hex(out.Frames[1]), Hex(Concat({{255, 130, 4, 255}, {0, 0, 0, 255}, {4, 5, 6, 255}})));
  EXPECT_EQ(Hex(out.Frames[2]), Hex(Concat({{255, 130, 4, 255}, {0, 0, 0, 255}, {8, 8, 8, 8}})));

  // Frames in any order have the palette of their own frame.
  const TBytes file = sctest::BuildAse(r);
  TAseReader reader(file);
  TBytes rgba;
  TAseReader::TFrameInfo info;
  for (const int k : {2, 0, 1, 2, 0}) {
    reader.Frame(k, rgba, info);
    EXPECT_EQ(info.Index, k);
    EXPECT_EQ(Hex(rgba), Hex(out.Frames[std::size_t(k)])) << "frame " << k;
  }
  EXPECT_THROW(reader.Frame(3, rgba, info), std::out_of_range);
  // Next is not moved.
  ASSERT_TRUE(reader.Next(rgba, info));
  EXPECT_EQ(info.Index, 0);
}

TEST(AseReader, LayersGroupsAndVisibility) {
  // Drawn bottom first; the top pixel of each column tells which layer won.
  struct TCase {
    const char* Name;
    std::vector<TAseLayerRecipe> Layers;
    TBytes Expected;
  };
  const std::vector<TAseCelRecipe> cels = {Cel(0, 0, 0, 1, 1, kRed), Cel(1, 0, 0, 1, 1, kGreen),
                                           Cel(2, 0, 0, 1, 1, kBlue)};
  const TCase cases[] = {
      {"all shown: the top one", {Layer("a"), Layer("b"), Layer("c")}, kBlue},
      {"the top one hidden", {Layer("a"), Layer("b"), Layer("c", 2)}, kGreen},
      {"a reference layer is not drawn", {Layer("a"), Layer("b"), Layer("c", 3 | 64)}, kGreen},
      {"only the bottom one", {Layer("a"), Layer("b", 0), Layer("c", 2)}, kRed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAseRecipe r;
    r.Layers = c.Layers;
    r.Frames = {{100, cels}};
    EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(c.Expected));
  }

  // A hidden group hides its children, though they are visible themselves;
  // groups draw nothing of their own and, unless the header says so, their
  // opacity (0 as Aseprite stores it then) does not count.
  TAseRecipe r;
  r.Layers = {Layer("a"), Group("g", 3, 0), Child(Layer("b")), Group("h", 2), Child(Layer("c"))};
  r.Frames = {{100,
               {Cel(0, 0, 0, 2, 1, Concat({kRed, kRed})), Cel(2, 0, 0, 1, 1, kGreen),
                Cel(4, 1, 0, 1, 1, kBlue)}}};
  r.Width = 2;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(Concat({kGreen, kRed})));
}

TEST(AseReader, GroupsCompositedOnTheirOwn) {
  // With header flag 2 a group at opacity 128 holding a layer at opacity
  // 128 comes out at alpha 128 x 128 / 255 = 64.
  TAseRecipe r;
  r.Flags = 1 | 2;
  r.Layers = {Group("g", 3, 128), Child(Layer("in", 3, 128))};
  r.Frames = {{100, {Cel(1, 0, 0, 1, 1, {10, 20, 30, 255})}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(TBytes{10, 20, 30, 64}));
  // Two layers in a group: drawn together first, then at the group's
  // opacity, which is not the same as each at that opacity. Green over red
  // in the group is green; at 128 over blue: R 0, G 128, B 127.
  r.Layers = {Layer("back"), Group("g", 3, 128), Child(Layer("r")), Child(Layer("g"))};
  r.Frames = {
      {100, {Cel(0, 0, 0, 1, 1, kBlue), Cel(2, 0, 0, 1, 1, kRed), Cel(3, 0, 0, 1, 1, kGreen)}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(TBytes{0, 128, 127, 255}));
  // Without flag 2 both layers are drawn straight onto the canvas at full
  // opacity: the group's 128 does not count.
  r.Flags = 1;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kGreen));
}

TEST(AseReader, ZIndexMovesACelAmongTheLayers) {
  // Layers a, b, c; c's cel at z -1 goes under b: a, c, b.
  TAseRecipe r;
  r.Layers = {Layer("a"), Layer("b"), Layer("c")};
  r.Frames = {
      {100, {Cel(0, 0, 0, 1, 1, kRed), Cel(1, 0, 0, 1, 1, kGreen), Cel(2, 0, 0, 1, 1, kBlue)}}};
  r.Frames[0].Cels[2].Z = -1;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kGreen));
  // a's cel at z +2 goes over c (key 2, z 2 after c's key 2, z 0).
  r.Frames[0].Cels[2].Z = 0;
  r.Frames[0].Cels[0].Z = 2;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kRed));
  // With groups composited on their own a cel stays within its group: c in
  // group g at z -5 still lies over a.
  r.Flags = 3;
  r.Layers = {Layer("a"), Group("g"), Child(Layer("c"))};
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), Cel(2, 0, 0, 1, 1, kBlue)}}};
  r.Frames[0].Cels[1].Z = -5;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kBlue));
  // Without flag 2 it goes under a.
  r.Flags = 1;
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kRed));
}

TEST(AseReader, CelsPlacedAndCutToTheCanvas) {
  // A 3 x 3 cel at -1,-1 and one at 2,1 sticking out to the right and down.
  TAseRecipe r;
  r.Width = 3;
  r.Height = 2;
  r.Layers = {Layer("a"), Layer("b")};
  TBytes nine;
  for (std::uint8_t i = 1; i <= 9; ++i) nine.insert(nine.end(), {i, 0, 0, 255});
  r.Frames = {
      {100,
       {Cel(0, -1, -1, 3, 3, nine), Cel(1, 2, 1, 2, 2, Concat({kBlue, kBlue, kBlue, kBlue}))}}};
  const TBytes p5 = {5, 0, 0, 255}, p6 = {6, 0, 0, 255}, p8 = {8, 0, 0, 255}, p9 = {9, 0, 0, 255};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(Concat({p5, p6, kClear, p8, p9, kBlue})));
  // A cel wholly outside draws nothing.
  r.Frames[0].Cels[1] = Cel(1, 3, 0, 1, 1, kGreen);
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(Concat({p5, p6, kClear, p8, p9, kClear})));
  // An empty cel draws nothing.
  r.Frames[0].Cels[1] = Cel(1, 0, 0, 0, 0, {});
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(Concat({p5, p6, kClear, p8, p9, kClear})));
}

TEST(AseReader, FramesLinksAndDurations) {
  TAseRecipe r;
  r.Width = 2;
  r.Speed = 70;
  r.Layers = {Layer("a"), Layer("b")};
  r.Frames = {
      {100, {Cel(0, 0, 0, 1, 1, kRed)}},
      // Linked to frame 0 at a place of its own; a later frame's cel too.
      {0, {Linked(0, 0, 1, 0), Linked(1, 3)}},
      {250, {Linked(0, 1)}},  // a link to a link
      {30, {Cel(1, 0, 0, 1, 1, kGreen)}},
      {40, {}},  // no cel: nothing shown
  };
  const TFlattened out = Flatten(sctest::BuildAse(r));
  ASSERT_EQ(out.Frames.size(), 5u);
  EXPECT_EQ(Hex(out.Frames[0]), Hex(Concat({kRed, kClear})));
  EXPECT_EQ(Hex(out.Frames[1]), Hex(Concat({kGreen, kRed})));
  EXPECT_EQ(Hex(out.Frames[2]), Hex(Concat({kRed, kClear})));  // its own place: 0,0
  EXPECT_EQ(Hex(out.Frames[3]), Hex(Concat({kGreen, kClear})));
  EXPECT_EQ(Hex(out.Frames[4]), Hex(Concat({kClear, kClear})));
  // A duration of 0 is the header's speed.
  EXPECT_EQ(out.Milliseconds, (std::vector<std::int32_t>{100, 70, 250, 30, 40}));

  // Skip gives the timing alone; Next goes on from there.
  const TBytes file = sctest::BuildAse(r);
  TAseReader reader(file);
  TAseReader::TFrameInfo info;
  ASSERT_TRUE(reader.Skip(info));
  ASSERT_TRUE(reader.Skip(info));
  EXPECT_EQ(info.Milliseconds, 70);
  TBytes rgba;
  ASSERT_TRUE(reader.Next(rgba, info));
  EXPECT_EQ(info.Index, 2);
  EXPECT_EQ(Hex(rgba), Hex(Concat({kRed, kClear})));
}

// What the reader chose where the format leaves it open, each on a file
// of its own.
TEST(AseReader, ChoicesWhereTheFormatIsOpen) {
  // A linked cel is drawn at its own opacity (and place): green at 128 over
  // red is 127, 128, 0.
  TAseRecipe linked;
  linked.Layers = {Layer("under"), Layer("over")};
  linked.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), Cel(1, 0, 0, 1, 1, kGreen)}},
                   {100, {Linked(0, 0), Linked(1, 0)}}};
  linked.Frames[1].Cels[1].Opacity = 128;
  const TFlattened both = Flatten(sctest::BuildAse(linked));
  ASSERT_EQ(both.Frames.size(), 2u);
  EXPECT_EQ(Hex(both.Frames[0]), Hex(kGreen));
  EXPECT_EQ(Hex(both.Frames[1]), Hex(TBytes{127, 128, 0, 255}));

  // An old palette packet of 256 colours (its count byte 0), entry k grey
  // k; a background layer above an ordinary one keeps its transparent
  // index (5) as a colour, the one below does not.
  TAseRecipe old;
  old.Depth = 8;
  old.Width = 2;
  old.TransparentIndex = 5;
  TBytes greys;
  for (int k = 0; k < 256; ++k) greys.insert(greys.end(), 3, static_cast<std::uint8_t>(k));
  old.Layers = {Layer("low"), Layer("Background", 15)};
  old.Frames = {{100,
                 {Cel(0, 0, 0, 2, 1, {200, 5}), Cel(1, 1, 0, 1, 1, {5})},
                 {{0x0004, sctest::AseOldPaletteData({{0, greys}})}}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(old))), Hex(TBytes{200, 200, 200, 255, 5, 5, 5, 255}));
  old.Layers[1].Flags = 3;  // no longer the background: 5 is transparent
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(old))), Hex(TBytes{200, 200, 200, 255, 0, 0, 0, 0}));
}

// Links into later frames and onto links already followed; and the longest
// chain a file can hold, each frame linked to the one before, back to the
// image of the first (it took minutes to open when each link was followed
// to its end anew).
TEST(AseReader, ChainsOfLinksInEveryDirection) {
  TAseRecipe r;
  r.Layers = {Layer("a")};
  r.Frames = {{100, {Linked(0, 3)}},
              {100, {Linked(0, 0)}},  // through frame 0, already followed
              {100, {Linked(0, 4)}},
              {100, {Linked(0, 2)}},
              {100, {Cel(0, 0, 0, 1, 1, kGreen)}}};
  for (const TBytes& frame : Flatten(sctest::BuildAse(r)).Frames)
    EXPECT_EQ(Hex(frame), Hex(kGreen));

  TAseRecipe longest;
  longest.Layers = {Layer("a")};
  longest.Frames.assign(65535, TAseFrameRecipe{});
  longest.Frames[0].Cels = {Cel(0, 0, 0, 1, 1, kBlue)};
  for (std::uint16_t f = 1; f < 65535; ++f)
    longest.Frames[f].Cels = {Linked(0, static_cast<std::uint16_t>(f - 1))};
  const TBytes file = sctest::BuildAse(longest);
  TAseReader reader(file);
  ASSERT_EQ(reader.FrameCount(), 65535);
  TBytes rgba;
  TAseReader::TFrameInfo info;
  for (const std::int32_t f : {65534, 1, 32768}) {
    reader.Frame(f, rgba, info);
    EXPECT_EQ(Hex(rgba), Hex(kBlue)) << "frame " << f;
  }
}

// An image larger than the canvas that links show again is inflated once:
// after the first frame its zlib data is spoilt in the bytes the reader
// reads, and the frames that link to it still come out whole. Its part on
// the canvas is held with the canvas, within the pixel limit.
TEST(AseReader, ALinkedImageLargerThanTheCanvasIsInflatedOnce) {
  // A 2 x 2 canvas; a 3 x 3 image at -1,-1 of pixels 1 to 9 (red levels):
  // 5 6 / 8 9 on the canvas.
  TAseRecipe r;
  r.Width = r.Height = 2;
  r.Layers = {Layer("a")};
  TBytes nine;
  for (std::uint8_t i = 1; i <= 9; ++i) nine.insert(nine.end(), {i, 0, 0, 255});
  r.Frames = {{100, {Cel(0, -1, -1, 3, 3, nine)}},
              {100, {Linked(0, 0, -1, -1)}},
              {100, {Linked(0, 1, -1, -1)}}};
  r.StoredDeflate = true;
  TBytes file = sctest::BuildAse(r);
  const TBytes shown = Concat({{5, 0, 0, 255}, {6, 0, 0, 255}, {8, 0, 0, 255}, {9, 0, 0, 255}});
  {
    TAseReader reader(file);
    TBytes rgba;
    TAseReader::TFrameInfo info;
    ASSERT_TRUE(reader.Next(rgba, info));
    EXPECT_EQ(Hex(rgba), Hex(shown));
    // The stored block's pixels, after the cel's 26 bytes of fields, the
    // zlib header and the block's 5: now all 0xEE.
    const std::size_t pixels = 0x80 + 16 + 25 + 26 + 2 + 5;
    ASSERT_EQ(file[pixels], 1u);
    std::fill_n(file.begin() + std::ptrdiff_t(pixels), 36, std::uint8_t{0xEE});
    for (int f = 1; f <= 2; ++f) {
      ASSERT_TRUE(reader.Next(rgba, info));
      EXPECT_EQ(Hex(rgba), Hex(shown)) << "frame " << f;
    }
    // Frame 0 itself, made again, comes from what was kept too.
    reader.Frame(0, rgba, info);
    EXPECT_EQ(Hex(rgba), Hex(shown));
  }
  // A 4 x 4 canvas and a 5 x 5 image linked: the canvas and the part kept
  // are 32 pixels.
  TAseRecipe big;
  big.Width = big.Height = 4;
  big.Layers = {Layer("a")};
  big.Frames = {{100, {Cel(0, -1, -1, 5, 5, TBytes(5 * 5 * 4, 7))}}, {100, {Linked(0, 0, -1, -1)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(big), 32), "");
  EXPECT_EQ(Refusal(sctest::BuildAse(big), 31),
            "Image too large: frame 0: the cel of layer 0 \"a\" at offset 0xA9 is larger than the "
            "canvas and linked from other frames: keeping its part on the canvas makes 32 pixels "
            "held with the canvas, more than the limit of 31 pixels");
}

TEST(AseReader, OldFilesAndWhatReadersSkip) {
  TAseRecipe r;
  r.OldChunkCount = true;
  r.Flags = 4;  // layer chunks with a UUID; layer opacity not valid
  r.Layers = {Layer("a", 3, 0)};
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed)}}};
  r.Frames[0].Cels[0].Kind = TAseCelKind::Raw;
  // A colour profile, user data, a cel extra and a chunk of a later version.
  r.Frames[0].After = {{0x2007, TBytes(16, 0)},
                       {0x2020, {0, 0, 0, 0}},
                       {0x2006, TBytes(36, 0)},
                       {0x7777, {1, 2, 3}}};
  EXPECT_EQ(Hex(FrameOf(sctest::BuildAse(r))), Hex(kRed));
}

TEST(AseReader, TagsAndSlices) {
  TAseRecipe r;
  r.Layers = {Layer("a")};
  r.Frames.assign(4, TAseFrameRecipe{});
  r.Tags = {{0, 3, 2, 0, "walk"}, {1, 2, 1, 3, "b\x01"}};
  sctest::TAseSliceRecipe pivot;
  pivot.Name = "origin";
  pivot.Keys = {{0, 10, 20, 4, 4, {}, std::array<std::int32_t, 2>{1, 2}},
                {2, 5, 5, 0, 0, {}, std::array<std::int32_t, 2>{0, 0}},
                {3, -5, 7, 2, 2, {}, std::array<std::int32_t, 2>{3, -1}}};
  sctest::TAseSliceRecipe nine;
  nine.Name = "panel";
  nine.Keys = {{0, 0, 0, 8, 8, std::array<std::int32_t, 4>{2, 2, 4, 4}, {}}};
  r.Slices = {nine, pivot};
  const TBytes file = sctest::BuildAse(r);
  TAseReader reader(file);
  ASSERT_EQ(reader.Tags().size(), 2u);
  const TAnimationTag& walk = reader.Tags()[0];
  EXPECT_EQ(walk.Name, "walk");
  EXPECT_EQ(walk.From, 0);
  EXPECT_EQ(walk.To, 3);
  EXPECT_EQ(walk.Direction, TTagDirection::PingPong);
  EXPECT_EQ(walk.Repeat, 0);
  EXPECT_EQ(reader.Tags()[1].Name, "b\x01");
  EXPECT_EQ(reader.Tags()[1].Direction, TTagDirection::Reverse);
  EXPECT_EQ(reader.Tags()[1].Repeat, 3);
  EXPECT_EQ(TagCycle(walk, 4), (std::vector<std::int32_t>{0, 1, 2, 3, 2, 1}));

  ASSERT_EQ(reader.Slices().size(), 2u);
  const TAseSlice& panel = reader.Slices()[0];
  EXPECT_EQ(panel.Name, "panel");
  ASSERT_EQ(panel.Keys.size(), 1u);
  EXPECT_TRUE(panel.Keys[0].HasCentre);
  EXPECT_FALSE(panel.Keys[0].HasPivot);
  EXPECT_EQ(panel.Keys[0].CentreWidth, 4u);
  // The pivot slice: 11,22 from frame 0; hidden at frame 2; -2,6 from 3.
  const auto at = [&](std::int32_t frame) {
    const auto p = PivotAt(reader.Slices(), frame);
    return p ? std::to_string(p->X) + "," + std::to_string(p->Y) : std::string("none");
  };
  EXPECT_EQ(at(0), "11,22");
  EXPECT_EQ(at(1), "11,22");
  EXPECT_EQ(at(2), "none");
  EXPECT_EQ(at(3), "-2,6");
}

TEST(AseReader, RefusesWhatItDoesNotDraw) {
  TAseRecipe r;
  r.Layers = {Layer("a"), Layer("Shadow")};
  r.Layers[1].Blend = 1;
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "layer 1 \"Shadow\" blends with Multiply (blend mode 1); only the normal blend mode "
            "is supported: set the layer to Normal in Aseprite (or hide it)");
  r.Layers[1].Flags = 2;  // hidden: it does not matter
  EXPECT_EQ(Refusal(sctest::BuildAse(r)), "");
  // A group's blend mode counts only when groups are drawn on their own.
  r.Layers = {Group("g"), Child(Layer("a"))};
  r.Layers[0].Blend = 2;
  r.Frames = {{100, {Cel(1, 0, 0, 1, 1, kRed)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)), "");
  r.Flags = 3;
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "layer 0 \"g\" blends with Screen (blend mode 2); only the normal blend mode is "
            "supported: set the layer to Normal in Aseprite (or hide it)");

  TAseRecipe tiles;
  tiles.Flags = 1;
  TAseLayerRecipe map = Layer("Tilemap\n1");
  map.Type = 2;
  map.Tileset = 4;
  tiles.Layers = {Layer("a"), map};
  TAseCelRecipe tileCel = Cel(1, 0, 0, 1, 1, {0, 0, 0, 0});
  tileCel.Kind = TAseCelKind::Tilemap;
  tiles.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), tileCel}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(tiles)),
            "layer 1 \"Tilemap\\n1\" is a tilemap layer (tileset 4); tilemap layers are not "
            "supported: convert it to a normal layer in Aseprite and save again (or hide it)");
  tiles.Layers[1].Flags = 0;
  EXPECT_EQ(Refusal(sctest::BuildAse(tiles)), "");
  // A layer of a type after tilemaps: not left out without a word.
  tiles.Layers[1] = Layer("Text");
  tiles.Layers[1].Type = 3;
  tiles.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), Cel(1, 0, 0, 1, 1, kGreen)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(tiles)),
            "layer 1 \"Text\" is a layer of type 3, which this reader does not know (0 image, 1 "
            "group, 2 tilemap): convert it to a normal layer in Aseprite and save again (or hide "
            "it)");
  tiles.Layers[1].Flags = 2;
  EXPECT_EQ(Refusal(sctest::BuildAse(tiles)), "");
}

TEST(AseReader, LimitsOnTheCanvasAndTheCels) {
  TAseRecipe r;
  r.Width = 100;
  r.Height = 50;
  r.Layers = {Layer("a")};
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed)}}};
  try {
    const TBytes file = sctest::BuildAse(r);
    TAseReader reader(file, 4999);
    ADD_FAILURE() << "accepted";
  } catch (const TAseTooLarge& e) {
    EXPECT_EQ(e.Width(), 100u);
    EXPECT_EQ(e.Height(), 50u);
    EXPECT_STREQ(e.what(), "Image too large: 100 x 50 pixels, more than the limit of 4999 pixels");
  }
  EXPECT_EQ(Refusal(sctest::BuildAse(r), 5000), "");
  // A cel claims its size before its data: 65535 x 65535 is refused
  // unread.
  r.Frames[0].Cels[0] = Cel(0, 0, 0, 65535, 65535, {});
  r.Frames[0].Cels[0].Stream = TBytes{0x78, 0x01};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "Image too large: 65535 x 65535 pixels, more than the limit of 134217728 pixels");
  // Groups drawn on their own need a canvas a level.
  r.Width = r.Height = 10;
  r.Flags = 3;
  r.Layers = {Group("g"), Child(Group("h")), Child(Layer("a"), 2)};
  r.Frames = {{100, {Cel(2, 0, 0, 1, 1, kRed)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r), 299),
            "Image too large: its groups, drawn on their own, nest 2 deep: 3 canvases of 10 x 10 "
            "pixels, more than the limit of 299 pixels");
  EXPECT_EQ(Refusal(sctest::BuildAse(r), 300), "");
}

// Damage of every kind, each refused with what and where.
TEST(AseReader, RefusesDamagedFiles) {
  TAseRecipe base;
  base.Width = 2;
  base.Layers = {Layer("a"), Group("g")};
  base.Frames = {{100, {Cel(0, 0, 0, 2, 1, Concat({kRed, kGreen}))}}, {100, {}}};
  const TBytes good = sctest::BuildAse(base);
  ASSERT_EQ(Refusal(good), "");
  // Offsets in the good file: frame 0 at 0x80, its chunks from 0x90 (layer
  // "a", 25 bytes; layer "g", 25 bytes; the cel at 0xC2), frame 1 at the end
  // less 16.
  const std::size_t frame1 = good.size() - 16;
  struct TCase {
    const char* Name;
    std::function<void(TBytes&)> Damage;
    std::string Message;  // what the message starts with
  };
  const auto put32 = [](TBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const TCase cases[] = {
      {"too short for a header", [](TBytes& b) { b.resize(100); },
       "not an Aseprite file: 100 bytes, shorter than the header of 128"},
      {"no magic number", [](TBytes& b) { b[5] = 0xA4; },
       "not an Aseprite file: no magic number 0xA5E0"},
      {"cut short", [](TBytes& b) { b.resize(b.size() - 1); },
       "damaged Aseprite file: its header gives its size as " + std::to_string(good.size()) +
           " bytes, but it has " + std::to_string(good.size() - 1) + " (cut short)"},
      {"bytes after the last frame",
       [&](TBytes& b) {
         b.push_back(0);
         put32(b, 0, static_cast<std::uint32_t>(b.size()));
       },
       "damaged Aseprite file: 1 byte at offset 0x" /* ... */},
      {"a depth of 24", [](TBytes& b) { b[12] = 24; },
       "an Aseprite file of colour depth 24: only 32 (RGBA), 16 (greyscale) and 8 (indexed) "
       "exist"},
      {"no width", [](TBytes& b) { b[8] = 0; }, "an Aseprite canvas of 0 x 1 pixels: no pixels"},
      {"no frames", [](TBytes& b) { b[6] = 0; }, "an Aseprite file of no frames"},
      {"more frames than the file holds", [](TBytes& b) { b[6] = 3; },
       "damaged Aseprite file: frame 2 at offset 0x"},
      {"no frame magic", [](TBytes& b) { b[0x84] = 0; },
       "damaged Aseprite file: frame 0 at offset 0x80: no frame magic number 0xF1FA"},
      {"a frame larger than the file", [](TBytes& b) { b[0x82] = 1; },
       "damaged Aseprite file: frame 0 at offset 0x80: its size of "},
      {"a frame smaller than its header", [&](TBytes& b) { put32(b, frame1, 15); },
       "damaged Aseprite file: frame 1 at offset 0x"},
      {"a chunk less than its header", [&](TBytes& b) { put32(b, 0x90, 5); },
       "damaged Aseprite file: frame 0 at offset 0x90: a chunk of type $2004 of 5 bytes, less "
       "than its header's 6"},
      {"a chunk past the frame's end", [&](TBytes& b) { put32(b, 0x90, 0x1000); },
       "damaged Aseprite file: frame 0 at offset 0x90: a chunk of type $2004 of 4096 bytes runs "
       "past the frame's end at 0x"},
      {"more chunks than the frame holds", [](TBytes& b) { b[0x86] = 4, b[0x8C] = 4; },
       "damaged Aseprite file: frame 0 at offset 0x"},
      {"fewer chunks than the frame holds", [](TBytes& b) { b[0x86] = 2, b[0x8C] = 2; },
       "damaged Aseprite file: frame 0 at offset 0xC2: its 2 chunks end "},
      {"a name past its chunk", [](TBytes& b) { b[0xA6] = 0x20; },
       "damaged Aseprite file: frame 0: layer chunk 0 at offset 0xA6: the chunk ends within the "
       "name of 32 bytes"},
      {"a cel on a missing layer", [](TBytes& b) { b[0xC8] = 7; },
       "damaged Aseprite file: frame 0: the cel at offset 0xC2 is on layer 7, but the file has "
       "2 layers"},
      {"a cel on a group", [](TBytes& b) { b[0xC8] = 1; },
       "damaged Aseprite file: frame 0: the cel at offset 0xC2 is on layer 1 \"g\", a group"},
      {"an unknown cel type", [](TBytes& b) { b[0xCF] = 9; },
       "damaged Aseprite file: frame 0: cel chunk at offset 0xC2: unknown cel type 9"},
      {"a layer two levels down", [](TBytes& b) { b[0x9A] = 2; },
       "damaged Aseprite file: layer 0 \"a\" is at level 2, more than one below the top"},
      {"a layer in a layer that is no group", [](TBytes& b) { b[0xB3] = 1; },
       "damaged Aseprite file: layer 1 \"g\" lies in layer 0 \"a\", which is no group"},
      {"damaged zlib data", [&](TBytes& b) { b[frame1 - 8] ^= 0xFF; },
       "frame 0: the cel of layer 0 \"a\" at offset 0xC2: damaged zlib data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes file = good;
    c.Damage(file);
    const std::string message = Refusal(file);
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << message;
  }
}

TEST(AseReader, RefusesCelsThatDoNotHoldTheirPixels) {
  struct TCase {
    const char* Name;
    TBytes Stream;
    std::string Message;
  };
  const TBytes two = Concat({kRed, kGreen});
  const auto cut = [](TBytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  const std::string what = "frame 0: the cel of layer 0 \"a\" at offset 0xA9: ";
  const TCase cases[] = {
      {"fewer rows", sctest::AseZlib(kRed), what + "its zlib data holds 0 rows of 1 row of pixels"},
      {"more than the pixels", sctest::AseZlib(Concat({two, kRed})),
       what + "its zlib data holds more than its 1 row of pixels"},
      {"cut short", cut(sctest::AseZlib(two), 3), what + "its zlib data is cut short"},
      {"a wrong checksum",
       [&] {
         TBytes s = sctest::AseZlib(two, true);
         s.back() ^= 1;
         return s;
       }(),
       what + "damaged zlib data: incorrect data check"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAseRecipe r;
    r.Width = 2;
    r.Layers = {Layer("a")};
    r.Frames = {{100, {Cel(0, 0, 0, 2, 1, {})}}};
    r.Frames[0].Cels[0].Stream = c.Stream;
    EXPECT_EQ(Refusal(sctest::BuildAse(r)), c.Message);
  }
  // A raw cel shorter than its pixels.
  TAseRecipe raw;
  raw.Layers = {Layer("a")};
  raw.Frames = {{100, {Cel(0, 0, 0, 2, 2, kRed)}}};
  raw.Frames[0].Cels[0].Kind = TAseCelKind::Raw;
  EXPECT_EQ(Refusal(sctest::BuildAse(raw)),
            "damaged Aseprite file: frame 0: cel chunk at offset 0xC3: the chunk ends before its 2 "
            "x 2 pixels");
}

TEST(AseReader, RefusesCelsOfOneLayerTwiceAndBrokenLinks) {
  TAseRecipe r;
  r.Layers = {Layer("a")};
  r.Frames = {{100, {Cel(0, 0, 0, 1, 1, kRed), Cel(0, 0, 0, 1, 1, kRed)}}};
  EXPECT_NE(Refusal(sctest::BuildAse(r)).find("is a second cel of layer 0 \"a\" in the frame"),
            std::string::npos);
  r.Frames = {{100, {Linked(0, 1)}}, {100, {Linked(0, 0)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "damaged Aseprite file: frame 0: the linked cel at offset 0xA9 of layer 0 \"a\" is "
            "part of a loop of links");
  r.Frames = {{100, {Linked(0, 5)}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "damaged Aseprite file: frame 0: the linked cel at offset 0xA9 of layer 0 \"a\" links "
            "to frame 5, but the file has 1 frame");
  r.Frames = {{100, {Linked(0, 1)}}, {100, {}}};
  EXPECT_EQ(Refusal(sctest::BuildAse(r)),
            "damaged Aseprite file: frame 0: the linked cel at offset 0xA9 of layer 0 \"a\" links "
            "to frame 1, which has no cel of that layer");
}

// Cels are inflated row by row and the file read in pieces: reading 10
// frames of 256 x 256, each a cel of 512 x 512 random pixels sticking out on
// every side (a file of 10 MB), asks for no block larger than the canvas.
TEST(AseReader, HoldsTheCanvasNotACelNorTheFile) {
  TAseRecipe r;
  r.Width = r.Height = 256;
  r.Layers = {Layer("a")};
  std::mt19937 random(3);
  for (int f = 0; f < 10; ++f) {
    TBytes pixels(512 * 512 * 4);
    for (std::uint8_t& b : pixels) b = static_cast<std::uint8_t>(random());
    r.Frames.push_back({100, {Cel(0, -128, -128, 512, 512, std::move(pixels))}});
  }
  const TBytes file = sctest::BuildAse(r);
  ASSERT_GT(file.size(), 10u << 20);
  sctest::ResetAllocationProbe();
  TAseReader reader(file);
  TBytes rgba;
  TAseReader::TFrameInfo info;
  int frames = 0;
  while (reader.Next(rgba, info)) ++frames;
  EXPECT_EQ(frames, 10);
  EXPECT_LE(sctest::LargestAllocation(), std::size_t{256} * 256 * 4);
}

TEST(TagCycle, EachDirectionAndRepeat) {
  struct TCase {
    std::int32_t From, To;
    TTagDirection Direction;
    std::int32_t Repeat;
    std::vector<std::int32_t> Cycle;
  };
  using D = TTagDirection;
  const TCase cases[] = {
      {1, 3, D::Forward, 0, {1, 2, 3}},
      {1, 3, D::Forward, 5, {1, 2, 3}},
      {1, 3, D::Reverse, 0, {3, 2, 1}},
      {0, 3, D::PingPong, 0, {0, 1, 2, 3, 2, 1}},
      {0, 3, D::PingPong, 2, {0, 1, 2, 3, 2, 1}},
      {0, 3, D::PingPong, 1, {0, 1, 2, 3}},
      {0, 3, D::PingPongReverse, 0, {3, 2, 1, 0, 1, 2}},
      {0, 3, D::PingPongReverse, 1, {3, 2, 1, 0}},
      {2, 3, D::PingPong, 0, {2, 3}},
      {4, 4, D::PingPongReverse, 0, {4}},
  };
  for (const TCase& c : cases) {
    const TAnimationTag tag{"t", c.From, c.To, c.Direction, c.Repeat};
    EXPECT_EQ(TagCycle(tag, 5), c.Cycle)
        << TagDirectionName(c.Direction) << " " << c.From << "-" << c.To << " x" << c.Repeat;
  }
  const auto refusal = [](const TAnimationTag& tag, std::size_t frames) {
    try {
      TagCycle(tag, frames);
      return std::string();
    } catch (const TTagError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(refusal({"run", 2, 5, D::Forward, 0}, 5),
            "tag \"run\" runs from frame 2 to frame 5, but the animation has 5 frames (from 0)");
  EXPECT_EQ(refusal({"a\tb", 3, 2, D::Forward, 0}, 5),
            "tag \"a\\tb\" runs from frame 3 to frame 2: no frame");
  EXPECT_EQ(refusal({"x", 0, 0, static_cast<D>(7), 0}, 5),
            "tag \"x\" plays in an unknown direction 7");

  TTagDirection d{};
  EXPECT_TRUE(TagDirectionOf("pingpong_reverse", d));
  EXPECT_EQ(d, D::PingPongReverse);
  EXPECT_FALSE(TagDirectionOf("Forward", d));
}

}  // namespace
}  // namespace sprconv
