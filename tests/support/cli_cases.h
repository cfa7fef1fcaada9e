// Tables of command-line runs: each run starts a tool in a fresh folder
// with some files, and says what it must print, with what status it ends,
// and exactly what it leaves in the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bytes.h"
#include "process.h"

namespace sctest {

// A file a run writes, and its bytes when they are known.
struct TWritten {
  std::string Path{};  // relative to the folder, "/" between names
  std::optional<TBytes> Bytes{};
  // Or the bytes made when the case runs, where making them is costly: a
  // table is built in full by every test of it that runs.
  std::function<TBytes()> MadeBytes{};
};

// The record png2spr keeps in each folder it writes into, of what made the
// files there (for --update): its place only, since its bytes hold paths
// and times of the run. folder: "" for the folder the program ran in.
TWritten Recorded(const std::string& folder = "");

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

// Runs the case with the program in a fresh folder and reports what does
// not hold. The run is started with the options (limits, environment, an
// alarm), its standard input the case's.
void RunCliCase(const std::filesystem::path& program, const TCliCase& c,
                const TProcessOptions& options = {});

// Runs every case, each as RunCliCase does, and reports what does not hold
// under the case's name.
void RunCliCases(const std::filesystem::path& program, const std::vector<TCliCase>& cases,
                 const TProcessOptions& options = {});

// The case's name as a test's name: every run of other characters than
// ASCII letters and digits made one "_" ("a folder, sorted" is
// a_folder_sorted); two cases of one name are refused by GoogleTest as a
// duplicate.
std::string CliCaseTestName(const std::string& caseName);

// A table run as a parameterised test, each case reported on its own:
//   class TMyCase : public testing::TestWithParam<TCliCase> {};
//   TEST_P(TMyCase, Runs) { RunCliCase(PROGRAM, GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Tool, TMyCase, testing::ValuesIn(Cases()), TCliCaseTestName());
struct TCliCaseTestName {
  template <typename TParamInfo>
  std::string operator()(const TParamInfo& info) const {
    return CliCaseTestName(info.param.Name);
  }
};

// A case printed by its name (GoogleTest's PrintTo), not byte by byte.
void PrintTo(const TCliCase& c, std::ostream* out);

}  // namespace sctest
