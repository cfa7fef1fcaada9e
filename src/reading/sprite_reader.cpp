/*
 * Turns sprite files into 8-bit R, G, B, A pixels in two stages. ReadSpriteChain walks the headers
 * from offset 0 and checks form, mode, size and pointers, and ReadSpriteImage then takes a member
 * of that chain, fetches its pixel and mask blocks through BlockRows and decodes them row by row.
 * The second stage works out block offsets from the pointers without checking them again, so a
 * member must have passed the first stage with the same file and limits. QL sprites go through
 * DecodeQL, high-colour ones through DecodeSpriteRow. Format errors are raised through TFaults,
 * which names the sprite of the chain.
 */
#include "reading/sprite_reader.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>

#include "reading/rle_expand.h"
#include "sprite/colours.h"
#include "sprite/modes.h"
#include "text/hex.h"

namespace sprconv {
namespace {

constexpr std::uint64_t kHeaderSize = kSpriteHeaderSize;
// A high-colour control byte with a bit outside this set is refused in CheckedHeader. A bit added
// here also needs its handling in HeaderSizeOf and ReadSpriteHeader if it announces a header
// field.
constexpr std::uint8_t kKnownControl =
    sfAlphaMask | sfPixelsRLE | sfMaskRLE | scOptionsField | scSpriteBlockField | scCacheVersion;

// "1 byte", "12 bytes".
std::string Bytes(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Builds the messages of one sprite: from the second sprite of a chain on,
// they say which sprite it is.
class TFaults {
 public:
  // index counts from 0 and the message from 1: index 1 gives "sprite 2 of the chain". The first
  // sprite gets no prefix, so messages about a file of one sprite stay short.
  TFaults(std::size_t index, std::uint64_t offset)
      : prefix_(index == 0 ? std::string()
                           : "sprite " + std::to_string(index + 1) + " of the chain (header at " +
                                 HexOffset(offset) + "): ") {}
  // Callers rely on this not returning: CheckedHeader dereferences the mode right after its
  // refusals, with no return between them.
  [[noreturn]] void Fail(const std::string& what) const {
    throw TSpriteFormatError(prefix_ + what);
  }
  // For errors of another type than Fail throws, such as TSpriteLimitError, so that they name the
  // sprite in the same way.
  const std::string& Prefix() const { return prefix_; }

 private:
  std::string prefix_;
};

// The sprite block field lies behind the options field, at 28 against 24, so its bit makes the
// header 8 bytes longer whether or not the options bit is set. That is why it is tested first.
std::uint64_t HeaderSizeOf(std::uint8_t control) {
  if ((control & scSpriteBlockField) != 0) return kHeaderSize + 8;
  if ((control & scOptionsField) != 0) return kHeaderSize + 4;
  return kHeaderSize;
}

// The file offset a pointer field leads to: the field's own offset plus the
// signed pointer. Refused when it lies outside the file.
std::uint64_t Target(const TFaults& faults, const char* name, std::uint64_t field,
                     std::int32_t pointer, std::uint64_t fileSize) {
  // Summed as signed 64-bit, so that a pointer back past the start gives a negative number instead
  // of wrapping: a field at 12 with pointer -20 gives -8, which is refused; with pointer 20 it
  // gives 32.
  const std::int64_t target = static_cast<std::int64_t>(field) + pointer;
  // Shown as the four bytes stand in the file: -4 appears as 0xFFFFFFFC.
  const std::string value = HexOffset(static_cast<std::uint32_t>(pointer));
  if (target < 0)
    faults.Fail(std::string(name) + " pointer " + value + " at " + HexOffset(field) +
                " points before the start of the file (" + std::to_string(target) + ")");
  // A target equal to the file size is refused too, so at least one byte lies at an accepted
  // target, and BlockRows can subtract the offset from the file size without wrapping.
  if (static_cast<std::uint64_t>(target) >= fileSize)
    faults.Fail(std::string(name) + " pointer " + value + " at " + HexOffset(field) +
                " points past the end of the file (" +
                HexOffset(static_cast<std::uint64_t>(target)) + ", file length " +
                HexOffset(fileSize) + ")");
  return static_cast<std::uint64_t>(target);
}

// Checks what the header of the sprite at offset says of itself (form, mode,
// control byte, size) and works out its mode and mask; its pointers are left
// to ReadMember.
TSpriteMember CheckedHeader(const TByteSource& file, std::uint64_t offset, std::size_t index,
                            const TSpriteReadLimits& limits) {
  const TFaults faults(index, offset);
  const std::uint64_t size = file.Size();
  // offset must not exceed the size, or this wraps. It is 0 for the first sprite and a result of
  // Target for the later ones.
  const std::uint64_t left = size - offset;
  std::uint8_t start[2] = {0, 0};
  // Looked at before the header's length is checked: a two-byte system sprite would otherwise be
  // reported as a file that is too short. The length test keeps ReadAt within the file.
  if (left >= 2) file.ReadAt(offset, start);
  // A system sprite is its form byte and its number, nothing else.
  if (left >= 2 && start[0] == 0)
    faults.Fail("system sprite " + HexValue(start[1], 2) + ": not supported");
  // Past this point the fixed part of the header is there, so ReadSpriteHeader does not throw its
  // own error, which lacks the chain prefix.
  if (left < kHeaderSize) {
    if (index == 0)
      faults.Fail("file is " + std::to_string(size) + " bytes long, shorter than the " +
                  std::to_string(kHeaderSize) + "-byte sprite header");
    faults.Fail("the header runs past the end of the file (file length " + HexOffset(size) + ")");
  }

  TSpriteMember m;
  m.Index = index;
  m.Offset = offset;
  TSpriteHeader& h = m.Header;
  h = ReadSpriteHeader(file, offset);
  const std::optional<TColourMode> mode = ColourModeOfFormatWord(h.FormatWord);
  // The branches differ only in their message. Each one throws, so mode holds a value below.
  if (!mode) {
    if (h.Form() == kHighColourForm)
      faults.Fail("GD2 mode " + std::to_string(h.ModeByte()) + " sprite: not supported");
    if (h.Form() == kQLSpriteForm)
      faults.Fail("QL sprite of mode byte " + HexValue(h.ModeByte(), 2) + ": not supported");
    faults.Fail("format word " + HexValue(h.FormatWord, 4) + " at " + HexOffset(offset) +
                ": form byte " + HexValue(h.Form(), 2) +
                " is no sprite form (0 system, 1 QL, 2 high-colour)");
  }
  m.Mode = *mode;
  // The QL-mode drivers never read the control byte: no packing, no alpha
  // channel, no optional fields.
  const bool ql = h.Form() == kQLSpriteForm;
  if (!ql && (h.Control & ~kKnownControl) != 0)
    faults.Fail("control byte " + HexValue(h.Control, 2) + " at " + HexOffset(offset + 3) +
                " has unknown bits " + HexValue(h.Control & ~kKnownControl, 2));
  // ReadSpriteHeader leaves out an optional field whose bytes are missing without a word, so a
  // header cut short there has to be caught here.
  if (!ql && HeaderSizeOf(h.Control) > left)
    faults.Fail("control byte " + HexValue(h.Control, 2) + " at " + HexOffset(offset + 3) +
                " announces a " + std::to_string(HeaderSizeOf(h.Control)) +
                "-byte header, which runs past the end of the file");
  // A size of 0 must stop here: ReadSpriteImage takes a member without pixels for a mistake of its
  // caller, not of the file.
  if (h.Width == 0) faults.Fail("width at " + HexOffset(offset + 4) + " is 0");
  if (h.Height == 0) faults.Fail("height at " + HexOffset(offset + 6) + " is 0");
  // Widened before multiplying: two 16-bit sides give up to 65535 * 65535 = 4294836225, more than
  // a signed 32-bit int holds.
  const std::uint64_t pixels = std::uint64_t{h.Width} * h.Height;
  // A sprite of exactly MaxPixels passes. The error has a type of its own and carries the size and
  // the limit, apart from the errors for a broken format.
  if (pixels > limits.MaxPixels)
    throw TSpriteLimitError(faults.Prefix() + "sprite of " + std::to_string(h.Width) + "x" +
                                std::to_string(h.Height) + " pixels is larger than the limit of " +
                                std::to_string(limits.MaxPixels) + " pixels",
                            h.Width, h.Height, limits.MaxPixels);
  m.MaskMode = mmSolid;
  // The mask pointer decides whether there is a mask at all: with a pointer of 0 the sprite stays
  // opaque even if the alpha bit is set. A QL mask is a bitmask whatever its control byte says.
  if (h.MaskPointer != 0) m.MaskMode = !ql && (h.Control & sfAlphaMask) != 0 ? mmAlpha : mmBitmask;
  return m;
}

// Checks the header of the sprite at offset, pointers too, and works out its
// mode and mask.
TSpriteMember ReadMember(const TByteSource& file, std::uint64_t offset, std::size_t index,
                         const TSpriteReadLimits& limits) {
  // The header checks come first, so that a wrong form or size is reported ahead of a bad pointer.
  TSpriteMember m = CheckedHeader(file, offset, index, limits);
  const TFaults faults(index, offset);
  // Called for its checks alone; ReadSpriteImage works out the same offset again. The next-sprite
  // pointer is left to ReadSpriteChain.
  Target(faults, "pixel", offset + kPixelPointerField, m.Header.PixelPointer, file.Size());
  // A mask pointer of 0 means no mask, not a mask at the field itself, so it is not followed.
  if (m.Header.MaskPointer != 0)
    Target(faults, "mask", offset + kMaskPointerField, m.Header.MaskPointer, file.Size());
  return m;
}

// The geometry of one block as its rows lie unpacked.
struct TRowShape {
  // 1 for an alpha mask, and for QL rows, whose width is passed in bytes instead of pixels.
  std::uint64_t ItemSize = 0;  // bytes per pixel in this block
  std::uint64_t RowBytes = 0;  // items and pad
  std::uint64_t Total = 0;     // RowBytes * height
};

// Works in 64 bits throughout, so the total can be compared with the file's length before it is
// narrowed for an allocation. Without padding a row is just its items: a 3x2 alpha mask takes 3
// bytes a row and 6 in all.
TRowShape Shape(std::uint64_t width, std::uint64_t height, std::uint64_t itemSize, bool padded) {
  TRowShape shape;
  shape.ItemSize = itemSize;
  const std::uint64_t items = width * itemSize;
  shape.RowBytes =
      padded ? static_cast<std::uint64_t>(PaddedRowBytes(static_cast<std::int64_t>(items))) : items;
  shape.Total = shape.RowBytes * height;
  return shape;
}

// Reads (and unpacks) the rows of one block. what describes what the rows
// are for, for the messages ("a 2x1 sprite in mode 32").
// A block's rows: in the file's own memory where an unpacked block can be
// read in place, else in Owned.
struct TBlockRows {
  // Where this is filled, Rows points into it. Moving the struct keeps the vector's buffer and so
  // the span valid; copying it would leave the copy's span on the first one's buffer.
  std::vector<std::uint8_t> Owned;
  std::span<const std::uint8_t> Rows;
};

// The caller sets the block's Offset and Packed, and this fills in its lengths and, for a packed
// block, its item size. Rows holds exactly shape.Total bytes on return; each shortfall throws,
// with the block's name and offset in the message.
TBlockRows BlockRows(const TByteSource& file, const TFaults& faults, TSpriteBlockInfo& block,
                     const TRowShape& shape, const char* name, const std::string& what) {
  const std::string where = std::string(name) + " block at " + HexOffset(block.Offset);
  const std::uint64_t left = file.Size() - block.Offset;
  if (!block.Packed) {
    // Checked before anything is allocated or read, since the size comes from the header and
    // ReadAt must stay within the source.
    if (shape.Total > left)
      faults.Fail(where + " runs past the end of the file: " + what + " needs " +
                  Bytes(shape.Total) + ", the file has " + Bytes(left) + " from there");
    block.Length = block.UnpackedLength = shape.Total;
    TBlockRows rows;
    // Nothing is copied here, so these rows are valid only as long as the source's memory.
    if (const std::span<const std::uint8_t> view = file.View(); !view.empty()) {
      rows.Rows = view.subspan(static_cast<std::size_t>(block.Offset),
                               static_cast<std::size_t>(shape.Total));
      return rows;
    }
    rows.Owned.resize(static_cast<std::size_t>(shape.Total));
    file.ReadAt(block.Offset, rows.Owned);
    rows.Rows = rows.Owned;
    return rows;
  }

  std::uint8_t head[kRLEHeaderSize] = {};
  // The whole header must be in the file before ReadAt may fetch it.
  if (left < kRLEHeaderSize)
    faults.Fail(where + ": RLE block at " + HexOffset(block.Offset) +
                " runs past the end of the file: " + Bytes(left) +
                " left, shorter than its 8-byte header");
  file.ReadAt(block.Offset, head);
  TRLEBlockInfo header;
  try {
    // The block's file offset goes in as the base, so that offsets in the messages count from the
    // start of the file.
    header = ReadRLEHeader(head, static_cast<std::size_t>(block.Offset));
  } catch (const TSpriteFormatError& e) {
    // Thrown again with the chain prefix and the block's name, which the RLE functions do not
    // know.
    faults.Fail(where + ": " + e.what());
  }
  block.ItemSize = header.ItemSize;
  block.UnpackedLength = header.UnpackedLength;
  // Only a block that is too short is refused. One that unpacks to more is accepted, and its
  // surplus is not unpacked.
  if (header.UnpackedLength < shape.Total)
    faults.Fail(where + " is an RLE block of " + Bytes(header.UnpackedLength) + " unpacked, but " +
                what + " needs " + Bytes(shape.Total));
  // Checked before the rows are allocated: no more than the rest of the file
  // can stand for.
  if (shape.Total > MaxRLEUnpackedLength(left - kRLEHeaderSize, header.ItemSize))
    faults.Fail(where + ": " + what + " needs " + Bytes(shape.Total) +
                ", more than the RLE groups in the " + Bytes(left - kRLEHeaderSize) +
                " from there to the end of the file can stand for");
  // The allocation is bounded by the bytes that are left: with 1-byte items, 10 bytes of groups
  // are at most 5 runs of 129, so no more than 645 bytes are asked for.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(shape.Total));
  TByteCursor in(file, block.Offset + kRLEHeaderSize);
  std::uint64_t end = 0;
  try {
    // Unpacking stops once rows is full. The cursor runs over the whole file, so groups are
    // limited by the file's end, not by a length of the block.
    end = UnpackRLEGroups(in, header, rows, "the file");
  } catch (const TSpriteFormatError& e) {
    faults.Fail(where + ": " + e.what());
  }
  // Counts the header and the groups that were read: a block at 100 whose last group ends at 140
  // has length 40. Groups left unread are not in it.
  block.Length = end - block.Offset;
  TBlockRows result;
  result.Owned = std::move(rows);
  result.Rows = result.Owned;
  return result;
}

// The mode is a template argument so that item size and colour conversion are fixed at compile
// time for the loop. The alpha byte is not touched; DecodeMaskRow writes it.
template <TColourMode Mode>
void DecodePixelRow(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
  constexpr std::size_t kItem = TItemCodec<Mode>::kItemSize;
  for (std::size_t x = 0; x < width; ++x, out += 4, in += kItem) {
    const TRgb c = TItemCodec<Mode>::Shown(in);
    out[0] = c.R;
    out[1] = c.G;
    out[2] = c.B;
  }
}

// The alpha of a row's pixels from its mask row: an alpha byte each, or a
// bitmask item of itemSize bytes each; opaque without a mask.
void DecodeMaskRow(TMaskMode mask, const std::uint8_t* in, std::size_t itemSize, std::size_t width,
                   std::uint8_t* out) {
  std::uint8_t* alpha = out + 3;
  switch (mask) {
    case mmSolid:
      // in is not read here and may be null.
      for (std::size_t x = 0; x < width; ++x) alpha[x * 4] = 0xFF;
      return;
    case mmAlpha:
      // One byte a pixel whatever the mode, so itemSize plays no part.
      for (std::size_t x = 0; x < width; ++x) alpha[x * 4] = in[x];
      return;
    case mmBitmask:
      // The system clears the screen where mask bits are set and then puts
      // the pattern in: an item without set bits leaves the background.
      for (std::size_t x = 0; x < width; ++x, in += itemSize) {
        bool set = false;
        // One set bit anywhere in the item makes the pixel fully opaque: a two-byte item 00 01
        // gives 0xFF. There is no partial transparency in a bitmask.
        for (std::size_t i = 0; i < itemSize; ++i) set = set || in[i] != 0;
        alpha[x * 4] = set ? 0xFF : 0x00;
      }
      return;
  }
}

// Every row of a high-colour sprite's unpacked blocks.
void DecodeHighColour(const TSpriteImage& sprite, std::span<const std::uint8_t> pixels,
                      const TRowShape& pixelShape, std::span<const std::uint8_t> mask,
                      const TRowShape& maskShape, std::vector<std::uint8_t>& rgba) {
  const std::size_t width = sprite.Header.Width;
  for (std::size_t y = 0; y < sprite.Header.Height; ++y)
    DecodeSpriteRow(sprite.Mode, sprite.MaskMode, pixels.data() + y * pixelShape.RowBytes,
                    sprite.MaskMode == mmSolid ? nullptr : mask.data() + y * maskShape.RowBytes,
                    width, rgba.data() + y * width * 4);
}

// A QL sprite's colour number and mask of unit x of a row: mode 4 has 16
// pixels in 4 bytes (green bits, red bits of pixels 0-7, then of 8-15), mode
// 8 has 8 pixels of two units each in 4 bytes (GFGFGFGF and RBRBRBRB of
// pixels 0-3, then of 4-7; the flash bit is left alone). A mask bit set in
// either byte makes the pixel opaque.
struct TQLPixel {
  // Index into the colour table of the mode: 0 to 3 in mode 4, 0 to 7 in mode 8.
  int Colour;
  bool Opaque;
};

TQLPixel QLPixel(TColourMode mode, const std::uint8_t* pattern, const std::uint8_t* mask,
                 std::size_t x) {
  if (mode == cmQL4) {
    // Unit 26, for example: 26 / 16 * 4 = 4, plus 2 for the second half of its group, gives byte
    // 6; the shift is 7 - 2 = 5. Its green bit is bit 5 of byte 6, its red bit is bit 5 of byte 7.
    const std::size_t at = x / 16 * 4 + (x % 16) / 8 * 2;
    const int shift = 7 - static_cast<int>(x % 8);
    const int green = (pattern[at] >> shift) & 1, red = (pattern[at + 1] >> shift) & 1;
    const bool opaque = mask == nullptr || (((mask[at] | mask[at + 1]) >> shift) & 1) != 0;
    return {green << 1 | red, opaque};
  }
  // Two neighbouring units give the same pixel. Units 10 and 11 are pixel 5: byte 2 and shift 4,
  // so green is bit 5 of byte 2, red bit 5 of byte 3 and blue bit 4 of byte 3.
  const std::size_t pixel = x / 2;
  const std::size_t at = pixel / 8 * 4 + (pixel % 8) / 4 * 2;
  const int shift = 6 - static_cast<int>(pixel % 4) * 2;
  const int g = (pattern[at] >> (shift + 1)) & 1;
  const int r = (pattern[at + 1] >> (shift + 1)) & 1, b = (pattern[at + 1] >> shift) & 1;
  // A pixel covers two mask bits, hence the 3 where mode 4 tests a single bit.
  const bool opaque = mask == nullptr || (((mask[at] | mask[at + 1]) >> shift) & 3) != 0;
  return {g << 2 | r << 1 | b, opaque};
}

// One row length serves both blocks, so the mask must have the pattern's layout; ReadSpriteImage
// reads both with the same shape.
void DecodeQL(const TSpriteImage& sprite, std::span<const std::uint8_t> pattern,
              std::span<const std::uint8_t> mask, std::uint64_t rowBytes,
              std::vector<std::uint8_t>& rgba) {
  const std::size_t width = sprite.Header.Width;
  for (std::size_t y = 0; y < sprite.Header.Height; ++y) {
    const std::uint8_t* in = pattern.data() + y * rowBytes;
    // Without a mask this is null, which QLPixel takes as opaque.
    const std::uint8_t* bits = mask.empty() ? nullptr : mask.data() + y * rowBytes;
    std::uint8_t* out = rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, out += 4) {
      const TQLPixel p = QLPixel(sprite.Mode, in, bits, x);
      const TRgb c = sprite.Mode == cmQL4 ? kQLMode4Colours[static_cast<std::size_t>(p.Colour)]
                                          : kQLMode8Colours[static_cast<std::size_t>(p.Colour)];
      out[0] = c.R;
      out[1] = c.G;
      out[2] = c.B;
      out[3] = p.Opaque ? 0xFF : 0x00;
    }
  }
}

}  // namespace

// For high-colour modes only. Colour and alpha are written by separate passes to different bytes
// of rgba, which must have room for width * 4. maskRow may be null when mask is mmSolid.
void DecodeSpriteRow(TColourMode mode, TMaskMode mask, const std::uint8_t* pixelRow,
                     const std::uint8_t* maskRow, std::size_t width, std::uint8_t* rgba) {
  // Turns the run-time mode into the compile-time constant that DecodePixelRow needs.
  WithHighColourMode(mode, [&](auto m) { DecodePixelRow<m.value>(pixelRow, width, rgba); });
  const auto itemSize = static_cast<std::size_t>(TraitsOf(mode).ItemSize);
  DecodeMaskRow(mask, maskRow, itemSize, width, rgba);
}

// Decodes the big-endian fields without judging them; CheckedHeader does that. The one demand is
// that the fixed part lies within the file.
TSpriteHeader ReadSpriteHeader(const TByteSource& file, std::uint64_t offset) {
  std::uint8_t b[kHeaderSize + 8] = {};
  // The first comparison keeps the subtraction in the second from wrapping.
  if (file.Size() < offset || file.Size() - offset < kHeaderSize)
    throw TSpriteFormatError("the sprite header at " + HexOffset(offset) +
                             " runs past the end of the file");
  // The optional 8 bytes are read along where the file has them; a file that ends right after the
  // fixed part is still read.
  const std::uint64_t size = std::min<std::uint64_t>(sizeof b, file.Size() - offset);
  file.ReadAt(offset, std::span<std::uint8_t>(b, static_cast<std::size_t>(size)));
  TSpriteHeader h;
  h.FormatWord = ReadBE16(b);
  h.Version = b[2];
  h.Control = b[3];
  h.Width = ReadBE16(b + 4);
  h.Height = ReadBE16(b + 6);
  // The origin is signed: 0xFFFE is -2.
  h.OriginX = static_cast<std::int16_t>(ReadBE16(b + 8));
  h.OriginY = static_cast<std::int16_t>(ReadBE16(b + 10));
  h.PixelPointer = static_cast<std::int32_t>(ReadBE32(b + 12));
  h.MaskPointer = static_cast<std::int32_t>(ReadBE32(b + 16));
  h.NextPointer = static_cast<std::int32_t>(ReadBE32(b + 20));
  // Needs both the control bit and the bytes; otherwise the field keeps its default.
  if ((h.Control & scOptionsField) != 0 && size >= 28) h.Options = ReadBE32(b + 24);
  if ((h.Control & scSpriteBlockField) != 0 && size >= 32) h.SpriteBlock = ReadBE32(b + 28);
  return h;
}

// Block and chain pointers are not followed, so start need hold no more than the header. The
// result is dropped: returning at all means that the header passed.
void CheckSpriteFileStart(const TByteSource& start, const TSpriteReadLimits& limits) {
  CheckedHeader(start, 0, 0, limits);
}

// Reads headers only, no pixel or mask data. The members come in chain order, which need not be
// their order in the file.
std::vector<TSpriteMember> ReadSpriteChain(const TByteSource& file,
                                           const TSpriteReadLimits& limits) {
  std::vector<TSpriteMember> chain;
  std::set<std::uint64_t> seen;
  std::uint64_t offset = 0;
  // Members may share their blocks, so a small file can stand for any number
  // of large sprites: the limit holds for the chain's pixels together.
  std::uint64_t pixels = 0;
  for (;;) {
    // The size before the push is the new member's index, counted from 0.
    chain.push_back(ReadMember(file, offset, chain.size(), limits));
    // Entered before the pointer is followed, so a sprite that points to itself is caught as well.
    seen.insert(offset);
    const TSpriteHeader& h = chain.back().Header;
    const TFaults faults(chain.size() - 1, offset);
    pixels += std::uint64_t{h.Width} * h.Height;
    // With a limit of 1000, three sprites of 20x20 add up to 400, 800 and 1200: the third is
    // refused although each is small enough alone.
    if (pixels > limits.MaxPixels)
      throw TSpriteLimitError(faults.Prefix() + "the sprites of the chain up to this one have " +
                                  std::to_string(pixels) +
                                  " pixels together, more than the limit of " +
                                  std::to_string(limits.MaxPixels) + " pixels",
                              h.Width, h.Height, limits.MaxPixels);
    if (h.NextPointer == 0) return chain;
    const std::uint64_t next =
        Target(faults, "next-sprite", offset + kNextPointerField, h.NextPointer, file.Size());
    // This ends the walk on a file whose pointers form a ring: each round must reach an offset not
    // seen before, and the file has a finite number of them.
    if (seen.count(next) != 0)
      faults.Fail("next-sprite pointer " + HexOffset(static_cast<std::uint32_t>(h.NextPointer)) +
                  " at " + HexOffset(offset + kNextPointerField) + " leads back to the sprite at " +
                  HexOffset(next) + ": the chain loops");
    offset = next;
  }
}

TSpriteImage ReadSpriteImage(const TByteSource& file, const TSpriteMember& member,
                             const TSpriteReadLimits& limits) {
  const std::uint64_t pixels = std::uint64_t{member.Header.Width} * member.Header.Height;
  // Catches a member that was changed, or read with a larger limit, before its size is used for
  // allocations. This is the caller's mistake, hence not a format error.
  if (pixels > limits.MaxPixels || pixels == 0)
    throw std::invalid_argument("ReadSpriteImage: a member that ReadSpriteChain refuses");
  TSpriteImage sprite;
  static_cast<TSpriteMember&>(sprite) = member;
  const TSpriteHeader& h = sprite.Header;
  const TFaults faults(member.Index, member.Offset);
  const std::string size = std::to_string(h.Width) + "x" + std::to_string(h.Height);
  if (h.Form() == kQLSpriteForm) {
    // A pointer counts from its own field, not from the start of the sprite.
    sprite.PixelBlock.Offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(member.Offset) +
                                                          kPixelPointerField + h.PixelPointer);
    // Pattern and mask rows alike.
    const TRowShape shape =
        Shape(static_cast<std::uint64_t>(QLRowBytes(h.Width)), h.Height, 1, true);
    const std::string what =
        "a " + size + " " + std::string(TraitsOf(sprite.Mode).Name) + " sprite";
    const TBlockRows pattern = BlockRows(file, faults, sprite.PixelBlock, shape, "pixel", what);
    TBlockRows mask;
    if (sprite.MaskMode != mmSolid) {
      sprite.MaskBlock.Offset = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(member.Offset) + kMaskPointerField + h.MaskPointer);
      mask = BlockRows(file, faults, sprite.MaskBlock, shape, "mask", what + "'s mask");
    }
    // Allocated after both blocks have been read, so a file that fails there never costs this
    // memory.
    sprite.Rgba.resize(static_cast<std::size_t>(pixels) * 4);
    DecodeQL(sprite, pattern.Rows, mask.Rows, shape.RowBytes, sprite.Rgba);
    return sprite;
  }
  const auto bytesPerPixel = static_cast<std::uint64_t>(TraitsOf(sprite.Mode).ItemSize);
  const std::string inMode = " in " + std::string(TraitsOf(sprite.Mode).Name);

  sprite.PixelBlock.Offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(member.Offset) +
                                                        kPixelPointerField + h.PixelPointer);
  // Pixels and mask have a packing bit each, so one block may be packed and the other not.
  sprite.PixelBlock.Packed = (h.Control & sfPixelsRLE) != 0;
  const TRowShape pixelShape = Shape(h.Width, h.Height, bytesPerPixel, true);
  const TBlockRows pixelRows = BlockRows(file, faults, sprite.PixelBlock, pixelShape, "pixel",
                                         "a " + size + " sprite" + inMode);

  // Both stay empty for a sprite without a mask; DecodeHighColour then passes a null mask row.
  TRowShape maskShape;
  TBlockRows maskRows;
  if (sprite.MaskMode != mmSolid) {
    const bool alpha = sprite.MaskMode == mmAlpha;
    sprite.MaskBlock.Offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(member.Offset) +
                                                         kMaskPointerField + h.MaskPointer);
    sprite.MaskBlock.Packed = (h.Control & sfMaskRLE) != 0;
    // An alpha mask has one byte a pixel and no pad. A bitmask has the item size and padding of
    // the pixel rows.
    maskShape = Shape(h.Width, h.Height, alpha ? 1 : bytesPerPixel, !alpha);
    maskRows = BlockRows(file, faults, sprite.MaskBlock, maskShape, "mask",
                         alpha ? "a " + size + " alpha mask" : "a " + size + " bitmask" + inMode);
  }

  sprite.Rgba.resize(static_cast<std::size_t>(pixels) * 4);
  DecodeHighColour(sprite, pixelRows.Rows, pixelShape, maskRows.Rows, maskShape, sprite.Rgba);
  return sprite;
}

// Reads the first sprite alone: the next-sprite pointer is neither checked nor followed. The
// source only refers to the caller's bytes, while the returned pixels are a copy of their own.
TSpriteImage ReadSprite(std::span<const std::uint8_t> file, const TSpriteReadLimits& limits) {
  const TMemorySource source(file);
  TSpriteMember first = ReadMember(source, 0, 0, limits);
  return ReadSpriteImage(source, first, limits);
}

}  // namespace sprconv
