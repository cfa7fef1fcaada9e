#include "output/block_share.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "io/memory_pages.h"

namespace sprconv {
namespace {

// What the store spends to find one kept block besides its copy and its
// label: the record, the hash table's node and its share of the buckets.
constexpr std::size_t kEntryCost = sizeof(TBlockPlace) + 96;

// The copies go into chunks from kFirstChunk to kLastChunk bytes, each
// twice the one before (or a block's size, when larger): thousands of
// small blocks take few allocations, a small file little memory, and a
// large one memory in huge pages (AllocateBlockMemory), which copying
// into fresh memory faults in far less often.
constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLastChunk = std::size_t{2} << 20;

}  // namespace

// Equal hashes only name candidates: the store compares the bytes.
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

TBlockShare::TBlockShare(std::size_t keepBytes, TBlockHash hash)
    : keepBytes_(keepBytes), hash_(hash) {}

TBlockShare::~TBlockShare() = default;

void TBlockShare::TFreeChunk::operator()(std::uint8_t* data) const noexcept {
  FreeBlockMemory(data, Size);
}

std::size_t TBlockShare::IndexOf(const TBlockKind& kind, std::span<const std::uint8_t> bytes,
                                 std::uint64_t hash) const {
  const auto [from, to] = byHash_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    const TKept& kept = kept_[it->second];
    if (kept.Kind == kind && std::ranges::equal(kept.Bytes, bytes)) return it->second;
  }
  return kNone;
}

const TBlockPlace* TBlockShare::Find(const TBlockKind& kind,
                                     std::span<const std::uint8_t> bytes) const {
  if (kept_.empty()) return nullptr;
  const std::size_t i = IndexOf(kind, bytes, hash_(bytes));
  return i != kNone ? &kept_[i].Place : nullptr;
}

std::span<const std::uint8_t> TBlockShare::Copy(std::span<const std::uint8_t> bytes,
                                                std::size_t cost) {
  if (bytes.size() > chunkLeft_) {
    const std::size_t next =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().get_deleter().Size * 2, kLastChunk);
    const std::size_t left = keepBytes_ - keptBytes_;
    // A last chunk smaller than the others where the bound leaves less.
    const std::size_t size = std::min(std::max(bytes.size(), next), left > cost ? left - cost : 0);
    if (size < bytes.size()) return {};
    chunks_.emplace_back(static_cast<std::uint8_t*>(AllocateBlockMemory(size)), TFreeChunk{size});
    chunkAt_ = chunks_.back().get();
    chunkLeft_ = size;
    keptBytes_ += size;
  }
  if (cost > keepBytes_ - keptBytes_) return {};
  keptBytes_ += cost;
  std::uint8_t* at = chunkAt_;
  std::memcpy(at, bytes.data(), bytes.size());
  chunkAt_ += bytes.size();
  chunkLeft_ -= bytes.size();
  return {at, bytes.size()};
}

const TBlockPlace* TBlockShare::Share(const TBlockKind& kind, std::span<const std::uint8_t> bytes,
                                      TBlockPlace place, std::int64_t nearest) {
  // An empty block takes no bytes, shared or not.
  if (bytes.empty()) return nullptr;
  const std::uint64_t hash = hash_(bytes);
  if (const std::size_t i = kept_.empty() ? kNone : IndexOf(kind, bytes, hash); i != kNone) {
    TBlockPlace& kept = kept_[i].Place;
    if (kept.Offset >= nearest) return &kept;
    // Out of reach: this one is stored again, and later blocks point at it.
    kept = std::move(place);
    return nullptr;
  }
  const std::span<const std::uint8_t> copy = Copy(bytes, kEntryCost + place.Label.size());
  if (copy.empty()) return nullptr;
  kept_.push_back({kind, copy, std::move(place)});
  byHash_.emplace(hash, kept_.size() - 1);
  return nullptr;
}

}  // namespace sprconv
