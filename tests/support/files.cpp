/*
 * Reads and writes whole files in binary mode and lists folders as sorted names. Failures to open
 * or write surface as exceptions, so a test does not go on with missing data.
 */
#include "files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sctest {

void WriteFile(const std::filesystem::path& path, const TBytes& bytes) {
  // A bare file name has an empty parent path and needs no folder made.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TBytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators skip no white space, so blanks and line feeds arrive as bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  const TBytes bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order; sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Tree(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    paths.push_back(entry.path().lexically_relative(folder).generic_string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    if (!text.empty()) text += ' ';
    text += n;
  }
  return text.empty() ? "(empty)" : text;
}

}  // namespace sctest
