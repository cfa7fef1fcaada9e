#include "reading/sprite_colours.h"

#include <array>

#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

// The point of the cell [32c, 32c + 31] nearest to v.
constexpr int Clamp(int v, int cell) {
  const int low = cell * 32;
  return v < low ? low : v > low + 31 ? low + 31 : v;
}

constexpr std::array<TRgb, 256> BuildMode16Colours() {
  std::array<TRgb, 256> colours{};
  std::array<long, 256> best{};
  best.fill(-1);
  // Every cell of the 3-3-3 cube that encodes to a byte offers its point
  // nearest to what the system shows for that byte.
  for (int i = 0; i < 512; ++i) {
    const std::size_t v = Mode16Table[static_cast<std::size_t>(i)];
    const TRgb shown = Mode16SystemColour(static_cast<std::uint8_t>(v));
    const int r = Clamp(shown.R, i >> 6), g = Clamp(shown.G, (i >> 3) & 7),
              b = Clamp(shown.B, i & 7);
    const long dr = r - shown.R, dg = g - shown.G, db = b - shown.B;
    const long distance = dr * dr + dg * dg + db * db;
    if (best[v] < 0 || distance < best[v]) {
      best[v] = distance;
      colours[v] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                    static_cast<std::uint8_t>(b)};
    }
  }
  return colours;
}

constexpr std::array<TRgb, 256> kMode16Colours = BuildMode16Colours();

// The table reaches every byte, so every byte has a colour of its own.
constexpr bool EveryByteReached() {
  std::array<bool, 256> reached{};
  for (const std::uint8_t v : Mode16Table) reached[v] = true;
  for (const bool r : reached)
    if (!r) return false;
  return true;
}
static_assert(EveryByteReached());

}  // namespace

TRgb Mode16Colour(std::uint8_t value) {
  return kMode16Colours[value];
}

TRgb Mode32Colour(std::uint8_t first, std::uint8_t second) {
  return Mode32SystemColour(first, second);
}

}  // namespace sprconv
