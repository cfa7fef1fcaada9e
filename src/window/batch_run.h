// One run of "Convert": the selected files converted on worker threads by
// the batch core (TBatch), with a count of the files done, a cancel that
// stops before the next file, and for every file whether it was converted
// and what went wrong or is doubtful.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/batch.h"
#include "conversion/job_options.h"

namespace sprconv {

// A file of the batch: its name as the file list shows it and its path.
struct TBatchFile {
  QString Name;
  std::filesystem::path Path;
  // The folder it lies in below a folder chosen (with --recursive), which
  // is mirrored below the output folder as png2spr -r mirrors it; empty for
  // the others.
  std::filesystem::path Subfolder{};
};

// What became of one file.
struct TBatchOutcome {
  bool Started = false;    // false: the batch was cancelled before it
  bool Converted = false;  // its outputs were written, or are up to date
  bool UpToDate = false;   // with --update: nothing had to be written
  // The failure's message, or the warnings ("warning: ..."), as png2spr
  // gives them after "png2spr: FILE: ".
  std::vector<std::string> Messages;
  // The files written. With --join every file shares whether the joined
  // file was written; the first file's outcome has the joined file and
  // what was said of it.
  std::vector<std::filesystem::path> Outputs{};
};

class TBatchRun : public QObject {
  Q_OBJECT

 public:
  // Converts each file with options as png2spr does (TBatch): within one
  // pixel budget, its outputs claimed as png2spr claims them, so that a
  // file whose output is that of an earlier file of the batch (a.png and
  // a.PNG) or one of the files is refused in png2spr's words. An output
  // folder without a path from the root lies in folder, and messages name
  // files relative to it, as the file list shows them. With options.Join,
  // every file becomes a frame of the one joined file, on one thread, and
  // Cancel stops it before it replaces anything.
  TBatchRun(std::vector<TBatchFile> files, const TJobOptions& options,
            const std::filesystem::path& folder = {}, QObject* parent = nullptr);
  // Cancels and waits for the files in hand.
  ~TBatchRun() override;

  // Makes the output folder (TBatch::MakeOutputFolder), before Start; throws
  // std::runtime_error naming it.
  void MakeOutputFolder() const { batch_.MakeOutputFolder(); }
  // Starts the worker threads; returns at once.
  void Start();
  // No file is started after this; those in hand are finished. Any thread.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  // The options the batch runs with: the output folder placed in folder.
  const TJobOptions& Options() const { return batch_.Options(); }
  std::size_t Count() const { return files_.size(); }
  // Files finished so far. Any thread.
  std::size_t Done() const { return done_; }
  const std::vector<TBatchFile>& Files() const { return files_; }
  // Complete once Finished has been emitted.
  const std::vector<TBatchOutcome>& Outcomes() const { return outcomes_; }
  // With --join, the joined file, once Finished has been emitted.
  std::filesystem::path JoinedFile() const { return batch_.Label(0); }
  // What could not be recorded for --update, once Finished has been
  // emitted.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 signals:
  // A file is finished; emitted on the worker thread that converted it.
  void FileFinished(std::size_t index);
  // Every worker has stopped; emitted on the last worker's thread.
  void Finished();

 private:
  void Work();
  // The outcome of a unit of the batch: a file, or the joined file.
  TBatchOutcome Convert(std::size_t unit);
  // Puts a unit's outcome in place: a joined file's is every file's.
  void Finish(std::size_t unit, TBatchOutcome outcome);

  std::vector<TBatchFile> files_;
  TBatch batch_;
  // Prepared by the first worker (Work), not on the window's thread: for a
  // folder of thousands of files that is a look at each file and each
  // folder, long enough to freeze the window. What failed then fails every
  // file.
  std::once_flag prepared_;
  std::string prepareFault_;
  std::vector<TBatchOutcome> outcomes_;
  std::vector<std::string> warnings_;
  QThreadPool pool_;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<int> working_{0};
};

}  // namespace sprconv
