// What png2spr and spr2png share: running one task per file on several
// threads, reporting in input order, stopping cleanly on a signal, keeping
// outputs off inputs, exit statuses and terminal-safe texts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/stream.h"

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
// began) stop the batch: no further file is begun, a file being written is
// abandoned (TStopOnSignal), the outcomes of the files done are written, and
// InterruptSignal tells which signal it was. Returns the number of files that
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

// Thrown where work is abandoned because a signal stopped the batch; the file
// it belonged to is left out of the report.
class TInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Throws TInterrupted when a signal has stopped the batch.
void ThrowIfInterrupted();

// Passes every write on to another stream, but first throws TInterrupted when
// a signal has stopped the batch: a large output is abandoned, its temporary
// file removed, without waiting for its last byte.
class TStopOnSignal final : public sprconv::TStream {
 public:
  explicit TStopOnSignal(sprconv::TStream& out) : out_(out) {}
  using TStream::Write;
  void Write(const void* data, std::size_t size) override;

 private:
  sprconv::TStream& out_;
};

// Memory for images across the threads of a batch: at most Capacity pixels
// (the pixel limit: one image at the limit) are held at once. A file takes
// its image's share once its header is read and gives it back when it is
// done. Files are let in in the order they ask, so a large image waits for
// room and the files after it wait behind it; one larger than the capacity
// is let in alone.
class TPixelBudget {
 public:
  explicit TPixelBudget(std::uint64_t capacity) : capacity_(capacity) {}

  class THold {
   public:
    THold() = default;
    THold(THold&& other) noexcept;
    THold& operator=(THold&& other) noexcept;
    ~THold();

   private:
    friend class TPixelBudget;
    THold(TPixelBudget* budget, std::uint64_t pixels) : budget_(budget), pixels_(pixels) {}
    TPixelBudget* budget_ = nullptr;
    std::uint64_t pixels_ = 0;
  };

  // Waits until the pixels fit; throws TInterrupted when a signal stops the
  // batch meanwhile.
  THold Acquire(std::uint64_t pixels);
  std::uint64_t InUse() const;

 private:
  void Release(std::uint64_t pixels);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t capacity_;
  std::uint64_t inUse_ = 0;
  std::uint64_t nextTicket_ = 0;  // handed to the next caller of Acquire
  std::uint64_t serving_ = 0;     // the ticket whose turn it is
};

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

// text as a whole number from low to high, or nothing.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high);

// Creates the output folder (and its parents) unless it is there. False, with
// "tool: dir: cannot create the output folder: reason" printed, on failure.
bool MakeOutputFolder(std::string_view tool, const std::string& dir);

// The last component of path (what follows its last "/"), placed in dir.
std::string InFolder(std::string_view dir, std::string_view path);

// For outputs[i], the output of inputs[i]: an empty text where the file may
// be written, else why it is refused: the output is one of the run's inputs
// (the same file by device and inode, however it is spelt: a link, another
// path, a hard link), which would be lost; or two inputs would write the same
// output (ball.png and ball.PNG), of which the first is written. Only an
// input that is a regular file claims its output: one that is not there (or
// no regular file) fails on its own when it is opened, and is no reason to
// refuse another.
std::vector<std::string> OutputConflicts(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs);

// The further outputs of a run that were not known when it began (the files
// of a sheet's frames): each is refused, with the reason, when it is one of
// the run's inputs (as OutputConflicts compares them) or when another input
// of the run writes it too, the outputs given at the start (of inputs that
// claim them, as OutputConflicts says) included.
// Thread-safe.
class TOutputClaims {
 public:
  TOutputClaims(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
  ~TOutputClaims();
  TOutputClaims(const TOutputClaims&) = delete;
  TOutputClaims& operator=(const TOutputClaims&) = delete;

  // "" when output may be written for input, else why not.
  std::string Claim(const std::string& output, const std::string& input);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace sccli
