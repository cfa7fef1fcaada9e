#include "cli/batch.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sprite/pixel_limit.h"
#include "text/utf8_text.h"

namespace sccli {
namespace {

void Put(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

// The signal that stopped the batch; set by the handler, read everywhere.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

extern "C" void OnStopSignal(int signal) {
  gSignal.store(signal, std::memory_order_relaxed);
}

// Catches SIGINT and SIGTERM for as long as it lives, unless they were
// ignored (a batch started with nohup, or in the background of a shell
// without job control, stays deaf to them). A second signal ends the program
// at once: the handler is reset after the first.
class TSignalCatcher {
 public:
  TSignalCatcher() {
    gSignal.store(0);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction now {};
      now.sa_handler = OnStopSignal;
      sigemptyset(&now.sa_mask);
      now.sa_flags = SA_RESETHAND;
      installed_[i] = ::sigaction(kSignals[i], nullptr, &old_[i]) == 0 &&
                      old_[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &now, nullptr) == 0;
    }
  }
  ~TSignalCatcher() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
  }
  TSignalCatcher(const TSignalCatcher&) = delete;
  TSignalCatcher& operator=(const TSignalCatcher&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM};
  struct sigaction old_[std::size(kSignals)]{};
  bool installed_[std::size(kSignals)] = {};
};

bool Stopped() {
  return gSignal.load(std::memory_order_relaxed) != 0;
}

// What a task ended with; Abandoned outcomes are not reported.
struct TResult {
  TFileOutcome Outcome;
  bool Abandoned = false;
};

TResult RunOne(std::string_view tool, std::size_t index,
               const std::function<std::string(std::size_t)>& label,
               const std::function<TFileOutcome(std::size_t)>& task) {
  try {
    return {task(index), false};
  } catch (const sprconv::TStopped&) {
    return {{false, {}, {}}, true};
  } catch (const std::exception& e) {
    return {{false, {}, ErrorLine(tool, label(index), MessageOf(e))}, false};
  } catch (...) {
    return {{false, {}, ErrorLine(tool, label(index), "unknown error")}, false};
  }
}

// The single updating line on a terminal: "[ 37/400] ship.png".
class TProgressLine {
 public:
  TProgressLine(bool enabled, std::size_t total) : enabled_(enabled), total_(total) {}
  void Show(std::size_t done, const std::string& name) {
    if (!enabled_) return;
    const std::string count = std::to_string(total_);
    std::string number = std::to_string(done);
    number.insert(0, count.size() - std::min(count.size(), number.size()), ' ');
    std::fprintf(stderr, "\r\033[K[%s/%s] %s", number.c_str(), count.c_str(),
                 sprconv::EscapedText(name).c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  std::size_t total_;
  bool shown_ = false;
};

}  // namespace

std::string ErrorLine(std::string_view tool, std::string_view file, std::string_view message) {
  std::string line;
  line.append(tool).append(": ").append(sprconv::EscapedText(file)).append(": ");
  line.append(sprconv::EscapedText(message)).append("\n");
  return line;
}

std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  std::string text = e.what();
  if (dynamic_cast<const sprconv::TPixelLimitExceeded*>(&e) != nullptr)
    text += "; --max-pixels N raises the limit";
  return text;
}

int InterruptSignal() {
  return gSignal.load();
}

int ExitStatus(std::size_t done, std::size_t total) {
  if (const int signal = InterruptSignal(); signal != 0) return 128 + signal;
  return done == total ? kExitOk : kExitFailed;
}

sprconv::TStopCheck SignalStopCheck() {
  return Stopped;
}

unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string SummaryLine(std::size_t done, std::size_t total) {
  return "converted " + std::to_string(done) + " of " + std::to_string(total) + " files";
}

int RunStandardStreams(std::string_view tool, std::string_view what, bool binaryOutput, bool quiet,
                       const std::function<void()>& convert) {
  bool done = false;
  try {
    if (::isatty(STDIN_FILENO) != 0)
      throw std::runtime_error("standard input is a terminal; give the " + std::string(what) +
                               " through a pipe");
    if (binaryOutput && ::isatty(STDOUT_FILENO) != 0)
      throw std::runtime_error("standard output is a terminal; redirect it");
    convert();
    if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
    done = true;
  } catch (const std::exception& e) {
    std::fputs(ErrorLine(tool, "-", MessageOf(e)).c_str(), stderr);
  }
  if (!quiet) std::fprintf(stderr, "%s\n", SummaryLine(done ? 1 : 0, 1).c_str());
  return done ? kExitOk : kExitFailed;
}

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

std::size_t RunBatch(std::string_view tool, std::size_t count,
                     const std::function<std::string(std::size_t)>& label,
                     const std::function<TFileOutcome(std::size_t)>& task,
                     const TBatchOptions& options) {
  const TSignalCatcher signals;
  TProgressLine progress(options.Progress, count);
  std::size_t succeeded = 0;
  auto report = [&](std::size_t index, const TResult& result) {
    const TFileOutcome& outcome = result.Outcome;
    if (outcome.Ok) ++succeeded;
    if (!outcome.Err.empty()) progress.Clear();
    Put(stdout, outcome.Out);
    Put(stderr, outcome.Err);
    if (index + 1 < count && !Stopped()) progress.Show(index + 1, label(index + 1));
  };

  const unsigned jobs = static_cast<unsigned>(
      std::min<std::size_t>(options.Jobs == 0 ? DefaultJobs() : options.Jobs, count));
  if (count > 0) progress.Show(0, label(0));
  // Every thread, this one included, takes the next file as it comes free.
  // Whichever thread completes the outcome next in input order reports it and
  // any that were waiting behind it, so no thread ever sleeps on another one
  // and nothing is woken up per file. Files are taken in order, so once a
  // signal stops the batch, every file begun has its outcome when the threads
  // are done, and all of them are reported.
  std::vector<std::optional<TResult>> results(count);
  std::mutex mutex;
  std::size_t nextToReport = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    while (!Stopped()) {
      const std::size_t i = next++;
      if (i >= count) break;
      TResult result = RunOne(tool, i, label, task);
      std::lock_guard lock(mutex);
      results[i] = std::move(result);
      while (nextToReport < count && results[nextToReport].has_value()) {
        report(nextToReport, *results[nextToReport]);
        results[nextToReport].reset();
        ++nextToReport;
      }
    }
  };
  {
    // A thread that cannot be started (too many processes, too little
    // address space for its stack) leaves its share to the others.
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(jobs);
      for (unsigned w = 1; w < jobs; ++w) helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
  }
  progress.Clear();
  std::fflush(stdout);
  return succeeded;
}

}  // namespace sccli
