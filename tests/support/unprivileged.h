// Checks that only mean something for an ordinary user (a folder without
// write permission, a file without read permission), run as one even when
// the tests run as root, as they do in CI.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace sctest {

// Runs check and returns what it returns: an empty text when it holds, else
// what went wrong. When this process is root, check runs in a child process
// as the user and group nobody (65534), and the folder tree is handed over to
// nobody first, so that the check can reach its files; otherwise it runs
// here. A child that cannot drop its privileges or ends abnormally is a
// failure with a text that says so.
std::string AsUnprivileged(const std::filesystem::path& tree,
                           const std::function<std::string()>& check);

}  // namespace sctest
