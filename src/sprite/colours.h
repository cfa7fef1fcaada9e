// The colours SMSQ/E shows for the pixel items of each colour mode.
#pragma once

#include <array>
#include <cstdint>

namespace sprconv {

struct TRgb {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

// A mode 16 (Aurora) byte g2 r2 b2 g1 r1 b1 g0 x: red is the level (bit 6,
// bit 3, bit 0), green (bit 7, bit 4, bit 1), blue (bit 5, bit 2, bit 0);
// bit 0 belongs to red and blue alike. Each level v of 0 to 7 shows as
// v * 255 / 7, rounded.
constexpr TRgb Mode16SystemColour(std::uint8_t value) {
  const auto bit = [value](int n) { return (value >> n) & 1; };
  const auto level = [](int v) { return static_cast<std::uint8_t>((v * 255 + 3) / 7); };
  return {level(bit(6) << 2 | bit(3) << 1 | bit(0)), level(bit(7) << 2 | bit(4) << 1 | bit(1)),
          level(bit(5) << 2 | bit(2) << 1 | bit(0))};
}

// A mode 32 item, the 16-bit value R5 << 11 | G6 << 5 | B5 stored low byte
// first: each field widened to 8 bits by repeating its top bits.
constexpr TRgb Mode32SystemColour(std::uint8_t first, std::uint8_t second) {
  const unsigned v = unsigned{first} | unsigned{second} << 8;
  const unsigned r5 = v >> 11;
  const unsigned g6 = (v >> 5) & 63;
  const unsigned b5 = v & 31;
  return {static_cast<std::uint8_t>(r5 << 3 | r5 >> 2),
          static_cast<std::uint8_t>(g6 << 2 | g6 >> 4),
          static_cast<std::uint8_t>(b5 << 3 | b5 >> 2)};
}

// The colours of the QL modes, by colour number. Mode 4: green x 2 + red;
// mode 8: green x 4 + red x 2 + blue.
inline constexpr std::array<TRgb, 4> kQLMode4Colours = {TRgb{0, 0, 0}, TRgb{255, 0, 0},
                                                        TRgb{0, 255, 0}, TRgb{255, 255, 255}};
inline constexpr std::array<TRgb, 8> kQLMode8Colours = {
    TRgb{0, 0, 0},   TRgb{0, 0, 255},   TRgb{255, 0, 0},   TRgb{255, 0, 255},
    TRgb{0, 255, 0}, TRgb{0, 255, 255}, TRgb{255, 255, 0}, TRgb{255, 255, 255}};

}  // namespace sprconv
