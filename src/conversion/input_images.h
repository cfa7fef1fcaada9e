// The images of an input file, read by what the file holds (its first
// bytes), not by its name. Every format the job reads, and those it only
// names, are one entry of one table (input_images.cpp); a reader for a new
// format is one more entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/rgba_image.h"
#include "io/input_file.h"

namespace sprconv {

// A point of an image, in pixels from its top left corner.
struct TImagePoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// The images of one input, one at a time.
class TInputImages {
 public:
  virtual ~TInputImages() = default;
  // The size of the input's images (an animation's screen), known once it
  // is open.
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // The next image, and the milliseconds it shows for by the input's own
  // timing (0: it has none); false after the last.
  virtual bool Next(TRgbaImage& image, std::int32_t& ms) = 0;
  // The same without decoding the image.
  virtual bool Skip(std::int32_t& ms) = 0;
  // An input of one image: that image decoded row by row, for a sprite
  // built straight from its rows, instead of Next. Null where the format
  // gives whole images only.
  virtual TRowStream* Rows() { return nullptr; }
  // Back before the first image, without reading the file again, where the
  // reader can (an image not yet decoded, a file read by offset): false
  // where the input must be opened again to be read from its start.
  virtual bool Rewind() { return false; }
  // The version of the file as it is now, for a job that reads it twice;
  // nothing where the reader cannot say.
  virtual std::optional<TFileVersion> Now() const { return std::nullopt; }

  // The version of the file when it was opened (OpenInputImages sets it).
  TFileVersion Opened{};

  // The point the input marks as the origin of the image that Next, Skip or
  // Rows gave last (an Aseprite slice's pivot), if it marks one.
  virtual std::optional<TImagePoint> Pivot() const { return std::nullopt; }
  // Whether the input has named runs of its images (an Aseprite file's
  // tags), which PlayTag picks from.
  virtual bool HasTags() const { return false; }
  // From now on the images of the tag of that name, in the order one cycle
  // of it shows them (forward, reverse, ping-pong), each with its duration,
  // before any image is given. Throws TConvertError when the input has no
  // such tag (naming those it has) or cannot play it; an input without tags
  // (HasTags false) throws std::logic_error.
  virtual void PlayTag(std::string_view name);
};

// A format of image files.
// Files of one format that the job treats in two ways have an entry each,
// of the same Name (an Aseprite file of one frame, a still image; of more,
// an animation).
struct TInputFormat {
  std::string_view Name;  // "PNG", "GIF", "JPEG"
  // What it is, for messages: "a GIF image".
  std::string_view What;
  // Whether a file starts with its signature, given its first bytes (at
  // most kSignatureBytes of them).
  bool (*Holds)(std::span<const std::uint8_t> start) = nullptr;
  // The lower-case file name endings that suggest it: for a file whose
  // bytes are of no format known, the reader its name suggests says what is
  // wrong with it.
  std::span<const std::string_view> Endings{};
  // Opens an input of the format, the file open at its start; null for a
  // format that is only named ("a JPEG image; only PNG, GIF and Aseprite
  // files are read").
  std::unique_ptr<TInputImages> (*Open)(TInputFile file, const std::filesystem::path& path,
                                        std::uint64_t maxPixels) = nullptr;
  // Its images come with their own durations (an animation), which time
  // them unless others are given.
  bool OwnTiming = false;
};

// As many of a file's first bytes as tell its format.
inline constexpr std::size_t kSignatureBytes = 16;

// The format a file's first bytes are of, or null.
const TInputFormat* FormatOfBytes(std::span<const std::uint8_t> start);
// The format of the file: by its first bytes; for a file they tell nothing
// of (or that cannot be read), the format its name suggests (the first one
// read, PNG, for any other name), whose reader then says what is wrong.
const TInputFormat& FormatOfFile(const std::filesystem::path& path);

// The input opened as FormatOfFile says. Throws what the format's reader
// throws (the file cannot be opened, is damaged at its start or too large),
// and TConvertError for a format that is not read ("a JPEG image; only PNG,
// GIF and Aseprite files are read"). format, when given, is set to the
// input's format.
std::unique_ptr<TInputImages> OpenInputImages(const std::filesystem::path& path,
                                              std::uint64_t maxPixels,
                                              const TInputFormat** format = nullptr);
// Standard input, read as it comes: a PNG. Throws TConvertError for what
// starts as another format does ("a GIF image; only PNG is read from
// standard input").
std::unique_ptr<TInputImages> OpenStandardInput(std::uint64_t maxPixels);

// "PNG, GIF and Aseprite": the formats that are read, for messages.
std::string FormatsRead();
// The file name endings of the formats that are read (".png", ".gif",
// ".aseprite", ".ase"), each once.
std::span<const std::string_view> ReadEndings();
// The formats that are read, in the table's order, each with its endings:
// what the window's file dialog and filter offer.
std::span<const TInputFormat* const> ReadFormats();
// The format read whose ending the file's name has (in any letter case,
// after at least one character), or null: what the name suggests, without
// a look at the file.
const TInputFormat* ReadFormatOfName(const std::filesystem::path& path);

}  // namespace sprconv
