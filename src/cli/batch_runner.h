// Running one task per file on several threads, reporting in input order,
// and stopping cleanly on a signal: the batch of both command-line tools.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "io/stop.h"

namespace sccli {

// The result of one file: whether it succeeded and the texts to print for it.
// File names in the texts are to be made safe with sprconv::EscapedText
// (ErrorLine does it for its parts).
struct TFileOutcome {
  bool Ok = true;
  std::string Out;  // for standard output
  std::string Err;  // for standard error (error lines, warnings)
  // Ok without converting anything: its outputs are up to date.
  bool UpToDate = false;
};

struct TBatchOptions {
  unsigned Jobs = 1;      // threads; 0 means one per core
  bool Progress = false;  // an updating "[ 37/400] name" line on a terminal stderr
  // The closing line counts the files up to date and those that failed
  // apart (--update).
  bool CountUpToDate = false;
};

// How the files of a batch came out.
struct TBatchCounts {
  std::size_t Succeeded = 0;  // up to date ones among them
  std::size_t UpToDate = 0;
  std::size_t Failed = 0;  // not those abandoned when the batch was stopped
};

// Runs task(i) for every i below count on up to Jobs threads. Each outcome's
// texts are written in input order, whatever order the files finish in, so
// the output is the same for any number of jobs. A task that throws counts as
// failed with the exception's message (MessageOf) as "<tool>: <label>:
// <message>". Threads that cannot be started leave the work to fewer, down to
// the calling thread alone. SIGINT and SIGTERM (unless ignored when the batch
// began) stop the batch: no further file is begun, a task that throws
// sprconv::TStopped (SignalStopCheck) is abandoned and left out of the
// report, the outcomes of the files done are written, and InterruptSignal
// tells which signal it was. Returns how many files succeeded.
TBatchCounts RunBatch(std::string_view tool, std::size_t count,
                      const std::function<std::string(std::size_t)>& label,
                      const std::function<TFileOutcome(std::size_t)>& task,
                      const TBatchOptions& options);

// Runs the batch of count files (RunBatch), then prints the closing line
// unless quiet, and "tool: none found" when there is no file at all.
// Returns the exit status (ExitStatus; kExitFailed for no file).
int RunInputs(std::string_view tool, std::size_t count,
              const std::function<std::string(std::size_t)>& label,
              const std::function<TFileOutcome(std::size_t)>& task, const TBatchOptions& options,
              bool quiet, std::string_view noneFound);

// Whether a signal has stopped the batch: for the work of a task (TStopped
// thrown there abandons its file).
sprconv::TStopCheck SignalStopCheck();

// The signal that stopped the last batch, 0 if none did.
int InterruptSignal();

// The exit status of a batch: 128 + the signal when one stopped it (130 for
// SIGINT, 143 for SIGTERM), else kExitOk when all of total succeeded, else
// kExitFailed.
int ExitStatus(std::size_t done, std::size_t total);

// A progress line is worth showing: more than a few files, on a terminal.
bool WantsProgress(std::size_t count, bool quiet);

}  // namespace sccli
