// The mode 16 byte for a colour: the byte SMSQ/E shows nearest to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sprite/colours.h"
#include "sprite/mode16_table.h"

namespace sprconv {

// Of the 256 colours of kMode16Colours, the byte whose colour is nearest to
// R, G, B by squared distance; among equally near bytes the one Mode16Table
// gives (each channel cut to 3 bits), if it is among them, else the lowest.
//
// A byte g2 r2 b2 g1 r1 b1 g0 x shows red at a level of its own bits r2 r1 x,
// green at one of g2 g1 g0 and blue at one of b2 b1 x (the tables below check
// at compile time that every byte does). So green is nearest on its own, and
// for each value of the shared bit x red and blue are too: the nearest byte
// is the nearest green with the better of the two x, each with its nearest
// red and blue. A colour costs three look-ups in tables of 256 entries, a
// sum and a comparison; only where two bytes are equally near (a few colours
// in a hundred) are the candidates looked at.
namespace mode16 {

// Of a byte: the level (0 to 7) of each channel.
constexpr int RedLevel(int v) {
  return (v >> 6 & 1) << 2 | (v >> 3 & 1) << 1 | (v & 1);
}
constexpr int GreenLevel(int v) {
  return (v >> 7 & 1) << 2 | (v >> 4 & 1) << 1 | (v >> 1 & 1);
}
constexpr int BlueLevel(int v) {
  return (v >> 5 & 1) << 2 | (v >> 2 & 1) << 1 | (v & 1);
}
// The byte's bits of a channel's level.
constexpr std::uint8_t RedBits(int level) {
  return static_cast<std::uint8_t>((level >> 2 & 1) << 6 | (level >> 1 & 1) << 3 | (level & 1));
}
constexpr std::uint8_t GreenBits(int level) {
  return static_cast<std::uint8_t>((level >> 2 & 1) << 7 | (level >> 1 & 1) << 4 |
                                   (level & 1) << 1);
}
constexpr std::uint8_t BlueBits(int level) {
  return static_cast<std::uint8_t>((level >> 2 & 1) << 5 | (level >> 1 & 1) << 2 | (level & 1));
}

// The value SMSQ/E shows for each level of a channel, from the bytes of
// that level, and whether every byte shows what its levels say.
struct TLevels {
  std::array<int, 8> Red{}, Green{}, Blue{};
  bool Separable = true;
};
constexpr TLevels kLevels = [] {
  TLevels l;
  for (int v = 0; v < 256; ++v) {
    const TRgb& c = kMode16Colours[static_cast<std::size_t>(v)];
    l.Red[static_cast<std::size_t>(RedLevel(v))] = c.R;
    l.Green[static_cast<std::size_t>(GreenLevel(v))] = c.G;
    l.Blue[static_cast<std::size_t>(BlueLevel(v))] = c.B;
  }
  for (int v = 0; v < 256; ++v) {
    const TRgb& c = kMode16Colours[static_cast<std::size_t>(v)];
    l.Separable = l.Separable && c.R == l.Red[static_cast<std::size_t>(RedLevel(v))] &&
                  c.G == l.Green[static_cast<std::size_t>(GreenLevel(v))] &&
                  c.B == l.Blue[static_cast<std::size_t>(BlueLevel(v))];
  }
  return l;
}();
static_assert(kLevels.Separable, "each mode 16 colour is the levels of its bits");
static_assert(kLevels.Red[0] == 0 && kLevels.Green[0] == 0 && kLevels.Blue[0] == 0,
              "byte 0 shows black");

// For a value of red or blue: for each value of the shared bit x, the
// nearest of the four levels that have it: the byte's bits of the lowest of
// them, the set of those equally near (bit k for the level 2k + x), and
// their squared distance; Delta is the distance with x = 1 less that with
// x = 0.
struct TRedBlue {
  std::int16_t Delta = 0;
  std::array<std::uint8_t, 2> Bits{};
  std::array<std::uint8_t, 2> Nearest{};
};
// For a value of green: the byte's bits of the nearest level (the lowest of
// the equally near) and the set of the equally near (bit k for level k).
struct TGreen {
  std::uint8_t Bits = 0;
  std::uint8_t Nearest = 0;
};

template <std::uint8_t (*Bits)(int)>
constexpr std::array<TRedBlue, 256> RedBlueTable(const std::array<int, 8>& levels) {
  std::array<TRedBlue, 256> table{};
  for (int v = 0; v < 256; ++v) {
    TRedBlue& e = table[static_cast<std::size_t>(v)];
    int distance[2] = {0, 0};
    for (int x = 0; x < 2; ++x) {
      int least = 1 << 30;
      for (int k = 0; k < 4; ++k) {
        const int d = (v - levels[static_cast<std::size_t>(2 * k + x)]) *
                      (v - levels[static_cast<std::size_t>(2 * k + x)]);
        if (d < least) {
          least = d;
          e.Bits[static_cast<std::size_t>(x)] = Bits(2 * k + x);
          e.Nearest[static_cast<std::size_t>(x)] = 0;
        }
        if (d == least) e.Nearest[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << k);
      }
      distance[x] = least;
    }
    e.Delta = static_cast<std::int16_t>(distance[1] - distance[0]);
  }
  return table;
}

constexpr std::array<TGreen, 256> GreenTable(const std::array<int, 8>& levels) {
  std::array<TGreen, 256> table{};
  for (int v = 0; v < 256; ++v) {
    TGreen& e = table[static_cast<std::size_t>(v)];
    int least = 1 << 30;
    for (int k = 0; k < 8; ++k) {
      const int d =
          (v - levels[static_cast<std::size_t>(k)]) * (v - levels[static_cast<std::size_t>(k)]);
      if (d < least) {
        least = d;
        e.Bits = GreenBits(k);
        e.Nearest = 0;
      }
      if (d == least) e.Nearest |= static_cast<std::uint8_t>(1 << k);
    }
  }
  return table;
}

inline constexpr std::array<TRedBlue, 256> kRed = RedBlueTable<RedBits>(kLevels.Red);
inline constexpr std::array<TRedBlue, 256> kBlue = RedBlueTable<BlueBits>(kLevels.Blue);
inline constexpr std::array<TGreen, 256> kGreen = GreenTable(kLevels.Green);

// Whether a channel's entry has more than one nearest level.
constexpr bool Tied(std::uint8_t nearest) {
  return (nearest & (nearest - 1)) != 0;
}

// The same entries packed for the search, so that one addition joins red
// and blue: a word of the bits with x = 0 (bits 0 to 7) and with x = 1 (bits
// 8 to 15), each byte with a flag where that x has two nearest levels (bit
// 7 for red, bit 4 for blue: the byte's bits of green), x itself in red's
// only, and Delta in the high half. The sum of a red and a blue word holds
// both bytes' bits and flags side by side and the sum of the Deltas, whose
// sign is the word's top bit. For green the bits, with bit 0 set where two
// levels are nearest (the byte's bit 0 is x).
constexpr std::array<std::uint32_t, 256> PackedRedBlue(const std::array<TRedBlue, 256>& table,
                                                       bool red) {
  std::array<std::uint32_t, 256> packed{};
  for (std::size_t v = 0; v < 256; ++v) {
    const TRedBlue& e = table[v];
    std::uint32_t word = static_cast<std::uint16_t>(e.Delta);
    for (std::size_t x = 0; x < 2; ++x) {
      const std::size_t c = 1 - x;
      const std::uint32_t bits = red ? e.Bits[c] : e.Bits[c] & ~1u;
      const std::uint32_t tied = Tied(e.Nearest[c]) ? (red ? 0x80u : 0x10u) : 0u;
      word = word << 8 | bits | tied;
    }
    packed[v] = word;
  }
  return packed;
}
constexpr std::array<std::uint8_t, 256> PackedGreen() {
  std::array<std::uint8_t, 256> packed{};
  for (std::size_t v = 0; v < 256; ++v)
    packed[v] = static_cast<std::uint8_t>(kGreen[v].Bits | (Tied(kGreen[v].Nearest) ? 1 : 0));
  return packed;
}
inline constexpr std::array<std::uint32_t, 256> kRedWords = PackedRedBlue(kRed, true);
inline constexpr std::array<std::uint32_t, 256> kBlueWords = PackedRedBlue(kBlue, false);
inline constexpr std::array<std::uint8_t, 256> kGreenBytes = PackedGreen();
// The byte's bits of red and blue.
inline constexpr std::uint32_t kRedBlueBits = 0x6D;

// The byte of a colour with equally near bytes: Mode16Table's byte when it
// is one of them, else lowest (the lowest of them).
constexpr std::uint8_t TieByte(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t lowest) {
  const TRedBlue& red = kRed[r];
  const TRedBlue& blue = kBlue[b];
  const int delta = red.Delta + blue.Delta;
  const std::uint8_t cut =
      Mode16Table[std::size_t{r} >> 5 << 6 | std::size_t{g} >> 5 << 3 | std::size_t{b} >> 5];
  const int x = cut & 1;
  // The cut's x must be among the nearest, and each of its levels.
  if ((x == 0 ? delta < 0 : delta > 0)) return lowest;
  const bool among = (kGreen[g].Nearest >> GreenLevel(cut) & 1) != 0 &&
                     (red.Nearest[static_cast<std::size_t>(x)] >> (RedLevel(cut) >> 1) & 1) != 0 &&
                     (blue.Nearest[static_cast<std::size_t>(x)] >> (BlueLevel(cut) >> 1) & 1) != 0;
  return among ? cut : lowest;
}

// Where two bytes are equally near: the byte.
// Out of line: rare, and the search around it needs its registers.
[[gnu::noinline]] constexpr std::uint8_t TiedMode16Byte(std::uint8_t r, std::uint8_t g,
                                                        std::uint8_t b) {
  const TRedBlue& red = kRed[r];
  const TRedBlue& blue = kBlue[b];
  const int delta = red.Delta + blue.Delta;
  const auto x0 = static_cast<std::uint8_t>(red.Bits[0] | blue.Bits[0]);
  const auto x1 = static_cast<std::uint8_t>(red.Bits[1] | blue.Bits[1]);
  // The lowest of the nearest bytes (x1 has bit 0 set, x0 has not).
  const auto lowest =
      static_cast<std::uint8_t>(kGreen[g].Bits | (delta < 0   ? x1
                                                  : delta > 0 ? x0
                                                              : (x0 < x1 ? x0 : x1)));
  return TieByte(r, g, b, lowest);
}

}  // namespace mode16

namespace mode16 {

// The nearest byte, unless two are equally near: then tied is set (and the
// byte is TiedMode16Byte's). Without a branch, for loops that see to the
// rare tied colours afterwards.
constexpr std::uint8_t UntiedByte(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool& tied) {
  const std::uint32_t both = kRedWords[r] + kBlueWords[b];
  const std::uint8_t green = kGreenBytes[g];
  // The sum of the Deltas below 0: x = 1 is nearer. As good as random in a
  // photograph, so chosen without a branch.
  const std::uint32_t chosen = both >> (both >> 31 << 3);
  // Two nearest levels in the x chosen or in green, or both x as near.
  tied = ((chosen & 0x90) | (green & 1u) | static_cast<std::uint32_t>(both < 0x10000)) != 0;
  return static_cast<std::uint8_t>((chosen & kRedBlueBits) | green);
}

}  // namespace mode16

constexpr std::uint8_t NearestMode16Byte(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  bool tied = false;
  const std::uint8_t byte = mode16::UntiedByte(r, g, b, tied);
  return tied ? mode16::TiedMode16Byte(r, g, b) : byte;
}

}  // namespace sprconv
