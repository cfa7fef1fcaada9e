// Packing data blocks into RLE blocks, and expanding them back.
#include "conversion/rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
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

// --- Packing as the data comes (TRLEWriter) ---------------------------------

// The data through a TRLEWriter in pieces of the given sizes (the last one
// repeating): the block and whether it packed.
struct TWritten {
  bool Packed;
  std::vector<std::uint8_t> Block;
};
TWritten WriteInPieces(const std::vector<std::uint8_t>& data, std::int32_t s,
                       std::vector<std::size_t> pieces, bool rle = true,
                       std::size_t packedAtATime = TRLEWriter::kPackedAtATime) {
  TBlock block;
  TRLEWriter writer(block, s, data.size(), rle, packedAtATime);
  for (std::size_t at = 0, k = 0; at < data.size(); k = std::min(k + 1, pieces.size() - 1)) {
    const std::size_t size = std::min(pieces[k], data.size() - at);
    std::memcpy(writer.Next(size), data.data() + at, size);
    at += size;
  }
  std::int32_t length = -1;
  const bool packed = writer.Finish(length);
  EXPECT_EQ(static_cast<std::size_t>(length), block.size());
  return {packed, std::vector<std::uint8_t>(block.begin(), block.end())};
}

// What CompressRLE makes of the data: the block, or the data as it stands.
TWritten Compressed(std::vector<std::uint8_t> data, std::int32_t s) {
  auto length = static_cast<std::int32_t>(data.size());
  const bool packed = sctest::ReferenceCompress(data, s, length);
  data.resize(static_cast<std::size_t>(length));
  return {packed, data};
}

// The same block whether the writer packs the data in one go or a few
// items at a time (so that runs and pending literals wait for the data after
// them again and again).
void ExpectSameAsCompressed(const std::vector<std::uint8_t>& data, std::int32_t s,
                            const std::vector<std::size_t>& pieces, const std::string& what) {
  const TWritten expected = Compressed(data, s);
  const auto item = static_cast<std::size_t>(s);
  for (const std::size_t atATime :
       {TRLEWriter::kPackedAtATime, 1 * item, 2 * item, 7 * item, 130 * item, 260 * item}) {
    const TWritten written = WriteInPieces(data, s, pieces, true, atATime);
    EXPECT_EQ(written.Packed, expected.Packed) << what << ", packed " << atATime << " at a time";
    EXPECT_TRUE(written.Block == expected.Block)
        << what << ", packed " << atATime
        << " at a time: " << sctest::DescribeDifference(written.Block, expected.Block);
  }
}

TEST(RLEWriterTest, WorkedExamplesInEveryCutGiveTheSameBlocks) {
  for (const TRleCase& c : WorkedCases()) {
    SCOPED_TRACE(c.Name);
    const auto s = static_cast<std::size_t>(c.ItemSize);
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{s}, {3 * s}, {5 * s, s, 7 * s}, {std::max(c.Data.size(), s)}})
      ExpectSameAsCompressed(c.Data, c.ItemSize, pieces,
                             "pieces of " + std::to_string(pieces.front()) + " bytes first");
  }
}

// Where the writer pauses, after a whole number of items: a run that may go
// on, or a last item that may begin one, waits for the data after it; whole
// literal groups do not.
TEST(RLEWriterTest, RunsAndLiteralsCutWherePackingPauses) {
  for (const std::int32_t s : {1, 2, 4}) {
    const auto item = static_cast<std::size_t>(s);
    auto items = [&](std::initializer_list<std::pair<int, int>> spans) {
      // (first value, count): count items, each one more than the last;
      // (value, -count): count equal items. Then a long run, so that the
      // data packs and the groups are seen.
      std::vector<std::uint8_t> data;
      for (const auto& [value, count] : spans)
        for (int i = 0; i < std::abs(count); ++i)
          for (std::size_t k = 0; k < item; ++k)
            data.push_back(static_cast<std::uint8_t>(count > 0 ? value + i : value));
      data.resize(data.size() + 2000 * item, 0);
      return data;
    };
    const struct {
      const char* Name;
      std::vector<std::uint8_t> Data;
    } cases[] = {
        {"127 literals, then a run of 2 across the pause", items({{1, 127}, {200, -2}, {5, 1}})},
        {"128 literals, then a run of 2 across the pause", items({{1, 128}, {200, -2}, {5, 1}})},
        {"255 literals, then a run", items({{1, 255}, {0, -3}})},
        {"a run of 127, 128, 129, 130 from the start", items({{7, -130}, {1, 3}})},
        {"literals, then a run of 200 across pauses", items({{1, 60}, {9, -200}, {1, 2}})},
    };
    for (const auto& c : cases)
      for (const std::size_t atATime : {64 * item, 128 * item, 129 * item})
        for (const std::size_t piece : {item, 3 * item}) {
          const TWritten expected = Compressed(c.Data, s);
          const TWritten written = WriteInPieces(c.Data, s, {piece}, true, atATime);
          ASSERT_TRUE(expected.Packed);
          EXPECT_TRUE(written.Packed && written.Block == expected.Block)
              << c.Name << ", item size " << s << ", packed " << atATime
              << " at a time: " << sctest::DescribeDifference(written.Block, expected.Block);
        }
  }
}

TEST(RLEWriterTest, MatchesTheStraightforwardPackerOnRandomDataInRandomPieces) {
  std::mt19937 random(4321);
  for (int round = 0; round < 1500; ++round) {
    const std::int32_t s =
        std::array<std::int32_t, 3>{1, 2, 4}[static_cast<std::size_t>(round % 3)];
    // Now and then more data than the writer packs at a time (256 KiB), so
    // that runs and literals are cut where it packs.
    const bool large = round % 50 == 0;
    const std::size_t items = large ? (300000 + random() % 200000) : random() % 700;
    // Few distinct values make runs of every length; noise with a run now
    // and then makes long stretches of literals.
    const bool noise = round % 4 == 1;
    const auto alphabet = static_cast<std::uint32_t>(noise ? 256 : 1 + random() % 4);
    std::vector<std::uint8_t> data;
    while (data.size() < items * static_cast<std::size_t>(s)) {
      const auto runLength =
          static_cast<std::uint32_t>(1 + (random() % (noise ? 200 : 8) == 0 ? random() % 300
                                          : noise                           ? 0
                                                                            : random() % 3));
      const auto value = static_cast<std::uint8_t>(random() % alphabet);
      for (std::uint32_t k = 0; k < runLength * static_cast<std::uint32_t>(s); ++k)
        data.push_back(
            static_cast<std::uint8_t>(value + (k % static_cast<std::uint32_t>(s) == 1 ? 1 : 0)));
    }
    data.resize(items * static_cast<std::size_t>(s));
    std::vector<std::size_t> pieces;
    for (int k = 0; k < 8; ++k)
      pieces.push_back(static_cast<std::size_t>(s) * (1 + random() % (large ? 20000 : 40)));
    ExpectSameAsCompressed(data, s, pieces, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// Data that packs well at first and then grows (a literal and a run of two,
// again and again): the groups reach the data's length late, and what was
// packed is unpacked again, in pieces of 2 MiB of groups, into a block of the
// data as it stands. Just below that point the block is kept, one group less
// than the length.
TEST(RLEWriterTest, PackingThatCannotPayFallsBackToTheDataAsItStands) {
  for (const std::int32_t s : {1, 2, 4}) {
    SCOPED_TRACE("item size " + std::to_string(s));
    // Item size 1 grows by a third, 2 and 4 by a group's byte in 128 items:
    // enough of that to pass the length a few MiB in.
    std::vector<std::uint8_t> data(s == 1 ? std::size_t{1} << 20 : std::size_t{8} << 10, 7);
    for (std::size_t i = 0; data.size() < (std::size_t{6} << 20); ++i) {
      if (s == 1)
        data.insert(data.end(), {static_cast<std::uint8_t>(i % 5 + 1), 9, 9});
      else
        for (std::int32_t k = 0; k < s; ++k)
          data.push_back(static_cast<std::uint8_t>(i * 13 + static_cast<std::size_t>(k)));
    }
    data.resize(data.size() / static_cast<std::size_t>(s) * static_cast<std::size_t>(s));
    const TWritten written = WriteInPieces(data, s, {8192});
    EXPECT_FALSE(written.Packed);
    EXPECT_TRUE(written.Block == data) << sctest::DescribeDifference(written.Block, data);
    EXPECT_FALSE(Compressed(data, s).Packed);
  }
  // Around the point where packing stops paying: groups of 10 to 12 bytes
  // for 12 bytes of data.
  for (const char* hex : {"05 05 06 06 07 07 08 08 09 09 01 01", "05 05 06 06 07 07 08 08 09 01 01",
                          "05 05 06 06 07 07 08 08 09 09 09 09"})
    ExpectSameAsCompressed(FromHex(hex), 1, {1}, hex);
}

TEST(RLEWriterTest, WithoutPackingTheDataIsWrittenAsItStands) {
  const std::vector<std::uint8_t> data = Repeat("07", 300);
  const TWritten written = WriteInPieces(data, 1, {7}, false);
  EXPECT_FALSE(written.Packed);
  EXPECT_EQ(written.Block, data);
}

TEST(RLEWriterTest, MoreOrLessDataThanItsLengthIsRefused) {
  TBlock block;
  TRLEWriter writer(block, 2, 10, true);
  writer.Next(8);
  EXPECT_THROW(writer.Next(4), std::logic_error);
  std::int32_t length = 0;
  EXPECT_THROW(writer.Finish(length), std::logic_error);
  EXPECT_THROW(TRLEWriter(block, 3, 9, true), std::invalid_argument);
  EXPECT_THROW(TRLEWriter(block, 4, 10, true), std::invalid_argument);
}

}  // namespace
}  // namespace sprconv
