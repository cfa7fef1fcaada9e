#include "conversion/rle.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/memory_pages.h"
#include "sprite/format.h"

namespace sprconv {
namespace {

constexpr std::size_t kMaxGroupItems = 128;

template <std::size_t S>
bool SameItem(const std::uint8_t* data, std::size_t a, std::size_t b) {
  return std::memcmp(data + a * S, data + b * S, S) == 0;
}

// Bit i tells whether item base + i equals item base + i + 1, for i from 0
// to 63; bits whose next item lies at or past the end are 0. One call answers
// for 64 items, so the scan below jumps from one run to the next.
template <std::size_t S>
std::uint64_t EqualToNext(const std::uint8_t* data, std::size_t base, std::size_t items) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 items a step, while item base + i + 16 (the last one compared) exists.
  for (; i < 64 && base + i + 17 <= items; i += 16) {
    const std::uint8_t* p = data + (base + i) * S;
    auto load = [](const std::uint8_t* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i equal;
    if constexpr (S == 1) {
      equal = _mm_cmpeq_epi8(load(p), load(p + 1));
    } else if constexpr (S == 2) {
      const __m128i a = _mm_cmpeq_epi16(load(p), load(p + 2));
      const __m128i b = _mm_cmpeq_epi16(load(p + 16), load(p + 18));
      equal = _mm_packs_epi16(a, b);
    } else {
      const __m128i a = _mm_cmpeq_epi32(load(p), load(p + 4));
      const __m128i b = _mm_cmpeq_epi32(load(p + 16), load(p + 20));
      const __m128i c = _mm_cmpeq_epi32(load(p + 32), load(p + 36));
      const __m128i d = _mm_cmpeq_epi32(load(p + 48), load(p + 52));
      equal = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    }
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(equal))) << i;
  }
#endif
  for (; i < 64 && base + i + 1 < items; ++i)
    if (SameItem<S>(data, base + i, base + i + 1)) bits |= std::uint64_t{1} << i;
  return bits;
}

// How many items, from the one at p on, equal the item at p: 1 to 128. The
// caller may know that the first `known` of them do (at least the one at p).
template <std::size_t S>
std::size_t RunLength(const std::uint8_t* data, std::size_t p, std::size_t items,
                      std::size_t known = 1) {
  const std::size_t limit = std::min(items - p, kMaxGroupItems);
  std::size_t n = std::min(known, limit);
#if defined(__SSE2__)
  // 16 bytes at a time against the item repeated: the long runs of flat
  // areas (128 items a group, again and again) are counted out here.
  const std::uint8_t* first = data + p * S;
  __m128i item;
  if constexpr (S == 1) {
    item = _mm_set1_epi8(static_cast<char>(first[0]));
  } else if constexpr (S == 2) {
    std::uint16_t v;
    std::memcpy(&v, first, 2);
    item = _mm_set1_epi16(static_cast<short>(v));
  } else {
    std::uint32_t v;
    std::memcpy(&v, first, 4);
    item = _mm_set1_epi32(static_cast<int>(v));
  }
  std::size_t bytes = n * S;  // equal to the item's, from first on
  for (; bytes + 16 <= limit * S; bytes += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + bytes));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, item)));
    if (equal != 0xFFFF) return (bytes + static_cast<std::size_t>(std::countr_one(equal))) / S;
  }
  n = bytes / S;
#endif
  while (n < limit && SameItem<S>(data, p, p + n)) ++n;
  return n;
}

// Hands the sink the whole literal groups (of 128 items) of the pending
// literals [from, to), which no item after them can change; returns where
// the rest begins.
template <typename TSink>
std::size_t WholeLiterals(const std::uint8_t* data, std::size_t from, std::size_t to, TSink& sink) {
  for (; to > from && to - from >= kMaxGroupItems; from += kMaxGroupItems)
    sink.Literals(data, from, from + kMaxGroupItems);
  return from;
}

// Cuts the items into groups: every run of two or more equal items (at most
// 128) is a run group; the items between runs go out as literal groups of up
// to 128, in front of the next run and at the end. The sink gets the groups
// in data order; Pack stops early when the sink says that it is over its
// limit. With last false the items are only the start of the data: what the
// items still to come could change (the pending literals short of a whole
// group, and a run that reaches the end) is not handed on, and Pack returns
// the first item of it, from which packing goes on once more data is there.
// Otherwise it returns items.
template <std::size_t S, typename TSink>
std::size_t Pack(const std::uint8_t* data, std::size_t items, TSink& sink, bool last = true) {
  std::size_t literal = 0;  // first pending literal item
  std::size_t p = 0;        // first item not yet looked at
  while (p < items) {
    const std::size_t base = p;
    const std::uint64_t equal = EqualToNext<S>(data, base, items);
    std::uint64_t ahead = equal;  // the bits from p on
    while (ahead != 0) {
      const auto t = static_cast<std::size_t>(std::countr_zero(ahead));
      const std::size_t q = base + t;  // a run starts here
      // Its length, when it ends inside this window; else counted out.
      const auto ones = static_cast<std::size_t>(std::countr_one(equal >> t));
      const std::size_t n = t + ones < 64 ? ones + 1 : RunLength<S>(data, q, items, ones + 1);
      if (!last && q + n == items && n < kMaxGroupItems)
        return WholeLiterals(data, literal, q, sink);  // the run may go on
      sink.Literals(data, literal, q);
      sink.Run(data, q, n);
      p = literal = q + n;
      if (p - base >= 64) break;
      ahead = equal & (~std::uint64_t{0} << (p - base));
    }
    if (ahead == 0) p = std::min(base + 64, items);
    if (sink.Over()) return items;
  }
  // The last item may begin a run with the next one.
  if (!last) return items == 0 ? 0 : WholeLiterals(data, literal, items - 1, sink);
  sink.Literals(data, literal, items);
  return items;
}

// Bytes readable after the data a TAppender packs.
constexpr std::size_t kSlack = 32;

// Appends the groups to a block from the byte At on, up to the byte before
// Limit: once a group would reach Limit, it is full and writes nothing more.
// Counts the data bytes that the groups written stand for.
template <std::size_t S>
struct TAppender {
  std::uint8_t* Out;
  std::size_t At;
  std::size_t Limit;
  std::size_t Consumed = 0;
  bool Full = false;

  void Literals(const std::uint8_t* data, std::size_t from, std::size_t to) {
    while (from < to && Room(1 + std::min(to - from, kMaxGroupItems) * S)) {
      const std::size_t k = std::min(to - from, kMaxGroupItems);
      Out[At] = static_cast<std::uint8_t>(k - 1);
      // Most literal groups between runs are a few items: copied as 32
      // bytes, where there is room in the block (the data has kSlack bytes
      // readable after it), the bytes past the group written over later.
      if (k * S <= kSlack && At + 1 + kSlack < Limit) {
        std::uint8_t piece[kSlack];
        std::memcpy(piece, data + from * S, kSlack);
        std::memcpy(Out + At + 1, piece, kSlack);
      } else {
        std::memcpy(Out + At + 1, data + from * S, k * S);
      }
      At += 1 + k * S;
      Consumed += k * S;
      from += k;
    }
  }
  void Run(const std::uint8_t* data, std::size_t q, std::size_t n) {
    if (!Room(1 + S)) return;
    Out[At] = static_cast<std::uint8_t>(257 - n);  // 1 - n as a signed byte
    std::memcpy(Out + At + 1, data + q * S, S);
    At += 1 + S;
    Consumed += n * S;
  }
  bool Over() const { return Full; }

 private:
  bool Room(std::size_t bytes) {
    Full = Full || At + bytes >= Limit;
    return !Full;
  }
};

// The data that the groups stand for, written from out on: its length.
std::size_t Expand(const std::uint8_t* groups, std::size_t size, std::size_t itemSize,
                   std::uint8_t* out) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t c = groups[i++];
    if (c < 0x80) {
      const std::size_t bytes = (std::size_t{c} + 1) * itemSize;
      std::memcpy(out + at, groups + i, bytes);
      i += bytes;
      at += bytes;
    } else {
      for (std::size_t n = 257 - std::size_t{c}; n > 0; --n, at += itemSize)
        std::memcpy(out + at, groups + i, itemSize);
      i += itemSize;
    }
  }
  return at;
}

// The group that begins at groups[i]: its length.
std::size_t GroupLength(const std::uint8_t* groups, std::size_t i, std::size_t itemSize) {
  const std::uint8_t c = groups[i];
  return 1 + (c < 0x80 ? (std::size_t{c} + 1) * itemSize : itemSize);
}

}  // namespace

TRLEWriter::TRLEWriter(TBlock& block, std::int32_t itemSize, std::size_t length, bool rle,
                       std::size_t packedAtATime)
    : block_(block), itemSize_(itemSize), length_(length) {
  if (!IsRLEItemSize(itemSize)) throw std::invalid_argument("RLE item size must be 1, 2 or 4");
  if (length % static_cast<std::size_t>(itemSize) != 0)
    throw std::invalid_argument("RLE data length is no multiple of the item size");
  // The block's memory is taken whole but not touched: only the pages
  // written to are mapped in.
  block_.clear();
  block_.resize(length);
  // Data of 9 bytes or fewer is never shorter packed.
  packing_ = rle && length > kRLEHeaderSize + 1;
  if (packing_) {
    out_ = kRLEHeaderSize;
    stagedCapacity_ = std::min(length, std::max<std::size_t>(packedAtATime, 1));
    staged_ = std::make_unique_for_overwrite<std::uint8_t[]>(stagedCapacity_ + kSlack);
  }
}

TRLEWriter::~TRLEWriter() = default;

std::uint8_t* TRLEWriter::Next(std::size_t size) {
  if (size > length_ - written_) throw std::logic_error("TRLEWriter: more data than its length");
  if (packing_ && stagedBytes_ + size > stagedCapacity_) {
    PackStaged(false);
    if (packing_ && stagedBytes_ + size > stagedCapacity_) {
      // A piece larger than the buffer: a buffer large enough.
      auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(stagedBytes_ + size + kSlack);
      std::memcpy(larger.get(), staged_.get(), stagedBytes_);
      staged_ = std::move(larger);
      stagedCapacity_ = stagedBytes_ + size;
    }
  }
  written_ += size;
  std::uint8_t* at;
  if (packing_) {
    at = staged_.get() + stagedBytes_;
    stagedBytes_ += size;
  } else {
    at = block_.data() + out_;
    out_ += size;
  }
  return at;
}

template <std::size_t S>
std::size_t TRLEWriter::PackInto(bool last, bool& full) {
  TAppender<S> sink{block_.data(), out_, length_};
  const std::size_t next = Pack<S>(staged_.get(), stagedBytes_ / S, sink, last);
  out_ = sink.At;
  consumed_ += sink.Consumed;
  full = sink.Full;
  return next * S;
}

void TRLEWriter::PackStaged(bool last) {
  bool full = false;
  const std::size_t next = itemSize_ == 1   ? PackInto<1>(last, full)
                           : itemSize_ == 2 ? PackInto<2>(last, full)
                                            : PackInto<4>(last, full);
  if (full) return Unpack();
  // What waits for more data goes to the front.
  std::memmove(staged_.get(), staged_.get() + next, stagedBytes_ - next);
  stagedBytes_ -= next;
}

void TRLEWriter::Unpack() {
  const auto s = static_cast<std::size_t>(itemSize_);
  TBlock data;
  data.resize(length_);
  // The groups' pages go back in pieces once read, so that the two blocks
  // are never both held whole.
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  const bool release = block_.capacity() >= kLargeBlock;
  const std::uint8_t* groups = block_.data();
  std::size_t at = 0;
  for (std::size_t from = kRLEHeaderSize; from < out_;) {
    std::size_t to = from;
    while (to < out_ && to - from < kPiece) to += GroupLength(groups, to, s);
    at += Expand(groups + from, to - from, s, data.data() + at);
    if (release) ReleasePages(groups, to);
    from = to;
  }
  // Then the data that no group stands for yet: the end of what is staged.
  const std::size_t rest = written_ - consumed_;
  std::memcpy(data.data() + at, staged_.get() + stagedBytes_ - rest, rest);
  block_.swap(data);
  out_ = at + rest;
  packing_ = false;
  staged_.reset();
  stagedBytes_ = stagedCapacity_ = 0;
}

bool TRLEWriter::Finish(std::int32_t& length) {
  if (written_ != length_) throw std::logic_error("TRLEWriter: less data than its length");
  if (packing_) PackStaged(true);
  if (packing_) {
    PutRLEHeader(block_.data(), itemSize_, static_cast<std::uint32_t>(length_));
    if (out_ % 2 != 0) block_[out_++] = 0;  // blocks are always of even length
    block_.resize(out_);
    length = static_cast<std::int32_t>(out_);
    return true;
  }
  length = static_cast<std::int32_t>(length_);
  return false;
}

bool CompressRLE(std::span<std::uint8_t> buffer, std::int32_t itemSize, std::int32_t& length,
                 bool rle) {
  if (!rle) return false;
  if (!IsRLEItemSize(itemSize)) throw std::invalid_argument("RLE item size must be 1, 2 or 4");
  if (length < 0 || length % itemSize != 0 || static_cast<std::size_t>(length) > buffer.size())
    throw std::invalid_argument("RLE data length does not fit the buffer or the item size");
  const auto size = static_cast<std::size_t>(length);
  TBlock block;
  TRLEWriter writer(block, itemSize, size, true, std::max<std::size_t>(size, 1));
  if (size > 0) std::memcpy(writer.Next(size), buffer.data(), size);
  std::int32_t packed = 0;
  if (!writer.Finish(packed)) return false;
  std::memcpy(buffer.data(), block.data(), static_cast<std::size_t>(packed));
  length = packed;
  return true;
}

}  // namespace sprconv
