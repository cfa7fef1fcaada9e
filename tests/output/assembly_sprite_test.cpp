// The assembler source writer: whole files compared byte for byte.
#include "output/assembly_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "sprite_files.h"
#include "text/hex.h"

namespace {

using sprconv::TSpriteLayout;

// A layout as the conversion leaves an unpacked sprite: sizes, pads and
// strides worked out from mode, size and mask kind.
TSpriteLayout MakeLayout(std::int32_t mode, std::int32_t width, std::int32_t height,
                         sprconv::TMaskMode maskMode) {
  TSpriteLayout layout;
  layout.Mode = *sprconv::HighColourModeOf(mode);
  layout.FormatWord = 0x0200 + mode;
  layout.Width = width;
  layout.Height = height;
  layout.BytesPerPixel = mode / 16 == 4 ? 4 : mode / 16;
  layout.PixelPad = (4 - width * layout.BytesPerPixel % 4) % 4;
  layout.PixelStride = width * layout.BytesPerPixel + layout.PixelPad;
  layout.PixelSize = height * layout.PixelStride;
  layout.MaskMode = maskMode;
  if (maskMode == sprconv::mmBitmask) {
    layout.MaskPad = layout.PixelPad;
    layout.MaskStride = layout.PixelStride;
    layout.MaskSize = layout.PixelSize;
  } else {
    layout.MaskStride = width;
    layout.MaskSize = maskMode == sprconv::mmAlpha ? width * height : 0;
  }
  layout.Flags = maskMode == sprconv::mmAlpha ? sprconv::sfAlphaMask : 0;
  return layout;
}

// Marks a block as packed, the way the conversion does after CompressRLE.
void PackPixels(TSpriteLayout& layout, std::int32_t blockSize) {
  layout.PixelsPacked = true;
  layout.PixelSize = blockSize;
  layout.Flags |= sprconv::sfPixelsRLE;
}
void PackMask(TSpriteLayout& layout, std::int32_t blockSize) {
  layout.MaskPacked = true;
  layout.MaskSize = blockSize;
  layout.Flags |= sprconv::sfMaskRLE;
}

std::vector<std::uint8_t> Sequence(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

// "$00,$01,..." for the bytes first .. first + count - 1.
std::string HexList(std::size_t count, std::uint8_t first = 0) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += '$' + sprconv::HexDigits(static_cast<std::uint8_t>(first + i), 2);
  }
  return text;
}

// count copies of item, joined by ",".
std::string Items(const std::string& item, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i > 0 ? "," : "") + item;
  return text;
}

std::string Write(const TSpriteLayout& layout, const std::vector<std::uint8_t>& pixels,
                  const std::vector<std::uint8_t>& mask, const std::string& name) {
  sprconv::TMemoryStream stream;
  sprconv::WriteAssemblySprite(stream, layout, pixels, mask, name);
  return std::string(stream.Bytes.begin(), stream.Bytes.end());
}

struct TCase {
  const char* Name;
  TSpriteLayout Layout;
  std::vector<std::uint8_t> Pixels;
  std::vector<std::uint8_t> Mask;
  std::string SpriteName;
  std::string Expected;
  std::size_t ExpectedSize = 0;  // 0: not given
};

void ExpectText(const TCase& c) {
  SCOPED_TRACE(c.Name);
  const std::string text = Write(c.Layout, c.Pixels, c.Mask, c.SpriteName);
  EXPECT_EQ(text, c.Expected) << sctest::DescribeDifference(text, c.Expected);
  if (c.ExpectedSize != 0) {
    EXPECT_EQ(text.size(), c.ExpectedSize);
  }
}

TEST(AssemblySprite, WorkedExamples) {
  std::vector<TCase> cases;
  {
    // 2 x 1, mode 32, alpha mask: opaque white, then black at alpha 128.
    TCase c{"dot",
            MakeLayout(32, 2, 1, sprconv::mmAlpha),
            {0xFF, 0xFF, 0x00, 0x00},
            {0xFF, 0x80},
            "dot",
            "",
            133};
    c.Expected =
        "sp_dot\n\tdc.w\t$0220,$0020\n\tdc.w\t2,1,0,0\n\tdc.l\ts16p_dot-*\n\tdc.l\ts16m_dot-*\n"
        "\tdc.l\t0\ns16p_dot\n\tdc.w\t$FFFF,$0000\n\ns16m_dot\n\tdc.b\t$FF,$80\n\n";
    cases.push_back(c);
  }
  {
    // 5 x 2, mode 16, bitmask, origin 2, 1; rows of 5 items and 3 pad bytes:
    // red, green, blue, white, then white between transparent pixels.
    TCase c{"gem",
            MakeLayout(16, 5, 2, sprconv::mmBitmask),
            {0x49, 0x92, 0x25, 0xFF, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
            {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
            "gem",
            "",
            228};
    c.Layout.OriginX = 2;
    c.Layout.OriginY = 1;
    c.Expected =
        "sp_gem\n\tdc.w\t$0210,$0000\n\tdc.w\t5,2,2,1\n\tdc.l\ts8p_gem-*\n\tdc.l\ts8m_gem-*\n"
        "\tdc.l\t0\ns8p_gem\n\tdc.b\t$49,$92,$25,$FF,$00,$00,$00,$00\n"
        "\tdc.b\t$00,$FF,$FF,$FF,$00,$00,$00,$00\n\n\nx\tequ\t-1\n\ns8m_gem\n"
        "\tdc.b\tx,x,x,x,0,0,0,0\n\tdc.b\t0,x,x,x,0,0,0,0\n\n";
    cases.push_back(c);
  }
  {
    // 16 x 1, mode 32, all opaque white, both blocks packed.
    TCase c{"bar",
            MakeLayout(32, 16, 1, sprconv::mmAlpha),
            sctest::RleBlock(2, 32, "F1 FF FF 00"),
            sctest::RleBlock(1, 16, "F1 FF"),
            "bar",
            "",
            180};
    PackPixels(c.Layout, 12);
    PackMask(c.Layout, 10);
    c.Expected =
        "sp_bar\n\tdc.w\t$0220,$00E0\n\tdc.w\t16,1,0,0\n\tdc.l\ts16p_bar-*\n\tdc.l\ts16m_bar-*\n"
        "\tdc.l\t0\ns16p_bar\n\tdc.b\t'RLE2'\n\tdc.l\t32\n\tdc.b\t$F1,$FF,$FF,$00\n"
        "s16m_bar\n\tdc.b\t'RLE1'\n\tdc.l\t16\n\tdc.b\t$F1,$FF\n";
    cases.push_back(c);
  }
  for (const TCase& c : cases) ExpectText(c);
}

// Line breaks, items and header numbers the worked examples do not reach.
TEST(AssemblySprite, LinesItemsAndHeaderNumbers) {
  std::vector<TCase> cases;
  {
    // A solid row of 20 mode 16 items: 16 on the first line, 4 on the next;
    // no mask pointer, mask label or x definition.
    TCase c{"mode 16, width 20, solid",
            MakeLayout(16, 20, 1, sprconv::mmSolid),
            Sequence(20),
            {},
            "row",
            ""};
    c.Expected =
        "sp_row\n\tdc.w\t$0210,$0000\n\tdc.w\t20,1,0,0\n\tdc.l\ts8p_row-*\n\tdc.l\t0\n"
        "\tdc.l\t0\ns8p_row\n\tdc.b\t" +
        HexList(16) + "\n\tdc.b\t" + HexList(4, 16) + "\n\n";
    cases.push_back(c);
  }
  {
    // Mode 64 pixels packed into 18 group bytes, written byte by byte: a full
    // line of 16 and one of 2, which the closing LF ends. The alpha mask packs
    // into exactly 16 group bytes: its line is complete, so the closing LF
    // leaves an empty line.
    std::vector<std::uint8_t> pixelGroups = Sequence(18, 0xA0);
    std::vector<std::uint8_t> maskGroups = Sequence(16, 0x10);
    TCase c{"mode 64, packed blocks of 18 and 16 group bytes",
            MakeLayout(64, 40, 1, sprconv::mmAlpha),
            sctest::RleBlock(4, 160, pixelGroups),
            sctest::RleBlock(1, 40, maskGroups),
            "pk",
            ""};
    PackPixels(c.Layout, 26);
    PackMask(c.Layout, 24);
    c.Expected =
        "sp_pk\n\tdc.w\t$0240,$00E0\n\tdc.w\t40,1,0,0\n\tdc.l\ts32p_pk-*\n\tdc.l\ts32m_pk-*\n"
        "\tdc.l\t0\ns32p_pk\n\tdc.b\t'RLE4'\n\tdc.l\t160\n\tdc.b\t" +
        HexList(16, 0xA0) + "\n\tdc.b\t$B0,$B1\ns32m_pk\n\tdc.b\t'RLE1'\n\tdc.l\t40\n\tdc.b\t" +
        HexList(16, 0x10) + "\n\n";
    cases.push_back(c);
  }
  {
    // A packed bitmask is bytes like any packed block: no x definition.
    TCase c{"mode 32, packed bitmask",
            MakeLayout(32, 1, 1, sprconv::mmBitmask),
            {0x12, 0x34, 0x00, 0x00},
            sctest::RleBlock(2, 1024, "81 FF FF 00"),
            "pb",
            ""};
    PackMask(c.Layout, 12);
    c.Expected =
        "sp_pb\n\tdc.w\t$0220,$0080\n\tdc.w\t1,1,0,0\n\tdc.l\ts16p_pb-*\n\tdc.l\ts16m_pb-*\n"
        "\tdc.l\t0\ns16p_pb\n\tdc.w\t$1234,$0000\n\ns16m_pb\n\tdc.b\t'RLE2'\n\tdc.l\t1024\n"
        "\tdc.b\t$81,$FF,$FF,$00\n";
    cases.push_back(c);
  }
  {
    // Mode 32 bitmask, width 33: 33 items and 1 pad item a row, so a line of
    // 32 and a line of 2 per row; pixel rows break after every 8 words.
    TSpriteLayout layout = MakeLayout(32, 33, 2, sprconv::mmBitmask);
    std::vector<std::uint8_t> pixels(136, 0);
    std::vector<std::uint8_t> mask(136, 0);
    for (std::size_t i = 0; i < 66; ++i) mask[i] = 0xFF;  // row 0: all set
    mask[68 + 1] = 0x01;                                  // row 1: one byte of item 0
    std::string pixelRow;
    for (int line = 0; line < 4; ++line) pixelRow += "\tdc.w\t" + Items("$0000", 8) + "\n";
    pixelRow += "\tdc.w\t$0000,$0000\n";
    const std::string row0 = "\tdc.w\t" + Items("x", 32) + "\n\tdc.w\tx,0\n";
    const std::string row1 = "\tdc.w\tx," + Items("0", 31) + "\n\tdc.w\t0,0\n";
    TCase c{"mode 32 bitmask, width 33", layout, pixels, mask, "wide", ""};
    c.Expected =
        "sp_wide\n\tdc.w\t$0220,$0000\n\tdc.w\t33,2,0,0\n\tdc.l\ts16p_wide-*\n"
        "\tdc.l\ts16m_wide-*\n\tdc.l\t0\ns16p_wide\n" +
        pixelRow + pixelRow + "\n\nx\tequ\t-1\n\ns16m_wide\n" + row0 + row1 + "\n";
    cases.push_back(c);
  }
  {
    // An alpha mask row of 17 bytes: 16 on one line, 1 on the next, per row.
    TSpriteLayout layout = MakeLayout(16, 17, 2, sprconv::mmAlpha);
    TCase c{"mode 16 alpha, width 17", layout, Sequence(40), Sequence(34, 0x40), "a17", ""};
    c.Expected =
        "sp_a17\n\tdc.w\t$0210,$0020\n\tdc.w\t17,2,0,0\n\tdc.l\ts8p_a17-*\n\tdc.l\ts8m_a17-*\n"
        "\tdc.l\t0\ns8p_a17\n\tdc.b\t" +
        HexList(16) + "\n\tdc.b\t" + HexList(4, 16) + "\n\tdc.b\t" + HexList(16, 20) +
        "\n\tdc.b\t" + HexList(4, 36) + "\n\ns8m_a17\n\tdc.b\t" + HexList(16, 0x40) +
        "\n\tdc.b\t$50\n\tdc.b\t" + HexList(16, 0x51) + "\n\tdc.b\t$61\n\n";
    cases.push_back(c);
  }
  {
    // Header numbers with their sign; items show the buffer bytes in order.
    TSpriteLayout layout = MakeLayout(32, 1, 1, sprconv::mmAlpha);
    layout.OriginX = -3;
    TCase c{"mode 32 item, negative origin", layout, {0xA2, 0x51, 0x00, 0x00}, {0x7F}, "neg", ""};
    c.Expected =
        "sp_neg\n\tdc.w\t$0220,$0020\n\tdc.w\t1,1,-3,0\n\tdc.l\ts16p_neg-*\n\tdc.l\ts16m_neg-*\n"
        "\tdc.l\t0\ns16p_neg\n\tdc.w\t$A251,$0000\n\ns16m_neg\n\tdc.b\t$7F\n\n";
    cases.push_back(c);
  }
  {
    TSpriteLayout layout = MakeLayout(64, 1, 1, sprconv::mmBitmask);
    layout.OriginX = -2147483647 - 1;
    layout.OriginY = 2147483647;
    TCase c{"mode 64 item and bitmask, extreme origins",
            layout,
            {0x56, 0x34, 0x12, 0x00},
            {0xFF, 0xFF, 0xFF, 0xFF},
            "l",
            ""};
    c.Expected =
        "sp_l\n\tdc.w\t$0240,$0000\n\tdc.w\t1,1,-2147483648,2147483647\n\tdc.l\ts32p_l-*\n"
        "\tdc.l\ts32m_l-*\n\tdc.l\t0\ns32p_l\n\tdc.l\t$56341200\n\n\nx\tequ\t-1\n\ns32m_l\n"
        "\tdc.l\tx\n\n";
    cases.push_back(c);
  }
  {
    // The layout's own values, not cut to 16 bits; no data at all.
    TSpriteLayout layout = MakeLayout(16, 70000, 0, sprconv::mmSolid);
    layout.OriginX = 5;
    layout.OriginY = 2;
    layout.FormatWord = 0x12345;  // its low 16 bits only
    TCase c{"width 70000, height 0", layout, {}, {}, "big", ""};
    c.Expected =
        "sp_big\n\tdc.w\t$2345,$0000\n\tdc.w\t70000,0,5,2\n\tdc.l\ts8p_big-*\n\tdc.l\t0\n"
        "\tdc.l\t0\ns8p_big\n\n";
    cases.push_back(c);
  }
  {
    TCase c{"a name of capitals, digits and _",
            MakeLayout(32, 1, 1, sprconv::mmAlpha),
            {0, 1, 0, 0},
            {0xFF},
            "Kugel_09",
            ""};
    c.Expected =
        "sp_Kugel_09\n\tdc.w\t$0220,$0020\n\tdc.w\t1,1,0,0\n"
        "\tdc.l\ts16p_Kugel_09-*\n\tdc.l\ts16m_Kugel_09-*\n"
        "\tdc.l\t0\ns16p_Kugel_09\n\tdc.w\t$0001,$0000\n\n"
        "s16m_Kugel_09\n\tdc.b\t$FF\n\n";
    cases.push_back(c);
  }
  for (const TCase& c : cases) ExpectText(c);
}

// Only the bytes inside PixelSize and MaskSize are data; the rest of a buffer
// is not written.
TEST(AssemblySprite, WritesOnlyTheValidBytes) {
  TSpriteLayout layout = MakeLayout(32, 1, 1, sprconv::mmAlpha);
  const std::string text = Write(layout, {1, 2, 0, 0, 9, 9, 9, 9}, {3, 9, 9}, "v");
  EXPECT_NE(text.find("\tdc.w\t$0102,$0000\n\ns16m_v\n\tdc.b\t$03\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("09"), std::string::npos) << text;
}

// A name that is no label would let the assembler read the rest of a label
// line as something else (a directive such as incbin, an operand, a
// comment), or break the line apart: refused before anything is written,
// with the character named.
TEST(AssemblySprite, RefusesNamesThatAreNoLabel) {
  const TSpriteLayout layout = MakeLayout(32, 1, 1, sprconv::mmSolid);
  const std::vector<std::uint8_t> pixels(4, 0);
  const struct {
    std::string Name;
    std::string Quoted;  // the name as the message shows it: control characters as "?"
    const char* Shown;
  } cases[] = {
      {"a\nb", "a?b", "a control character (line feed) at character 2"},
      {"a\rb", "a?b", "a control character (carriage return) at character 2"},
      {"ab\t", "ab?", "a control character (tab) at character 3"},
      {std::string("a\0b", 3), "a?b", "a control character (NUL) at character 2"},
      {"\x1B[1m", "?[1m", "a control character (code $1B) at character 1"},
      {"a\x7F", "a?", "a control character (delete) at character 2"},
      {"x incbin \"secret.txt\"", "x incbin \"secret.txt\"", "a blank at character 2"},
      {"a;b", "a;b", "the character \";\" at character 2"},
      {"a\xE2\x80\xA8", "a\xE2\x80\xA8", "the character U+2028 at character 2"},
      {"a\xFF", "a\xFF", "a byte ($FF) that is not part of a UTF-8 character at character 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    sprconv::TMemoryStream stream;
    try {
      sprconv::WriteAssemblySprite(stream, layout, pixels, {}, c.Name);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "sprite name \"" + c.Quoted +
                                           "\" is not a valid assembler label: " + c.Shown +
                                           " (a label takes ASCII letters, digits and \"_\")");
    }
    EXPECT_TRUE(stream.Bytes.empty()) << "wrote " << stream.Bytes.size() << " bytes first";
  }
}

TEST(AssemblySprite, RefusesLayoutsThatDoNotFitTheirBuffers) {
  struct TBad {
    const char* Name;
    TSpriteLayout Layout;
    std::vector<std::uint8_t> Pixels;
    std::vector<std::uint8_t> Mask;
  };
  std::vector<TBad> cases;
  cases.push_back({"pixel size beyond the buffer",
                   MakeLayout(32, 2, 1, sprconv::mmSolid),
                   std::vector<std::uint8_t>(3),
                   {}});
  cases.push_back({"mask size beyond the buffer", MakeLayout(16, 4, 1, sprconv::mmAlpha),
                   std::vector<std::uint8_t>(4), std::vector<std::uint8_t>(3)});
  cases.push_back({"pixel size not whole items",
                   MakeLayout(64, 1, 1, sprconv::mmSolid),
                   std::vector<std::uint8_t>(8),
                   {}});
  cases.back().Layout.PixelSize = 6;
  cases.push_back({"packed block without RLE header",
                   MakeLayout(16, 4, 4, sprconv::mmSolid),
                   std::vector<std::uint8_t>(16),
                   {}});
  PackPixels(cases.back().Layout, 10);
  cases.push_back({"packed block shorter than its header",
                   MakeLayout(16, 4, 4, sprconv::mmSolid),
                   sctest::RleBlock(1, 16, ""),
                   {}});
  PackPixels(cases.back().Layout, 6);
  cases.push_back(
      {"no stride", MakeLayout(16, 4, 1, sprconv::mmSolid), std::vector<std::uint8_t>(4), {}});
  cases.back().Layout.PixelStride = 0;
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.Name);
    sprconv::TMemoryStream stream;
    EXPECT_THROW(sprconv::WriteAssemblySprite(stream, c.Layout, c.Pixels, c.Mask, "n"),
                 std::invalid_argument);
    EXPECT_TRUE(stream.Bytes.empty());
  }
}

// A large sprite reaches the stream in a few big blocks, not item by item, and
// the blocks join into the same text a smaller sprite's rows show.
TEST(AssemblySprite, LargeSpritesAreWrittenInBlocks) {
  class TCountingStream final : public sprconv::TStream {
   public:
    using TStream::Write;
    void Write(const void* data, std::size_t size) override {
      ++Calls;
      const auto* p = static_cast<const char*>(data);
      Text.append(p, size);
    }
    std::size_t Calls = 0;
    std::string Text;
  };
  const std::int32_t side = 256;
  const TSpriteLayout layout = MakeLayout(64, side, side, sprconv::mmAlpha);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(layout.PixelSize));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
  const std::vector<std::uint8_t> mask(static_cast<std::size_t>(layout.MaskSize), 0xAB);
  TCountingStream stream;
  sprconv::WriteAssemblySprite(stream, layout, pixels, mask, "huge");
  EXPECT_LE(stream.Calls, stream.Text.size() / 65536 + 2);

  // Every pixel line holds 8 items of the bytes in order; spot-check them all
  // by rebuilding the bytes from the text.
  std::vector<std::uint8_t> parsed;
  std::size_t pos = stream.Text.find("s32p_huge\n") + 10;
  const std::size_t end = stream.Text.find("\ns32m_huge\n");
  ASSERT_NE(end, std::string::npos);
  std::size_t lines = 0;
  while (pos < end) {
    const std::size_t eol = stream.Text.find('\n', pos);
    const std::string line = stream.Text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.empty()) continue;
    ++lines;
    ASSERT_EQ(line.rfind("\tdc.l\t$", 0), 0u) << line;
    for (std::size_t i = 6; i < line.size(); i += 10) {
      for (std::size_t k = 0; k < 4; ++k) {
        parsed.push_back(
            static_cast<std::uint8_t>(std::stoul(line.substr(i + 1 + 2 * k, 2), nullptr, 16)));
      }
    }
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(side * side / 8));
  EXPECT_TRUE(parsed == pixels) << sctest::DescribeDifference(parsed, pixels);
}

TEST(AssemblySprite, HexDigits) {
  const struct {
    std::int32_t Value;
    std::int32_t Count;
    const char* Digits;
  } cases[] = {{-2, 4, "FFFE"},
               {0x0220, 4, "0220"},
               {0xE0, 4, "00E0"},
               {0xAB, 2, "AB"},
               {0x12345678, 2, "78"},
               {-1, 8, "FFFFFFFF"},
               {0x0ABCDEF0, 8, "0ABCDEF0"},
               {0x12345, 4, "2345"},
               {7, 1, "7"}};
  for (const auto& c : cases) {
    EXPECT_EQ(sprconv::HexDigits(c.Value, c.Count), c.Digits) << c.Value << ", " << c.Count;
  }
  EXPECT_THROW(sprconv::HexDigits(1, 0), std::invalid_argument);
  EXPECT_THROW(sprconv::HexDigits(1, 9), std::invalid_argument);
}

TEST(AssemblySprite, IsValidLabelName) {
  const struct {
    std::string Name;
    bool Valid;
  } cases[] = {
      {"dot", true},
      {"Sprite_01", true},
      {"_9", true},
      {"", true},
      // Taken by GNU as, but not by every assembler of the platform.
      {"a.b", false},
      {"a$c", false},
      {"k\xC3\xBCgel", false},                  // ü
      {"i\xCC\x87stanbul", false},              // i and a combining dot above
      {"\xD9\xA3", false},                      // Arabic-Indic digit three
      {"\xE2\x98\x85\xF0\x9F\x98\x80", false},  // a star and an emoji: symbols
      {"a\xC2\xA0"
       "b",
       false},  // no-break space
      {"a\xE2\x80\xAE"
       "b",
       false},  // right-to-left override
      {"a\xC2\x85"
       "b",
       false},  // next line (a C1 control)
      {"two words", false},
      {"a;b", false},  // ";" starts a comment: the label would silently end
      {"a|b", false},
      {"a-b", false},
      {"a*b", false},
      {"a,b", false},
      {"a'b", false},
      {"a\"b", false},
      {"a:b", false},
      {"a?b", false},  // taken by the assembler, but not one of the safe characters
      {"a\nb", false},
      {"\xFF", false},              // no UTF-8 lead byte
      {"a\xC3", false},             // sequence cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sprconv::IsValidLabelName(c.Name), c.Valid)
        << sctest::Hex({c.Name.begin(), c.Name.end()});
  }
}

// The first character that is not allowed, named (as it shows, or by its
// number where it does not show) and placed by its number among the
// characters, counted from 1.
TEST(AssemblySprite, LabelNameFault) {
  const std::string hint = " (a label takes ASCII letters, digits and \"_\")";
  const struct {
    std::string Name;
    std::string Fault;  // after 'sprite name "NAME" is not a valid assembler label: '
  } cases[] = {
      {"b\xC3\xBCll", "the character \"\xC3\xBC\" at character 2"},
      {"ab\xC3\xA4", "the character \"\xC3\xA4\" at character 3"},
      {"my sprite", "a blank at character 3"},
      {"\xE2\x98\x85x", "the character \"\xE2\x98\x85\" at character 1"},
      {"ab\xE2\x80\xAE", "the character U+202E at character 3"},
      {"a\xC2\xA0", "the character U+00A0 at character 2"},
      {"\xFF\xFE.", "a byte ($FF) that is not part of a UTF-8 character at character 1"},
      {"x_\xFF", "a byte ($FF) that is not part of a UTF-8 character at character 3"},
      {"a.b", "the character \".\" at character 2"},
      {"$FF", "the character \"$\" at character 1"},
      {"a\tb", "a control character (tab) at character 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sprconv::LabelNameFault(c.Name),
              "sprite name \"" + (c.Name == "a\tb" ? std::string("a?b") : c.Name) +
                  "\" is not a valid assembler label: " + c.Fault + hint)
        << c.Name;
  }
  EXPECT_EQ(sprconv::LabelNameFault("Sprite_01"), "");
}

}  // namespace
