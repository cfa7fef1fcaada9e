#include "batch_run.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "conversion/job.h"
#include "io/stop.h"
#include "text/utf8_text.h"
#include "window_files.h"

namespace sprconv {

namespace {

std::vector<std::string> InputsOf(const std::vector<TBatchFile>& files) {
  std::vector<std::string> inputs;
  inputs.reserve(files.size());
  for (const TBatchFile& file : files) inputs.push_back(file.Path.native());
  return inputs;
}

}  // namespace

TJobOptions TBatchRun::OptionsOf(std::size_t index) const {
  TJobOptions options = options_;
  if (!files_[index].OutputDir.empty()) options.OutputDir = files_[index].OutputDir;
  return options;
}

TBatchRun::TBatchRun(std::vector<TBatchFile> files, const TJobOptions& options,
                     const std::filesystem::path& folder, QObject* parent)
    : QObject(parent),
      files_(std::move(files)),
      options_(options),
      inputs_(InputsOf(files_)),
      folder_(folder.native()),
      budget_(options_.Convert.MaxPixels) {
  outcomes_.resize(files_.size());
  // Names as the list shows them: escaped where they are not UTF-8.
  for (TBatchFile& file : files_) file.Name = ShownName(file.Name);
}

TBatchRun::~TBatchRun() {
  Cancel();
  pool_.waitForDone();
}

void TBatchRun::Start() {
  const int threads = static_cast<int>(std::clamp<std::size_t>(
      files_.size(), 1, static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()))));
  pool_.setMaxThreadCount(threads);
  working_ = threads;
  for (int t = 0; t < threads; ++t) pool_.start([this] { Work(); });
}

void TBatchRun::Work() {
  // The outputs are claimed on the first worker, not on the window's
  // thread: for a folder of thousands of files that is a look at each file
  // and each folder, long enough to freeze the window.
  std::call_once(claimed_, [this] {
    try {
      // A joined file is the first input's output, as png2spr plans it.
      std::vector<std::string> planned(inputs_.size());
      for (std::size_t i = 0; i < inputs_.size(); ++i)
        if (options_.Join.empty() || i == 0) planned[i] = PlannedOutput(inputs_[i], OptionsOf(i));
      claims_.emplace(inputs_, planned, folder_);
    } catch (const std::exception& e) {
      claimsFault_ = e.what();
    }
  });
  if (!options_.Join.empty()) {
    if (next_++ == 0) ConvertJoined();
    if (--working_ == 0) emit Finished();
    return;
  }
  while (!cancelled_) {
    const std::size_t i = next_++;
    if (i >= files_.size()) break;
    outcomes_[i] = Convert(i);
    ++done_;
    emit FileFinished(i);
  }
  if (--working_ == 0) emit Finished();
}

TBatchOutcome TBatchRun::Convert(std::size_t index) {
  TBatchOutcome outcome;
  outcome.Started = true;
  if (!claims_) {
    outcome.Messages.assign(1, claimsFault_);
    return outcome;
  }
  try {
    TJobContext context;
    context.Claims = &*claims_;
    context.InputIndex = index;
    context.Budget = &budget_;
    context.ListSprites = false;  // their warnings are all the list shows
    const TJobOptions options = OptionsOf(index);
    if (!files_[index].OutputDir.empty()) MakeOutputFolder(options.OutputDir);
    const TJobReport report = RunJob(inputs_[index], options, context);
    outcome.Converted = report.Complete();
    for (const TJobOutput& output : report.Outputs) {
      if (!output.Refusal.empty()) outcome.Messages.push_back(output.Refusal);
      if (output.Refusal.empty()) outcome.Outputs.push_back(output.Path);
      for (const TWrittenSprite& sprite : output.Sprites)
        for (const std::string& warning : sprite.Warnings) {
          std::string text("warning: ");
          text.append(warning);
          outcome.Messages.push_back(std::move(text));
        }
    }
    for (const std::string& warning : report.Warnings)
      outcome.Messages.push_back("warning: " + warning);
  } catch (const std::exception& e) {
    outcome.Messages.assign(1, e.what());
  } catch (...) {
    outcome.Messages.assign(1, "unknown error");
  }
  // As png2spr prints them: a name that is not UTF-8, or holds a control
  // character, escaped.
  for (std::string& message : outcome.Messages) message = EscapedText(message);
  return outcome;
}

void TBatchRun::ConvertJoined() {
  // One job over every file; its outcome is the first file's, and each
  // file shares whether the join was written.
  TBatchOutcome outcome;
  outcome.Started = true;
  if (!claims_) {
    outcome.Messages.assign(1, claimsFault_);
  } else {
    try {
      TJobContext context;
      context.Claims = &*claims_;
      context.Budget = &budget_;
      context.ListSprites = false;
      context.Stopped = [this] { return cancelled_.load(); };
      const TJobReport report = RunJoinJob(inputs_, options_, context);
      outcome.Converted = report.Complete();
      for (const TJobOutput& output : report.Outputs) {
        if (!output.Refusal.empty()) outcome.Messages.push_back(output.Refusal);
        if (output.Refusal.empty()) outcome.Outputs.push_back(output.Path);
        for (const TWrittenSprite& sprite : output.Sprites)
          for (const std::string& warning : sprite.Warnings)
            outcome.Messages.push_back("warning: " + warning);
      }
    } catch (const TStopped&) {
      outcome.Started = false;
    } catch (const std::exception& e) {
      outcome.Messages.assign(1, e.what());
    }
  }
  for (std::string& message : outcome.Messages) message = EscapedText(message);
  for (std::size_t i = 0; i < outcomes_.size(); ++i) {
    outcomes_[i].Started = outcome.Started;
    outcomes_[i].Converted = outcome.Converted;
  }
  outcomes_[0] = std::move(outcome);
  done_ = files_.size();
  emit FileFinished(0);
}

}  // namespace sprconv
