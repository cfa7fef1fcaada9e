/*
 * Answers the tools' questions about streams, signals, folders and files with POSIX calls. The
 * signal handler does nothing but store the signal's number in one atomic, which Caught() polls; a
 * TStopSignals object installs that handler and puts the earlier actions back when it goes. The
 * folder, state and pattern functions report a failure as an empty result, without a reason.
 */
#include "io/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>
#include <memory>

namespace sprconv {
namespace {

// The signal caught; set by the handler, read everywhere.
std::atomic<int> gCaught{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

extern "C" void OnStopSignal(int signal) {
  // A lock-free store is among the few things a signal handler may do. Relaxed order is enough,
  // since no other data is handed over with the number.
  gCaught.store(signal, std::memory_order_relaxed);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

}  // namespace

// Only the pointers are copied and texts_ stays empty, so argv's strings must outlive this object.
// With argc 3, pointers_ holds four entries and Count() gives 3.
TProgramArguments::TProgramArguments(int argc, char** argv) : pointers_(argv, argv + argc) {
  pointers_.push_back(nullptr);
}

bool IsTerminal(TStandardStream stream) {
  const int fd = stream == TStandardStream::Input    ? STDIN_FILENO
                 : stream == TStandardStream::Output ? STDOUT_FILENO
                                                     : STDERR_FILENO;
  return ::isatty(fd) != 0;
}

std::uint64_t ProcessId() {
  return static_cast<std::uint64_t>(::getpid());
}

// Both arrays run parallel to kStopSignals: index i belongs to the same signal in all three.
struct TStopSignals::TState {
  struct sigaction Old[std::size(kStopSignals)]{};
  bool Installed[std::size(kStopSignals)] = {};
};

TStopSignals::TStopSignals() : state_(std::make_unique<TState>()) {
  // Cleared before the handlers go in; afterwards, it could wipe out a signal that had just
  // arrived.
  gCaught.store(0);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction now {};
    now.sa_handler = OnStopSignal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESETHAND;  // a second signal ends the program
    // The first call only reads the old action, so an ignored signal ends the chain before its
    // handler is replaced. Installed then stays false and the destructor leaves that signal alone.
    state_->Installed[i] = ::sigaction(kStopSignals[i], nullptr, &state_->Old[i]) == 0 &&
                           state_->Old[i].sa_handler != SIG_IGN &&
                           ::sigaction(kStopSignals[i], &now, nullptr) == 0;
  }
}

TStopSignals::~TStopSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    if (state_->Installed[i]) ::sigaction(kStopSignals[i], &state_->Old[i], nullptr);
}

int TStopSignals::Caught() {
  return gCaught.load(std::memory_order_relaxed);
}

std::vector<TFolderEntry> ListFolder(const std::filesystem::path& folder, TEntryKind wanted,
                                     const std::function<bool(std::string_view)>& accept) {
  std::vector<TFolderEntry> entries;
  // Closed however the listing ends: accept and the vector may throw.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return entries;
  // Owned by dir and closed with it. It lets fstatat resolve each name against the open folder,
  // without building a path.
  const int fd = ::dirfd(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    TEntryKind kind = TEntryKind::Other;
    // d_type describes the link itself, not its target, and some file systems give no type at all;
    // both need a stat.
    const bool look = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (entry->d_type == DT_REG) kind = TEntryKind::File;
    if (entry->d_type == DT_DIR) kind = TEntryKind::Folder;
    if (!look && kind != wanted) continue;
    // Asked before the stat, so a rejected name costs no further system call.
    if (accept && !accept(entry->d_name)) continue;
    if (look) {
      struct stat st {};
      if (::fstatat(fd, entry->d_name, &st, 0) != 0) continue;  // a dangling link
      kind = S_ISREG(st.st_mode)   ? TEntryKind::File
             : S_ISDIR(st.st_mode) ? TEntryKind::Folder
                                   : TEntryKind::Other;
    }
    if (kind == wanted) entries.push_back({entry->d_name, kind});
  }
  return entries;
}

std::optional<TFileState> StateOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  TFileState state;
  state.Regular = S_ISREG(st.st_mode);
  state.Size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds in one number: 2 s and 5 ns become 2000000005.
  state.Time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return state;
}

std::vector<std::string> MatchPattern(const std::string& pattern) {
  std::vector<std::string> paths;
  glob_t matches{};
  // Freed however the copy ends: emplace_back may throw.
  const std::unique_ptr<glob_t, void (*)(glob_t*)> owned(&matches, ::globfree);
  // Without flags, glob sorts its matches and reports a pattern without any as an error instead of
  // returning the pattern itself, so paths stays empty then.
  if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0)
    for (std::size_t m = 0; m < matches.gl_pathc; ++m) paths.emplace_back(matches.gl_pathv[m]);
  return paths;
}

}  // namespace sprconv
