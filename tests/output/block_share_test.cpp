// Blocks shared between the sprites of one file: found only byte for byte
// and within their kind, kept within a bound, and written as pointers back
// to where an earlier sprite stored them.
#include "output/block_share.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "output/binary_sprite.h"
#include "output/sprite_file_writer.h"
#include "sprite_files.h"

namespace sprconv {
namespace {

using sctest::DescribeDifference;
using sctest::FromHex;
using sctest::TBytes;

TSpriteLayout Mode32Alpha(std::int32_t width, std::int32_t height) {
  TSpriteLayout l;
  l.Mode = cm32;
  l.FormatWord = 0x0220;
  l.Width = width;
  l.Height = height;
  l.BytesPerPixel = 2;
  l.PixelStride = (width * 2 + 3) / 4 * 4;
  l.PixelSize = l.UnpackedPixelSize = l.PixelStride * height;
  l.MaskStride = width;
  l.MaskSize = l.UnpackedMaskSize = width * height;
  l.MaskMode = mmAlpha;
  l.Flags = sfAlphaMask;
  return l;
}

// The same bytes in blocks of every other kind are not the same block: a
// pattern is no mask, a packed block no unpacked one, a QL block no
// high-colour one, an alpha channel no bitmask, items of 1 byte none of 2.
TEST(BlockShareTest, SharesOnlyTheSameBytesOfTheSameKind) {
  const TBytes bytes = FromHex("FF FF 00 F8");
  const TSpriteLayout base = Mode32Alpha(2, 1);
  const TBlockKind pixels = BlockKindOf(base, false);
  EXPECT_EQ(pixels, (TBlockKind{false, 2, mmSolid, false, 2}));
  EXPECT_EQ(BlockKindOf(base, true), (TBlockKind{true, 2, mmAlpha, false, 1}));

  TBlockShare share;
  EXPECT_EQ(share.Share(pixels, bytes, {24, "s16p_a"}), nullptr);  // stored, kept
  const TBlockPlace* found = share.Share(pixels, FromHex("FF FF 00 F8"), {54, "s16p_b"});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Offset, 24);
  EXPECT_EQ(found->Label, "s16p_a");
  EXPECT_EQ(share.Find(pixels, bytes), found);
  EXPECT_EQ(share.Find(pixels, FromHex("FF FF 00 F9")), nullptr);
  EXPECT_EQ(share.Find(pixels, FromHex("FF FF 00")), nullptr);
  EXPECT_EQ(share.Find(pixels, FromHex("FF FF 00 F8 00 00 00 00")), nullptr);

  TSpriteLayout packed = base, ql = base, bitmask = base, mode16 = base;
  packed.PixelsPacked = packed.MaskPacked = true;
  ql.FormatWord = 0x0100;
  bitmask.MaskMode = mmBitmask;
  mode16.BytesPerPixel = 1;
  const std::vector<std::pair<const char*, TBlockKind>> others = {
      {"a mask", BlockKindOf(base, true)},
      {"packed", BlockKindOf(packed, false)},
      {"a QL pattern", BlockKindOf(ql, false)},
      {"items of 1 byte", BlockKindOf(mode16, false)},
  };
  for (const auto& [what, kind] : others) {
    SCOPED_TRACE(what);
    EXPECT_NE(kind, pixels);
    EXPECT_EQ(share.Find(kind, bytes), nullptr);
  }
  // Masks of each kind apart.
  EXPECT_EQ(share.Share(BlockKindOf(base, true), bytes, {28, "s16m_a"}), nullptr);
  EXPECT_NE(share.Find(BlockKindOf(base, true), bytes), nullptr);
  EXPECT_EQ(share.Find(BlockKindOf(bitmask, true), bytes), nullptr);
  EXPECT_EQ(share.Find(BlockKindOf(packed, true), bytes), nullptr);
}

// Under a hash that makes every block collide, only the block with the same
// bytes is found: the hash only names candidates.
TEST(BlockShareTest, EqualHashesAreNotEqualBlocks) {
  TBlockShare share(kKeptBlockBytes,
                    [](std::span<const std::uint8_t>) -> std::uint64_t { return 7; });
  const TBlockKind kind = BlockKindOf(Mode32Alpha(2, 1), false);
  const std::vector<TBytes> blocks = {FromHex("00 00 00 00"), FromHex("00 00 00 01"),
                                      FromHex("01 00 00 00"), FromHex("00 00")};
  for (std::size_t i = 0; i < blocks.size(); ++i)
    EXPECT_EQ(share.Share(kind, blocks[i], {static_cast<std::int64_t>(i) * 100, {}}), nullptr) << i;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TBlockPlace* found = share.Share(kind, blocks[i], {1000, {}});
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->Offset, static_cast<std::int64_t>(i) * 100);
  }
  EXPECT_EQ(share.Find(kind, FromHex("00 00 01 00")), nullptr);
}

// Blocks are kept until what is kept would pass the bound; after that a
// block is stored but not kept, and its repeat is stored again.
TEST(BlockShareTest, KeepsWithinItsBound) {
  const TBlockKind kind = BlockKindOf(Mode32Alpha(2, 1), false);
  const TBytes first(1000, 1), second(1000, 2), third(10, 3);
  for (const std::size_t bound : {std::size_t{1500}, std::size_t{2500}, std::size_t{1} << 20}) {
    SCOPED_TRACE(bound);
    TBlockShare share(bound);
    for (const TBytes* block : {&first, &second, &third})
      EXPECT_EQ(share.Share(kind, *block, {0, {}}), nullptr);
    const bool all = bound > 4000;
    EXPECT_NE(share.Share(kind, first, {5000, {}}), nullptr);
    EXPECT_EQ(share.Share(kind, second, {5000, {}}) != nullptr, all);
    EXPECT_EQ(share.Share(kind, third, {5000, {}}) != nullptr, all);
    EXPECT_LE(share.KeptBytes(), bound);
  }
  TBlockShare small(500);
  EXPECT_EQ(small.Share(kind, first, {0, {}}), nullptr);
  EXPECT_EQ(small.Find(kind, first), nullptr);
  EXPECT_EQ(small.KeptBytes(), 0u);
}

// A block equal to a kept one that lies before the nearest place a pointer
// reaches is stored again, and later blocks point at the new one.
TEST(BlockShareTest, ABlockOutOfReachIsStoredAgain) {
  const TBlockKind kind = BlockKindOf(Mode32Alpha(2, 1), false);
  const TBytes bytes = FromHex("12 34 56 78");
  TBlockShare share;
  EXPECT_EQ(share.Share(kind, bytes, {24, "s16p_a"}), nullptr);
  EXPECT_EQ(share.Share(kind, bytes, {5000, "s16p_b"}, 100), nullptr);
  const TBlockPlace* found = share.Share(kind, bytes, {9000, "s16p_c"}, 100);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Offset, 5000);
  EXPECT_EQ(found->Label, "s16p_b");
}

// The five sprites of the worked example (sctest::kSharedChainExample).
struct TExampleSprite {
  TSpriteLayout Layout;
  TBytes Pixels, Mask;
};

std::vector<TExampleSprite> ExampleSprites() {
  const TBytes whiteRed = FromHex("FF FF 00 F8"), blue = FromHex("1F 00 1F 00");
  const TBytes opaque = FromHex("FF FF"), half = FromHex("FF 80"), left = FromHex("00 FF");
  const std::vector<std::pair<TBytes, TBytes>> blocks = {
      {whiteRed, opaque}, {blue, half}, {whiteRed, opaque}, {whiteRed, half}, {blue, left}};
  std::vector<TExampleSprite> sprites;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    TSpriteLayout layout = Mode32Alpha(2, 1);
    layout.Version = static_cast<std::uint8_t>(2 * (i + 1));
    sprites.push_back({layout, blocks[i].first, blocks[i].second});
  }
  return sprites;
}

// The example through the writer of files of sprites, as the job writes.
TBytes WriteExample(bool binary, bool share) {
  const auto sprites = std::make_shared<const std::vector<TExampleSprite>>(ExampleSprites());
  TMemoryStream out;
  TSpriteFileWriter writer(out, {binary, true, "w", {}, share});
  for (std::size_t i = 0; i < sprites->size(); ++i) {
    const TExampleSprite& s = (*sprites)[i];
    writer.Add({"w_" + std::to_string(i), static_cast<std::int32_t>(i), s.Layout, s.Pixels, s.Mask,
                sprites});
  }
  writer.Finish();
  return out.Bytes;
}

TEST(SharedBlocksTest, WorkedExampleByteForByte) {
  const TBytes shared = WriteExample(true, true);
  EXPECT_EQ(shared, sctest::kSharedChainExample)
      << DescribeDifference(shared, sctest::kSharedChainExample);
  // --no-share: every sprite whole, as a chain has always been written.
  const TBytes whole = WriteExample(true, false);
  EXPECT_EQ(whole, sctest::kSharedChainWhole)
      << DescribeDifference(whole, sctest::kSharedChainWhole);
  const std::vector<TExampleSprite> sprites = ExampleSprites();
  std::vector<TChainSprite> chain;
  for (const TExampleSprite& s : sprites) chain.push_back({&s.Layout, s.Pixels, s.Mask, "w"});
  TMemoryStream plain;
  WriteBinaryChain(plain, chain);
  EXPECT_EQ(plain.Bytes, sctest::kSharedChainWhole);
}

// In assembler source a shared block is the label of the sprite that stored
// it; a sprite that stores nothing is its header alone. (The real assembler
// turns it into the worked example: assembler_roundtrip_test.)
TEST(SharedBlocksTest, AssemblerSourcePointsAtTheEarlierLabels) {
  const TBytes bytes = WriteExample(false, true);
  const std::string source(bytes.begin(), bytes.end());
  const std::string tail =
      "sp_w_2\n\tdc.w\t$0220,$0620\n\tdc.w\t2,1,0,0\n\tdc.l\ts16p_w_0-*\n\tdc.l\ts16m_w_0-*\n"
      "\tdc.l\tsp_w_3-*\n"
      "sp_w_3\n\tdc.w\t$0220,$0820\n\tdc.w\t2,1,0,0\n\tdc.l\ts16p_w_0-*\n\tdc.l\ts16m_w_1-*\n"
      "\tdc.l\tsp_w_4-*\n"
      "sp_w_4\n\tdc.w\t$0220,$0A20\n\tdc.w\t2,1,0,0\n\tdc.l\ts16p_w_1-*\n\tdc.l\ts16m_w_4-*\n"
      "\tdc.l\t0\n"
      "s16m_w_4\n\tdc.b\t$00,$FF\n\n";
  ASSERT_TRUE(source.ends_with(tail)) << source;
  for (const char* once : {"\ns16p_w_0\n", "\ns16m_w_0\n", "\ns16p_w_1\n", "\ns16m_w_1\n"})
    EXPECT_EQ(source.find(once), source.rfind(once)) << once;
  for (const char* none : {"s16p_w_2\n", "s16m_w_2\n", "s16p_w_3\n", "s16m_w_3\n", "s16p_w_4\n"})
    EXPECT_EQ(source.find(none), std::string::npos) << none;
}

// A sprite of odd length (an alpha mask of 3 bytes) is padded before the
// next header whether or not a later one shares its blocks, and the offsets
// after it count the pad: the third sprite's blocks are the first's.
TEST(SharedBlocksTest, PadsCountInTheOffsets) {
  TSpriteLayout layout = Mode32Alpha(3, 1);
  ASSERT_EQ(layout.PixelSize, 8);
  ASSERT_EQ(layout.MaskSize, 3);
  const TBytes a = FromHex("FF FF 00 F8 1F 00 00 00"), b = FromHex("1F 00 1F 00 1F 00 00 00");
  const TBytes mask = FromHex("FF 80 FF"), clear = FromHex("00 00 00");
  const auto owner = std::make_shared<int>(0);
  TMemoryStream out;
  TSpriteFileWriter writer(out, {true, true, "p", {}, true});
  writer.Add({"p_0", 0, layout, a, mask, owner});
  writer.Add({"p_1", 1, layout, b, clear, owner});
  writer.Add({"p_2", 2, layout, a, mask, owner});
  writer.Finish();
  // 0: 24 + 8 + 3 and a pad, 36 bytes; 1 likewise, to 72; 2: its header
  // alone, pointing at sprite 0's pixels at 24 from its field at 84 (-60)
  // and at its mask at 32 from 88 (-56).
  ASSERT_EQ(out.Bytes.size(), 96u);
  EXPECT_EQ(sctest::Hex(std::span(out.Bytes).subspan(0, 24)),
            "02 20 00 20 00 03 00 01 00 00 00 00 00 00 00 0C 00 00 00 10 00 00 00 10");
  EXPECT_EQ(out.Bytes[35], 0);
  EXPECT_EQ(sctest::Hex(std::span(out.Bytes).subspan(72, 24)),
            "02 20 00 20 00 03 00 01 00 00 00 00 FF FF FF C4 FF FF FF C8 00 00 00 00");
}

// Keeps the bytes from a place in the file on, and counts the rest.
class TTailStream final : public TStream {
 public:
  using TStream::Write;
  explicit TTailStream(std::uint64_t from) : from_(from) {}
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::size_t skip =
        at_ >= from_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, from_ - at_));
    Tail.insert(Tail.end(), p + skip, p + size);
    at_ += size;
  }
  std::uint64_t Size() const { return at_; }
  TBytes Tail;

 private:
  std::uint64_t from_, at_ = 0;
};

// A pointer reaches 2^31 bytes back at most: a repeat whose pointer would
// not fit its field is stored again, and later repeats point at that copy.
// Sprite A (1 x 1, red, opaque) at 0 has its pattern at 24 and its mask at
// 28; large solid sprites (never kept: each above the bound) fill the file
// up to 2^31 + 12, where B, A again, points back from its fields at
// 2^31 + 24 and 2^31 + 28: -2^31 both, $80000000, just in reach. C, A again
// at 2^31 + 36, would point 2^31 + 12 back: out of reach, it stores both
// blocks. D, A again at 2^31 + 66, points back at C's, 18 before its fields.
TEST(SharedBlocksTest, APointerThatWouldNotFitIsNotShared) {
  const TBytes red = FromHex("00 F8 00 00"), opaque = FromHex("FF");
  const TSpriteLayout one = Mode32Alpha(1, 1);
  // The fillers: a 1 x 2 sprite of 34 bytes (so that B falls on 2^31 + 12),
  // then mode 64 solid sprites of 4096 x 4096 (31 of them), 4096 x 4095 and
  // 3885 x 1: 24 + 4 x w x h bytes each, 2,147,483,596 bytes together.
  const TSpriteLayout tall = Mode32Alpha(1, 2);
  const TBytes tallPixels(8, 0x11), tallMask(2, 0x80);
  const auto solid = [](std::int32_t w, std::int32_t h) {
    TSpriteLayout l;
    l.Mode = cm64;
    l.FormatWord = 0x0240;
    l.Width = w;
    l.Height = h;
    l.BytesPerPixel = 4;
    l.PixelStride = 4 * w;
    l.PixelSize = l.UnpackedPixelSize = 4 * w * h;
    l.MaskMode = mmSolid;
    return l;
  };
  std::vector<TSpriteLayout> fillers(31, solid(4096, 4096));
  fillers.push_back(solid(4096, 4095));
  fillers.push_back(solid(3885, 1));
  const std::vector<std::uint8_t> ground(std::size_t{4096} * 4096 * 4);

  const std::uint64_t b = (std::uint64_t{1} << 31) + 12;
  TTailStream out(b);
  TSpriteFileWriter writer(out, {true, true, "far", {}, true});
  writer.Add({"a", 0, one, red, opaque, nullptr});
  writer.Add({"tall", 1, tall, tallPixels, tallMask, nullptr});
  for (const TSpriteLayout& l : fillers) writer.Add({"fill", 2, l, ground, {}, nullptr});
  for (const char* name : {"b", "c", "d"}) writer.Add({name, 3, one, red, opaque, nullptr});
  writer.Finish();
  EXPECT_EQ(out.Size(), b + 24 + 30 + 24);
  const TBytes tail = FromHex(
      // B: its header alone.
      "02 20 00 20 00 01 00 01 00 00 00 00 80 00 00 00 80 00 00 00 00 00 00 04 "
      // C: pattern and mask of its own, and the pad.
      "02 20 00 20 00 01 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 0A "
      "00 F8 00 00 FF 00 "
      // D: back at C's pattern at 2^31 + 60 from 2^31 + 78, its mask at
      // 2^31 + 64 from 2^31 + 82.
      "02 20 00 20 00 01 00 01 00 00 00 00 FF FF FF EE FF FF FF EE 00 00 00 00");
  EXPECT_EQ(out.Tail, tail) << DescribeDifference(out.Tail, tail);
}

}  // namespace
}  // namespace sprconv
