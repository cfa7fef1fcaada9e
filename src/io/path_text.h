// Paths as text, for messages and records: the system's bytes where the
// system names files in bytes, UTF-8 where it names them in UTF-16.
#pragma once

#include <filesystem>
#include <string>

namespace sprconv {

inline std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.native();
#endif
}

}  // namespace sprconv
