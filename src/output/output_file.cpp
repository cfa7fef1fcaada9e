#include "output/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace sprconv {
namespace {

constexpr std::size_t kInitialBuffer = std::size_t{1} << 16;

// An unnamed file is linked in through its /proc/self/fd entry, which needs
// /proc (linking the descriptor itself needs a privilege).
bool CanLinkUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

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
    // A file without any write permission is read-only to everyone, root too;
    // otherwise the system says why it may not be written (EROFS, EACCES).
    if ((existing.st_mode & 0222) == 0) Fail("cannot replace", target_, EACCES);
    if (::access(target_.c_str(), W_OK) != 0) Fail("cannot replace", target_, errno);
  }

  buffer_.reserve(kInitialBuffer);
  // The temporary file is created with the mode the target will have: the
  // system applies the umask to a new file's 0666 as it would to the
  // target's. A replaced file keeps its permission bits, but never the
  // set-user-ID, set-group-ID and sticky bits: the new file may have another
  // owner (the one running this), who is not to be handed them.
  const mode_t mode = exists ? existing.st_mode & 0777 : 0666;
  if (CanLinkUnnamed()) {
    fd_ = ::open(Folder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      unnamed_ = true;
      replacing_ = exists;
    }
    // Not supported there: a named temporary file, which also reports any
    // other reason why nothing can be created in that folder.
  }
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string name = TempName();
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0)
      temp_ = std::move(name);
    else if (errno != EEXIST || attempt == 100)
      Fail("cannot create", target_, errno);
  }
  if (exists && ::fchmod(fd_, mode) != 0) {
    const int err = errno;
    Discard();
    Fail("cannot set permissions of", target_, err);
  }
}

void TOutputFile::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", target_, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void TOutputFile::Commit() {
  if (committed_ || fd_ < 0) throw std::logic_error("output file committed twice");
  Flush();
  if (unnamed_) return CommitUnnamed();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("cannot write", target_, errno);
  if (replace_) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace", target_, errno);
  } else {
    CommitNew();
  }
  committed_ = true;
}

void TOutputFile::Hide() {
  if (!target_.filename().string().starts_with('.'))
    throw std::logic_error("a file hidden by its name begins with a dot: " + target_.string());
}

// The named temporary file becomes the target, which must not exist: linked
// in (link fails when the target exists, so nothing is ever replaced), or
// where the file system has no hard links (FAT, exFAT) renamed without
// replacing, or, where the system cannot even do that, renamed over an empty
// file created exclusively under the target's name a moment before.
void TOutputFile::CommitNew() {
  const auto exists = [&](int err) { Fail("will not replace existing file", target_, err); };
  if (::link(temp_.c_str(), target_.c_str()) == 0) {
    ::unlink(temp_.c_str());
    return;
  }
  int err = errno;
  if (err == EEXIST) exists(err);
  if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EXDEV && err != ENOSYS &&
      err != EMLINK)
    Fail("cannot create", target_, err);
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    temp_.clear();
    return;
  }
  err = errno;
  if (err == EEXIST) exists(err);
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP)
    Fail("cannot create", target_, err);
  const int placeholder = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (placeholder < 0) {
    err = errno;
    if (err == EEXIST) exists(err);
    Fail("cannot create", target_, err);
  }
  ::close(placeholder);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errno;
    ::unlink(target_.c_str());
    Fail("cannot create", target_, err);
  }
  temp_.clear();
}

void TOutputFile::CommitUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  auto linkAs = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  // A new target is linked in under its own name, one change to the folder.
  // An existing one (also one that has appeared since the file was opened)
  // is replaced: the file gets a short temporary name only now, which is
  // renamed over the target at once.
  bool linked = false;
  if (!replacing_) {
    linked = linkAs(target_.string());
    if (!linked) {
      const int err = errno;
      if (err != EEXIST) Fail("cannot create", target_, err);
      if (!replace_) Fail("will not replace existing file", target_, err);
    }
  }
  std::string temp;
  for (int attempt = 0; !linked && temp.empty(); ++attempt) {
    std::string name = TempName();
    if (linkAs(name))
      temp = std::move(name);
    else if (errno != EEXIST || attempt == 100)
      Fail("cannot create", target_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.empty() ? target_.c_str() : temp.c_str());
    Fail("cannot write", target_, err);
  }
  if (!temp.empty() && ::rename(temp.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("cannot replace", target_, err);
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
