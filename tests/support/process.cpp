/*
 * Runs a child process to its end and returns its exit code and everything it printed. The three
 * standard streams are files in a temporary folder of their own, apart from workDir, so they do
 * not show up among the program's files. They are read back only after the wait, when the output
 * is complete.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_dir.h"

extern char** environ;

namespace sctest {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TProcessResult RunProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::filesystem::path& workDir, const std::string& stdinBytes) {
  // Files rather than pipes: no deadlock however much the program prints.
  TTempDir io;
  {
    // The inner block closes the stream, so the bytes are in the file before the child opens it.
    std::ofstream in(io / "stdin", std::ios::binary);
    in << stdinBytes;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order added: the streams are opened before the
  // change of folder, so their paths are resolved from the caller's folder.
  posix_spawn_file_actions_addopen(&actions, 0, (io / "stdin").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (io / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (io / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  const std::string programText = program.string();
  std::vector<char*> argv;
  // argv only borrows the strings, so programText and args must outlive the spawn call; the null
  // pointer marks the end of the list.
  argv.push_back(const_cast<char*>(programText.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // No PATH search takes place, and a relative program path is resolved after the change to
  // workDir.
  const int rc = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + programText);
  int status = 0;
  // A signal can interrupt waitpid, in which case the wait starts again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  TProcessResult result;
  // A child ended by a signal has no exit code and is reported as -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = Slurp(io / "stdout");
  result.Err = Slurp(io / "stderr");
  return result;
}

}  // namespace sctest
