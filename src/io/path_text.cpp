/*
 * Converts between paths and text and finds where a path's last component starts. On Windows each
 * conversion asks the system for the length first, then fills a string of exactly that size;
 * elsewhere the bytes pass through unchanged. SeparatorOfArguments only chooses a separator;
 * SetShownSeparator has to store it before ShownPathText can use it, and on Windows both work on
 * one global without a lock.
 */
#include "io/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sprconv {

namespace {

#ifdef _WIN32
char gShownSeparator = '\\';
#endif

}  // namespace

char SeparatorOfArguments(const std::vector<std::string>& arguments) {
  bool slash = false;
  for (const std::string& argument : arguments) {
    // One backslash settles it, even after a slash was seen: "a/b" followed by "c\d" gives a
    // backslash.
    if (argument.find('\\') != std::string::npos) return '\\';
    slash = slash || argument.find('/') != std::string::npos;
  }
#ifdef _WIN32
  return slash ? '/' : '\\';
#else
  return '/';
#endif
}

#ifdef _WIN32

std::string PathText(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  // The conversion call fails on a length of zero, so an empty path returns before it.
  if (wide.empty()) return {};
  // A lone surrogate (Windows allows them in names) becomes U+FFFD.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
  return text;
}

char ShownSeparator() {
  return gShownSeparator;
}

void SetShownSeparator(char separator) {
  // Anything but "/" counts as a backslash, so the global holds no third value.
  gShownSeparator = separator == '/' ? '/' : '\\';
}

std::string ShownPathText(const std::filesystem::path& path) {
  std::string text = PathText(path);
  // Going byte by byte cannot damage a character: in UTF-8 the bytes of a multi-byte character are
  // all 0x80 or above.
  for (char& c : text)
    if (c == '/' || c == '\\') c = gShownSeparator;
  return text;
}

std::filesystem::path PathFromText(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return std::filesystem::path(std::move(wide));
}

std::size_t LastComponentStart(std::string_view path) {
  const std::size_t cut = path.find_last_of(kPathSeparators);
  // A separator wins over the drive's colon: "C:\x.png" gives 3, "C:x.png" gives 2.
  if (cut != std::string_view::npos) return cut + 1;
  // "C:x.png": a drive's current folder.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return 2;
  return 0;
}

#else

std::string PathText(const std::filesystem::path& path) {
  return path.native();
}

char ShownSeparator() {
  return '/';
}

void SetShownSeparator(char /*separator*/) {}

std::string ShownPathText(const std::filesystem::path& path) {
  return path.native();
}

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(text);
}

std::size_t LastComponentStart(std::string_view path) {
  const std::size_t cut = path.find_last_of('/');
  // "art/x.png" gives 4; "art/" also gives 4, its length, so its last component is empty.
  return cut == std::string_view::npos ? 0 : cut + 1;
}

#endif

}  // namespace sprconv
