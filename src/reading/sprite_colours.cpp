#include "reading/sprite_colours.h"

#include <array>

#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

constexpr std::uint8_t CellCentre(int c) {
  return static_cast<std::uint8_t>(c * 32 + 16);
}

constexpr std::array<TRgb, 256> BuildMode16Colours() {
  // Cell index i = b * 64 + g * 8 + r; per byte the number of cells and the
  // sums of their channel indices.
  std::array<int, 256> count{};
  std::array<int, 256> sumR{};
  std::array<int, 256> sumG{};
  std::array<int, 256> sumB{};
  for (int i = 0; i < 512; ++i) {
    const std::size_t v = Mode16Table[static_cast<std::size_t>(i)];
    ++count[v];
    sumR[v] += i & 7;
    sumG[v] += (i >> 3) & 7;
    sumB[v] += i >> 6;
  }
  // Nearest cell to the mean: compare n * index - sum, the distance scaled by
  // the number of cells n, so everything stays in integers.
  std::array<int, 256> best{};
  std::array<long, 256> bestDistance{};
  best.fill(-1);
  for (int i = 0; i < 512; ++i) {
    const std::size_t v = Mode16Table[static_cast<std::size_t>(i)];
    const long n = count[v];
    const long dr = n * (i & 7) - sumR[v];
    const long dg = n * ((i >> 3) & 7) - sumG[v];
    const long db = n * (i >> 6) - sumB[v];
    const long distance = dr * dr + dg * dg + db * db;
    if (best[v] < 0 || distance < bestDistance[v]) {
      best[v] = i;
      bestDistance[v] = distance;
    }
  }
  std::array<TRgb, 256> colours{};
  for (int v = 0; v < 256; ++v) {
    const std::size_t k = static_cast<std::size_t>(v);
    if (best[k] >= 0) {
      colours[k] = {CellCentre(best[k] & 7), CellCentre((best[k] >> 3) & 7),
                    CellCentre(best[k] >> 6)};
    } else {
      const auto bit = [v](int n) { return (v >> n) & 1; };
      colours[k] = {CellCentre(bit(5) << 2 | bit(2) << 1 | bit(0)),
                    CellCentre(bit(7) << 2 | bit(4) << 1 | bit(1)),
                    CellCentre(bit(6) << 2 | bit(3) << 1 | bit(0))};
    }
  }
  return colours;
}

constexpr std::array<TRgb, 256> kMode16Colours = BuildMode16Colours();

}  // namespace

TRgb Mode16Colour(std::uint8_t value) {
  return kMode16Colours[value];
}

TRgb Mode32Colour(std::uint8_t first, std::uint8_t second) {
  const unsigned v = unsigned{first} | unsigned{second} << 8;
  const unsigned r5 = v & 31;
  const unsigned g6 = (v >> 5) & 63;
  const unsigned b5 = v >> 11;
  return {static_cast<std::uint8_t>(r5 << 3 | r5 >> 2),
          static_cast<std::uint8_t>(g6 << 2 | g6 >> 4),
          static_cast<std::uint8_t>(b5 << 3 | b5 >> 2)};
}

}  // namespace sprconv
