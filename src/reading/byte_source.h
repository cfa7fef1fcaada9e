// Bytes read at offsets from memory or from a file, so that a reader takes
// only the parts of a file that it uses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sprconv {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills out with the bytes from offset on; offset + out.size() <= Size().
  virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
  // All bytes, where they are in memory already; empty otherwise.
  virtual std::span<const std::uint8_t> View() const { return {}; }
};

class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  std::span<const std::uint8_t> View() const override { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Reads a source forward from an offset, through a buffer of 64 KiB (or
// straight from memory).
class TByteCursor {
 public:
  TByteCursor(const TByteSource& source, std::uint64_t offset);
  std::uint64_t Position() const { return position_; }
  // Bytes from the position to the end of the source.
  std::uint64_t Left() const { return source_.Size() - position_; }
  // The next byte; Left() must be at least 1.
  std::uint8_t Next();
  // The next out.size() bytes; Left() must be at least that.
  void Read(std::span<std::uint8_t> out);
  // Skips count bytes; Left() must be at least count.
  void Skip(std::uint64_t count);

 private:
  void Fill();

  const TByteSource& source_;
  std::span<const std::uint8_t> memory_;
  std::uint64_t position_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
};

}  // namespace sprconv
