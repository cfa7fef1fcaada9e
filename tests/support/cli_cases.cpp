/*
 * Runs table entries that describe command-line runs and turns each departure into a GoogleTest
 * failure. RunCliCase fills a temporary folder, starts the program in it, then compares the exit
 * status, both streams, the folder's tree and the files' bytes with the case. The checks are
 * EXPECT macros, which do not stop the function, so one run can report several mismatches.
 * RunCliCases repeats this for a table, with a trace naming the case around each run.
 */
#include "cli_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "files.h"
#include "temp_dir.h"

namespace sctest {
namespace {

// The text cut at its line feeds: "a\nb\n" is "a", "b" and "".
std::vector<std::string> Lines(const std::string& text) {
  // One empty line to start with keeps back() valid from the first character, and makes empty text
  // one empty line rather than none.
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// Whether actual is the expected text, its lines ending in "..." standing
// for lines that start with what comes before and go on for three more
// characters at least.
bool MatchesText(const std::string& actual, const std::string& expected) {
  const std::vector<std::string> have = Lines(actual);
  const std::vector<std::string> want = Lines(expected);
  // A final line feed counts: "a\n" is two lines and "a" is one, so they do not match.
  if (have.size() != want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string& line = want[i];
    // A line of "..." alone is too short for this branch and is compared literally. "ab..." gives
    // the start "ab", so "abcde" matches and "abcd", with only two more characters, does not.
    if (line.size() > 3 && line.ends_with("...")) {
      const std::string start = line.substr(0, line.size() - 3);
      if (!have[i].starts_with(start) || have[i].size() < start.size() + 3) return false;
    } else if (have[i] != line) {
      return false;
    }
  }
  return true;
}

// What a standard output or error must be: the whole text when given, and
// what it must and must not hold.
void ExpectStream(const char* stream, const std::string& text,
                  const std::optional<std::string>& whole, const std::vector<std::string>& has,
                  const std::vector<std::string>& lacks) {
  if (whole) {
    EXPECT_TRUE(MatchesText(text, *whole)) << stream << ":\n" << text << "\nexpected:\n" << *whole;
  }
  for (const std::string& part : has)
    EXPECT_NE(text.find(part), std::string::npos) << stream << " lacks: " << part << "\n"
                                                  << stream << ": " << text;
  for (const std::string& part : lacks)
    EXPECT_EQ(text.find(part), std::string::npos) << stream << " has: " << part << "\n"
                                                  << stream << ": " << text;
}

// What the folder must hold: the files and the folders they are in.
std::vector<std::string> ExpectedTree(const TCliCase& c) {
  std::set<std::string> paths;
  auto add = [&paths](const std::string& path) {
    // Climbs from the file to its topmost folder: "a/b/c.png" adds itself, "a/b" and "a". The loop
    // ends because a single relative name has an empty parent; a root folder is its own parent, so
    // paths must be relative. The set merges shared folders and keeps the sorted order that Tree
    // gives.
    for (std::filesystem::path p = path; !p.empty(); p = p.parent_path())
      paths.insert(p.generic_string());
  };
  for (const auto& [name, bytes] : c.Files) add(name);
  for (const TWritten& w : c.Written) add(w.Path);
  return {paths.begin(), paths.end()};
}

}  // namespace

TWritten Recorded(const std::string& folder) {
  return {folder.empty() ? ".sprite-converter.json" : folder + "/.sprite-converter.json"};
}

void RunCliCase(const std::filesystem::path& program, const TCliCase& c,
                const TProcessOptions& options) {
  TTempDir dir;
  for (const auto& [name, bytes] : c.Files) WriteFile(dir / name, bytes);
  TProcessOptions start = options;
  // The case's input replaces whatever Stdin the caller's options held.
  start.Stdin = c.Stdin;
  const TProcessResult run = RunProcess(program, c.Args, dir.Path(), start);

  EXPECT_EQ(run.ExitCode, c.Exit) << run.Err;
  EXPECT_EQ(run.Signal, 0);
  ExpectStream("stdout", run.Out, c.Out, c.OutHas, c.OutLacks);
  ExpectStream("stderr", run.Err, c.Err, c.ErrHas, c.ErrLacks);
  // Files made beforehand are expected too, so an input the program deleted shows up here as well
  // as a stray output.
  EXPECT_EQ(Joined(Tree(dir.Path())), Joined(ExpectedTree(c)));
  for (const auto& [name, bytes] : c.Files) {
    const bool written = std::any_of(c.Written.begin(), c.Written.end(),
                                     [&](const TWritten& w) { return w.Path == name; });
    // A file listed in Written is compared with its new bytes further down, and one that is gone
    // has already failed the tree comparison.
    if (!written && std::filesystem::is_regular_file(dir / name)) {
      const TBytes now = ReadFile(dir / name);
      EXPECT_EQ(now, bytes) << name << " changed: " << DescribeDifference(now, bytes);
    }
  }
  for (const TWritten& w : c.Written) {
    if ((!w.Bytes && !w.MadeBytes) || !std::filesystem::is_regular_file(dir / w.Path))
      continue;  // reported above
    const TBytes got = ReadFile(dir / w.Path);
    // Bytes wins when both are given. MadeBytes is called only once the file is known to be there,
    // so a missing output costs no building.
    const TBytes want = w.Bytes ? *w.Bytes : w.MadeBytes();
    EXPECT_EQ(got, want) << w.Path << ": " << DescribeDifference(got, want);
  }
  // Called while dir is still in scope, so the folder exists, and also after earlier expectations
  // have failed.
  if (c.Check) c.Check(dir.Path(), run);
}

void RunCliCases(const std::filesystem::path& program, const std::vector<TCliCase>& cases,
                 const TProcessOptions& options) {
  for (const TCliCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RunCliCase(program, c, options);
  }
}

std::string CliCaseTestName(const std::string& caseName) {
  std::string name;
  // A gap is only noted here and written as "_" before the next letter or digit, so trailing
  // characters leave nothing behind. Leading ones find name empty and set no gap: "--x, y" becomes
  // "x_y".
  bool gap = false;
  for (const char c : caseName) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "unnamed" : name;
}

void PrintTo(const TCliCase& c, std::ostream* out) {
  *out << '"' << c.Name << '"';
}

}  // namespace sctest
