// What png2spr and spr2png share: running one task per file on several
// threads, reporting in input order, exit statuses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace sccli {

inline constexpr int kExitOk = 0;      // every file done
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;   // bad command line

// The result of one file: whether it succeeded and the texts to print for it.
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
// failed with the exception's message as "<tool>: <label>: <message>".
// Returns the number of files that succeeded.
std::size_t RunBatch(std::string_view tool, std::size_t count,
                     const std::function<std::string(std::size_t)>& label,
                     const std::function<TFileOutcome(std::size_t)>& task,
                     const TBatchOptions& options);

// "tool: file: message\n"
std::string ErrorLine(std::string_view tool, std::string_view file, std::string_view message);

// Number of hardware threads, at least 1.
unsigned DefaultJobs();

// The closing line "converted N of M files" (without a newline).
std::string SummaryLine(std::size_t done, std::size_t total);

// Prints "tool: message" and a hint to --help on standard error; returns kExitUsage.
int UsageError(std::string_view tool, std::string_view message);

// Parses the command line. Returns -1 when the program should go on, else the
// exit status: 0 after --help or --version, kExitUsage after a usage error.
int ParseCommandLine(CLI::App& app, std::string_view tool, int argc, char** argv);

// Creates the output folder (and its parents) unless it is there. False, with
// "tool: dir: cannot create the output folder: reason" printed, on failure.
bool MakeOutputFolder(std::string_view tool, const std::string& dir);

// The last component of path (what follows its last "/"), placed in dir.
std::string InFolder(std::string_view dir, std::string_view path);

// For outputs[i], the output of inputs[i]: an empty text where the file is the
// first to write its output, else why it is refused (two inputs whose outputs
// are the same file, such as ball.png and ball.PNG).
std::vector<std::string> OutputConflicts(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs);

}  // namespace sccli
