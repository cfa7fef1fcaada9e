#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "output/file_identity.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

TFileId IdOf(const struct stat& st) {
  return TFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A folder read entry by entry; closed when it goes.
struct TDirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

bool HasAsciiLetter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string SwappedCase(std::string_view name) {
  std::string swapped(name);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

bool Listed(DIR* dir, std::string_view name) {
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir))
    if (name == entry->d_name) return true;
  return false;
}

}  // namespace

TLook Look(const fs::path& path) {
  TLook look;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return look;
  look.Exists = true;
  look.Link = S_ISLNK(st.st_mode);
  look.Links = static_cast<std::uint64_t>(st.st_nlink);
  look.Id = IdOf(st);
  if (look.Link) {
    if (::stat(path.c_str(), &st) != 0) return look;
    look.Target = IdOf(st);
  }
  look.Regular = S_ISREG(st.st_mode);
  look.Folder = S_ISDIR(st.st_mode);
  return look;
}

// Whether the existing folder dir finds a name under another case.
bool ProbeIgnoresCase(const fs::path& dir) {
  const TDir folder(::opendir(dir.c_str()));
  if (!folder) return false;
  const int fd = ::dirfd(folder.get());
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (!HasAsciiLetter(name)) continue;
    struct stat named {};
    struct stat other {};
    if (::fstatat(fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string swapped = SwappedCase(name);
    if (::fstatat(fd, swapped.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (named.st_dev == other.st_dev && named.st_ino == other.st_ino) return true;
    // Found under both spellings: two files, or one file that the system
    // numbers anew for each spelling (exFAT through FUSE). Two are listed.
    return !Listed(folder.get(), swapped);
  }
  // No name with a letter: a short file of our own, looked for under
  // another case. A folder where none can be made takes no outputs either.
  const std::string probe = ".sc-case-" + std::to_string(::getpid());
  const int made = ::openat(fd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return false;
  ::close(made);
  struct stat other {};
  const bool ignores = ::fstatat(fd, SwappedCase(probe).c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0;
  ::unlinkat(fd, probe.c_str(), 0);
  return ignores;
}

}  // namespace sprconv
