#include "conversion/shadow.h"

#include <stdexcept>

namespace sprconv {

// The value of the 3 x 3 block centred on (x, y) lands 3 columns right and 2
// rows down of it. Past the last column it would run on into the next row and
// past the last row it would be dropped, but all such values are 0: the
// sprite's last 4 columns and 3 rows are the empty room the shadow was given.
// So a pixel at (X, Y) takes the block centred on (X - 3, Y - 2), and columns
// 0 to 2 and rows 0 and 1 take none.
void AddShadowRow(std::uint8_t* row, const std::array<const std::uint8_t*, 3>& above,
                  std::int32_t width) {
  if (above[1] == nullptr) return;  // the block would be centred above the sprite
  // The three bytes of column x in the rows above, 0 outside the sprite.
  auto column = [&](std::int32_t x) -> int {
    if (x < 0 || x >= width) return 0;
    int sum = 0;
    for (const std::uint8_t* r : above)
      if (r != nullptr) sum += r[x];
    return sum;
  };
  // The block of pixel X spans columns X - 4 to X - 2.
  int left = column(-1), middle = column(0), right = column(1);
  for (std::int32_t x = 3; x < width; ++x) {
    if (row[x] == 0) {
      const int sum = left + middle + right;
      // sum / 31.5 rounded; never exactly halfway between two integers.
      row[x] = static_cast<std::uint8_t>((4 * sum + 63) / 126);
    }
    left = middle;
    middle = right;
    right = column(x - 1);
  }
}

void AddShadow(std::span<std::uint8_t> mask, TSpriteLayout layout) {
  const std::int64_t width = layout.Width;
  const std::int64_t height = layout.Height;
  if (width <= 0 || height <= 0) return;
  if (mask.size() < static_cast<std::size_t>(width * height))
    throw std::invalid_argument("AddShadow: mask smaller than the sprite");
  // From the bottom up, so that the rows a row reads have no shadow yet.
  const auto rowAt = [&](std::int64_t y) -> std::uint8_t* {
    return y < 0 ? nullptr : mask.data() + y * width;
  };
  for (std::int64_t y = height - 1; y >= 2; --y)
    AddShadowRow(rowAt(y), {rowAt(y - 3), rowAt(y - 2), rowAt(y - 1)},
                 static_cast<std::int32_t>(width));
}

}  // namespace sprconv
