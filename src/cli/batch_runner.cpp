#include "cli/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/reports.h"
#include "io/system.h"
#include "text/utf8_text.h"

namespace sccli {
namespace {

void Put(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

bool Stopped() {
  return sprconv::TStopSignals::Caught() != 0;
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

int InterruptSignal() {
  return sprconv::TStopSignals::Caught();
}

int ExitStatus(std::size_t done, std::size_t total) {
  if (const int signal = InterruptSignal(); signal != 0) return 128 + signal;
  return done == total ? kExitOk : kExitFailed;
}

sprconv::TStopCheck SignalStopCheck() {
  return Stopped;
}

int RunInputs(std::string_view tool, std::size_t count,
              const std::function<std::string(std::size_t)>& label,
              const std::function<TFileOutcome(std::size_t)>& task, const TBatchOptions& options,
              bool quiet, std::string_view noneFound) {
  const TBatchCounts counts = RunBatch(tool, count, label, task, options);
  const std::size_t done = counts.Succeeded;
  if (!quiet)
    std::fprintf(stderr, "%s\n",
                 (options.CountUpToDate
                      ? SummaryLine(done - counts.UpToDate, counts.UpToDate, counts.Failed, count)
                      : SummaryLine(done, count))
                     .c_str());
  if (count == 0) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(tool.size()), tool.data(),
                 static_cast<int>(noneFound.size()), noneFound.data());
    return kExitFailed;
  }
  return ExitStatus(done, count);
}

bool WantsProgress(std::size_t count, bool quiet) {
  return !quiet && count > 3 && sprconv::IsTerminal(sprconv::TStandardStream::Error);
}

TBatchCounts RunBatch(std::string_view tool, std::size_t count,
                      const std::function<std::string(std::size_t)>& label,
                      const std::function<TFileOutcome(std::size_t)>& task,
                      const TBatchOptions& options) {
  const sprconv::TStopSignals signals;
  TProgressLine progress(options.Progress, count);
  TBatchCounts counts;
  auto report = [&](std::size_t index, const TResult& result) {
    const TFileOutcome& outcome = result.Outcome;
    if (outcome.Ok) ++counts.Succeeded;
    if (outcome.Ok && outcome.UpToDate) ++counts.UpToDate;
    if (!outcome.Ok && !result.Abandoned) ++counts.Failed;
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
  return counts;
}

}  // namespace sccli
