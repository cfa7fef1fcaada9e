#include "conversion/batch.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "conversion/job_plan.h"
#include "conversion/output_record.h"
#include "io/path_text.h"
#include "output/output_claims.h"
#include "text/natural_order.h"
#include "text/option_texts.h"

namespace sprconv {

namespace fs = std::filesystem;

namespace {

// The name with each run of digits as one '#': names alike but for their
// numbers have the same.
std::string Skeleton(std::string_view name) {
  std::string skeleton;
  for (std::size_t k = 0; k < name.size(); ++k) {
    const bool digit = name[k] >= '0' && name[k] <= '9';
    if (!digit)
      skeleton += name[k];
    else if (k == 0 || name[k - 1] < '0' || name[k - 1] > '9')
      skeleton += '#';
  }
  return skeleton;
}

// Where the inputs of a join carry numbers out of natural order as a shell
// sorts names (run-10.png before run-2.png), a warning naming the first
// input that comes before one that natural order puts first, and that one;
// empty otherwise. Only inputs in a shell's order (by their bytes) are
// looked at; and inputs that show an order of their own, two neighbours
// alike but for their numbers that go down (run-2.png, run-1.png), are
// left as they are.
std::string JoinOrderWarning(const std::vector<TListedInput>& inputs) {
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const TListedInput& input : inputs) names.push_back(PathText(input.Path));
  for (std::size_t k = 1; k < names.size(); ++k)
    if (names[k] < names[k - 1] && NaturalLess(names[k], names[k - 1]) &&
        Skeleton(names[k]) == Skeleton(names[k - 1]))
      return {};
  // Each stretch in a shell's order, and in it, from its end, the input
  // that natural order puts first.
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = start + 1;
    while (end < names.size() && !(names[end] < names[end - 1])) ++end;
    std::vector<std::size_t> least(end - start);
    for (std::size_t k = end; k-- > start;)
      least[k - start] = k + 1 < end && NaturalLess(names[least[k + 1 - start]], names[k])
                             ? least[k + 1 - start]
                             : k;
    for (std::size_t i = start; i + 1 < end; ++i) {
      if (!NaturalLess(names[least[i + 1 - start]], names[i])) continue;
      std::size_t j = i + 1;
      while (!NaturalLess(names[j], names[i])) ++j;
      return names[i] + " comes before " + names[j] +
             ": inputs are joined in the order given; --natural-order sorts them";
    }
    start = end;
  }
  return {};
}

// The labels that several inputs' assembler outputs get, each as a warning
// naming the inputs (labels[i] is input i's, empty for one that writes
// none), in the order of the inputs.
std::vector<std::string> SharedLabelWarnings(const std::vector<TListedInput>& inputs,
                                             const std::vector<std::string>& labels) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> holders;
  std::vector<std::string_view> order;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    std::vector<std::size_t>& all = holders[labels[i]];
    if (all.size() == 1) order.push_back(labels[i]);
    all.push_back(i);
  }
  constexpr std::size_t kNamed = 5;
  std::vector<std::string> warnings;
  for (const std::string_view label : order) {
    const std::vector<std::size_t>& all = holders[label];
    std::string text;
    const std::size_t named = all.size() > kNamed ? kNamed - 1 : all.size();
    for (std::size_t k = 0; k < named; ++k) {
      if (k > 0) text += k + 1 == named && named == all.size() ? " and " : ", ";
      text += PathText(inputs[all[k]].Path);
    }
    if (named < all.size()) text += " and " + std::to_string(all.size() - named) + " more";
    text += all.size() == 2 ? " both" : " all";
    text += " get the label sp_" + std::string(label) +
            ", which clashes when their sources are assembled or linked together";
    warnings.push_back(std::move(text));
  }
  return warnings;
}

}  // namespace

std::vector<TListedInput> ExpandImageInputs(const std::vector<std::string>& inputs,
                                            std::string& error, bool recursive) {
  return ExpandInputs(inputs, ReadEndings(), error, recursive);
}

std::vector<std::string> TInputOutcome::Messages(bool warnings) const {
  if (Status == TStatus::Failed) return {Error};
  std::vector<std::string> messages;
  if (!warnings) return messages;
  for (const TJobOutput& output : Report.Outputs)
    for (const TWrittenSprite& sprite : output.Sprites)
      for (const std::string& warning : sprite.Warnings) messages.push_back("warning: " + warning);
  for (const std::string& warning : Report.Warnings) messages.push_back("warning: " + warning);
  return messages;
}

struct TBatch::TState {
  explicit TState(std::uint64_t maxPixels) : Budget(maxPixels) {}

  // The plans are made again by each Run from what Prepare found, rather
  // than held for a hundred thousand inputs: the inputs' formats where
  // they shape the outputs, and what kept a plan from being made.
  std::vector<const TInputFormat*> Formats;
  std::unordered_map<std::size_t, std::string> PlanFaults;
  std::optional<TJobPlan> Joined;
  std::optional<TOutputClaims> Claims;
  TPixelBudget Budget;
  // What made the outputs, written down unless it is a dry run.
  TOutputRecords Records;
  bool Recording = false;
  std::string OptionsLine;
  fs::path Cwd;
  bool Prepared = false;
  std::vector<std::string> Warnings;
};

TBatch::TBatch(std::vector<TListedInput> inputs, TJobOptions options, fs::path folder)
    : inputs_(std::move(inputs)),
      options_(std::move(options)),
      folder_(std::move(folder)),
      state_(std::make_unique<TState>(options_.Convert.MaxPixels)) {
  // An output folder without a path from the root lies in the batch's
  // folder.
  if (!options_.OutputDir.empty() && !folder_.empty())
    options_.OutputDir = PathText((folder_ / options_.OutputDir).lexically_normal());
  if (options_.NaturalOrder)
    std::stable_sort(inputs_.begin(), inputs_.end(),
                     [](const TListedInput& a, const TListedInput& b) {
                       return NaturalLess(PathText(a.Path), PathText(b.Path));
                     });
}

TBatch::~TBatch() = default;

std::optional<std::string> TBatch::AnimateFault(TAnimateInputs others) const {
  if (!options_.Animated()) return std::nullopt;
  const bool allAnimations =
      others == TAnimateInputs::Files &&
      std::all_of(inputs_.begin(), inputs_.end(),
                  [](const TListedInput& input) { return FormatOfFile(input.Path).OwnTiming; });
  return sprconv::AnimateFault(options_, allAnimations ? TAnimateInputs::Animations : others);
}

void TBatch::MakeOutputFolder() const {
  if (options_.OutputDir.empty() || options_.DryRun) return;
  try {
    sprconv::MakeOutputFolder(options_.OutputDir);
  } catch (const std::exception& e) {
    throw std::runtime_error(options_.OutputDir + ": " + e.what());
  }
}

void TBatch::Prepare() {
  TState& s = *state_;
  if (s.Prepared) throw std::logic_error("TBatch::Prepare called twice");
  s.Prepared = true;
  std::error_code ec;
  s.Cwd = fs::current_path(ec);
  s.OptionsLine = OptionsLine(options_);
  s.Recording = !options_.DryRun;
  std::vector<TClaimInput> claimed;
  claimed.reserve(inputs_.size());
  for (const TListedInput& input : inputs_) claimed.push_back({input.Path, input.ListedFile});
  // One plan an input, or one joined file of them all.
  const std::size_t units = Count();
  std::vector<TOutputPlan> outputs(inputs_.size());
  // The labels of assembler outputs named after their inputs.
  std::vector<std::string> labels;
  if (!options_.Join.empty()) {
    if (units == 1) {
      std::vector<fs::path> paths;
      for (const TListedInput& input : inputs_) paths.push_back(input.Path);
      s.Joined = PlanJoin(std::move(paths), options_);
      outputs[0] = s.Joined->Outputs;
      if (!options_.NaturalOrder)
        if (std::string warning = JoinOrderWarning(inputs_); !warning.empty())
          s.Warnings.push_back(std::move(warning));
    }
  } else {
    const bool formatMatters = FormatShapesOutputs(options_);
    if (formatMatters) s.Formats.resize(units);
    // A name given is the same for all, which png2spr says once.
    if (!options_.Convert.Binary && options_.Convert.SpriteName.empty()) labels.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
      const TListedInput& input = inputs_[i];
      try {
        const TInputFormat* format = formatMatters ? &FormatOfFile(input.Path) : nullptr;
        if (formatMatters) s.Formats[i] = format;
        TJobPlan plan = PlanJob(input.Path, options_, format, input.Subfolder);
        outputs[i] = std::move(plan.Outputs);
        if (!labels.empty()) labels[i] = std::move(plan.SpriteName);
      } catch (const std::exception& e) {
        s.PlanFaults.emplace(i, MessageOf(e));
      }
    }
  }
  s.Claims.emplace(std::move(claimed), outputs, folder_);
  // An input refused for its outputs writes no label.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (!s.Claims->PlannedConflict(i).empty()) labels[i].clear();
  for (std::string& warning : SharedLabelWarnings(inputs_, labels))
    s.Warnings.push_back(std::move(warning));
}

const std::vector<std::string>& TBatch::Warnings() const {
  return state_->Warnings;
}

std::size_t TBatch::Count() const {
  if (!options_.Join.empty()) return inputs_.empty() ? 0 : 1;
  return inputs_.size();
}

std::string TBatch::Label(std::size_t unit) const {
  if (!options_.Join.empty())
    return state_->Joined ? PathText(state_->Joined->Outputs.File()) : PathText(options_.Join);
  return PathText(inputs_.at(unit).Path);
}

std::string TBatch::Name(std::size_t unit) const {
  if (options_.Join.empty() || inputs_.size() == 1) return PathText(inputs_.at(unit).Path);
  // The inputs by their count: the lines would not hold their names.
  return PathText(inputs_.front().Path) + " and " + std::to_string(inputs_.size() - 1) + " more";
}

TInputOutcome TBatch::Run(std::size_t unit, const TStopCheck& stopped, bool listSprites) {
  TState& s = *state_;
  if (!s.Prepared) throw std::logic_error("TBatch::Run before Prepare");
  TInputOutcome outcome;
  if (const auto fault = s.PlanFaults.find(unit); fault != s.PlanFaults.end()) {
    outcome.Error = fault->second;
    return outcome;
  }
  // A plan refused whole is refused before anything else is asked: with
  // --update, the times of a file that is another input's would call it up
  // to date.
  if (const std::string& conflict = s.Claims->PlannedConflict(unit); !conflict.empty()) {
    outcome.Error = conflict;
    return outcome;
  }
  const TListedInput& input = inputs_.at(unit);
  const TJobPlan plan =
      s.Joined ? *s.Joined
               : PlanJob(input.Path, options_, s.Formats.empty() ? nullptr : s.Formats[unit],
                         input.Subfolder);
  // What made the outputs is written down by every run that writes them
  // (s.Recording), for a later --update to read.
  TRecipe recipe;
  if (options_.Update || s.Recording)
    recipe = RecipeOf(plan.Inputs, options_.Frames.RectsFile, s.OptionsLine, s.Cwd);
  if (options_.Update) {
    const TOutputRecords::TVerdict verdict = s.Records.Check(plan.Outputs, recipe);
    if (verdict == TOutputRecords::TVerdict::UpToDate ||
        (verdict == TOutputRecords::TVerdict::Unknown &&
         TOutputRecords::NewerThanSources(plan.Outputs, recipe))) {
      outcome.Status = TInputOutcome::TStatus::UpToDate;
      return outcome;
    }
  }
  try {
    // The folder mirrored below the output folder.
    if (!options_.DryRun && !options_.OutputDir.empty() && !input.Subfolder.empty() &&
        options_.Join.empty())
      sprconv::MakeOutputFolder(plan.Outputs.Folder);
    TJobContext context;
    context.Claims = &*s.Claims;
    context.InputIndex = unit;
    context.Budget = &s.Budget;
    context.Stopped = stopped;
    context.ListSprites = listSprites;
    outcome.Report = RunJob(plan, options_, context);
    outcome.Status = TInputOutcome::TStatus::Converted;
  } catch (const TStopped&) {
    if (s.Recording) s.Records.Failed(plan.Outputs);
    throw;
  } catch (const std::exception& e) {
    outcome.Error = MessageOf(e);
  } catch (...) {
    outcome.Error = "unknown error";
  }
  if (s.Recording) {
    if (outcome.Status == TInputOutcome::TStatus::Converted) {
      std::vector<fs::path> files;
      files.reserve(outcome.Report.Outputs.size());
      for (const TJobOutput& output : outcome.Report.Outputs) files.push_back(output.Path);
      s.Records.Made(plan.Outputs, recipe, files);
    } else {
      // Its plan was claimed: whatever failed may have left its files
      // half its own.
      s.Records.Failed(plan.Outputs);
    }
  }
  return outcome;
}

std::vector<std::string> TBatch::Finish() {
  if (!state_->Recording) return state_->Records.Ignored();
  return state_->Records.Save();
}

}  // namespace sprconv
