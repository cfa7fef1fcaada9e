// libFuzzer target: bytes as a binary sprite file. The reader must refuse or
// decode it without touching memory outside the file; a decoded sprite is
// written as a PNG and must load back to the same pixels. The bytes are also
// fed to the RLE packer and expander, which must give back what they were
// given. A broken expectation throws std::logic_error, which libFuzzer
// reports as a crash, like any exception other than the promised refusals.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/rle.h"
#include "png/png_image.h"
#include "png/png_writer.h"
#include "reading/rle_expand.h"
#include "reading/sprite_reader.h"

namespace {

// Sprites up to this many pixels are written as PNG and loaded back.
constexpr std::uint64_t kMaxRoundTripPixels = std::uint64_t{1} << 18;
// Largest block the RLE expander is allowed to make from the raw bytes.
constexpr std::uint32_t kMaxExpanded = std::uint32_t{1} << 24;

void Require(bool condition, const char* what) {
  if (!condition) throw std::logic_error(std::string("fuzz_sprite: ") + what);
}

// Reads one sprite of the chain and writes it as a PNG that must load back
// to the same pixels.
void ReadBackMember(const sprconv::TByteSource& file, const sprconv::TSpriteMember& member) {
  sprconv::TSpriteImage sprite;
  try {
    sprite = sprconv::ReadSpriteImage(file, member);
  } catch (const sprconv::TSpriteFormatError&) {
    return;
  }
  const std::uint64_t w = sprite.Header.Width;
  const std::uint64_t h = sprite.Header.Height;
  Require(sprite.Rgba.size() == w * h * 4, "pixel count");
  Require(sprconv::ColourModeOfFormatWord(sprite.Header.FormatWord) == sprite.Mode, "mode");
  for (const sprconv::TSpriteBlockInfo* b : {&sprite.PixelBlock, &sprite.MaskBlock})
    Require(b->Offset + b->Length <= file.Size(), "block outside the file");
  if (sprite.MaskMode == sprconv::mmSolid)
    for (std::size_t i = 3; i < sprite.Rgba.size(); i += 4)
      Require(sprite.Rgba[i] == 255, "solid sprite not opaque");
  if (w * h == 0 || w * h > kMaxRoundTripPixels) return;

  const std::vector<std::uint8_t> png = sprconv::EncodeRgbaPng(
      static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), sprite.Rgba);
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  Require(image.ColorType() == 6 && image.BitDepth() == 8, "PNG kind");
  Require(std::vector<std::uint8_t>(image.Pixels().begin(), image.Pixels().end()) == sprite.Rgba,
          "PNG does not load back to the sprite's pixels");
}

// Every sprite of the chain; the reader refuses what it cannot read with a
// format error or, for sizes above its limit, a limit error.
void ReadBack(std::span<const std::uint8_t> bytes) {
  const sprconv::TMemorySource file(bytes);
  std::vector<sprconv::TSpriteMember> chain;
  try {
    chain = sprconv::ReadSpriteChain(file);
  } catch (const sprconv::TSpriteFormatError&) {
    return;
  } catch (const sprconv::TSpriteLimitError&) {
    return;
  }
  Require(!chain.empty(), "an empty chain");
  for (const sprconv::TSpriteMember& member : chain) {
    Require(member.Offset + 24 <= bytes.size(), "header outside the file");
    ReadBackMember(file, member);
  }
}

void ExpandRaw(std::span<const std::uint8_t> bytes) {
  try {
    sprconv::TRLEBlockInfo info;
    const std::vector<std::uint8_t> data = sprconv::ExpandRLE(bytes, kMaxExpanded, &info);
    Require(data.size() == info.UnpackedLength, "expanded length");
    Require(info.ConsumedLength <= bytes.size(), "consumed past the block");
    Require(data.size() % static_cast<std::size_t>(info.ItemSize) == 0, "partial item");
  } catch (const sprconv::TSpriteFormatError&) {
  }
}

// Packs the bytes in items of 1, 2 and 4 and expands the block again.
void PackRaw(std::span<const std::uint8_t> bytes) {
  for (const std::int32_t item : {1, 2, 4}) {
    const std::size_t length =
        bytes.size() / static_cast<std::size_t>(item) * static_cast<std::size_t>(item);
    std::vector<std::uint8_t> buffer(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(length));
    std::int32_t packedLength = static_cast<std::int32_t>(length);
    if (!sprconv::CompressRLE(buffer, item, packedLength, true)) {
      Require(packedLength == static_cast<std::int32_t>(length), "length changed without packing");
      Require(std::equal(buffer.begin(), buffer.end(), bytes.begin()), "buffer changed");
      continue;
    }
    // Even, and never longer than the data (it may be as long, by its pad byte).
    Require(packedLength % 2 == 0 && static_cast<std::size_t>(packedLength) <= length,
            "packed block longer than the data or odd");
    const std::vector<std::uint8_t> back = sprconv::ExpandRLE(
        std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(packedLength)));
    Require(std::equal(back.begin(), back.end(), bytes.begin()) && back.size() == length,
            "RLE round trip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ReadBack(bytes);
  ExpandRaw(bytes);
  PackRaw(bytes);
  return 0;
}
