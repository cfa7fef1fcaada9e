// Runs a program the way a user or a build script does, for end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sctest {

struct TProcessResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// Runs program with args in folder workDir, feeding stdinBytes on standard
// input, and waits for it.
TProcessResult RunProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, const std::string& stdinBytes = "");

}  // namespace sctest
