#include "cli/inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/path_text.h"
#include "io/system.h"
#include "text/natural_order.h"

namespace sccli {
namespace {

namespace fs = std::filesystem;

// Whether the file name ends in one of the (lower-case) endings, in any
// letter case, with something before it.
bool HasEnding(const fs::path& path, std::span<const std::string_view> endings) {
  const std::string name = sprconv::PathText(path.filename());
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
    if (name.size() <= ending.size()) return false;
    return std::equal(ending.begin(), ending.end(),
                      name.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char e, char c) {
                        return e == static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      });
  });
}

}  // namespace

namespace {

// The files of folder (and with recursive of its folders) into files, each
// with its folder below top into subfolders. False with error set when a
// folder cannot be listed.
bool ListFiles(const fs::path& folder, const std::string& below,
               std::span<const std::string_view> endings, bool recursive,
               std::vector<std::string>& files, std::vector<std::string>& subfolders,
               std::string& error) {
  // A listing error stops the listing; an entry that cannot be looked at
  // (a link that leads nowhere) is only left out.
  std::vector<std::string> found, folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError) && HasEnding(it->path(), endings))
      found.push_back(sprconv::PathText(it->path()));
    else if (recursive && it->is_directory(entryError) && !it->is_symlink(entryError))
      folders.push_back(sprconv::PathText(it->path().filename()));
  }
  if (ec) {
    error = sprconv::PathText(folder) + ": cannot list the folder: " + ec.message();
    return false;
  }
  std::sort(found.begin(), found.end(), sprconv::NaturalLess);
  files.insert(files.end(), found.begin(), found.end());
  subfolders.insert(subfolders.end(), found.size(), below);
  std::sort(folders.begin(), folders.end(), sprconv::NaturalLess);
  for (const std::string& name : folders)
    if (!ListFiles(folder / sprconv::PathFromText(name), below.empty() ? name : below + "/" + name,
                   endings, recursive, files, subfolders, error))
      return false;
  return true;
}

}  // namespace

std::vector<std::string> ExpandInputs(std::vector<std::string> inputs,
                                      std::span<const std::string_view> endings, std::string& error,
                                      bool recursive, std::vector<std::string>* subfolders) {
  std::vector<std::string> files, below;
  files.reserve(inputs.size());
  for (std::string& input : inputs) {
    std::error_code ec;
    const fs::file_status status = fs::status(sprconv::PathFromText(input), ec);
    if (fs::is_directory(status)) {
      // The folder as named: its files keep the spelling given.
      if (!ListFiles(sprconv::PathFromText(input), "", endings, recursive, files, below, error))
        return {};
    } else if (!fs::exists(status) && input.find_first_of("*?[") != std::string::npos) {
      std::vector<std::string> matches = sprconv::MatchPattern(input);
      if (matches.empty()) files.push_back(input);  // reported as a missing file
      for (std::string& match : matches) files.push_back(std::move(match));
    } else {
      files.push_back(std::move(input));
    }
    below.resize(files.size());
  }
  if (subfolders != nullptr) *subfolders = std::move(below);
  return files;
}

}  // namespace sccli
