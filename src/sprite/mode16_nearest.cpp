#include "sprite/mode16_nearest.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "sprite/mode16_table.h"

namespace sprconv {
namespace {

// The colours from Low to High in each channel, both included.
struct TBox {
  std::array<int, 3> Low;
  std::array<int, 3> High;
};

// Bytes in ascending order.
struct TCandidates {
  std::array<std::uint8_t, 256> Bytes;
  std::size_t Count = 0;
};

// The colours as whole numbers, by byte.
constexpr std::array<std::array<int, 3>, 256> kChannels = [] {
  std::array<std::array<int, 3>, 256> channels{};
  for (std::size_t v = 0; v < 256; ++v)
    channels[v] = {kMode16Colours[v].R, kMode16Colours[v].G, kMode16Colours[v].B};
  return channels;
}();

int Square(int v) {
  return v * v;
}

// Whether byte q's colour is nearer than byte p's to every colour x of the box.
// The difference of the squared distances, d(x, p) - d(x, q), is the sum over
// the channels of (q - p)(2x - p - q): linear in each channel, so its least
// value over the box is the sum of each channel's least value at the box's
// two ends.
bool NearerThroughout(const TBox& box, std::uint8_t q, std::uint8_t p) {
  const std::array<int, 3>& cq = kChannels[q];
  const std::array<int, 3>& cp = kChannels[p];
  int least = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    const int d = cq[k] - cp[k];
    const int s = cq[k] + cp[k];
    least += std::min(d * (2 * box.Low[k] - s), d * (2 * box.High[k] - s));
  }
  return least > 0;
}

// Of the candidates, into possible those that can be the nearest, or one of
// the equally nearest, to some colour of the box, in the same order. A byte
// whose least distance to the box exceeds another's greatest cannot; in a
// cell, neither can one that another beats throughout the cell.
void Possible(const TBox& box, const TCandidates& in, bool cell, TCandidates& possible) {
  std::array<int, 256> least;
  int bound = INT_MAX;
  for (std::size_t i = 0; i < in.Count; ++i) {
    const std::array<int, 3>& c = kChannels[in.Bytes[i]];
    int nearest = 0, farthest = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      nearest += Square(std::max(std::max(box.Low[k] - c[k], c[k] - box.High[k]), 0));
      farthest += std::max(Square(c[k] - box.Low[k]), Square(c[k] - box.High[k]));
    }
    least[i] = nearest;
    bound = std::min(bound, farthest);
  }
  possible.Count = 0;
  for (std::size_t i = 0; i < in.Count; ++i)
    if (least[i] <= bound) possible.Bytes[possible.Count++] = in.Bytes[i];
  if (!cell) return;
  const std::size_t near = possible.Count;
  std::array<std::uint8_t, 256> kept;
  std::size_t count = 0;
  for (std::size_t i = 0; i < near; ++i) {
    bool beaten = false;
    for (std::size_t j = 0; j < near && !beaten; ++j)
      beaten = j != i && NearerThroughout(box, possible.Bytes[j], possible.Bytes[i]);
    if (!beaten) kept[count++] = possible.Bytes[i];
  }
  std::copy_n(kept.begin(), count, possible.Bytes.begin());
  possible.Count = count;
}

// Halves the box in every channel down to boxes as wide as a cell, each part
// keeping of its whole's candidates those possible within it, and hands each
// cell's candidates to store.
template <typename TStore>
void Refine(const TBox& box, const TCandidates& candidates, int width, int cellWidth,
            TStore& store) {
  TCandidates possible;
  if (candidates.Count == 1)
    possible = candidates;
  else
    Possible(box, candidates, width == cellWidth, possible);
  if (width == cellWidth) {
    store(box, possible);
    return;
  }
  const int half = width / 2;
  for (int part = 0; part < 8; ++part) {
    TBox sub = box;
    for (std::size_t k = 0; k < 3; ++k) {
      if ((part >> k & 1) != 0) sub.Low[k] += half;
      sub.High[k] = sub.Low[k] + half - 1;
    }
    Refine(sub, possible, half, cellWidth, store);
  }
}

}  // namespace

TMode16Nearest::TMode16Nearest() : pool_(1) {  // offset 0 means none
  TCandidates all;
  for (all.Count = 0; all.Count < 256; ++all.Count)
    all.Bytes[all.Count] = static_cast<std::uint8_t>(all.Count);
  auto store = [this](const TBox& box, TCandidates& possible) {
    // Mode16Table's byte first when it is possible: the whole cell lies in
    // one cell of its 3-bit cut.
    const std::uint8_t cut = Mode16Table[static_cast<std::size_t>(
        box.Low[0] >> 5 << 6 | box.Low[1] >> 5 << 3 | box.Low[2] >> 5)];
    const auto begin = possible.Bytes.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(possible.Count);
    const auto at = std::find(begin, end, cut);
    if (at != end) std::rotate(begin, at, at + 1);
    const std::size_t cell = static_cast<std::size_t>(box.Low[0] >> kCellBits)
                                 << (2 * kCellChannelBits) |
                             static_cast<std::size_t>(box.Low[1] >> kCellBits) << kCellChannelBits |
                             static_cast<std::size_t>(box.Low[2] >> kCellBits);
    if (possible.Count <= 2) {
      cells_[cell] =
          std::uint32_t{possible.Bytes[0]} | std::uint32_t{possible.Bytes[possible.Count - 1]} << 8;
      return;
    }
    if (pool_.size() > 0xFFFF) throw std::logic_error("mode 16 candidates: too many");
    cells_[cell] = static_cast<std::uint32_t>(pool_.size()) << 16;
    pool_.push_back(static_cast<std::uint8_t>(possible.Count));
    pool_.insert(pool_.end(), begin, end);
  };
  Refine(TBox{{0, 0, 0}, {255, 255, 255}}, all, 256, 1 << kCellBits, store);
}

const TMode16Nearest& TMode16Nearest::Get() {
  static const TMode16Nearest nearest;
  return nearest;
}

}  // namespace sprconv
