#include "batch_run.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "conversion/convert_file.h"
#include "conversion/sprite_warnings.h"

namespace sprconv {

TBatchRun::TBatchRun(std::vector<TBatchFile> files, const TConvertOptions& options, QObject* parent)
    : QObject(parent), files_(std::move(files)), options_(options) {
  outcomes_.resize(files_.size());
  conflicts_.resize(files_.size());
  // All files lie in one folder, so their names tell them and their outputs
  // apart. An output that is one of the selected files would replace an
  // input; of two files with one output, the first writes it.
  std::unordered_map<std::string, std::size_t> inputs;
  for (std::size_t i = 0; i < files_.size(); ++i) inputs.emplace(files_[i].Name.toStdString(), i);
  std::unordered_map<std::string, std::size_t> firstWriter;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string output = OutputPathText(files_[i].Name.toStdString(), options_);
    std::string& conflict = conflicts_[i];
    if (inputs.count(output) != 0) {
      conflict.append(output).append(" would replace the input ").append(output);
      conflict.append("; not converted");
      continue;
    }
    const auto [it, inserted] = firstWriter.emplace(output, i);
    if (!inserted) {
      conflict.append(output).append(" is already the output of ");
      conflict.append(files_[it->second].Name.toStdString()).append("; not converted");
    }
  }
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
  while (!cancelled_) {
    const std::size_t i = next_++;
    if (i >= files_.size()) break;
    outcomes_[i] = Convert(i);
    ++done_;
    emit FileFinished(i);
  }
  if (--working_ == 0) emit Finished();
}

TBatchOutcome TBatchRun::Convert(std::size_t index) const {
  TBatchOutcome outcome;
  outcome.Started = true;
  if (!conflicts_[index].empty()) {
    outcome.Messages.push_back(conflicts_[index]);
    return outcome;
  }
  try {
    const std::filesystem::path& path = files_[index].Path;
    const TConvertResult result = ConvertFile(path, options_);
    outcome.Converted = true;
    for (const std::string& warning : SpriteWarnings(result.Layout)) {
      std::string text("warning: ");
      text.append(warning);
      outcome.Messages.push_back(std::move(text));
    }
  } catch (const std::exception& e) {
    outcome.Messages.assign(1, e.what());
  } catch (...) {
    outcome.Messages.assign(1, "unknown error");
  }
  return outcome;
}

}  // namespace sprconv
