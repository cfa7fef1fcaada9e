// The Windows side of io/system.h.
// windows.h first: the others build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "io/path_text.h"
#include "io/system.h"

namespace sprconv {
namespace {

std::atomic<int> gCaught{0};
// Set when the newest TStopSignals goes: a console being closed waits for it.
HANDLE gStopped = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // A second one ends the program at once (the default handler).
    int none = 0;
    return gCaught.compare_exchange_strong(none, SIGINT) ? TRUE : FALSE;
  }
  // The console closed, the user logging off, the system shutting down: the
  // process ends when this returns, so the batch is given a few seconds
  // (the system allows five) to finish the files it has begun.
  gCaught.store(SIGTERM);
  if (gStopped != nullptr) ::WaitForSingleObject(gStopped, 4000);
  return TRUE;
}

std::string Utf8(const wchar_t* wide) {
  return PathText(std::filesystem::path(wide));
}

HANDLE StandardHandle(TStandardStream stream) {
  return ::GetStdHandle(stream == TStandardStream::Input    ? STD_INPUT_HANDLE
                        : stream == TStandardStream::Output ? STD_OUTPUT_HANDLE
                                                            : STD_ERROR_HANDLE);
}

// The console's code page and mode as they were: the console is the user's,
// and outlives the program.
UINT gOldCodePage = 0;
DWORD gOldErrorMode = 0;
bool gModeChanged = false;

void RestoreConsole() {
  if (gOldCodePage != 0) ::SetConsoleOutputCP(gOldCodePage);
  if (gModeChanged) ::SetConsoleMode(StandardHandle(TStandardStream::Error), gOldErrorMode);
}

}  // namespace

TProgramArguments::TProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) texts_.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
  } else {
    texts_.assign(argv, argv + argc);
  }
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
  // Paths shown as the user spells them (the program's own name aside).
  SetShownSeparator(
      SeparatorOfArguments({texts_.begin() + (texts_.empty() ? 0 : 1), texts_.end()}));

  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  gOldCodePage = ::GetConsoleOutputCP();
  if (gOldCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE err = StandardHandle(TStandardStream::Error);
  if (::GetConsoleMode(err, &gOldErrorMode))
    gModeChanged = ::SetConsoleMode(err, gOldErrorMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  std::atexit(RestoreConsole);
}

bool IsTerminal(TStandardStream stream) {
  // A console, not a file, a pipe or NUL (which _isatty takes for one).
  DWORD mode = 0;
  return ::GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

std::uint64_t ProcessId() {
  return ::GetCurrentProcessId();
}

struct TStopSignals::TState {
  bool Installed = false;
};

TStopSignals::TStopSignals() : state_(std::make_unique<TState>()) {
  gCaught.store(0);
  if (gStopped == nullptr) gStopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (gStopped != nullptr) ::ResetEvent(gStopped);
  state_->Installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

TStopSignals::~TStopSignals() {
  if (state_->Installed) ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (gStopped != nullptr) ::SetEvent(gStopped);
}

int TStopSignals::Caught() {
  return gCaught.load(std::memory_order_relaxed);
}

namespace {

bool Hidden(const WIN32_FIND_DATAW& found) {
  return found.cFileName[0] == L'.' || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// What a listed entry is, links (reparse points) followed.
TEntryKind KindOf(const std::filesystem::path& folder, const WIN32_FIND_DATAW& found) {
  DWORD attributes = found.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const HANDLE h = ::CreateFileW((folder / found.cFileName).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return TEntryKind::Other;  // leads nowhere
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known) return TEntryKind::Other;
    attributes = info.dwFileAttributes;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TEntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return TEntryKind::Other;
  return TEntryKind::File;
}

// Calls take(entry) for every entry of folder but "." and "..".
template <typename TTake>
void EachEntry(const std::filesystem::path& folder, TTake&& take) {
  WIN32_FIND_DATAW found{};
  const HANDLE h = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return;
  struct TCloser {
    HANDLE H;
    ~TCloser() { ::FindClose(H); }
  } closer{h};
  do {
    if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
      continue;
    take(found);
  } while (::FindNextFileW(h, &found));
}

std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty())
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                    static_cast<int>(text.size()), upper.data(), static_cast<int>(upper.size()),
                    nullptr, nullptr, 0);
  return upper;
}

// Whether name matches pattern ("*" any characters, "?" one), both upper-cased.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0, star = std::wstring_view::npos, resume = 0;
  auto charLength = [&](std::size_t at) {
    return at + 1 < name.size() && name[at] >= 0xD800 && name[at] < 0xDC00 ? 2 : 1;
  };
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == L'?') {
      ++p;
      n += charLength(n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      resume += charLength(resume);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

bool HasWildcard(std::wstring_view text) {
  return text.find_first_of(L"*?") != std::wstring_view::npos;
}

}  // namespace

std::vector<TFolderEntry> ListFolder(const std::filesystem::path& folder, TEntryKind wanted,
                                     const std::function<bool(std::string_view)>& accept) {
  std::vector<TFolderEntry> entries;
  EachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
    if (Hidden(found)) return;
    const bool look = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!look && (folderEntry ? TEntryKind::Folder : TEntryKind::File) != wanted) return;
    const std::string name = Utf8(found.cFileName);
    if (accept && !accept(name)) return;
    const TEntryKind kind = KindOf(folder, found);
    if (kind == wanted) entries.push_back({name, kind});
  });
  return entries;
}

std::optional<TFileState> StateOf(const std::filesystem::path& path) {
  // Opened (links followed) for its information only.
  const HANDLE h =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!known) return std::nullopt;
  TFileState state;
  state.Regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  state.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // In units of 100 ns.
  state.Time = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return state;
}

// The pattern is followed component by component as typed, so that every
// match is spelt as the pattern is, separators and all.
std::vector<std::string> MatchPattern(const std::string& pattern) {
  const std::wstring text = PathFromText(pattern).native();
  constexpr const wchar_t* kSeparators = L"/\\";
  // The root as typed: a drive ("C:"), a server's share ("\\\\server\\share"),
  // and the separators after it.
  std::size_t start = 0;
  if (text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') &&
      (text[1] == L'\\' || text[1] == L'/')) {
    start = text.find_first_of(kSeparators, 2);
    if (start != std::wstring::npos) start = text.find_first_of(kSeparators, start + 1);
    if (start == std::wstring::npos) return {};
  } else if (text.size() >= 2 && text[1] == L':') {
    start = 2;
  }
  start = std::min(text.size(), text.find_first_not_of(kSeparators, start));
  std::vector<std::wstring> found{text.substr(0, start)};
  for (std::size_t at = start; at < text.size() && !found.empty();) {
    const std::size_t end = std::min(text.size(), text.find_first_of(kSeparators, at));
    const std::size_t next = std::min(text.size(), text.find_first_not_of(kSeparators, end));
    const std::wstring part = text.substr(at, end - at), separators = text.substr(end, next - end);
    std::vector<std::wstring> matched;
    if (!HasWildcard(part)) {
      for (const std::wstring& prefix : found) matched.push_back(prefix + part + separators);
    } else {
      const std::wstring upper = Upper(part);
      const bool dotted = part.front() == L'.';
      for (const std::wstring& prefix : found) {
        EachEntry(prefix.empty() ? std::filesystem::path(L".") : std::filesystem::path(prefix),
                  [&](const WIN32_FIND_DATAW& entry) {
                    if (Hidden(entry) && !dotted) return;
                    if (Matches(upper, Upper(entry.cFileName)))
                      matched.push_back(prefix + entry.cFileName + separators);
                  });
      }
    }
    found = std::move(matched);
    at = next;
  }
  std::vector<std::string> paths;
  std::error_code ec;
  for (const std::wstring& path : found)
    if (!path.empty() && std::filesystem::exists(std::filesystem::path(path), ec))
      paths.push_back(PathText(std::filesystem::path(path)));
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace sprconv
