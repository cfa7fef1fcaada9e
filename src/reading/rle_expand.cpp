#include "reading/rle_expand.h"

#include <cstring>
#include <string>

#include "reading/hex_text.h"

namespace sprconv {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw TSpriteFormatError(what);
}

}  // namespace

TRLEBlockInfo ReadRLEHeader(std::span<const std::uint8_t> block, std::size_t baseOffset) {
  if (block.size() < kRLEHeaderSize)
    Fail("RLE block at " + HexOffset(baseOffset) + " is " + std::to_string(block.size()) +
         " bytes long, shorter than its 8-byte header");
  if (block[0] != 'R' || block[1] != 'L' || block[2] != 'E')
    Fail("RLE block at " + HexOffset(baseOffset) + " has no \"RLE\" signature (" +
         HexBytes(block.first(3)) + ")");
  const int itemSize = block[3] - '0';
  if (itemSize != 1 && itemSize != 2 && itemSize != 4)
    Fail("RLE block at " + HexOffset(baseOffset) + " has an invalid item size digit " +
         HexBytes(block.subspan(3, 1)) + " at " + HexOffset(baseOffset + 3));
  TRLEBlockInfo info;
  info.ItemSize = itemSize;
  info.UnpackedLength = (std::uint32_t{block[4]} << 24) | (std::uint32_t{block[5]} << 16) |
                        (std::uint32_t{block[6]} << 8) | std::uint32_t{block[7]};
  return info;
}

std::uint64_t MaxRLEUnpackedLength(std::uint64_t groupBytes, std::int32_t itemSize) {
  const auto s = static_cast<std::uint64_t>(itemSize);
  // A run group of 128 items takes 1 + s bytes; a last, shorter group can add
  // at most one more group's worth.
  return (groupBytes / (1 + s) + 1) * 128 * s;
}

std::vector<std::uint8_t> ExpandRLE(std::span<const std::uint8_t> block,
                                    std::uint32_t maxUnpackedLength, TRLEBlockInfo* info,
                                    std::size_t baseOffset) {
  const TRLEBlockInfo header = ReadRLEHeader(block, baseOffset);
  const std::uint32_t length = header.UnpackedLength;
  const auto s = static_cast<std::size_t>(header.ItemSize);
  if (length % s != 0)
    Fail("RLE unpacked length " + std::to_string(length) + " at " + HexOffset(baseOffset + 4) +
         " is not a multiple of the item size " + std::to_string(s));
  if (length > maxUnpackedLength)
    Fail("RLE unpacked length " + std::to_string(length) + " at " + HexOffset(baseOffset + 4) +
         " exceeds the expected " + std::to_string(maxUnpackedLength));
  if (length > MaxRLEUnpackedLength(block.size() - kRLEHeaderSize, header.ItemSize))
    Fail("RLE unpacked length " + std::to_string(length) + " at " + HexOffset(baseOffset + 4) +
         " is more than a block of " + std::to_string(block.size()) + " bytes can hold");

  std::vector<std::uint8_t> out(length);
  std::size_t in = kRLEHeaderSize;
  std::size_t produced = 0;
  while (produced < length) {
    if (in >= block.size())
      Fail("RLE block ends at " + HexOffset(baseOffset + in) + " after " +
           std::to_string(produced) + " of its " + std::to_string(length) + " unpacked bytes");
    const std::size_t at = in;
    const auto c = static_cast<std::int8_t>(block[in++]);
    if (c == -128) Fail("RLE control byte $80 at " + HexOffset(baseOffset + at));
    const std::size_t items =
        c >= 0 ? static_cast<std::size_t>(c) + 1 : static_cast<std::size_t>(1 - c);
    const std::size_t bytes = items * s;
    if (bytes > length - produced)
      Fail("RLE group at " + HexOffset(baseOffset + at) + " runs past the unpacked length " +
           std::to_string(length));
    const std::size_t source = c >= 0 ? bytes : s;
    if (source > block.size() - in)
      Fail("RLE group at " + HexOffset(baseOffset + at) + " runs past the end of the block");
    if (c >= 0) {
      std::memcpy(out.data() + produced, block.data() + in, bytes);
    } else if (s == 1) {
      std::memset(out.data() + produced, block[in], bytes);
    } else {
      for (std::size_t i = 0; i < items; ++i)
        std::memcpy(out.data() + produced + i * s, block.data() + in, s);
    }
    in += source;
    produced += bytes;
  }
  if (info != nullptr) *info = {header.ItemSize, length, in};
  return out;
}

}  // namespace sprconv
