// spr2png: turns SMSQ/E binary sprite files back into PNG images, or shows
// what they hold.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/batch_runner.h"
#include "cli/command_line.h"
#include "cli/reports.h"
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

// The --info lines of one sprite: "key: value".
std::string InfoText(const sprconv::TSpriteImage& sprite) {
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
  line("pixels", BlockText(sprite.PixelBlock));
  switch (sprite.MaskMode) {
    case sprconv::mmAlpha:
      line("mask", "alpha, " + BlockText(sprite.MaskBlock));
      break;
    case sprconv::mmBitmask:
      line("mask", "bitmask, " + BlockText(sprite.MaskBlock));
      break;
    default:
      line("mask", "none (solid)");
      break;
  }
  return text;
}

// Where the PNGs of a sprite file go: X.spr.png for its first sprite, then
// X.spr.2.png, X.spr.3.png ... for the others of a chain, beside it or in
// the output folder.
sprconv::TOutputPlan PngsOf(const std::filesystem::path& input, const std::string& outputDir) {
  sprconv::TOutputPlan plan;
  plan.Folder = outputDir.empty() ? input.parent_path() : std::filesystem::path(outputDir);
  plan.Base = input.filename();
  plan.Extension = "png";
  plan.Members = true;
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
  for (const sprconv::TSpriteMember& member : chain) {
    if (chain.size() > 1)
      text += "sprite: " + std::to_string(member.Index + 1) + " of " +
              std::to_string(chain.size()) + ", header at " + sprconv::HexOffset(member.Offset) +
              "\n";
    text += InfoText(sprconv::ReadSpriteImage(file, member, limits));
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
      if (chain.size() > 1)
        throw std::runtime_error("a chain of " + std::to_string(chain.size()) +
                                 " sprites: give the file by its name for a PNG of each");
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
      "sprite from standard input and writes its PNG to standard output.\n"
      "Existing files are kept unless --force is given. -- ends the options: every word\n"
      "after it is an input (spr2png -- *.spr).";
  static constexpr std::string_view kFooter =
      "Examples:\n"
      "  spr2png ball.spr                 writes ball.spr.png\n"
      "  spr2png -o previews sprites/     writes previews/<name>.spr.png for each sprite\n"
      "  spr2png --info ball.spr          shows the header and the block sizes of every\n"
      "                                   sprite in the file\n"
      "  spr2png - < ball.spr > ball.png  a sprite through a pipe\n"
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
  return -1;
}

// Every input (folders and patterns expanded) as a file of the batch.
int RunFiles(const TCommandLine& cl) {
  std::string listError;
  const std::vector<sprconv::TListedInput> listed =
      sprconv::ExpandInputs(cl.Inputs, kSpriteEndings, listError);
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sprconv::EscapedText(listError).c_str());
    return sccli::kExitFailed;
  }
  if (!cl.Info && !cl.OutputDir.empty() && !sccli::MakeOutputFolder(kTool, cl.OutputDir))
    return sccli::kExitFailed;

  // Where each file's PNGs go, claimed for all files before the first is
  // read. Two sprites of the same name from two folders into one
  // --output-dir (or one sprite named twice) would write the same files:
  // the first is converted, the others are refused.
  const std::size_t count = listed.size();
  std::vector<std::string> inputs;
  std::vector<sprconv::TClaimInput> claimed;
  std::vector<sprconv::TOutputPlan> plans(count);
  for (std::size_t i = 0; i < count; ++i) {
    inputs.push_back(sprconv::PathText(listed[i].Path));
    claimed.push_back({listed[i].Path, listed[i].ListedFile});
    if (!cl.Info) plans[i] = PngsOf(listed[i].Path, cl.OutputDir);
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
    const sprconv::TPixelBudget::THold hold = budget.Acquire(largest, sccli::SignalStopCheck());
    if (cl.Info)
      return {true,
              (i > 0 ? std::string("\n") : std::string()) + InfoOf(input, file, chain, cl.Limits) +
                  SizeLine(file.Size()),
              {}};

    std::vector<std::filesystem::path> pngs;
    for (std::size_t n = 0; n < chain.size(); ++n) pngs.push_back(PngOf(plan, n));
    if (const std::string refusal = claims.ClaimFiles(i, pngs); !refusal.empty())
      return {false, {}, sccli::ErrorLine(kTool, input, refusal)};
    for (std::size_t n = 1; n < chain.size(); ++n)
      if (!cl.Force && exists(pngs[n])) return {false, {}, existsLine(pngs[n])};
    // Every sprite is decoded before anything is written, so that a chain
    // whose last sprite is damaged leaves no PNG of its first; then each
    // one's PNG is made and written in turn, one sprite held at a time.
    if (chain.size() > 1)
      for (const sprconv::TSpriteMember& member : chain)
        sprconv::ReadSpriteImage(file, member, cl.Limits);
    for (std::size_t n = 0; n < chain.size(); ++n) {
      const std::filesystem::path& path = pngs[n];
      try {
        sprconv::TOutputFile out(path, cl.Force);
        out.Write(PngOf(file, chain[n], cl.Limits));
        out.Commit();
      } catch (const std::system_error& e) {
        if (!cl.Force && IsExistsError(e)) return {false, {}, existsLine(path)};
        throw;
      }
    }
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
  return RunPipe(cl);
}
