#include "image/rgba_image.h"

#include <stdexcept>
#include <utility>

namespace sprconv {

TRgbaImage::TRgbaImage(std::vector<std::uint8_t> pixels, const TImageInfo& info) {
  Assign(std::move(pixels), info);
}

void TRgbaImage::Assign(std::vector<std::uint8_t> pixels, const TImageInfo& info) {
  if (info.Width <= 0 || info.Height <= 0 ||
      pixels.size() != std::size_t(info.Width) * std::size_t(info.Height) * 4)
    throw std::invalid_argument("RGBA pixels do not fill an image of their size");
  pixels_ = std::move(pixels);
  info_ = info;
}

std::vector<std::uint8_t> TRgbaImage::TakePixels() noexcept {
  std::vector<std::uint8_t> pixels = std::move(pixels_);
  Clear();
  return pixels;
}

void TRgbaImage::Clear() noexcept {
  // Given back at once: the next image should not have to wait for it.
  pixels_.clear();
  pixels_.shrink_to_fit();
  info_ = {};
}

}  // namespace sprconv
