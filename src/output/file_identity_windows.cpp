// The Windows side of output/file_identity.h: a file is its volume's serial
// number and its file index (GetFileInformationByHandle), and names are
// looked up as the file system compares them.
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "io/path_text.h"
#include "output/file_identity.h"

namespace sprconv {
namespace {

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(PathFromText(path).c_str());
}

// The identity of what path names; follow: through a link to its target.
bool IdOf(const std::string& path, bool follow, TFileId& id) {
  const HANDLE h = ::CreateFileW(
      PathFromText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!known) return false;
  id = TFileId{info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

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

bool EntryExists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool PathExists(const std::string& path) {
  TFileId id{};
  return EntryExists(path) && (!IsLink(path) || IdOf(path, true, id));
}

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link: what it leads to.
    const HANDLE h = ::CreateFileW(PathFromText(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void IdsOf(const std::string& path, const std::function<void(const TFileId&)>& take) {
  TFileId id{};
  if (!IdOf(path, false, id)) return;
  take(id);
  if (IsLink(path) && IdOf(path, true, id)) take(id);
}

bool ProbeIgnoresCase(const std::string& dir) {
  const std::filesystem::path folder = PathFromText(dir);
  WIN32_FIND_DATAW found{};
  const HANDLE h = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    std::wstring name;
    do {
      if (HasAsciiLetter(found.cFileName)) {
        name = found.cFileName;
        break;
      }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    if (!name.empty()) {
      TFileId named{}, other{};
      if (!IdOf(PathText(folder / name), false, named)) return false;
      if (!IdOf(PathText(folder / SwappedCase(name)), false, other)) return false;
      return named == other;
    }
  }
  // No name with a letter: a short file of our own, looked for under
  // another case.
  const std::wstring probe = L".sc-case-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE made = ::CreateFileW((folder / probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  const bool ignores =
      ::GetFileAttributesW((folder / SwappedCase(probe)).c_str()) != INVALID_FILE_ATTRIBUTES;
  ::CloseHandle(made);
  return ignores;
}

}  // namespace sprconv
