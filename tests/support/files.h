// Files and folders for tests: written and read whole, and what a folder
// holds afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bytes.h"

namespace sctest {

// Writes the file whole, making the folders it needs first.
void WriteFile(const std::filesystem::path& path, const TBytes& bytes);
TBytes ReadFile(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);

// The names in folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);
// Everything below folder, files and folders, as sorted relative paths with
// "/" between names ("a", "a/b.spr"); links are listed, not followed.
std::vector<std::string> Tree(const std::filesystem::path& folder);
// Names joined with blanks, "(empty)" for none, for failure messages.
std::string Joined(const std::vector<std::string>& names);

}  // namespace sctest
