// The Windows side of output/output_file.h: a named temporary file beside the
// target (".sc-" and 8 letters or digits), moved over the target with
// MoveFileExW once every byte is written: replacing it (one step, also when
// it exists), or, without replace, failing when it exists.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include "io/path_text.h"
#include "io/windows_error.h"
#include "output/output_file.h"

namespace sprconv {
namespace {

constexpr std::size_t kInitialBuffer = std::size_t{1} << 16;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path,
                       std::error_code error) {
  throw std::system_error(error, what + " " + ShownPathText(path));
}

[[noreturn]] void FailLast(const std::string& what, const std::filesystem::path& path) {
  Fail(what, path, LastWindowsError());
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd));
}

// Moves temp over target; another program that has the target open for a
// moment (a virus scanner, a file indexer) is waited for, a little.
bool MoveOver(const std::filesystem::path& temp, const std::filesystem::path& target, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(temp.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD err = ::GetLastError();
    if ((err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) || attempt == 20)
      return false;
    ::Sleep(50);
    ::SetLastError(err);
  }
}

}  // namespace

// The descriptor is the file's HANDLE (this side has no C runtime descriptor).
TOutputFile::TOutputFile(std::filesystem::path target, bool replace)
    : target_(std::move(target)), replace_(replace) {
  const DWORD existing = ::GetFileAttributesW(target_.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0)
      Fail("cannot write", target_, std::make_error_code(std::errc::is_a_directory));
    if (!replace_)
      Fail("will not replace existing file", target_, std::make_error_code(std::errc::file_exists));
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0)
      Fail("cannot replace", target_, std::make_error_code(std::errc::permission_denied));
  }
  buffer_.reserve(kInitialBuffer);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::filesystem::path name = PathFromText(TempName());
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = static_cast<int>(reinterpret_cast<std::intptr_t>(h));
      temp_ = std::move(name);
    } else if ((::GetLastError() != ERROR_FILE_EXISTS &&
                ::GetLastError() != ERROR_ALREADY_EXISTS) ||
               attempt == 100) {
      FailLast("cannot create", target_);
    }
  }
}

void TOutputFile::WriteAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::WriteFile(HandleOf(fd_), data, piece, &n, nullptr)) FailLast("cannot write", target_);
    data += n;
    size -= n;
  }
}

void TOutputFile::Commit() {
  if (committed_ || fd_ < 0) throw std::logic_error("output file committed twice");
  Flush();
  const HANDLE h = HandleOf(fd_);
  fd_ = -1;
  // A commit that fails leaves nothing behind at once, not only when this
  // object goes.
  try {
    if (!::CloseHandle(h)) FailLast("cannot write", target_);
    if (replace_) {
      if (!MoveOver(temp_, target_, MOVEFILE_REPLACE_EXISTING)) FailLast("cannot replace", target_);
    } else {
      CommitNew();
    }
  } catch (...) {
    Discard();
    throw;
  }
  temp_.clear();
  committed_ = true;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists,
// in one step.
// Windows hides files by an attribute: the temporary file takes it before it
// takes the target's name. Hiding is a courtesy to the folder's listing: a
// file system that keeps no such attribute leaves the record shown, not
// unwritten.
void TOutputFile::Hide() {
  if (fd_ < 0) throw std::logic_error("output file hidden after it was committed");
  const HANDLE h = HandleOf(fd_);
  FILE_BASIC_INFO info{};
  if (::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
    info.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    ::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
  }
}

void TOutputFile::CommitNew() {
  if (MoveOver(temp_, target_, 0)) return;
  const DWORD err = ::GetLastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
    Fail("will not replace existing file", target_, std::make_error_code(std::errc::file_exists));
  FailLast("cannot create", target_);
}

void TOutputFile::CommitUnnamed() {}

void TOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::CloseHandle(HandleOf(fd_));
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::DeleteFileW(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace sprconv
