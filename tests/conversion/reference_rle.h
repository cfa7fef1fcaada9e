// The packer as its steps read, with the full work area of twice the data
// length and no shortcut: the fast one must give exactly its bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sctest {

// Packs the first `length` bytes of buffer (items of s bytes) in place when
// the block comes out shorter; returns whether it did and updates length.
inline bool ReferenceCompress(std::vector<std::uint8_t>& buffer, std::int32_t s,
                              std::int32_t& length) {
  std::vector<std::uint8_t> work(2 * static_cast<std::size_t>(length), 0);
  std::int32_t p = 0, l = 0, o = 0;
  auto same = [&](std::int32_t a, std::int32_t b) {
    for (std::int32_t k = 0; k < s; ++k)
      if (buffer[static_cast<std::size_t>(a + k)] != buffer[static_cast<std::size_t>(b + k)])
        return false;
    return true;
  };
  auto flush = [&] {
    while (l < p) {
      const std::int32_t k = std::min((p - l) / s, 128);
      work[static_cast<std::size_t>(o++)] = static_cast<std::uint8_t>(k - 1);
      for (std::int32_t i = 0; i < k * s; ++i)
        work[static_cast<std::size_t>(o++)] = buffer[static_cast<std::size_t>(l++)];
    }
  };
  while (p < length) {
    std::int32_t n = 1;
    for (std::int32_t q = p + s; q < length && n < 128 && same(p, q); q += s) ++n;
    if (n >= 2) {
      flush();
      work[static_cast<std::size_t>(o++)] = static_cast<std::uint8_t>(1 - n);
      for (std::int32_t k = 0; k < s; ++k)
        work[static_cast<std::size_t>(o++)] = buffer[static_cast<std::size_t>(p + k)];
      p += n * s;
      l = p;
    } else {
      p += s;
    }
  }
  flush();
  if (o + 8 >= length) return false;
  const auto n = static_cast<std::uint32_t>(length);
  const std::uint8_t header[8] = {'R',
                                  'L',
                                  'E',
                                  static_cast<std::uint8_t>('0' + s),
                                  static_cast<std::uint8_t>(n >> 24),
                                  static_cast<std::uint8_t>(n >> 16),
                                  static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n)};
  std::copy(header, header + 8, buffer.begin());
  std::copy(work.begin(), work.begin() + o, buffer.begin() + 8);
  length = o + 8;
  if (length % 2 != 0) buffer[static_cast<std::size_t>(length++)] = 0;
  return true;
}

}  // namespace sctest
