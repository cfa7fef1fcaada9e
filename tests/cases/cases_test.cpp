// The cases of tests/cases, each run through png2spr as a user runs it:
// NAME.flags and the image NAME.png (or NAME.gif, NAME.aseprite) in a fresh
// folder, then
// exactly the expected files beside it, byte for byte, or the expected error
// (README.md there says how a case is made and how its bytes were made).
// Where it applies, each case runs again with the image on standard input.
// Each assembler source of a case is assembled by the real 68k assembler
// and must give the binary file of its twin case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bytes.h"
#include "files.h"
#include "process.h"
#include "temp_dir.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

struct TCase {
  std::string Group{};
  std::string Name{};
  fs::path Folder{};
  std::string Image{};                // NAME.png, NAME.gif or NAME.aseprite
  std::vector<std::string> Inputs{};  // the image and the frame list, if any
  std::vector<std::string> Args{};    // the flags, then the image
  std::vector<std::string> Outputs{};
  std::optional<std::string> Err{};
};

void PrintTo(const TCase& c, std::ostream* out) {
  *out << c.Group << "/" << c.Name;
}

std::string TestName(const testing::TestParamInfo<TCase>& info) {
  std::string name = info.param.Group + "_" + info.param.Name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// A case's name: lower-case ASCII letters, digits and "-", so that NAME_ and
// NAME. begin the files of one case only.
bool GoodCaseName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool BelongsTo(const std::string& file, const std::string& name) {
  return file.size() > name.size() && file.starts_with(name) &&
         (file[name.size()] == '.' || file[name.size()] == '_');
}

std::vector<std::string> Words(const std::string& flags) {
  std::vector<std::string> words;
  std::istringstream lines(flags);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) continue;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

std::vector<fs::path> Sorted(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<TCase> AllCases() {
  std::vector<TCase> cases;
  for (const fs::path& folder : Sorted(SC_CASES_DIR)) {
    if (!fs::is_directory(folder)) continue;
    std::vector<std::string> files;
    for (const fs::path& file : Sorted(folder)) files.push_back(file.filename().string());
    for (const std::string& file : files) {
      if (!file.ends_with(".flags")) continue;
      TCase c{.Group = folder.filename().string(),
              .Name = file.substr(0, file.size() - 6),
              .Folder = folder};
      for (const std::string& other : files) {
        if (!BelongsTo(other, c.Name) || other == file) continue;
        const std::string ending = other.substr(c.Name.size());
        if (ending == ".png" || ending == ".gif" || ending == ".aseprite") {
          c.Image = other;
          c.Inputs.push_back(other);
        } else if (ending == ".json") {
          c.Inputs.push_back(other);
        } else if (ending == ".err") {
          c.Err = sctest::ReadText(folder / other);
        } else {
          c.Outputs.push_back(other);
        }
      }
      c.Args = Words(sctest::ReadText(folder / file));
      c.Args.push_back(c.Image);
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = AllCases();
  return cases;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// An expected file's bytes: in assembler source, @VERSION@ stands for the
// program's version, so that a new version changes no case.
TBytes Expected(const TCase& c, const std::string& output) {
  TBytes bytes = sctest::ReadFile(c.Folder / output);
  if (!output.ends_with("asm")) return bytes;
  const std::string text = Replaced({bytes.begin(), bytes.end()}, "@VERSION@", sprconv::kVersion);
  return {text.begin(), text.end()};
}

// What png2spr must print on standard error: the case's error, else the
// closing line of one file converted.
std::string ExpectedErr(const TCase& c) {
  return c.Err.value_or("converted 1 of 1 files\n");
}

// 0 when the case writes files; else 2 for a usage error, which ends in
// the line that points to --help, and 1 for an input that failed.
int ExpectedExit(const TCase& c) {
  if (!c.Outputs.empty()) return 0;
  return c.Err && c.Err->ends_with("Run 'png2spr --help' for more information.\n") ? 2 : 1;
}

void CopyInputs(const TCase& c, const fs::path& dir) {
  for (const std::string& input : c.Inputs) fs::copy_file(c.Folder / input, dir / input);
}

// The folder holds the inputs as they were and the files named, nothing
// else but, where files were written, the record png2spr keeps of what made
// them (its bytes hold times: only its place is checked).
void ExpectFolder(const TCase& c, const fs::path& dir, const std::vector<std::string>& written) {
  std::set<std::string> expected(c.Inputs.begin(), c.Inputs.end());
  expected.insert(written.begin(), written.end());
  if (!written.empty()) expected.insert(".sprite-converter.json");
  EXPECT_EQ(sctest::Joined(sctest::Tree(dir)), sctest::Joined({expected.begin(), expected.end()}));
  for (const std::string& input : c.Inputs) {
    if (!fs::is_regular_file(dir / input)) continue;
    EXPECT_EQ(sctest::ReadFile(dir / input), sctest::ReadFile(c.Folder / input))
        << input << " changed";
  }
}

class TCaseTest : public testing::TestWithParam<TCase> {};

TEST_P(TCaseTest, Converts) {
  const TCase& c = GetParam();
  sctest::TTempDir dir;
  CopyInputs(c, dir.Path());
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, c.Args, dir.Path());
  EXPECT_EQ(run.ExitCode, ExpectedExit(c)) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, ExpectedErr(c)) << sctest::DescribeDifference(run.Err, ExpectedErr(c));
  ExpectFolder(c, dir.Path(), c.Outputs);
  for (const std::string& output : c.Outputs) {
    if (!fs::is_regular_file(dir / output)) continue;  // reported above
    const TBytes got = sctest::ReadFile(dir / output);
    const TBytes want = Expected(c, output);
    EXPECT_EQ(got, want) << output << ": " << sctest::DescribeDifference(got, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TCaseTest, testing::ValuesIn(Cases()), TestName);

// The image through standard input, the one output to standard output: for
// a PNG that makes one file (an assembler source only with its name given,
// since none comes from a file name), or that fails for what it holds
// ("png2spr: NAME.png: ..."). Named "-" in the messages, "standard input"
// in the source.
bool ThroughStandardInput(const TCase& c) {
  if (!c.Image.ends_with(".png")) return false;
  if (c.Outputs.empty())
    return c.Err && c.Err->find("png2spr: " + c.Image + ": ") != std::string::npos;
  const bool named = std::find(c.Args.begin(), c.Args.end(), "-n") != c.Args.end() ||
                     std::find(c.Args.begin(), c.Args.end(), "--name") != c.Args.end();
  return c.Outputs.size() == 1 && (!c.Outputs[0].ends_with("asm") || named);
}

std::vector<TCase> StandardInputCases() {
  std::vector<TCase> cases;
  std::copy_if(Cases().begin(), Cases().end(), std::back_inserter(cases), ThroughStandardInput);
  return cases;
}

class TStandardInputCaseTest : public testing::TestWithParam<TCase> {};

TEST_P(TStandardInputCaseTest, ConvertsFromStandardInput) {
  const TCase& c = GetParam();
  sctest::TTempDir dir;
  CopyInputs(c, dir.Path());
  std::vector<std::string> args = c.Args;
  args.back() = "-";
  const TBytes image = sctest::ReadFile(c.Folder / c.Image);
  sctest::TProcessOptions options;
  options.Stdin.assign(image.begin(), image.end());
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, args, dir.Path(), options);
  const std::string err = Replaced(ExpectedErr(c), c.Image, "-");
  EXPECT_EQ(run.ExitCode, ExpectedExit(c)) << run.Err;
  EXPECT_EQ(run.Err, err) << sctest::DescribeDifference(run.Err, err);
  ExpectFolder(c, dir.Path(), {});
  std::string want;
  if (!c.Outputs.empty()) {
    const TBytes bytes = Expected(c, c.Outputs[0]);
    want.assign(bytes.begin(), bytes.end());
    if (c.Outputs[0].ends_with("asm"))
      want = Replaced(want, "* from " + c.Image, "* from standard input");
  }
  EXPECT_EQ(run.Out, want) << sctest::DescribeDifference(run.Out, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TStandardInputCaseTest, testing::ValuesIn(StandardInputCases()),
                         TestName);

// Assembler source of case X-asm, and the binary file of case X: the same
// sprites.
struct TTwin {
  TCase Source;
  fs::path Binary;
};

void PrintTo(const TTwin& t, std::ostream* out) {
  PrintTo(t.Source, out);
}

std::vector<TTwin> Twins() {
  std::vector<TTwin> twins;
  for (const TCase& c : Cases()) {
    if (!c.Name.ends_with("-asm") || c.Outputs.size() != 1) continue;
    const std::string twin = c.Name.substr(0, c.Name.size() - 4);
    twins.push_back({c, c.Folder / (twin + ".spr")});
  }
  return twins;
}

std::string TwinName(const testing::TestParamInfo<TTwin>& info) {
  return TestName(testing::TestParamInfo<TCase>(info.param.Source, info.index));
}

class TAssemblerCaseTest : public testing::TestWithParam<TTwin> {};

TEST_P(TAssemblerCaseTest, AssemblesToItsTwinsSprite) {
  const TTwin& t = GetParam();
  ASSERT_TRUE(fs::is_regular_file(t.Binary))
      << "an assembler case X-asm needs the case X with its binary file: " << t.Binary;
  const fs::path as = sctest::FindProgram("m68k-linux-gnu-as");
  const fs::path ld = sctest::FindProgram("m68k-linux-gnu-ld");
  ASSERT_TRUE(!as.empty() && !ld.empty())
      << "m68k-linux-gnu-as or -ld is not on PATH: install the Debian package "
         "binutils-m68k-linux-gnu (scripts/install-deps.sh --test installs it)";
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "sprite.asm", Expected(t.Source, t.Source.Outputs[0]));
  const sctest::TProcessResult assembled =
      sctest::RunProcess(as, {"-M", "-o", "sprite.o", "sprite.asm"}, dir.Path());
  ASSERT_EQ(assembled.ExitCode, 0) << assembled.Out << assembled.Err;
  const sctest::TProcessResult linked = sctest::RunProcess(
      ld, {"-Ttext=0", "-e", "0", "--oformat", "binary", "-o", "sprite.bin", "sprite.o"},
      dir.Path());
  ASSERT_EQ(linked.ExitCode, 0) << linked.Out << linked.Err;
  const TBytes got = sctest::ReadFile(dir / "sprite.bin");
  const TBytes want = sctest::ReadFile(t.Binary);
  EXPECT_EQ(got, want) << sctest::DescribeDifference(got, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, TAssemblerCaseTest, testing::ValuesIn(Twins()), TwinName);

// Every file of the folders is part of a case (a misspelt file would be
// checked by none), every case has one image and something to compare, and
// each folder says how its bytes were made.
TEST(CasesFolder, HoldsCasesOnly) {
  ASSERT_GE(Cases().size(), 20u) << "the cases are missing from " << SC_CASES_DIR;
  std::map<fs::path, std::vector<std::string>> names;
  for (const TCase& c : Cases()) {
    EXPECT_TRUE(GoodCaseName(c.Name)) << c.Group << "/" << c.Name;
    EXPECT_EQ(std::count(c.Inputs.begin(), c.Inputs.end(), c.Image), 1)
        << c.Group << "/" << c.Name << ": one NAME.png, NAME.gif or NAME.aseprite";
    EXPECT_TRUE(!c.Outputs.empty() || c.Err)
        << c.Group << "/" << c.Name << ": no expected file and no .err";
    names[c.Folder].push_back(c.Name);
  }
  for (const fs::path& folder : Sorted(SC_CASES_DIR)) {
    if (!fs::is_directory(folder)) continue;
    EXPECT_TRUE(fs::is_regular_file(folder / "README.md")) << folder;
    for (const fs::path& file : Sorted(folder)) {
      const std::string name = file.filename().string();
      const std::vector<std::string>& cases = names[folder];
      EXPECT_TRUE(name == "README.md" ||
                  std::any_of(cases.begin(), cases.end(),
                              [&](const std::string& c) { return BelongsTo(name, c); }))
          << file << " belongs to no case";
    }
  }
}

}  // namespace
