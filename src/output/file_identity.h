// What the output claims ask of the file system, behind one small seam: a
// file's identity whatever its path, what a path names, and whether a
// folder finds names under another case. Paths are text (io/path_text.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sprconv {

// A file as the system knows it, whatever its path: device and inode on
// POSIX systems, volume serial number and file index on Windows.
struct TFileId {
  std::uint64_t Device;
  std::uint64_t Inode;
  bool operator==(const TFileId&) const = default;
};
struct TFileIdHash {
  std::size_t operator()(const TFileId& id) const noexcept {
    return std::hash<std::uint64_t>()(id.Inode * 0x9E3779B97F4A7C15ull ^ id.Device);
  }
};

// Whether path names an entry (a link counts, wherever it leads).
bool EntryExists(const std::string& path);
// Whether path names an entry that is there, links followed.
bool PathExists(const std::string& path);
// Whether path names a regular file, links followed.
bool IsRegularFile(const std::string& path);
// Whether path names a folder, links followed.
bool IsFolder(const std::string& path);
// Whether path names a link (on Windows: a symbolic link or junction).
bool IsLink(const std::string& path);

// The entry a path names and, for a link, the file it leads to: a link is
// replaced, not followed, when an output is renamed over it. Nothing when
// path names nothing.
void IdsOf(const std::string& path, const std::function<void(const TFileId&)>& take);

// Whether the existing folder dir finds a name under another case: probed
// with a name that is there (looked up with its ASCII letters' case
// swapped), or with a short temporary file where none has a letter.
bool ProbeIgnoresCase(const std::string& dir);

}  // namespace sprconv
