#include "conversion/batch.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "conversion/job_plan.h"
#include "conversion/output_record.h"
#include "io/path_text.h"
#include "output/output_claims.h"
#include "text/option_texts.h"

namespace sprconv {

namespace fs = std::filesystem;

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
};

TBatch::TBatch(std::vector<TListedInput> inputs, TJobOptions options, fs::path folder)
    : inputs_(std::move(inputs)),
      options_(std::move(options)),
      folder_(std::move(folder)),
      state_(std::make_unique<TState>(options_.Convert.MaxPixels)) {
  // An output folder without a path from the root lies in the batch's
  // folder.
  if (!options_.OutputDir.empty() && !folder_.empty())
    options_.OutputDir = (folder_ / options_.OutputDir).lexically_normal();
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
    throw std::runtime_error(ShownPathText(options_.OutputDir) + ": " + e.what());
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
  if (!options_.Join.empty()) {
    if (units == 1) {
      std::vector<fs::path> paths;
      for (const TListedInput& input : inputs_) paths.push_back(input.Path);
      s.Joined = PlanJoin(std::move(paths), options_);
      outputs[0] = s.Joined->Outputs;
    }
  } else {
    const bool formatMatters = FormatShapesOutputs(options_);
    if (formatMatters) s.Formats.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
      const TListedInput& input = inputs_[i];
      try {
        const TInputFormat* format = formatMatters ? &FormatOfFile(input.Path) : nullptr;
        if (formatMatters) s.Formats[i] = format;
        outputs[i] = PlanJob(input.Path, options_, format, input.Subfolder).Outputs;
      } catch (const std::exception& e) {
        s.PlanFaults.emplace(i, MessageOf(e));
      }
    }
  }
  s.Claims.emplace(std::move(claimed), outputs, folder_);
}

std::size_t TBatch::Count() const {
  if (!options_.Join.empty()) return inputs_.empty() ? 0 : 1;
  return inputs_.size();
}

std::string TBatch::Label(std::size_t unit) const {
  if (!options_.Join.empty())
    return state_->Joined ? ShownPathText(state_->Joined->Outputs.File())
                          : ShownPathText(PathFromText(options_.Join));
  return ShownPathText(inputs_.at(unit).Path);
}

std::string TBatch::Name(std::size_t unit) const {
  if (options_.Join.empty() || inputs_.size() == 1) return ShownPathText(inputs_.at(unit).Path);
  // The inputs by their count: the lines would not hold their names.
  return ShownPathText(inputs_.front().Path) + " and " + std::to_string(inputs_.size() - 1) +
         " more";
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
