// The colour modes and mask kinds of a sprite, each with every fact of it in
// one place: what the header says of it, how big its items are, how a colour
// becomes an item and which colour the system shows for an item, and how
// users name it. A new mode is an entry here (and its codec); the compiler
// points out every switch that does not handle it yet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "sprite/colours.h"
#include "sprite/format.h"
#include "sprite/mode16_nearest.h"

namespace sprconv {

// --- Colour modes ----------------------------------------------------------

// The colour mode of a sprite's pattern: the high-colour modes 16 (8-bit
// Aurora), 32 (16-bit) and 64 (32-bit), which a sprite is made in, and the
// QL colour modes 4 and 8, whose versions follow a sprite for QL screens.
enum class TColourMode : std::uint8_t { cm16, cm32, cm64, cmQL4, cmQL8 };
using enum TColourMode;

struct TColourModeTraits {
  TColourMode Mode;
  std::int32_t Number;      // as users name it: 16, 32, 64, and 4, 8 for the QL modes
  std::int32_t FormatWord;  // the header's first word: form byte, mode byte
  // Bytes of one pattern item: a pixel of a high-colour mode, or a word of
  // two bitplane bytes of a QL mode (8 pixels in mode 4, 4 in mode 8).
  std::int32_t ItemSize;
  std::string_view Name;         // "mode 16", "QL mode 4"
  std::string_view LabelPrefix;  // of its assembler labels: s8p_NAME, q4m_NAME
};

// clang-format off
inline constexpr std::array<TColourModeTraits, 5> kColourModes = {{
    {cm16,  16, kHighColourForm << 8 | 16, 1, "mode 16",   "s8"},
    {cm32,  32, kHighColourForm << 8 | 32, 2, "mode 32",   "s16"},
    {cm64,  64, kHighColourForm << 8 | 64, 4, "mode 64",   "s32"},
    {cmQL4,  4, kQLSpriteForm << 8 | 0,    2, "QL mode 4", "q4"},
    {cmQL8,  8, kQLSpriteForm << 8 | 1,    2, "QL mode 8", "q8"},
}};
// clang-format on

constexpr const TColourModeTraits& TraitsOf(TColourMode mode) {
  return kColourModes[static_cast<std::size_t>(mode)];
}

// A mode of the high-colour form (2), which is what a sprite is made in.
constexpr bool IsHighColour(TColourMode mode) {
  switch (mode) {
    case cm16:
    case cm32:
    case cm64:
      return true;
    case cmQL4:
    case cmQL8:
      return false;
  }
  return false;
}

// The high-colour mode users name by this number (16, 32, 64), or nothing.
constexpr std::optional<TColourMode> HighColourModeOf(std::int64_t number) {
  for (const TColourModeTraits& t : kColourModes)
    if (IsHighColour(t.Mode) && t.Number == number) return t.Mode;
  return std::nullopt;
}

// Bytes of one pattern row (and of a bitmask row) of width pixels, or of
// width units in a QL mode, pad included.
constexpr std::int64_t PatternRowBytes(TColourMode mode, std::int64_t width) {
  return IsHighColour(mode) ? PaddedRowBytes(width * TraitsOf(mode).ItemSize) : QLRowBytes(width);
}

// The mode of a header's format word, or nothing for one we do not read.
constexpr std::optional<TColourMode> ColourModeOfFormatWord(std::int32_t formatWord) {
  for (const TColourModeTraits& t : kColourModes)
    if (t.FormatWord == formatWord) return t.Mode;
  return std::nullopt;
}

// How a colour becomes a pattern item of a high-colour mode, and which
// colour the system shows for an item. Encoders are made once per row or
// image and called per pixel; they may keep state (the last colour's item).
template <TColourMode Mode>
class TItemCodec;

// One byte, the Aurora colour g2 r2 b2 g1 r1 b1 g0 x: the byte whose shown
// colour is nearest (NearestMode16Byte).
template <>
class TItemCodec<cm16> {
 public:
  static constexpr std::int32_t kItemSize = 1;
  void Encode(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* item) const {
    *item = NearestMode16Byte(r, g, b);
  }
  static TRgb Shown(const std::uint8_t* item) { return kMode16Colours[*item]; }
};

// Two bytes, the 16-bit value R5 << 11 | G6 << 5 | B5 low byte first:
// gggbbbbb, then rrrrrggg. Shown with each field widened by repeating its
// top bits.
template <>
class TItemCodec<cm32> {
 public:
  static constexpr std::int32_t kItemSize = 2;
  void Encode(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* item) const {
    item[0] = static_cast<std::uint8_t>((((g >> 2) & 7) << 5) | (b >> 3));
    item[1] = static_cast<std::uint8_t>(((r >> 3) << 3) | (g >> 5));
  }
  static TRgb Shown(const std::uint8_t* item) { return Mode32SystemColour(item[0], item[1]); }
};

// Four bytes: R, G, B, 0. Every colour shows as it is.
template <>
class TItemCodec<cm64> {
 public:
  static constexpr std::int32_t kItemSize = 4;
  void Encode(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* item) const {
    item[0] = r;
    item[1] = g;
    item[2] = b;
    item[3] = 0;
  }
  static TRgb Shown(const std::uint8_t* item) { return {item[0], item[1], item[2]}; }
};

// Calls f with std::integral_constant<TColourMode, M> for the high-colour
// mode M: the one place that turns a mode into the code for it, once per
// image, so that the loops over pixels are made for their mode.
template <typename TFunction>
decltype(auto) WithHighColourMode(TColourMode mode, TFunction&& f) {
  switch (mode) {
    case cm16:
      return f(std::integral_constant<TColourMode, cm16>());
    case cm32:
      return f(std::integral_constant<TColourMode, cm32>());
    case cm64:
      return f(std::integral_constant<TColourMode, cm64>());
    case cmQL4:
    case cmQL8:
      break;
  }
  throw std::invalid_argument("not a high-colour mode: " + std::string(TraitsOf(mode).Name));
}

// The colour the system shows for the item a colour is encoded as, in a
// high-colour mode: what the colour looks like once converted.
template <TColourMode Mode>
TRgb ShownColourOf(int r, int g, int b) {
  std::uint8_t item[4];
  TItemCodec<Mode>().Encode(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b), item);
  return TItemCodec<Mode>::Shown(item);
}

// --- Mask kinds ------------------------------------------------------------

// The kind of mask stored after the pattern. Held in 8 bits, values fixed.
enum class TMaskMode : std::uint8_t {
  mmBitmask = 0,  // per pixel an all-$FF or all-$00 item of the pattern item's size
  mmAlpha = 1,    // per pixel one alpha byte, rows without pad
  mmSolid = 2,    // no mask data
};
using enum TMaskMode;

struct TMaskTraits {
  TMaskMode Mask;
  std::string_view Name;  // as users name it: "bitmask", "alpha", "solid"
  // Whether its rows are padded to a multiple of 4 bytes, as pattern rows are.
  bool PaddedRows;
  // The control byte's flag for it (sfAlphaMask), 0 for none.
  std::uint8_t Flag;
};

inline constexpr std::array<TMaskTraits, 3> kMaskModes = {{
    {mmBitmask, "bitmask", true, 0},
    {mmAlpha, "alpha", false, sfAlphaMask},
    {mmSolid, "solid", false, 0},
}};

constexpr const TMaskTraits& TraitsOf(TMaskMode mask) {
  return kMaskModes[static_cast<std::size_t>(mask)];
}

// Bytes of one mask item beside a pattern item of itemSize bytes.
constexpr std::int32_t MaskItemSize(TMaskMode mask, std::int32_t itemSize) {
  switch (mask) {
    case mmBitmask:
      return itemSize;
    case mmAlpha:
      return 1;
    case mmSolid:
      return 0;
  }
  return 0;
}

// The mask kind users name so ("alpha", "bitmask", "solid"), or nothing.
constexpr std::optional<TMaskMode> MaskModeOf(std::string_view name) {
  for (const TMaskTraits& t : kMaskModes)
    if (t.Name == name) return t.Mask;
  return std::nullopt;
}

}  // namespace sprconv
