/*
 * Lets tests started as root check things as an ordinary user. AsUnprivileged gives the tree to
 * nobody, then forks a child that drops its privileges, runs the check and sends the verdict back
 * through a pipe as text. Without root, no owner changes and the check runs in the calling
 * process.
 */
#include "unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

namespace sctest {
namespace {

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

void HandOverToNobody(const std::filesystem::path& tree) {
  if (::geteuid() != 0) return;
  std::error_code ec;
  ::lchown(tree.c_str(), kNobody, kNobody);
  // lchown changes a symbolic link itself, so what a link points to outside the tree keeps its
  // owner.
  for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::lchown(it->path().c_str(), kNobody, kNobody);
}

std::string AsUnprivileged(const std::filesystem::path& tree,
                           const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  HandOverToNobody(tree);
  int fds[2];
  if (::pipe(fds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("cannot fork: ") + std::strerror(errno);
  if (pid == 0) {
    ::close(fds[0]);
    std::string verdict;
    // The user changes last: after setuid the process no longer has the right to change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      verdict = std::string("cannot become nobody: ") + std::strerror(errno);
    } else {
      try {
        verdict = check();
      } catch (const std::exception& e) {
        verdict = std::string("exception: ") + e.what();
      }
    }
    WriteAll(fds[1], verdict);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The pipe is read to its end before waitpid, because a verdict larger than the pipe holds would
  // otherwise block the child in write while the parent waits for it.
  std::string verdict;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      verdict.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An abnormal end overrides the text received, since an empty verdict would count as success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the unprivileged check ended abnormally (status " + std::to_string(status) + ")";
  return verdict;
}

}  // namespace sctest
