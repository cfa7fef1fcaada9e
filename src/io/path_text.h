// Paths as text: how a file's path is held in a std::string, shown and
// compared. On POSIX systems the text is the system's own bytes; on Windows
// it is UTF-8, converted from and to the system's UTF-16 names here and
// nowhere else (std::filesystem::path's own conversion from char there uses
// the C library's code page, not UTF-8).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sprconv {

// The characters that separate folders in a path: "/", and on Windows also
// "\" (where a drive's ":" also ends the drive: "C:x.png").
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The path as text (see above).
std::string PathText(const std::filesystem::path& path);

// The path as it is shown to the user (in messages and lists). On POSIX
// systems its text. On Windows, where paths the user typed and the names
// the program joins to them would mix "/" and "\\", every separator becomes
// the one the user's paths are spelt with: ShownSeparator().
std::string ShownPathText(const std::filesystem::path& path);

// The separator ShownPathText shows: "/" on POSIX systems; on Windows "\\",
// the system's own, unless SetShownSeparator chose "/".
char ShownSeparator();
// The separator the user spells paths with, from the program's arguments
// (TProgramArguments sets it): "\\" where any argument holds one, else "/"
// where any holds that, else the system's own. Has no effect on POSIX
// systems. Set before any thread starts.
void SetShownSeparator(char separator);
char SeparatorOfArguments(const std::vector<std::string>& arguments);

// The path that text names.
std::filesystem::path PathFromText(std::string_view text);

// Where the last component of path starts: after its last separator (or a
// drive's ":" on Windows), 0 when it has none.
std::size_t LastComponentStart(std::string_view path);

// The last component of path: "x.png" of "art/x.png" (and of "art\x.png"
// and "C:x.png" on Windows).
inline std::string_view LastComponent(std::string_view path) {
  return path.substr(LastComponentStart(path));
}

}  // namespace sprconv
