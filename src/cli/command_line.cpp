#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include "cli/reports.h"
#include "text/numbers.h"
#include "text/utf8_text.h"
#include "version.h"

namespace sccli {

namespace {

// The value an option whose value may be left out is given when it is: CLI11
// would take the word after an empty one for it. No one types it.
constexpr std::string_view kNoValue = "\x1F";

}  // namespace

int UsageError(std::string_view tool, std::string_view message) {
  const std::string t(tool), m = sprconv::EscapedText(message);
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", t.c_str(), m.c_str(),
               t.c_str());
  return kExitUsage;
}

void PrepareCommandLine(CLI::App& app) {
  // Every option is let through as often as it is given, and unknown ones
  // too: ParseCommandLine says what is wrong in its own words.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
}

int ParseCommandLine(CLI::App& app, std::string_view tool, int argc, char** argv,
                     std::string_view inputs) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::RequiredError&) {
    return UsageError(tool, "nothing to do: " + std::string(inputs));
  } catch (const CLI::ArgumentMismatch& e) {
    // "--output-dir: 1 required TEXT missing": an option without its value.
    const std::string what = e.what();
    const std::size_t colon = what.find(':');
    if (colon != std::string::npos && what.starts_with("-"))
      return UsageError(tool, "option " + what.substr(0, colon) + " needs a value");
    return UsageError(tool, what);
  } catch (const CLI::ParseError& e) {
    return UsageError(tool, e.what());
  }
  // "--" ends the options: CLI11 passes every word after it to the inputs and
  // keeps the mark itself among the extras, where it is no error.
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    return UsageError(
        tool, (extra.starts_with("-") ? "unknown option " : "unexpected argument ") + extra);
  }
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 1 && option->get_items_expected_max() <= 1)
      return UsageError(tool, "option " + option->get_name() + " is given more than once");
  }
  return -1;
}

TTableOptions::TTableOptions(CLI::App& app, std::span<const sprconv::TOptionSpec> specs)
    : specs_(specs), values_(specs.size()) {
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const sprconv::TOptionSpec& spec = specs[i];
    std::string names;
    if (!spec.Short.empty()) names.append("-").append(spec.Short).append(",");
    names.append("--").append(spec.Name);
    const std::string help(spec.Help);
    CLI::Option* option = nullptr;
    if (spec.Value.empty()) {
      option = app.add_flag(names, help);
    } else {
      values_[i] = spec.Name == "jobs" ? std::to_string(DefaultJobs()) : std::string(spec.Default);
      option = app.add_option(names, values_[i], help)->type_name(std::string(spec.Value));
      if (!values_[i].empty()) option->capture_default_str();
    }
    option->group(std::string(spec.Group));
    options_.push_back(option);
  }
}

void TTableOptions::TakeGiven(sprconv::TOptionTexts& texts) const {
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    if (options_[i]->count() == 0) continue;
    texts[std::string(specs_[i].Name)] = specs_[i].Value.empty()  ? "true"
                                         : values_[i] == kNoValue ? ""
                                                                  : values_[i];
  }
}

namespace {

// Whether a word after an option whose value may be left out is its value:
// it starts with a digit and is no file name, which has a folder or an
// ending (a "." before a letter), so that numbered frames stay inputs
// (--animate 01.png 02.png) and a mistyped value is still named as one
// (--animate 1.5).
bool IsOptionalValue(std::string_view word) {
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) == 0) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '/' || word[i] == '\\') return false;
    if (word[i] == '.' && i + 1 < word.size() &&
        std::isdigit(static_cast<unsigned char>(word[i + 1])) == 0)
      return false;
  }
  return true;
}

// The words of the command line, an option whose value may be left out
// given its value after "=": "--animate 100" as "--animate=100", and
// "--animate" before anything that is not its value (or at the end) as
// "--animate=", so that it never takes an input for its value.
std::vector<std::string> WithOptionalValues(int argc, char** argv,
                                            std::span<const sprconv::TOptionSpec> specs) {
  std::vector<std::string> words(argv, argv + argc);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--") break;
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const sprconv::TOptionSpec& s) {
      return s.OptionalValue && words[i].size() == s.Name.size() + 2 &&
             words[i].starts_with("--") && words[i].ends_with(s.Name);
    });
    if (spec == specs.end()) continue;
    const bool valueNext = i + 1 < words.size() && IsOptionalValue(words[i + 1]);
    words[i] += "=";
    if (valueNext) {
      words[i] += words[i + 1];
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      words[i] += kNoValue;
    }
  }
  return words;
}

}  // namespace

int ReadToolCommandLine(const TToolCommandLine& tool, int argc, char** argv,
                        std::vector<std::string>& inputs, sprconv::TOptionTexts& texts) {
  std::vector<std::string> words = WithOptionalValues(argc, argv, tool.Options);
  std::vector<char*> wordPointers;
  for (std::string& word : words) wordPointers.push_back(word.data());
  argc = static_cast<int>(wordPointers.size());
  argv = wordPointers.data();
  CLI::App app{std::string(tool.Description), std::string(tool.Tool)};
  app.footer(std::string(tool.Footer));
  PrepareCommandLine(app);
  app.set_version_flag("--version", std::string(tool.Tool) + " " + sprconv::kVersion);
  app.add_option(std::string(tool.Inputs), inputs, std::string(tool.InputsHelp))->required();
  const TTableOptions options(app, tool.Options);
  const int status = ParseCommandLine(app, tool.Tool, argc, argv, tool.NoInputs);
  if (status < 0) options.TakeGiven(texts);
  return status;
}

unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::string> SettleJobs(const sprconv::TOptionTexts& texts, unsigned& jobs) {
  const auto it = texts.find("jobs");
  const std::string text = it == texts.end() ? std::to_string(DefaultJobs()) : it->second;
  const auto value = sprconv::WholeNumber(text, 1, 1024);
  if (!value) return "--jobs must be a whole number from 1 to 1024, not " + text;
  jobs = static_cast<unsigned>(*value);
  return std::nullopt;
}

}  // namespace sccli
