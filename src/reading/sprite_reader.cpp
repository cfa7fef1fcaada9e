#include "reading/sprite_reader.h"

#include <string>

#include "reading/hex_text.h"
#include "reading/rle_expand.h"
#include "reading/sprite_colours.h"
#include "sprite/sprite_types.h"

namespace sprconv {
namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr std::uint16_t kKnownFlags = sfAlphaMask | sfPixelsRLE | sfMaskRLE;

[[noreturn]] void Fail(const std::string& what) {
  throw TSpriteFormatError(what);
}

std::uint16_t Word(std::span<const std::uint8_t> file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] << 8 | file[at + 1]);
}

std::uint32_t Long(std::span<const std::uint8_t> file, std::size_t at) {
  return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
         std::uint32_t{file[at + 2]} << 8 | std::uint32_t{file[at + 3]};
}

// "1 byte", "12 bytes".
std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The geometry of one block as its rows lie unpacked.
struct TRowShape {
  std::uint64_t ItemSize = 0;  // bytes per pixel in this block
  std::uint64_t RowBytes = 0;  // items and pad
  std::uint64_t Total = 0;     // RowBytes * height
};

TRowShape Shape(std::uint64_t width, std::uint64_t height, std::uint64_t itemSize, bool padded) {
  TRowShape shape;
  shape.ItemSize = itemSize;
  const std::uint64_t items = width * itemSize;
  shape.RowBytes = padded ? (items + 3) / 4 * 4 : items;
  shape.Total = shape.RowBytes * height;
  return shape;
}

// Unpacks (or just checks) one block and returns its rows. name is "pixel"
// or "mask", for the messages.
std::vector<std::uint8_t> BlockRows(std::span<const std::uint8_t> file, TSpriteBlockInfo& block,
                                    const TRowShape& shape, bool packed, const char* name,
                                    const std::string& what) {
  const std::string where = std::string(name) + " block at " + HexOffset(block.Offset);
  const auto bytes =
      file.subspan(static_cast<std::size_t>(block.Offset), static_cast<std::size_t>(block.Length));
  block.Packed = packed;
  if (!packed) {
    if (block.Length != shape.Total)
      Fail(where + " is " + Bytes(block.Length) + " long, but " + what + " needs " +
           Bytes(shape.Total));
    block.UnpackedLength = block.Length;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  const auto base = static_cast<std::size_t>(block.Offset);
  TRLEBlockInfo header;
  try {
    header = ReadRLEHeader(bytes, base);
  } catch (const TSpriteFormatError& e) {
    Fail(where + ": " + e.what());
  }
  if (static_cast<std::uint64_t>(header.ItemSize) != shape.ItemSize)
    Fail(where + " is an RLE block with item size " + std::to_string(header.ItemSize) +
         ", but the items of this block have size " + std::to_string(shape.ItemSize));
  if (header.UnpackedLength != shape.Total)
    Fail(where + " is an RLE block of " + Bytes(header.UnpackedLength) + " unpacked, but " + what +
         " needs " + Bytes(shape.Total));
  TRLEBlockInfo info;
  std::vector<std::uint8_t> rows;
  try {
    rows = ExpandRLE(bytes, header.UnpackedLength, &info, base);
  } catch (const TSpriteFormatError& e) {
    Fail(where + ": " + e.what());
  }
  const std::size_t rest = bytes.size() - info.ConsumedLength;
  const bool padByte = rest == 1 && info.ConsumedLength % 2 == 1 && bytes.back() == 0;
  if (rest != 0 && !padByte)
    Fail(where + ": " + Bytes(rest) + " after the end of its RLE data at " +
         HexOffset(block.Offset + info.ConsumedLength) +
         (rest == 1 ? " (not a $00 pad byte after an odd length)" : ""));
  block.UnpackedLength = header.UnpackedLength;
  return rows;
}

void DecodePixels(const TSpriteImage& sprite, const std::vector<std::uint8_t>& rows,
                  const TRowShape& shape, std::vector<std::uint8_t>& rgba) {
  const std::size_t width = sprite.Header.Width;
  const std::size_t height = sprite.Header.Height;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rows.data() + y * shape.RowBytes;
    std::uint8_t* out = rgba.data() + y * width * 4;
    switch (sprite.Mode) {
      case 16:
        for (std::size_t x = 0; x < width; ++x, out += 4) {
          const TRgb c = Mode16Colour(in[x]);
          out[0] = c.R;
          out[1] = c.G;
          out[2] = c.B;
        }
        break;
      case 32:
        for (std::size_t x = 0; x < width; ++x, out += 4, in += 2) {
          const TRgb c = Mode32Colour(in[0], in[1]);
          out[0] = c.R;
          out[1] = c.G;
          out[2] = c.B;
        }
        break;
      default:  // 64: B, G, R, 0
        for (std::size_t x = 0; x < width; ++x, out += 4, in += 4) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
        break;
    }
  }
}

void DecodeMask(const TSpriteImage& sprite, const std::vector<std::uint8_t>& rows,
                const TRowShape& shape, std::vector<std::uint8_t>& rgba) {
  const std::size_t width = sprite.Header.Width;
  const std::size_t height = sprite.Header.Height;
  const std::size_t s = static_cast<std::size_t>(shape.ItemSize);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rows.data() + y * shape.RowBytes;
    std::uint8_t* alpha = rgba.data() + y * width * 4 + 3;
    if (sprite.MaskMode == mmAlpha) {
      for (std::size_t x = 0; x < width; ++x) alpha[x * 4] = in[x];
      continue;
    }
    for (std::size_t x = 0; x < width; ++x, in += s) {
      const std::uint8_t first = in[0];
      bool uniform = first == 0x00 || first == 0xFF;
      for (std::size_t i = 1; i < s; ++i) uniform = uniform && in[i] == first;
      if (!uniform) {
        const std::string at =
            sprite.MaskBlock.Packed
                ? " (unpacked offset " + HexOffset(y * shape.RowBytes + x * s) + ")"
                : " at " + HexOffset(sprite.MaskBlock.Offset + y * shape.RowBytes + x * s);
        Fail("bitmask item of column " + std::to_string(x) + ", row " + std::to_string(y) + at +
             " is " + HexBytes(std::span<const std::uint8_t>(in, s)) +
             ", neither all $00 nor all $FF");
      }
      alpha[x * 4] = first;
    }
  }
}

}  // namespace

TSpriteHeader ReadSpriteHeader(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderSize)
    Fail("file is " + std::to_string(file.size()) + " bytes long, shorter than the " +
         std::to_string(kHeaderSize) + "-byte sprite header");
  TSpriteHeader h;
  h.FormatWord = Word(file, 0);
  h.Flags = Word(file, 2);
  h.Width = Word(file, 4);
  h.Height = Word(file, 6);
  h.OriginX = static_cast<std::int16_t>(Word(file, 8));
  h.OriginY = static_cast<std::int16_t>(Word(file, 10));
  h.PixelPointer = Long(file, 12);
  h.MaskPointer = Long(file, 16);
  h.ThirdLong = Long(file, 20);
  return h;
}

TSpriteImage ReadSprite(std::span<const std::uint8_t> file) {
  TSpriteImage sprite;
  TSpriteHeader& h = sprite.Header;
  h = ReadSpriteHeader(file);
  const std::uint64_t fileSize = file.size();

  switch (h.FormatWord) {
    case 0x0210:
      sprite.Mode = 16;
      break;
    case 0x0220:
      sprite.Mode = 32;
      break;
    case 0x0240:
      sprite.Mode = 64;
      break;
    default:
      Fail("format word " + HexValue(h.FormatWord, 4) +
           " at 0x0 is not $0210, $0220 or $0240 (mode 16, 32 or 64)");
  }
  if ((h.Flags & ~kKnownFlags) != 0)
    Fail("sprite flags " + HexValue(h.Flags, 4) + " at 0x2 have unknown bits " +
         HexValue(h.Flags & ~kKnownFlags, 4));
  if (h.Width == 0) Fail("width at 0x4 is 0");
  if (h.Height == 0) Fail("height at 0x6 is 0");
  const std::uint64_t pixels = std::uint64_t{h.Width} * h.Height;
  if (pixels > kMaxSpritePixels)
    Fail("sprite of " + std::to_string(h.Width) + "x" + std::to_string(h.Height) +
         " pixels is larger than the " + std::to_string(kMaxSpritePixels) +
         " pixels this reader accepts");
  if (h.ThirdLong != 0)
    Fail("third long at 0x14 is " + HexOffset(h.ThirdLong) +
         ", not 0 (chained sprites are not supported)");

  // Pointers count from their own offsets.
  const std::uint64_t pixelStart = 12 + std::uint64_t{h.PixelPointer};
  if (pixelStart > fileSize)
    Fail("pixel pointer " + HexOffset(h.PixelPointer) +
         " at 0xC points past the end of the file (" + HexOffset(pixelStart) + ", file length " +
         HexOffset(fileSize) + ")");
  if (pixelStart < kHeaderSize)
    Fail("pixel pointer " + HexOffset(h.PixelPointer) + " at 0xC points into the header");

  const bool alphaFlag = (h.Flags & sfAlphaMask) != 0;
  std::uint64_t pixelEnd = fileSize;
  if (h.MaskPointer == 0) {
    sprite.MaskMode = mmSolid;
    if (alphaFlag)
      Fail("sprite flags " + HexValue(h.Flags, 4) +
           " at 0x2 call for an alpha mask, but the mask pointer at 0x10 is 0 (no mask)");
    if ((h.Flags & sfMaskRLE) != 0)
      Fail("sprite flags " + HexValue(h.Flags, 4) +
           " at 0x2 call for a packed mask, but the mask pointer at 0x10 is 0 (no mask)");
  } else {
    sprite.MaskMode = alphaFlag ? mmAlpha : mmBitmask;
    const std::uint64_t maskStart = 16 + std::uint64_t{h.MaskPointer};
    if (maskStart > fileSize)
      Fail("mask pointer " + HexOffset(h.MaskPointer) +
           " at 0x10 points past the end of the file (" + HexOffset(maskStart) + ", file length " +
           HexOffset(fileSize) + ")");
    if (maskStart < pixelStart)
      Fail("mask pointer " + HexOffset(h.MaskPointer) + " at 0x10 points to " +
           HexOffset(maskStart) + ", before the pixel block at " + HexOffset(pixelStart));
    pixelEnd = maskStart;
    sprite.MaskBlock = {maskStart, fileSize - maskStart, false, 0};
  }
  sprite.PixelBlock = {pixelStart, pixelEnd - pixelStart, false, 0};

  const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(BytesPerPixelOfMode(sprite.Mode));
  const std::string size = std::to_string(h.Width) + "x" + std::to_string(h.Height);
  const std::string inMode = " in mode " + std::to_string(sprite.Mode);
  const TRowShape pixelShape = Shape(h.Width, h.Height, bytesPerPixel, true);
  const std::vector<std::uint8_t> pixelRows =
      BlockRows(file, sprite.PixelBlock, pixelShape, (h.Flags & sfPixelsRLE) != 0, "pixel",
                "a " + size + " sprite" + inMode);

  TRowShape maskShape;
  std::vector<std::uint8_t> maskRows;
  if (sprite.MaskMode != mmSolid) {
    const bool alpha = sprite.MaskMode == mmAlpha;
    maskShape = Shape(h.Width, h.Height, alpha ? 1 : bytesPerPixel, !alpha);
    maskRows = BlockRows(file, sprite.MaskBlock, maskShape, (h.Flags & sfMaskRLE) != 0, "mask",
                         alpha ? "a " + size + " alpha mask" : "a " + size + " bitmask" + inMode);
  }

  sprite.Rgba.assign(static_cast<std::size_t>(pixels) * 4, 0xFF);
  DecodePixels(sprite, pixelRows, pixelShape, sprite.Rgba);
  if (sprite.MaskMode != mmSolid) DecodeMask(sprite, maskRows, maskShape, sprite.Rgba);
  return sprite;
}

}  // namespace sprconv
