#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "io/windows_error.h"
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace sprconv {
namespace {

[[noreturn]] void Fail(const char* what, int err) {
  throw TInputError(std::string(what) + ": " + std::strerror(err));
}

#ifdef _WIN32

[[noreturn]] void FailWindows(const char* what) {
  throw TInputError(std::string(what) + ": " + LastWindowsError().message());
}

// The file's volume and index, size and times; the times in the system's
// 100-nanosecond units (nanoseconds since 1601 would not fit), which only
// compare versions of one file.
TFileVersion VersionOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  TFileVersion v;
  v.Device = info.dwVolumeSerialNumber;
  v.Number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  v.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  v.Modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    v.Changed = basic.ChangeTime.QuadPart;
  return v;
}

#else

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

TFileVersion VersionOf(const struct stat& st) {
  TFileVersion v;
  v.Device = static_cast<std::uint64_t>(st.st_dev);
  v.Number = static_cast<std::uint64_t>(st.st_ino);
  v.Size = static_cast<std::uint64_t>(st.st_size);
  v.Modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.Changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

#endif

}  // namespace

TInputTooLarge::TInputTooLarge(std::uint64_t limit)
    : TInputError("larger than the " + std::to_string(limit) + " bytes that can be used"),
      limit_(limit) {}

TInputFile::TInputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}

#ifdef _WIN32

// Only a file on a disk is opened: a folder is refused by its attributes
// first, and a device name (CON, NUL, COM1, a pipe's \\.\pipe\ name) by
// what was opened, before anything is read from it.
TInputFile::TInputFile(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    throw TInputError("is a folder, not a file");
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) FailWindows("cannot open");
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(h);
    if (folder) throw TInputError("is a folder, not a file");
    throw TInputError("not a regular file (a device)");
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd_ < 0) {
    ::CloseHandle(h);
    Fail("cannot open", EMFILE);
  }
  regular_ = true;
  size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  opened_ = VersionOf(h, info);
}

TFileVersion TInputFile::Now() const {
  if (fd_ < 0) return {};
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  BY_HANDLE_FILE_INFORMATION info{};
  if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info)) return {};
  return VersionOf(h, info);
}

TInputFile TInputFile::FromDescriptor(int fd) {
  TInputFile in(fd, false);
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info{};
  if (h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
      ::GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    in.regular_ = true;
    in.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    in.opened_ = VersionOf(h, info);
  }
  return in;
}

TInputFile TInputFile::StandardInput() {
  ::_setmode(0, _O_BINARY);
  return FromDescriptor(0);
}

#else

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
  if (::fstat(fd_, &st) != 0) {
    const int err = errno;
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

TFileVersion TInputFile::Now() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
  return VersionOf(st);
}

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

#endif

TInputFile::~TInputFile() {
  Close();
}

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

#ifdef _WIN32

void TInputFile::Close() noexcept {
  if (fd_ >= 0 && owned_) ::_close(fd_);
  fd_ = -1;
}

std::size_t TInputFile::ReadSome(void* out, std::size_t size) {
  const int n = ::_read(fd_, out, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
  if (n < 0) Fail("cannot read", errno);
  return static_cast<std::size_t>(n);
}

// Reads at offset, the position restored afterwards: a read at an offset
// moves it on Windows.
std::size_t TInputFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  LARGE_INTEGER zero{}, position{};
  ::SetFilePointerEx(h, zero, &position, FILE_CURRENT);
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t have = 0;
  while (have < size) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + have;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - have, 1u << 30));
    if (!::ReadFile(h, p + have, want, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      FailWindows("cannot read");
    }
    if (n == 0) break;
    have += n;
  }
  ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
  return have;
}

#else

void TInputFile::Close() noexcept {
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
}

std::size_t TInputFile::ReadSome(void* out, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, out, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Fail("cannot read", errno);
  }
}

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

#endif

std::span<const std::uint8_t> TInputFile::Peek(std::size_t size) {
  if (!started_) {
    started_ = true;
    peeked_.resize(size);
    std::size_t have = 0;
    try {
      while (have < size) {
        const std::size_t n = ReadSome(peeked_.data() + have, size - have);
        if (n == 0) break;
        have += n;
      }
    } catch (...) {
      peeked_.clear();
      throw;
    }
    peeked_.resize(have);
  }
  return peeked_;
}

std::size_t TInputFile::Read(void* out, std::size_t size) {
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
  started_ = true;
  return ReadSome(out, size);
}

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
