// The user nobody for tests that run as root, as they do in CI: folders
// handed over to nobody, and checks that only mean something for an
// ordinary user (a folder without write permission, a file without read
// permission) run as nobody.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace sctest {

// The user and group nobody.
inline constexpr unsigned kNobody = 65534;

// Hands the folder and everything in it to nobody when this process is
// root, for programs and checks that run as nobody; does nothing otherwise.
void HandOverToNobody(const std::filesystem::path& tree);

// Runs check and returns what it returns: an empty text when it holds, else
// what went wrong. When this process is root, check runs in a child process
// as the user and group nobody, and the folder tree is handed over to
// nobody first, so that the check can reach its files; otherwise it runs
// here. A child that cannot drop its privileges or ends abnormally is a
// failure with a text that says so.
std::string AsUnprivileged(const std::filesystem::path& tree,
                           const std::function<std::string()>& check);

}  // namespace sctest
