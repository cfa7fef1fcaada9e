// The blocks a file of sprites has stored, so that a later sprite whose
// pixel or mask block is byte for byte one of them points at it instead of
// storing it again: an animation of a few distinct frames stores each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sprite/sprite_types.h"

namespace sprconv {

// The bytes of stored blocks a file keeps to compare later blocks with: past
// this, blocks are still written and found, but no more are kept, so a long
// file of distinct frames costs no more than this (a repeat of a block stored
// after that is stored again).
inline constexpr std::size_t kKeptBlockBytes = std::size_t{32} << 20;

// Where a stored block lies: its offset from the start of the file, and in
// assembler source its label.
struct TBlockPlace {
  std::int64_t Offset = 0;
  std::string Label;
};

// What a block is to the header that points at it. Blocks share only within
// one kind, so that every header that points at a block describes it as the
// one that stored it: pattern or mask, the form (high-colour or QL), the mask
// kind, packed or not, and the item size.
struct TBlockKind {
  bool Mask = false;
  std::uint8_t Form = 0;
  TMaskMode MaskMode = mmSolid;  // of a mask block
  bool Packed = false;
  std::int32_t ItemSize = 0;

  bool operator==(const TBlockKind&) const = default;
};

// The kind of a sprite's pixel block (mask false) or mask block.
TBlockKind BlockKindOf(const TSpriteLayout& layout, bool mask);

// The 64-bit hash the store finds candidates by.
using TBlockHash = std::uint64_t (*)(std::span<const std::uint8_t> bytes);
// The standard library's hash of byte strings.
std::uint64_t StandardBlockHash(std::span<const std::uint8_t> bytes);

class TBlockShare {
 public:
  // hash: any will do for the result, which never rests on it (a test gives
  // one under which every block collides).
  explicit TBlockShare(std::size_t keepBytes = kKeptBlockBytes, TBlockHash hash = StandardBlockHash)
      : keepBytes_(keepBytes), hash_(hash) {}
  TBlockShare(const TBlockShare&) = delete;
  TBlockShare& operator=(const TBlockShare&) = delete;

  // The place of a kept block of this kind with exactly these bytes, or null.
  // A hash finds the candidates; every byte is compared before one is taken.
  // The place stays valid as long as this store.
  const TBlockPlace* Find(const TBlockKind& kind, std::span<const std::uint8_t> bytes) const;

  // Records a block just stored at place, for later blocks to find. Its
  // bytes are copied: kept only while everything kept stays within the
  // bound (the copy and what it costs to find it).
  void Keep(const TBlockKind& kind, std::span<const std::uint8_t> bytes, TBlockPlace place);

  // Bytes held for the kept blocks, their copies and the cost of finding
  // them: never more than the bound.
  std::size_t KeptBytes() const { return keptBytes_; }

 private:
  struct TKept {
    TBlockKind Kind;
    std::vector<std::uint8_t> Bytes;
    TBlockPlace Place;
  };

  std::size_t keepBytes_;
  TBlockHash hash_;
  std::size_t keptBytes_ = 0;
  // Stable: Find hands out pointers to the places.
  std::deque<TKept> kept_;
  // The hash of a block's bytes to the kept blocks that have it.
  std::unordered_multimap<std::uint64_t, std::size_t> byHash_;
};

}  // namespace sprconv
