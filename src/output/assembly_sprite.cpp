#include "output/assembly_sprite.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "output/binary_sprite.h"
#include "sprite/format.h"
#include "text/hex.h"
#include "text/labels.h"
#include "text/utf8_text.h"

namespace sprconv {

namespace {

// The text is gathered in a buffer of kChunk bytes and handed to the stream in
// blocks, so a sprite of millions of items costs a few hundred stream writes
// rather than one per item. kSlack is the room kept free beyond kChunk for the
// longest piece an item adds after one Reserve call ("\tdc.l\t$XXXXXXXX\n").
constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr std::size_t kSlack = 64;

constexpr char kHexDigitChars[] = "0123456789ABCDEF";

// The two upper-case hexadecimal digits of every byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t i = 0; i < 256; ++i) {
    pairs[i][0] = kHexDigitChars[i >> 4];
    pairs[i][1] = kHexDigitChars[i & 15];
  }
  return pairs;
}();

// Writes text as it stands; the program's texts are UTF-8 already.
void WriteText(TStream& stream, std::string_view text) {
  if (!text.empty()) stream.Write(text);
}

class TTextWriter {
 public:
  explicit TTextWriter(TStream& stream) : stream_(stream), buffer_(kChunk + kSlack, '\0') {}

  // Any text, of any length.
  void Text(std::string_view text) {
    if (text.size() > buffer_.size() - used_) {
      Flush();
      if (text.size() > kChunk) {
        WriteText(stream_, text);
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }

  void Decimal(std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }

  // Makes room for kSlack bytes of Put, PutShort and PutHexByte calls.
  void Reserve() {
    if (used_ >= kChunk) Flush();
  }
  void Put(char c) { buffer_[used_++] = c; }
  // A text of at most a few bytes (a directive), after Reserve.
  void PutShort(std::string_view text) {
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void PutHexByte(std::uint8_t byte) {
    std::memcpy(buffer_.data() + used_, kHexPairs[byte].data(), 2);
    used_ += 2;
  }

  void Flush() {
    WriteText(stream_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  TStream& stream_;
  std::string buffer_;
  std::size_t used_ = 0;
};

// How one block of data is cut into items and lines.
struct TLineFormat {
  std::int64_t Start = 0;  // first byte written as an item
  std::int64_t Size = 0;   // bytes of data in the block
  std::int32_t ItemSize = 1;
  std::string_view Directive;  // "dc.b", "dc.w" or "dc.l"
  std::int32_t LineLength = 16;
  std::int64_t Stride = 0;  // a line also ends where the position reaches a multiple; 0: no rows
  bool Bitmask = false;     // items as "x" (any byte set) or "0", else as "$" and hex
};

// The data lines of one block, and the LF that always follows them: when the
// last line is complete this leaves an empty line.
void WriteItems(TTextWriter& out, const std::uint8_t* data, const TLineFormat& format) {
  std::int64_t p = format.Start;
  std::int32_t n = 0;
  const std::int64_t stride = format.Stride;
  // The next multiple of the stride after p; p is divided by the stride only
  // when it reaches this, so once per row and not once per item.
  std::int64_t rowEnd = stride == 0 ? INT64_MAX : (p / stride + 1) * stride;
  const auto itemSize = static_cast<std::size_t>(format.ItemSize);
  while (p < format.Size) {
    out.Reserve();
    if (n == 0) {
      out.Put('\t');
      out.PutShort(format.Directive);
      out.Put('\t');
    } else {
      out.Put(',');
    }
    const std::uint8_t* item = data + p;
    if (format.Bitmask) {
      bool set = false;
      for (std::size_t k = 0; k < itemSize; ++k) set = set || item[k] != 0;
      out.Put(set ? 'x' : '0');
    } else {
      out.Put('$');
      for (std::size_t k = 0; k < itemSize; ++k) out.PutHexByte(item[k]);
    }
    p += format.ItemSize;
    ++n;
    bool rowDone = false;
    if (p >= rowEnd) {
      rowDone = p % stride == 0;
      rowEnd = (p / stride + 1) * stride;
    }
    if (n == format.LineLength || rowDone) {
      out.Put('\n');
      n = 0;
    }
  }
  out.Text("\n");
}

std::string_view DirectiveFor(std::int32_t itemSize) {
  return itemSize == 1 ? "dc.b" : itemSize == 2 ? "dc.w" : "dc.l";
}

// The first two lines of an RLE block: its 4 header letters as a string, and
// its unpacked length. Returns where the groups begin.
std::int64_t WriteRleHeader(TTextWriter& out, const std::uint8_t* block) {
  out.Text("\tdc.b\t'");
  out.Text(std::string_view(reinterpret_cast<const char*>(block), 4));
  out.Text("'\n\tdc.l\t");
  out.Decimal(static_cast<std::int32_t>(ReadBE32(block + 4)));
  out.Text("\n");
  return static_cast<std::int64_t>(kRLEHeaderSize);
}

void WritePixelLines(TTextWriter& out, std::span<const std::uint8_t> pixels,
                     const TSpriteLayout& layout) {
  TLineFormat format;
  format.Size = layout.PixelSize;
  format.ItemSize = layout.BytesPerPixel;
  if (layout.PixelsPacked) {
    // Packed data has no rows and goes out byte by byte in every mode.
    format.Start = WriteRleHeader(out, pixels.data());
    format.ItemSize = 1;
  } else {
    format.Stride = layout.PixelStride;
  }
  format.Directive = DirectiveFor(format.ItemSize);
  format.LineLength = format.ItemSize == 1 ? 16 : 8;
  WriteItems(out, pixels.data(), format);
}

// A QL-form sprite (QL colour mode 4 or 8): its pattern and mask are words of
// two bitplane bytes, written as such.
bool IsQLForm(const TSpriteLayout& layout) {
  return !IsHighColour(layout.Mode);
}

void WriteMaskLines(TTextWriter& out, std::span<const std::uint8_t> mask, std::string_view label,
                    const TSpriteLayout& layout, bool& xDefined) {
  if (layout.MaskMode == mmSolid) return;
  TLineFormat format;
  format.Size = layout.MaskSize;
  if (!layout.MaskPacked) format.Stride = layout.MaskStride;
  if (IsQLForm(layout)) {
    format.ItemSize = 2;
    format.Directive = "dc.w";
    format.LineLength = 8;
    out.Text(label);
    out.Text("\n");
  } else if (layout.MaskMode == mmBitmask && !layout.MaskPacked) {
    format.ItemSize = layout.BytesPerPixel;
    format.Directive = DirectiveFor(format.ItemSize);
    format.LineLength = 32;
    format.Bitmask = true;
    // The assembler takes the symbol's definition once per file.
    out.Text(xDefined ? "\n" : "\nx\tequ\t-1\n\n");
    xDefined = true;
    out.Text(label);
    out.Text("\n");
  } else {
    format.Directive = "dc.b";
    format.LineLength = 16;
    out.Text(label);
    out.Text("\n");
    if (layout.MaskPacked) format.Start = WriteRleHeader(out, mask.data());
  }
  WriteItems(out, mask.data(), format);
}

[[noreturn]] void LayoutError(const std::string& what) {
  throw std::invalid_argument("sprite layout does not fit its data: " + what);
}

// A block as the layout describes it: its size within the buffer, items that
// end inside it, a stride to cut rows by, and an RLE header when packed.
void CheckBlock(const char* which, std::int32_t size, std::size_t bufferSize, bool packed,
                std::int32_t itemSize, std::int32_t stride) {
  const std::string block = which;
  if (size < 0 || static_cast<std::size_t>(size) > bufferSize) {
    LayoutError(block + " size " + std::to_string(size) + " outside a buffer of " +
                std::to_string(bufferSize) + " bytes");
  }
  if (!packed && size > 0 && stride <= 0) {
    LayoutError(block + " stride " + std::to_string(stride) + " is not positive");
  }
  if (!packed) {
    if (size % itemSize != 0) {
      LayoutError(block + " size " + std::to_string(size) + " is not a multiple of the item size " +
                  std::to_string(itemSize));
    }
    return;
  }
  if (static_cast<std::size_t>(size) < kRLEHeaderSize)
    LayoutError("packed " + block + " block shorter than its 8-byte header");
}

void CheckRleHeader(const char* which, const std::uint8_t* block) {
  if (std::memcmp(block, "RLE", 3) != 0 || !IsRLEItemSize(block[3] - '0')) {
    LayoutError(std::string("packed ") + which + " block does not start with RLE1, RLE2 or RLE4");
  }
}

void CheckLayout(const TSpriteLayout& layout, std::span<const std::uint8_t> pixels,
                 std::span<const std::uint8_t> mask) {
  const std::int32_t bpp = layout.BytesPerPixel;
  if (bpp != 1 && bpp != 2 && bpp != 4) {
    LayoutError("bytes per pixel " + std::to_string(bpp) + " is not 1, 2 or 4");
  }
  CheckBlock("pixel", layout.PixelSize, pixels.size(), layout.PixelsPacked, bpp,
             layout.PixelStride);
  if (layout.PixelsPacked) CheckRleHeader("pixel", pixels.data());
  if (layout.MaskMode == mmSolid) return;
  const std::int32_t maskItem = MaskItemSize(layout.MaskMode, bpp);
  CheckBlock("mask", layout.MaskSize, mask.size(), layout.MaskPacked, maskItem, layout.MaskStride);
  if (layout.MaskPacked) CheckRleHeader("mask", mask.data());
}

}  // namespace

namespace {

struct TLabels {
  std::string Header, Pixels, Mask;
};

// sp_NAME for the header; for the blocks the mode's prefix and p_NAME or
// m_NAME: s8p_NAME and s8m_NAME for a mode 16 sprite.
// Built by appending to a string of the right capacity: GCC 12 at -O2/-O3
// reports false -Wrestrict and -Wmaybe-uninitialized errors for the shorter
// shapes ("literal" + std::string, or a prefix string assigned first).
TLabels LabelsOf(const TSpriteLayout& layout, std::string_view name) {
  const std::string_view prefix = TraitsOf(layout.Mode).LabelPrefix;
  TLabels labels;
  labels.Header.reserve(3 + name.size());
  labels.Header.append("sp_").append(name);
  for (std::string* label : {&labels.Pixels, &labels.Mask}) {
    label->reserve(prefix.size() + 2 + name.size());
    label->append(prefix);
  }
  labels.Pixels.append("p_").append(name);
  labels.Mask.append("m_").append(name);
  return labels;
}

}  // namespace

std::string AssemblyBlockLabel(const TSpriteLayout& layout, std::string_view name, bool mask) {
  TLabels labels = LabelsOf(layout, name);
  return std::move(mask ? labels.Mask : labels.Pixels);
}

namespace {

void WriteOne(TTextWriter& out, const TChainSprite& sprite, const std::string& nextLabel,
              bool& xDefined) {
  const TSpriteLayout& layout = *sprite.Layout;
  const TLabels labels = LabelsOf(layout, sprite.Name);
  out.Text(labels.Header);
  out.Text("\n\tdc.w\t$");
  out.Text(HexDigits(layout.FormatWord, 4));
  out.Text(",$");
  out.Text(HexDigits(layout.Version << 8 | layout.Flags, 4));
  out.Text("\n\tdc.w\t");
  // In full, not cut to the 16 bits the binary header keeps.
  for (const std::int32_t number : {layout.Width, layout.Height, layout.OriginX}) {
    out.Decimal(number);
    out.Text(",");
  }
  out.Decimal(layout.OriginY);
  // Pointers relative to their own position, as the binary header holds them;
  // a shared block's to the label of the sprite that stored it.
  out.Text("\n\tdc.l\t");
  out.Text(sprite.PixelsAt ? sprite.PixelsAt->Label : labels.Pixels);
  out.Text("-*\n");
  if (layout.MaskMode == mmSolid) {
    out.Text("\tdc.l\t0\n");
  } else {
    out.Text("\tdc.l\t");
    out.Text(sprite.MaskAt ? sprite.MaskAt->Label : labels.Mask);
    out.Text("-*\n");
  }
  if (nextLabel.empty()) {
    out.Text("\tdc.l\t0\n");
  } else {
    out.Text("\tdc.l\t");
    out.Text(nextLabel);
    out.Text("-*\n");
  }
  if (!sprite.PixelsAt) {
    out.Text(labels.Pixels);
    out.Text("\n");
    WritePixelLines(out, sprite.Pixels, layout);
  }
  if (!sprite.MaskAt) WriteMaskLines(out, sprite.Mask, labels.Mask, layout, xDefined);
}

}  // namespace

void WriteAssemblySprite(TStream& stream, const TSpriteLayout& layout,
                         std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> mask,
                         std::string_view name) {
  const TChainSprite sprite{&layout, pixels, mask, name};
  WriteAssemblySprites(stream, std::span(&sprite, 1));
}

struct TAssemblyWriter::TState {
  explicit TState(TStream& stream) : Out(stream) {}
  TTextWriter Out;
  bool XDefined = false;
  bool Xdef = false;

  void Declare(std::string_view name) {
    if (!Xdef) return;
    Out.Text("\txdef\tsp_");
    Out.Text(name);
    Out.Text("\n");
  }
};

namespace {

void CheckName(std::string_view name) {
  if (std::string fault = LabelNameFault(name); !fault.empty()) throw std::invalid_argument(fault);
}

}  // namespace

TAssemblyWriter::TAssemblyWriter(TStream& stream, std::string_view chainName,
                                 const TAssemblyHead& head)
    : state_(std::make_unique<TState>(stream)) {
  CheckName(chainName);
  for (std::string line : head.Comment) {
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    state_->Out.Text("* ");
    state_->Out.Text(line);
    state_->Out.Text("\n");
  }
  state_->Xdef = head.Xdef;
  if (!chainName.empty()) {
    state_->Declare(chainName);
    state_->Out.Text("sp_");
    state_->Out.Text(chainName);
    state_->Out.Text("\n");
  }
}

TAssemblyWriter::~TAssemblyWriter() = default;

void TAssemblyWriter::Write(const TChainSprite& sprite, std::optional<std::string_view> next) {
  CheckName(sprite.Name);
  if (next) CheckName(*next);
  CheckLayout(*sprite.Layout, sprite.Pixels, sprite.Mask);
  const bool last = !next;
  std::string nextLabel;
  if (sprite.LinksNext && !last) nextLabel.append("sp_").append(*next);
  state_->Declare(sprite.Name);
  WriteOne(state_->Out, sprite, nextLabel, state_->XDefined);
  // The next header starts on a word, as in the binary chain.
  if (!last && ChainMemberLength(sprite, false) != ChainMemberLength(sprite, true))
    state_->Out.Text("\tdc.b\t0\n");
}

void TAssemblyWriter::Finish() {
  state_->Out.Flush();
}

void WriteAssemblySprites(TStream& stream, std::span<const TChainSprite> sprites,
                          std::string_view chainName) {
  // Every name and layout is checked before anything is written.
  CheckName(chainName);
  for (const TChainSprite& sprite : sprites) {
    CheckName(sprite.Name);
    CheckLayout(*sprite.Layout, sprite.Pixels, sprite.Mask);
  }
  TAssemblyWriter writer(stream, chainName);
  for (std::size_t i = 0; i < sprites.size(); ++i)
    writer.Write(sprites[i], i + 1 < sprites.size()
                                 ? std::optional<std::string_view>(sprites[i + 1].Name)
                                 : std::nullopt);
  writer.Finish();
}

}  // namespace sprconv
