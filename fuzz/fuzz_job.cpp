// libFuzzer target: png2spr's job for one input, its options taken from the
// input's last bytes, so that one target reaches every path of a job:
// colour modes and masks, packing, the shadow, frames of a grid (with a
// border and lines), frames of a JSON frame list (its text taken from the
// input too), chains, animations, QL versions, joins, assembler source, a
// stream instead of a file, and dry runs.
//
//   the input: IMAGE [JSON] O0 O1 O2 O3 O4
//   O0  bits 0-1 mode (32, 16, 64, 32), 2-3 mask (alpha, bitmask, solid,
//       alpha), 4 --no-rle, 5 --format asm, 6 --shadow, 7 --dither
//   O1  bits 0-2 --frames (none, 1x1, 2x2, 3x2, 4x4, 8x8, 16x16, 5x3), 3
//       --chain, 4 --keep-empty, 5-6 --ql (none, 4, 8, 4,8), 7 --join of
//       the image twice
//   O2  bits 0-1 --animate (none, 100, 60,120, the input's own), 2 --margin
//       1, 3 --spacing 1, 4-5 --transparent (none, auto, FF00FF, 000000), 6
//       --alpha-threshold 128, 7 the origin at the centre
//   O3  the length of JSON, a frame list for --frames-from (0: none)
//   O4  bit 0 into a stream rather than a file, 1 --xdef, 2 --underscore, 3
//       --max-frames 4, 4 --dry-run
// IMAGE is a GIF when it starts with "GIF8", else a PNG (by the file name
// it is given).
//
// The job may refuse the options or the input with the errors it promises;
// anything else it throws is a crash. What it writes must be whole: every
// binary sprite file reads back, sprite by sprite, with the sprite reader,
// every assembler source ends its last line, and a dry run writes nothing.
// RunFuzzJob below is the one place that calls the job's interface.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/convert_error.h"
#include "conversion/frame_list.h"
#include "conversion/job.h"
#include "conversion/job_options.h"
#include "gif/gif_reader.h"
#include "io/input_file.h"
#include "output/stream.h"
#include "png/png_image.h"
#include "reading/sprite_format_error.h"
#include "reading/sprite_reader.h"
#include "sprite/pixel_limit.h"
#include "work_folder.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

constexpr std::size_t kTrailer = 5;
// An image up to this many pixels is converted; larger ones only slow the
// search down (the job refuses them from their header).
constexpr const char* kMaxPixels = "65536";

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::logic_error("fuzz_job: " + what);
}

const fs::path& WorkFolder() {
  static const scfuzz::TWorkFolder folder("fuzz_job");
  return folder.Path();
}

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(out.good(), "cannot write " + path.string());
}

TBytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run of the job as png2spr would make it.
struct TFuzzJob {
  std::vector<std::string> Inputs;  // one, or the inputs of a join
  sprconv::TOptionTexts Options;    // png2spr's long options and their values
  bool FramesOfTheirOwn = false;    // the input may bring its frames (a GIF)
  bool ToStream = false;            // the one output into memory, not a file
};

// What the job wrote into memory (ToStream), or nothing when it refused the
// options.
struct TFuzzJobResult {
  bool Refused = false;  // the options do not go together
  TBytes Streamed;
  bool DryRun = false;
};

// The one place that speaks to the job's interface: options settled from
// their texts as png2spr settles them, the frame list read, then the job of
// the input or of the join. Throws what they throw.
TFuzzJobResult RunFuzzJob(const TFuzzJob& job) {
  TFuzzJobResult result;
  sprconv::TJobOptions options;
  if (sprconv::SettleJobOptions(job.Options, options, job.FramesOfTheirOwn)) {
    result.Refused = true;
    return result;
  }
  result.DryRun = options.DryRun;
  // The frame list is read once for the job, as png2spr reads it.
  if (!options.Frames.RectsFile.empty())
    options.Frames.Rects =
        sprconv::ReadFrameList(options.Frames.RectsFile, options.MaxFrames).Frames;
  sprconv::TMemoryStream stream;
  sprconv::TJobContext context;
  const bool toStream = job.ToStream && !options.FileAFrame() && options.Join.empty();
  if (toStream) context.Stream = &stream;
  if (!options.Join.empty())
    sprconv::RunJoinJob(std::vector<fs::path>(job.Inputs.begin(), job.Inputs.end()), options,
                        context);
  else
    sprconv::RunJob(job.Inputs.front(), options, context);
  result.Streamed = std::move(stream.Bytes);
  return result;
}

// A binary sprite file of the job's: every sprite of its chain reads back.
void CheckSpriteFile(const TBytes& bytes, const std::string& what) {
  const sprconv::TMemorySource file(bytes);
  std::vector<sprconv::TSpriteMember> chain;
  try {
    chain = sprconv::ReadSpriteChain(file);
  } catch (const sprconv::TSpriteFormatError& e) {
    throw std::logic_error("fuzz_job: " + what + " does not read back: " + e.what());
  }
  Require(!chain.empty(), what + ": no sprite");
  for (const sprconv::TSpriteMember& member : chain) {
    try {
      const sprconv::TSpriteImage image = sprconv::ReadSpriteImage(file, member);
      Require(image.Rgba.size() == std::size_t{image.Header.Width} * image.Header.Height * 4,
              what + ": pixel count");
    } catch (const sprconv::TSpriteFormatError& e) {
      throw std::logic_error("fuzz_job: a sprite of " + what + " does not read back: " + e.what());
    }
  }
}

void CheckOutput(const TBytes& bytes, const std::string& name) {
  // A job that makes no sprite (a GIF without an image) must fail before it
  // writes anything.
  Require(!bytes.empty(), name + ": an empty output");
  const bool assembler = name.ends_with("asm");
  if (assembler)
    Require(bytes.back() == '\n', name + ": the last line has no line feed");
  else
    CheckSpriteFile(bytes, name);
}

// Whether the bytes start as a GIF file does.
bool LooksLikeGif(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && std::equal(data, data + 4, "GIF8");
}

TFuzzJob JobOf(const std::uint8_t* trailer, const fs::path& image, const fs::path& second,
               const fs::path& frameList, bool gif) {
  const std::uint8_t o0 = trailer[0], o1 = trailer[1], o2 = trailer[2], o4 = trailer[4];
  TFuzzJob job;
  job.Inputs.push_back(image.string());
  job.FramesOfTheirOwn = gif;
  job.ToStream = (o4 & 1) != 0;
  sprconv::TOptionTexts& t = job.Options;
  t["max-pixels"] = kMaxPixels;
  static const char* const kModes[] = {"32", "16", "64", "32"};
  t["mode"] = kModes[o0 & 3];
  static const char* const kMasks[] = {"alpha", "bitmask", "solid", "alpha"};
  t["mask"] = kMasks[o0 >> 2 & 3];
  if (o0 & 0x10) t["no-rle"] = "true";
  if (o0 & 0x20) t["format"] = "asm";
  if (o0 & 0x40) t["shadow"] = "true";
  if (o0 & 0x80) t["dither"] = "true";
  static const char* const kFrames[] = {"", "1x1", "2x2", "3x2", "4x4", "8x8", "16x16", "5x3"};
  if ((o1 & 7) != 0) t["frames"] = kFrames[o1 & 7];
  if (o1 & 0x08) t["chain"] = "true";
  if (o1 & 0x10) t["keep-empty"] = "true";
  static const char* const kQl[] = {"", "4", "8", "4,8"};
  if ((o1 >> 5 & 3) != 0) t["ql"] = kQl[o1 >> 5 & 3];
  if (o1 & 0x80) {
    t["join"] = "joined";
    job.Inputs.push_back(second.string());
  }
  static const char* const kAnimate[] = {nullptr, "100", "60,120", ""};
  if (const char* animate = kAnimate[o2 & 3]) t["animate"] = animate;
  if (o2 & 0x04) t["margin"] = "1";
  if (o2 & 0x08) t["spacing"] = "1";
  static const char* const kKey[] = {nullptr, "auto", "FF00FF", "000000"};
  if (const char* key = kKey[o2 >> 4 & 3]) t["transparent"] = key;
  if (o2 & 0x40) t["alpha-threshold"] = "128";
  if (o2 & 0x80) {
    t["origin-x"] = "-1";
    t["origin-y"] = "-1";
  }
  if (!frameList.empty()) t["frames-from"] = frameList.string();
  if (o4 & 0x02) t["xdef"] = "true";
  if (o4 & 0x04) t["underscore"] = "true";
  if (o4 & 0x08) t["max-frames"] = "4";
  if (o4 & 0x10) t["dry-run"] = "true";
  return job;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kTrailer + 1) return -1;
  const std::uint8_t* trailer = data + size - kTrailer;
  std::size_t imageSize = size - kTrailer;
  const std::size_t jsonSize = std::min<std::size_t>(trailer[3], imageSize - 1);
  imageSize -= jsonSize;
  const bool gif = LooksLikeGif(data, imageSize);

  const fs::path& dir = WorkFolder();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry);
  const fs::path image = dir / (gif ? "input.gif" : "input.png");
  const fs::path second = dir / (gif ? "second.gif" : "second.png");
  WriteFile(image, data, imageSize);
  WriteFile(second, data, imageSize);
  fs::path frameList;
  if (jsonSize > 0) {
    frameList = dir / "frames.json";
    WriteFile(frameList, data + imageSize, jsonSize);
  }
  const TFuzzJob job = JobOf(trailer, image, second, frameList, gif);

  TFuzzJobResult result;
  try {
    result = RunFuzzJob(job);
  } catch (const sprconv::TConvertError&) {
  } catch (const sprconv::TPngError&) {
  } catch (const sprconv::TGifError&) {
  } catch (const sprconv::TInputError&) {
  } catch (const sprconv::TPixelLimitExceeded&) {
  }
  // What the job wrote: every file beside the inputs, and the stream.
  const std::vector<fs::path> inputs = {image, second, frameList};
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (std::find(inputs.begin(), inputs.end(), entry.path()) != inputs.end()) continue;
    Require(!result.DryRun, "a dry run wrote " + entry.path().filename().string());
    Require(entry.is_regular_file(), entry.path().filename().string() + " is no file");
    CheckOutput(ReadFile(entry.path()), entry.path().filename().string());
  }
  if (!result.Streamed.empty()) {
    const auto format = job.Options.find("format");
    CheckOutput(result.Streamed,
                format != job.Options.end() && format->second == "asm" ? "stream.asm" : "stream");
  }
  return 0;
}
