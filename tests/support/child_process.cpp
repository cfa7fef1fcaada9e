#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "unprivileged.h"

extern char** environ;

namespace sctest {
namespace {

// The steps of starting a program that can fail in the child, as the child
// reports them to the parent.
enum TStep : int { kInput, kOutput, kError, kFolder, kFileSize, kUser, kLimit, kExecute };
const char* const kStepTexts[] = {"cannot open standard input",   "cannot create standard output",
                                  "cannot create standard error", "cannot enter the working folder",
                                  "cannot limit the file size",   "cannot become nobody",
                                  "cannot set a resource limit",  "cannot execute it"};

struct TFailure {
  int Step = 0;
  int Error = 0;
};

// In the child, after fork: only async-signal-safe calls from here on.
[[noreturn]] void Fail(int report, TStep step) {
  const TFailure failure{step, errno};
  while (::write(report, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TProcess::TProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workDir, const TProcessOptions& options) {
  if (!options.Stdin.empty() && !options.StdinFile.empty())
    throw std::invalid_argument("standard input from bytes and from a file at once");
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls are allowed.
  std::string input = options.StdinFile.string();
  if (input.empty()) {
    input = (io_ / "stdin").string();
    std::ofstream in(input, std::ios::binary);
    in << options.Stdin;
    if (!in) throw std::runtime_error("cannot write the standard input");
  }
  const std::string out = (io_ / "stdout").string();
  const std::string err = (io_ / "stderr").string();
  const std::string dir = workDir.string();
  const std::string programText = program.string();
  const bool becomeNobody = options.AsNobody && ::geteuid() == 0;
  // The program's own folder may be one that only root may enter (a clone
  // under /root or in a mktemp -d folder): nobody runs a copy of it from a
  // folder of its own.
  std::string executable = programText;
  if (becomeNobody) {
    programCopy_.emplace();
    const std::filesystem::path copy = *programCopy_ / program.filename();
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(
        copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    HandOverToNobody(programCopy_->Path());
    executable = copy.string();
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programText.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The options' variables replace inherited ones of the same name.
  std::vector<std::string> environment = options.Environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(
        options.Environment.begin(), options.Environment.end(), [&](const std::string& own) {
          return own.size() > name.size() && own[name.size()] == '=' && own.starts_with(name);
        });
    if (!replaced) environment.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child reports a failure to start through this pipe; a successful
  // exec closes it empty.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(report[0]);
    ::close(report[1]);
    throw std::runtime_error("cannot fork");
  }
  if (pid_ == 0) {
    ::close(report[0]);
    const int in = ::open(input.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) Fail(report[1], kInput);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || ::dup2(o, 1) < 0) Fail(report[1], kOutput);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (e < 0 || ::dup2(e, 2) < 0) Fail(report[1], kError);
    for (const int fd : {in, o, e})
      if (fd > 2) ::close(fd);
    if (::chdir(dir.c_str()) != 0) Fail(report[1], kFolder);
    // The signals the tests send, as a shell would leave them.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.FileSizeLimit > 0) {
      // An ignored signal stays ignored across exec.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.FileSizeLimit),
                         static_cast<rlim_t>(options.FileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Fail(report[1], kFileSize);
    }
    // The user first: a process limit in force when the user changes would
    // make the program fail to start instead of to run short of threads.
    if (becomeNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      Fail(report[1], kUser);
    for (const auto& [resource, value] : options.Limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (::setrlimit(resource, &limit) != 0) Fail(report[1], kLimit);
    }
    if (options.AlarmSeconds > 0) ::alarm(options.AlarmSeconds);  // kept across exec
    ::execve(executable.c_str(), argv.data(), envp.data());
    Fail(report[1], kExecute);
  }
  ::close(report[1]);
  TFailure failure;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    std::string message = "cannot start ";
    message += programText;
    message += ": ";
    message += kStepTexts[failure.Step];
    message += ": ";
    message += std::strerror(failure.Error);
    throw std::runtime_error(message);
  }
}

TProcess::~TProcess() {
  if (pid_ > 0 && !ended_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void TProcess::Kill(int signal) {
  if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

bool TProcess::Ended() {
  if (pid_ <= 0) return true;
  if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

TProcessResult TProcess::Wait() {
  if (pid_ <= 0) throw std::logic_error("waited twice");
  int status = status_;
  while (!ended_ && ::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  pid_ = -1;
  ended_ = false;
  TProcessResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.Out = Slurp(io_ / "stdout");
  result.Err = Slurp(io_ / "stderr");
  return result;
}

TProcessResult RunProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, const TProcessOptions& options) {
  return TProcess(program, args, workDir, options).Wait();
}

std::filesystem::path FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = std::min(folders.find(':'), folders.size());
    // An empty entry stands for the working folder.
    const std::filesystem::path folder(colon == 0 ? std::string_view(".")
                                                  : folders.substr(0, colon));
    const std::filesystem::path candidate = folder / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    folders.remove_prefix(std::min(colon + 1, folders.size()));
  }
  return {};
}

}  // namespace sctest
