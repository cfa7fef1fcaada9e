#include "io/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sprconv {

#ifdef _WIN32

std::string PathText(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  // A lone surrogate (Windows allows them in names) becomes U+FFFD.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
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

std::filesystem::path PathFromText(std::string_view text) {
  return std::filesystem::path(text);
}

std::size_t LastComponentStart(std::string_view path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string_view::npos ? 0 : cut + 1;
}

#endif

}  // namespace sprconv
