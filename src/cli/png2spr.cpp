// png2spr: converts PNG images into SMSQ/E sprite files or assembler source.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "conversion/convert_file.h"
#include "output/output_file.h"

namespace {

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
  bool Underscore = false;
  std::string OutputDir;
  unsigned Jobs = sccli::DefaultJobs();
  bool Quiet = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", kTool, message.c_str(),
               kTool);
  return sccli::kExitUsage;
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
  o.OriginXText = cl.OriginX;
  o.OriginYText = cl.OriginY;
  o.RLE = !cl.NoRle;
  o.Shadow = cl.Shadow;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  CLI::App app{
      "Converts PNG images into SMSQ/E sprites: binary sprite files (.spr) or assembler\n"
      "source (.asm), written beside each image (or into --output-dir) under the image's\n"
      "name with .png replaced. Every file is converted on its own with the same options.",
      kTool};
  app.footer(
      "Examples:\n"
      "  png2spr ball.png                      ball.spr: mode 32, alpha mask, RLE\n"
      "  png2spr -m 16 -k bitmask -o out *.png  mode 16 sprites with bitmasks into out/\n"
      "  png2spr -s -x -1 -y -1 ship.png        with a drop shadow, origin at the centre\n"
      "\n"
      "Exit status: 0 all converted, 1 some failed, 2 usage error.");
  app.set_version_flag("--version", std::string(kTool) + " " + SC_VERSION);
  app.add_option("PNG", cl.Inputs, "PNG files to convert")->required();
  app.add_option("-m,--mode", cl.Mode, "colour mode: 16 (8-bit Aurora), 32 (16-bit), 64 (32-bit)")
      ->check(CLI::IsMember({16, 32, 64}))
      ->capture_default_str();
  app.add_option("-f,--format", cl.Format, "output form: spr (binary sprite) or asm (source)")
      ->check(CLI::IsMember({"spr", "asm"}))
      ->capture_default_str();
  app.add_option("-k,--mask", cl.Mask, "mask kind: alpha, bitmask or solid (none)")
      ->check(CLI::IsMember({"alpha", "bitmask", "solid"}))
      ->capture_default_str();
  app.add_option("-n,--name", cl.Name,
                 "sprite name for assembler output (default: from each file's name)");
  app.add_option("-x,--origin-x", cl.OriginX,
                 "origin x: decimal or $/0x hex; -1 or a text that does not parse means the "
                 "centre")
      ->capture_default_str();
  app.add_option("-y,--origin-y", cl.OriginY, "origin y, likewise")->capture_default_str();
  app.add_flag("--no-rle", cl.NoRle,
               "store pixel and mask data unpacked (default: pack where it pays)");
  app.add_flag("-s,--shadow", cl.Shadow, "add the drop shadow (alpha mask only)");
  app.add_flag("-u,--underscore", cl.Underscore, "join the extension with \"_\" instead of \".\"");
  app.add_option("-o,--output-dir", cl.OutputDir,
                 "write each output into DIR under the name it would get beside its PNG");
  app.add_option("-j,--jobs", cl.Jobs,
                 "convert up to N files at once (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u))
      ->capture_default_str();
  app.add_flag("-q,--quiet", cl.Quiet, "print errors only");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  if (cl.Shadow && cl.Mask != "alpha")
    return UsageError("--shadow needs the alpha mask (--mask alpha)");

  const sprconv::TConvertOptions options = OptionsOf(cl);
  if (!cl.OutputDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cl.OutputDir, ec);
    if (ec || !std::filesystem::is_directory(cl.OutputDir)) {
      std::fprintf(stderr, "%s: %s: cannot create the output folder: %s\n", kTool,
                   cl.OutputDir.c_str(), ec ? ec.message().c_str() : "not a folder");
      return sccli::kExitFailed;
    }
  }

  // Where each file goes. Two inputs that would write the same output (ball.png
  // and ball.PNG, or equal names from two folders into one --output-dir) are a
  // conflict: the first one is converted, the others are refused.
  const std::size_t count = cl.Inputs.size();
  std::vector<std::filesystem::path> outputs(count);
  std::vector<std::string> conflicts(count);
  std::map<std::filesystem::path, std::size_t> firstWriter;
  for (std::size_t i = 0; i < count; ++i) {
    std::filesystem::path out = sprconv::OutputPathFor(cl.Inputs[i], options);
    if (!cl.OutputDir.empty()) out = std::filesystem::path(cl.OutputDir) / out.filename();
    outputs[i] = out;
    const auto key = std::filesystem::absolute(out).lexically_normal();
    const auto [it, inserted] = firstWriter.emplace(key, i);
    if (!inserted)
      conflicts[i] =
          out.string() + " is already the output of " + cl.Inputs[it->second] + "; not converted";
  }

  auto task = [&](std::size_t i) -> sccli::TFileOutcome {
    if (!conflicts[i].empty())
      return {false, {}, sccli::ErrorLine(kTool, cl.Inputs[i], conflicts[i])};
    sprconv::TPngImage png;
    png.LoadFromFile(cl.Inputs[i]);
    const sprconv::TSprite sprite = sprconv::BuildSprite(png, options);
    const std::string name = sprconv::SpriteNameFor(cl.Inputs[i], options);
    sprconv::TOutputFile file(outputs[i]);
    sprconv::WriteSprite(file, sprite, options, name);
    file.Commit();
    return {};
  };
  sccli::TBatchOptions batch;
  batch.Jobs = cl.Jobs;
  batch.Progress = !cl.Quiet && count > 3 && ::isatty(STDERR_FILENO) != 0;
  const std::size_t done = sccli::RunBatch(
      kTool, count, [&](std::size_t i) { return cl.Inputs[i]; }, task, batch);
  if (!cl.Quiet) std::fprintf(stderr, "%s\n", sccli::SummaryLine(done, count).c_str());
  return done == count ? sccli::kExitOk : sccli::kExitFailed;
}
