#include "output/output_claims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "text/labels.h"

namespace sprconv {
namespace {

// A file as the system knows it, whatever its path.
struct TFileId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const TFileId&) const = default;
};
struct TFileIdHash {
  std::size_t operator()(const TFileId& id) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.Inode) * 0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(id.Device));
  }
};

// The path made absolute (not yet normal: ".." after a link is the link's).
// Where the working folder cannot be named (cwd empty: it was removed),
// relative paths stay relative and are compared among themselves only.
std::filesystem::path Absolute(const std::string& cwd, const std::string& path) {
  const bool relative = path.empty() || path.front() != '/';
  return relative && !cwd.empty() ? std::filesystem::path(cwd) / path : std::filesystem::path(path);
}

std::string WorkingFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).native();
}

// A folder read entry by entry; closed when it goes.
struct TDirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

bool HasAsciiLetter(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string SwappedCase(std::string_view name) {
  std::string swapped(name);
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

bool Listed(DIR* dir, std::string_view name) {
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir))
    if (name == entry->d_name) return true;
  return false;
}

// Whether the existing folder dir finds a name under another case.
bool ProbeIgnoresCase(const std::string& dir) {
  const TDir folder(::opendir(dir.c_str()));
  if (!folder) return false;
  const int fd = ::dirfd(folder.get());
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (!HasAsciiLetter(name)) continue;
    struct stat named {};
    struct stat other {};
    if (::fstatat(fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string swapped = SwappedCase(name);
    if (::fstatat(fd, swapped.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (named.st_dev == other.st_dev && named.st_ino == other.st_ino) return true;
    // Found under both spellings: two files, or one file that the system
    // numbers anew for each spelling (exFAT through FUSE). Two are listed.
    return !Listed(folder.get(), swapped);
  }
  // No name with a letter: a short file of our own, looked for under
  // another case. A folder where none can be made takes no outputs either.
  const std::string probe = ".sc-case-" + std::to_string(::getpid());
  const int made = ::openat(fd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return false;
  ::close(made);
  struct stat other {};
  const bool ignores = ::fstatat(fd, SwappedCase(probe).c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0;
  ::unlinkat(fd, probe.c_str(), 0);
  return ignores;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Whether an input can claim its output: a regular file (links followed).
// Any other input (one that is not there, a FIFO) fails on its own when it
// is opened, in the system's words; were it to claim its output, it would
// be reported as a clash, and a file that is there with the same output
// would be refused for its sake.
bool ClaimsOutput(const std::string& input) {
  struct stat st {};
  return ::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry a path names and, for a link, the file it leads to: a link is
// replaced, not followed, when an output is renamed over it.
template <typename TTake>
void IdsOf(const std::string& path, TTake&& take) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  take(TFileId{st.st_dev, st.st_ino});
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0) take(TFileId{st.st_dev, st.st_ino});
}

}  // namespace

struct TOutputClaims::TState {
  struct TWriter {
    std::size_t Input;
    std::string Output;  // as spelt when it was claimed
  };

  std::mutex Mutex;
  std::string Cwd = WorkingFolder();
  std::vector<std::string> Inputs;
  std::unordered_map<std::string, std::size_t> InputKeys;
  // The inputs by file identity; made when first needed: outputs that do not
  // exist yet cannot be an existing input.
  std::unordered_map<TFileId, std::size_t, TFileIdHash> InputIds;
  bool IdsKnown = false;
  std::unordered_map<std::string, TWriter> Writers;  // output key -> writer
  std::vector<std::string> Conflicts;                // per input, of its planned output
  std::string ShownFrom;                             // "" or a folder ending in "/"
  // Folders as spelt -> their keys; real folders -> their keys, and whether
  // they ignore case: each folder is resolved and probed once.
  std::unordered_map<std::string, std::pair<std::string, bool>> Folders;
  std::unordered_map<std::string, std::string> RealKeys;
  std::unordered_map<std::string, bool> IgnoresCase;

  std::string Shown(const std::string& path) const {
    if (!ShownFrom.empty() && path.starts_with(ShownFrom)) return path.substr(ShownFrom.size());
    return path;
  }
  std::string Replaces(const std::string& output, std::ptrdiff_t input) const {
    return Shown(output) + " would replace the input " +
           Shown(Inputs[static_cast<std::size_t>(input)]);
  }
  std::string WrittenBy(const std::string& output, const TWriter& writer) const {
    const std::string by = "already the output of " + Shown(Inputs[writer.Input]);
    if (Normal(output) == Normal(writer.Output)) return Shown(output) + " is " + by;
    return Shown(output) + " is the same file as " + Shown(writer.Output) + ", " + by;
  }
  std::string Normal(const std::string& path) const {
    return Absolute(Cwd, path).lexically_normal().native();
  }

  bool Ignores(const std::string& real) {
    if (const auto it = IgnoresCase.find(real); it != IgnoresCase.end()) return it->second;
    struct stat st {};
    const std::filesystem::path path(real);
    bool ignores = false;
    if (::stat(real.c_str(), &st) == 0)
      ignores = S_ISDIR(st.st_mode) && ProbeIgnoresCase(real);
    else if (path.has_relative_path())
      ignores = Ignores(path.parent_path().native());
    IgnoresCase.emplace(real, ignores);
    return ignores;
  }

  // A real folder (absolute, links resolved) as compared: each name folded
  // where the folder it lies in ignores case.
  const std::string& RealKey(const std::string& real) {
    if (const auto it = RealKeys.find(real); it != RealKeys.end()) return it->second;
    const std::filesystem::path path(real);
    std::string key;
    if (!path.has_relative_path() || !path.is_absolute()) {
      key = real;
    } else {
      const std::string parent = path.parent_path().native();
      key = RealKey(parent);
      if (key.empty() || key.back() != '/') key += '/';
      const std::string name = path.filename().native();
      key += Ignores(parent) ? CaseFolded(name) : name;
    }
    return RealKeys.emplace(real, std::move(key)).first->second;
  }

  // A file as the file system will write it: its real folder's key and its
  // name, folded where that folder ignores case.
  std::string KeyOf(const std::string& path) {
    const std::filesystem::path full = Absolute(Cwd, path);
    const std::filesystem::path name = full.filename();
    if (name.empty() || name == "." || name == "..") return full.lexically_normal().native();
    const std::string folder = full.parent_path().native();
    auto it = Folders.find(folder);
    if (it == Folders.end()) {
      std::error_code ec;
      std::filesystem::path real = std::filesystem::weakly_canonical(
          folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), ec);
      if (ec) real = std::filesystem::path(folder).lexically_normal();
      std::string realText = real.native();
      while (realText.size() > 1 && realText.back() == '/') realText.pop_back();
      std::string key = RealKey(realText);
      const bool ignores = Ignores(realText);
      it = Folders.emplace(folder, std::pair{std::move(key), ignores}).first;
    }
    std::string key = it->second.first;
    if (key.empty() || key.back() != '/') key += '/';
    key += it->second.second ? CaseFolded(name.native()) : name.native();
    return key;
  }

  // The input that output would replace, or -1.
  std::ptrdiff_t ReplacedInput(const std::string& output, const std::string& key) {
    if (const auto it = InputKeys.find(key); it != InputKeys.end())
      return static_cast<std::ptrdiff_t>(it->second);
    if (!Exists(output)) return -1;
    if (!IdsKnown) {
      for (std::size_t i = 0; i < Inputs.size(); ++i)
        IdsOf(Inputs[i], [&](const TFileId& id) { InputIds.emplace(id, i); });
      IdsKnown = true;
    }
    std::ptrdiff_t replaced = -1;
    IdsOf(output, [&](const TFileId& id) {
      if (const auto it = InputIds.find(id); it != InputIds.end() && replaced < 0)
        replaced = static_cast<std::ptrdiff_t>(it->second);
    });
    return replaced;
  }
};

TOutputClaims::TOutputClaims(std::vector<std::string> inputs,
                             const std::vector<std::string>& planned, std::string shownFrom)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.Inputs = std::move(inputs);
  s.ShownFrom = std::move(shownFrom);
  if (!s.ShownFrom.empty() && s.ShownFrom.back() != '/') s.ShownFrom += '/';
  if (planned.size() != s.Inputs.size())
    throw std::invalid_argument("TOutputClaims: one planned output per input");
  s.InputKeys.reserve(s.Inputs.size());
  for (std::size_t i = 0; i < s.Inputs.size(); ++i) {
    const std::string& input = s.Inputs[i];
    s.InputKeys.emplace(s.KeyOf(input), i);
    // An input through a link is also the file it leads to.
    struct stat st {};
    std::error_code ec;
    if (::lstat(input.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      if (const auto target = std::filesystem::canonical(input, ec); !ec)
        s.InputKeys.emplace(s.KeyOf(target.native()), i);
  }
  s.Conflicts.resize(s.Inputs.size());
  s.Writers.reserve(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::string& output = planned[i];
    if (output.empty()) continue;
    const std::string key = s.KeyOf(output);
    if (const std::ptrdiff_t replaced = s.ReplacedInput(output, key); replaced >= 0) {
      s.Conflicts[i] = s.Replaces(output, replaced) + "; not converted";
      continue;
    }
    if (!ClaimsOutput(s.Inputs[i])) continue;
    const auto [it, inserted] = s.Writers.emplace(key, TState::TWriter{i, output});
    if (!inserted) s.Conflicts[i] = s.WrittenBy(output, it->second) + "; not converted";
  }
}

TOutputClaims::~TOutputClaims() = default;

const std::string& TOutputClaims::PlannedConflict(std::size_t input) const {
  return state_->Conflicts.at(input);
}

std::string TOutputClaims::Claim(const std::string& output, std::size_t input) {
  TState& s = *state_;
  std::lock_guard lock(s.Mutex);
  const std::string key = s.KeyOf(output);
  if (const std::ptrdiff_t replaced = s.ReplacedInput(output, key); replaced >= 0)
    return s.Replaces(output, replaced) + "; not written";
  const auto [it, inserted] = s.Writers.emplace(key, TState::TWriter{input, output});
  // An input may claim its own output again, but not under another spelling:
  // it would replace what it has written.
  if (!inserted && (it->second.Input != input || s.Normal(it->second.Output) != s.Normal(output)))
    return s.WrittenBy(output, it->second) + "; not written";
  return {};
}

bool FolderIgnoresCase(const std::string& dir) {
  std::filesystem::path path = std::filesystem::absolute(dir.empty() ? "." : dir);
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0) {
    if (!path.has_relative_path()) return false;
    path = path.parent_path();
  }
  return S_ISDIR(st.st_mode) && ProbeIgnoresCase(path.native());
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

void MakeOutputFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir)) return;
  throw std::runtime_error("cannot create the output folder: " +
                           (ec ? ec.message() : std::string("not a folder")));
}

}  // namespace sprconv
