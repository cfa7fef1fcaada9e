#include "conversion/shadow.h"

#include <stdexcept>
#include <vector>

namespace sprconv {

void AddShadow(std::span<std::uint8_t> mask, TSpriteLayout layout) {
  const std::int64_t width = layout.Width;
  const std::int64_t height = layout.Height;
  if (width <= 0 || height <= 0) return;
  const auto area = static_cast<std::size_t>(width * height);
  if (mask.size() < area) throw std::invalid_argument("AddShadow: mask smaller than the sprite");

  auto maskAt = [&](std::int64_t x, std::int64_t y) -> int {
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    return mask[static_cast<std::size_t>(y * width + x)];
  };

  // Shadow values, addressed like the mask. The value of the 3 x 3 block
  // centred on (x, y) lands 3 columns right and 2 rows down of it; past the
  // last column it runs on into the next row, past the end it is dropped (all
  // such values are 0, since the sprite's last columns and rows are the empty
  // room the shadow was given).
  std::vector<std::uint8_t> work(area, 0);
  std::vector<int> columnSums(static_cast<std::size_t>(width) + 2, 0);
  for (std::int64_t y = 0; y < height; ++y) {
    const std::int64_t target = (y + 2) * width + 3;
    if (target >= static_cast<std::int64_t>(area)) break;
    // columnSums[x + 1]: the three mask bytes of column x in rows y - 1 to y + 1.
    for (std::int64_t x = 0; x < width; ++x)
      columnSums[static_cast<std::size_t>(x + 1)] =
          maskAt(x, y - 1) + maskAt(x, y) + maskAt(x, y + 1);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t index = target + x;
      if (index >= static_cast<std::int64_t>(area)) break;
      const auto c = static_cast<std::size_t>(x + 1);
      const int sum = columnSums[c - 1] + columnSums[c] + columnSums[c + 1];
      // sum / 31.5 rounded; never exactly halfway between two integers.
      work[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>((4 * sum + 63) / 126);
    }
  }
  // Only fully transparent pixels take the shadow.
  for (std::size_t i = 0; i < area; ++i)
    if (mask[i] == 0) mask[i] = work[i];
}

}  // namespace sprconv
