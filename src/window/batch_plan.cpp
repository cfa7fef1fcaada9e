#include "batch_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "conversion/batch.h"
#include "conversion/frame_list.h"
#include "conversion/job_plan.h"
#include "conversion/output_record.h"
#include "io/path_text.h"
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

// The names in a folder, listed once for every input that asks, in order.
class TFolderNames {
 public:
  const std::set<std::string>& Of(const fs::path& folder) {
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    const auto [it, added] = names_.try_emplace(PathText(listed));
    if (added) {
      std::error_code ec;
      for (fs::directory_iterator entry(listed, ec), end; !ec && entry != end; entry.increment(ec))
        it->second.insert(PathText(entry->path().filename()));
    }
    return it->second;
  }

 private:
  std::map<std::string, std::set<std::string>> names_;
};

// The files of the plan that are there already: its file, and the files
// named as its members (which begin with the base and the join).
void ExistingOutputs(const TOutputPlan& plan, TFolderNames& folders,
                     std::vector<fs::path>& existing) {
  if (plan.Empty()) return;
  const std::set<std::string>& names = folders.Of(plan.Folder);
  if (plan.Whole && names.contains(PathText(plan.FileName()))) existing.push_back(plan.File());
  if (!plan.Members) return;
  const std::string start = PathText(plan.Base) + plan.MemberJoin;
  for (auto it = names.lower_bound(start); it != names.end() && it->starts_with(start); ++it)
    if (plan.MemberNameOf(fs::path(*it))) existing.push_back(plan.Folder / *it);
}

// Whether --update will leave the plan's outputs as they are: as the batch
// asks the output folder's record (TBatch::Run), ahead of it.
bool UpToDate(const TJobPlan& plan, const TJobOptions& options, const std::string& line,
              TOutputRecords& records) {
  std::error_code ec;
  const TRecipe recipe =
      RecipeOf(plan.Inputs, options.Frames.RectsFile, line, fs::current_path(ec));
  const TOutputRecords::TVerdict verdict = records.Check(plan.Outputs, recipe);
  return verdict == TOutputRecords::TVerdict::UpToDate ||
         (verdict == TOutputRecords::TVerdict::Unknown &&
          TOutputRecords::NewerThanSources(plan.Outputs, recipe));
}

}  // namespace

TBatchPlan PlanBatch(const TBatchSelection& selection, const TJobOptions& options, bool recursive,
                     const TStopCheck& stopped) {
  TBatchPlan plan;
  plan.Options = options;
  const fs::path folder = ToPath(selection.Folder);
  for (const QString& name : selection.Files) plan.Files.push_back({name, folder / ToPath(name)});
  // Converted and reported in png2spr's order, whatever order the list shows.
  std::stable_sort(plan.Files.begin(), plan.Files.end(),
                   [](const TBatchFile& a, const TBatchFile& b) {
                     return NaturalLess(PathText(a.Path.filename()), PathText(b.Path.filename()));
                   });
  // A folder stands for its images as png2spr takes it.
  for (const QString& name : selection.Folders) {
    ThrowIfStopped(stopped);
    const fs::path path = folder / ToPath(name);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      plan.Fault = PathText(path) + ": cannot list the folder: " +
                   (ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message());
      return plan;
    }
    for (TListedInput& input : ExpandImageInputs({PathText(path)}, plan.Fault, recursive)) {
      // Named as the list would show it, from its folder.
      plan.Files.push_back(
          {NameOf(input.Path.lexically_relative(folder)), input.Path, std::move(input.Subfolder)});
    }
    if (!plan.Fault.empty()) return plan;
  }
  if (plan.Files.empty()) {
    plan.Fault = "no PNG files found";
    return plan;
  }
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
  ThrowIfStopped(stopped);
  // The batch's own reading of the inputs and the options: the output
  // folder placed in the selection's folder, and the frames --animate
  // shows (GIFs bring theirs, by what the files hold).
  std::vector<TListedInput> inputs;
  inputs.reserve(plan.Files.size());
  for (const TBatchFile& file : plan.Files) inputs.push_back({file.Path, file.Subfolder, false});
  const TBatch batch(inputs, plan.Options, folder);
  if (const auto fault = batch.AnimateFault(TAnimateInputs::Files)) {
    plan.Fault = *fault;
    return plan;
  }
  const TJobOptions& job = batch.Options();
  // What is there already under the names the batch will write; an input
  // among them is not replaced, but refused when the batch claims it.
  TFolderNames names;
  TOutputRecords records;
  const std::string line = job.Update ? OptionsLine(job) : std::string();
  std::set<fs::path> seen;
  for (const TBatchFile& file : plan.Files) seen.insert(file.Path.lexically_normal());
  const auto look = [&](const TJobPlan& input) {
    if (job.Update && UpToDate(input, job, line, records)) return;
    std::vector<fs::path> there;
    ExistingOutputs(input.Outputs, names, there);
    for (fs::path& path : there)
      if (seen.insert(path.lexically_normal()).second) plan.Existing.push_back(std::move(path));
  };
  try {
    if (!job.Join.empty()) {
      std::vector<fs::path> paths;
      paths.reserve(inputs.size());
      for (const TListedInput& input : inputs) paths.push_back(input.Path);
      look(PlanJoin(std::move(paths), job));
    } else {
      const bool formatMatters = FormatShapesOutputs(job);
      for (const TListedInput& input : inputs) {
        ThrowIfStopped(stopped);
        try {
          look(PlanJob(input.Path, job, formatMatters ? &FormatOfFile(input.Path) : nullptr,
                       input.Subfolder));
        } catch (const TStopped&) {
          throw;
        } catch (const std::exception&) {
          // No plan: the batch refuses the input, and writes nothing of it.
        }
      }
    }
  } catch (const TStopped&) {
    throw;
  } catch (const std::exception&) {
    // A joined file without a plan writes nothing.
  }
  std::sort(plan.Existing.begin(), plan.Existing.end(), [](const fs::path& a, const fs::path& b) {
    return NaturalLess(PathText(a), PathText(b));
  });
  return plan;
}

}  // namespace sprconv
