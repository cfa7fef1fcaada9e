// spr2png: turns SMSQ/E binary sprite files back into PNG images, or shows
// what they hold.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/command_line.h"
#include "cli/reports.h"
#include "gif/gif_writer.h"
#include "io/input_file.h"
#include "io/input_list.h"
#include "io/path_text.h"
#include "io/pixel_budget.h"
#include "output/output_claims.h"
#include "output/output_file.h"
#include "output/output_plan.h"
#include "png/png_image.h"
#include "png/png_writer.h"
#include "reading/sprite_reader.h"
#include "sprite/format.h"
#include "sprite/pixel_limit.h"
#include "text/hex.h"
#include "text/option_texts.h"
#include "text/utf8_text.h"

namespace {

constexpr const char* kTool = "spr2png";
// The names of the files a folder stands for: NAME.spr, and NAME_spr as the
// QL names files (png2spr -u).
constexpr std::string_view kSpriteEndings[] = {".spr", "_spr"};

// spr2png's options, as --help shows them.
// clang-format off
constexpr sprconv::TOptionSpec kOptions[] = {
    {"output-dir", "o", "Options", "DIR", "",
     "write each PNG into DIR instead of beside its sprite"},
    {"force", "f", "Options", "", "", "replace existing PNG files (never an input)"},
    {"info", "", "Options", "", "",
     "print each sprite's form, size, origin, version, flags and blocks instead of writing a PNG "
     "(and no closing count)"},
    {"sheet", "", "Options", "", "",
     "write one PNG of all the sprites of a file, NAME.spr.png, instead of one PNG each: a grid "
     "in chain order, as many columns as the square root of their number (rounded up), each "
     "cell the size of the largest sprite with the sprite at its top left, 1 pixel between "
     "cells, transparent where no sprite is"},
    {"gif", "", "Options", "", "",
     "write the sprites of a file as the GIF NAME.spr.gif (instead of PNGs, unless --sheet is "
     "given too): an animated pointer as the system shows it on a high-colour screen, frame by "
     "frame, timed by its versions (20 ms a poll), looping, its frames placed by their "
     "origins; a still sprite as one frame; alpha below 128 transparent"},
    {"recursive", "r", "Options", "", "",
     "a folder also reads the sprites in its folders; with --output-dir the folders are "
     "mirrored there (sprites/a/x.spr into DIR/a/x.spr.png when sprites is named)"},
    {"jobs", "j", "Options", "N", "",
     "convert up to N files at once (default: the number of cores)"},
    {"quiet", "q", "Options", "", "", "print errors (and --info) only"},
    {"max-pixels", "", "Options", "N", sprconv::kDefaultMaxPixelsText,
     "refuse sprites of more than N pixels (width x height) before decoding them"},
};
// clang-format on

// The command line, checked.
struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string OutputDir;
  bool Force = false;
  bool Info = false;
  bool Sheet = false;
  bool Gif = false;
  bool Recursive = false;
  bool Quiet = false;
  unsigned Jobs = 1;
  sprconv::TSpriteReadLimits Limits;
};

// A sprite file read where the reader asks: only the header, the pointers'
// targets and the blocks are read, never the whole of a file that claims
// more than it holds. Only a regular file, opened without blocking: a FIFO, a
// device or a folder is refused at once.
class TFileSource final : public sprconv::TByteSource {
 public:
  explicit TFileSource(const std::filesystem::path& path) : file_(path) {}

  std::uint64_t Size() const override { return file_.Size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (file_.ReadAt(offset, out.data(), out.size()) != out.size())
      throw std::runtime_error("the file became shorter while it was read");
  }

 private:
  mutable sprconv::TInputFile file_;
};

std::string ControlText(std::uint8_t control) {
  std::string names;
  const auto add = [&names](const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  if ((control & sprconv::sfAlphaMask) != 0) add("alpha mask");
  if ((control & sprconv::sfPixelsRLE) != 0) add("pixels RLE");
  if ((control & sprconv::sfMaskRLE) != 0) add("mask RLE");
  if ((control & sprconv::scOptionsField) != 0) add("options field");
  if ((control & sprconv::scSpriteBlockField) != 0) add("sprite block field");
  if ((control & sprconv::scCacheVersion) != 0)
    add("cache version " + std::to_string(control & sprconv::scCacheVersion));
  return sprconv::HexValue(control, 2) + " (" + (names.empty() ? "none" : names) + ")";
}

std::string BlockText(const sprconv::TSpriteBlockInfo& block) {
  std::string text = std::to_string(block.Length) + " bytes at " + sprconv::HexOffset(block.Offset);
  if (block.Packed)
    text += ", packed in items of " + std::to_string(block.ItemSize) + " (" +
            std::to_string(block.UnpackedLength) + " unpacked)";
  return text;
}

// Where the blocks of the sprites before lie: a block at the same place
// and of the same kind is shared with the first sprite that had it.
struct TBlocksSeen {
  std::map<std::uint64_t, std::size_t> Pixels, Masks;  // offset -> sprite number from 1

  // ", shared with sprite N" for a block that sprite N had, else "".
  static std::string Note(std::map<std::uint64_t, std::size_t>& seen,
                          const sprconv::TSpriteBlockInfo& block, std::size_t sprite) {
    const auto [at, first] = seen.emplace(block.Offset, sprite);
    return first ? std::string() : ", shared with sprite " + std::to_string(at->second);
  }
};

// The --info lines of one sprite: "key: value".
std::string InfoText(const sprconv::TSpriteImage& sprite, TBlocksSeen& seen) {
  const sprconv::TSpriteHeader& h = sprite.Header;
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text.append(key).append(": ").append(value).append("\n");
  };
  const bool ql = h.Form() == sprconv::kQLSpriteForm;
  line("form",
       sprconv::HexValue(h.FormatWord, 4) +
           (ql ? " (" + std::string(sprconv::TraitsOf(sprite.Mode).Name) + ")"
               : " (high-colour, " + std::string(sprconv::TraitsOf(sprite.Mode).Name) + ")"));
  line("size", std::to_string(h.Width) + "x" + std::to_string(h.Height));
  line("origin", std::to_string(h.OriginX) + "," + std::to_string(h.OriginY));
  line("version", std::to_string(h.Version));
  line("flags",
       ql ? sprconv::HexValue(h.Control, 2) + " (not read in QL sprites)" : ControlText(h.Control));
  if (!ql && (h.Control & sprconv::scOptionsField) != 0)
    line("options", sprconv::HexValue(h.Options, 8));
  if (!ql && (h.Control & sprconv::scSpriteBlockField) != 0)
    line("sprite block", sprconv::HexValue(h.SpriteBlock, 8));
  const std::size_t number = sprite.Index + 1;
  line("pixels",
       BlockText(sprite.PixelBlock) + TBlocksSeen::Note(seen.Pixels, sprite.PixelBlock, number));
  const auto mask = [&] {
    return BlockText(sprite.MaskBlock) + TBlocksSeen::Note(seen.Masks, sprite.MaskBlock, number);
  };
  switch (sprite.MaskMode) {
    case sprconv::mmAlpha:
      line("mask", "alpha, " + mask());
      break;
    case sprconv::mmBitmask:
      line("mask", "bitmask, " + mask());
      break;
    default:
      line("mask", "none (solid)");
      break;
  }
  return text;
}

// Where the images of a sprite file go, beside it or in the output folder
// (below which, with -r, the folders below the one named are mirrored):
// X.spr.png for its first sprite, then X.spr.2.png, X.spr.3.png ... for the
// others of a chain; or one sheet X.spr.png, or one X.spr.gif.
sprconv::TOutputPlan OutputsOf(const sprconv::TListedInput& input, const std::string& outputDir,
                               bool sheet, bool gif) {
  sprconv::TOutputPlan plan;
  plan.Folder = input.Path.parent_path();
  if (!outputDir.empty())
    plan.Folder = input.Subfolder.empty()
                      ? std::filesystem::path(outputDir)
                      : (std::filesystem::path(outputDir) / input.Subfolder).lexically_normal();
  plan.Base = input.Path.filename();
  plan.Extension = sheet || !gif ? "png" : "gif";
  plan.Members = !sheet && !gif;
  plan.MemberJoin = '.';
  return plan;
}

// The PNG of the n-th sprite (0 for the first) of a file.
std::filesystem::path PngOf(const sprconv::TOutputPlan& plan, std::size_t n) {
  return n == 0 ? plan.File() : plan.MemberFile(sprconv::MemberName(std::int64_t(n) + 1));
}

bool IsExistsError(const std::system_error& e) {
  return e.code() == std::errc::file_exists;
}

// Refuses a PNG given by mistake with a hint, before the sprite reader says
// that its first word is no sprite form.
void RefusePng(const sprconv::TByteSource& file) {
  std::array<std::uint8_t, sprconv::kPngSignature.size()> start{};
  if (file.Size() < start.size()) return;
  file.ReadAt(0, start);
  if (sprconv::IsPngSignature(start))
    throw std::runtime_error("is a PNG image; png2spr converts PNG images into sprites");
}

// The --info text of a file's sprites, up to the line of the file's size.
std::string InfoOf(const std::string& name, const sprconv::TByteSource& file,
                   const std::vector<sprconv::TSpriteMember>& chain,
                   const sprconv::TSpriteReadLimits& limits) {
  std::string text = "file: " + sprconv::EscapedText(name) + "\n";
  if (chain.size() > 1) text += "sprites: " + std::to_string(chain.size()) + " in a chain\n";
  TBlocksSeen seen;
  for (const sprconv::TSpriteMember& member : chain) {
    if (chain.size() > 1)
      text += "sprite: " + std::to_string(member.Index + 1) + " of " +
              std::to_string(chain.size()) + ", header at " + sprconv::HexOffset(member.Offset) +
              "\n";
    text += InfoText(sprconv::ReadSpriteImage(file, member, limits), seen);
  }
  return text;
}

std::string SizeLine(std::uint64_t size) {
  return "file size: " + std::to_string(size) + " bytes\n";
}

// The PNG of one sprite of a file.
std::vector<std::uint8_t> PngOf(const sprconv::TByteSource& file,
                                const sprconv::TSpriteMember& member,
                                const sprconv::TSpriteReadLimits& limits) {
  const sprconv::TSpriteImage sprite = sprconv::ReadSpriteImage(file, member, limits);
  return sprconv::EncodeRgbaPng(sprite.Header.Width, sprite.Header.Height, sprite.Rgba);
}

// A sheet of a chain's sprites: a grid of columns x rows cells, each the
// size of the largest sprite, kSheetSpacing pixels apart.
constexpr std::uint64_t kSheetSpacing = 1;

struct TSheetLayout {
  std::uint64_t CellWidth = 0, CellHeight = 0;
  std::uint64_t Columns = 1, Rows = 1;
  std::uint64_t Width() const { return Columns * CellWidth + (Columns - 1) * kSheetSpacing; }
  std::uint64_t Height() const { return Rows * CellHeight + (Rows - 1) * kSheetSpacing; }
};

TSheetLayout LayOutSheet(const std::vector<sprconv::TSpriteMember>& chain) {
  TSheetLayout sheet;
  for (const sprconv::TSpriteMember& member : chain) {
    sheet.CellWidth = std::max<std::uint64_t>(sheet.CellWidth, member.Header.Width);
    sheet.CellHeight = std::max<std::uint64_t>(sheet.CellHeight, member.Header.Height);
  }
  // The square's side, rounded up: 14 sprites in 4 columns, rows of 4, 4, 4, 2.
  while (sheet.Columns * sheet.Columns < chain.size()) ++sheet.Columns;
  sheet.Rows = (chain.size() + sheet.Columns - 1) / sheet.Columns;
  return sheet;
}

std::string TooLarge(const std::string& what, std::uint64_t width, std::uint64_t height,
                     std::uint64_t limit) {
  return what + " of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the limit of " + std::to_string(limit) +
         " pixels; --max-pixels N raises the limit";
}

// The sheet of the chain, refused when it is larger than the limit.
TSheetLayout CheckedSheet(const std::vector<sprconv::TSpriteMember>& chain,
                          const sprconv::TSpriteReadLimits& limits) {
  const TSheetLayout sheet = LayOutSheet(chain);
  const std::uint64_t width = sheet.Width(), height = sheet.Height();
  if (width > UINT32_MAX || height > UINT32_MAX || width * height > limits.MaxPixels)
    throw std::runtime_error(
        TooLarge("a sheet of its " + std::to_string(chain.size()) + " sprites would be an image",
                 width, height, limits.MaxPixels));
  return sheet;
}

// The PNG of every sprite of the chain in a grid.
std::vector<std::uint8_t> SheetPng(const sprconv::TByteSource& file,
                                   const std::vector<sprconv::TSpriteMember>& chain,
                                   const sprconv::TSpriteReadLimits& limits) {
  const TSheetLayout sheet = CheckedSheet(chain, limits);
  const std::uint64_t width = sheet.Width(), height = sheet.Height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const sprconv::TSpriteImage sprite = sprconv::ReadSpriteImage(file, chain[k], limits);
    const std::uint64_t left = (k % sheet.Columns) * (sheet.CellWidth + kSheetSpacing);
    const std::uint64_t top = (k / sheet.Columns) * (sheet.CellHeight + kSheetSpacing);
    const std::size_t rowBytes = std::size_t{sprite.Header.Width} * 4;
    for (std::size_t y = 0; y < sprite.Header.Height; ++y)
      std::copy_n(sprite.Rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), rowBytes,
                  rgba.begin() + static_cast<std::ptrdiff_t>(((top + y) * width + left) * 4));
  }
  return sprconv::EncodeRgbaPng(static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height), rgba);
}

// One frame of a chain as the system shows it: the member, and for how many
// polls.
struct TShownFrame {
  std::size_t Member = 0;
  std::uint32_t Polls = 0;
};

// What a high-colour screen shows of the chain as the count of polls runs
// from 0: at each count the first member (in chain order) that may be chosen
// (version 0, or above the count) of high-colour form, else of any form;
// the cycle ends where none may be chosen, or when the byte of the count
// runs over. Frames shown at following counts are one; a chain of one frame
// is a still sprite.
std::vector<TShownFrame> ShownFrames(const std::vector<sprconv::TSpriteMember>& chain) {
  std::vector<TShownFrame> frames;
  for (std::uint32_t count = 0; count < 256; ++count) {
    std::size_t chosen = chain.size();
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const sprconv::TSpriteHeader& h = chain[k].Header;
      if (h.Version != 0 && h.Version <= count) continue;
      if (h.Form() == sprconv::kHighColourForm) {
        chosen = k;
        break;
      }
      if (chosen == chain.size()) chosen = k;
    }
    if (chosen == chain.size()) break;
    if (!frames.empty() && frames.back().Member == chosen)
      ++frames.back().Polls;
    else
      frames.push_back({chosen, 1});
  }
  return frames;
}

// The GIF's screen: from the leftmost left edge to the rightmost right edge
// of the frames, with their origins on one point (at Left, Top from the
// screen's top left corner, negated).
struct TGifScreen {
  std::int64_t Left = INT64_MAX, Top = INT64_MAX, Right = INT64_MIN, Bottom = INT64_MIN;
  std::uint64_t Width() const { return static_cast<std::uint64_t>(Right - Left); }
  std::uint64_t Height() const { return static_cast<std::uint64_t>(Bottom - Top); }
};

TGifScreen GifScreen(const std::vector<sprconv::TSpriteMember>& chain,
                     const std::vector<TShownFrame>& frames) {
  TGifScreen screen;
  for (const TShownFrame& f : frames) {
    const sprconv::TSpriteHeader& h = chain[f.Member].Header;
    screen.Left = std::min<std::int64_t>(screen.Left, -h.OriginX);
    screen.Top = std::min<std::int64_t>(screen.Top, -h.OriginY);
    screen.Right = std::max<std::int64_t>(screen.Right, std::int64_t{h.Width} - h.OriginX);
    screen.Bottom = std::max<std::int64_t>(screen.Bottom, std::int64_t{h.Height} - h.OriginY);
  }
  return screen;
}

// The GIF's screen, refused when a GIF cannot hold it or it is larger than
// the limit.
TGifScreen CheckedGifScreen(const std::vector<sprconv::TSpriteMember>& chain,
                            const std::vector<TShownFrame>& frames,
                            const sprconv::TSpriteReadLimits& limits) {
  const TGifScreen screen = GifScreen(chain, frames);
  const std::uint64_t width = screen.Width(), height = screen.Height();
  const std::string what = "a GIF of its frames placed by their origins would be a screen";
  if (width * height > limits.MaxPixels)
    throw std::runtime_error(TooLarge(what, width, height, limits.MaxPixels));
  if (width > 65535 || height > 65535)
    throw std::runtime_error(what + " of " + std::to_string(width) + " x " +
                             std::to_string(height) +
                             " pixels; a GIF holds 1 to 65535 pixels each way");
  return screen;
}

// The chain as a GIF, given to sink as it is made: each frame on the screen
// that holds them all, one frame's pixels held at a time.
void WriteChainGif(const sprconv::TByteSource& file,
                   const std::vector<sprconv::TSpriteMember>& chain,
                   const sprconv::TSpriteReadLimits& limits, const sprconv::TGifSink& sink) {
  const std::vector<TShownFrame> frames = ShownFrames(chain);
  const TGifScreen at = CheckedGifScreen(chain, frames, limits);
  const std::int64_t left = at.Left, top = at.Top;
  const std::uint64_t width = at.Width(), height = at.Height();
  const bool animated = frames.size() > 1;
  sprconv::TGifWriter gif(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), sink,
                          animated);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(width * height * 4));
  for (const TShownFrame& f : frames) {
    const sprconv::TSpriteImage sprite = sprconv::ReadSpriteImage(file, chain[f.Member], limits);
    std::fill(screen.begin(), screen.end(), std::uint8_t{0});
    const std::size_t x = static_cast<std::size_t>(-sprite.Header.OriginX - left);
    const std::size_t y0 = static_cast<std::size_t>(-sprite.Header.OriginY - top);
    const std::size_t rowBytes = std::size_t{sprite.Header.Width} * 4;
    for (std::size_t y = 0; y < sprite.Header.Height; ++y)
      std::copy_n(sprite.Rgba.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), rowBytes,
                  screen.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * width + x) * 4));
    // 50 polls a second: a poll is 2 hundredths.
    gif.Add(screen, animated ? static_cast<std::int32_t>(f.Polls * 2) : 0);
  }
  gif.Finish();
}

// The pixels a sheet or a GIF of the chain holds at once besides its
// sprite: for the batch's budget.
std::uint64_t ExtraPixels(const TCommandLine& cl,
                          const std::vector<sprconv::TSpriteMember>& chain) {
  std::uint64_t extra = 0;
  if (cl.Sheet) {
    const TSheetLayout sheet = LayOutSheet(chain);
    extra += std::min<std::uint64_t>(sheet.Width() * sheet.Height(), cl.Limits.MaxPixels);
  }
  if (cl.Gif) {
    const TGifScreen screen = GifScreen(chain, ShownFrames(chain));
    extra = std::max(extra, std::min(screen.Width() * screen.Height(), cl.Limits.MaxPixels));
  }
  return extra;
}

// The stream ended before the bytes a reader asked for.
struct TStreamEnded {};

// Standard input read as far as the sprite reader asks, and kept from its
// start up to there: the headers, the pointers' targets and the blocks of a
// chain, never more. Until the stream has ended its size is taken to be the
// most a sprite within the pixel limit can use; a read past its real end
// throws TStreamEnded, after which every byte of it is in Bytes().
class TStreamSource final : public sprconv::TByteSource {
 public:
  TStreamSource(sprconv::TInputFile& in, std::vector<std::uint8_t> start, bool ended,
                std::uint64_t most)
      : in_(in), bytes_(std::move(start)), ended_(ended), most_(most) {}

  std::uint64_t Size() const override { return ended_ ? bytes_.size() : most_; }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    const std::uint64_t end = offset + out.size();
    if (end > bytes_.size() && !ended_) ReadTo(end);
    if (end > bytes_.size()) throw TStreamEnded{};
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Reads the rest of the stream without keeping it: its size, or
  // std::runtime_error when it goes on past the most a sprite can use.
  std::uint64_t Drain() {
    std::uint64_t size = bytes_.size();
    std::vector<std::uint8_t> piece(kPiece);
    while (!ended_) {
      const std::size_t n = in_.Read(piece.data(), piece.size());
      ended_ = n == 0;
      size += n;
      if (size > most_) throw std::runtime_error(kTooMuch);
    }
    return size;
  }

  static constexpr const char* kTooMuch = "more data than a sprite within the pixel limit can use";

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;

  void ReadTo(std::uint64_t end) const {
    // Whole pieces, within what a sprite can use.
    const std::uint64_t want = std::min(most_, (end + kPiece - 1) / kPiece * kPiece);
    std::size_t have = bytes_.size();
    bytes_.resize(static_cast<std::size_t>(want));
    while (have < bytes_.size()) {
      const std::size_t n = in_.Read(bytes_.data() + have, bytes_.size() - have);
      if (n == 0) {
        ended_ = true;
        break;
      }
      have += n;
    }
    bytes_.resize(have);
  }

  sprconv::TInputFile& in_;
  mutable std::vector<std::uint8_t> bytes_;
  mutable bool ended_;
  std::uint64_t most_;
};

// "-": a sprite file from standard input, its PNG to standard output. Only
// what the chain's headers and pointers lead to is kept; the rest of the
// stream is read and dropped, up to the most a sprite can use.
int RunPipe(const TCommandLine& cl) {
  const sprconv::TSpriteReadLimits& limits = cl.Limits;
  // --info converts nothing: no closing line.
  return sccli::RunStandardStreams(kTool, "sprite", !cl.Info, cl.Quiet || cl.Info, [&] {
    // No sprite within the limit takes more than its header, pattern and
    // bitmask of 4 bytes a pixel each, and an RLE block can take twice that.
    const std::uint64_t most = 64 + 16 * limits.MaxPixels;
    sprconv::TInputFile in = sprconv::TInputFile::StandardInput();
    // The first header with its optional fields, checked before the rest is
    // read: an endless stream that is no sprite is refused at once.
    constexpr std::size_t kStart = static_cast<std::size_t>(sprconv::kSpriteHeaderSize) + 8;
    std::vector<std::uint8_t> bytes(kStart);
    bytes.resize(in.ReadFully(bytes.data(), kStart));
    RefusePng(sprconv::TMemorySource(bytes));
    const bool ended = bytes.size() < kStart;
    if (!ended) sprconv::CheckSpriteFileStart(sprconv::TMemorySource(bytes), limits);
    // What is written: the --info text or the PNG.
    const auto convert = [&](const sprconv::TByteSource& file) {
      const std::vector<sprconv::TSpriteMember> chain = sprconv::ReadSpriteChain(file, limits);
      if (cl.Info) {
        const std::string text = InfoOf("-", file, chain, limits);
        return std::vector<std::uint8_t>(text.begin(), text.end());
      }
      if (cl.Sheet) return SheetPng(file, chain, limits);
      if (cl.Gif) {
        std::vector<std::uint8_t> gif;
        WriteChainGif(file, chain, limits, [&](std::span<const std::uint8_t> piece) {
          gif.insert(gif.end(), piece.begin(), piece.end());
        });
        return gif;
      }
      if (chain.size() > 1)
        throw std::runtime_error("a chain of " + std::to_string(chain.size()) +
                                 " sprites: give the file by its name for a PNG of each, or "
                                 "--sheet or --gif for one of them all");
      return PngOf(file, chain.front(), limits);
    };
    TStreamSource stream(in, std::move(bytes), ended, most);
    std::vector<std::uint8_t> out;
    try {
      out = convert(stream);
    } catch (const TStreamEnded&) {
      // The stream is all in now: read again as a file of its size, whose
      // faults are then named as they are for a file.
      out = convert(sprconv::TMemorySource(stream.Bytes()));
    }
    const std::uint64_t size = stream.Drain();
    if (cl.Info) {
      const std::string line = SizeLine(size);
      out.insert(out.end(), line.begin(), line.end());
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
      throw std::runtime_error("cannot write to standard output");
  });
}

// The command line into cl: -1 to go on, else the exit status (--help,
// --version, a usage error).
int ReadCommandLine(int argc, char** argv, TCommandLine& cl) {
  static constexpr std::string_view kDescription =
      "Turns SMSQ/E sprite files (high-colour modes 16, 32 and 64 and QL modes 4 and 8;\n"
      "alpha mask, bitmask or solid; packed or not; alone or in chains) back into PNG\n"
      "images of 8-bit RGBA, in the colours SMSQ/E shows. Each sprite's PNG is written\n"
      "beside it (or into --output-dir) under the sprite's file name with .png appended,\n"
      "so the PNG it was made from is never touched; the further sprites of a chain go to\n"
      "NAME.spr.2.png, NAME.spr.3.png and so on. A folder reads the *.spr and *_spr files\n"
      "directly in it (NAME_spr, as png2spr -u writes it, gives NAME_spr.png); - reads a\n"
      "sprite from standard input and writes its PNG to standard output. --sheet puts\n"
      "all the sprites of a file into one PNG, --gif makes a GIF of them (an animated\n"
      "pointer as it plays), to check a chain at a glance; -r reads the folders below a\n"
      "folder, mirrored under --output-dir.\n"
      "Existing files are kept unless --force is given. -- ends the options: every word\n"
      "after it is an input (spr2png -- *.spr).";
  static constexpr std::string_view kFooter =
      "Examples:\n"
      "  spr2png ball.spr                 writes ball.spr.png\n"
      "  spr2png -o previews sprites/     writes previews/<name>.spr.png for each sprite\n"
      "  spr2png --info ball.spr          shows the header and the block sizes of every\n"
      "                                   sprite in the file\n"
      "  spr2png - < ball.spr > ball.png  a sprite through a pipe\n"
      "  spr2png --sheet --gif walk.spr   writes walk.spr.png, every sprite of the chain in\n"
      "                                   a grid, and walk.spr.gif, the animation as it plays\n"
      "  spr2png -r -o previews sprites/  mirrors the folders of sprites/ under previews/\n"
      "\n"
      "Exit status: 0 all done, 1 some failed, 2 usage error, 130 or 143 when stopped by\n"
      "SIGINT or SIGTERM.";
  sprconv::TOptionTexts texts;
  if (const int status = sccli::ReadToolCommandLine(
          {kTool, kDescription, kFooter, "SPRITE",
           "sprite files or folders to read, or - for standard input",
           "name sprite files or folders, or - for standard input", kOptions},
          argc, argv, cl.Inputs, texts);
      status >= 0)
    return status;
  std::optional<std::string> fault = sccli::SettleJobs(texts, cl.Jobs);
  if (!fault)
    fault = sprconv::SettleMaxPixels(sprconv::OptionText(texts, kOptions, "max-pixels"),
                                     cl.Limits.MaxPixels);
  if (fault) return sccli::UsageError(kTool, *fault);
  cl.OutputDir = sprconv::OptionText(texts, kOptions, "output-dir");
  cl.Force = sprconv::OptionGiven(texts, "force");
  cl.Info = sprconv::OptionGiven(texts, "info");
  cl.Quiet = sprconv::OptionGiven(texts, "quiet");
  cl.Sheet = sprconv::OptionGiven(texts, "sheet");
  cl.Gif = sprconv::OptionGiven(texts, "gif");
  cl.Recursive = sprconv::OptionGiven(texts, "recursive");
  if (cl.Info && (cl.Sheet || cl.Gif))
    return sccli::UsageError(kTool, std::string("--info writes no image: it does not go with ") +
                                        (cl.Sheet ? "--sheet" : "--gif"));
  return -1;
}

// Every input (folders and patterns expanded) as a file of the batch.
int RunFiles(const TCommandLine& cl) {
  std::string listError;
  const std::vector<sprconv::TListedInput> listed =
      sprconv::ExpandInputs(cl.Inputs, kSpriteEndings, listError, cl.Recursive);
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(listError).c_str());
    return sccli::kExitFailed;
  }
  if (!cl.Info && !cl.OutputDir.empty() && !sccli::MakeOutputFolder(kTool, cl.OutputDir))
    return sccli::kExitFailed;

  // Where each file's images go, claimed for all files before the first is
  // read: the first file each input writes is its PNG (or sheet), else its
  // GIF. Two sprites of the same name from two folders into one
  // --output-dir (or one sprite named twice) would write the same files:
  // the first is converted, the others are refused.
  const std::size_t count = listed.size();
  std::vector<std::string> inputs;
  std::vector<sprconv::TClaimInput> claimed;
  std::vector<sprconv::TOutputPlan> plans(count);
  for (std::size_t i = 0; i < count; ++i) {
    inputs.push_back(sprconv::PathText(listed[i].Path));
    claimed.push_back({listed[i].Path, listed[i].ListedFile});
    if (!cl.Info) plans[i] = OutputsOf(listed[i], cl.OutputDir, cl.Sheet, cl.Gif);
  }
  sprconv::TOutputClaims claims(std::move(claimed), plans);

  sprconv::TPixelBudget budget(cl.Limits.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    const std::string& input = inputs[i];
    if (const std::string& conflict = claims.PlannedConflict(i); !conflict.empty())
      return {false, {}, sccli::ErrorLine(kTool, input, conflict)};
    const auto exists = [&](const std::filesystem::path& path) {
      std::error_code ec;
      return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    };
    const auto existsLine = [&](const std::filesystem::path& path) {
      return sccli::ErrorLine(kTool, input,
                              sprconv::PathText(path) + " exists (use --force to replace it)");
    };
    const sprconv::TOutputPlan& plan = plans[i];
    // Checked first so that a file is not decoded for nothing; the output
    // file checks again when it is created and committed.
    if (!cl.Info && !cl.Force && exists(plan.File())) return {false, {}, existsLine(plan.File())};

    const TFileSource file(input);
    RefusePng(file);
    const std::vector<sprconv::TSpriteMember> chain = sprconv::ReadSpriteChain(file, cl.Limits);
    // Sprites are decoded one at a time; a batch waits rather than hold more
    // than the limit's worth of pixels at once.
    std::uint64_t largest = 0;
    for (const sprconv::TSpriteMember& member : chain)
      largest = std::max(largest, std::uint64_t{member.Header.Width} * member.Header.Height);
    const sprconv::TPixelBudget::THold hold = budget.Acquire(
        std::min(largest + (cl.Info ? 0 : ExtraPixels(cl, chain)), cl.Limits.MaxPixels),
        sccli::SignalStopCheck());
    if (cl.Info)
      return {true,
              (i > 0 ? std::string("\n") : std::string()) + InfoOf(input, file, chain, cl.Limits) +
                  SizeLine(file.Size()),
              {}};

    // Every file this input writes, claimed before any is.
    const bool memberPngs = !cl.Sheet && !cl.Gif;
    std::vector<std::filesystem::path> files = {plan.File()};
    for (std::size_t n = 1; memberPngs && n < chain.size(); ++n) files.push_back(PngOf(plan, n));
    sprconv::TOutputPlan gifPlan = plan;
    gifPlan.Extension = "gif";
    const std::filesystem::path gifPath = gifPlan.File();
    if (cl.Sheet && cl.Gif) files.push_back(gifPath);
    if (const std::string refusal = claims.ClaimFiles(i, files); !refusal.empty())
      return {false, {}, sccli::ErrorLine(kTool, input, refusal)};
    for (std::size_t k = 1; k < files.size(); ++k)
      if (!cl.Force && exists(files[k])) return {false, {}, existsLine(files[k])};
    // A sheet or a GIF that cannot be made is refused before either is
    // written.
    if (cl.Sheet) CheckedSheet(chain, cl.Limits);
    if (cl.Gif) CheckedGifScreen(chain, ShownFrames(chain), cl.Limits);
    if (!cl.OutputDir.empty() && !listed[i].Subfolder.empty())
      sprconv::MakeOutputFolder(plan.Folder);
    // Every sprite is decoded before anything is written, so that a chain
    // whose last sprite is damaged leaves no PNG of its first; then each
    // one's PNG is made and written in turn, one sprite held at a time.
    if (chain.size() > 1)
      for (const sprconv::TSpriteMember& member : chain)
        sprconv::ReadSpriteImage(file, member, cl.Limits);
    const auto write = [&](const std::filesystem::path& path, const auto& fill) -> bool {
      try {
        sprconv::TOutputFile out(path, cl.Force);
        fill(out);
        out.Commit();
      } catch (const std::system_error& e) {
        if (!cl.Force && IsExistsError(e)) return false;
        throw;
      }
      return true;
    };
    if (memberPngs) {
      for (std::size_t n = 0; n < chain.size(); ++n) {
        const std::filesystem::path& path = files[n];
        if (!write(path,
                   [&](sprconv::TOutputFile& out) { out.Write(PngOf(file, chain[n], cl.Limits)); }))
          return {false, {}, existsLine(path)};
      }
      return {};
    }
    if (cl.Sheet && !write(plan.File(), [&](sprconv::TOutputFile& out) {
          out.Write(SheetPng(file, chain, cl.Limits));
        }))
      return {false, {}, existsLine(plan.File())};
    const std::filesystem::path& gif = cl.Sheet ? gifPath : files[0];
    if (cl.Gif && !write(gif, [&](sprconv::TOutputFile& out) {
          WriteChainGif(file, chain, cl.Limits, [&](std::span<const std::uint8_t> piece) {
            out.Write(piece.data(), piece.size());
          });
        }))
      return {false, {}, existsLine(gif)};
    return {};
  };
  sccli::TBatchOptions batch;
  batch.Jobs = cl.Jobs;
  batch.Progress = !cl.Info && sccli::WantsProgress(count, cl.Quiet);
  // --info converts nothing: no closing line.
  return sccli::RunInputs(
      kTool, count, [&](std::size_t i) { return inputs[i]; }, task, batch, cl.Quiet || cl.Info,
      "no sprite files found");
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  if (const int status = ReadCommandLine(argc, argv, cl); status >= 0) return status;
  if (std::find(cl.Inputs.begin(), cl.Inputs.end(), "-") == cl.Inputs.end()) return RunFiles(cl);
  if (cl.Inputs.size() > 1)
    return sccli::UsageError(kTool, "- (standard input) must be the only input");
  if (!cl.OutputDir.empty())
    return sccli::UsageError(kTool, "--output-dir does not apply to standard input");
  if (cl.Sheet && cl.Gif)
    return sccli::UsageError(kTool, "standard input gives one output: --sheet or --gif, not both");
  return RunPipe(cl);
}
