// spr2png: turns SMSQ/E binary sprite files back into PNG images, or shows
// what they hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/batch.h"
#include "io/input_file.h"
#include "output/output_file.h"
#include "png/png_writer.h"
#include "reading/hex_text.h"
#include "reading/sprite_reader.h"
#include "version.h"

namespace {

constexpr const char* kTool = "spr2png";

struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string OutputDir;
  bool Force = false;
  bool Info = false;
  unsigned Jobs = sccli::DefaultJobs();
  bool Quiet = false;
  std::uint64_t MaxPixels = sprconv::kDefaultMaxPixels;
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
  line("mode", std::to_string(sprite.Mode));
  line("size", std::to_string(h.Width) + "x" + std::to_string(h.Height));
  line("origin", std::to_string(h.OriginX) + "," + std::to_string(h.OriginY));
  line("version", std::to_string(h.Version));
  line("flags", ControlText(h.Control));
  if ((h.Control & sprconv::scOptionsField) != 0) line("options", sprconv::HexValue(h.Options, 8));
  if ((h.Control & sprconv::scSpriteBlockField) != 0)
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

// Where the PNG of the n-th sprite (0 for the first) of a file goes:
// X.spr.png, then X.spr.2.png, X.spr.3.png ...
std::string MemberOutput(const std::string& first, std::size_t n) {
  if (n == 0) return first;
  return first.substr(0, first.size() - 4) + "." + std::to_string(n + 1) + ".png";
}

bool IsExistsError(const std::system_error& e) {
  return e.code() == std::errc::file_exists;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  CLI::App app{
      "Turns SMSQ/E binary sprite files (high-colour modes 16, 32 and 64; alpha mask,\n"
      "bitmask or solid; packed or not) back into PNG images of 8-bit RGBA, in the colours\n"
      "SMSQ/E shows. Each sprite's PNG is written beside it (or into --output-dir) under the\n"
      "sprite's file name with .png appended, so the PNG it was made from is never touched;\n"
      "the further sprites of a chain go to NAME.spr.2.png, NAME.spr.3.png and so on.\n"
      "Existing files are kept unless --force is given.",
      kTool};
  app.footer(
      "Examples:\n"
      "  spr2png ball.spr                 writes ball.spr.png\n"
      "  spr2png -o previews *.spr        writes previews/<name>.spr.png for each sprite\n"
      "  spr2png --info ball.spr          shows the header and the block sizes of every\n"
      "                                   sprite in the file\n"
      "\n"
      "Exit status: 0 all done, 1 some failed, 2 usage error.");
  app.set_version_flag("--version", std::string(kTool) + " " + sprconv::kVersion);
  app.add_option("SPRITE", cl.Inputs, "binary sprite files to read")->required();
  app.add_option("-o,--output-dir", cl.OutputDir,
                 "write each PNG into DIR instead of beside its sprite")
      ->type_name("DIR");
  app.add_flag("-f,--force", cl.Force, "replace existing PNG files");
  app.add_flag("--info", cl.Info,
               "print each sprite's header fields and block sizes instead of writing a PNG");
  app.add_option("-j,--jobs", cl.Jobs,
                 "convert up to N files at once (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  app.add_flag("-q,--quiet", cl.Quiet, "print errors (and --info) only");
  app.add_option("--max-pixels", cl.MaxPixels,
                 "refuse sprites of more than N pixels (width x height) before decoding them")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{65535} * 65535))
      ->capture_default_str();

  if (const int status = sccli::ParseCommandLine(app, kTool, argc, argv); status >= 0)
    return status;

  if (!cl.Info && !cl.OutputDir.empty() && !sccli::MakeOutputFolder(kTool, cl.OutputDir))
    return sccli::kExitFailed;

  // Where each PNG goes. Two sprites of the same name from two folders into
  // one --output-dir (or one sprite named twice) would write the same file:
  // the first is converted, the others are refused.
  const std::size_t count = cl.Inputs.size();
  std::vector<std::string> outputs(count);
  for (std::size_t i = 0; !cl.Info && i < count; ++i) {
    outputs[i] = cl.Inputs[i] + ".png";
    if (!cl.OutputDir.empty()) outputs[i] = sccli::InFolder(cl.OutputDir, outputs[i]);
  }
  const std::vector<std::string> conflicts =
      cl.Info ? std::vector<std::string>(count) : sccli::OutputConflicts(cl.Inputs, outputs);

  sccli::TPixelBudget budget(cl.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    if (!conflicts[i].empty())
      return {false, {}, sccli::ErrorLine(kTool, cl.Inputs[i], conflicts[i])};
    // Checked first so that a file is not decoded for nothing; the output
    // file checks again when it is created and committed.
    std::error_code ec;
    if (!cl.Info && !cl.Force &&
        std::filesystem::exists(std::filesystem::symlink_status(outputs[i], ec)))
      return {false,
              {},
              sccli::ErrorLine(kTool, cl.Inputs[i],
                               outputs[i] + " exists (use --force to replace it)")};

    const TFileSource file(cl.Inputs[i]);
    sprconv::TSpriteReadLimits limits;
    limits.MaxPixels = cl.MaxPixels;
    const std::vector<sprconv::TSpriteMember> chain = sprconv::ReadSpriteChain(file, limits);
    // Sprites are decoded one at a time; a batch waits rather than hold more
    // than the limit's worth of pixels at once.
    std::uint64_t largest = 0;
    for (const sprconv::TSpriteMember& member : chain)
      largest = std::max(largest, std::uint64_t{member.Header.Width} * member.Header.Height);
    const sccli::TPixelBudget::THold hold = budget.Acquire(largest);
    if (cl.Info) {
      std::string text = i > 0 ? "\n" : "";
      text.append("file: ").append(sccli::TerminalText(cl.Inputs[i])).append("\n");
      if (chain.size() > 1) text += "sprites: " + std::to_string(chain.size()) + " in a chain\n";
      for (const sprconv::TSpriteMember& member : chain) {
        if (chain.size() > 1)
          text += "sprite: " + std::to_string(member.Index + 1) + " of " +
                  std::to_string(chain.size()) + ", header at " +
                  sprconv::HexOffset(member.Offset) + "\n";
        text += InfoText(sprconv::ReadSpriteImage(file, member, limits));
      }
      text += "file size: " + std::to_string(file.Size()) + " bytes\n";
      return {true, std::move(text), {}};
    }

    // Every sprite is decoded before anything is written: a chain whose last
    // sprite is damaged leaves no PNG of its first.
    std::vector<std::vector<std::uint8_t>> pngs;
    for (const sprconv::TSpriteMember& member : chain) {
      const sprconv::TSpriteImage sprite = sprconv::ReadSpriteImage(file, member, limits);
      pngs.push_back(
          sprconv::EncodeRgbaPng(sprite.Header.Width, sprite.Header.Height, sprite.Rgba));
    }
    for (std::size_t n = 1; !cl.Force && n < pngs.size(); ++n) {
      const std::string path = MemberOutput(outputs[i], n);
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return {
            false,
            {},
            sccli::ErrorLine(kTool, cl.Inputs[i], path + " exists (use --force to replace it)")};
    }
    for (std::size_t n = 0; n < pngs.size(); ++n) {
      const std::string path = MemberOutput(outputs[i], n);
      try {
        sprconv::TOutputFile out(path, cl.Force);
        out.Write(pngs[n]);
        out.Commit();
      } catch (const std::system_error& e) {
        if (!cl.Force && IsExistsError(e))
          return {
              false,
              {},
              sccli::ErrorLine(kTool, cl.Inputs[i], path + " exists (use --force to replace it)")};
        throw;
      }
    }
    return {};
  };
  sccli::TBatchOptions batch;
  batch.Jobs = cl.Jobs;
  batch.Progress = !cl.Quiet && !cl.Info && count > 3 && ::isatty(STDERR_FILENO) != 0;
  const std::size_t done = sccli::RunBatch(
      kTool, count, [&](std::size_t i) { return cl.Inputs[i]; }, task, batch);
  if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(done, count).c_str());
  return sccli::ExitStatus(done, count);
}
