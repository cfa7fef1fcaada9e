/*
 * Checks ExpandRLE against hand-written blocks: an 8-byte header ("RLE", the item size digit, a
 * big-endian unpacked length) and then groups. Two tables drive the tests. Good blocks are
 * compared with data written in a short notation that Data expands, and broken ones must throw a
 * TSpriteFormatError whose text names the fault and its place. The last tests cover the base
 * offset in messages and a block without groups.
 */
#include "reading/rle_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"

namespace {

using sctest::FromHex;
using sctest::TBytes;

// In a block, a count byte n up to $7F is followed by n + 1 literal items, a higher one by a
// single item to be repeated 257 - n times. In "mixed bytes", F5 00 gives 12 zeros, 02 takes the
// three literals 11 22 33, FF 44 gives two copies, 00 55 one literal and FB FF six copies: 24
// bytes, the $18 of the header.
struct TExpandCase {
  const char* Name;
  const char* Block;
  const char* Data;  // hex bytes; "07*11" is 11 bytes $07
};

// Expands "07*3 11 22*2" into bytes (the count is decimal).
TBytes Data(const std::string& text) {
  TBytes bytes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find(' ', pos);
    // With no further space the count is npos, and substr then takes the rest of the text.
    const std::string token = text.substr(pos, end == std::string::npos ? end : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    // Two spaces in a row give an empty token, on which std::stoul would throw.
    if (token.empty()) continue;
    const std::size_t star = token.find('*');
    // Without a star, star is npos and the whole token is the value.
    const auto value = static_cast<std::uint8_t>(std::stoul(token.substr(0, star), nullptr, 16));
    const std::size_t count = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
    bytes.insert(bytes.end(), count, value);
  }
  return bytes;
}

// Blocks the packer writes, and the data they were packed from.
const TExpandCase kExpandCases[] = {
    {"mixed bytes", "52 4C 45 31 00 00 00 18 F5 00 02 11 22 33 FF 44 00 55 FB FF",
     "00*12 11 22 33 44 44 55 FF*6"},
    {"words with pad", "52 4C 45 32 00 00 00 16 FC 12 34 01 00 01 00 02 FD 00 03 00",
     "12 34 12 34 12 34 12 34 12 34 00 01 00 02 00 03 00 03 00 03 00 03"},
    {"longs", "52 4C 45 34 00 00 00 24 F9 01 02 03 04 00 05 06 07 08",
     "01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 "
     "01 02 03 04 05 06 07 08"},
    {"eleven equal bytes", "52 4C 45 31 00 00 00 0B F6 07", "07*11"},
    {"block as long as data", "52 4C 45 32 00 00 00 0C FB AB CD 00",
     "AB CD AB CD AB CD AB CD AB CD AB CD"},
    {"run of 128 and a literal", "52 4C 45 31 00 00 00 82 81 07 01 07 08 00", "07*129 08"},
    {"runs of 300", "52 4C 45 31 00 00 01 2C 81 07 81 07 D5 07", "07*300"},
    {"word run", "52 4C 45 32 00 00 00 20 F1 FF FF 00", "FF*32"},
    // The packer never writes $80, but the system reads it as 129 copies.
    {"count byte $80", "52 4C 45 31 00 00 00 81 80 07", "07*129"},
};

TEST(ExpandRLE, GivesBackThePackedData) {
  for (const TExpandCase& c : kExpandCases) {
    SCOPED_TRACE(c.Name);
    const TBytes block = FromHex(c.Block);
    const TBytes expected = Data(c.Data);
    sprconv::TRLEBlockInfo info;
    const TBytes out = sprconv::ExpandRLE(block, UINT32_MAX, &info);
    EXPECT_EQ(out, expected) << sctest::DescribeDifference(out, expected);
    EXPECT_EQ(info.UnpackedLength, expected.size());
    // The consumed length leaves out only the pad byte that makes it even.
    EXPECT_TRUE(info.ConsumedLength == block.size() ||
                (info.ConsumedLength + 1 == block.size() && block.back() == 0 &&
                 info.ConsumedLength % 2 == 1))
        << "consumed " << info.ConsumedLength << " of " << block.size();
  }
}

// Message need only be a part of the error text. UINT32_MAX as MaxLength rules nothing out, as no
// 32-bit length exceeds it.
struct TBadBlock {
  const char* Name;
  const char* Block;
  std::uint32_t MaxLength;
  const char* Message;
};

// Offsets in the messages count from the start of the block, so the first group is at 0x8. In
// "groups end early", FF 07 gives two bytes and 00 01 one more, so the block ends at 0xC with 3 of
// 6.
const TBadBlock kBadBlocks[] = {
    {"short header", "52 4C 45 31 00 00", UINT32_MAX, "shorter than its 8-byte header"},
    {"signature", "52 4C 46 31 00 00 00 02 FF 07", UINT32_MAX,
     "no \"RLE\" signature ($52 $4C $46)"},
    {"item size 3", "52 4C 45 33 00 00 00 03 FF 07", UINT32_MAX,
     "invalid item size digit $33 at 0x3"},
    {"length not a multiple of the items", "52 4C 45 32 00 00 00 03 00 01 02", UINT32_MAX,
     "RLE block ends at 0xB (the end of the block) after 2 of its 3 unpacked bytes"},
    {"length above the limit", "52 4C 45 31 00 00 00 10 F1 FF", 15, "exceeds the expected 15"},
    {"length the groups cannot hold", "52 4C 45 31 7F FF FF FF 81 07", UINT32_MAX,
     "is more than a block of 10 bytes can hold"},
    {"129 copies past the length", "52 4C 45 31 00 00 00 04 80 07", UINT32_MAX,
     "group at 0x8 runs past the unpacked length 4"},
    {"literal past the block", "52 4C 45 31 00 00 00 04 03 01 02", UINT32_MAX,
     "group at 0x8 runs past the end of the block"},
    {"run without its item", "52 4C 45 32 00 00 00 04 FF 01", UINT32_MAX,
     "group at 0x8 runs past the end of the block"},
    {"run past the length", "52 4C 45 31 00 00 00 04 F1 07", UINT32_MAX,
     "group at 0x8 runs past the unpacked length 4"},
    {"groups end early", "52 4C 45 31 00 00 00 06 FF 07 00 01", UINT32_MAX,
     "ends at 0xC (the end of the block) after 3 of its 6 unpacked bytes"},
};

TEST(ExpandRLE, RefusesBrokenBlocks) {
  for (const TBadBlock& c : kBadBlocks) {
    SCOPED_TRACE(c.Name);
    try {
      sprconv::ExpandRLE(FromHex(c.Block), c.MaxLength);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "no error";
    } catch (const sprconv::TSpriteFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST(ExpandRLE, MessagesCountFromTheBaseOffset) {
  try {
    // The group sits at 8 in the block, and the base of 0x100 makes that 0x108.
    sprconv::ExpandRLE(FromHex("52 4C 45 31 00 00 00 04 F1 07"), UINT32_MAX, nullptr, 0x100);
    ADD_FAILURE() << "no error";
  } catch (const sprconv::TSpriteFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("group at 0x108 runs past"), std::string::npos)
        << e.what();
  }
}

TEST(ExpandRLE, EmptyDataNeedsNoGroups) {
  EXPECT_TRUE(sprconv::ExpandRLE(FromHex("52 4C 45 34 00 00 00 00")).empty());
}

}  // namespace
