// libFuzzer target: bytes as a PNG file. Whatever loads goes through the whole
// conversion in every colour mode and mask kind, packed and unpacked, to both
// writers in memory, and the binary sprites are read back, the same as the
// sprite made row by row (TShownSpriteRows); the alpha mask must hold the
// alpha of the values the encoders took. The bytes are also
// written to disk: loaded from there they must give the same image or the
// same refusal, and converted from there, row by row, the same sprite file as
// the image loaded whole, or a refusal where the load failed. A broken
// expectation throws std::logic_error, which libFuzzer reports as a crash,
// like any exception other than the refusals the interfaces promise.
//
// Mutations nearly always break a chunk checksum, so the bytes are loaded as
// they are and then again with every checksum made right, which lets the
// search reach the decoder and the conversion behind the checksum test.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "conversion/convert_error.h"
#include "conversion/convert_file.h"
#include "conversion/pixel_values.h"
#include "conversion/shown_rows.h"
#include "conversion/sprite_builder.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "reading/rle_expand.h"
#include "reading/sprite_reader.h"
#include "sprite/format.h"
#include "work_folder.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

// Images are decoded up to this many pixels and converted up to the second
// limit; larger ones are legal but only slow the search down.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 22;
constexpr std::uint64_t kMaxConvertedPixels = std::uint64_t{1} << 16;

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::logic_error("fuzz_png: " + what);
}

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Width x height from an IHDR at its usual place, 0 when there is none.
std::uint64_t ClaimedPixels(const std::uint8_t* data, std::size_t size) {
  if (size < 24) return 0;
  return std::uint64_t{Be32(data + 16)} * Be32(data + 20);
}

// The bytes with the checksum of every whole chunk recomputed.
TBytes WithRightChecksums(const std::uint8_t* data, std::size_t size) {
  TBytes bytes(data, data + size);
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint32_t length = Be32(data + at);
    if (length > size - at - 12) break;
    const uLong crc = crc32(crc32(0, nullptr, 0), data + at + 4, static_cast<uInt>(length + 4));
    std::uint8_t* out = bytes.data() + at + 8 + length;
    out[0] = static_cast<std::uint8_t>(crc >> 24);
    out[1] = static_cast<std::uint8_t>(crc >> 16);
    out[2] = static_cast<std::uint8_t>(crc >> 8);
    out[3] = static_cast<std::uint8_t>(crc);
    at += 12 + length;
  }
  return bytes;
}

const fs::path& WorkFolder() {
  static const scfuzz::TWorkFolder folder("fuzz_png");
  return folder.Path();
}

TBytes Written(const sprconv::TSprite& sprite, const sprconv::TConvertOptions& options,
               const std::string& name) {
  sprconv::TMemoryStream stream;
  sprconv::WriteSprite(stream, sprite, options, name);
  return std::move(stream.Bytes);
}

// A packed block must expand to exactly the block it was packed from.
void CheckBlock(const sprconv::TBlock& unpacked, const sprconv::TBlock& block, bool packed,
                const char* name) {
  if (!packed) {
    Require(block == unpacked, name);
    return;
  }
  Require(block.size() % 2 == 0 && block.size() <= unpacked.size(), name);
  const TBytes expanded = sprconv::ExpandRLE(block);
  Require(std::equal(expanded.begin(), expanded.end(), unpacked.begin(), unpacked.end()), name);
}

struct TCase {
  sprconv::TColourMode Mode;
  sprconv::TMaskMode Mask;
  bool Shadow;
};

constexpr TCase kCases[] = {
    {sprconv::cm16, sprconv::mmBitmask, false}, {sprconv::cm16, sprconv::mmSolid, false},
    {sprconv::cm16, sprconv::mmAlpha, false},   {sprconv::cm16, sprconv::mmAlpha, true},
    {sprconv::cm32, sprconv::mmBitmask, false}, {sprconv::cm32, sprconv::mmSolid, false},
    {sprconv::cm32, sprconv::mmAlpha, false},   {sprconv::cm32, sprconv::mmAlpha, true},
    {sprconv::cm64, sprconv::mmBitmask, false}, {sprconv::cm64, sprconv::mmSolid, false},
    {sprconv::cm64, sprconv::mmAlpha, false},   {sprconv::cm64, sprconv::mmAlpha, true},
};

sprconv::TConvertOptions OptionsOf(const TCase& c, bool rle) {
  sprconv::TConvertOptions o;
  o.ColourMode = c.Mode;
  o.MaskMode = c.Mask;
  o.Shadow = c.Shadow;
  o.OriginX = sprconv::kCentreOrigin;
  o.OriginY = sprconv::kCentreOrigin;
  o.RLE = rle;
  return o;
}

void Convert(const sprconv::TPngImage& png, const TCase& c) {
  sprconv::TConvertOptions o = OptionsOf(c, false);
  sprconv::TSprite plain;
  try {
    plain = sprconv::BuildSprite(png, o);
  } catch (const sprconv::TConvertError&) {
    // Only a sprite wider or taller than its header can hold is refused.
    Require(png.Width() + (c.Shadow ? 4 : 0) > sprconv::kMaxSpriteSide ||
                png.Height() + (c.Shadow ? 3 : 0) > sprconv::kMaxSpriteSide,
            "unexpected refusal");
    return;
  }
  o.RLE = true;
  const sprconv::TSprite packed = sprconv::BuildSprite(png, o);

  const sprconv::TSpriteLayout& l = plain.Layout;
  Require(
      l.Width == png.Width() + (c.Shadow ? 4 : 0) && l.Height == png.Height() + (c.Shadow ? 3 : 0),
      "sprite size");
  Require(plain.Pixels.size() == std::size_t(l.PixelStride) * std::size_t(l.Height),
          "pixel block length");
  CheckBlock(plain.Pixels, packed.Pixels, packed.Layout.PixelsPacked, "packed pixel block");
  CheckBlock(plain.Mask, packed.Mask, packed.Layout.MaskPacked, "packed mask block");

  for (const bool binary : {true, false}) {
    o.Binary = binary;
    o.RLE = false;
    const TBytes plainFile = Written(plain, o, "fuzz");
    o.RLE = true;
    const TBytes packedFile = Written(packed, o, "fuzz");
    Require(!plainFile.empty() && !packedFile.empty(), "empty output");
    if (!binary) {
      Require(plainFile.back() == '\n' && packedFile.back() == '\n', "assembler line end");
      continue;
    }
    Require(plainFile.size() == 24 + plain.Pixels.size() + plain.Mask.size(), "file length");
    // Every sprite the writer makes must read back, packed or not, to the
    // same image; the alpha mask holds the image's alpha.
    if (std::uint64_t{static_cast<std::uint32_t>(l.Width)} * static_cast<std::uint32_t>(l.Height) >
        sprconv::kDefaultMaxPixels)
      continue;
    const sprconv::TSpriteImage a = sprconv::ReadSprite(plainFile);
    const sprconv::TSpriteImage b = sprconv::ReadSprite(packedFile);
    Require(a.Rgba == b.Rgba, "packed and unpacked sprites read back differently");
    Require(a.Rgba.size() == std::size_t(l.Width) * std::size_t(l.Height) * 4, "read back size");
    // The preview's sprite, made row by row without a file, is the same.
    sprconv::TImageRows rows(png);
    sprconv::TShownSpriteRows shown(rows, sprconv::InfoOf(png), o);
    const std::size_t rowBytes = std::size_t(l.Width) * 4;
    for (std::int32_t y = 0; y < l.Height; ++y)
      Require(std::equal(a.Rgba.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes),
                         a.Rgba.begin() + std::ptrdiff_t((std::size_t(y) + 1) * rowBytes),
                         shown.NextRow()),
              "the sprite made row by row differs from the sprite file read back");
    if (c.Mask == sprconv::mmAlpha && !c.Shadow) {
      const std::vector<std::uint8_t> values = sprconv::PixelValuesOf(png);
      const std::uint8_t* source = values.data();
      for (std::size_t i = 3; i < a.Rgba.size(); i += 4)
        Require(a.Rgba[i] == source[i], "alpha mask differs from the image's alpha");
    }
  }
}

bool SameImage(const sprconv::TPngImage& a, const sprconv::TPngImage& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.ColorType() == b.ColorType() &&
         a.BitDepth() == b.BitDepth() && a.Interlaced() == b.Interlaced() &&
         a.Gamma() == b.Gamma() && a.HasTrns() == b.HasTrns() &&
         std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin(), b.Pixels().end());
}

// The bytes from disk, for one of the cases. Loaded, the same image as
// loaded is (or the same refusal, refusal its message). Converted row by
// row, the same sprite as from the loaded image and the same file as the
// writer makes in memory; or, when the load failed, a refusal and no output.
// The conversion's refusal need not be the load's: from disk the header is
// judged before the image data, so an image too large for a sprite is
// refused as such even where its data is broken too.
void FromDisk(const TBytes& bytes, const sprconv::TPngImage* loaded, const std::string& refusal,
              const TCase& c) {
  const fs::path input = WorkFolder() / "input.png";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  sprconv::TPngImage fromFile;
  try {
    fromFile.LoadFromFile(input);
    Require(loaded != nullptr, "the file loads, its bytes did not");
    Require(SameImage(fromFile, *loaded), "the file loads as another image than its bytes");
  } catch (const sprconv::TPngError& e) {
    Require(loaded == nullptr, "the file is refused, its bytes loaded: " + std::string(e.what()));
    Require(e.what() == refusal, "the file is refused as \"" + std::string(e.what()) +
                                     "\", its bytes as \"" + refusal + "\"");
  }

  const sprconv::TConvertOptions o = OptionsOf(c, true);
  if (loaded == nullptr) {
    try {
      sprconv::ConvertFile(input, o);
    } catch (const sprconv::TPngError&) {
      Require(!fs::exists(WorkFolder() / "input.spr"), "output left after a failure");
      return;
    } catch (const sprconv::TConvertError&) {
      Require(!fs::exists(WorkFolder() / "input.spr"), "output left after a failure");
      return;
    }
    throw std::logic_error("fuzz_png: converted from disk a file whose load fails");
  }
  sprconv::TSprite whole;
  try {
    whole = sprconv::BuildSprite(*loaded, o);
  } catch (const sprconv::TConvertError&) {
    try {
      sprconv::TPngRowReader reader(input, o.MaxPixels);
      sprconv::BuildSprite(reader, o);
    } catch (const sprconv::TConvertError&) {
      return;
    }
    throw std::logic_error("fuzz_png: converted from disk an image refused when loaded");
  }
  const sprconv::TConvertResult result = sprconv::ConvertFile(input, o);
  std::ifstream in(result.OutputPath, std::ios::binary);
  const TBytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Require(file == Written(whole, o, result.SpriteName),
          "converting from disk gives another file than the loaded image");
  fs::remove(result.OutputPath);
}

// Loads the bytes; false, with the message in refusal, when they are
// refused.
bool Load(sprconv::TPngImage& png, std::span<const std::uint8_t> bytes, std::string& refusal) {
  try {
    png.LoadFromMemory(bytes);
    return true;
  } catch (const sprconv::TPngError& e) {
    Require(png.Empty(), "image kept after a failed load");
    refusal = e.what();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (ClaimedPixels(data, size) > kMaxDecodedPixels) return -1;
  sprconv::TPngImage png;
  std::string refusal;
  const TBytes repaired = WithRightChecksums(data, size);
  if (!std::equal(repaired.begin(), repaired.end(), data))
    Load(png, std::span<const std::uint8_t>(data, size), refusal);
  // The case converted from disk varies with the input.
  const TCase& diskCase = kCases[size % std::size(kCases)];
  if (!Load(png, repaired, refusal)) {
    FromDisk(repaired, nullptr, refusal, diskCase);
    return 0;
  }
  const std::size_t pixels = std::size_t(png.Width()) * std::size_t(png.Height());
  Require(png.Width() > 0 && png.Height() > 0, "loaded an empty image");
  Require(png.Pixels().size() == pixels * 4, "row data length");
  if (pixels > kMaxConvertedPixels) return 0;

  FromDisk(repaired, &png, {}, diskCase);
  for (const TCase& c : kCases) Convert(png, c);
  return 0;
}
