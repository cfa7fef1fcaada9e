// One run of "Convert": the selected files converted on worker threads, with
// a count of the files done, a cancel that stops before the next file, and
// for every file whether it was converted and what went wrong or is doubtful.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "conversion/job_options.h"
#include "io/pixel_budget.h"
#include "output/output_claims.h"

namespace sprconv {

// A file of the batch: its name as the file list shows it and its path.
struct TBatchFile {
  QString Name;
  std::filesystem::path Path;
  // Where its outputs go when not where the options say (a folder of a
  // recursive batch mirrored below the output folder); empty: the options'.
  std::string OutputDir{};
};

// What became of one file.
struct TBatchOutcome {
  bool Started = false;    // false: the batch was cancelled before it
  bool Converted = false;  // its output was written
  // The failure's message, or the warnings ("warning: ..."), as png2spr
  // gives them after "png2spr: FILE: ".
  std::vector<std::string> Messages;
  // The files written (with --join, the first file's outcome has the joined
  // file; each file's says whether the join was written).
  std::vector<std::string> Outputs{};
};

class TBatchRun : public QObject {
  Q_OBJECT

 public:
  // Converts each file with options, as png2spr does: within one pixel
  // budget, its outputs claimed as png2spr claims them, so that a file whose
  // output is that of an earlier file of the batch (a.png and a.PNG) or one
  // of the files is refused in png2spr's words. With options.Join, every
  // file becomes a frame of the one joined file, on one thread.
  // Messages name files relative to folder, as the file list shows them.
  TBatchRun(std::vector<TBatchFile> files, const TJobOptions& options,
            const std::filesystem::path& folder = {}, QObject* parent = nullptr);
  // Cancels and waits for the files in hand.
  ~TBatchRun() override;

  // Starts the worker threads; returns at once.
  void Start();
  // No file is started after this; those in hand are finished. Any thread.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  std::size_t Count() const { return files_.size(); }
  // Files finished so far. Any thread.
  std::size_t Done() const { return done_; }
  const std::vector<TBatchFile>& Files() const { return files_; }
  // Complete once Finished has been emitted.
  const std::vector<TBatchOutcome>& Outcomes() const { return outcomes_; }

 signals:
  // A file is finished; emitted on the worker thread that converted it.
  void FileFinished(std::size_t index);
  // Every worker has stopped; emitted on the last worker's thread.
  void Finished();

 private:
  void Work();
  TBatchOutcome Convert(std::size_t index);
  void ConvertJoined();
  // The options of a file: its own output folder, if it has one.
  TJobOptions OptionsOf(std::size_t index) const;

  std::vector<TBatchFile> files_;
  TJobOptions options_;
  std::vector<std::string> inputs_;  // the files' paths
  std::string folder_;               // messages name files relative to it
  // Made by the first worker (Work); empty if that failed, for claimsFault_.
  std::optional<TOutputClaims> claims_;
  std::once_flag claimed_;
  std::string claimsFault_;
  // Images wait for each other rather than let the threads hold more than
  // one image at the pixel limit at once, as in png2spr.
  TPixelBudget budget_;
  std::vector<TBatchOutcome> outcomes_;
  QThreadPool pool_;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<int> working_{0};
};

}  // namespace sprconv
