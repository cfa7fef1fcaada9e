// The blocks a file of sprites has stored, so that a later sprite whose
// pixel or mask block is byte for byte one of them points at it instead of
// storing it again: an animation of a few distinct frames stores each once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sprite/sprite_types.h"

namespace sprconv {

// The bytes of stored blocks a file keeps to compare later blocks with: past
// this, blocks are still written and looked up, but no more are kept, so a
// long file of distinct frames costs no more than this (a repeat of a block
// stored after that is stored again).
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
  explicit TBlockShare(std::size_t keepBytes = kKeptBlockBytes,
                       TBlockHash hash = StandardBlockHash);
  ~TBlockShare();
  TBlockShare(const TBlockShare&) = delete;
  TBlockShare& operator=(const TBlockShare&) = delete;

  // For a block about to be stored at place: the place of a kept block of
  // the same kind with exactly these bytes, at nearest or after it, which
  // the block's pointer leads to instead; or null, and the block is stored
  // at place: it is kept for later blocks (a copy, while everything kept
  // stays within the bound), or, equal to a kept block before nearest,
  // takes its place. Candidates are found by their hash; every byte is
  // compared before one is taken. A place returned stays valid as long as
  // the store.
  const TBlockPlace* Share(const TBlockKind& kind, std::span<const std::uint8_t> bytes,
                           TBlockPlace place, std::int64_t nearest = INT64_MIN);

  // The place of a kept block of this kind with exactly these bytes, or null.
  const TBlockPlace* Find(const TBlockKind& kind, std::span<const std::uint8_t> bytes) const;

  // What the kept blocks cost: their copies and what it takes to find them.
  // Never more than the bound.
  std::size_t KeptBytes() const { return keptBytes_; }

 private:
  struct TKept {
    TBlockKind Kind;
    std::span<const std::uint8_t> Bytes;  // in chunks_
    TBlockPlace Place;
  };

  // The index of the kept block of this kind with these bytes and hash, or
  // kNone.
  static constexpr std::size_t kNone = SIZE_MAX;
  std::size_t IndexOf(const TBlockKind& kind, std::span<const std::uint8_t> bytes,
                      std::uint64_t hash) const;
  // A copy of the bytes in the chunks, or an empty span when it would pass
  // the bound (with cost, what keeping them takes besides).
  std::span<const std::uint8_t> Copy(std::span<const std::uint8_t> bytes, std::size_t cost);

  std::size_t keepBytes_;
  TBlockHash hash_;
  std::size_t keptBytes_ = 0;
  // The copies, one after another in chunks of memory allocated whole, each
  // twice the one before up to kMaxChunk (large ones in huge pages).
  struct TFreeChunk {
    std::size_t Size = 0;
    void operator()(std::uint8_t* data) const noexcept;
  };
  std::vector<std::unique_ptr<std::uint8_t, TFreeChunk>> chunks_;
  std::size_t chunkLeft_ = 0;
  std::uint8_t* chunkAt_ = nullptr;
  // Stable: Share and Find hand out pointers to the places.
  std::deque<TKept> kept_;
  // The hash of a block's bytes to the kept blocks that have it.
  std::unordered_multimap<std::uint64_t, std::size_t> byHash_;
};

}  // namespace sprconv
