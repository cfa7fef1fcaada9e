// The command lines of both tools: CLI11 set up so that every mistake is
// told in the tools' own words, the options of a table, and the values
// they share.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/option_texts.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace sccli {

// Prints "tool: message" and a hint to --help on standard error; returns kExitUsage.
int UsageError(std::string_view tool, std::string_view message);

// Sets the app up for ParseCommandLine; called before any option is added.
void PrepareCommandLine(CLI::App& app);

// Parses the command line. Returns -1 when the program should go on, else the
// exit status: 0 after --help or --version, kExitUsage after a usage error,
// told in the tool's own words: an unknown option, an option given more than
// once or without its value, and no input at all (inputs says what to give).
int ParseCommandLine(CLI::App& app, std::string_view tool, int argc, char** argv,
                     std::string_view inputs);

// A table's options on the command line, in its order and groups, each with
// its default shown in --help (--jobs: the number of cores); after parsing,
// TakeGiven puts the ones given into texts ("true" for a flag).
class TTableOptions {
 public:
  TTableOptions(CLI::App& app, std::span<const sprconv::TOptionSpec> specs);
  void TakeGiven(sprconv::TOptionTexts& texts) const;

 private:
  std::span<const sprconv::TOptionSpec> specs_;
  std::vector<std::string> values_;  // one per option, bound before any is added
  std::vector<CLI::Option*> options_;
};

// What a tool's command line is made of: --help's text, the inputs, and the
// table of its options.
struct TToolCommandLine {
  std::string_view Tool;         // "png2spr"
  std::string_view Description;  // --help's text before the options
  std::string_view Footer;       // and after them
  std::string_view Inputs;       // the positional inputs' name, "PNG"
  std::string_view InputsHelp;   // "PNG files or folders to convert, or - for standard input"
  std::string_view NoInputs;     // what to give when nothing is: "name PNG files ..."
  std::span<const sprconv::TOptionSpec> Options;
};

// Reads a tool's command line: its inputs, and the options given by long
// name. -1 to go on, else the exit status (--help, --version, a usage error).
int ReadToolCommandLine(const TToolCommandLine& tool, int argc, char** argv,
                        std::vector<std::string>& inputs, sprconv::TOptionTexts& texts);

// Number of hardware threads, at least 1.
unsigned DefaultJobs();

// --jobs as given (the default when not), into jobs; what is wrong, or
// nothing.
std::optional<std::string> SettleJobs(const sprconv::TOptionTexts& texts, unsigned& jobs);

}  // namespace sccli
