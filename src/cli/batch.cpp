#include "cli/batch.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sccli {
namespace {

void Put(std::FILE* stream, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

TFileOutcome RunOne(std::string_view tool, std::size_t index,
                    const std::function<std::string(std::size_t)>& label,
                    const std::function<TFileOutcome(std::size_t)>& task) {
  try {
    return task(index);
  } catch (const std::exception& e) {
    return {false, {}, ErrorLine(tool, label(index), e.what())};
  } catch (...) {
    return {false, {}, ErrorLine(tool, label(index), "unknown error")};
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
    std::fprintf(stderr, "\r\033[K[%s/%s] %s", number.c_str(), count.c_str(), name.c_str());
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
  line.append(tool).append(": ").append(file).append(": ").append(message).append("\n");
  return line;
}

unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string SummaryLine(std::size_t done, std::size_t total) {
  return "converted " + std::to_string(done) + " of " + std::to_string(total) + " files";
}

int UsageError(std::string_view tool, std::string_view message) {
  const std::string t(tool), m(message);
  std::fprintf(stderr, "%s: %s\nRun '%s --help' for more information.\n", t.c_str(), m.c_str(),
               t.c_str());
  return kExitUsage;
}

int ParseCommandLine(CLI::App& app, std::string_view tool, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(tool, e.what());
  }
  return -1;
}

bool MakeOutputFolder(std::string_view tool, const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir)) return true;
  std::fputs(ErrorLine(tool, dir,
                       "cannot create the output folder: " +
                           (ec ? ec.message() : std::string("not a folder")))
                 .c_str(),
             stderr);
  return false;
}

std::string InFolder(std::string_view dir, std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::vector<std::string> OutputConflicts(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs) {
  std::vector<std::string> conflicts(outputs.size());
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).native();
  // Keys are absolute and free of "." and ".." components and of doubled
  // slashes. Most paths already are once made absolute; only the others go
  // through the (much slower) general normalisation. Where the working folder
  // cannot be named (it was removed), relative paths are compared among
  // themselves only.
  auto keyOf = [&](const std::string& out) {
    std::string key;
    const bool relative = out.empty() || out.front() != '/';
    if (relative && cwd.empty()) return std::filesystem::path(out).lexically_normal().native();
    if (relative) {
      key.reserve(cwd.size() + 1 + out.size());
      key.append(cwd).append("/");
    }
    key.append(out);
    const bool plain = key.find("//") == std::string::npos &&
                       key.find("/./") == std::string::npos &&
                       key.find("/../") == std::string::npos && !key.ends_with("/.") &&
                       !key.ends_with("/..") && !key.ends_with("/");
    return plain ? key : std::filesystem::path(key).lexically_normal().native();
  };
  std::unordered_map<std::string, std::size_t> firstWriter;
  firstWriter.reserve(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto [it, inserted] = firstWriter.emplace(keyOf(outputs[i]), i);
    if (!inserted)
      conflicts[i] =
          outputs[i] + " is already the output of " + inputs[it->second] + "; not converted";
  }
  return conflicts;
}

std::size_t RunBatch(std::string_view tool, std::size_t count,
                     const std::function<std::string(std::size_t)>& label,
                     const std::function<TFileOutcome(std::size_t)>& task,
                     const TBatchOptions& options) {
  TProgressLine progress(options.Progress, count);
  std::size_t succeeded = 0;
  auto report = [&](std::size_t index, const TFileOutcome& outcome) {
    if (outcome.Ok) ++succeeded;
    if (!outcome.Err.empty()) progress.Clear();
    Put(stdout, outcome.Out);
    Put(stderr, outcome.Err);
    if (index + 1 < count) progress.Show(index + 1, label(index + 1));
  };

  const unsigned jobs = static_cast<unsigned>(
      std::min<std::size_t>(options.Jobs == 0 ? DefaultJobs() : options.Jobs, count));
  if (count > 0) progress.Show(0, label(0));
  // Every thread, this one included, takes the next file as it comes free.
  // Whichever thread completes the outcome next in input order reports it and
  // any that were waiting behind it, so no thread ever sleeps on another one
  // and nothing is woken up per file.
  std::vector<std::optional<TFileOutcome>> outcomes(count);
  std::mutex mutex;
  std::size_t nextToReport = 0;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      TFileOutcome outcome = RunOne(tool, i, label, task);
      std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      while (nextToReport < count && outcomes[nextToReport].has_value()) {
        report(nextToReport, *outcomes[nextToReport]);
        outcomes[nextToReport].reset();
        ++nextToReport;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned w = 1; w < jobs; ++w) helpers.emplace_back(work);
    work();
  }
  progress.Clear();
  std::fflush(stdout);
  return succeeded;
}

}  // namespace sccli
