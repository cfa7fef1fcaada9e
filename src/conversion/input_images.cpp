#include "conversion/input_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ase/ase_reader.h"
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
    started_ = true;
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
  TRowStream* Rows() override {
    started_ = true;
    return &reader_;
  }
  // Nothing is decoded before Next or Rows.
  bool Rewind() override {
    if (started_) return false;
    done_ = false;
    return true;
  }
  std::optional<TFileVersion> Now() const override { return reader_.FileVersion(); }

 private:
  TPngRowReader reader_;
  bool done_ = false;
  bool started_ = false;  // decoded from, or its rows handed out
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

// An Aseprite file: its frames flattened, timed by their durations, or the
// frames of one of its tags in the order the tag plays them. A file of one
// frame gives its rows too, as a PNG does (the frame made whole first).
class TAseImages final : public TInputImages, private TRowStream {
 public:
  TAseImages(TInputFile file, std::uint64_t maxPixels) : reader_(std::move(file), maxPixels) {
    const std::int32_t count = reader_.FrameCount();
    // The durations, known without making a frame: Skip once through them.
    TAseReader::TFrameInfo info;
    milliseconds_.reserve(static_cast<std::size_t>(count));
    while (reader_.Skip(info)) milliseconds_.push_back(info.Milliseconds);
    order_.resize(milliseconds_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = static_cast<std::int32_t>(k);
  }

  std::int32_t Width() const override { return reader_.Width(); }
  std::int32_t Height() const override { return reader_.Height(); }

  bool Next(TRgbaImage& image, std::int32_t& ms) override {
    ms = 0;
    if (next_ >= order_.size()) return false;
    const std::int32_t frame = order_[next_++];
    std::vector<std::uint8_t> rgba = image.TakePixels();
    Make(frame, rgba);
    image.Assign(std::move(rgba), {.Width = Width(), .Height = Height()});
    ms = milliseconds_[static_cast<std::size_t>(frame)];
    return true;
  }
  bool Skip(std::int32_t& ms) override {
    ms = 0;
    if (next_ >= order_.size()) return false;
    last_ = order_[next_++];
    ms = milliseconds_[static_cast<std::size_t>(last_)];
    return true;
  }
  TRowStream* Rows() override {
    if (reader_.FrameCount() != 1) return nullptr;
    return this;
  }
  std::optional<TImagePoint> Pivot() const override {
    if (last_ < 0) return std::nullopt;
    const std::optional<TAsePoint> pivot = PivotAt(reader_.Slices(), last_);
    if (!pivot) return std::nullopt;
    return TImagePoint{pivot->X, pivot->Y};
  }
  // Each frame is made from the file by offset.
  bool Rewind() override {
    next_ = 0;
    last_ = -1;
    return true;
  }
  bool HasTags() const override { return true; }
  std::optional<TFileVersion> Now() const override { return reader_.FileVersion(); }
  void PlayTag(std::string_view name) override {
    const TAnimationTag* tag = FindTag(reader_.Tags(), name);
    if (tag == nullptr) throw TConvertError(NoSuchTag(reader_.Tags(), name));
    try {
      order_ = TagCycle(*tag, milliseconds_.size());
    } catch (const TTagError& e) {
      throw TConvertError(e.what());
    }
    next_ = 0;
  }

 private:
  void Make(std::int32_t frame, std::vector<std::uint8_t>& rgba) {
    TAseReader::TFrameInfo info;
    reader_.Frame(frame, rgba, info);
    last_ = frame;
  }

  // The rows of the one frame (Rows).
  TImageInfo Start() override {
    Make(order_.empty() ? 0 : order_.front(), rows_);
    row_ = 0;
    return {.Width = Width(), .Height = Height()};
  }
  const std::uint8_t* NextRow() override {
    return rows_.data() + static_cast<std::size_t>(row_++) * static_cast<std::size_t>(Width()) * 4;
  }
  void Finish() override {}

  TAseReader reader_;
  std::vector<std::int32_t> milliseconds_;  // of each frame of the file
  std::vector<std::int32_t> order_;         // the frames given, in order
  std::size_t next_ = 0;
  std::int32_t last_ = -1;  // the frame given last
  std::vector<std::uint8_t> rows_;
  std::int32_t row_ = 0;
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

// The reader reads the file by offset.
std::unique_ptr<TInputImages> OpenAse(TInputFile file, const std::filesystem::path&,
                                      std::uint64_t maxPixels) {
  return std::make_unique<TAseImages>(std::move(file), maxPixels);
}

// Whether an Aseprite file's first bytes say it holds more than one frame:
// the header's frame count, a little-endian word after the magic number.
bool AseFramesAbove1(std::span<const std::uint8_t> b) {
  return b.size() >= 8 && (b[6] | b[7] << 8) > 1;
}

constexpr std::string_view kPngEndings[] = {".png"};
constexpr std::string_view kGifEndings[] = {".gif"};
constexpr std::string_view kAseEndings[] = {".aseprite", ".ase"};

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
    // An Aseprite file of one frame is a still image, as a PNG; of more, an
    // animation, as a GIF. The header says which before anything is read,
    // so that an input's plan of outputs knows.
    {.Name = "Aseprite",
     .What = "an Aseprite file",
     .Holds =
         [](std::span<const std::uint8_t> b) { return IsAseSignature(b) && !AseFramesAbove1(b); },
     .Endings = kAseEndings,
     .Open = OpenAse},
    {.Name = "Aseprite",
     .What = "an Aseprite file",
     .Holds =
         [](std::span<const std::uint8_t> b) { return IsAseSignature(b) && AseFramesAbove1(b); },
     .Endings = kAseEndings,
     .Open = OpenAse,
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
  const TInputFormat* format = ReadFormatOfName(path);
  return format != nullptr ? *format : kFormats[0];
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
  const std::span<const TInputFormat* const> read = ReadFormats();
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (k > 0) names += k + 1 == read.size() ? " and " : ", ";
    names += read[k]->Name;
  }
  return names;
}

std::span<const std::string_view> ReadEndings() {
  static const std::vector<std::string_view> endings = [] {
    std::vector<std::string_view> all;
    for (const TInputFormat* format : ReadFormats())
      all.insert(all.end(), format->Endings.begin(), format->Endings.end());
    return all;
  }();
  return endings;
}

std::span<const TInputFormat* const> ReadFormats() {
  // Each format once: the first of the entries of one name.
  static const std::vector<const TInputFormat*> formats = [] {
    std::vector<const TInputFormat*> read;
    for (const TInputFormat& format : kFormats)
      if (format.Open != nullptr &&
          std::none_of(read.begin(), read.end(),
                       [&](const TInputFormat* f) { return f->Name == format.Name; }))
        read.push_back(&format);
    return read;
  }();
  return formats;
}

const TInputFormat* ReadFormatOfName(const std::filesystem::path& path) {
  for (const TInputFormat* format : ReadFormats())
    for (std::string_view ending : format->Endings)
      if (EndsWith(path, ending)) return format;
  return nullptr;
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
    throw TConvertError(std::string(is.What) + "; only " + FormatsRead() + " files are read");
  const TFileVersion opened = file.Opened();
  std::unique_ptr<TInputImages> images = is.Open(std::move(file), path, maxPixels);
  images->Opened = opened;
  return images;
}

void TInputImages::PlayTag(std::string_view) {
  throw std::logic_error("an input without tags asked to play one");
}

std::unique_ptr<TInputImages> OpenStandardInput(std::uint64_t maxPixels) {
  TInputFile in = TInputFile::StandardInput();
  // What else it holds is said, as it is for a file (the bytes looked at
  // are read again by the PNG reader).
  const TInputFormat* format = FormatOfBytes(in.Peek(kSignatureBytes));
  if (format != nullptr && format != &kFormats[0])
    throw TConvertError(std::string(format->What) + "; only " + std::string(kFormats[0].Name) +
                        " is read from standard input");
  return std::make_unique<TPngImages>(std::move(in), maxPixels);
}

}  // namespace sprconv
