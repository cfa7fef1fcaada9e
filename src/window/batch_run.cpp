#include "batch_run.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "io/stop.h"
#include "text/utf8_text.h"
#include "window_files.h"

namespace sprconv {

namespace {

std::vector<TListedInput> InputsOf(const std::vector<TBatchFile>& files) {
  std::vector<TListedInput> inputs;
  inputs.reserve(files.size());
  for (const TBatchFile& file : files) inputs.push_back({file.Path, file.Subfolder, false});
  return inputs;
}

}  // namespace

TBatchRun::TBatchRun(std::vector<TBatchFile> files, const TJobOptions& options,
                     const std::filesystem::path& folder, QObject* parent)
    : QObject(parent), files_(std::move(files)), batch_(InputsOf(files_), options, folder) {
  outcomes_.resize(files_.size());
  // Names as the list shows them: escaped where they are not UTF-8.
  for (TBatchFile& file : files_) file.Name = ShownName(file.Name);
}

TBatchRun::~TBatchRun() {
  Cancel();
  pool_.waitForDone();
}

void TBatchRun::Start() {
  // A joined file is one unit of work, on one thread.
  const int threads = static_cast<int>(std::clamp<std::size_t>(
      batch_.Count(), 1, static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()))));
  pool_.setMaxThreadCount(threads);
  working_ = threads;
  for (int t = 0; t < threads; ++t) pool_.start([this] { Work(); });
}

void TBatchRun::Work() {
  std::call_once(prepared_, [this] {
    try {
      batch_.Prepare();
    } catch (const std::exception& e) {
      prepareFault_ = e.what();
    }
  });
  while (!cancelled_) {
    const std::size_t unit = next_++;
    if (unit >= batch_.Count()) break;
    Finish(unit, Convert(unit));
  }
  if (--working_ == 0) {
    // The last one out writes down what the outputs were made from.
    if (prepareFault_.empty()) warnings_ = batch_.Finish();
    emit Finished();
  }
}

TBatchOutcome TBatchRun::Convert(std::size_t unit) {
  TBatchOutcome outcome;
  outcome.Started = true;
  if (!prepareFault_.empty()) {
    outcome.Messages.assign(1, EscapedText(prepareFault_));
    return outcome;
  }
  // A file in hand is finished after Cancel; a joined file, all of the
  // batch in one, is abandoned before it replaces anything.
  TStopCheck stopped;
  if (!batch_.Options().Join.empty()) stopped = [this] { return cancelled_.load(); };
  TInputOutcome done;
  try {
    // Only the sprites with warnings are listed: those are all the list
    // shows.
    done = batch_.Run(unit, stopped);
  } catch (const TStopped&) {
    outcome.Started = false;
    return outcome;
  }
  outcome.Converted = done.Status != TInputOutcome::TStatus::Failed;
  outcome.UpToDate = done.Status == TInputOutcome::TStatus::UpToDate;
  for (const TJobOutput& output : done.Report.Outputs) outcome.Outputs.push_back(output.Path);
  // As png2spr prints them: a name that is not UTF-8, or holds a control
  // character, escaped.
  for (const std::string& message : done.Messages())
    outcome.Messages.push_back(EscapedText(message));
  return outcome;
}

void TBatchRun::Finish(std::size_t unit, TBatchOutcome outcome) {
  if (batch_.Options().Join.empty()) {
    outcomes_[unit] = std::move(outcome);
    ++done_;
    emit FileFinished(unit);
    return;
  }
  // Every file shares whether the join was written; what was written and
  // said is the first file's, not said again for each.
  for (TBatchOutcome& each : outcomes_) {
    each.Started = outcome.Started;
    each.Converted = outcome.Converted;
    each.UpToDate = outcome.UpToDate;
  }
  if (!outcomes_.empty()) outcomes_[0] = std::move(outcome);
  done_ = files_.size();
  emit FileFinished(0);
}

}  // namespace sprconv
