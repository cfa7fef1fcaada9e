// The image every decoder delivers: 8-bit RGBA rows as the image looks, and
// what the conversion must know of where its colours came from. The
// conversion reads images in this form only, whatever file they came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sprconv {

// What the conversion needs to know of an image besides its pixels.
struct TImageInfo {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // The samples are grey: no gamma is mapped into them.
  bool Grey = false;
  // Every pixel is opaque, whatever alpha the decoder gave it (the
  // transparent colour of a grey or truecolour PNG is no part of the values
  // the sprite encodes).
  bool Opaque = false;
  // The image's gamma x 100000, mapped into the colours; 0 for none.
  std::uint32_t Gamma = 0;
};

// Rows of an image, top to bottom, as 8-bit R, G, B, A, as the image looks.
// A row stays valid until the next call.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual const std::uint8_t* NextRow() = 0;
};

// The rows of an image decoded as they are read, without holding the whole
// image: Width and Height are known at once, the rest of what the
// conversion needs to know once Start has read what comes before the rows.
class TRowStream : public TRowSource {
 public:
  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;
  // Reads up to the first row; once, before it.
  virtual TImageInfo Start() = 0;
  // After the last row: reads the rest, so that a damaged end fails here as
  // it fails a whole load.
  virtual void Finish() = 0;
};

// A whole image in memory.
class TRgbaImage {
 public:
  TRgbaImage() = default;
  // Throws std::invalid_argument when pixels do not hold exactly the
  // info's Width x Height x 4 bytes, or the size is not positive.
  TRgbaImage(std::vector<std::uint8_t> pixels, const TImageInfo& info);

  // Replaces the image, as the constructor makes it.
  void Assign(std::vector<std::uint8_t> pixels, const TImageInfo& info);
  // The pixels' memory for the next image to reuse; the image is empty
  // afterwards.
  std::vector<std::uint8_t> TakePixels() noexcept;
  void Clear() noexcept;

  bool Empty() const { return info_.Width == 0; }
  std::int32_t Width() const { return info_.Width; }
  std::int32_t Height() const { return info_.Height; }
  const TImageInfo& Info() const { return info_; }
  // Width x Height x 4 bytes, rows top to bottom; Row(y) is row y (0 at the
  // top).
  std::span<const std::uint8_t> Pixels() const { return pixels_; }
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(info_.Width) * 4;
  }

 private:
  std::vector<std::uint8_t> pixels_;  // 4 bytes a pixel
  TImageInfo info_;
};

inline const TImageInfo& InfoOf(const TRgbaImage& image) {
  return image.Info();
}

// The rows of a whole image, or of the part of it whose top left pixel is
// (left, top).
class TImageRows final : public TRowSource {
 public:
  explicit TImageRows(const TRgbaImage& image, std::int32_t left = 0, std::int32_t top = 0)
      : image_(image), left_(static_cast<std::size_t>(left) * 4), next_(top) {}
  const std::uint8_t* NextRow() override { return image_.Row(next_++) + left_; }

 private:
  const TRgbaImage& image_;
  std::size_t left_;
  std::int32_t next_;
};

}  // namespace sprconv
