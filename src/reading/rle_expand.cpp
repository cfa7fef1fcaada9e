/*
 * Unpacks run-length coded blocks. ExpandRLE checks the header, holds the claimed length against
 * the caller's limit and against what the block could stand for, and only then allocates and runs
 * the group loop. That loop reads through a cursor, so it also serves callers whose block lies
 * inside a larger source and who want only the start of the data. Errors leave as
 * TSpriteFormatError, with offsets shifted by the base or bias passed in.
 */
#include "reading/rle_expand.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "text/hex.h"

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
  if (!IsRLEItemSize(itemSize))
    Fail("RLE block at " + HexOffset(baseOffset) + " has an invalid item size digit " +
         HexBytes(block.subspan(3, 1)) + " at " + HexOffset(baseOffset + 3));
  TRLEBlockInfo info;
  info.ItemSize = itemSize;
  info.UnpackedLength = ReadBE32(block.data() + 4);
  return info;
}

std::uint64_t MaxRLEUnpackedLength(std::uint64_t groupBytes, std::int32_t itemSize) {
  // With 2-byte items and 9 group bytes: 9 / 3 + 1 = 4 groups of 129 * 2 bytes, so 1032 at most.
  const auto s = static_cast<std::uint64_t>(itemSize);
  // A run group of 129 items takes 1 + s bytes; a last, shorter group can add
  // at most one more group's worth.
  return (groupBytes / (1 + s) + 1) * 129 * s;
}

std::uint64_t UnpackRLEGroups(TByteCursor& in, const TRLEBlockInfo& header,
                              std::span<std::uint8_t> out, std::string_view end,
                              std::uint64_t bias) {
  const auto s = static_cast<std::size_t>(header.ItemSize);
  const std::uint64_t length = header.UnpackedLength;
  std::uint8_t item[4];
  std::size_t produced = 0;
  while (produced < out.size()) {
    if (in.Left() == 0)
      Fail("RLE block ends at " + HexOffset(bias + in.Position()) + " (the end of " +
           std::string(end) + ") after " + std::to_string(produced) + " of its " +
           std::to_string(out.size()) + " unpacked bytes");
    const std::uint64_t at = bias + in.Position();
    const std::uint8_t c = in.Next();
    const bool literal = c < 128;
    // A literal count byte of 0 still stands for one item, so each group adds at least one byte
    // and the loop ends.
    const std::size_t items = literal ? std::size_t{c} + 1 : RunItems(c);
    const std::size_t bytes = items * s;
    // Needs out to be no longer than the unpacked length; then produced never exceeds length and
    // the subtraction cannot wrap.
    if (bytes > length - produced)
      Fail("RLE group at " + HexOffset(at) + " runs past the unpacked length " +
           std::to_string(length));
    const std::size_t source = literal ? bytes : s;
    if (source > in.Left())
      Fail("RLE group at " + HexOffset(at) + " runs past the end of " + std::string(end));
    // Only what out has room for is kept; the rest of the group is read over.
    const std::size_t kept = std::min(bytes, out.size() - produced);
    std::uint8_t* to = out.data() + produced;
    if (literal) {
      in.Read(std::span<std::uint8_t>(to, kept));
      // Moves on to the end of the group even when out filled up in its middle, so the returned
      // position is always a group border.
      in.Skip(bytes - kept);
    } else {
      in.Read(std::span<std::uint8_t>(item, s));
      if (s == 1) {
        std::memset(to, item[0], kept);
      } else {
        // Repeats the item byte by byte, since kept may end inside an item when out is cut short.
        for (std::size_t i = 0; i < kept; ++i) to[i] = item[i % s];
      }
    }
    produced += kept;
  }
  return in.Position();
}

std::vector<std::uint8_t> ExpandRLE(std::span<const std::uint8_t> block,
                                    std::uint32_t maxUnpackedLength, TRLEBlockInfo* info,
                                    std::size_t baseOffset) {
  TRLEBlockInfo header = ReadRLEHeader(block, baseOffset);
  const std::uint32_t length = header.UnpackedLength;
  if (length > maxUnpackedLength)
    Fail("RLE unpacked length " + std::to_string(length) + " at " + HexOffset(baseOffset + 4) +
         " exceeds the expected " + std::to_string(maxUnpackedLength));
  if (length > MaxRLEUnpackedLength(block.size() - kRLEHeaderSize, header.ItemSize))
    Fail("RLE unpacked length " + std::to_string(length) + " at " + HexOffset(baseOffset + 4) +
         " is more than a block of " + std::to_string(block.size()) + " bytes can hold");

  std::vector<std::uint8_t> out(length);
  const TMemorySource source(block);
  // Starting behind the header in a source that is the block itself makes each position an offset
  // in the block, so the end position is the consumed length, header included.
  TByteCursor in(source, kRLEHeaderSize);
  const std::uint64_t endOfGroups = UnpackRLEGroups(in, header, out, "the block", baseOffset);
  header.ConsumedLength = static_cast<std::size_t>(endOfGroups);
  if (info != nullptr) *info = header;
  return out;
}

}  // namespace sprconv
