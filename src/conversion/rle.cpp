#include "conversion/rle.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "reading/rle_expand.h"

namespace sprconv {
namespace {

constexpr std::size_t kMaxGroupItems = 128;

template <std::size_t S>
struct TItem;
template <>
struct TItem<1> {
  using Type = std::uint8_t;
};
template <>
struct TItem<2> {
  using Type = std::uint16_t;
};
template <>
struct TItem<4> {
  using Type = std::uint32_t;
};

// Items are compared and copied as they stand; their byte order never matters.
template <std::size_t S>
typename TItem<S>::Type GetItem(const std::uint8_t* data, std::size_t index) {
  typename TItem<S>::Type item;
  std::memcpy(&item, data + index * S, S);
  return item;
}

// Builds the groups into `work`, which holds at most `capacity` bytes: a block
// that would need more cannot come out shorter than the data, so the scan
// gives up as soon as it knows. Returns the groups' length, or -1.
template <std::size_t S>
std::int64_t BuildGroups(const std::uint8_t* data, std::size_t items, std::uint8_t* work,
                         std::size_t capacity) {
  std::size_t out = 0;
  std::size_t literal = 0;  // first pending literal item
  std::size_t p = 0;
  auto flush = [&]() -> bool {
    while (literal < p) {
      const std::size_t k = std::min(p - literal, kMaxGroupItems);
      if (out + 1 + k * S > capacity) return false;
      work[out++] = static_cast<std::uint8_t>(k - 1);
      std::memcpy(work + out, data + literal * S, k * S);
      out += k * S;
      literal += k;
    }
    return true;
  };
  while (p < items) {
    const auto first = GetItem<S>(data, p);
    const std::size_t limit = std::min(items - p, kMaxGroupItems);
    std::size_t n = 1;
    while (n < limit && GetItem<S>(data, p + n) == first) ++n;
    if (n >= 2) {
      if (!flush()) return -1;
      if (out + 1 + S > capacity) return -1;
      work[out++] = static_cast<std::uint8_t>(257 - n);  // 1 - n as a signed byte
      std::memcpy(work + out, data + p * S, S);
      out += S;
      p += n;
      literal = p;
    } else {
      ++p;
    }
  }
  if (!flush()) return -1;
  return static_cast<std::int64_t>(out);
}

}  // namespace

bool CompressRLE(std::span<std::uint8_t> buffer, std::int32_t itemSize, std::int32_t& length,
                 bool rle) {
  if (!rle) return false;
  if (itemSize != 1 && itemSize != 2 && itemSize != 4)
    throw std::invalid_argument("RLE item size must be 1, 2 or 4");
  if (length < 0 || length % itemSize != 0 || static_cast<std::size_t>(length) > buffer.size())
    throw std::invalid_argument("RLE data length does not fit the buffer or the item size");

  const auto len = static_cast<std::size_t>(length);
  // The block pays only when header and groups take fewer bytes than the data.
  if (len <= static_cast<std::size_t>(kRLEHeaderSize) + 1) return false;
  const std::size_t capacity = len - static_cast<std::size_t>(kRLEHeaderSize) - 1;
  std::vector<std::uint8_t> work(capacity);
  const std::size_t items = len / static_cast<std::size_t>(itemSize);
  std::int64_t groups = -1;
  switch (itemSize) {
    case 1:
      groups = BuildGroups<1>(buffer.data(), items, work.data(), capacity);
      break;
    case 2:
      groups = BuildGroups<2>(buffer.data(), items, work.data(), capacity);
      break;
    case 4:
      groups = BuildGroups<4>(buffer.data(), items, work.data(), capacity);
      break;
  }
  if (groups < 0) return false;

  const auto g = static_cast<std::size_t>(groups);
  std::uint8_t* out = buffer.data();
  out[0] = 'R';
  out[1] = 'L';
  out[2] = 'E';
  out[3] = static_cast<std::uint8_t>('0' + itemSize);
  const auto unpacked = static_cast<std::uint32_t>(length);
  out[4] = static_cast<std::uint8_t>(unpacked >> 24);
  out[5] = static_cast<std::uint8_t>(unpacked >> 16);
  out[6] = static_cast<std::uint8_t>(unpacked >> 8);
  out[7] = static_cast<std::uint8_t>(unpacked);
  std::memcpy(out + kRLEHeaderSize, work.data(), g);
  std::size_t blockLength = g + static_cast<std::size_t>(kRLEHeaderSize);
  if (blockLength % 2 != 0) out[blockLength++] = 0;  // blocks are always of even length
  length = static_cast<std::int32_t>(blockLength);
  return true;
}

}  // namespace sprconv
