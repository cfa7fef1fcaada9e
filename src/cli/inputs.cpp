#include "cli/inputs.h"

#include <glob.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli/option_texts.h"

namespace sccli {
namespace {

namespace fs = std::filesystem;

bool HasExtension(const fs::path& path, std::string_view extension) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == extension;
}

}  // namespace

std::vector<std::string> ExpandInputs(std::vector<std::string> inputs, std::string_view extension,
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
        if (it->is_regular_file(entryError) && HasExtension(it->path(), extension))
          found.push_back(it->path().string());
      }
      if (ec) {
        error = input + ": cannot list the folder: " + ec.message();
        return {};
      }
      std::sort(found.begin(), found.end(), NaturalLess);
      files.insert(files.end(), found.begin(), found.end());
    } else if (!fs::exists(status) && input.find_first_of("*?[") != std::string::npos) {
      glob_t matches{};
      const int rc = ::glob(input.c_str(), 0, nullptr, &matches);
      if (rc == 0) {
        for (std::size_t m = 0; m < matches.gl_pathc; ++m) files.emplace_back(matches.gl_pathv[m]);
      } else {
        files.push_back(input);  // reported as a missing file
      }
      ::globfree(&matches);
    } else {
      files.push_back(std::move(input));
    }
  }
  return files;
}

}  // namespace sccli
