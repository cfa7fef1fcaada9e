#include "cli/inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/system.h"
#include "text/natural_order.h"

namespace sccli {
namespace {

namespace fs = std::filesystem;

// Whether the file name ends in one of the (lower-case) endings, in any
// letter case, with something before it.
bool HasEnding(const fs::path& path, std::span<const std::string_view> endings) {
  const std::string name = path.filename().string();
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view ending) {
    if (name.size() <= ending.size()) return false;
    return std::equal(ending.begin(), ending.end(),
                      name.end() - static_cast<std::ptrdiff_t>(ending.size()), [](char e, char c) {
                        return e == static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      });
  });
}

}  // namespace

std::vector<std::string> ExpandInputs(std::vector<std::string> inputs,
                                      std::span<const std::string_view> endings,
                                      std::string& error) {
  std::vector<std::string> files;
  files.reserve(inputs.size());
  for (std::string& input : inputs) {
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status)) {
      // A listing error stops the listing; an entry that cannot be looked at
      // (a link that leads nowhere) is only left out.
      std::vector<std::string> found;
      for (fs::directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->is_regular_file(entryError) && HasEnding(it->path(), endings))
          found.push_back(it->path().string());
      }
      if (ec) {
        error = input + ": cannot list the folder: " + ec.message();
        return {};
      }
      std::sort(found.begin(), found.end(), sprconv::NaturalLess);
      files.insert(files.end(), found.begin(), found.end());
    } else if (!fs::exists(status) && input.find_first_of("*?[") != std::string::npos) {
      std::vector<std::string> matches = sprconv::MatchPattern(input);
      if (matches.empty()) files.push_back(input);  // reported as a missing file
      for (std::string& match : matches) files.push_back(std::move(match));
    } else {
      files.push_back(std::move(input));
    }
  }
  return files;
}

}  // namespace sccli
