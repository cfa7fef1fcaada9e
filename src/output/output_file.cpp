#include "output/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sprconv {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

}  // namespace

TOutputFile::TOutputFile(std::filesystem::path target, bool replace)
    : target_(std::move(target)), replace_(replace) {
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) Fail("cannot write", target_, EISDIR);
    if (!replace_) Fail("will not replace existing file", target_, EEXIST);
    // A file without any write permission is read-only to everyone, root too.
    if (::access(target_.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0)
      Fail("cannot replace", target_, EACCES);
  }

  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) Fail("cannot create", target_, errno);
  temp_ = pattern;
  // mkstemp creates the file with mode 0600; give it what a new file gets
  // (0666 less the umask), or the permissions of the file it replaces.
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    Fail("cannot set permissions of", target_, err);
  }
  buffer_.reserve(kBufferSize);
}

TOutputFile::~TOutputFile() {
  if (!committed_) Discard();
}

void TOutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) throw std::logic_error("write to a closed output file");
  const auto* p = static_cast<const std::uint8_t*>(data);
  written_ += size;
  if (buffer_.size() + size > kBufferSize) Flush();
  if (size >= kBufferSize) {
    // Large blocks go straight to the file.
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot write", target_, errno);
      }
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return;
  }
  buffer_.insert(buffer_.end(), p, p + size);
}

void TOutputFile::Flush() {
  const std::uint8_t* p = buffer_.data();
  std::size_t size = buffer_.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", target_, errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TOutputFile::Commit() {
  if (committed_ || fd_ < 0) throw std::logic_error("output file committed twice");
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("cannot write", target_, errno);
  if (replace_) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace", target_, errno);
  } else {
    // link fails when the target exists, so nothing is ever replaced.
    if (::link(temp_.c_str(), target_.c_str()) != 0) {
      const int err = errno;
      Fail(err == EEXIST ? "will not replace existing file" : "cannot create", target_, err);
    }
    ::unlink(temp_.c_str());
  }
  committed_ = true;
}

void TOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace sprconv
