/*
 * Decodes Aseprite sprite files, from disk or memory, and flattens their frames to straight-alpha
 * RGBA. Opening a reader walks the header, frames and chunks once, noting where each cel's pixels
 * lie rather than loading them, and then Settle builds the layer tree, resolves linked cels and
 * refuses what cannot be drawn. Drawing a frame brings the palette up to that frame, sorts the
 * shown cels, inflates their images row by row and blends them onto the canvas. The scratch
 * buffers, palette and kept image parts live in one state object shared by successive draws, so
 * frames of one reader have to be drawn one at a time. Damage found in the file is reported as
 * TAseError, with offsets where they are known.
 */
#include "ase/ase_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>

#include "io/input_file.h"
#include "text/hex.h"
#include "text/utf8_text.h"

namespace sprconv {
namespace {

constexpr std::uint16_t kFileMagic = 0xA5E0;
constexpr std::uint16_t kFrameMagic = 0xF1FA;
constexpr std::uint64_t kHeaderBytes = 128;
constexpr std::uint64_t kFrameHeaderBytes = 16;
constexpr std::uint64_t kChunkHeaderBytes = 6;

constexpr std::uint16_t kOldPalette8 = 0x0004;
constexpr std::uint16_t kOldPalette6 = 0x0011;
constexpr std::uint16_t kLayerChunk = 0x2004;
constexpr std::uint16_t kCelChunk = 0x2005;
constexpr std::uint16_t kTagsChunk = 0x2018;
constexpr std::uint16_t kPaletteChunk = 0x2019;
constexpr std::uint16_t kSliceChunk = 0x2022;

// Header flags.
constexpr std::uint32_t kLayerOpacityValid = 1;
// When set, a group is drawn on a canvas of its own and then blended as one layer; when clear, its
// children are drawn straight onto the parent canvas and the group's own opacity and blend mode
// play no part.
constexpr std::uint32_t kGroupsComposited = 2;
// Layer flags and types.
constexpr std::uint16_t kVisible = 1;
// On a layer with this flag the transparent index is drawn as an ordinary palette colour instead
// of leaving a hole.
constexpr std::uint16_t kBackground = 8;
// A layer with this flag is treated as hidden, whatever its visible flag says.
constexpr std::uint16_t kReference = 64;
constexpr std::uint16_t kImageLayer = 0;
constexpr std::uint16_t kGroupLayer = 1;
// Accepted while the layer is hidden; Settle refuses the file if such a layer would be shown.
constexpr std::uint16_t kTilemapLayer = 2;
// Cel types.
constexpr std::uint16_t kRawCel = 0;
// Holds no pixels, just the number of a frame whose cel on the same layer supplies the image.
constexpr std::uint16_t kLinkedCel = 1;
constexpr std::uint16_t kCompressedCel = 2;
constexpr std::uint16_t kTilemapCel = 3;

// 64 KiB, the size of both the header window and the buffer that feeds inflate. It must stay at
// 65535 or more, because TFields::String asks the window for a whole string in one call and a
// string's length is a 16-bit number.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// Indexed by the layer's blend mode number and used for error messages; Settle accepts mode 0
// alone on the layers that are blended.
constexpr const char* kBlendNames[] = {
    "Normal",     "Multiply",   "Screen",     "Overlay",    "Darken",    "Lighten", "Color Dodge",
    "Color Burn", "Hard Light", "Soft Light", "Difference", "Exclusion", "Hue",     "Saturation",
    "Color",      "Luminosity", "Addition",   "Subtract",   "Divide"};

std::string At(std::uint64_t offset) {
  return "at offset " + HexOffset(offset);
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// x * y / 255, rounded to nearest, for x and y from 0 to 255.
inline std::uint32_t Mul255(std::uint32_t x, std::uint32_t y) {
  // Divides by 255 without a division. For 128 and 128, t is 16384 + 128 = 16512, t >> 8 is 64,
  // and (16512 + 64) >> 8 gives 64, where the exact quotient is about 64.25. Full opacity changes
  // nothing: y = 255 gives back x.
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// Where the file's bytes come from.
class TSource {
 public:
  virtual ~TSource() = default;
  virtual std::uint64_t Size() const = 0;
  // size bytes at offset, which lie within Size().
  virtual void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) = 0;
  // The file's version as it is now; nothing for bytes in memory.
  virtual std::optional<TFileVersion> Version() const { return std::nullopt; }
};

// Reads on demand from an open file that it owns, so the file stays open as long as the reader
// does.
class TFileSource final : public TSource {
 public:
  explicit TFileSource(TInputFile file) : file_(std::move(file)) {}
  std::uint64_t Size() const override { return file_.Size(); }
  std::optional<TFileVersion> Version() const override { return file_.Now(); }
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
    // The size was taken when the file was opened and checked then, so a short read here means the
    // file changed underneath; without this check the rest of the buffer would be taken for file
    // data.
    if (file_.ReadAt(offset, out, size) != size)
      throw TAseError("the file became shorter while it was read");
  }

 private:
  TInputFile file_;
};

// Reads from bytes that belong to the caller. The span is not copied, so the memory must outlive
// the reader built on it.
class TMemorySource final : public TSource {
 public:
  explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
    // No range check here: callers keep offset + size within Size(), as the base class asks.
    std::memcpy(out, bytes_.data() + offset, size);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A piece of the file held for the small reads of headers and fields.
class TWindow {
 public:
  explicit TWindow(TSource& source) : source_(source), bytes_(kPiece) {}
  // size (at most kPiece) bytes at offset, which lie within the file; valid
  // until the next call.
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t size) {
    // Reloads from the requested offset when any part of the request falls outside what is held.
    // With 0 to 65535 held, 4 bytes at 65534 do not fit, so the window starts again at 65534. Both
    // start_ and held_ begin at 0, which makes the first request load.
    if (offset < start_ || offset + size > start_ + held_) {
      // Near the end of the file less than a full piece is held, so that the source is not asked
      // for bytes past its size.
      held_ = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, source_.Size() - offset));
      start_ = offset;
      source_.Read(offset, bytes_.data(), held_);
    }
    return bytes_.data() + (offset - start_);
  }
  TSource& Source() { return source_; }

 private:
  TSource& source_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t start_ = 0;
  std::size_t held_ = 0;
};

// Little-endian fields read one after another from [position, end) of the
// file; a field that would pass end is refused, naming what is read.
class TFields {
 public:
  // position must not lie past end, since Left() subtracts unsigned numbers. Several readers may
  // share one window, because the fields are copied out before the next request can replace its
  // bytes.
  TFields(TWindow& window, std::uint64_t position, std::uint64_t end, std::string what)
      : window_(window), position_(position), end_(end), what_(std::move(what)) {}

  std::uint64_t Position() const { return position_; }
  std::uint64_t Left() const { return end_ - position_; }

  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  // A 16-bit length followed by that many bytes, returned as stored with no check of their
  // encoding. A length past the end is reported at the offset of the length field, which is why
  // that offset is saved first.
  std::string String(const char* of) {
    const std::uint64_t at = position_;
    const std::uint16_t length = U16();
    if (length > Left())
      Fail(at, std::string("the chunk ends within the ") + of + " of " +
                   Plural(length, "byte", "bytes"));
    const std::uint8_t* p = Take(length);
    return std::string(reinterpret_cast<const char*>(p), length);
  }
  void Skip(std::uint64_t size) {
    Need(size);
    position_ += size;
  }
  // Throws unless size bytes are left.
  void Need(std::uint64_t size, const std::string& of = {}) const {
    if (size > Left())
      Fail(position_,
           of.empty() ? "the chunk ends before its fields do" : "the chunk ends before " + of);
  }
  [[noreturn]] void Fail(std::uint64_t offset, const std::string& why) const {
    throw TAseError("damaged Aseprite file: " + what_ + " " + At(offset) + ": " + why);
  }

 private:
  // The one way to the bytes for the field methods: it checks the range, then advances. The
  // pointer lasts until the window's next call, so callers use it up at once.
  const std::uint8_t* Take(std::size_t size) {
    Need(size);
    const std::uint8_t* p = window_.Bytes(position_, size);
    position_ += size;
    return p;
  }

  TWindow& window_;
  std::uint64_t position_;
  std::uint64_t end_;
  std::string what_;
};

// A layer as its chunk gives it, plus its place in the tree. Parent, Shown and Children keep their
// defaults until Settle fills them in.
struct TLayer {
  std::string Name;
  std::uint16_t Flags = 0;
  std::uint16_t Type = 0;
  std::uint16_t Level = 0;
  std::uint16_t Blend = 0;
  std::uint8_t Opacity = 255;
  std::uint32_t Tileset = 0;
  // Index into Layers of the group this layer lies in, or -1 at the top level.
  std::int32_t Parent = -1;
  bool Shown = false;  // its own flag, every group above it, not a reference layer
  std::vector<std::int32_t> Children;
};

// One layer's content in one frame. The pixels stay in the file, and Data and DataBytes say where.
// A linked cel keeps its own position, opacity and Z but takes its image from the cel that
// SourceFrame and SourceCel name, once Settle has set them.
struct TCel {
  std::uint16_t Layer = 0;
  std::int16_t X = 0, Y = 0;
  std::uint8_t Opacity = 255;
  std::uint16_t Type = 0;
  std::int16_t Z = 0;
  std::uint16_t Width = 0, Height = 0;
  std::uint64_t Chunk = 0;  // the chunk's offset, for messages
  std::uint64_t Data = 0;   // the pixels (raw) or the zlib stream (compressed)
  std::uint64_t DataBytes = 0;
  std::uint16_t LinkFrame = 0;  // a linked cel's target frame
  // The cel whose image this one shows (itself unless linked).
  std::uint32_t SourceFrame = 0;
  // Index within the Cels of SourceFrame, not a layer number. It stays valid because no cel is
  // added after the links are followed.
  std::uint32_t SourceCel = 0;
  // While links are followed: 0 not yet, 1 on the way, 2 SourceFrame and
  // SourceCel set.
  std::uint8_t Resolved = 0;
  // The cels that show this one's image: itself and the links to it.
  std::uint32_t Uses = 0;
};

// What one palette chunk changes: its entries up to index 255 (an indexed
// pixel is a byte).
struct TPaletteUpdate {
  bool New = false;        // a palette chunk; else one of the old ones
  std::uint64_t Size = 0;  // a palette chunk's new size; for old ones the highest index + 1
  std::vector<std::uint8_t> At;
  std::vector<std::array<std::uint8_t, 4>> Colours;
};

// What is kept of a frame after opening: enough to draw it later without walking its chunks again.
struct TFrameIndex {
  std::uint64_t Offset = 0;
  std::uint16_t Duration = 0;
  std::vector<TCel> Cels;
  std::vector<TPaletteUpdate> Palettes;
};

// The rows of a cel's image, as stored, one at a time: raw bytes read as
// they are, a zlib stream inflated as it is needed.
class TCelRows {
 public:
  // in is a scratch buffer lent by the caller and must outlive this object, as zlib keeps a
  // pointer into it between rows. rowBytes is the length of a full stored row, not of the part on
  // the canvas.
  TCelRows(TSource& source, const TCel& cel, std::size_t rowBytes, std::vector<std::uint8_t>& in,
           std::string what)
      : source_(source),
        compressed_(cel.Type == kCompressedCel),
        next_(cel.Data),
        end_(cel.Data + cel.DataBytes),
        rowBytes_(rowBytes),
        rows_(cel.Height),
        in_(in),
        what_(std::move(what)) {
    // If inflateInit fails, the constructor throws and the destructor does not run, so live_ is
    // set only afterwards, when there is a stream to end.
    if (compressed_ && inflateInit(&stream_) != Z_OK) throw TAseError(what_ + ": zlib failed");
    live_ = compressed_;
  }
  ~TCelRows() {
    if (live_) inflateEnd(&stream_);
  }
  // Not copyable: zlib's stream holds allocated state, and a copy would end the same stream twice.
  TCelRows(const TCelRows&) = delete;
  TCelRows& operator=(const TCelRows&) = delete;

  // Must be called at most once for each row of the image; for raw pixels nothing here counts the
  // rows. row needs room for rowBytes_ bytes.
  void Next(std::uint8_t* row) {
    if (!compressed_) {
      source_.Read(next_, row, rowBytes_);
      next_ += rowBytes_;
      return;
    }
    Inflate(row, rowBytes_, false);
    ++done_;
  }
  // After the last row: the stream must end there.
  void Finish() {
    // ended_ may still be false after a complete image, because inflate can deliver the last pixel
    // before it has processed the stream's trailer. Asking for one more byte makes it go on to the
    // trailer and its checksum, and shows whether there are pixels too many.
    if (!compressed_ || ended_) return;
    std::uint8_t extra = 0;
    Inflate(&extra, 1, true);
  }

 private:
  // Fills out with size bytes, fetching input as it runs dry. With atEnd the meaning turns round:
  // reaching the stream's end is the good result, and getting the byte asked for is the error.
  void Inflate(std::uint8_t* out, std::size_t size, bool atEnd) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(size);
    while (stream_.avail_out > 0) {
      // The stream ended with output still wanted. While rows are read this means missing pixels,
      // and done_ counts the rows completed before: a stream that stops within the fourth row of
      // ten is reported as 3 rows of 10.
      if (ended_) {
        if (atEnd) return;
        throw TAseError(what_ + ": its zlib data holds " + Plural(done_, "row", "rows") + " of " +
                        Plural(rows_, "row", "rows") + " of pixels");
      }
      if (stream_.avail_in == 0) {
        // Input is cut at end_, so a stream that does not finish cannot run on into the next
        // chunk.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(in_.size(), end_ - next_));
        if (n == 0) throw TAseError(what_ + ": its zlib data is cut short");
        source_.Read(next_, in_.data(), n);
        next_ += n;
        stream_.next_in = in_.data();
        stream_.avail_in = static_cast<uInt>(n);
      }
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
      } else if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) {
        throw TAseError(what_ + ": damaged zlib data" +
                        (stream_.msg != nullptr ? std::string(": ") + stream_.msg : std::string()));
      }
    }
    if (atEnd)
      throw TAseError(what_ + ": its zlib data holds more than its " +
                      Plural(rows_, "row", "rows") + " of pixels");
  }

  TSource& source_;
  bool compressed_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::size_t rowBytes_;
  std::uint64_t rows_;
  std::uint64_t done_ = 0;
  std::vector<std::uint8_t>& in_;
  std::string what_;
  z_stream stream_{};
  bool live_ = false;
  bool ended_ = false;
};

}  // namespace

// Compares bytes 4 and 5 with E0 and A5, the magic number in little-endian order; it comes after
// the 4-byte file size. A prefix that is too short gives false.
bool IsAseSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kAseSignatureBytes && bytes[4] == (kFileMagic & 0xFF) &&
         bytes[5] == (kFileMagic >> 8);
}

// Accepts both endings in upper or lower case, so "WALK.ASE" passes. A file named just ".ase" does
// not, as std::filesystem takes that for a name without an extension.
bool IsAseName(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  // The cast matters: std::tolower is undefined for negative values, which a plain char of a
  // non-ASCII name can have.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (ending == ".aseprite" || ending == ".ase") && path.stem() != "";
}

// A key holds from its frame until a later key takes over. With keys at frames 0 and 5, frame 3
// gets the first and frame 7 the second; a frame before the first key gets null. Keys need not be
// sorted, and of two for the same frame the later in the list wins.
const TAseSliceKey* SliceKeyAt(const TAseSlice& slice, std::int32_t frame) {
  const TAseSliceKey* found = nullptr;
  for (const TAseSliceKey& key : slice.Keys)
    if (key.Frame <= frame && (found == nullptr || key.Frame >= found->Frame)) found = &key;
  // An empty key hides the slice from its frame on. It is tested after the search, so the slice
  // does not fall back to an older key that still has a size.
  if (found == nullptr || found->Width == 0 || found->Height == 0) return nullptr;
  return found;
}

// Takes the first slice, in file order, whose key at this frame has a pivot; slices that are
// hidden there or have none are passed over.
std::optional<TAsePoint> PivotAt(const std::vector<TAseSlice>& slices, std::int32_t frame) {
  for (const TAseSlice& slice : slices) {
    const TAseSliceKey* key = SliceKeyAt(slice, frame);
    if (key != nullptr && key->HasPivot) {
      // The pivot is stored relative to the slice's corner, so the two are added to get canvas
      // coordinates. The sum of two 32-bit numbers may not fit in 32 bits, so it is made in 64 and
      // clamped.
      const std::int64_t x = std::int64_t{key->X} + key->PivotX;
      const std::int64_t y = std::int64_t{key->Y} + key->PivotY;
      return TAsePoint{static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max())),
                       static_cast<std::int32_t>(
                           std::clamp<std::int64_t>(y, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()))};
    }
  }
  return std::nullopt;
}

// Everything behind a reader. Source has to be set before Open, which parses the whole file and
// finishes with Settle; after that the index is read while drawing and the members for frame by
// frame reading change. Window refers to *Source and is declared after it, so it is destroyed
// first.
struct TAseReader::TState {
  std::unique_ptr<TSource> Source;
  std::unique_ptr<TWindow> Window;
  std::uint64_t MaxPixels = 0;

  std::int32_t Width = 0, Height = 0;
  std::int32_t Depth = 32;
  std::uint32_t Flags = 0;
  std::uint16_t Speed = 0;
  std::uint8_t TransparentIndex = 0;
  std::vector<TLayer> Layers;
  std::vector<std::int32_t> TopLayers;
  std::vector<TFrameIndex> Frames;
  std::vector<TAnimationTag> Tags;
  std::vector<TAseSlice> Slices;

  // Reading frame by frame.
  std::size_t NextFrame = 0;
  std::size_t PalettesApplied = 0;  // frames whose palette updates are in Palette
  // Entries no chunk has set are opaque black.
  std::array<std::array<std::uint8_t, 4>, 256> Palette = [] {
    std::array<std::array<std::uint8_t, 4>, 256> black{};
    for (auto& entry : black) entry = {0, 0, 0, 255};
    return black;
  }();
  std::uint64_t PaletteSize = 0;
  // For the frame being drawn, the index in its Cels of each layer's cel, or -1 where the layer
  // has none. Frame refills it before drawing.
  std::vector<std::int32_t> CelOfLayer;
  std::vector<std::vector<std::uint8_t>> GroupCanvases;  // by depth, with kGroupsComposited
  // Scratch buffers kept between cels to save allocations: a stored row, the same row's visible
  // part as RGBA, and the zlib input.
  std::vector<std::uint8_t> Stored, Converted, Inflating;
  // The parts on the canvas of images larger than it that links show again
  // (DrawCel), stored as the file holds them, by the image and the place of
  // the cel that showed them.
  using TKeptKey = std::tuple<std::uint32_t, std::uint32_t, std::int16_t, std::int16_t>;
  std::map<TKeptKey, std::vector<std::uint8_t>> Kept;
  // The pixels held in Kept. Entries stay until the reader is destroyed, so this total just grows
  // and is counted against MaxPixels.
  std::uint64_t KeptPixels = 0;

  std::size_t Bpp() const { return static_cast<std::size_t>(Depth / 8); }

  std::string LayerName(std::size_t index) const {
    return "layer " + std::to_string(index) + " \"" + EscapedText(Layers[index].Name) + "\"";
  }

  void Open(std::uint64_t maxPixels) {
    MaxPixels = maxPixels;
    Window = std::make_unique<TWindow>(*Source);
    const std::uint64_t size = Source->Size();
    // Has to come before the first field is read, because the window may be asked only for bytes
    // that lie within the file.
    if (size < kHeaderBytes)
      throw TAseError("not an Aseprite file: " + Plural(size, "byte", "bytes") +
                      ", shorter than the header of 128");
    TFields header(*Window, 0, kHeaderBytes, "the header");
    const std::uint32_t declared = header.U32();
    // Checked ahead of the size, so that some other kind of file is called not an Aseprite file
    // rather than a damaged one.
    if (header.U16() != kFileMagic) throw TAseError("not an Aseprite file: no magic number 0xA5E0");
    const std::uint16_t frames = header.U16();
    Width = header.U16();
    Height = header.U16();
    Depth = header.U16();
    Flags = header.U32();
    Speed = header.U16();
    header.Skip(8);
    TransparentIndex = header.U8();
    // The size must match exactly, so a truncated download or extra bytes at the end are caught
    // before any frame is read.
    if (declared != size)
      throw TAseError("damaged Aseprite file: its header gives its size as " +
                      Plural(declared, "byte", "bytes") + ", but it has " + std::to_string(size) +
                      (declared > size ? " (cut short)" : ""));
    // Must be settled before the chunks: ReadChunk and ReadCel depend on Depth to choose whether
    // palettes matter and how many bytes a pixel takes, which is 4, 2 or 1.
    if (Depth != 32 && Depth != 16 && Depth != 8)
      throw TAseError("an Aseprite file of colour depth " + std::to_string(Depth) +
                      ": only 32 (RGBA), 16 (greyscale) and 8 (indexed) exist");
    if (Width == 0 || Height == 0)
      throw TAseError("an Aseprite canvas of " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " pixels: no pixels");
    // Multiplied in 64 bits: two 16-bit sides can make nearly 2^32 pixels, too many for a signed
    // 32-bit product.
    if (std::uint64_t(Width) * std::uint64_t(Height) > maxPixels)
      throw TAseTooLarge(std::uint64_t(Width), std::uint64_t(Height), maxPixels);
    if (frames == 0) throw TAseError("an Aseprite file of no frames");

    std::uint64_t at = kHeaderBytes;
    // Every frame takes 16 bytes at least.
    Frames.reserve(std::min<std::uint64_t>(frames, (size - kHeaderBytes) / kFrameHeaderBytes));
    for (std::size_t f = 0; f < frames; ++f) {
      const std::string what = "frame " + std::to_string(f);
      if (at + kFrameHeaderBytes > size)
        throw TAseError("damaged Aseprite file: " + what + " " + At(at) +
                        " lies past the end of the file (" + Plural(frames, "frame", "frames") +
                        " announced)");
      // Confined to the 16 header bytes. It is kept while the chunks are read because its Fail
      // names the frame in their errors too.
      TFields head(*Window, at, at + kFrameHeaderBytes, what);
      const std::uint32_t bytes = head.U32();
      if (head.U16() != kFrameMagic) head.Fail(at, "no frame magic number 0xF1FA");
      Frames.emplace_back();
      const std::uint16_t oldCount = head.U16();
      Frames[f].Offset = at;
      Frames[f].Duration = head.U16();
      head.Skip(2);
      const std::uint32_t newCount = head.U32();
      // The lower bound matters as much as the upper one: end would otherwise fall inside the
      // header, and a size of 0 would leave the walk where it is.
      if (bytes < kFrameHeaderBytes || at + bytes > size)
        head.Fail(at, "its size of " + Plural(bytes, "byte", "bytes") +
                          (bytes < kFrameHeaderBytes ? " is less than its header's 16"
                                                     : " runs past the end of the file"));
      const std::uint64_t end = at + bytes;
      // The 32-bit count wins where it is set; a file that leaves it 0 is read by the 16-bit one.
      // Both being 0 means a frame without chunks, whose size must then be exactly 16.
      const std::uint64_t chunks = newCount != 0 ? newCount : oldCount;
      std::uint64_t chunk = at + kFrameHeaderBytes;
      for (std::uint64_t c = 0; c < chunks; ++c) {
        if (chunk + kChunkHeaderBytes > end)
          head.Fail(chunk, "chunk " + std::to_string(c) + " of " + std::to_string(chunks) +
                               " lies past the frame's end at " + HexOffset(end));
        TFields ch(*Window, chunk, end, what);
        const std::uint32_t chunkBytes = ch.U32();
        const std::uint16_t type = ch.U16();
        // At least 6 bytes means that the walk moves forward and that the chunk's data does not
        // start past its end. Staying within the frame keeps a chunk from reading the next frame's
        // bytes.
        if (chunkBytes < kChunkHeaderBytes || chunk + chunkBytes > end)
          head.Fail(chunk, "a chunk of type " + HexValue(type, 4) + " of " +
                               Plural(chunkBytes, "byte", "bytes") +
                               (chunkBytes < kChunkHeaderBytes
                                    ? ", less than its header's 6"
                                    : " runs past the frame's end at " + HexOffset(end)));
        // Passes the chunk's own end, not the frame's, so that fields running over are caught at
        // the chunk.
        ReadChunk(f, type, chunk, chunk + chunkBytes);
        chunk += chunkBytes;
      }
      // Chunks must fill the frame to the byte; a gap would mean that the count or a size is
      // wrong.
      if (chunk != end)
        head.Fail(chunk, "its " + Plural(chunks, "chunk ends", "chunks end") + " " +
                             Plural(end - chunk, "byte", "bytes") + " before the frame does");
      // The old palette chunks count only in a frame without the new one.
      auto& updates = Frames[f].Palettes;
      // Done when the frame's chunks have all been read, because the new palette chunk may come
      // after the old ones. Other frames keep their old chunks.
      if (std::any_of(updates.begin(), updates.end(),
                      [](const TPaletteUpdate& u) { return u.New; }))
        updates.erase(std::remove_if(updates.begin(), updates.end(),
                                     [](const TPaletteUpdate& u) { return !u.New; }),
                      updates.end());
      at = end;
    }
    // at cannot be past size here, as each frame was checked to fit, so a difference means
    // leftover bytes.
    if (at != size)
      throw TAseError("damaged Aseprite file: " + Plural(size - at, "byte", "bytes") + " " +
                      At(at) + " after the last frame");
    Settle();
  }

  // Sorts one chunk into Layers, Tags, Slices or the frame's lists. end must be the chunk's end,
  // at least 6 bytes past chunk. Nothing that depends on other chunks is checked here, since a
  // later one may still supply it; Settle does that.
  void ReadChunk(std::size_t frame, std::uint16_t type, std::uint64_t chunk, std::uint64_t end) {
    const std::uint64_t data = chunk + kChunkHeaderBytes;
    const std::string where = "frame " + std::to_string(frame) + ": ";
    switch (type) {
      case kLayerChunk: {
        // The number in the message is the index the layer is about to get. Cels refer to layers
        // by that index, so layers must be appended in file order whether they are shown or not.
        TFields f(*Window, data, end, where + "layer chunk " + std::to_string(Layers.size()));
        TLayer layer;
        layer.Flags = f.U16();
        layer.Type = f.U16();
        layer.Level = f.U16();
        f.Skip(4);
        layer.Blend = f.U16();
        layer.Opacity = f.U8();
        f.Skip(3);
        layer.Name = f.String("name");
        if (layer.Type == kTilemapLayer) layer.Tileset = f.U32();
        Layers.push_back(std::move(layer));
        return;
      }
      case kCelChunk:
        ReadCel(frame, chunk, data, end, where);
        return;
      case kTagsChunk: {
        TFields f(*Window, data, end, where + "tags chunk");
        const std::uint16_t count = f.U16();
        f.Skip(8);
        // 19 bytes is the least a tag takes: 2 + 2 + 1 + 2 + 10 skipped + 2 for the length of an
        // empty name. A count too large for the chunk is refused before the loop; longer names are
        // checked as they are read.
        f.Need(std::uint64_t{count} * 19, "its list of " + std::to_string(count) + " tags");
        for (std::uint16_t k = 0; k < count; ++k) {
          TAnimationTag tag;
          tag.From = f.U16();
          tag.To = f.U16();
          tag.Direction = static_cast<TTagDirection>(f.U8());
          tag.Repeat = f.U16();
          f.Skip(10);
          tag.Name = f.String("tag name");
          Tags.push_back(std::move(tag));
        }
        return;
      }
      case kPaletteChunk:
        // Only indexed pixels look colours up. At other depths the chunk is stepped over unread,
        // so damage inside it goes unreported.
        if (Depth == 8) ReadPalette(frame, data, end, where);
        return;
      case kOldPalette8:
      case kOldPalette6:
        if (Depth == 8) ReadOldPalette(frame, data, end, where, type == kOldPalette6);
        return;
      case kSliceChunk: {
        TFields f(*Window, data, end, where + "slice chunk");
        const std::uint32_t keys = f.U32();
        const std::uint32_t flags = f.U32();
        f.Skip(4);
        TAseSlice slice;
        slice.Name = f.String("slice name");
        // Five 4-byte fields make 20, the centre adds 16 and the pivot 8, so keys with both take
        // 44 bytes. Checking the whole list against the chunk before reserving keeps a false count
        // from asking for gigabytes.
        const std::uint64_t keyBytes =
            20 + ((flags & 1) != 0 ? 16 : 0) + ((flags & 2) != 0 ? 8 : 0);
        f.Need(keys * keyBytes, "its list of " + std::to_string(keys) + " keys");
        slice.Keys.reserve(keys);
        for (std::uint32_t k = 0; k < keys; ++k) {
          TAseSliceKey key;
          const std::uint32_t from = f.U32();
          // The file's frame number is unsigned and Frame is signed; clamping keeps a huge number
          // from turning negative and so applying from the start.
          key.Frame = static_cast<std::int32_t>(std::min<std::uint32_t>(from, INT32_MAX));
          key.X = f.I32();
          key.Y = f.I32();
          key.Width = f.U32();
          key.Height = f.U32();
          if ((flags & 1) != 0) {
            key.HasCentre = true;
            key.CentreX = f.I32();
            key.CentreY = f.I32();
            key.CentreWidth = f.U32();
            key.CentreHeight = f.U32();
          }
          if ((flags & 2) != 0) {
            key.HasPivot = true;
            key.PivotX = f.I32();
            key.PivotY = f.I32();
          }
          slice.Keys.push_back(key);
        }
        Slices.push_back(std::move(slice));
        return;
      }
      default:
        return;  // nothing a flattened frame needs (or a later version's): skipped by its size
    }
  }

  // Notes a cel's place and size without decoding it. Whether its layer exists and its link leads
  // anywhere is left to Settle, which runs when all layers and frames are known.
  void ReadCel(std::size_t frame, std::uint64_t chunk, std::uint64_t data, std::uint64_t end,
               const std::string& where) {
    TFields f(*Window, data, end, where + "cel chunk");
    TCel cel;
    cel.Chunk = chunk;
    cel.Layer = f.U16();
    cel.X = f.I16();
    cel.Y = f.I16();
    cel.Opacity = f.U8();
    cel.Type = f.U16();
    cel.Z = f.I16();
    f.Skip(5);
    switch (cel.Type) {
      case kRawCel:
      case kCompressedCel: {
        cel.Width = f.U16();
        cel.Height = f.U16();
        const std::uint64_t pixels = std::uint64_t{cel.Width} * cel.Height;
        // Limits each image by itself, on top of the canvas check, because a cel may be far larger
        // than the canvas it is drawn on.
        if (pixels > MaxPixels) throw TAseTooLarge(cel.Width, cel.Height, MaxPixels);
        cel.Data = f.Position();
        // Right for a compressed cel, whose stream has no stored length and may use all that is
        // left of the chunk. A raw cel replaces it below with its exact size: 16 x 16 pixels at
        // depth 32 make 1024 bytes.
        cel.DataBytes = f.Left();
        if (cel.Type == kRawCel) {
          cel.DataBytes = pixels * Bpp();
          f.Need(cel.DataBytes, "its " + std::to_string(cel.Width) + " x " +
                                    std::to_string(cel.Height) + " pixels");
        }
        break;
      }
      case kLinkedCel:
        cel.LinkFrame = f.U16();
        break;
      // The tiles are not located, because no tilemap cel is ever drawn: Settle refuses shown
      // tilemap layers, and tiles on an image layer.
      case kTilemapCel:
        cel.Width = f.U16();
        cel.Height = f.U16();
        break;
      default:
        f.Fail(chunk, "unknown cel type " + std::to_string(cel.Type));
    }
    Frames[frame].Cels.push_back(cel);
  }

  void ReadPalette(std::size_t frame, std::uint64_t data, std::uint64_t end,
                   const std::string& where) {
    TFields f(*Window, data, end, where + "palette chunk");
    TPaletteUpdate update;
    update.New = true;
    update.Size = f.U32();
    const std::uint32_t first = f.U32();
    const std::uint32_t last = f.U32();
    f.Skip(8);
    // Since last is below Size, Size is at least 1 here and the count last - first + 1 cannot wrap
    // to zero.
    if (first > last || last >= update.Size)
      f.Fail(data, "it changes entries " + std::to_string(first) + " to " + std::to_string(last) +
                       " of a palette of " + std::to_string(update.Size));
    // An entry takes at least 6 bytes, 2 of flags and 4 of colour, so entries 0 to 15 need 96.
    // Names come on top and are checked one by one.
    f.Need((std::uint64_t{last} - first + 1) * 6,
           "its " + std::to_string(std::uint64_t{last} - first + 1) + " entries");
    for (std::uint64_t index = first; index <= last; ++index) {
      const std::uint16_t flags = f.U16();
      std::array<std::uint8_t, 4> colour{};
      for (std::uint8_t& c : colour) c = f.U8();
      // The name is not used but must be read, as its length decides where the next entry starts.
      if ((flags & 1) != 0) f.String("entry name");
      if (index < 256) {
        update.At.push_back(static_cast<std::uint8_t>(index));
        update.Colours.push_back(colour);
      }
    }
    Frames[frame].Palettes.push_back(std::move(update));
  }

  // Reads packets that each skip some entries and then set a run of colours, which are opaque
  // because these chunks hold no alpha. After a skip of 2, a run of 3 sets entries 2, 3 and 4 and
  // leaves Size at 5.
  void ReadOldPalette(std::size_t frame, std::uint64_t data, std::uint64_t end,
                      const std::string& where, bool sixBits) {
    TFields f(*Window, data, end, where + "old palette chunk");
    TPaletteUpdate update;
    const std::uint16_t packets = f.U16();
    // Runs on from packet to packet: a skip counts from the entry after the last one set, not from
    // 0. It may pass 255; such colours are read and dropped.
    std::uint64_t index = 0;
    for (std::uint16_t p = 0; p < packets; ++p) {
      index += f.U8();
      const std::uint8_t n = f.U8();
      // The count is one byte, so a full run of 256 is written as 0.
      const std::uint32_t count = n == 0 ? 256 : n;
      f.Need(std::uint64_t{count} * 3, "its colours");
      for (std::uint32_t k = 0; k < count; ++k, ++index) {
        std::array<std::uint8_t, 4> colour{0, 0, 0, 255};
        for (int c = 0; c < 3; ++c) {
          // With sixBits, 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130, so full
          // brightness stays full.
          const std::uint8_t v = f.U8();
          // 0 to 63 widened by repeating the top bits.
          colour[static_cast<std::size_t>(c)] =
              sixBits ? static_cast<std::uint8_t>((v & 63) << 2 | (v & 63) >> 4) : v;
        }
        if (index < 256) {
          update.At.push_back(static_cast<std::uint8_t>(index));
          update.Colours.push_back(colour);
        }
      }
      update.Size = std::max(update.Size, index);
    }
    Frames[frame].Palettes.push_back(std::move(update));
  }

  // After every chunk is known: the layers' tree, the cels' layers and
  // links, and what the reader refuses to draw.
  void Settle() {
    // Holds the path from the top level to the last layer seen, image layers included, so that a
    // child placed under one is noticed by the type check below.
    std::vector<std::int32_t> open;  // open[k]: the group open at level k
    for (std::size_t i = 0; i < Layers.size(); ++i) {
      TLayer& layer = Layers[i];
      if (layer.Level > open.size())
        throw TAseError(
            "damaged Aseprite file: " + LayerName(i) + " is at level " +
            std::to_string(layer.Level) + ", more than one below " +
            (open.empty() ? std::string("the top") : LayerName(std::size_t(open.back()))));
      // Closes whatever lies at this layer's level or deeper; what remains at the back is its
      // parent. For levels 0, 1, 1, 0 the path is cut to 0, 0, 1 and 0 entries, so layers 1 and 2
      // become children of layer 0 and layer 3 starts at the top again.
      open.resize(layer.Level);
      if (!open.empty()) {
        const std::size_t parent = std::size_t(open.back());
        if (Layers[parent].Type != kGroupLayer)
          throw TAseError("damaged Aseprite file: " + LayerName(i) + " lies in " +
                          LayerName(parent) + ", which is no group");
        layer.Parent = open.back();
        Layers[parent].Children.push_back(static_cast<std::int32_t>(i));
      } else {
        TopLayers.push_back(static_cast<std::int32_t>(i));
      }
      // One look at the parent is enough: parents come earlier in the list, so the parent's Shown
      // already takes in all the groups above it.
      layer.Shown = (layer.Flags & kVisible) != 0 && (layer.Flags & kReference) == 0 &&
                    (layer.Parent < 0 || Layers[std::size_t(layer.Parent)].Shown);
      open.push_back(static_cast<std::int32_t>(i));
    }
    // Refused as soon as the file is opened, not at the frame that shows it.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < Layers.size(); ++i) {
      const TLayer& layer = Layers[i];
      // Hidden layers may be of any type and blend mode, which is why the messages below offer
      // hiding as a way out.
      if (!layer.Shown) continue;
      if (layer.Type == kTilemapLayer)
        throw TAseError(LayerName(i) + " is a tilemap layer (tileset " +
                        std::to_string(layer.Tileset) +
                        "); tilemap layers are not supported: convert it to a normal layer in "
                        "Aseprite and save again (or hide it)");
      // A layer of a kind this reader does not know would be left out
      // without a word.
      if (layer.Type != kImageLayer && layer.Type != kGroupLayer)
        throw TAseError(LayerName(i) + " is a layer of type " + std::to_string(layer.Type) +
                        ", which this reader does not know (0 image, 1 group, 2 tilemap): convert "
                        "it to a normal layer in Aseprite and save again (or hide it)");
      // A group's blend mode is checked only when the group is blended as a whole; otherwise it
      // has no effect on the picture.
      const bool blends = layer.Type == kImageLayer ||
                          (layer.Type == kGroupLayer && (Flags & kGroupsComposited) != 0);
      if (blends && layer.Blend != 0)
        throw TAseError(
            LayerName(i) + " blends with " +
            (layer.Blend < std::size(kBlendNames) ? std::string(kBlendNames[layer.Blend])
                                                  : std::string("an unknown mode")) +
            " (blend mode " + std::to_string(layer.Blend) +
            "); only the normal blend mode is supported: set the layer to Normal in Aseprite "
            "(or hide it)");
      // Levels count from 0, so a composited group at level 2 needs canvases 0, 1 and 2, a depth
      // of 3.
      if (layer.Type == kGroupLayer && (Flags & kGroupsComposited) != 0)
        depth = std::max<std::size_t>(depth, layer.Level + 1u);
    }
    // A group composited on its own needs a canvas of its own while it is
    // drawn: one for each level of groups.
    if (depth > 0) {
      const std::uint64_t canvas = std::uint64_t(Width) * std::uint64_t(Height);
      // The extra one is the output canvas. The product is made in 64 bits, and with 16-bit sides
      // and levels it cannot overflow.
      if ((depth + 1) * canvas > MaxPixels)
        throw TAseTooLarge("Image too large: its groups, drawn on their own, nest " +
                               std::to_string(depth) + " deep: " + std::to_string(depth + 1) +
                               " canvases of " + std::to_string(Width) + " x " +
                               std::to_string(Height) + " pixels, more than the limit of " +
                               std::to_string(MaxPixels) + " pixels",
                           std::uint64_t(Width), std::uint64_t(Height) * (depth + 1), MaxPixels);
      GroupCanvases.resize(depth);
    }

    for (std::size_t f = 0; f < Frames.size(); ++f) {
      std::vector<bool> seen(Layers.size(), false);
      for (TCel& cel : Frames[f].Cels) {
        const std::string what = "frame " + std::to_string(f) + ": the cel " + At(cel.Chunk);
        if (cel.Layer >= Layers.size())
          throw TAseError("damaged Aseprite file: " + what + " is on layer " +
                          std::to_string(cel.Layer) + ", but the file has " +
                          Plural(Layers.size(), "layer", "layers"));
        const TLayer& layer = Layers[cel.Layer];
        if (layer.Type == kGroupLayer)
          throw TAseError("damaged Aseprite file: " + what + " is on " + LayerName(cel.Layer) +
                          ", a group");
        // A second cel would silently replace the first in CelOfLayer, and the search by frame and
        // layer below relies on there being one at most.
        if (seen[cel.Layer])
          throw TAseError("damaged Aseprite file: " + what + " is a second cel of " +
                          LayerName(cel.Layer) + " in the frame");
        seen[cel.Layer] = true;
        if (layer.Type == kImageLayer && cel.Type == kTilemapCel)
          throw TAseError("damaged Aseprite file: " + what + " holds tiles, but " +
                          LayerName(cel.Layer) + " is no tilemap layer");
      }
    }
    // Links, followed to the cel that holds the image. Each cel is followed
    // once: every cel of a chain takes the end it leads to, and a chain that
    // reaches a cel already followed takes that one's end (a file of links
    // to links, frame after frame, would otherwise cost the square of its
    // frames). The cel a link names is looked up among all cels sorted by
    // frame and layer.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byPlace;  // frame << 16 | layer, cel
    for (std::size_t f = 0; f < Frames.size(); ++f)
      for (std::size_t c = 0; c < Frames[f].Cels.size(); ++c) {
        TCel& cel = Frames[f].Cels[c];
        // A layer number fits in 16 bits, so the two parts do not overlap and sorting orders by
        // frame, then layer. Frame 2 and layer 3 give 131072 + 3 = 131075.
        byPlace.push_back({std::uint64_t{f} << 16 | cel.Layer, static_cast<std::uint32_t>(c)});
        if (cel.Type == kLinkedCel) continue;
        cel.SourceFrame = static_cast<std::uint32_t>(f);
        cel.SourceCel = static_cast<std::uint32_t>(c);
        cel.Resolved = 2;
      }
    std::sort(byPlace.begin(), byPlace.end());
    // Holds the linked cels passed on the way. The pointers stay good because the cel lists no
    // longer change.
    std::vector<TCel*> chain;
    for (std::size_t f = 0; f < Frames.size(); ++f) {
      for (TCel& cel : Frames[f].Cels) {
        std::size_t frame = f;
        TCel* target = &cel;
        chain.clear();
        // Stops at a cel whose image is known. Cels with pixels were marked in the loop above, so
        // a link to one ends here at the next test, and a cel that holds its own image skips the
        // loop altogether.
        while (target->Resolved != 2) {
          const auto fail = [&](const std::string& why) {
            throw TAseError("damaged Aseprite file: frame " + std::to_string(frame) +
                            ": the linked cel " + At(target->Chunk) + " of " +
                            LayerName(cel.Layer) + " " + why);
          };
          // State 1 is set only on cels of the chain being followed, so meeting one again means
          // that the links go round. A cel that links to its own frame is caught this way too.
          if (target->Resolved == 1) fail("is part of a loop of links");
          const std::uint16_t to = target->LinkFrame;
          if (to >= Frames.size())
            fail("links to frame " + std::to_string(to) + ", but the file has " +
                 Plural(Frames.size(), "frame", "frames"));
          // A link gives a frame but no layer; the layer is that of the cel the chain started from
          // and stays the same all along.
          const std::uint64_t place = std::uint64_t{to} << 16 | cel.Layer;
          const auto it = std::lower_bound(byPlace.begin(), byPlace.end(),
                                           std::pair<std::uint64_t, std::uint32_t>{place, 0});
          if (it == byPlace.end() || it->first != place)
            fail("links to frame " + std::to_string(to) + ", which has no cel of that layer");
          target->Resolved = 1;
          chain.push_back(target);
          frame = to;
          target = &Frames[frame].Cels[it->second];
        }
        for (TCel* linked : chain) {
          linked->SourceFrame = target->SourceFrame;
          linked->SourceCel = target->SourceCel;
          linked->Resolved = 2;
        }
        // Counted for each cel, the image's own cel included, so Uses above 1 means that at least
        // one link shows the image. DrawCel decides by this whether to keep it.
        ++Frames[cel.SourceFrame].Cels[cel.SourceCel].Uses;
      }
    }
    CelOfLayer.assign(Layers.size(), -1);
  }

  // The palette as frame upTo has it: every frame's changes up to it, in
  // order (from the start again for an earlier frame).
  void ApplyPalettes(std::size_t upTo) {
    // PalettesApplied is one more than the last frame applied. After frame 4 it is 5: frame 4
    // again changes nothing, frame 7 adds the changes of 5 to 7, and frame 2 starts over and
    // applies 0 to 2. Changes cannot be undone, since the old colours are not kept.
    if (PalettesApplied > upTo + 1) {
      for (auto& entry : Palette) entry = {0, 0, 0, 255};
      PaletteSize = 0;
      PalettesApplied = 0;
    }
    for (; PalettesApplied <= upTo; ++PalettesApplied) {
      for (const TPaletteUpdate& u : Frames[PalettesApplied].Palettes) {
        // A palette chunk gives the palette's size; an old one adds entries.
        PaletteSize = u.New ? u.Size : std::max(PaletteSize, u.Size);
        for (std::size_t k = 0; k < u.At.size(); ++k) Palette[u.At[k]] = u.Colours[k];
      }
    }
  }

  // Draws the shown layers of children (groups opened, or drawn on their own)
  // onto canvas.
  void DrawLayers(const std::vector<std::int32_t>& children, std::size_t frame,
                  std::vector<std::uint8_t>& canvas, std::size_t depth) {
    struct TItem {
      std::int64_t Key;
      std::int32_t Z;
      std::int32_t Layer;
      std::int32_t Cel;  // -1 for a group drawn on its own
    };
    // Gathered first and drawn afterwards, because a cel's Z can move it past its neighbours, even
    // out of a group that is not drawn on its own.
    std::vector<TItem> items;
    const bool composited = (Flags & kGroupsComposited) != 0;
    // A lambda has no name to call itself by, so it is handed itself as self. Groups not drawn on
    // their own put their children in the same list as the layers around them.
    const auto collect = [&](const auto& self, const std::vector<std::int32_t>& layers) -> void {
      for (const std::int32_t i : layers) {
        const TLayer& layer = Layers[std::size_t(i)];
        if (!layer.Shown) continue;
        if (layer.Type == kGroupLayer) {
          if (composited)
            items.push_back({i, 0, i, -1});
          else
            self(self, layer.Children);
        } else if (layer.Type == kImageLayer) {
          const std::int32_t c = CelOfLayer[std::size_t(i)];
          if (c < 0) continue;
          const std::int32_t z = Frames[frame].Cels[std::size_t(c)].Z;
          items.push_back({std::int64_t{i} + z, z, i, c});
        }
      }
    };
    collect(collect, children);
    // The order is layer index plus Z, and on a tie the higher Z goes on top. Layer 1 with Z 1 and
    // layer 2 with Z 0 both have key 2; layer 1 is drawn later and so covers layer 2.
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
      return a.Key != b.Key ? a.Key < b.Key : a.Z < b.Z;
    });
    for (const TItem& item : items) {
      const TLayer& layer = Layers[std::size_t(item.Layer)];
      if (item.Cel >= 0) {
        DrawCel(frame, Frames[frame].Cels[std::size_t(item.Cel)], std::size_t(item.Layer), canvas);
        continue;
      }
      // The group's own canvas, then that drawn as one layer at the group's
      // opacity.
      std::vector<std::uint8_t>& own = GroupCanvases[depth];
      // Groups at the same level take turns with one canvas, so what the last one left must be
      // cleared to transparent.
      own.assign(canvas.size(), 0);
      DrawLayers(layer.Children, frame, own, depth + 1);
      // Canvases are equal in size and have no padding between rows, so the whole canvas can be
      // blended as a single long row.
      BlendRow(own.data(), canvas.data(), canvas.size() / 4, layer.Opacity);
    }
  }

  // Straight-alpha "source over" of count pixels at opacity op.
  static void BlendRow(const std::uint8_t* s, std::uint8_t* d, std::size_t count,
                       std::uint32_t op) {
    for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
      const std::uint32_t a = Mul255(s[3], op);
      // Nothing to add, so the canvas pixel stays exactly as it is.
      if (a == 0) continue;
      const std::uint32_t da = d[3];
      // Over an empty pixel the source colour is taken as it is; the colour beneath has no weight,
      // and copying avoids rounding.
      if (da == 0) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = static_cast<std::uint8_t>(a);
        continue;
      }
      // The combined coverage, a + da - a * da / 255. It is not less than either alpha, and a is
      // not zero here, so the division below has no zero divisor.
      const std::int32_t ra = static_cast<std::int32_t>(a + da - Mul255(a, da));
      for (int c = 0; c < 3; ++c) {
        // Rounded to nearest, halves away from zero.
        const std::int32_t n = (std::int32_t{s[c]} - std::int32_t{d[c]}) * std::int32_t(a);
        const std::int32_t q = n >= 0 ? (2 * n + ra) / (2 * ra) : -((-2 * n + ra) / (2 * ra));
        d[c] = static_cast<std::uint8_t>(d[c] + q);
      }
      d[3] = static_cast<std::uint8_t>(ra);
    }
  }

  // Draws one cel, its position and opacity taken from cel and its pixels from the cel that holds
  // the image. The position is clipped against the canvas first, so a cel that is wholly outside
  // or fully transparent is not decoded, and damage in its pixel data is not reported.
  void DrawCel(std::size_t frame, const TCel& cel, std::size_t layerIndex,
               std::vector<std::uint8_t>& canvas) {
    const TLayer& layer = Layers[layerIndex];
    const TCel& image = Frames[cel.SourceFrame].Cels[cel.SourceCel];
    // A layer's opacity counts only where the header says it is valid.
    const std::uint32_t op =
        Mul255(cel.Opacity, (Flags & kLayerOpacityValid) != 0 ? layer.Opacity : 255);
    if (op == 0 || image.Width == 0 || image.Height == 0) return;
    const std::int64_t left = std::max<std::int64_t>(0, cel.X);
    const std::int64_t right = std::min<std::int64_t>(Width, std::int64_t{cel.X} + image.Width);
    const std::int64_t top = std::max<std::int64_t>(0, cel.Y);
    const std::int64_t bottom = std::min<std::int64_t>(Height, std::int64_t{cel.Y} + image.Height);
    if (left >= right || top >= bottom) return;  // wholly outside the canvas

    const std::string what = "frame " + std::to_string(frame) + ": the cel of " +
                             LayerName(layerIndex) + " " + At(image.Chunk);
    const std::size_t bpp = Bpp();
    // Stored columns cut off at the canvas's left edge. An image 10 wide at X = -3 on a canvas 5
    // wide has left 0 and right 5, so 5 pixels are taken from column 3 on.
    const std::size_t from = static_cast<std::size_t>(left - cel.X);
    const std::size_t count = static_cast<std::size_t>(right - left);
    const bool keyed = (layer.Flags & kBackground) == 0;
    Converted.resize(count * 4);
    // A row of stored pixels (count of them, from the cel's column from) onto
    // the canvas's row y.
    const auto drawRow = [&](std::int64_t y, const std::uint8_t* in) {
      std::uint8_t* out = Converted.data();
      switch (Depth) {
        case 32:
          std::memcpy(out, in, count * 4);
          break;
        case 16:
          for (std::size_t i = 0; i < count; ++i, in += 2, out += 4) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
          }
          break;
        default:
          for (std::size_t i = 0; i < count; ++i, ++in, out += 4) {
            const std::uint8_t index = *in;
            // Tested before the palette size, so a transparent index may lie beyond the palette's
            // end without an error.
            if (keyed && index == TransparentIndex) {
              std::memset(out, 0, 4);
              continue;
            }
            // Palette has 256 entries whatever the file declares, so this does not protect the
            // array; it refuses pixels whose colour the file does not define.
            if (index >= PaletteSize)
              throw TAseError(what + ": colour index " + std::to_string(index) +
                              " of a palette of " + Plural(PaletteSize, "colour", "colours"));
            std::memcpy(out, Palette[index].data(), 4);
          }
          break;
      }
      BlendRow(Converted.data(),
               canvas.data() + (std::size_t(y) * std::size_t(Width) + std::size_t(left)) * 4, count,
               op);
    };

    // An image that links show in other frames and that is larger than the
    // canvas would be inflated whole for each of them, for a part of it (a
    // file of a few hundred kilobytes could take hours): the part on the
    // canvas is kept once it has been read, within the pixel limit.
    const std::uint64_t canvasPixels = std::uint64_t(Width) * std::uint64_t(Height);
    const bool keep = image.Uses > 1 && std::uint64_t{image.Width} * image.Height > canvasPixels;
    // The position belongs to the key because it decides which part of the image is on the canvas.
    // Opacity and palette do not: the part is kept as stored and converted again at each drawing,
    // so it stays right when they differ between frames.
    const TKeptKey key{cel.SourceFrame, cel.SourceCel, cel.X, cel.Y};
    if (keep) {
      if (const auto it = Kept.find(key); it != Kept.end()) {
        for (std::int64_t y = top; y < bottom; ++y)
          drawRow(y, it->second.data() + std::size_t(y - top) * count * bpp);
        return;
      }
      const std::uint64_t pixels = std::uint64_t(count) * std::uint64_t(bottom - top);
      // Counts the output canvas, the group canvases, the parts kept so far and this one, so the
      // limit covers them together. It is tested before the image is inflated or memory for the
      // part is reserved.
      const std::uint64_t held = canvasPixels * (1 + GroupCanvases.size()) + KeptPixels + pixels;
      if (held > MaxPixels)
        throw TAseTooLarge("Image too large: " + what +
                               " is larger than the canvas and linked from other frames: "
                               "keeping its part on the canvas makes " +
                               std::to_string(held) +
                               " pixels held with the canvas, more than the limit of " +
                               std::to_string(MaxPixels) + " pixels",
                           std::uint64_t(Width),
                           (held + std::uint64_t(Width) - 1) / std::uint64_t(Width), MaxPixels);
    }
    std::vector<std::uint8_t> part;
    if (keep) part.reserve(count * std::size_t(bottom - top) * bpp);
    const std::size_t rowBytes = std::size_t{image.Width} * bpp;
    Stored.resize(rowBytes);
    Inflating.resize(kPiece);
    TCelRows rows(*Source, image, rowBytes, Inflating, what);
    // Goes through the image's rows from the first, even those above the canvas, because a zlib
    // stream can be inflated only from its start. Rows below the canvas are read as well, so that
    // Finish can check where the stream ends.
    for (std::int64_t y = cel.Y; y < std::int64_t{cel.Y} + image.Height; ++y) {
      rows.Next(Stored.data());
      if (y < top || y >= bottom) continue;
      const std::uint8_t* in = Stored.data() + from * bpp;
      if (keep) part.insert(part.end(), in, in + count * bpp);
      drawRow(y, in);
    }
    rows.Finish();
    // Kept only after Finish has accepted the stream, so a damaged image is not stored and fails
    // again if it is drawn again.
    if (keep) {
      KeptPixels += std::uint64_t(count) * std::uint64_t(bottom - top);
      Kept.emplace(key, std::move(part));
    }
  }
};

namespace {

// Turns a failure to open the file into TAseError, so that callers of the path constructor need to
// catch one type for a missing file and a damaged one.
TInputFile OpenedFile(const std::filesystem::path& path) {
  try {
    return TInputFile(path);
  } catch (const TInputError& e) {
    throw TAseError(e.what());
  }
}

}  // namespace

TAseReader::TAseReader(const std::filesystem::path& path, std::uint64_t maxPixels)
    : TAseReader(OpenedFile(path), maxPixels) {}

TAseReader::TAseReader(TInputFile file, std::uint64_t maxPixels)
    : state_(std::make_unique<TState>()) {
  // Source must be in place before Open, which builds the window on it.
  state_->Source = std::make_unique<TFileSource>(std::move(file));
  state_->Open(maxPixels);
}

// Asks for the version at the time of the call, not at opening, so a caller can compare two
// results to notice a change. It is empty for a reader on memory.
std::optional<TFileVersion> TAseReader::FileVersion() const {
  return state_->Source->Version();
}

// The bytes are read again whenever a frame is drawn, so they must stay in place and unchanged for
// the reader's whole life.
TAseReader::TAseReader(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels)
    : state_(std::make_unique<TState>()) {
  state_->Source = std::make_unique<TMemorySource>(bytes);
  state_->Open(maxPixels);
}

// Defined here because TState is complete only in this file, and deleting it needs the full type.
TAseReader::~TAseReader() = default;

std::int32_t TAseReader::Width() const {
  return state_->Width;
}
std::int32_t TAseReader::Height() const {
  return state_->Height;
}
std::int32_t TAseReader::Depth() const {
  return state_->Depth;
}
std::int32_t TAseReader::FrameCount() const {
  return static_cast<std::int32_t>(state_->Frames.size());
}
const std::vector<TAnimationTag>& TAseReader::Tags() const {
  return state_->Tags;
}
const std::vector<TAseSlice>& TAseReader::Slices() const {
  return state_->Slices;
}

// Moves past a frame without decoding it. Its palette changes are not lost: ApplyPalettes catches
// up on them when a later frame is drawn.
bool TAseReader::Skip(TFrameInfo& info) {
  TState& s = *state_;
  if (s.NextFrame >= s.Frames.size()) return false;
  const std::size_t frame = s.NextFrame++;
  info.Index = static_cast<std::int32_t>(frame);
  const std::uint16_t duration = s.Frames[frame].Duration;
  // A frame with no duration of its own takes the speed from the file header.
  info.Milliseconds = duration != 0 ? duration : s.Speed;
  return true;
}

// The position advances only after Frame returns, so if drawing throws, the next call tries the
// same frame again.
bool TAseReader::Next(std::vector<std::uint8_t>& rgba, TFrameInfo& info) {
  if (state_->NextFrame >= state_->Frames.size()) return false;
  Frame(static_cast<std::int32_t>(state_->NextFrame), rgba, info);
  ++state_->NextFrame;
  return true;
}

// Draws any frame in any order and leaves the position of Next and Skip alone. Going backwards in
// an indexed file costs a replay of the palette changes from frame 0. If drawing throws, rgba may
// hold a partly drawn picture.
void TAseReader::Frame(std::int32_t index, std::vector<std::uint8_t>& rgba, TFrameInfo& info) {
  TState& s = *state_;
  // A wrong index is the caller's mistake and not the file's, hence std::out_of_range instead of
  // TAseError.
  if (index < 0 || std::size_t(index) >= s.Frames.size())
    throw std::out_of_range("frame " + std::to_string(index) + " of an Aseprite file of " +
                            std::to_string(s.Frames.size()) + " frames");
  const std::size_t frame = std::size_t(index);
  info.Index = index;
  const std::uint16_t duration = s.Frames[frame].Duration;
  info.Milliseconds = duration != 0 ? duration : s.Speed;
  if (s.Depth == 8) s.ApplyPalettes(frame);
  // Reset first, as a layer without a cel in this frame would otherwise keep the index left by the
  // frame drawn before.
  std::fill(s.CelOfLayer.begin(), s.CelOfLayer.end(), -1);
  const auto& cels = s.Frames[frame].Cels;
  for (std::size_t c = 0; c < cels.size(); ++c)
    s.CelOfLayer[cels[c].Layer] = static_cast<std::int32_t>(c);
  // Starts from transparent black at 4 bytes a pixel, whatever the vector held. A frame with no
  // cels is returned like that.
  rgba.assign(std::size_t(s.Width) * std::size_t(s.Height) * 4, 0);
  s.DrawLayers(s.TopLayers, frame, rgba, 0);
}

}  // namespace sprconv
