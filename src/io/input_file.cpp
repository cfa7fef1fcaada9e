/*
 * Reads files and borrowed descriptors through POSIX calls, turning failures into TInputError. The
 * path constructor checks the file type before and after opening; FromDescriptor takes what is
 * already open. Peek fills a buffer from the start of the input, and Read drains that buffer
 * before it touches the descriptor again, so ReadFully and ReadAll, both built on Read, see the
 * peeked bytes too. ReadAt goes past the buffer and leaves the position alone.
 */
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace sprconv {
namespace {

// The error number is passed in, so a caller that has to clean up first can save errno before
// another call changes it.
[[noreturn]] void Fail(const char* what, int err) {
  throw TInputError(std::string(what) + ": " + std::strerror(err));
}

// What a file of this mode is, for the refusal of anything but a regular file.
[[noreturn]] void Refuse(mode_t mode) {
  if (S_ISDIR(mode)) throw TInputError("is a folder, not a file");
  const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "not a file";
  throw TInputError(std::string("not a regular file (") + kind + ")");
}

// Seconds and nanoseconds are joined into one count: 2 s and 5 ns become 2000000005.
TFileVersion VersionOf(const struct stat& st) {
  TFileVersion v;
  v.Device = static_cast<std::uint64_t>(st.st_dev);
  v.Number = static_cast<std::uint64_t>(st.st_ino);
  v.Size = static_cast<std::uint64_t>(st.st_size);
  v.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.Changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

}  // namespace

TInputTooLarge::TInputTooLarge(std::uint64_t limit)
    : TInputError("larger than the " + std::to_string(limit) + " bytes that can be used"),
      limit_(limit) {}

TInputFile::TInputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

TInputFile::TInputFile(const std::filesystem::path& path) {
  // Looked at first, so that nothing else is even opened: opening some
  // devices has effects of its own.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail("cannot open", errno);
  if (!S_ISREG(st.st_mode)) Refuse(st.st_mode);
  // O_NONBLOCK: should the path have become a FIFO meanwhile, opening it
  // does not wait for a writer; what was opened is looked at again.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) Fail("cannot open", errno);
  // Asks the descriptor, not the path, since the path may lead to another file by now.
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
    // A constructor that throws does not run the destructor, so the descriptor has to be closed by
    // hand here and below.
    Close();
    Fail("cannot open", err);
  }
  if (!S_ISREG(st.st_mode)) {
    Close();
    Refuse(st.st_mode);
  }
  // The flag stays: reads of a regular file do not wait either way.
  regular_ = true;
  size_ = static_cast<std::uint64_t>(st.st_size);
  opened_ = VersionOf(st);
}

// A moved-from object or a failing fstat gives the all-zero version.
TFileVersion TInputFile::Now() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return VersionOf(st);
}

// A pipe or another non-regular input keeps size 0 and a zero version, and is still readable in
// order.
TInputFile TInputFile::FromDescriptor(int fd) {
  TInputFile in(fd, false);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    in.regular_ = true;
    in.size_ = static_cast<std::uint64_t>(st.st_size);
    in.opened_ = VersionOf(st);
  }
  return in;
}

TInputFile TInputFile::StandardInput() {
  return FromDescriptor(STDIN_FILENO);
}

TInputFile::~TInputFile() {
  Close();
}

// The source is left with descriptor -1, so its destructor closes nothing, and its count of
// handed-out bytes is reset along with the buffer it refers to.
TInputFile::TInputFile(TInputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(other.owned_),
      regular_(other.regular_),
      size_(other.size_),
      opened_(other.opened_),
      peeked_(std::move(other.peeked_)),
      handed_(std::exchange(other.handed_, 0)),
      started_(other.started_) {}

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it is about to
  // keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = other.owned_;
    regular_ = other.regular_;
    size_ = other.size_;
    opened_ = other.opened_;
    peeked_ = std::move(other.peeked_);
    handed_ = std::exchange(other.handed_, 0);
    started_ = other.started_;
  }
  return *this;
}

// A borrowed descriptor is only forgotten. Setting -1 makes a second call harmless.
void TInputFile::Close() noexcept {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
}

// Only the first call reads; later ones return the same buffer whatever size they ask for, and it
// is empty once Read has drained it or if reading began without a peek. The span is valid until
// the Read that hands out the last peeked byte, which frees the memory.
std::span<const std::uint8_t> TInputFile::Peek(std::size_t size) {
  if (!started_) {
    started_ = true;
    peeked_.resize(size);
    std::size_t have = 0;
    // A pipe may deliver fewer bytes than asked for, so reading goes on until size is reached or
    // the end comes.
    while (have < size) {
      const ssize_t n = ::read(fd_, peeked_.data() + have, size - have);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        // The buffer was sized ahead, so it is emptied on failure, or Read would hand out zeros as
        // file data.
        peeked_.clear();
        Fail("cannot read", err);
      }
      have += static_cast<std::size_t>(n);
    }
    peeked_.resize(have);
  }
  return peeked_;
}

std::size_t TInputFile::Read(void* out, std::size_t size) {
  // Buffered and fresh bytes are not mixed in one call: with 16 bytes peeked, a request for 100
  // returns 16, and the next call reads the descriptor. A short count is therefore no sign of the
  // end.
  if (handed_ < peeked_.size()) {
    const std::size_t n = std::min(size, peeked_.size() - handed_);
    std::memcpy(out, peeked_.data() + handed_, n);
    handed_ += n;
    if (handed_ == peeked_.size()) {
      peeked_.clear();
      peeked_.shrink_to_fit();
      handed_ = 0;
    }
    return n;
  }
  // From here the position is past the start, so a later Peek must not read and pass those bytes
  // off as the first ones.
  started_ = true;
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal that interrupts the read before any data came is no error; the read is repeated.
    if (errno != EINTR) Fail("cannot read", errno);
  }
}

// Only a Read of 0 bytes ends the loop early, so a result below size means the end was reached.
std::size_t TInputFile::ReadFully(void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t have = 0;
  while (have < size) {
    const std::size_t n = Read(p + have, size - have);
    if (n == 0) break;
    have += n;
  }
  return have;
}

// pread needs a descriptor that can seek; on a pipe it fails, which is thrown as TInputError.
std::size_t TInputFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t have = 0;
  while (have < size) {
    const ssize_t n = ::pread(fd_, p + have, size - have, static_cast<off_t>(offset + have));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", errno);
    }
    have += static_cast<std::size_t>(n);
  }
  return have;
}

// The cap on limit keeps the added byte from wrapping the sum round to 0.
std::vector<std::uint8_t> TInputFile::ReadAll(std::uint64_t limit) {
  // One byte more than the limit tells a file of exactly limit bytes from a
  // longer one.
  const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(
                               limit, std::numeric_limits<std::size_t>::max() - 1)) +
                           1;
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  // The size the file has now, and on should it have grown.
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(
      most,
      regular_ ? static_cast<std::size_t>(std::min<std::uint64_t>(size_, most - 1)) + 1 : kPiece));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have == most) throw TInputTooLarge(limit);
      // Grows by half, but at least by 64 KiB and never past most: 65536, 131072, 196608, then
      // 294912.
      bytes.resize(std::min(most, have + std::max(kPiece, have / 2)));
    }
    const std::size_t n = Read(bytes.data() + have, bytes.size() - have);
    if (n == 0) break;
    have += n;
  }
  if (have == most) throw TInputTooLarge(limit);
  bytes.resize(have);
  return bytes;
}

}  // namespace sprconv
