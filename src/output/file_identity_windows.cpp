// The Windows side of output/file_identity.h: a file is its volume's serial
// number and its file index (GetFileInformationByHandle), and names are
// looked up as the file system compares them.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "output/file_identity.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

// What path names; follow: through a link to its target.
bool Information(const fs::path& path, bool follow, BY_HANDLE_FILE_INFORMATION& info) {
  // Asking for no access rights is enough to read a file's information, and sharing everything
  // keeps this from blocking others. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be
  // opened at all.
  const HANDLE h = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  return known;
}

TFileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32: high
  // 1 and low 2 give 4294967298.
  return TFileId{info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Only names that SwappedCase would change count: any other would be looked up as itself and prove
// nothing.
bool HasAsciiLetter(std::wstring_view name) {
  return std::any_of(name.begin(), name.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  });
}

std::wstring SwappedCase(std::wstring_view name) {
  std::wstring swapped(name);
  for (wchar_t& c : swapped) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(c - L'a' + L'A');
    else if (c >= L'A' && c <= L'Z')
      c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return swapped;
}

}  // namespace

TLook Look(const fs::path& path) {
  TLook look;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Information(path, false, info)) return look;
  look.Exists = true;
  look.Link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  look.Links = info.nNumberOfLinks;
  look.Id = IdOf(info);
  // Link, Links and Id describe the link itself and must be taken before info is overwritten with
  // the target's. A link that leads nowhere returns with Exists and Link set, no Target, and
  // neither Regular nor Folder.
  if (look.Link) {
    if (!Information(path, true, info)) return look;
    look.Target = IdOf(info);
  }
  look.Folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  look.Regular = !look.Folder && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  return look;
}

bool ProbeIgnoresCase(const fs::path& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE h = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    // The entries "." and ".." have no letter, so they are passed over like "123".
    std::wstring name;
    do {
      if (HasAsciiLetter(found.cFileName)) {
        name = found.cFileName;
        break;
      }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    if (!name.empty()) {
      BY_HANDLE_FILE_INFORMATION named{}, other{};
      if (!Information(folder / name, false, named)) return false;
      if (!Information(folder / SwappedCase(name), false, other)) return false;
      // Both spellings may exist as two files where case counts, so finding the second is not
      // enough: the identities must match.
      return IdOf(named) == IdOf(other);
    }
  }
  // No name with a letter: a short file of our own, looked for under
  // another case.
  const std::wstring probe = L".sc-case-" + std::to_wstring(::GetCurrentProcessId());
  // CREATE_NEW fails rather than open a file already there. The file vanishes when its handle
  // closes, so the lookup under ".SC-CASE-" and the same digits has to come before CloseHandle.
  const HANDLE made = ::CreateFileW((folder / probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  const bool ignores =
      ::GetFileAttributesW((folder / SwappedCase(probe)).c_str()) != INVALID_FILE_ATTRIBUTES;
  ::CloseHandle(made);
  return ignores;
}

}  // namespace sprconv
