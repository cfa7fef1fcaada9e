// What the robustness tests share: starting the command-line tools with a
// file size limit or two at a time, and looking at what a folder holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace sctest {

struct TRunResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// A program started in its own process, standard output and error going
// into files. Wait collects it; the destructor waits too if nobody did.
class TChild {
 public:
  // fileSizeLimit > 0 limits the size of every file the program writes
  // (RLIMIT_FSIZE, with SIGXFSZ ignored, so writes past it fail with EFBIG).
  TChild(const std::filesystem::path& program, const std::vector<std::string>& args,
         const std::filesystem::path& workDir, std::uint64_t fileSizeLimit = 0);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  TRunResult Wait();

 private:
  TTempDir io_;
  pid_t pid_ = -1;
};

TRunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, std::uint64_t fileSizeLimit = 0);

// The names in folder, sorted.
std::vector<std::string> Listing(const std::filesystem::path& folder);
// Names joined with blanks, for failure messages.
std::string Joined(const std::vector<std::string>& names);

}  // namespace sctest
