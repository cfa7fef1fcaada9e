#include "conversion/input_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "conversion/convert_error.h"
#include "gif/gif_reader.h"
#include "io/path_text.h"
#include "png/png_image.h"

namespace sprconv {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t at = 0) {
  return bytes.size() >= at + text.size() &&
         std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A PNG: its one image, decoded row by row or whole.
class TPngImages final : public TInputImages {
 public:
  TPngImages(TInputFile file, std::uint64_t maxPixels) : reader_(std::move(file), maxPixels) {}
  std::int32_t Width() const override { return reader_.Width(); }
  std::int32_t Height() const override { return reader_.Height(); }
  bool Next(TRgbaImage& image, std::int32_t& ms) override {
    ms = 0;
    if (done_) return false;
    done_ = true;
    reader_.Start();
    // Decoded into the memory of the image it replaces.
    TPngImage png;
    png.LoadFromReader(reader_, image.TakePixels());
    const TImageInfo info = png.Info();
    image.Assign(png.TakePixels(), info);
    return true;
  }
  bool Skip(std::int32_t& ms) override {
    ms = 0;
    if (done_) return false;
    done_ = true;
    return true;
  }
  TRowStream* Rows() override { return &reader_; }
  std::optional<TFileVersion> Now() const override { return reader_.FileVersion(); }

 private:
  TPngRowReader reader_;
  bool done_ = false;
};

// A GIF: its frames as a viewer shows them, timed by their delays.
class TGifImages final : public TInputImages {
 public:
  TGifImages(TInputFile file, std::uint64_t maxPixels) : reader_(std::move(file), maxPixels) {}
  std::int32_t Width() const override { return reader_.Width(); }
  std::int32_t Height() const override { return reader_.Height(); }
  bool Next(TRgbaImage& image, std::int32_t& ms) override {
    TGifReader::TFrameInfo info;
    ms = 0;
    if (!reader_.Next(image, info)) return false;
    ms = GifFrameMilliseconds(info.Delay);
    return true;
  }
  bool Skip(std::int32_t& ms) override {
    TGifReader::TFrameInfo info;
    ms = 0;
    if (!reader_.Skip(info)) return false;
    ms = GifFrameMilliseconds(info.Delay);
    return true;
  }
  std::optional<TFileVersion> Now() const override { return reader_.FileVersion(); }

 private:
  TGifReader reader_;
};

std::unique_ptr<TInputImages> OpenPng(TInputFile file, const std::filesystem::path&,
                                      std::uint64_t maxPixels) {
  return std::make_unique<TPngImages>(std::move(file), maxPixels);
}

// giflib reads the file through the reader's buffer, from its start.
std::unique_ptr<TInputImages> OpenGif(TInputFile file, const std::filesystem::path&,
                                      std::uint64_t maxPixels) {
  try {
    return std::make_unique<TGifImages>(std::move(file), maxPixels);
  } catch (const TInputError& e) {
    throw TGifError(e.what());
  }
}

constexpr std::string_view kPngEndings[] = {".png"};
constexpr std::string_view kGifEndings[] = {".gif"};

// Every format known: first those that are read, then those only named.
const TInputFormat kFormats[] = {
    {.Name = "PNG",
     .What = "a PNG image",
     .Holds = [](std::span<const std::uint8_t> b) { return IsPngSignature(b); },
     .Endings = kPngEndings,
     .Open = OpenPng},
    {.Name = "GIF",
     .What = "a GIF image",
     .Holds =
         [](std::span<const std::uint8_t> b) {
           return StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a");
         },
     .Endings = kGifEndings,
     .Open = OpenGif,
     .OwnTiming = true},
    {.Name = "JPEG",
     .What = "a JPEG image",
     .Holds = [](std::span<const std::uint8_t> b) { return StartsWith(b, "\xFF\xD8\xFF"); }},
    {.Name = "BMP",
     .What = "a BMP image",
     // "BM", the file's size, then two reserved words that are 0.
     .Holds =
         [](std::span<const std::uint8_t> b) {
           return StartsWith(b, "BM") && StartsWith(b, std::string_view("\0\0\0\0", 4), 6);
         }},
    {.Name = "WebP",
     .What = "a WebP image",
     .Holds =
         [](std::span<const std::uint8_t> b) {
           return StartsWith(b, "RIFF") && StartsWith(b, "WEBP", 8);
         }},
    {.Name = "QOI",
     .What = "a QOI image",
     .Holds = [](std::span<const std::uint8_t> b) { return StartsWith(b, "qoif"); }},
    {.Name = "Aseprite",
     .What = "an Aseprite file",
     // The file's size, then the magic number $A5E0, low byte first.
     .Holds = [](std::span<const std::uint8_t> b) { return StartsWith(b, "\xE0\xA5", 4); }},
};

bool EndsWith(const std::filesystem::path& path, std::string_view ending) {
  const std::string name = PathText(path.filename());
  if (name.size() <= ending.size()) return false;
  return std::equal(ending.begin(), ending.end(),
                    name.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char e, char c) {
                      return e == static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    });
}

// The format a name suggests among those read: PNG for any other name.
const TInputFormat& FormatOfName(const std::filesystem::path& path) {
  for (const TInputFormat& format : kFormats)
    if (format.Open != nullptr)
      for (std::string_view ending : format.Endings)
        if (EndsWith(path, ending)) return format;
  return kFormats[0];
}

// The format of an open file by its first bytes, or null. They are read
// as the first piece its reader asks for, which then costs no read of its
// own.
const TInputFormat* FormatOfStart(TInputFile& file) {
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 16;
  try {
    const std::size_t size =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(file.Size(), kSignatureBytes, kPiece));
    const std::span<const std::uint8_t> start = file.Peek(size);
    return FormatOfBytes(start.first(std::min(start.size(), kSignatureBytes)));
  } catch (const TInputError&) {
    return nullptr;
  }
}

}  // namespace

const TInputFormat* FormatOfBytes(std::span<const std::uint8_t> start) {
  for (const TInputFormat& format : kFormats)
    if (format.Holds(start)) return &format;
  return nullptr;
}

const TInputFormat& FormatOfFile(const std::filesystem::path& path) {
  try {
    TInputFile file(path);
    std::array<std::uint8_t, kSignatureBytes> start{};
    const std::size_t size = file.ReadAt(0, start.data(), start.size());
    if (const TInputFormat* format = FormatOfBytes(std::span(start.data(), size))) return *format;
  } catch (const TInputError&) {
  }
  return FormatOfName(path);
}

std::string FormatsRead() {
  std::string names;
  const std::size_t count = static_cast<std::size_t>(
      std::count_if(std::begin(kFormats), std::end(kFormats),
                    [](const TInputFormat& f) { return f.Open != nullptr; }));
  std::size_t k = 0;
  for (const TInputFormat& format : kFormats) {
    if (format.Open == nullptr) continue;
    if (k > 0) names += k + 1 == count ? " and " : ", ";
    names += format.Name;
    ++k;
  }
  return names;
}

std::span<const std::string_view> ReadEndings() {
  static const std::vector<std::string_view> endings = [] {
    std::vector<std::string_view> all;
    for (const TInputFormat& format : kFormats)
      if (format.Open != nullptr)
        all.insert(all.end(), format.Endings.begin(), format.Endings.end());
    return all;
  }();
  return endings;
}

std::unique_ptr<TInputImages> OpenInputImages(const std::filesystem::path& path,
                                              std::uint64_t maxPixels,
                                              const TInputFormat** format) {
  // Opened once: a reader that reads through our input file takes it over
  // at its start. A file that cannot be opened fails here in the system's
  // words, as it would in any reader.
  TInputFile file(path);
  const TInputFormat* found = FormatOfStart(file);
  const TInputFormat& is = found != nullptr ? *found : FormatOfName(path);
  if (format != nullptr) *format = &is;
  if (is.Open == nullptr)
    throw TConvertError(std::string(is.What) + "; only " + FormatsRead() + " are read");
  const TFileVersion opened = file.Opened();
  std::unique_ptr<TInputImages> images = is.Open(std::move(file), path, maxPixels);
  images->Opened = opened;
  return images;
}

std::unique_ptr<TInputImages> OpenStandardInput(std::uint64_t maxPixels) {
  return std::make_unique<TPngImages>(TInputFile::StandardInput(), maxPixels);
}

}  // namespace sprconv
