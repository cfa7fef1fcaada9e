#include "batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "conversion/convert_file.h"
#include "conversion/frame_list.h"
#include "conversion/input_kinds.h"
#include "conversion/job.h"
#include "output/output_claims.h"
#include "text/natural_order.h"
#include "window_files.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

// A path's name as the controls show it (NameFromBytes).
QString NameOf(const fs::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  return NameFromBytes(path.native());
#endif
}

bool IsImageName(const fs::path& path) {
  return InputKindOf(path) != nullptr;
}

// Where the input's outputs go: the file's own folder below the output
// folder, or the options'.
TJobOptions OptionsOf(const TBatchFile& file, const TJobOptions& options) {
  TJobOptions its = options;
  if (!file.OutputDir.empty()) its.OutputDir = file.OutputDir;
  return its;
}

// The names in a folder, listed once for every input that asks.
class TFolderNames {
 public:
  const std::set<std::string>& Of(const fs::path& folder) {
    const auto [it, added] = names_.try_emplace(folder.string());
    if (added) {
      std::error_code ec;
      for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec))
        it->second.insert(entry->path().filename().string());
    }
    return it->second;
  }

 private:
  std::map<std::string, std::set<std::string>> names_;
};

// The files of the frames of a sheet, NAME_N (N digits) with the ending of
// the file the whole image would go to, that are there already.
void ExistingFrameFiles(const std::string& whole, TFolderNames& folders,
                        std::vector<std::string>& existing) {
  const fs::path path(whole);
  const std::string name = path.filename().string();
  if (name.size() < 5) return;
  const std::string stem = name.substr(0, name.size() - 4) + "_";
  const std::string ending = name.substr(name.size() - 4);
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  for (const std::string& file : folders.Of(folder)) {
    if (file.size() <= stem.size() + ending.size() || !file.starts_with(stem) ||
        !file.ends_with(ending))
      continue;
    const std::string number = file.substr(stem.size(), file.size() - stem.size() - ending.size());
    if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      existing.push_back((path.parent_path() / file).string());
  }
}

}  // namespace

bool FolderImages(const fs::path& folder, bool recursive, std::vector<fs::path>& files,
                  std::vector<std::string>& below, std::string& error, const TStopCheck& stopped) {
  struct TLevel {
    fs::path Folder;
    std::string Below;
  };
  // Depth first: a folder's own files, then each of its folders in turn.
  std::vector<TLevel> pending{{folder, ""}};
  while (!pending.empty()) {
    ThrowIfStopped(stopped);
    const TLevel level = std::move(pending.back());
    pending.pop_back();
    std::vector<std::string> found, folders;
    std::error_code ec;
    for (fs::directory_iterator it(level.Folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entryError;
      if (it->is_regular_file(entryError) && IsImageName(it->path()))
        found.push_back(it->path().string());
      else if (recursive && it->is_directory(entryError) && !it->is_symlink(entryError))
        folders.push_back(it->path().filename().string());
    }
    if (ec) {
      error = level.Folder.string() + ": cannot list the folder: " + ec.message();
      return false;
    }
    std::sort(found.begin(), found.end(), NaturalLess);
    for (std::string& file : found) {
      files.emplace_back(std::move(file));
      below.push_back(level.Below);
    }
    std::sort(folders.begin(), folders.end(), NaturalLess);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      pending.push_back({level.Folder / *it, level.Below.empty() ? *it : level.Below + "/" + *it});
  }
  return true;
}

TBatchPlan PlanBatch(const TBatchSelection& selection, const TJobOptions& options, bool recursive,
                     const TStopCheck& stopped) {
  TBatchPlan plan;
  plan.Options = options;
  const fs::path folder = ToPath(selection.Folder);
  for (const QString& name : selection.Files) plan.Files.push_back({name, folder / ToPath(name)});
  // Converted and reported in png2spr's order, whatever order the list shows.
  std::stable_sort(plan.Files.begin(), plan.Files.end(),
                   [](const TBatchFile& a, const TBatchFile& b) {
                     return NaturalLess(a.Path.filename().native(), b.Path.filename().native());
                   });
  for (const QString& name : selection.Folders) {
    std::vector<fs::path> files;
    std::vector<std::string> below;
    if (!FolderImages(folder / ToPath(name), recursive, files, below, plan.Fault, stopped))
      return plan;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Named as the list would show it, from its folder.
      const fs::path relative = files[i].lexically_relative(folder);
      TBatchFile file{NameOf(relative), files[i]};
      if (!options.OutputDir.empty() && !below[i].empty())
        file.OutputDir = (fs::path(options.OutputDir) / below[i]).lexically_normal().string();
      plan.Files.push_back(std::move(file));
    }
  }
  if (plan.Files.empty()) {
    plan.Fault = "no PNG files found";
    return plan;
  }
  plan.AllGifs = std::all_of(plan.Files.begin(), plan.Files.end(), [](const TBatchFile& file) {
    const TInputKind* kind = InputKindOf(file.Path);
    return kind != nullptr && kind->Name == "GIF";
  });
  // The frame list is read once, before any image: what is wrong with it is
  // wrong for every input.
  if (!plan.Options.Frames.RectsFile.empty()) {
    try {
      plan.Options.Frames.Rects =
          ReadFrameList(plan.Options.Frames.RectsFile, plan.Options.MaxFrames).Frames;
    } catch (const std::exception& e) {
      plan.Fault = e.what();
      return plan;
    }
  }
  // What is there already under the names the batch will write; an input
  // among them is not replaced, but refused when the batch claims it.
  TFolderNames names;
  std::set<std::string> seen;
  for (const TBatchFile& file : plan.Files) seen.insert(file.Path.string());
  const std::size_t planned = plan.Options.Join.empty() ? plan.Files.size() : 1;
  for (std::size_t i = 0; i < planned; ++i) {
    ThrowIfStopped(stopped);
    const TBatchFile& file = plan.Files[i];
    const TJobOptions its = OptionsOf(file, plan.Options);
    const std::string input = file.Path.string();
    const std::string output = PlannedOutput(input, its);
    if (its.Update && UpToDate({input}, output, its)) continue;
    std::vector<std::string> there;
    if (!output.empty()) {
      const fs::path path(output);
      if (names.Of(path.parent_path().empty() ? fs::path(".") : path.parent_path())
              .contains(path.filename().string()))
        there.push_back(output);
    } else {
      std::string whole = OutputPathText(input, its.Convert);
      if (!its.OutputDir.empty()) whole = InFolder(its.OutputDir, whole);
      ExistingFrameFiles(whole, names, there);
    }
    for (std::string& path : there)
      if (seen.insert(path).second) plan.Existing.push_back(std::move(path));
  }
  std::sort(plan.Existing.begin(), plan.Existing.end(), NaturalLess);
  return plan;
}

}  // namespace sprconv
