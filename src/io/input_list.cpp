#include "io/input_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/path_text.h"
#include "io/system.h"
#include "text/natural_order.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

// Whether the file name ends in one of the (lower-case) endings, in any
// letter case, with something before it.
bool HasEnding(const fs::path& path, std::span<const std::string_view> endings) {
  const std::string name = PathText(path.filename());
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
    if (name.size() <= ending.size()) return false;
    return std::equal(ending.begin(), ending.end(),
                      name.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char e, char c) {
                        return e == static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      });
  });
}

// The files of folder (and with recursive of its folders) into files, each
// with its folder below top. False with error set when a folder cannot be
// listed.
bool ListFiles(const fs::path& folder, const fs::path& below,
               std::span<const std::string_view> endings, bool recursive,
               std::vector<TListedInput>& files, std::string& error) {
  // A listing error stops the listing; an entry that cannot be looked at
  // (a link that leads nowhere) is only left out.
  std::vector<TListedInput> found;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    const bool link = it->is_symlink(entryError);
    if (it->is_regular_file(entryError) && HasEnding(it->path(), endings))
      found.push_back({it->path(), below, !link});
    else if (recursive && !link && it->is_directory(entryError))
      folders.push_back(it->path().filename());
  }
  if (ec) {
    error = PathText(folder) + ": cannot list the folder: " + ec.message();
    return false;
  }
  std::sort(found.begin(), found.end(), [](const TListedInput& a, const TListedInput& b) {
    return NaturalLess(PathText(a.Path), PathText(b.Path));
  });
  files.insert(files.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return NaturalLess(PathText(a), PathText(b));
  });
  for (const fs::path& name : folders)
    if (!ListFiles(folder / name, below.empty() ? name : below / name, endings, recursive, files,
                   error))
      return false;
  return true;
}

}  // namespace

std::vector<TListedInput> ExpandInputs(const std::vector<std::string>& inputs,
                                       std::span<const std::string_view> endings,
                                       std::string& error, bool recursive) {
  std::vector<TListedInput> files;
  files.reserve(inputs.size());
  for (const std::string& input : inputs) {
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status)) {
      // The folder as named: its files keep the spelling given.
      if (!ListFiles(input, {}, endings, recursive, files, error)) return {};
    } else if (!fs::exists(status) && input.find_first_of("*?[") != std::string::npos) {
      std::vector<std::string> matches = MatchPattern(input);
      if (matches.empty()) files.push_back({input, {}, false});  // reported as a missing file
      for (std::string& match : matches) files.push_back({std::move(match), {}, false});
    } else {
      files.push_back({input, {}, false});
    }
  }
  return files;
}

}  // namespace sprconv
