// What the output claims ask of the file system, behind one small seam: a
// file's identity whatever its path, what a path names, and whether a
// folder finds names under another case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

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

// What one look at a path (lstat, and stat for a link) says of it.
struct TLook {
  bool Exists = false;
  bool Link = false;     // a symbolic link (on Windows: a reparse point)
  bool Regular = false;  // links followed
  bool Folder = false;   // links followed
  std::uint64_t Links = 0;
  TFileId Id{};
  std::optional<TFileId> Target;  // of a link that leads somewhere
};

TLook Look(const std::filesystem::path& path);

// Whether the existing folder dir finds a name under another case: probed
// with a name that is there (looked up with its ASCII letters' case
// swapped), or with a short temporary file where none has a letter.
bool ProbeIgnoresCase(const std::filesystem::path& dir);

}  // namespace sprconv
