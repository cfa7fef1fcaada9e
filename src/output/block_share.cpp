#include "output/block_share.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

namespace sprconv {
namespace {

// What the store spends to find one kept block beyond its bytes and its
// label: the record, the hash table's node and its share of the buckets.
constexpr std::size_t kEntryCost = 64;

}  // namespace

// Equal hashes only name candidates: Find compares the bytes.
std::uint64_t StandardBlockHash(std::span<const std::uint8_t> bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TBlockKind BlockKindOf(const TSpriteLayout& layout, bool mask) {
  TBlockKind kind;
  kind.Mask = mask;
  kind.Form = static_cast<std::uint8_t>(layout.FormatWord >> 8);
  if (mask) {
    kind.MaskMode = layout.MaskMode;
    kind.Packed = layout.MaskPacked;
    kind.ItemSize = MaskItemSize(layout.MaskMode, layout.BytesPerPixel);
  } else {
    kind.Packed = layout.PixelsPacked;
    kind.ItemSize = layout.BytesPerPixel;
  }
  return kind;
}

const TBlockPlace* TBlockShare::Find(const TBlockKind& kind,
                                     std::span<const std::uint8_t> bytes) const {
  if (kept_.empty()) return nullptr;
  const auto [from, to] = byHash_.equal_range(hash_(bytes));
  for (auto it = from; it != to; ++it) {
    const TKept& kept = kept_[it->second];
    if (kept.Kind == kind && std::ranges::equal(kept.Bytes, bytes)) return &kept.Place;
  }
  return nullptr;
}

void TBlockShare::Keep(const TBlockKind& kind, std::span<const std::uint8_t> bytes,
                       TBlockPlace place) {
  const std::size_t cost = sizeof(TKept) + kEntryCost + place.Label.size() + bytes.size();
  if (cost > keepBytes_ - keptBytes_) return;
  keptBytes_ += cost;
  kept_.push_back({kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(place)});
  byHash_.emplace(hash_(bytes), kept_.size() - 1);
}

}  // namespace sprconv
