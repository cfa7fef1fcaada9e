// libFuzzer target: bytes as a GIF file. The reader must refuse it with the
// error it promises or give every frame as it is shown, each of the
// screen's size; read again frame by frame without decoding (Skip), a file
// whose frames all decoded must give the same frames and delays; read twice
// it must give the same pixels. A broken expectation throws
// std::logic_error, which libFuzzer reports as a crash, like any exception
// other than the promised refusals.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "gif/gif_reader.h"

namespace {

namespace fs = std::filesystem;

// Screens up to this many pixels are read (larger ones are refused from the
// screen descriptor), and up to this many frames of a file.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 16;
constexpr int kMaxFrames = 256;

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::logic_error("fuzz_gif: " + what);
}

// The file the bytes are read from, in memory where the system has such a
// folder; removed when the process ends.
class TInputFile {
 public:
  TInputFile() {
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("fuzz_gif." + std::to_string(::getpid()) + ".gif");
  }
  ~TInputFile() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& InputPath() {
  static const TInputFile file;
  return file.Path();
}

struct TFrames {
  bool Complete = false;  // every frame decoded, up to kMaxFrames
  std::vector<std::int32_t> Delays;
  std::vector<std::uint8_t> First;  // the first frame's pixels
  std::uint64_t Sum = 0;            // of every frame's pixels, weighted by place
};

TFrames Read(bool decode) {
  TFrames frames;
  try {
    sprconv::TGifReader gif(InputPath(), kMaxPixels);
    Require(gif.Width() > 0 && gif.Height() > 0, "an empty screen");
    const std::size_t bytes = std::size_t(gif.Width()) * std::size_t(gif.Height()) * 4;
    Require(bytes <= kMaxPixels * 4, "a screen above the limit");
    std::vector<std::uint8_t> rgba;
    sprconv::TGifReader::TFrameInfo info;
    while (frames.Delays.size() < kMaxFrames && (decode ? gif.Next(rgba, info) : gif.Skip(info))) {
      Require(info.Delay >= 0, "a negative delay");
      Require(sprconv::GifFrameMilliseconds(info.Delay) >= 20, "a frame shorter than 2/100 s");
      if (decode) {
        Require(rgba.size() == bytes, "a frame of another size than the screen");
        if (frames.Delays.empty()) frames.First = rgba;
        for (std::size_t i = 0; i < rgba.size(); ++i) frames.Sum += rgba[i] * (i % 251 + 1);
      }
      frames.Delays.push_back(info.Delay);
    }
    frames.Complete = true;
  } catch (const sprconv::TGifError&) {
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const TFrames decoded = Read(true);
  if (!decoded.Complete) return 0;
  const TFrames skipped = Read(false);
  Require(skipped.Complete, "the frames decode, but skipping them fails");
  Require(skipped.Delays == decoded.Delays, "skipping gives other frames than decoding");
  const TFrames again = Read(true);
  Require(
      again.Delays == decoded.Delays && again.First == decoded.First && again.Sum == decoded.Sum,
      "read twice, the file gives other frames");
  return 0;
}
