// Runs several commands by turns and reports, for each, its fastest and
// median wall time and its peak memory:
//   sc_bench_time REPS -- LABEL CMD ARGS... [--- LABEL CMD ARGS...]...
// Each command runs once unmeasured first (to fill the file cache), then REPS
// times, the commands taking turns so that they share whatever else the
// machine is doing. Before each run the files written so far are flushed to
// disk, so that no run pays for the writing of the one before. Output, one line per command:
//   LABEL MIN_WALL MEDIAN_WALL MIN_CPU MEDIAN_CPU MAX_RSS_MB
// (seconds; CPU = user + system time of the command and its threads, the
// steadier figure on a machine shared with other work).
// The commands' own output goes to /dev/null. In an argument, {run} stands for
// the number of the run (0 for the unmeasured one), so that each run can
// write into a folder of its own. Exit status 1 when a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TCommand {
  std::string Label;
  std::vector<std::string> Args;
  std::vector<double> Seconds;
  std::vector<double> CpuSeconds;
  long MaxRssKb = 0;
};

// Runs the command, waits for it, returns false when it did not exit with 0.
bool RunOnce(TCommand& command, int run) {
  const bool measured = run > 0;
  std::vector<std::string> args = command.Args;
  for (std::string& a : args) {
    const std::size_t at = a.find("{run}");
    if (at == std::string::npos) continue;
    std::string replaced(a, 0, at);
    replaced += std::to_string(run);
    replaced.append(a, at + 5);
    a = std::move(replaced);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Files written by the run before go to disk now, not during this run.
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (measured) {
    command.Seconds.push_back(seconds);
    auto toSeconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    command.CpuSeconds.push_back(toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime));
    command.MaxRssKb = std::max(command.MaxRssKb, usage.ru_maxrss);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: %s REPS -- LABEL CMD ARGS... [--- LABEL CMD ARGS...]...\n",
                 argv[0]);
    return 2;
  }
  const int reps = std::max(1, std::atoi(argv[1]));
  std::vector<TCommand> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "---") == 0 || commands.empty()) {
      if (std::strcmp(argv[i], "---") == 0) ++i;
      if (i + 1 >= argc) break;
      commands.push_back({argv[i], {}, {}, {}, 0});
      continue;
    }
    commands.back().Args.emplace_back(argv[i]);
  }

  for (TCommand& c : commands)
    if (!RunOnce(c, 0)) {
      std::fprintf(stderr, "%s: %s failed\n", argv[0], c.Label.c_str());
      return 1;
    }
  for (int r = 0; r < reps; ++r)
    for (TCommand& c : commands)
      if (!RunOnce(c, r + 1)) {
        std::fprintf(stderr, "%s: %s failed\n", argv[0], c.Label.c_str());
        return 1;
      }
  for (TCommand& c : commands) {
    std::sort(c.Seconds.begin(), c.Seconds.end());
    std::sort(c.CpuSeconds.begin(), c.CpuSeconds.end());
    std::printf("%s %.4f %.4f %.4f %.4f %.1f\n", c.Label.c_str(), c.Seconds.front(),
                c.Seconds[c.Seconds.size() / 2], c.CpuSeconds.front(),
                c.CpuSeconds[c.CpuSeconds.size() / 2], static_cast<double>(c.MaxRssKb) / 1024.0);
  }
  return 0;
}
