/*
 * Builds the bytes of an ASE sprite file in memory from a recipe. BuildAse walks the frames, has
 * the helpers lay out the data of each layer, tag list, slice and cel, and wraps each piece in a
 * chunk with its size and type. Sizes and counts stand before what they measure, so every frame's
 * chunks are gathered before its head, and the file header is filled in last. Recipe values are
 * written without being checked against each other.
 */
#include "ase_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace sctest {
namespace {

// The length before the text is 16 bits, counted in bytes, with no terminator, so the text must
// not exceed 65535 bytes.
void PutString(TBytes& bytes, const std::string& text) {
  PutLe16(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void PutChunk(TBytes& frame, std::uint16_t type, const TBytes& data) {
  // The size counts its own 4 bytes and the 2 of the type: 10 bytes of data give 16.
  PutLe32(frame, static_cast<std::uint32_t>(data.size() + 6));
  PutLe16(frame, type);
  frame.insert(frame.end(), data.begin(), data.end());
}

TBytes LayerData(const TAseLayerRecipe& layer, bool uuid) {
  TBytes d;
  PutLe16(d, layer.Flags);
  PutLe16(d, layer.Type);
  PutLe16(d, layer.Level);
  PutLe16(d, 0);
  PutLe16(d, 0);
  PutLe16(d, layer.Blend);
  d.push_back(layer.Opacity);
  d.insert(d.end(), 3, 0);
  PutString(d, layer.Name);
  // Layers of type 2 alone carry this field; in another layer it would shift whatever follows the
  // name.
  if (layer.Type == 2) PutLe32(d, layer.Tileset);
  if (uuid) d.insert(d.end(), 16, 0xAB);
  return d;
}

TBytes CelData(const TAseCelRecipe& cel, bool stored) {
  TBytes d;
  PutLe16(d, cel.Layer);
  // The cast keeps the two's complement bits, so X = -1 is stored as FF FF.
  PutLe16(d, static_cast<std::uint16_t>(cel.X));
  PutLe16(d, static_cast<std::uint16_t>(cel.Y));
  d.push_back(cel.Opacity);
  PutLe16(d, static_cast<std::uint16_t>(cel.Kind));
  PutLe16(d, static_cast<std::uint16_t>(cel.Z));
  d.insert(d.end(), 5, 0);
  switch (cel.Kind) {
    case TAseCelKind::Raw:
      PutLe16(d, cel.Width);
      PutLe16(d, cel.Height);
      d.insert(d.end(), cel.Pixels.begin(), cel.Pixels.end());
      break;
    case TAseCelKind::Linked:
      PutLe16(d, cel.LinkFrame);
      break;
    case TAseCelKind::Compressed: {
      PutLe16(d, cel.Width);
      PutLe16(d, cel.Height);
      // A Stream in the recipe goes in as it is, in place of the compressed Pixels.
      const TBytes stream = cel.Stream ? *cel.Stream : AseZlib(cel.Pixels, stored);
      d.insert(d.end(), stream.begin(), stream.end());
      break;
    }
    case TAseCelKind::Tilemap: {
      PutLe16(d, cel.Width);
      PutLe16(d, cel.Height);
      // Tiles are 32 bits wide, so Pixels holds 4 bytes for each. The masks that follow split that
      // word without overlap: the low 29 bits, then one bit each for the top three.
      PutLe16(d, 32);
      PutLe32(d, 0x1FFFFFFF);
      PutLe32(d, 0x20000000);
      PutLe32(d, 0x40000000);
      PutLe32(d, 0x80000000);
      d.insert(d.end(), 10, 0);
      const TBytes stream = AseZlib(cel.Pixels, stored);
      d.insert(d.end(), stream.begin(), stream.end());
      break;
    }
  }
  return d;
}

TBytes TagsData(const std::vector<TAseTagRecipe>& tags) {
  TBytes d;
  PutLe16(d, static_cast<std::uint32_t>(tags.size()));
  d.insert(d.end(), 8, 0);
  for (const TAseTagRecipe& tag : tags) {
    PutLe16(d, tag.From);
    PutLe16(d, tag.To);
    d.push_back(tag.Direction);
    PutLe16(d, tag.Repeat);
    d.insert(d.end(), 6, 0);
    d.insert(d.end(), {0x12, 0x34, 0x56, 0});  // the old colour, then a zero
    PutString(d, tag.Name);
  }
  return d;
}

TBytes SliceData(const TAseSliceRecipe& slice) {
  TBytes d;
  // The first key decides for the whole slice, as the flags are written once. A later key lacking
  // a value the first one has makes value() throw; one with an extra value has it left out.
  // Without keys both flags are 0.
  const bool centre = !slice.Keys.empty() && slice.Keys.front().Centre.has_value();
  const bool pivot = !slice.Keys.empty() && slice.Keys.front().Pivot.has_value();
  PutLe32(d, static_cast<std::uint32_t>(slice.Keys.size()));
  PutLe32(d, (centre ? 1u : 0u) | (pivot ? 2u : 0u));
  PutLe32(d, 0);
  PutString(d, slice.Name);
  for (const TAseSliceKeyRecipe& key : slice.Keys) {
    PutLe32(d, key.Frame);
    PutLe32(d, static_cast<std::uint32_t>(key.X));
    PutLe32(d, static_cast<std::uint32_t>(key.Y));
    PutLe32(d, key.Width);
    PutLe32(d, key.Height);
    if (centre)
      for (const std::int32_t v : key.Centre.value()) PutLe32(d, static_cast<std::uint32_t>(v));
    if (pivot)
      for (const std::int32_t v : key.Pivot.value()) PutLe32(d, static_cast<std::uint32_t>(v));
  }
  return d;
}

}  // namespace

void PutLe16(TBytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first: 0x11223344 becomes 44 33 22 11.
void PutLe32(TBytes& bytes, std::uint32_t value) {
  PutLe16(bytes, value & 0xFFFF);
  PutLe16(bytes, value >> 16);
}

// Makes a complete zlib stream of raw, either compressed by zlib or, when stored is set, written
// here as uncompressed blocks between the zlib header and the checksum.
TBytes AseZlib(const TBytes& raw, bool stored) {
  if (!stored) {
    // On entry to compress2 size is the room in out, afterwards the length used, hence the resize.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    TBytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
      throw std::runtime_error("zlib cannot compress");
    out.resize(size);
    return out;
  }
  // 78 01: deflate, 32K window, no dictionary, the lowest level.
  TBytes out = {0x78, 0x01};
  std::size_t at = 0;
  // The body runs once even for empty input, since the stream needs a final block, here one of
  // length 0.
  do {
    // A block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465.
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 0xFFFF);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    PutLe16(out, static_cast<std::uint32_t>(n));
    // Deflate wants the length repeated with its bits inverted: 5 is followed by 0xFFFA.
    PutLe16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  const uLong adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));
  // The checksum goes high byte first, unlike the other numbers here.
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

TBytes AsePaletteData(std::uint32_t size, std::uint32_t first,
                      const std::vector<std::array<std::uint8_t, 4>>& colours) {
  TBytes d;
  PutLe32(d, size);
  PutLe32(d, first);
  // The last index is inclusive: 256 colours from 0 end at 255. Colours must not be empty, or this
  // falls below first; BuildAse leaves the chunk out for an empty palette.
  PutLe32(d, first + static_cast<std::uint32_t>(colours.size()) - 1);
  d.insert(d.end(), 8, 0);
  for (const auto& c : colours) {
    PutLe16(d, 0);
    d.insert(d.end(), c.begin(), c.end());
  }
  return d;
}

TBytes AseOldPaletteData(const std::vector<std::pair<std::uint8_t, TBytes>>& packets) {
  TBytes d;
  PutLe16(d, static_cast<std::uint32_t>(packets.size()));
  for (const auto& [skip, rgb] : packets) {
    d.push_back(skip);
    d.push_back(static_cast<std::uint8_t>(rgb.size() / 3));  // 256 colours: 0
    d.insert(d.end(), rgb.begin(), rgb.end());
  }
  return d;
}

TBytes BuildAse(const TAseRecipe& recipe) {
  // Room for the file header, which needs the total size and is copied in at the end.
  TBytes file(128, 0);
  std::size_t frameIndex = 0;
  for (const TAseFrameRecipe& frame : recipe.Frames) {
    TBytes chunks;
    std::uint32_t count = 0;
    const auto add = [&](std::uint16_t type, const TBytes& data) {
      PutChunk(chunks, type, data);
      ++count;
    };
    // What describes the whole sprite goes into the first frame, ahead of its cels, which refer to
    // layers by number.
    if (frameIndex == 0) {
      if (!recipe.Palette.empty())
        add(0x2019,
            AsePaletteData(static_cast<std::uint32_t>(recipe.Palette.size()), 0, recipe.Palette));
      for (const TAseLayerRecipe& layer : recipe.Layers)
        add(0x2004, LayerData(layer, (recipe.Flags & 4) != 0));
      if (!recipe.Tags.empty()) add(0x2018, TagsData(recipe.Tags));
      for (const TAseSliceRecipe& slice : recipe.Slices) add(0x2022, SliceData(slice));
    }
    for (const TAseCelRecipe& cel : frame.Cels) add(0x2005, CelData(cel, recipe.StoredDeflate));
    for (const TAseChunk& chunk : frame.After) add(chunk.Type, chunk.Data);
    TBytes head;
    // The frame's size includes its own head of 16 bytes.
    PutLe32(head, static_cast<std::uint32_t>(16 + chunks.size()));
    PutLe16(head, 0xF1FA);
    // The older count field has 16 bits and stops at 0xFFFF; the 32-bit one below holds the full
    // number. 70000 chunks give 0xFFFF here and 70000 there. With OldChunkCount the second is 0,
    // which leaves readers this one.
    PutLe16(head, count > 0xFFFE ? 0xFFFF : count);
    PutLe16(head, frame.Duration);
    PutLe16(head, 0);
    PutLe32(head, recipe.OldChunkCount ? 0 : count);
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), chunks.begin(), chunks.end());
    ++frameIndex;
  }
  TBytes header;
  PutLe32(header, static_cast<std::uint32_t>(file.size()));
  PutLe16(header, 0xA5E0);
  PutLe16(header, static_cast<std::uint32_t>(recipe.Frames.size()));
  PutLe16(header, recipe.Width);
  PutLe16(header, recipe.Height);
  PutLe16(header, recipe.Depth);
  PutLe32(header, recipe.Flags);
  PutLe16(header, recipe.Speed);
  PutLe32(header, 0);
  PutLe32(header, 0);
  header.push_back(recipe.TransparentIndex);
  header.insert(header.end(), 3, 0);
  PutLe16(header, static_cast<std::uint32_t>(recipe.Palette.size()));
  header.push_back(1);  // pixel width and height: square pixels
  header.push_back(1);
  // The fields take 36 bytes; the other 92 of the header stay zero.
  std::copy(header.begin(), header.end(), file.begin());
  return file;
}

}  // namespace sctest
