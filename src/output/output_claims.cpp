#include "output/output_claims.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>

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

// A key for comparing paths by spelling: absolute and free of "." and ".."
// components and of doubled slashes. Where the working folder cannot be
// named (cwd empty: it was removed), relative paths are compared among
// themselves only.
std::string KeyOf(const std::string& cwd, const std::string& path) {
  const bool relative = path.empty() || path.front() != '/';
  const std::filesystem::path full =
      relative && !cwd.empty() ? std::filesystem::path(cwd) / path : std::filesystem::path(path);
  return full.lexically_normal().native();
}

std::string WorkingFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).native();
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
  std::mutex Mutex;
  std::string Cwd = WorkingFolder();
  std::vector<std::string> Inputs;
  std::unordered_map<std::string, std::size_t> InputKeys;
  // The inputs by file identity; made when first needed: outputs that do not
  // exist yet cannot be an existing input.
  std::unordered_map<TFileId, std::size_t, TFileIdHash> InputIds;
  bool IdsKnown = false;
  std::unordered_map<std::string, std::size_t> Writers;  // output key -> input
  std::vector<std::string> Conflicts;                    // per input, of its planned output
  std::string ShownFrom;                                 // "" or a folder ending in "/"

  std::string Shown(const std::string& path) const {
    if (!ShownFrom.empty() && path.starts_with(ShownFrom)) return path.substr(ShownFrom.size());
    return path;
  }
  std::string Replaces(const std::string& output, std::ptrdiff_t input) const {
    return Shown(output) + " would replace the input " +
           Shown(Inputs[static_cast<std::size_t>(input)]);
  }
  std::string WrittenBy(const std::string& output, std::size_t input) const {
    return Shown(output) + " is already the output of " + Shown(Inputs[input]);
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
  for (std::size_t i = 0; i < s.Inputs.size(); ++i)
    s.InputKeys.emplace(KeyOf(s.Cwd, s.Inputs[i]), i);
  s.Conflicts.resize(s.Inputs.size());
  s.Writers.reserve(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::string& output = planned[i];
    if (output.empty()) continue;
    const std::string key = KeyOf(s.Cwd, output);
    if (const std::ptrdiff_t replaced = s.ReplacedInput(output, key); replaced >= 0) {
      s.Conflicts[i] = s.Replaces(output, replaced) + "; not converted";
      continue;
    }
    if (!ClaimsOutput(s.Inputs[i])) continue;
    const auto [it, inserted] = s.Writers.emplace(key, i);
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
  const std::string key = KeyOf(s.Cwd, output);
  if (const std::ptrdiff_t replaced = s.ReplacedInput(output, key); replaced >= 0)
    return s.Replaces(output, replaced) + "; not written";
  const auto [it, inserted] = s.Writers.emplace(key, input);
  if (!inserted && it->second != input) return s.WrittenBy(output, it->second) + "; not written";
  return {};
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
