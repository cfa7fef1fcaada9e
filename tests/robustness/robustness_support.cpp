/*
 * Runs a program in a forked child and returns its exit code, signal and captured output, with
 * helpers that inspect or hand over folders. The constructor prepares strings and pointer arrays,
 * forks, applies the setup in the child and calls execve. Output goes to files in the object's own
 * temporary folder, which are read once the child has been reaped. The pid and the ended flag are
 * shared state: they make sure the child is reaped only once and receives no signal after that.
 */
#include "robustness_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace sctest {
namespace {

// A file that cannot be opened reads as an empty string, with no error raised.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TChild::TChild(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, std::uint64_t fileSizeLimit)
    : TChild(program, args, workDir, TChildSetup{fileSizeLimit, {}, false, "/dev/null", {}, 0}) {}

TChild::TChild(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, const TChildSetup& setup) {
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls are allowed.
  const std::string programText = program.string();
  // Capturing into files rather than pipes means a program that prints a lot cannot block while
  // nobody reads.
  const std::string out = (io_ / "stdout").string();
  const std::string err = (io_ / "stderr").string();
  const std::string dir = workDir.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programText.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The setup's variables replace inherited ones of the same name.
  std::vector<std::string> environment = setup.Environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    // The '=' must come right after the name, so a longer name does not match: for PATH,
    // "PATH=/bin" has '=' at index 4 and replaces it, while "PATHX=1" has 'X' there and does not.
    const bool replaced = std::any_of(
        setup.Environment.begin(), setup.Environment.end(), [&](const std::string& own) {
          return own.size() > name.size() && own[name.size()] == '=' && own.starts_with(name);
        });
    if (!replaced) environment.emplace_back(entry);
  }
  // These pointers refer to the strings in environment, which must not grow or change from here
  // until execve.
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool becomeNobody = setup.AsNobody && ::geteuid() == 0;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    // Opened before chdir, so a relative StdinPath is resolved against the parent's working
    // directory, while a relative program path is resolved against workDir.
    const int in = ::open(setup.StdinPath.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Setup failures show up only as exit codes: 126 here, 125 for the user change, 124 for a
    // limit in Limits and 127 for execve.
    if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    // The signals the tests send, as a shell would leave them.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // A blocked signal mask survives fork and exec, so it is cleared here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.FileSizeLimit > 0) {
      // An ignored signal stays ignored across exec.
      ::signal(SIGXFSZ, SIG_IGN);
      // The limit also covers the captured standard output and error, since both are regular
      // files.
      const rlimit limit{static_cast<rlim_t>(setup.FileSizeLimit),
                         static_cast<rlim_t>(setup.FileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    // The user first: a process limit in force when the user changes would
    // make the program fail to start instead of to run short of threads.
    if (becomeNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(125);
    for (const auto& [resource, value] : setup.Limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (::setrlimit(resource, &limit) != 0) ::_exit(124);
    }
    if (setup.AlarmSeconds > 0) ::alarm(setup.AlarmSeconds);  // kept across exec
    ::execve(programText.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

// Sends no signal, so it blocks until the program ends by itself.
TChild::~TChild() {
  if (pid_ > 0 && !ended_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

void TChild::Kill(int signal) {
  if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

// A child can be reaped only once, so the status is kept in status_ for Wait.
bool TChild::Ended() {
  if (pid_ <= 0) return true;
  if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

TRunResult TChild::Wait() {
  if (pid_ <= 0) throw std::logic_error("waited twice");
  int status = status_;
  while (!ended_ && ::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // From here Kill does nothing, Ended returns true and a second Wait throws.
  pid_ = -1;
  ended_ = false;
  TRunResult result;
  // Exiting with 3 gives ExitCode 3 and Signal 0; dying from SIGKILL gives -1 and 9.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.Out = Slurp(io_ / "stdout");
  result.Err = Slurp(io_ / "stderr");
  return result;
}

TRunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, std::uint64_t fileSizeLimit) {
  TChild child(program, args, workDir, fileSizeLimit);
  return child.Wait();
}

TRunResult Run(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, const TChildSetup& setup) {
  TChild child(program, args, workDir, setup);
  return child.Wait();
}

// lchown changes a symbolic link itself, not its target. An error while walking ends the loop
// silently.
void HandOverToNobody(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return;
  std::error_code ec;
  ::lchown(folder.c_str(), 65534, 65534);
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::lchown(it->path().c_str(), 65534, 65534);
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so sorting lets callers compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text.empty() ? "(empty)" : text;
}

}  // namespace sctest
