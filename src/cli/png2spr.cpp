// png2spr: converts PNG images into SMSQ/E sprite files or assembler source.
#include <dirent.h>
#include <glob.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "conversion/convert_file.h"
#include "conversion/sprite_warnings.h"
#include "output/assembly_sprite.h"
#include "output/output_file.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTool = "png2spr";

struct TCommandLine {
  std::vector<std::string> Inputs;
  int Mode = 32;
  std::string Format = "spr";
  std::string Mask = "alpha";
  std::string Name;
  std::string OriginX = "0";
  std::string OriginY = "0";
  bool NoRle = false;
  bool Shadow = false;
  bool Expand = false;
  bool Underscore = false;
  std::string OutputDir;
  bool DryRun = false;
  unsigned Jobs = sccli::DefaultJobs();
  std::uint64_t MaxPixels = sprconv::kDefaultMaxPixels;
  bool Quiet = false;
  bool Verbose = false;
};

int UsageError(const std::string& message) {
  return sccli::UsageError(kTool, message);
}

sprconv::TConvertOptions OptionsOf(const TCommandLine& cl) {
  sprconv::TConvertOptions o;
  o.ColourMode = cl.Mode;
  o.Binary = cl.Format == "spr";
  o.UnderscoreSeparator = cl.Underscore;
  o.MaskMode = cl.Mask == "bitmask" ? sprconv::mmBitmask
               : cl.Mask == "solid" ? sprconv::mmSolid
                                    : sprconv::mmAlpha;
  o.SpriteName = cl.Name;
  const sprconv::TOrigin origin = sprconv::ParseOriginTexts(cl.OriginX, cl.OriginY);
  o.OriginX = origin.X;
  o.OriginY = origin.Y;
  o.RLE = !cl.NoRle;
  o.Shadow = cl.Shadow;
  o.Expand = cl.Expand;
  o.MaxPixels = cl.MaxPixels;
  return o;
}

// Counts what a sprite would take on disk (dry runs).
class TCountingStream final : public sprconv::TStream {
 public:
  using TStream::Write;
  void Write(const void*, std::size_t size) override { Bytes += size; }
  std::uint64_t Bytes = 0;
};

// Standard output, for pipes.
class TStdoutStream final : public sprconv::TStream {
 public:
  using TStream::Write;
  void Write(const void* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, stdout) != size)
      throw std::runtime_error("cannot write to standard output");
  }
};

bool HasPngExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".png";
}

// What each input is, as fs::status would say (as far as the expansion below
// needs it). Inputs that share a folder, as the shell's expansion of
// "art/*.png" does, are looked up in one listing of that folder, whose
// entries carry their type, instead of with one status call each: on long
// batches those calls add up. Folders, links, entries of unknown type and
// names the listing lacks still get their own call.
std::vector<fs::file_status> StatusOf(const std::vector<std::string>& inputs) {
  constexpr std::size_t kListFrom = 32;  // inputs from one folder worth its listing
  std::vector<fs::file_status> status(inputs.size());
  std::vector<bool> known(inputs.size());
  // Inputs by folder: (folder, name, index), sorted.
  struct TEntry {
    std::string_view Folder, Name;
    std::size_t Index;
    auto operator<=>(const TEntry&) const = default;
  };
  std::vector<TEntry> entries;
  entries.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string_view input = inputs[i];
    const std::size_t slash = input.find_last_of('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
                                    : slash == 0                    ? input.substr(0, 1)
                                                                    : input.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") entries.push_back({folder, name, i});
  }
  std::sort(entries.begin(), entries.end());
  for (auto first = entries.begin(); first != entries.end();) {
    const auto last = std::find_if(first, entries.end(),
                                   [&](const TEntry& e) { return e.Folder != first->Folder; });
    if (last - first >= static_cast<std::ptrdiff_t>(kListFrom)) {
      const std::string folder(first->Folder);
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
          if (d->d_type != DT_REG) continue;  // folders are few: they get a call of their own
          const std::string_view name = d->d_name;
          auto match = std::lower_bound(
              first, last, name, [](const TEntry& e, std::string_view n) { return e.Name < n; });
          for (; match != last && match->Name == name; ++match) {
            status[match->Index] = fs::file_status(fs::file_type::regular);
            known[match->Index] = true;
          }
        }
        ::closedir(dir);
      }
    }
    first = last;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::error_code ec;
    if (!known[i]) status[i] = fs::status(inputs[i], ec);
  }
  return status;
}

// Expands the command line's inputs: a folder stands for the PNG files
// directly in it (any letter case of .png), sorted; a pattern that names no
// file ("*.png" passed on by a shell that did not expand it) is expanded
// here. Everything else is taken as it is and fails later if it must.
std::vector<std::string> ExpandInputs(std::vector<std::string> inputs, std::string& error) {
  const std::vector<fs::file_status> statuses = StatusOf(inputs);
  std::vector<std::string> files;
  files.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string& input = inputs[i];
    const fs::file_status status = statuses[i];
    std::error_code ec;
    if (fs::is_directory(status)) {
      std::vector<std::string> found;
      for (const auto& entry : fs::directory_iterator(input, ec)) {
        if (entry.is_regular_file(ec) && HasPngExtension(entry.path()))
          found.push_back(entry.path().string());
      }
      if (ec) {
        error = input + ": cannot list the folder: " + ec.message();
        return {};
      }
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else if (!fs::exists(status) && input.find_first_of("*?[") != std::string::npos) {
      glob_t matches{};
      const int rc = ::glob(input.c_str(), 0, nullptr, &matches);
      if (rc == 0) {
        for (std::size_t m = 0; m < matches.gl_pathc; ++m) files.emplace_back(matches.gl_pathv[m]);
      } else {
        files.push_back(input);  // reported as a missing file
      }
      ::globfree(&matches);
    } else {
      files.push_back(std::move(input));
    }
  }
  return files;
}

// The warnings for a finished sprite, one "png2spr: FILE: warning: ..." line each.
std::string WarningsFor(const std::string& file, const sprconv::TSpriteLayout& l) {
  std::string text;
  for (const std::string& warning : sprconv::SpriteWarnings(l))
    text += sccli::ErrorLine(kTool, file, "warning: " + warning);
  return text;
}

std::string Describe(const sprconv::TSprite& sprite) {
  const sprconv::TSpriteLayout& l = sprite.Layout;
  auto block = [](const char* what, std::int32_t unpacked, std::size_t size, bool packed) {
    std::string text = std::string(what) + " " + std::to_string(unpacked);
    if (packed) text += " -> RLE " + std::to_string(size);
    return text;
  };
  static constexpr const char* kMasks[] = {"bitmask", "alpha", "solid"};
  char flags[8];
  std::snprintf(flags, sizeof flags, "$%02X", l.Flags);
  // The origin as the header holds it: signed 16-bit words.
  std::string text = std::to_string(l.Width) + "x" + std::to_string(l.Height) + " origin " +
                     std::to_string(static_cast<std::int16_t>(l.OriginX)) + "," +
                     std::to_string(static_cast<std::int16_t>(l.OriginY)) + " mode " +
                     std::to_string(l.Mode) + " " + kMasks[l.MaskMode] + " flags " + flags + ", " +
                     block("pixels", l.UnpackedPixelSize, sprite.Pixels.size(), l.PixelsPacked);
  text += l.MaskMode == sprconv::mmSolid
              ? std::string(", no mask")
              : ", " + block("mask", l.UnpackedMaskSize, sprite.Mask.size(), l.MaskPacked);
  return text;
}

// "-" as the only input: the PNG from standard input, the sprite to standard
// output, and nothing else on standard output. The PNG is decoded as it comes
// in: its signature is checked as soon as it is in, and no more is read than
// an image of its header's size (within the pixel limit) can use.
int RunPipe(const TCommandLine& cl, const sprconv::TConvertOptions& options) {
  try {
    if (::isatty(STDIN_FILENO) != 0)
      throw std::runtime_error("standard input is a terminal; give the PNG through a pipe");
    sprconv::TPngRowReader reader(sprconv::TInputFile::StandardInput(), options.MaxPixels);
    const sprconv::TSprite sprite = sprconv::BuildSpriteFromReader(reader, options);
    if (!cl.Quiet) {
      std::string text = WarningsFor("-", sprite.Layout);
      if (cl.Verbose) text += std::string(kTool) + ": -: " + Describe(sprite) + "\n";
      std::fputs(text.c_str(), stderr);
    }
    if (!cl.DryRun) {
      TStdoutStream out;
      sprconv::WriteSprite(out, sprite, options, cl.Name);
      if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
    }
  } catch (const std::exception& e) {
    std::fputs(sccli::ErrorLine(kTool, "-", sccli::MessageOf(e)).c_str(), stderr);
    if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(0, 1).c_str());
    return sccli::kExitFailed;
  }
  if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(1, 1).c_str());
  return sccli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  CLI::App app{
      "Converts PNG images into SMSQ/E sprites: binary sprite files (.spr) or assembler\n"
      "source (.asm), written beside each image (or into --output-dir) under the image's\n"
      "name with .png replaced. Every file is converted on its own with the same options.\n"
      "A folder converts the *.png files directly in it; - reads one PNG from standard\n"
      "input and writes the sprite to standard output.",
      kTool};
  app.footer(
      "Examples:\n"
      "  png2spr -m 16 -k bitmask -o build/sprites art/\n"
      "      every PNG in art/ as a mode 16 sprite with a bitmask, into build/sprites/\n"
      "  png2spr -f asm -n ship -x -1 -y -1 - < ship.png > ship.asm\n"
      "      assembler source for the sprite 'ship' with its origin at the centre\n"
      "\n"
      "Exit status: 0 all converted, 1 some failed, 2 usage error.\n");
  app.set_version_flag("--version", std::string(kTool) + " " + sprconv::kVersion);
  app.add_option("PNG", cl.Inputs, "PNG files or folders to convert, or - for standard input")
      ->required();

  const char* conversion = "Conversion";
  app.add_option("-m,--mode", cl.Mode, "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)")
      ->check(CLI::IsMember({16, 32, 64}))
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-k,--mask", cl.Mask, "mask kind: alpha, bitmask or solid (no mask)")
      ->check(CLI::IsMember({"alpha", "bitmask", "solid"}))
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-x,--origin-x", cl.OriginX,
                 "origin x: decimal or $/0x hex; -1 or a text that does not parse means the centre")
      ->capture_default_str()
      ->group(conversion);
  app.add_option("-y,--origin-y", cl.OriginY, "origin y, likewise")
      ->capture_default_str()
      ->group(conversion);
  app.add_flag("--no-rle", cl.NoRle,
               "store pixel and mask data unpacked (default: pack where it pays)")
      ->group(conversion);
  app.add_flag("-s,--shadow", cl.Shadow, "add the drop shadow (alpha mask only; default: off)")
      ->group(conversion);
  app.add_flag("--expand", cl.Expand,
               "convert palette and grey+alpha images through their colours and transparency "
               "(default: refused)")
      ->group(conversion);
  app.add_option("--max-pixels", cl.MaxPixels,
                 "refuse images of more than N pixels, before they are decoded: memory follows "
                 "the size an image claims")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 32))
      ->capture_default_str()
      ->group(conversion);

  const char* output = "Output";
  app.add_option("-f,--format", cl.Format,
                 "output form: spr (binary sprite) or asm (assembler source)")
      ->check(CLI::IsMember({"spr", "asm"}))
      ->capture_default_str()
      ->group(output);
  app.add_option("-n,--name", cl.Name,
                 "sprite name for assembler output: letters, digits, _ . and $ (default: from "
                 "each file's name, lower case, other characters as _)")
      ->group(output);
  app.add_flag("-u,--underscore", cl.Underscore, "join the extension with \"_\" instead of \".\"")
      ->group(output);
  app.add_option("-o,--output-dir", cl.OutputDir,
                 "write each output into DIR under the name it would get beside its PNG "
                 "(default: beside the PNG)")
      ->group(output);

  const char* batch = "Batch";
  app.add_option("-j,--jobs", cl.Jobs,
                 "convert up to N files at once (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str()
      ->group(batch);
  app.add_flag("--dry-run", cl.DryRun,
               "convert everything but write nothing; print what would be written")
      ->group(batch);
  app.add_flag("-v,--verbose", cl.Verbose, "print one line per file describing the sprite")
      ->group(batch);
  app.add_flag("-q,--quiet", cl.Quiet, "print errors only")->group(batch);

  if (const int status = sccli::ParseCommandLine(app, kTool, argc, argv); status >= 0)
    return status;
  if (cl.Shadow && cl.Mask != "alpha")
    return UsageError("--shadow needs the alpha mask (--mask alpha)");
  if (cl.Quiet && cl.Verbose) return UsageError("--quiet and --verbose exclude each other");

  const sprconv::TConvertOptions options = OptionsOf(cl);
  // A name the assembler would read in part as something else is refused
  // before any file is read, as the conversion would refuse it for each.
  if (!options.Binary && !cl.Name.empty()) {
    if (const std::string fault = sprconv::LabelNameFault(cl.Name); !fault.empty())
      return UsageError(fault);
  }
  const bool pipe = std::find(cl.Inputs.begin(), cl.Inputs.end(), "-") != cl.Inputs.end();
  if (pipe) {
    if (cl.Inputs.size() > 1) return UsageError("- (standard input) must be the only input");
    if (!cl.OutputDir.empty()) return UsageError("--output-dir does not apply to standard input");
    if (!options.Binary && cl.Name.empty())
      return UsageError("assembler output from standard input needs --name");
    return RunPipe(cl, options);
  }

  std::string listError;
  const std::vector<std::string> inputs = ExpandInputs(std::move(cl.Inputs), listError);
  if (!listError.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, sccli::TerminalText(listError).c_str());
    return sccli::kExitFailed;
  }
  if (!cl.OutputDir.empty() && !cl.DryRun && !sccli::MakeOutputFolder(kTool, cl.OutputDir))
    return sccli::kExitFailed;

  // Where each file goes. Two inputs that would write the same output (ball.png
  // and ball.PNG, or equal names from two folders into one --output-dir) are a
  // conflict: the first one is converted, the others are refused.
  const std::size_t count = inputs.size();
  std::vector<std::string> outputs(count);
  for (std::size_t i = 0; i < count; ++i) {
    outputs[i] = sprconv::OutputPathText(inputs[i], options);
    if (!cl.OutputDir.empty()) outputs[i] = sccli::InFolder(cl.OutputDir, outputs[i]);
  }
  const std::vector<std::string> conflicts = sccli::OutputConflicts(inputs, outputs);

  // Images wait for each other rather than let the batch hold more than one
  // image at the limit at once.
  sccli::TPixelBudget budget(options.MaxPixels);
  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    const std::string& input = inputs[i];
    if (!conflicts[i].empty()) return {false, {}, sccli::ErrorLine(kTool, input, conflicts[i])};
    const std::string name = sprconv::SpriteNameFor(input, options);
    // Decoded row by row straight into the sprite's blocks, once the header
    // has shown the image's size and there is room for it.
    sprconv::TPngRowReader reader(input, options.MaxPixels);
    const sccli::TPixelBudget::THold hold =
        budget.Acquire(std::uint64_t(reader.Width()) * std::uint64_t(reader.Height()));
    sprconv::TSprite sprite = sprconv::BuildSpriteFromReader(reader, options);
    sccli::TFileOutcome outcome;
    if (!cl.Quiet) outcome.Err = WarningsFor(input, sprite.Layout);
    const std::string described = cl.Verbose ? Describe(sprite) : std::string();
    const std::string inOut =
        sccli::TerminalText(input) + " -> " + sccli::TerminalText(outputs[i]) + ": ";
    if (cl.DryRun) {
      TCountingStream counter;
      sprconv::WriteSprite(counter, sprite, options, name);
      outcome.Out = inOut + std::to_string(counter.Bytes) + " bytes (dry run)\n";
    } else {
      sprconv::TOutputFile file(outputs[i]);
      // A signal abandons the file between two writes; its temporary file goes.
      sccli::TStopOnSignal out(file);
      // The sprite's memory goes back as it is written (see WriteSprite).
      sprconv::WriteSprite(out, std::move(sprite), options, name);
      file.Commit();
    }
    if (cl.Verbose) outcome.Out += inOut + described + "\n";
    return outcome;
  };
  sccli::TBatchOptions batchOptions;
  batchOptions.Jobs = cl.Jobs;
  batchOptions.Progress = !cl.Quiet && count > 3 && ::isatty(STDERR_FILENO) != 0;
  const std::size_t done = sccli::RunBatch(
      kTool, count, [&](std::size_t i) { return inputs[i]; }, task, batchOptions);
  if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(done, count).c_str());
  if (count == 0) {
    std::fprintf(stderr, "%s: no PNG files found\n", kTool);
    return sccli::kExitFailed;
  }
  return sccli::ExitStatus(done, count);
}
