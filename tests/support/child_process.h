// Runs a program in its own process, as a user, a shell or a build script
// starts it: arguments, working folder, standard input, environment, and
// the limits the robustness tests put on it (file size, resources, the user
// nobody, an alarm). Standard output and error go into files, so a program
// may print any amount without blocking.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace sctest {

struct TProcessResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  int Signal = 0;     // the signal that ended it, if one did
  std::string Out;
  std::string Err;
};

// How a program is started besides its arguments and folder.
struct TProcessOptions {
  // Standard input: these bytes, or the file StdinFile (a device, a FIFO)
  // when one is named.
  std::string Stdin{};
  std::filesystem::path StdinFile{};
  // NAME=value, added to this process's variables (replacing one of the
  // same name).
  std::vector<std::string> Environment{};
  // > 0: limits the size of every file the program writes (RLIMIT_FSIZE,
  // with SIGXFSZ ignored, so writes past it fail with EFBIG).
  std::uint64_t FileSizeLimit = 0;
  // Resource limits (RLIMIT_AS, RLIMIT_NPROC, RLIMIT_CPU ...), soft and hard
  // alike, set after the user is changed and before the program starts.
  std::vector<std::pair<int, std::uint64_t>> Limits{};
  // When this process is root: the program runs as the user and group
  // nobody, who must be able to reach its files (HandOverToNobody). It runs
  // from a copy in a folder of nobody's own, so that its own folder may be
  // one only root may enter.
  bool AsNobody = false;
  // > 0: SIGALRM ends the program after so many seconds, so that a program
  // that waits for ever fails its test instead of hanging it.
  unsigned AlarmSeconds = 0;
};

// A program started in its own process with SIGINT, SIGTERM and SIGPIPE at
// their defaults. On Windows there are no limits, users or alarms: a test
// that asks for them is built for POSIX systems only; Kill ends the program
// as a closed console would (exit status 128 + the signal). The constructor throws when the program cannot be started
// as asked. Wait collects it; the destructor waits too if nobody did.
class TProcess {
 public:
  TProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
           const std::filesystem::path& workDir, const TProcessOptions& options = {});
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  TProcessResult Wait();
  // Sends the signal to the program (if it has not been waited for).
  void Kill(int signal);
  // Whether it has ended, without waiting (it is then collected by Wait).
  bool Ended();

 private:
  TTempDir io_;
  std::optional<TTempDir> programCopy_;  // the copy nobody runs
#ifdef _WIN32
  void* process_ = nullptr;  // the process's HANDLE
  unsigned long exitCode_ = 0;
#else
  pid_t pid_ = -1;
  int status_ = 0;
#endif
  bool ended_ = false;
};

// Starts the program and waits for it.
TProcessResult RunProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir,
                          const TProcessOptions& options = {});

// Where a program of that name is found on PATH, as a shell finds it; empty
// when it is not there.
std::filesystem::path FindProgram(const std::string& name);

}  // namespace sctest
