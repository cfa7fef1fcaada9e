// Packing data blocks into RLE blocks, and expanding them back.
#include "conversion/rle.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "reading/rle_expand.h"
#include "reference_rle.h"

namespace sprconv {
namespace {

using sctest::Concat;
using sctest::FromHex;
using sctest::Hex;
using sctest::Repeat;

// Data counts as items of ItemSize bytes. Block is hex text for the whole result, header and any
// padding byte included; it is empty when Packs is false, because the buffer is then compared with
// Data.
struct TRleCase {
  const char* Name;
  std::vector<std::uint8_t> Data;
  std::int32_t ItemSize;
  bool Packs;
  std::string Block;  // the buffer's start afterwards, when it packs
};

// A block holds "RLE", the item size as a digit, the unpacked length in four bytes, high byte
// first, then groups. A control byte below 80 hex precedes that many items plus one; from 81 hex
// up, the next item repeats 257 minus the byte times: F5 00 is 257 - 245 = 12 zeros. Runs split at
// 128 items, so 300 equal bytes become 128 + 128 + 44. Ten equal bytes would need 8 + 2 = 10
// bytes, no gain, and stay unpacked. Six equal words need 11 of 12 and pack, though the zero for
// an even length then makes 12.
std::vector<TRleCase> WorkedCases() {
  std::vector<std::uint8_t> ramp;
  for (int i = 0; i < 200; ++i) ramp.push_back(static_cast<std::uint8_t>(i));
  return {
      {"mixed bytes", Concat({Repeat("00", 12), FromHex("11 22 33 44 44 55"), Repeat("FF", 6)}), 1,
       true, "52 4C 45 31 00 00 00 18 F5 00 02 11 22 33 FF 44 00 55 FB FF"},
      {"words", Concat({Repeat("12 34", 5), FromHex("00 01 00 02"), Repeat("00 03", 4)}), 2, true,
       "52 4C 45 32 00 00 00 16 FC 12 34 01 00 01 00 02 FD 00 03 00"},
      {"longs", Concat({Repeat("01 02 03 04", 8), FromHex("05 06 07 08")}), 4, true,
       "52 4C 45 34 00 00 00 24 F9 01 02 03 04 00 05 06 07 08"},
      {"10 equal bytes", Repeat("07", 10), 1, false, ""},
      {"11 equal bytes", Repeat("07", 11), 1, true, "52 4C 45 31 00 00 00 0B F6 07"},
      {"as long as the data", Repeat("AB CD", 6), 2, true, "52 4C 45 32 00 00 00 0C FB AB CD 00"},
      {"129 equal bytes", Repeat("07", 129), 1, true, "52 4C 45 31 00 00 00 81 81 07 00 07"},
      {"129 equal and one more", Concat({Repeat("07", 129), FromHex("08")}), 1, true,
       "52 4C 45 31 00 00 00 82 81 07 01 07 08 00"},
      {"300 equal bytes", Repeat("07", 300), 1, true, "52 4C 45 31 00 00 01 2C 81 07 81 07 D5 07"},
      {"200 different bytes", ramp, 1, false, ""},
      {"runs of two", FromHex("05 05 06 06 07 07 08 08 09 09 01 01"), 1, false, ""},
      {"32 bytes FF as words", Repeat("FF", 32), 2, true, "52 4C 45 32 00 00 00 20 F1 FF FF 00"},
      {"16 bytes FF", Repeat("FF", 16), 1, true, "52 4C 45 31 00 00 00 10 F1 FF"},
      {"empty", {}, 1, false, ""},
  };
}

TEST(CompressRLETest, WorkedExamplesPackAndExpandBack) {
  for (const TRleCase& c : WorkedCases()) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> buffer = c.Data;
    buffer.resize(c.Data.size() + 16, 0xEE);  // room past the data stays as it was
    std::int32_t length = static_cast<std::int32_t>(c.Data.size());
    // length goes in as the size of the data and, after packing, comes back as the size of the
    // block, which the slices below rely on.
    ASSERT_EQ(CompressRLE(buffer, c.ItemSize, length, true), c.Packs);
    if (!c.Packs) {
      EXPECT_EQ(length, static_cast<std::int32_t>(c.Data.size()));
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length), c.Data);
      continue;
    }
    const std::vector<std::uint8_t> expected = FromHex(c.Block);
    const std::vector<std::uint8_t> block(buffer.begin(), buffer.begin() + length);
    EXPECT_EQ(Hex(block), Hex(expected));
    EXPECT_EQ(ExpandRLE(block), c.Data);
  }
}

// The same 300 bytes pack into 14 in the worked examples, so only the last argument can account
// for them staying unchanged here.
TEST(CompressRLETest, OffLeavesEverythingAlone) {
  std::vector<std::uint8_t> buffer = Repeat("07", 300);
  std::int32_t length = 300;
  EXPECT_FALSE(CompressRLE(buffer, 1, length, false));
  EXPECT_EQ(length, 300);
  EXPECT_EQ(buffer, Repeat("07", 300));
}

TEST(CompressRLETest, MatchesTheStraightforwardPackerOnRandomData) {
  // The fixed seed gives the same data on each run, so a round number in a failure message can be
  // reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    const std::int32_t s =
        std::array<std::int32_t, 3>{1, 2, 4}[static_cast<std::size_t>(round % 3)];
    const std::int32_t items = static_cast<std::int32_t>(random() % 400);
    // Few distinct values and long stretches make runs of every length.
    const auto alphabet = static_cast<std::uint32_t>(1 + random() % 4);
    std::vector<std::uint8_t> data;
    while (static_cast<std::int32_t>(data.size()) < items * s) {
      const auto runLength =
          static_cast<std::uint32_t>(1 + (random() % 8 == 0 ? random() % 300 : random() % 3));
      const auto value = static_cast<std::uint8_t>(random() % alphabet);
      // The second byte of an item is one higher than the rest: value 2 with 4-byte items gives 02
      // 03 02 02. A packer that compared single bytes instead of items would fail here.
      for (std::uint32_t k = 0; k < runLength * static_cast<std::uint32_t>(s); ++k)
        data.push_back(
            static_cast<std::uint8_t>(value + (k % static_cast<std::uint32_t>(s) == 1 ? 1 : 0)));
    }
    // The last run may overshoot the chosen size; the cut also keeps the data a whole number of
    // items.
    data.resize(static_cast<std::size_t>(items * s));
    std::vector<std::uint8_t> fast = data, reference = data;
    std::int32_t fastLength = items * s, referenceLength = items * s;
    const bool packed = CompressRLE(fast, s, fastLength, true);
    ASSERT_EQ(packed, sctest::ReferenceCompress(reference, s, referenceLength))
        << "round " << round;
    ASSERT_EQ(fastLength, referenceLength) << "round " << round;
    // Whole buffers are compared, so the bytes left behind the packed block must match too, not
    // just the block.
    ASSERT_EQ(fast, reference) << "round " << round << ": "
                               << sctest::DescribeDifference(fast, reference);
    if (packed) {
      ASSERT_EQ(ExpandRLE(std::span(fast).first(static_cast<std::size_t>(fastLength))), data)
          << "round " << round;
    }
  }
}

}  // namespace
}  // namespace sprconv
