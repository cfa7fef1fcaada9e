// What png2spr and spr2png share: running one task per file on several
// threads, reporting in input order, stopping cleanly on a signal, exit
// statuses and terminal-safe texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/stop.h"

namespace CLI {
class App;
}

namespace sccli {

inline constexpr int kExitOk = 0;      // every file done
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;   // bad command line

// The result of one file: whether it succeeded and the texts to print for it.
// File names in the texts are to be made safe with sprconv::EscapedText (ErrorLine
// does it for its parts).
struct TFileOutcome {
  bool Ok = true;
  std::string Out;  // for standard output
  std::string Err;  // for standard error (error lines, warnings)
};

struct TBatchOptions {
  unsigned Jobs = 1;      // threads; 0 means one per core
  bool Progress = false;  // an updating "[ 37/400] name" line on a terminal stderr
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
// tells which signal it was. Returns the number of files that
// succeeded.
std::size_t RunBatch(std::string_view tool, std::size_t count,
                     const std::function<std::string(std::size_t)>& label,
                     const std::function<TFileOutcome(std::size_t)>& task,
                     const TBatchOptions& options);

// The signal that stopped the last batch, 0 if none did.
int InterruptSignal();

// The exit status of a batch: 128 + the signal when one stopped it (130 for
// SIGINT, 143 for SIGTERM), else kExitOk when all of total succeeded, else
// kExitFailed.
int ExitStatus(std::size_t done, std::size_t total);

// Whether a signal has stopped the batch: for the work of a task (TStopped
// thrown there abandons its file).
sprconv::TStopCheck SignalStopCheck();

// "tool: file: message\n", file and message made safe for a terminal.
std::string ErrorLine(std::string_view tool, std::string_view file, std::string_view message);

// The text of an exception for a user: its message, with a hint to
// --max-pixels for an image above the pixel limit, and "out of memory" for
// a failed allocation.
std::string MessageOf(const std::exception& e);

// Number of hardware threads, at least 1.
unsigned DefaultJobs();

// The closing line "converted N of M files" (without a newline).
std::string SummaryLine(std::size_t done, std::size_t total);

// A run on "-": standard input to standard output, told as a batch of one
// file named "-". Refuses a terminal as standard input (the input should come
// through a pipe: what names it) and, with binaryOutput, as standard output;
// then runs convert, which writes the output. Any exception becomes the
// error line of "-". Unless quiet, the closing line follows. Returns the
// exit status.
int RunStandardStreams(std::string_view tool, std::string_view what, bool binaryOutput, bool quiet,
                       const std::function<void()>& convert);

// Prints "tool: message" and a hint to --help on standard error; returns kExitUsage.
int UsageError(std::string_view tool, std::string_view message);

// Sets the app up for ParseCommandLine; called before any option is added.
void PrepareCommandLine(CLI::App& app);

// Parses the command line. Returns -1 when the program should go on, else the
// exit status: 0 after --help or --version, kExitUsage after a usage error,
// told in the tool's own words: an unknown option, an option given more than
// once or without its value, and no input at all (inputs says what to give).
// After "--" every word is an input, also one that begins with "-".
int ParseCommandLine(CLI::App& app, std::string_view tool, int argc, char** argv,
                     std::string_view inputs);

}  // namespace sccli
