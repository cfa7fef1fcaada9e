#include "cli/inputs.h"

#include <dirent.h>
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

// What each input is, as fs::status would say (as far as the expansion below
// needs it). Inputs that share a folder, as the shell's expansion of
// "art/*.png" does, are looked up in one listing of that folder, whose
// entries carry their type, instead of with one status call each: on long
// batches those calls add up. Folders, links, entries of unknown type and
// names the listing lacks still get their own call.
std::vector<fs::file_status> StatusOf(const std::vector<std::string>& inputs) {
  constexpr std::size_t kListFrom = 32;  // inputs from one folder worth its listing
  std::vector<fs::file_status> status(inputs.size());
  std::vector<bool> known(inputs.size());
  // Inputs by folder: (folder, name, index), sorted.
  struct TEntry {
    std::string_view Folder, Name;
    std::size_t Index;
    auto operator<=>(const TEntry&) const = default;
  };
  std::vector<TEntry> entries;
  entries.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string_view input = inputs[i];
    const std::size_t slash = input.find_last_of('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view(".")
                                    : slash == 0                    ? input.substr(0, 1)
                                                                    : input.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? input : input.substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") entries.push_back({folder, name, i});
  }
  std::sort(entries.begin(), entries.end());
  for (auto first = entries.begin(); first != entries.end();) {
    const auto last = std::find_if(first, entries.end(),
                                   [&](const TEntry& e) { return e.Folder != first->Folder; });
    if (last - first >= static_cast<std::ptrdiff_t>(kListFrom)) {
      const std::string folder(first->Folder);
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* d = ::readdir(dir)) {
          if (d->d_type != DT_REG) continue;  // folders are few: they get a call of their own
          const std::string_view name = d->d_name;
          auto match = std::lower_bound(
              first, last, name, [](const TEntry& e, std::string_view n) { return e.Name < n; });
          for (; match != last && match->Name == name; ++match) {
            status[match->Index] = fs::file_status(fs::file_type::regular);
            known[match->Index] = true;
          }
        }
        ::closedir(dir);
      }
    }
    first = last;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::error_code ec;
    if (!known[i]) status[i] = fs::status(inputs[i], ec);
  }
  return status;
}

}  // namespace

std::vector<std::string> ExpandInputs(std::vector<std::string> inputs, std::string_view extension,
                                      std::string& error) {
  const std::vector<fs::file_status> statuses = StatusOf(inputs);
  std::vector<std::string> files;
  files.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string& input = inputs[i];
    const fs::file_status status = statuses[i];
    std::error_code ec;
    if (fs::is_directory(status)) {
      std::vector<std::string> found;
      for (const auto& entry : fs::directory_iterator(input, ec)) {
        if (entry.is_regular_file(ec) && HasExtension(entry.path(), extension))
          found.push_back(entry.path().string());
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
