/*
 * Checks the sprite reader from bytes to RGBA pixels, and its error messages from bytes to text.
 * Tables of cases supply the input: sprites that must decode, chains with unusual layouts, and
 * files with one defect. Most chain tests go through ReadAll, which first lists the chain's
 * members and then decodes each one from the same source. The last three tests reuse the valid
 * tables, cutting, flipping and mutating their bytes, and accept either a well-formed image or one
 * of the reader's two error types.
 */
#include "reading/sprite_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "reading/rle_expand.h"
#include "sprite_files.h"

namespace {

using sctest::BuildSpriteFile;
using sctest::Concat;
using sctest::DescribeDifference;
using sctest::FromHex;
using sctest::kAlphaExample;
using sctest::kAlphaExampleRgba;
using sctest::kPackedExample;
using sctest::kPackedExampleRgba;
using sctest::PutLong;
using sctest::PutWord;
using sctest::Repeat;
using sctest::RleBlock;
using sctest::SpriteHeader;
using sctest::TBytes;
using sctest::TSpriteParts;
using sprconv::ReadSprite;
using sprconv::TSpriteFormatError;
using sprconv::TSpriteImage;

// The streamed description is evaluated only when the comparison fails, so passing cases do not
// pay for the search for the first difference.
void ExpectRgba(const TSpriteImage& sprite, const TBytes& expected) {
  EXPECT_EQ(sprite.Rgba, expected) << DescribeDifference(sprite.Rgba, expected);
}

// Pins down the header fields and block positions of an unpacked sprite, so that a wrong pixel can
// be told apart from a wrongly located block.
TEST(ReadSprite, ReferenceFileWithAlphaMask) {
  const TSpriteImage sprite = ReadSprite(kAlphaExample);
  EXPECT_EQ(sprite.Header.FormatWord, 0x0220);
  EXPECT_EQ(sprite.Header.Version, 0);
  EXPECT_EQ(sprite.Header.Control, 0x20);
  EXPECT_EQ(sprite.Header.Width, 2);
  EXPECT_EQ(sprite.Header.Height, 1);
  // A pointer counts from its own position in the file: 12 stored at byte 12 leads to 24, and the
  // mask pointer's 12 stored at byte 16 leads to 28.
  EXPECT_EQ(sprite.Header.PixelPointer, 12);
  EXPECT_EQ(sprite.Header.MaskPointer, 12);
  EXPECT_EQ(sprite.Header.NextPointer, 0);
  EXPECT_EQ(sprite.Mode, sprconv::cm32);
  EXPECT_EQ(sprite.MaskMode, sprconv::mmAlpha);
  EXPECT_EQ(sprite.PixelBlock.Offset, 24u);
  EXPECT_EQ(sprite.PixelBlock.Length, 4u);
  EXPECT_FALSE(sprite.PixelBlock.Packed);
  EXPECT_EQ(sprite.MaskBlock.Offset, 28u);
  // An alpha mask takes one byte per pixel without row padding, so two pixels need 2 bytes and the
  // file ends at byte 30.
  EXPECT_EQ(sprite.MaskBlock.Length, 2u);
  ExpectRgba(sprite, kAlphaExampleRgba);
}

TEST(ReadSprite, ReferenceFileWithBothBlocksPacked) {
  const TSpriteImage sprite = ReadSprite(kPackedExample);
  // $E0 combines three flags: $20 for an alpha mask, $40 for packed pixels and $80 for a packed
  // mask.
  EXPECT_EQ(sprite.Header.Control, 0xE0);
  EXPECT_EQ(sprite.Header.Width, 16);
  EXPECT_EQ(sprite.MaskMode, sprconv::mmAlpha);
  EXPECT_EQ(sprite.PixelBlock.Offset, 24u);
  // The length counts the 8-byte RLE header and one group, a count byte plus a 2-byte item. The
  // block ends at 35, and the mask starts at the even address 36.
  EXPECT_EQ(sprite.PixelBlock.Length, 11u);  // the $00 after it is not read
  EXPECT_TRUE(sprite.PixelBlock.Packed);
  EXPECT_EQ(sprite.PixelBlock.ItemSize, 2);
  // 16 pixels of 2 bytes each; the mask below unpacks to 16 because it has one byte per pixel.
  EXPECT_EQ(sprite.PixelBlock.UnpackedLength, 32u);
  EXPECT_EQ(sprite.MaskBlock.Offset, 36u);
  // 8 header bytes, a count byte and a single 1-byte item that is repeated for the whole mask.
  EXPECT_EQ(sprite.MaskBlock.Length, 10u);
  EXPECT_TRUE(sprite.MaskBlock.Packed);
  EXPECT_EQ(sprite.MaskBlock.UnpackedLength, 16u);
  ExpectRgba(sprite, kPackedExampleRgba);
}

// One sprite given by its parts and the RGBA bytes it must give, row by row from the top. Parts
// left out keep the builder's defaults, such as mode 32 and a size of 1 x 1.
struct TDecodeCase {
  const char* Name = "";
  TSpriteParts Parts{};
  TBytes Rgba{};
};

// Pixel rows are padded to a multiple of 4 bytes, as are bitmask rows, but alpha mask rows are
// not. In the packed blocks a count byte below $80 introduces that many items plus one, so $01 is
// followed by two literals. A count from $80 up repeats the next item 257 minus count times: $F9
// gives 8 copies and $F5 gives 12. Mode 32 stores the low byte first, so 1F 00 is blue.
std::vector<TDecodeCase> DecodeCases() {
  return {
      // Blue, green, red, white and a transparent pixel: 5 items and 3 pad
      // bytes, a bitmask of the same shape. The transparent pixel keeps its
      // stored colour, $00.
      {.Name = "mode 16 bitmask with row pad",
       .Parts = {.FormatWord = 0x0210,
                 .Width = 5,
                 .Pixels = FromHex("25 92 49 FF 00 00 00 00"),
                 .Mask = FromHex("FF FF FF FF 00 00 00 00")},
       .Rgba = FromHex("21 00 FF FF 00 FB 00 FF FF 00 21 FF FF FB FF FF 00 00 00 00")},
      // Pixel row padded to 8 bytes, alpha mask of 3 bytes: the file has an
      // odd length.
      {.Name = "mode 32 alpha mask, odd file length",
       .Parts = {.Control = 0x20,
                 .Width = 3,
                 .Pixels = FromHex("FF FF 1F 00 00 00 00 00"),
                 .Mask = FromHex("FF 80 00")},
       .Rgba = FromHex("FF FF FF FF 00 00 FF 80 00 00 00 00")},
      {.Name = "mode 64 solid",
       .Parts = {.FormatWord = 0x0240,
                 .Width = 2,
                 .Height = 2,
                 .Pixels = FromHex("12 34 56 00 FF 00 00 00 00 FF 00 00 00 00 FF 00"),
                 .Solid = true},
       .Rgba = FromHex("12 34 56 FF FF 00 00 FF 00 FF 00 FF 00 00 FF FF")},
      // Both blocks packed with 2-byte items: 8 blue pixels, 8 transparent.
      {.Name = "mode 32 bitmask, both packed",
       .Parts = {.Control = 0xC0,
                 .Width = 16,
                 .Pixels = RleBlock(2, 32, "F9 1F 00 F9 00 00"),
                 .Mask = RleBlock(2, 32, "F9 FF FF F9 00 00")},
       .Rgba = Concat({Repeat(FromHex("00 00 FF FF"), 8), TBytes(8 * 4, 0)})},
      {.Name = "mode 64 alpha mask packed, pixels not",
       .Parts = {.FormatWord = 0x0240,
                 .Control = 0xA0,
                 .Width = 12,
                 .Pixels = Repeat(FromHex("10 20 30 00"), 12),
                 .Mask = RleBlock(1, 12, "F5 40")},
       .Rgba = Repeat(FromHex("10 20 30 40"), 12)},
      // 14 items and 2 pad bytes; the block ends in the $00 that makes it even.
      {.Name = "mode 16 solid packed, pad byte",
       .Parts = {.FormatWord = 0x0210,
                 .Control = 0x40,
                 .Width = 14,
                 .Pixels = RleBlock(1, 16, "F5 92 01 25 49 FF 00 00"),
                 .Solid = true},
       .Rgba = Concat({Repeat(FromHex("00 FB 00 FF"), 12), FromHex("21 00 FF FF FF 00 21 FF")})},
      // Two rows: the pads of the unpacked rows are skipped.
      {.Name = "mode 32 rows with pad",
       .Parts = {.Control = 0x20,
                 .Width = 1,
                 .Height = 2,
                 .Pixels = FromHex("1F 00 AB CD E0 07 00 00"),
                 .Mask = FromHex("01 FE")},
       .Rgba = FromHex("00 00 FF 01 00 FF 00 FE")},
  };
}

// Takes each case through the single-sprite entry point, ReadSprite, while the chain tests further
// down use the two-step one.
TEST(ReadSprite, DecodesEveryModeAndMaskKind) {
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Name);
    const TBytes file = BuildSpriteFile(c.Parts);
    // Catching the format error inside the loop turns it into a failure that shows the file in
    // hex, and lets the remaining cases run.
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

// Holds a complete file instead of parts, because some cases need layouts that BuildSpriteFile
// cannot make, such as a mask in front of the pixels or hand-placed optional fields.
struct TSystemCase {
  const char* Name;
  TBytes File;
  std::vector<TBytes> Rgba;  // one per sprite of the chain
};

// Sprites that SMSQ/E draws although the converter never writes them so.
std::vector<TSystemCase> SystemCases() {
  // The long at byte 28 is the unpacked length of the pixel block, which starts at 24. The sprite
  // needs 32 bytes, so the reader must take those and accept the excess length.
  TBytes huge = kPackedExample;
  PutLong(huge, 28, 0xFFFFFFFF);
  // ShowsWhatTheHeaderSays picks cases 2 and 7 by index, so new cases belong at the end. RLE items
  // need not match the pixel size: $03 with 1-byte items yields the four bytes of two mode 32
  // pixels, and $00 with 4-byte items yields a whole mask row. In QL mode 4 a green byte precedes
  // a red byte and each bit pair makes a pixel: $30 and $50 give 00, 01, 10, 11, which is black,
  // red, green, white.
  return {
      {"count byte $80: 129 copies",
       BuildSpriteFile({.FormatWord = 0x0210,
                        .Control = 0x40,
                        .Width = 129,
                        .Pixels = RleBlock(1, 132, "80 49 02 00 00 00"),
                        .Solid = true}),
       {Repeat(FromHex("FF 00 21 FF"), 129)}},
      {"RLE items of another size than the pixels'",
       BuildSpriteFile({.Control = 0xC0,
                        .Width = 2,
                        .Pixels = RleBlock(1, 4, "03 00 F8 E0 07"),
                        .Mask = RleBlock(4, 4, "00 FF FF 00 00")}),
       {FromHex("FF 00 00 FF 00 FF 00 00")}},
      {"version byte, cache version and both optional fields",
       Concat({SpriteHeader({.Control = 0x052F, .Width = 2, .PixelPointer = 20, .MaskPointer = 20}),
               FromHex("11 22 33 44 55 66 77 88 FF FF 00 00 FF 80")}),
       {FromHex("FF FF FF FF 00 00 00 80")}},
      {"mask before the pixels, a gap, trailing bytes",
       Concat({SpriteHeader({.Control = 0x20, .Width = 2, .PixelPointer = 16, .MaskPointer = 8}),
               FromHex("FF 80 AA BB 00 F8 1F 00 CC DD EE")}),
       {FromHex("FF 00 00 FF 00 00 FF 80")}},
      {"an unpacked length longer than the sprite needs", huge, {TBytes(16 * 4, 0xFF)}},
      {"alpha flag without a mask: solid",
       BuildSpriteFile({.FormatWord = 0x0240,
                        .Control = 0x20,
                        .Pixels = FromHex("00 00 FF 00"),
                        .Solid = true}),
       {FromHex("00 00 FF FF")}},
      {"a bitmask item with some bits set is opaque, one without any transparent",
       BuildSpriteFile(
           {.Width = 2, .Pixels = FromHex("00 F8 E0 07"), .Mask = FromHex("0F 00 00 00")}),
       {FromHex("FF 00 00 FF 00 FF 00 00")}},
      {"a chain of a mode 64 and a mode 16 sprite",
       Concat({BuildSpriteFile({.FormatWord = 0x0240,
                                .NextPointer = 8,
                                .Pixels = FromHex("FF 00 00 00"),
                                .Solid = true}),
               BuildSpriteFile({.FormatWord = 0x0210,
                                .Control = 0x0100,
                                .Pixels = FromHex("92 00 00 00"),
                                .Mask = FromHex("FF 00 00 00")})}),
       {FromHex("FF 00 00 FF"), FromHex("00 FB 00 FF")}},
      {"QL mode 4: black, red, green, white over white, green, red, black",
       FromHex("01 00 00 00 00 04 00 02 00 00 00 00 00 00 00 0C 00 00 00 10 00 00 00 00 "
               "30 50 00 00 C0 A0 00 00 F0 F0 00 00 F0 F0 00 00"),
       {FromHex("00 00 00 FF FF 00 00 FF 00 FF 00 FF FF FF FF FF "
                "FF FF FF FF 00 FF 00 FF FF 00 00 FF 00 00 00 FF")}},
      {"QL mode 8: pixels two units wide, flash bits set, the last one not in the mask",
       BuildSpriteFile({.FormatWord = 0x0101,
                        .Width = 16,
                        .Pixels = FromHex("55 1B AA 1B"),
                        .Mask = FromHex("FF FF FC FC")}),
       {FromHex("00 00 00 FF 00 00 00 FF 00 00 FF FF 00 00 FF FF FF 00 00 FF FF 00 00 FF "
                "FF 00 FF FF FF 00 FF FF 00 FF 00 FF 00 FF 00 FF 00 FF FF FF 00 FF FF FF "
                "FF FF 00 FF FF FF 00 FF FF FF FF 00 FF FF FF 00")}},
      {"a QL sprite's control byte is not read",
       BuildSpriteFile({.FormatWord = 0x0100,
                        .Control = 0xFF,
                        .Width = 2,
                        .Pixels = FromHex("40 80 00 00"),
                        .Solid = true}),
       {FromHex("FF 00 00 FF 00 FF 00 FF")}},
      {"a high-colour sprite with its QL mode 4 version",
       Concat({BuildSpriteFile({.NextPointer = 8, .Pixels = FromHex("00 F8 00 00"), .Solid = true}),
               BuildSpriteFile(
                   {.FormatWord = 0x0100, .Pixels = FromHex("00 80 00 00"), .Solid = true})}),
       {FromHex("FF 00 00 FF"), FromHex("FF 00 00 FF")}},
  };
}

// Reads through the chain functions even for single sprites, which come back as a chain of length
// one.
TEST(ReadSprite, ReadsEverySpriteTheSystemDraws) {
  for (const TSystemCase& c : SystemCases()) {
    SCOPED_TRACE(c.Name);
    const sprconv::TMemorySource source(c.File);
    try {
      const std::vector<sprconv::TSpriteMember> chain = sprconv::ReadSpriteChain(source);
      // Guards the indexing of c.Rgba below. Being an ASSERT it ends the whole test on a mismatch,
      // so later cases do not run then.
      ASSERT_EQ(chain.size(), c.Rgba.size());
      for (std::size_t i = 0; i < chain.size(); ++i)
        ExpectRgba(sprconv::ReadSpriteImage(source, chain[i]), c.Rgba[i]);
    } catch (const TSpriteFormatError& e) {
      ADD_FAILURE() << e.what() << "\nfile: " << sctest::Hex(c.File);
    }
  }
}

// The decoding tests compare pixels; this one looks at header fields and member data that do not
// show up in the pixels.
TEST(ReadSprite, ShowsWhatTheHeaderSays) {
  const TSpriteImage optional = ReadSprite(SystemCases()[2].File);
  // The word $052F at byte 2 splits into version 5 in the high byte and control $2F in the low
  // byte.
  EXPECT_EQ(optional.Header.Version, 5);
  EXPECT_EQ(optional.Header.Control, 0x2F);
  // The two optional longs follow the 24-byte header at bytes 24 and 28, in this order. They push
  // the pixels to 32, which the pixel pointer reaches as 12 + 20.
  EXPECT_EQ(optional.Header.Options, 0x11223344u);
  EXPECT_EQ(optional.Header.SpriteBlock, 0x55667788u);
  EXPECT_EQ(optional.PixelBlock.Offset, 32u);

  // Copied into a local because the case list is a temporary that is gone after this statement,
  // while the source is still read below.
  const TBytes chain = SystemCases()[7].File;
  const sprconv::TMemorySource source(chain);
  const std::vector<sprconv::TSpriteMember> members = sprconv::ReadSpriteChain(source);
  ASSERT_EQ(members.size(), 2u);
  // The first sprite takes 24 header bytes and 4 pixel bytes. Its next pointer, 8 at byte 20, also
  // leads to 28.
  EXPECT_EQ(members[1].Offset, 28u);
  // Index counts from 0, whereas the error messages number the sprites of a chain from 1.
  EXPECT_EQ(members[1].Index, 1u);
  EXPECT_EQ(members[1].Header.Version, 1);
  // A mask pointer without the alpha flag $20 means a bitmask.
  EXPECT_EQ(members[1].MaskMode, sprconv::mmBitmask);
}

// The values are a small negative number and the lowest 16-bit one: $FFFE is -2 and $8000 is
// -32768 in two's complement. Read as unsigned they would come out as 65534 and 32768.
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
  // Both blocks move by two bytes, so both pointers have to grow from 12 to 14: 12 + 14 = 26 for
  // the pixels and 16 + 14 = 30 for the mask.
  file.insert(file.begin() + 24, {0xAA, 0xBB});
  PutLong(file, 12, 14);
  PutLong(file, 16, 14);
  const TSpriteImage sprite = ReadSprite(file);
  EXPECT_EQ(sprite.PixelBlock.Offset, 26u);
  ExpectRgba(sprite, kAlphaExampleRgba);
}

// Message is a part of the expected error text, not all of it, so a case can leave out the words
// around the detail it tests.
struct TBrokenCase {
  std::string Name;
  TBytes File;
  std::string Message;
};

// The file with one change.
TBytes Changed(const TBytes& file, const std::function<void(TBytes&)>& change) {
  // Works on a copy, since the example files are shared by many cases and must keep their bytes.
  TBytes copy = file;
  change(copy);
  return copy;
}

// Offsets used below: a has pixels at 24 and its mask at 28, 30 bytes in all. In p, the pixel
// block starts at 24 with its count byte at 32, the mask block at 36 with its count byte at 44,
// and the file ends at 46.
std::vector<TBrokenCase> BrokenCases() {
  const TBytes& a = kAlphaExample;
  const TBytes& p = kPackedExample;
  // Two mode 32 pixels need 4 bytes and only 2 are stored. The size of huge is chosen too: 16384 x
  // 8192 is exactly the default limit of 134217728 pixels, so the limit lets it pass and the check
  // of the RLE block is reached.
  const TBytes short32 = BuildSpriteFile({.Width = 2, .Pixels = FromHex("FF FF"), .Solid = true});
  // 16384 x 8192 in mode 16 needs 2^27 bytes from a 10-byte block.
  const TBytes huge = BuildSpriteFile({.FormatWord = 0x0210,
                                       .Control = 0x40,
                                       .Width = 16384,
                                       .Height = 8192,
                                       .Pixels = RleBlock(1, 0x08000000, "81 00"),
                                       .Solid = true});
  // A chain whose second sprite is broken.
  const TBytes chain = Concat(
      {BuildSpriteFile({.FormatWord = 0x0240,
                        .NextPointer = 8,
                        .Pixels = FromHex("FF 00 00 00"),
                        .Solid = true}),
       BuildSpriteFile(
           {.FormatWord = 0x0240, .Width = 0, .Pixels = FromHex("FF 00 00 00"), .Solid = true})});

  // Messages give the pointer as stored and the address it leads to. $1234 at $C leads to $1240;
  // $FFFFFF00 is -256, so from 12 it leads to -244. The looping chain stores -20 at byte 20 and
  // returns to 0. For the shared blocks the sum starts at the later header: sprite 3 begins at 60,
  // its pixel pointer sits at 72, and $FFFFFFB3 is -77, which gives -5. Setting p's mask count to
  // $F0 or $F2 makes 17 or 15 copies where 16 are needed.
  return {
      {"empty file", {}, "file is 0 bytes long, shorter than the 24-byte sprite header"},
      {"header cut short", TBytes(a.begin(), a.begin() + 23), "file is 23 bytes long"},
      {"GD2 mode 48", Changed(a, [](TBytes& f) { PutWord(f, 0, 0x0230); }),
       "GD2 mode 48 sprite: not supported"},
      {"QL form, other mode", Changed(a, [](TBytes& f) { PutWord(f, 0, 0x0105); }),
       "QL sprite of mode byte $05: not supported"},
      {"system sprite", FromHex("00 05"), "system sprite $05: not supported"},
      {"format word byte-swapped", Changed(a, [](TBytes& f) { PutWord(f, 0, 0x2002); }),
       "format word $2002 at 0x0: form byte $20 is no sprite form"},
      {"unknown control bit", Changed(a, [](TBytes& f) { PutWord(f, 2, 0x0030); }),
       "control byte $30 at 0x3 has unknown bits $10"},
      {"optional fields past the end",
       Changed(a,
               [](TBytes& f) {
                 // 29 bytes hold the fixed header and the first optional long but not the whole
                 // second one. The bits $0C announce 8 extra bytes, so the length check has to use
                 // 32, not 24.
                 f.resize(29);
                 PutWord(f, 2, 0x002C);
               }),
       "control byte $2C at 0x3 announces a 32-byte header"},
      {"width 0", Changed(a, [](TBytes& f) { PutWord(f, 4, 0); }), "width at 0x4 is 0"},
      {"height 0", Changed(a, [](TBytes& f) { PutWord(f, 6, 0); }), "height at 0x6 is 0"},
      {"pixel pointer past the end", Changed(a, [](TBytes& f) { PutLong(f, 12, 0x1234); }),
       "pixel pointer 0x1234 at 0xC points past the end of the file (0x1240, file length 0x1E)"},
      {"pixel pointer before the start", Changed(a, [](TBytes& f) { PutLong(f, 12, 0xFFFFFF00); }),
       "pixel pointer 0xFFFFFF00 at 0xC points before the start of the file (-244)"},
      {"mask pointer past the end", Changed(a, [](TBytes& f) { PutLong(f, 16, 0x1234); }),
       "mask pointer 0x1234 at 0x10 points past the end of the file"},
      {"pixel block past the end", short32,
       "pixel block at 0x18 runs past the end of the file: a 2x1 sprite in mode 32 needs 4 "
       "bytes, the file has 2 bytes from there"},
      {"alpha mask one byte short", TBytes(a.begin(), a.end() - 1),
       "mask block at 0x1C runs past the end of the file: a 2x1 alpha mask needs 2 bytes, the "
       "file has 1 byte from there"},
      {"packed flag on raw pixels", Changed(a, [](TBytes& f) { PutWord(f, 2, 0x60); }),
       "pixel block at 0x18: RLE block at 0x18 runs past the end of the file: 6 bytes left, "
       "shorter than its 8-byte header"},
      {"raw flags on packed blocks", Changed(p, [](TBytes& f) { PutWord(f, 2, 0x20); }),
       "pixel block at 0x18 runs past the end of the file: a 16x1 sprite in mode 32 needs 32 "
       "bytes, the file has 22 bytes from there"},
      {"RLE signature", Changed(p, [](TBytes& f) { f[26] = 'X'; }),
       "pixel block at 0x18: RLE block at 0x18 has no \"RLE\" signature ($52 $4C $58)"},
      {"item size digit 3", Changed(p, [](TBytes& f) { f[27] = '3'; }),
       "invalid item size digit $33 at 0x1B"},
      {"unpacked length shorter than the sprite", Changed(p, [](TBytes& f) { PutLong(f, 28, 16); }),
       "pixel block at 0x18 is an RLE block of 16 bytes unpacked, but a 16x1 sprite in mode 32 "
       "needs 32 bytes"},
      {"more than the rest of the file can stand for", huge,
       "pixel block at 0x18: a 16384x8192 sprite in mode 16 needs 134217728 bytes, more than the "
       "RLE groups in the 2 bytes from there to the end of the file can stand for"},
      {"literal group past the end of the file", Changed(p, [](TBytes& f) { f[32] = 0x0F; }),
       "pixel block at 0x18: RLE group at 0x20 runs past the end of the file"},
      {"129 copies past the unpacked length", Changed(p, [](TBytes& f) { f[32] = 0x80; }),
       "pixel block at 0x18: RLE group at 0x20 runs past the unpacked length 32"},
      {"run past the unpacked length", Changed(p, [](TBytes& f) { f[44] = 0xF0; }),
       "mask block at 0x24: RLE group at 0x2C runs past the unpacked length 16"},
      {"groups too short for the sprite", Changed(p, [](TBytes& f) { f[44] = 0xF2; }),
       "mask block at 0x24: RLE block ends at 0x2E (the end of the file) after 15 of its 16 "
       "unpacked bytes"},
      {"chain that loops", Changed(a, [](TBytes& f) { PutLong(f, 20, 0xFFFFFFEC); }),
       "next-sprite pointer 0xFFFFFFEC at 0x14 leads back to the sprite at 0x0: the chain loops"},
      {"chain that leaves the file", Changed(a, [](TBytes& f) { PutLong(f, 20, 0x1000); }),
       "next-sprite pointer 0x1000 at 0x14 points past the end of the file"},
      {"broken second sprite", chain, "sprite 2 of the chain (header at 0x1C): width at 0x20 is 0"},
      // Pointers back into the file are blocks shared with an earlier
      // sprite; back past its start they are refused as ever.
      {"shared pixels before the start",
       Changed(sctest::kSharedChainExample, [](TBytes& f) { PutLong(f, 60 + 12, 0xFFFFFFB3); }),
       "sprite 3 of the chain (header at 0x3C): pixel pointer 0xFFFFFFB3 at 0x48 points before "
       "the start of the file (-5)"},
      {"shared mask before the start",
       Changed(sctest::kSharedChainExample, [](TBytes& f) { PutLong(f, 84 + 16, 0xFFFFFF9B); }),
       "sprite 4 of the chain (header at 0x54): mask pointer 0xFFFFFF9B at 0x64 points before "
       "the start of the file (-1)"},
      {"shared pixels that run past the end",
       Changed(sctest::kSharedChainExample, [](TBytes& f) { PutLong(f, 108 + 12, 12); }),
       "sprite 5 of the chain (header at 0x6C): pixel block at 0x84 runs past the end of the "
       "file: a 2x1 sprite in mode 32 needs 4 bytes, the file has 2 bytes from there"},
  };
}

// Every sprite of the chain, decoded.
std::vector<TSpriteImage> ReadAll(const TBytes& file,
                                  const sprconv::TSpriteReadLimits& limits = {}) {
  // The source must live until the last image is decoded, as members are read from it one by one.
  const sprconv::TMemorySource source(file);
  std::vector<TSpriteImage> images;
  // The whole chain is walked before the first image is decoded, so an error in a later header is
  // raised before any pixels are read. Errors from either step reach the caller, and the limits go
  // to both.
  for (const sprconv::TSpriteMember& m : sprconv::ReadSpriteChain(source, limits))
    images.push_back(sprconv::ReadSpriteImage(source, m, limits));
  return images;
}

// The sprites of a chain may point back at the blocks of earlier ones (the
// worked example of shared blocks): each reads as the same sprite stored
// whole, from the earlier sprite's block.
TEST(ReadSprite, ChainMembersMayShareBlocks) {
  // The same five sprites in two forms: one with pointers back to earlier blocks, one with each
  // sprite stored whole. Equal pixels show that sharing changes the layout but not the picture.
  const std::vector<TSpriteImage> shared = ReadAll(sctest::kSharedChainExample);
  const std::vector<TSpriteImage> whole = ReadAll(sctest::kSharedChainWhole);
  // The loop indexes whole and the two offset arrays with the same i, so the counts have to be
  // settled first.
  ASSERT_EQ(shared.size(), 5u);
  ASSERT_EQ(whole.size(), 5u);
  // Sprite 3 takes both blocks of sprite 1, sprite 4 combines the pixels of sprite 1 with the mask
  // of sprite 2, and sprite 5 uses the pixels of sprite 2 with a mask of its own at 132.
  const std::uint64_t pixels[] = {24, 54, 24, 24, 54}, masks[] = {28, 58, 28, 58, 132};
  for (std::size_t i = 0; i < shared.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shared[i].PixelBlock.Offset, pixels[i]);
    EXPECT_EQ(shared[i].MaskBlock.Offset, masks[i]);
    EXPECT_EQ(shared[i].Header.Version, whole[i].Header.Version);
    ExpectRgba(shared[i], whole[i].Rgba);
  }
  // Compares with literal bytes, because two readings that were wrong in the same way would still
  // agree with each other.
  ExpectRgba(shared[4], FromHex("00 00 FF 00 00 00 FF FF"));
}

TEST(ReadSprite, RefusesBrokenFilesWithTheirFault) {
  for (const TBrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.Name);
    try {
      // The images are dropped; the next line is reached only if neither the chain walk nor the
      // decoding threw.
      ReadAll(c.File);
      ADD_FAILURE() << "no error for " << sctest::Hex(c.File);
    } catch (const TSpriteFormatError& e) {
      // Looks for the text anywhere in the message, since sprites later in a chain get a prefix
      // such as "sprite 2 of the chain".
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos)
          << "message: " << e.what() << "\nexpected to contain: " << c.Message;
    }
  }
}

TEST(ReadSprite, RefusesSpritesAboveThePixelLimitBeforeReadingThem) {
  TBytes file = kAlphaExample;
  // One long covers the width word at 4 and the height word at 6. The 30-byte file cannot hold
  // such a sprite, so getting the limit error instead of a format error shows that the limit is
  // checked before the blocks.
  PutLong(file, 4, 0xFFFFFFFF);
  try {
    ReadAll(file);
    ADD_FAILURE() << "no error";
  } catch (const sprconv::TSpriteLimitError& e) {
    EXPECT_EQ(std::string(e.what()),
              "sprite of 65535x65535 pixels is larger than the limit of 134217728 pixels");
    EXPECT_EQ(e.Limit(), sprconv::kDefaultMaxPixels);
  }
  // The limit is the caller's: two pixels are too many for a limit of one.
  EXPECT_THROW(ReadAll(kAlphaExample, {1}), sprconv::TSpriteLimitError);
  // The limit is inclusive: a sprite of two pixels fits a limit of two.
  EXPECT_NO_THROW(ReadAll(kAlphaExample, {2}));

  // Three 2 x 2 sprites in a chain, all drawn from one pixel block: a small
  // file can stand for many large sprites, so the limit holds for the
  // chain's pixels together.
  TBytes chain;
  // Each header is 24 bytes, so the shared pixels start at 72. The pointer at 24 * i + 12 must
  // hold the distance to that place: 60, 36 and 12. A next pointer of 4 at byte 20 leads to the
  // header right behind, and 0 ends the chain.
  for (std::uint32_t i = 0; i < 3; ++i)
    chain = Concat({chain, sctest::SpriteHeader({.Width = 2,
                                                 .Height = 2,
                                                 .PixelPointer = 3 * 24 - (24 * i + 12),
                                                 .MaskPointer = 0,
                                                 .NextPointer = i < 2 ? 4u : 0u})});
  // One block for three sprites: two rows of two 2-byte pixels, which is 8 bytes and needs no
  // padding.
  chain = Concat({chain, TBytes(8, 0xFF)});
  // 3 x 4 pixels meet the limit of 12 exactly. With 11 the first two sprites use 8, and the third
  // is refused for the total although its own 4 pixels would fit.
  EXPECT_EQ(ReadAll(chain, {12}).size(), 3u);
  try {
    ReadAll(chain, {11});
    ADD_FAILURE() << "no error";
  } catch (const sprconv::TSpriteLimitError& e) {
    EXPECT_EQ(std::string(e.what()),
              "sprite 3 of the chain (header at 0x30): the sprites of the chain up to this one "
              "have 12 pixels together, more than the limit of 11 pixels");
  }
}

// Valid sprites of every mode, mask kind and packing.
std::vector<std::pair<std::string, TBytes>> ValidSprites() {
  // The names end up in the failure traces, so each entry carries one along with its file.
  std::vector<std::pair<std::string, TBytes>> sprites = {{"alpha example", kAlphaExample},
                                                         {"packed example", kPackedExample}};
  for (const TDecodeCase& c : DecodeCases()) sprites.emplace_back(c.Name, BuildSpriteFile(c.Parts));
  return sprites;
}

// The bytes a sprite file needs: its headers and the blocks they lead to.
std::uint64_t NeededLength(const TBytes& file) {
  // Takes the furthest end instead of adding up lengths, because blocks may be shared, lie in
  // front of others or have gaps between them.
  std::uint64_t needed = 0;
  for (const TSpriteImage& sprite : ReadAll(file)) {
    // 24 is the fixed header. Block lengths count the bytes actually read, so a pad byte behind an
    // RLE block does not raise the result.
    needed = std::max<std::uint64_t>(needed, sprite.Offset + 24);
    for (const sprconv::TSpriteBlockInfo* b : {&sprite.PixelBlock, &sprite.MaskBlock})
      needed = std::max(needed, b->Offset + b->Length);
  }
  return needed;
}

// Ties the success of a read to one exact length, from both sides: a shorter cut must throw, and
// one at or above it must give the same pixels as the full file.
TEST(ReadSprite, RefusesEveryTruncationOfWhatItNeeds) {
  auto sprites = ValidSprites();
  for (const TSystemCase& c : SystemCases()) sprites.emplace_back(c.Name, c.File);
  for (const auto& [name, file] : sprites) {
    std::vector<TBytes> whole;
    for (const TSpriteImage& image : ReadAll(file)) whole.push_back(image.Rgba);
    const std::uint64_t needed = NeededLength(file);
    // The full length is left out, as it was read above. An example is the packed mode 16 sprite:
    // its block is 15 bytes plus a pad byte, so the file has 40 bytes, the cut to 39 must still
    // decode and the cut to 38 must not.
    for (std::size_t length = 0; length < file.size(); ++length) {
      SCOPED_TRACE(name + " cut to " + std::to_string(length) + " bytes");
      const TBytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      // What follows the last block (a pad byte, trailing bytes) can go.
      try {
        std::vector<TBytes> read;
        for (const TSpriteImage& image : ReadAll(cut)) read.push_back(image.Rgba);
        // Reached only if nothing was thrown. The catch below makes the opposite check, so a cut
        // on the wrong side of the boundary fails either way.
        EXPECT_GE(length, needed) << "no error";
        EXPECT_EQ(read, whole);
      } catch (const TSpriteFormatError&) {
        EXPECT_LT(length, needed) << "the bytes after the last block should not matter";
      }
    }
  }
}

// A sprite that decodes must give Width x Height pixels from blocks inside
// the file; anything else must be a TSpriteFormatError or TSpriteLimitError
// (any other exception escapes and fails the test).
void ExpectRefusedOrWellFormed(const TBytes& file) {
  // The ASSERTs return from this helper but not from the test that called it; a caller that wants
  // to stop has to ask HasFatalFailure.
  try {
    for (const TSpriteImage& sprite : ReadAll(file)) {
      // Starting with std::size_t keeps the product out of int arithmetic, where 65535 x 65535
      // would overflow.
      ASSERT_EQ(sprite.Rgba.size(), std::size_t{sprite.Header.Width} * sprite.Header.Height * 4);
      for (const sprconv::TSpriteBlockInfo* b : {&sprite.PixelBlock, &sprite.MaskBlock})
        ASSERT_LE(b->Offset + b->Length, file.size());
    }
  } catch (const TSpriteFormatError&) {
  } catch (const sprconv::TSpriteLimitError&) {
  }
}

// Exhaustive for single-bit damage: each bit of each valid file is flipped once, starting from a
// fresh copy.
TEST(ReadSprite, SurvivesEveryBitFlip) {
  for (const auto& [name, file] : ValidSprites()) {
    for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
      SCOPED_TRACE(name + ", bit " + std::to_string(bit));
      TBytes flipped = file;
      // Bit 13, for example, is bit 5 of byte 1, counting from the lowest. The XOR is done in
      // unsigned int, hence the cast back to a byte.
      flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (1u << (bit % 8)));
      ExpectRefusedOrWellFormed(flipped);
    }
  }
}

TEST(ReadSprite, SurvivesRandomMutations) {
  const auto sprites = ValidSprites();
  // With a fixed seed the rounds are the same in each run, so a failure can be repeated by its
  // round number.
  std::mt19937 random(20240611);
  // Gives 0 to n - 1 and needs n above 0, since the remainder by 0 is undefined. A plain remainder
  // also yields the same numbers with different standard libraries, which the standard
  // distributions do not promise.
  const auto below = [&random](std::size_t n) {
    return static_cast<std::size_t>(random() % static_cast<std::uint32_t>(n));
  };
  for (int round = 0; round < 4000; ++round) {
    TBytes file = sprites[below(sprites.size())].second;
    const std::size_t changes = 1 + below(4);
    // Cutting and erasing can empty the file, and below(0) must not be called, so the emptiness
    // test comes before each change.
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
          // Keeps the first at bytes, from none up to one less than before.
          file.resize(at);
          break;
        case 3:
          // Shifts the later bytes by one, so pointers to blocks behind this place now lead one
          // byte too early.
          file.insert(file.begin() + static_cast<std::ptrdiff_t>(at),
                      static_cast<std::uint8_t>(random()));
          break;
        case 4:
          file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        // Hits header fields directly, which random byte changes seldom set to the edges of their
        // ranges. Shorter files are left alone because PutLong writes up to byte 23 without
        // checking the size.
        default:
          // A header long or word set to an edge value.
          if (file.size() >= 24) {
            const std::uint32_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
            const std::uint32_t value = edges[below(std::size(edges))];
            // Fields 0 to 5 are the words at 0 to 10. Fields 6 to 10 map to the longs at 12, 16,
            // 20, 12 and 16, so the pixel and mask pointers come up twice as often as the next
            // pointer. A word takes the low half of the value: $7FFFFFFF is stored as $FFFF.
            const std::size_t field = below(11);
            if (field < 6)
              PutWord(file, field * 2, static_cast<std::uint16_t>(value));
            else
              PutLong(file, 12 + (field - 6) % 3 * 4, value);
          }
          break;
      }
    }
    // The trace carries the mutated file in hex, so a failing input can be turned into a case of
    // its own without replaying the rounds.
    SCOPED_TRACE("round " + std::to_string(round) + ": " + sctest::Hex(file));
    ExpectRefusedOrWellFormed(file);
    // Stops at the first fatal failure; otherwise the loop would go on, as the failing ASSERT has
    // left just the helper.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
