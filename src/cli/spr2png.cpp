// spr2png: turns SMSQ/E binary sprite files back into PNG images, or shows
// what they hold.
#include <unistd.h>

#include <CLI/CLI.hpp>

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
#include "reading/sprite_reader.h"
#include "version.h"

namespace {

constexpr const char* kTool = "spr2png";

// No sprite the reader accepts is longer: the header, then pixels and a
// bitmask of 4 bytes a pixel each. Longer files are refused before they are read.
constexpr std::uint64_t kMaxFileSize = 24 + 8 * sprconv::kMaxSpritePixels;

struct TCommandLine {
  std::vector<std::string> Inputs;
  std::string OutputDir;
  bool Force = false;
  bool Info = false;
  unsigned Jobs = sccli::DefaultJobs();
  bool Quiet = false;
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  // Only a regular file, opened without blocking: a FIFO, a device or a
  // folder is refused at once.
  sprconv::TInputFile file(path);
  const std::uint64_t size = file.Size();
  if (size > kMaxFileSize)
    throw std::runtime_error("file of " + std::to_string(size) +
                             " bytes is larger than any sprite this tool reads");
  try {
    return file.ReadAll(kMaxFileSize);
  } catch (const sprconv::TInputTooLarge&) {
    throw std::runtime_error("file is larger than any sprite this tool reads");
  }
}

std::string FlagsText(std::uint16_t flags) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "$%02X", static_cast<unsigned>(flags));
  std::string names;
  const auto add = [&names](const char* name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  if ((flags & sprconv::sfAlphaMask) != 0) add("alpha mask");
  if ((flags & sprconv::sfPixelsRLE) != 0) add("pixels RLE");
  if ((flags & sprconv::sfMaskRLE) != 0) add("mask RLE");
  return std::string(hex) + " (" + (names.empty() ? "none" : names) + ")";
}

std::string BlockText(const sprconv::TSpriteBlockInfo& block) {
  std::string text = std::to_string(block.Length) + " bytes";
  if (block.Packed) text += " packed (" + std::to_string(block.UnpackedLength) + " unpacked)";
  return text;
}

// The --info block of one file: "key: value" lines.
std::string InfoText(const std::string& name, const sprconv::TSpriteImage& sprite,
                     std::size_t fileSize) {
  const sprconv::TSpriteHeader& h = sprite.Header;
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text.append(key).append(": ").append(value).append("\n");
  };
  line("file", sccli::TerminalText(name));
  line("mode", std::to_string(sprite.Mode));
  line("size", std::to_string(h.Width) + "x" + std::to_string(h.Height));
  line("origin", std::to_string(h.OriginX) + "," + std::to_string(h.OriginY));
  line("flags", FlagsText(h.Flags));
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
  line("file size", std::to_string(fileSize) + " bytes");
  return text;
}

bool IsExistsError(const std::system_error& e) {
  return e.code() == std::errc::file_exists;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  CLI::App app{
      "Turns SMSQ/E binary sprite files (modes 16, 32 and 64; alpha mask, bitmask or solid;\n"
      "packed or not) back into PNG images of 8-bit RGBA. Each sprite's PNG is written\n"
      "beside it (or into --output-dir) under the sprite's file name with .png appended,\n"
      "so the PNG it was made from is never touched. Existing files are kept unless\n"
      "--force is given.",
      kTool};
  app.footer(
      "Examples:\n"
      "  spr2png ball.spr                 writes ball.spr.png\n"
      "  spr2png -o previews *.spr        writes previews/<name>.spr.png for each sprite\n"
      "  spr2png --info ball.spr          shows the header and the block sizes\n"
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

  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    if (!conflicts[i].empty())
      return {false, {}, sccli::ErrorLine(kTool, cl.Inputs[i], conflicts[i])};
    const std::filesystem::path out = outputs[i];
    const std::string existsMessage = outputs[i] + " exists (use --force to replace it)";
    // Checked first so that a file is not decoded for nothing; the output
    // file checks again when it is created and committed.
    std::error_code ec;
    if (!cl.Info && !cl.Force && std::filesystem::exists(std::filesystem::symlink_status(out, ec)))
      return {false, {}, sccli::ErrorLine(kTool, cl.Inputs[i], existsMessage)};

    const std::vector<std::uint8_t> bytes = ReadWholeFile(cl.Inputs[i]);
    const sprconv::TSpriteImage sprite = sprconv::ReadSprite(bytes);
    if (cl.Info)
      return {true, (i > 0 ? "\n" : "") + InfoText(cl.Inputs[i], sprite, bytes.size()), {}};

    const std::vector<std::uint8_t> png =
        sprconv::EncodeRgbaPng(sprite.Header.Width, sprite.Header.Height, sprite.Rgba);
    try {
      sprconv::TOutputFile file(out, cl.Force);
      file.Write(png);
      file.Commit();
    } catch (const std::system_error& e) {
      if (!cl.Force && IsExistsError(e))
        return {false, {}, sccli::ErrorLine(kTool, cl.Inputs[i], existsMessage)};
      throw;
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
