// What the robustness tests share: starting the command-line tools with a
// file size limit or two at a time, and looking at what a folder holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace sctest {

struct TRunResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  int Signal = 0;     // the signal that ended it, if one did
  std::string Out;
  std::string Err;
};

// How a child program is started besides its arguments.
struct TChildSetup {
  // > 0: limits the size of every file the program writes (RLIMIT_FSIZE,
  // with SIGXFSZ ignored, so writes past it fail with EFBIG).
  std::uint64_t FileSizeLimit = 0;
  // Resource limits (RLIMIT_AS, RLIMIT_NPROC, RLIMIT_CPU ...), soft and hard
  // alike, set after the user is changed and before the program starts.
  std::vector<std::pair<int, std::uint64_t>> Limits;
  // When this process is root: the program runs as the user and group
  // nobody (65534), who must be able to reach its files (HandOverToNobody).
  bool AsNobody = false;
  std::string StdinPath = "/dev/null";
  // NAME=value, added to this process's variables (replacing one of the
  // same name).
  std::vector<std::string> Environment;
  // > 0: SIGALRM ends the program after so many seconds, so that a program
  // that waits for ever fails its test instead of hanging it.
  unsigned AlarmSeconds = 0;
};

// A program started in its own process, standard output and error going
// into files, SIGINT and SIGTERM at their defaults. Wait collects it; the
// destructor waits too if nobody did.
class TChild {
 public:
  TChild(const std::filesystem::path& program, const std::vector<std::string>& args,
         const std::filesystem::path& workDir, std::uint64_t fileSizeLimit = 0);
  TChild(const std::filesystem::path& program, const std::vector<std::string>& args,
         const std::filesystem::path& workDir, const TChildSetup& setup);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  TRunResult Wait();
  // Sends the signal to the program (if it has not been waited for).
  void Kill(int signal);
  // Whether it has ended, without waiting (it is then collected by Wait).
  bool Ended();

 private:
  TTempDir io_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// Hands the folder and everything in it to nobody (65534) when this process
// is root, for programs run with AsNobody; does nothing otherwise.
void HandOverToNobody(const std::filesystem::path& folder);

TRunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, std::uint64_t fileSizeLimit = 0);
TRunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, const TChildSetup& setup);

// The names in folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);
// Names joined with blanks, for failure messages.
std::string Joined(const std::vector<std::string>& names);

}  // namespace sctest
