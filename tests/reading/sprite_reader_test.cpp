#include "reading/sprite_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "reading/rle_expand.h"
#include "sprite_file_builder.h"

namespace {

using sctest::BuildSpriteFile;
using sctest::DescribeDifference;
using sctest::FromHex;
using sctest::PutLong;
using sctest::PutWord;
using sctest::RleBlock;
using sctest::TBytes;
using sctest::TSpriteParts;
using sprconv::ReadSprite;
using sprconv::TSpriteFormatError;
using sprconv::TSpriteImage;

// Two reference files: a 2x1 sprite in mode 32 with an alpha mask (white
// opaque, black at alpha 128), and 16 opaque white pixels with both blocks
// packed.
const TBytes kAlphaExample = FromHex(
    "02 20 00 20 00 02 00 01 00 00 00 00 00 00 00 0C 00 00 00 0C 00 00 00 00 FF FF 00 00 FF 80");
const TBytes kPackedExample = FromHex(
    "02 20 00 E0 00 10 00 01 00 00 00 00 00 00 00 0C 00 00 00 14 00 00 00 00 "
    "52 4C 45 32 00 00 00 20 F1 FF FF 00 52 4C 45 31 00 00 00 10 F1 FF");

void ExpectRgba(const TSpriteImage& sprite, const TBytes& expected) {
  EXPECT_EQ(sprite.Rgba, expected) << DescribeDifference(sprite.Rgba, expected);
}

TBytes Repeat(const TBytes& item, std::size_t count) {
  TBytes out;
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), item.begin(), item.end());
  return out;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ReadSprite, ReferenceFileWithAlphaMask) {
  const TSpriteImage sprite = ReadSprite(kAlphaExample);
  EXPECT_EQ(sprite.Header.FormatWord, 0x0220);
  EXPECT_EQ(sprite.Header.Flags, 0x20);
  EXPECT_EQ(sprite.Header.Width, 2);
  EXPECT_EQ(sprite.Header.Height, 1);
  EXPECT_EQ(sprite.Header.PixelPointer, 12u);
  EXPECT_EQ(sprite.Header.MaskPointer, 12u);
  EXPECT_EQ(sprite.Mode, 32);
  EXPECT_EQ(sprite.MaskMode, sprconv::mmAlpha);
  EXPECT_EQ(sprite.PixelBlock.Offset, 24u);
  EXPECT_EQ(sprite.PixelBlock.Length, 4u);
  EXPECT_FALSE(sprite.PixelBlock.Packed);
  EXPECT_EQ(sprite.MaskBlock.Offset, 28u);
  EXPECT_EQ(sprite.MaskBlock.Length, 2u);
  ExpectRgba(sprite, FromHex("FF FF FF FF 00 00 00 80"));
}

TEST(ReadSprite, ReferenceFileWithBothBlocksPacked) {
  const TSpriteImage sprite = ReadSprite(kPackedExample);
  EXPECT_EQ(sprite.Header.Flags, 0xE0);
  EXPECT_EQ(sprite.Header.Width, 16);
  EXPECT_EQ(sprite.MaskMode, sprconv::mmAlpha);
  EXPECT_EQ(sprite.PixelBlock.Offset, 24u);
  EXPECT_EQ(sprite.PixelBlock.Length, 12u);
  EXPECT_TRUE(sprite.PixelBlock.Packed);
  EXPECT_EQ(sprite.PixelBlock.UnpackedLength, 32u);
  EXPECT_EQ(sprite.MaskBlock.Offset, 36u);
  EXPECT_EQ(sprite.MaskBlock.Length, 10u);
  EXPECT_TRUE(sprite.MaskBlock.Packed);
  EXPECT_EQ(sprite.MaskBlock.UnpackedLength, 16u);
  ExpectRgba(sprite, TBytes(16 * 4, 0xFF));
}

struct TDecodeCase {
  const char* Name;
  TSpriteParts Parts;
  TBytes Rgba;
};

std::vector<TDecodeCase> DecodeCases() {
  std::vector<TDecodeCase> cases;
  {
    // Row of 5 items and 3 pad bytes, bitmask of the same shape. The last
    // pixel is transparent and keeps its stored colour, $00.
    TSpriteParts p;
    p.FormatWord = 0x0210;
    p.Width = 5;
    p.Pixels = FromHex("25 92 49 FF 00 00 00 00");
    p.Mask = FromHex("FF FF FF FF 00 00 00 00");
    cases.push_back({"mode 16 bitmask with row pad", p,
                     FromHex("F0 10 10 FF 10 F0 10 FF 30 10 F0 FF F0 F0 F0 FF 10 10 10 00")});
  }
  {
    // Pixel row padded to 8 bytes, alpha mask of 3 bytes: the file has an odd length.
    TSpriteParts p;
    p.Flags = 0x20;
    p.Width = 3;
    p.Pixels = FromHex("FF FF 1F 00 00 00 00 00");
    p.Mask = FromHex("FF 80 00");
    cases.push_back(
        {"mode 32 alpha mask, odd file length", p, FromHex("FF FF FF FF FF 00 00 80 00 00 00 00")});
  }
  {
    TSpriteParts p;
    p.FormatWord = 0x0240;
    p.Width = 2;
    p.Height = 2;
    p.Solid = true;
    p.Pixels = FromHex("56 34 12 00 00 00 FF 00 00 FF 00 00 FF 00 00 00");
    cases.push_back(
        {"mode 64 solid", p, FromHex("12 34 56 FF FF 00 00 FF 00 FF 00 FF 00 00 FF FF")});
  }
  {
    // Both blocks packed with 2-byte items.
    TSpriteParts p;
    p.Flags = 0xC0;
    p.Width = 16;
    p.Pixels = RleBlock(2, 32, "F9 1F 00 F9 00 00");
    p.Mask = RleBlock(2, 32, "F9 FF FF F9 00 00");
    cases.push_back({"mode 32 bitmask, both packed", p,
                     Concat({Repeat(FromHex("FF 00 00 FF"), 8), TBytes(8 * 4, 0)})});
  }
  {
    TSpriteParts p;
    p.FormatWord = 0x0240;
    p.Flags = 0xA0;
    p.Width = 12;
    p.Pixels = Repeat(FromHex("10 20 30 00"), 12);
    p.Mask = RleBlock(1, 12, "F5 40");
    cases.push_back(
        {"mode 64 alpha mask packed, pixels not", p, Repeat(FromHex("30 20 10 40"), 12)});
  }
  {
    // 14 items and 2 pad bytes; the block ends in the $00 that makes it even.
    TSpriteParts p;
    p.FormatWord = 0x0210;
    p.Flags = 0x40;
    p.Width = 14;
    p.Solid = true;
    p.Pixels = RleBlock(1, 16, "F5 92 01 25 49 FF 00 00");
    cases.push_back(
        {"mode 16 solid packed, pad byte", p,
         Concat({Repeat(FromHex("10 F0 10 FF"), 12), FromHex("F0 10 10 FF 30 10 F0 FF")})});
  }
  {
    // Two rows: the pads of the unpacked rows are skipped.
    TSpriteParts p;
    p.Flags = 0x20;
    p.Width = 1;
    p.Height = 2;
    p.Pixels = FromHex("1F 00 AB CD E0 07 00 00");
    p.Mask = FromHex("01 FE");
    cases.push_back({"mode 32 rows with pad", p, FromHex("FF 00 00 01 00 FF 00 FE")});
  }
  return cases;
}

TEST(ReadSprite, DecodesEveryModeAndMaskKind) {
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    const TBytes file = BuildSpriteFile(c.Parts);
    try {
      const TSpriteImage sprite = ReadSprite(file);
      EXPECT_EQ(sprite.Header.Width, c.Parts.Width);
      EXPECT_EQ(sprite.Header.Height, c.Parts.Height);
      ExpectRgba(sprite, c.Rgba);
    } catch (const TSpriteFormatError& e) {
      ADD_FAILURE() << e.what() << "\nfile: " << sctest::Hex(file);
    }
  }
}

TEST(ReadSprite, OriginIsSigned) {
  TBytes file = kAlphaExample;
  PutWord(file, 8, 0xFFFE);
  PutWord(file, 10, 0x8000);
  const TSpriteImage sprite = ReadSprite(file);
  EXPECT_EQ(sprite.Header.OriginX, -2);
  EXPECT_EQ(sprite.Header.OriginY, -32768);
}

TEST(ReadSprite, PixelPointerMayLeaveAGapAfterTheHeader) {
  TBytes file = kAlphaExample;
  file.insert(file.begin() + 24, {0xAA, 0xBB});
  PutLong(file, 12, 14);
  PutLong(file, 16, 14);
  const TSpriteImage sprite = ReadSprite(file);
  EXPECT_EQ(sprite.PixelBlock.Offset, 26u);
  ExpectRgba(sprite, FromHex("FF FF FF FF 00 00 00 80"));
}

struct TBrokenCase {
  std::string Name;
  TBytes File;
  std::string Message;
};

// The file with one change.
TBytes Changed(const TBytes& file, const std::function<void(TBytes&)>& change) {
  TBytes copy = file;
  change(copy);
  return copy;
}

std::vector<TBrokenCase> BrokenCases() {
  const TBytes& a = kAlphaExample;
  const TBytes& p = kPackedExample;
  TSpriteParts bitmask32;
  bitmask32.Width = 1;
  bitmask32.Pixels = FromHex("FF FF 00 00");
  bitmask32.Mask = FromHex("FF 00 00 00");
  TSpriteParts bitmask16;
  bitmask16.FormatWord = 0x0210;
  bitmask16.Width = 1;
  bitmask16.Pixels = FromHex("25 00 00 00");
  bitmask16.Mask = FromHex("0F 00 00 00");
  TSpriteParts solid;
  solid.Flags = 0x80;
  solid.Width = 2;
  solid.Solid = true;
  solid.Pixels = FromHex("FF FF 00 00");
  // 65535 x 8192 in mode 16 claims 2^29 unpacked bytes from a 10-byte block.
  TSpriteParts huge;
  huge.FormatWord = 0x0210;
  huge.Flags = 0x40;
  huge.Width = 65535;
  huge.Height = 8192;
  huge.Solid = true;
  huge.Pixels = RleBlock(1, 0x20000000, "81 00");
  TSpriteParts narrow;
  narrow.Flags = 0x20;
  narrow.Width = 3;
  narrow.Pixels = FromHex("FF FF FF FF FF FF");
  narrow.Mask = FromHex("FF FF FF");

  return {
      {"empty file", {}, "file is 0 bytes long, shorter than the 24-byte sprite header"},
      {"header cut short", TBytes(a.begin(), a.begin() + 23), "file is 23 bytes long"},
      {"format word $0230", Changed(a, [](TBytes& f) { PutWord(f, 0, 0x0230); }),
       "format word $0230 at 0x0 is not $0210, $0220 or $0240"},
      {"format word byte-swapped", Changed(a, [](TBytes& f) { PutWord(f, 0, 0x2002); }),
       "format word $2002 at 0x0"},
      {"unknown flag bit", Changed(a, [](TBytes& f) { PutWord(f, 2, 0x0021); }),
       "sprite flags $0021 at 0x2 have unknown bits $0001"},
      {"flag high byte", Changed(a, [](TBytes& f) { PutWord(f, 2, 0x0120); }),
       "unknown bits $0100"},
      {"width 0", Changed(a, [](TBytes& f) { PutWord(f, 4, 0); }), "width at 0x4 is 0"},
      {"height 0", Changed(a, [](TBytes& f) { PutWord(f, 6, 0); }), "height at 0x6 is 0"},
      {"too many pixels", Changed(a, [](TBytes& f) { PutLong(f, 4, 0xFFFFFFFF); }),
       "sprite of 65535x65535 pixels is larger than the 536870912 pixels"},
      {"third long", Changed(a, [](TBytes& f) { PutLong(f, 20, 0x30); }),
       "third long at 0x14 is 0x30, not 0"},
      {"pixel pointer past the end", Changed(a, [](TBytes& f) { PutLong(f, 12, 0x1234); }),
       "pixel pointer 0x1234 at 0xC points past the end of the file"},
      {"pixel pointer that wraps in 32 bits",
       Changed(a, [](TBytes& f) { PutLong(f, 12, 0xFFFFFFF8); }),
       "pixel pointer 0xFFFFFFF8 at 0xC points past the end of the file (0x100000004"},
      {"pixel pointer into the header", Changed(a, [](TBytes& f) { PutLong(f, 12, 4); }),
       "pixel pointer 0x4 at 0xC points into the header"},
      {"mask pointer past the end", Changed(a, [](TBytes& f) { PutLong(f, 16, 0x1234); }),
       "mask pointer 0x1234 at 0x10 points past the end of the file"},
      {"mask pointer before the pixels", Changed(a, [](TBytes& f) { PutLong(f, 16, 4); }),
       "mask pointer 0x4 at 0x10 points to 0x14, before the pixel block at 0x18"},
      {"alpha flag without a mask", Changed(a, [](TBytes& f) { PutLong(f, 16, 0); }),
       "sprite flags $0020 at 0x2 call for an alpha mask, but the mask pointer at 0x10 is 0"},
      {"packed mask flag without a mask", BuildSpriteFile(solid),
       "call for a packed mask, but the mask pointer at 0x10 is 0"},
      {"pixel block one byte short", Changed(a, [](TBytes& f) { PutLong(f, 16, 11); }),
       "pixel block at 0x18 is 3 bytes long, but a 2x1 sprite in mode 32 needs 4 bytes"},
      {"pixel row without its pad", BuildSpriteFile(narrow),
       "pixel block at 0x18 is 6 bytes long, but a 3x1 sprite in mode 32 needs 8 bytes"},
      {"alpha mask one byte short", TBytes(a.begin(), a.end() - 1),
       "mask block at 0x1C is 1 byte long, but a 2x1 alpha mask needs 2 bytes"},
      {"alpha mask one byte long", Concat({a, {0x00}}),
       "mask block at 0x1C is 3 bytes long, but a 2x1 alpha mask needs 2 bytes"},
      {"packed flag on raw pixels", Changed(a, [](TBytes& f) { PutWord(f, 2, 0x60); }),
       "pixel block at 0x18: RLE block at 0x18 is 4 bytes long, shorter than its 8-byte header"},
      {"raw flags on packed blocks", Changed(p, [](TBytes& f) { PutWord(f, 2, 0x20); }),
       "pixel block at 0x18 is 12 bytes long, but a 16x1 sprite in mode 32 needs 32 bytes"},
      {"RLE signature", Changed(p, [](TBytes& f) { f[26] = 'X'; }),
       "pixel block at 0x18: RLE block at 0x18 has no \"RLE\" signature ($52 $4C $58)"},
      {"pixel item size", Changed(p, [](TBytes& f) { f[27] = '1'; }),
       "pixel block at 0x18 is an RLE block with item size 1, but the items of this block have "
       "size 2"},
      {"alpha mask item size", Changed(p, [](TBytes& f) { f[39] = '2'; }),
       "mask block at 0x24 is an RLE block with item size 2, but the items of this block have "
       "size 1"},
      {"item size digit 3", Changed(p, [](TBytes& f) { f[27] = '3'; }),
       "invalid item size digit $33 at 0x1B"},
      {"huge unpacked length", Changed(p, [](TBytes& f) { PutLong(f, 28, 0xFFFFFFFF); }),
       "pixel block at 0x18 is an RLE block of 4294967295 bytes unpacked, but a 16x1 sprite in "
       "mode 32 needs 32 bytes"},
      {"unpacked length beyond the block", BuildSpriteFile(huge),
       "pixel block at 0x18: RLE unpacked length 536870912 at 0x1C is more than a block of 10 "
       "bytes can hold"},
      {"literal group past the block", Changed(p, [](TBytes& f) { f[32] = 0x0F; }),
       "pixel block at 0x18: RLE group at 0x20 runs past the end of the block"},
      {"control byte $80", Changed(p, [](TBytes& f) { f[32] = 0x80; }),
       "pixel block at 0x18: RLE control byte $80 at 0x20"},
      {"run past the unpacked length", Changed(p, [](TBytes& f) { f[44] = 0xF0; }),
       "mask block at 0x24: RLE group at 0x2C runs past the unpacked length 16"},
      {"groups too short for the length", Changed(p, [](TBytes& f) { f[44] = 0xF2; }),
       "mask block at 0x24: RLE block ends at 0x2E after 15 of its 16 unpacked bytes"},
      {"pad byte not zero", Changed(p, [](TBytes& f) { f[35] = 0x01; }),
       "pixel block at 0x18: 1 byte after the end of its RLE data at 0x23 (not a $00 pad byte"},
      {"pad byte after an even length", Concat({p, {0x00}}),
       "mask block at 0x24: 1 byte after the end of its RLE data at 0x2E"},
      {"bytes after the RLE data", Concat({p, {0x00, 0x00}}),
       "mask block at 0x24: 2 bytes after the end of its RLE data at 0x2E"},
      {"mixed bitmask item", BuildSpriteFile(bitmask32),
       "bitmask item of column 0, row 0 at 0x1C is $FF $00, neither all $00 nor all $FF"},
      {"bitmask byte neither $00 nor $FF", BuildSpriteFile(bitmask16),
       "bitmask item of column 0, row 0 at 0x1C is $0F"},
  };
}

TEST(ReadSprite, RefusesBrokenFilesWithTheirFault) {
  for (const TBrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.Name);
    try {
      ReadSprite(c.File);
      ADD_FAILURE() << "no error for " << sctest::Hex(c.File);
    } catch (const TSpriteFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos)
          << "message: " << e.what() << "\nexpected to contain: " << c.Message;
    }
  }
}

// Valid sprites of every mode, mask kind and packing.
std::vector<std::pair<std::string, TBytes>> ValidSprites() {
  std::vector<std::pair<std::string, TBytes>> sprites = {{"alpha example", kAlphaExample},
                                                         {"packed example", kPackedExample}};
  for (const TDecodeCase& c : DecodeCases()) sprites.emplace_back(c.Name, BuildSpriteFile(c.Parts));
  return sprites;
}

// Whether the file ends in the $00 after an RLE block of odd length.
bool HasPadByteAtTheEnd(const TBytes& file) {
  const TSpriteImage sprite = ReadSprite(file);
  const sprconv::TSpriteBlockInfo& last =
      sprite.MaskMode == sprconv::mmSolid ? sprite.PixelBlock : sprite.MaskBlock;
  if (!last.Packed) return false;
  sprconv::TRLEBlockInfo info;
  sprconv::ExpandRLE(std::span(file).subspan(last.Offset), UINT32_MAX, &info);
  return info.ConsumedLength < last.Length;
}

TEST(ReadSprite, RefusesEveryTruncation) {
  for (const auto& [name, file] : ValidSprites()) {
    const TBytes whole = ReadSprite(file).Rgba;
    for (std::size_t length = 0; length < file.size(); ++length) {
      SCOPED_TRACE(name + " cut to " + std::to_string(length) + " bytes");
      const TBytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      // Only the $00 that evens out a final RLE block can go without loss.
      const bool padOnly = length + 1 == file.size() && HasPadByteAtTheEnd(file);
      try {
        const TSpriteImage sprite = ReadSprite(cut);
        EXPECT_TRUE(padOnly) << "no error";
        EXPECT_EQ(sprite.Rgba, whole);
      } catch (const TSpriteFormatError&) {
        EXPECT_FALSE(padOnly) << "dropping the pad byte should be harmless";
      }
    }
  }
}

// A sprite that decodes must give Width x Height pixels; anything else must
// be a TSpriteFormatError (any other exception escapes and fails the test).
void ExpectRefusedOrWellFormed(const TBytes& file) {
  try {
    const TSpriteImage sprite = ReadSprite(file);
    ASSERT_EQ(sprite.Rgba.size(), std::size_t{sprite.Header.Width} * sprite.Header.Height * 4);
    ASSERT_EQ(sprite.PixelBlock.Offset + sprite.PixelBlock.Length,
              sprite.MaskMode == sprconv::mmSolid ? file.size() : sprite.MaskBlock.Offset);
  } catch (const TSpriteFormatError&) {
  }
}

TEST(ReadSprite, SurvivesEveryBitFlip) {
  for (const auto& [name, file] : ValidSprites()) {
    for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
      SCOPED_TRACE(name + ", bit " + std::to_string(bit));
      TBytes flipped = file;
      flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (1u << (bit % 8)));
      ExpectRefusedOrWellFormed(flipped);
    }
  }
}

TEST(ReadSprite, SurvivesRandomMutations) {
  const auto sprites = ValidSprites();
  std::mt19937 random(20240611);
  const auto below = [&random](std::size_t n) {
    return static_cast<std::size_t>(random() % static_cast<std::uint32_t>(n));
  };
  for (int round = 0; round < 4000; ++round) {
    TBytes file = sprites[below(sprites.size())].second;
    const std::size_t changes = 1 + below(4);
    for (std::size_t i = 0; i < changes && !file.empty(); ++i) {
      const std::size_t at = below(file.size());
      switch (below(6)) {
        case 0:
          file[at] = static_cast<std::uint8_t>(file[at] ^ (1u << below(8)));
          break;
        case 1:
          file[at] = static_cast<std::uint8_t>(random());
          break;
        case 2:
          file.resize(at);
          break;
        case 3:
          file.insert(file.begin() + static_cast<std::ptrdiff_t>(at),
                      static_cast<std::uint8_t>(random()));
          break;
        case 4:
          file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          // A header long or word set to an edge value.
          if (file.size() >= 24) {
            const std::uint32_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
            const std::uint32_t value = edges[below(std::size(edges))];
            const std::size_t field = below(11);
            if (field < 6)
              PutWord(file, field * 2, static_cast<std::uint16_t>(value));
            else
              PutLong(file, 12 + (field - 6) % 3 * 4, value);
          }
          break;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + sctest::Hex(file));
    ExpectRefusedOrWellFormed(file);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
