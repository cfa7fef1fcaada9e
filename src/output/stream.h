// Byte sinks the sprite writers write into: a file, standard output or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sprconv {

// A sink that writes every byte it is given or throws. Writers call Write with
// whole blocks or with text they have buffered, never once per pixel.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual void Write(const void* data, std::size_t size) = 0;

  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  void Write(std::string_view text) { Write(text.data(), text.size()); }
};

// Collects the bytes in memory (tests, dry runs, pipes).
class TMemoryStream final : public TStream {
 public:
  using TStream::Write;
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + size);
  }
  std::vector<std::uint8_t> Bytes;
};

}  // namespace sprconv
