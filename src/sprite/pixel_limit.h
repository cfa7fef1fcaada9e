// The limit on the pixels of one image, for PNG images and sprites alike:
// memory follows the size an image claims, so an image above the limit is
// refused before anything is allocated for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sprconv {

// 2^27 pixels (about 134 million): 512 MiB as 8-bit RGBA.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 27;
// The same as the tools' --help shows it.
inline constexpr std::string_view kDefaultMaxPixelsText = "134217728";
static_assert(
    [] {
      std::uint64_t value = 0;
      for (const char c : kDefaultMaxPixelsText) value = value * 10 + std::uint64_t(c - '0');
      return value;
    }() == kDefaultMaxPixels,
    "kDefaultMaxPixelsText must spell kDefaultMaxPixels");

// The numbers of an image refused for its size. Each layer's own error for
// it derives from this beside that layer's error type, so that a front end
// can say how to raise the limit, whichever layer refused the image.
class TPixelLimitExceeded {
 public:
  TPixelLimitExceeded(std::uint64_t width, std::uint64_t height, std::uint64_t limit)
      : width_(width), height_(height), limit_(limit) {}
  virtual ~TPixelLimitExceeded() = default;

  std::uint64_t Width() const { return width_; }
  std::uint64_t Height() const { return height_; }
  std::uint64_t Limit() const { return limit_; }

 private:
  std::uint64_t width_;
  std::uint64_t height_;
  std::uint64_t limit_;
};

// "Image too large: W x H pixels, more than the limit of L pixels"
inline std::string PixelLimitMessage(std::uint64_t width, std::uint64_t height,
                                     std::uint64_t limit) {
  std::string text = "Image too large: ";
  text.append(std::to_string(width)).append(" x ").append(std::to_string(height));
  text.append(" pixels, more than the limit of ").append(std::to_string(limit)).append(" pixels");
  return text;
}

}  // namespace sprconv
