// The binary sprite file's header and blocks.
#include "output/binary_sprite.h"

#include <gtest/gtest.h>

#include "bytes.h"

namespace sprconv {
namespace {

using sctest::FromHex;
using sctest::Hex;

TEST(BinarySpriteTest, WordsAndLongsAreBigEndianLowBits) {
  // Only the low 16 bits reach the file: 70000 is $11170, so its top digit drops and 11 70
  // remains; negative values keep their two's complement bits.
  const std::vector<std::pair<std::int32_t, std::string>> words = {
      {0x0220, "02 20"}, {-2, "FF FE"}, {70000, "11 70"}, {0, "00 00"}, {-32768, "80 00"}};
  for (const auto& [value, hex] : words) {
    TMemoryStream s;
    WriteWord(s, value);
    EXPECT_EQ(Hex(s.Bytes), hex) << value;
  }
  // Both longs go to one stream, so this also shows that the second is appended after the first.
  TMemoryStream s;
  WriteLong(s, 0x12345678);
  WriteLong(s, -2);
  EXPECT_EQ(Hex(s.Bytes), "12 34 56 78 FF FF FF FE");
}

TEST(BinarySpriteTest, HeaderFieldsAndBlocks) {
  struct TCase {
    const char* Name;
    TSpriteLayout Layout;
    std::vector<std::uint8_t> Pixels, Mask;
    std::string File;
  };
  TSpriteLayout solid;
  solid.Mode = sprconv::cm16;
  solid.FormatWord = 0x0210;
  // Too wide for a header word, so 11 70 is expected; the pixel block still follows PixelSize, 4
  // bytes, not the width.
  solid.Width = 70000;
  solid.Height = 1;
  solid.OriginX = -2;
  solid.OriginY = 3;
  solid.PixelSize = 4;
  solid.MaskSize = 0;
  solid.MaskMode = mmSolid;
  TSpriteLayout bitmask = solid;
  bitmask.Width = 5;
  bitmask.MaskMode = mmBitmask;
  bitmask.PixelSize = 8;
  bitmask.MaskSize = 8;
  // Block pointers count from their own position: the pixel pointer at offset 12 holds $0C, giving
  // 24, the header's end; the mask pointer at 16 holds $10, giving 32, just past 8 pixel bytes.
  // Without a mask it is 0.
  const std::vector<TCase> cases = {
      {"solid, no mask pointer",
       solid,
       {1, 2, 3, 4},
       {},
       "02 10 00 00 11 70 00 01 FF FE 00 03 00 00 00 0C 00 00 00 00 00 00 00 00 01 02 03 04"},
      {"mode 16 bitmask of width 5", bitmask, FromHex("25 92 49 FF 00 00 00 00"),
       FromHex("FF FF FF FF 00 00 00 00"),
       "02 10 00 00 00 05 00 01 FF FE 00 03 00 00 00 0C 00 00 00 10 00 00 00 00 "
       "25 92 49 FF 00 00 00 00 FF FF FF FF 00 00 00 00"},
  };
  for (const TCase& c : cases) {
    TMemoryStream s;
    WriteBinarySprite(s, c.Layout, c.Pixels, c.Mask);
    EXPECT_EQ(Hex(s.Bytes), c.File) << c.Name;
  }
}

}  // namespace
}  // namespace sprconv
