// The options of a job from their texts, each by its row of the table, and
// back into the line an assembler source's comment carries.
#include "conversion/job_options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

sprconv::TJobOptions Settled(const sprconv::TOptionTexts& texts) {
  sprconv::TJobOptions job;
  const auto fault = sprconv::SettleJobOptions(texts, job, /*framesOfTheirOwn=*/true);
  EXPECT_FALSE(fault.has_value()) << *fault;
  return job;
}

// The line names what shapes the output, in the table's order, the values
// as the command line takes them (a colour in hexadecimal, durations in
// milliseconds as the polls give them), defaults left out but for the mode
// and the mask; read again, it gives the same options.
TEST(JobOptionsTest, TheOptionsLineReadsBackAsTheSameOptions) {
  const std::vector<std::pair<sprconv::TOptionTexts, std::string>> cases = {
      {{}, "--mode 32 --mask alpha"},
      {{{"mode", "16"},
        {"mask", "bitmask"},
        {"origin-x", "-1"},
        {"origin-y", "$10"},
        {"no-rle", "true"},
        {"alpha-threshold", "128"},
        {"transparent", "#00ff7f"},
        {"dither", "true"},
        {"format", "asm"},
        {"name", "hero"},
        {"underscore", "true"},
        {"xdef", "true"},
        {"no-share", "true"}},
       "--mode 16 --mask bitmask --origin-x -1 --origin-y 16 --no-rle --alpha-threshold 128 "
       "--transparent 00FF7F --dither --format asm --name hero --underscore --xdef --no-share"},
      {{{"frames", "16x8"},
        {"margin", "1"},
        {"spacing", "2"},
        {"keep-empty", "true"},
        {"chain", "true"},
        {"animate", "100,110,15"},
        {"ql", "8,4"}},
       "--mode 32 --mask alpha --frames 16x8 --margin 1 --spacing 2 --keep-empty --chain "
       "--animate 100,120,20 --ql 4,8"},
      {{{"frames", "32x32"},
        {"columns", "true"},
        {"frame-range", "8-15"},
        {"natural-order", "true"}},
       "--mode 32 --mask alpha --frames 32x32 --columns --frame-range 8-15"},
      {{{"frames-from", "walk.json"}, {"animate", ""}, {"transparent", "auto"}},
       "--mode 32 --mask alpha --transparent auto --frames-from walk.json --animate"},
      {{{"join", "walk"},
        {"shadow", "true"},
        {"max-frames", "9"},
        {"output-dir", "out"},
        {"update", "true"},
        {"dry-run", "true"},
        {"max-pixels", "100"}},
       "--mode 32 --mask alpha --shadow --join walk"},
  };
  for (const auto& [texts, line] : cases) {
    SCOPED_TRACE(line);
    const sprconv::TJobOptions job = Settled(texts);
    EXPECT_EQ(sprconv::OptionsLine(job), line);
    // The line as texts again.
    sprconv::TOptionTexts again;
    std::string name;
    for (std::size_t at = 0; at <= line.size();) {
      std::size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(at, end - at);
      if (word.starts_with("--")) {
        name = word.substr(2);
        const sprconv::TOptionSpec* spec = sprconv::FindOption(name);
        ASSERT_NE(spec, nullptr) << name;
        again[name] = spec->Value.empty() ? "true" : "";
      } else {
        again[name] = word;
      }
      at = end + 1;
    }
    EXPECT_EQ(sprconv::OptionsLine(Settled(again)), line);
  }
}

// What only the options together can say is wrong, after each has been
// read on its own.
TEST(JobOptionsTest, ChecksBetweenOptions) {
  const std::vector<std::pair<sprconv::TOptionTexts, std::string>> cases = {
      {{{"shadow", "true"}, {"mask", "solid"}}, "--shadow needs the alpha mask (--mask alpha)"},
      {{{"frames", "2x2"}, {"frames-from", "a.json"}},
       "--frames and --frames-from exclude each other"},
      {{{"keep-empty", "true"}}, "--keep-empty goes with --frames"},
      {{{"spacing", "0"}}, "--spacing goes with --frames"},
      {{{"animate", "100"}}, "--animate needs --frames: the frames it shows"},
      {{{"format", "asm"}, {"name", "a b"}},
       "sprite name \"a b\" is not a valid assembler label: a blank at character 2 (a label "
       "takes ASCII letters, digits and \"_\")"},
      {{{"join", "a/b"}},
       "--join takes the name of the joined file, without a folder (--output-dir gives that), not "
       "a/b"},
      {{{"mode", "12"}, {"mask", "none"}}, "--mode must be 16, 32 or 64, not 12"},
  };
  for (const auto& [texts, fault] : cases) {
    sprconv::TJobOptions job;
    EXPECT_EQ(sprconv::SettleJobOptions(texts, job), fault);
  }
}

}  // namespace
