// Tables of command-line runs: each run starts a tool in a fresh folder
// with some files, and says what it must print, with what status it ends,
// and exactly what it leaves in the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "child_process.h"

namespace sctest {

// A file a run writes, and its bytes when they are known.
struct TWritten {
  std::string Path{};  // relative to the folder, "/" between names
  std::optional<TBytes> Bytes{};
};

struct TCliCase {
  std::string Name{};
  // Made in the folder before the run; "art/a.png" makes the folder art.
  std::map<std::string, TBytes> Files{};
  std::vector<std::string> Args{};
  std::string Stdin{};
  int Exit = 0;
  // The whole of standard output or error, when given: line by line, where
  // an expected line ending in "..." stands for a line that starts with
  // what comes before it and goes on.
  std::optional<std::string> Out{};
  std::optional<std::string> Err{};
  // Texts that standard output or error must hold, or must not hold.
  std::vector<std::string> OutHas{};
  std::vector<std::string> OutLacks{};
  std::vector<std::string> ErrHas{};
  std::vector<std::string> ErrLacks{};
  // Afterwards the folder holds exactly Files (byte for byte as they were,
  // unless written again), these files, and the folders they are in: no
  // temporary file, no partial output, nothing else.
  std::vector<TWritten> Written{};
  // Anything else to check, in the folder the program ran in.
  std::function<void(const std::filesystem::path& folder, const TProcessResult& run)> Check{};
};

// Runs every case with the program, each in a fresh folder, and reports
// what does not hold under the case's name. Each run is started with the
// options (limits, environment, an alarm), its standard input the case's.
void RunCliCases(const std::filesystem::path& program, const std::vector<TCliCase>& cases,
                 const TProcessOptions& options = {});

}  // namespace sctest
