/*
 * Copies bytes out of a memory block and walks forward through a source. A cursor whose source has
 * a view reads from that view and leaves its buffer unused. Otherwise single bytes come from a
 * buffer refilled at the current position, and longer reads take what the buffer holds and get the
 * rest from the source. No range is checked here: callers ask Left() first.
 */
#include "reading/byte_source.h"

#include <algorithm>
#include <cstring>

namespace sprconv {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

}  // namespace

void TMemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

TByteCursor::TByteCursor(const TByteSource& source, std::uint64_t offset)
    : source_(source), memory_(source.View()), position_(offset) {}

void TByteCursor::Fill() {
  const std::uint64_t count = std::min<std::uint64_t>(kBufferSize, Left());
  buffer_.resize(static_cast<std::size_t>(count));
  source_.ReadAt(position_, buffer_);
  bufferStart_ = position_;
}

std::uint8_t TByteCursor::Next() {
  if (!memory_.empty()) return memory_[position_++];
  // An empty buffer makes this range empty, so the first call fills it; so does the first one
  // after a Skip or Read past its end.
  if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) Fill();
  return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
}

void TByteCursor::Read(std::span<std::uint8_t> out) {
  if (!memory_.empty()) {
    std::memcpy(out.data(), memory_.data() + position_, out.size());
    position_ += out.size();
    return;
  }
  std::size_t done = 0;
  // What the buffer holds first, the rest straight from the source.
  if (position_ >= bufferStart_ && position_ < bufferStart_ + buffer_.size()) {
    const auto at = static_cast<std::size_t>(position_ - bufferStart_);
    done = std::min(out.size(), buffer_.size() - at);
    std::memcpy(out.data(), buffer_.data() + at, done);
  }
  if (done < out.size()) source_.ReadAt(position_ + done, out.subspan(done));
  position_ += out.size();
}

void TByteCursor::Skip(std::uint64_t count) {
  position_ += count;
}

}  // namespace sprconv
