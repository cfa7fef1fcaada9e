#include "output/output_claims.h"

#include <algorithm>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "io/path_text.h"
#include "output/file_identity.h"
#include "text/labels.h"

namespace sprconv {
namespace {

// The path made absolute (not yet normal: ".." after a link is the link's).
// Where the working folder cannot be named (cwd empty: it was removed),
// relative paths stay relative and are compared among themselves only.
std::filesystem::path Absolute(const std::string& cwd, const std::string& path) {
  std::filesystem::path given = PathFromText(path);
  if (!cwd.empty() && (path.empty() || !given.is_absolute())) return PathFromText(cwd) / given;
  return given;
}

std::string WorkingFolder() {
  std::error_code ec;
  return PathText(std::filesystem::current_path(ec));
}

// Whether an input can claim its output: a regular file (links followed).
// Any other input (one that is not there, a FIFO) fails on its own when it
// is opened, in the system's words; were it to claim its output, it would
// be reported as a clash, and a file that is there with the same output
// would be refused for its sake.
bool ClaimsOutput(const std::string& input) {
  return IsRegularFile(input);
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
    return PathText(Absolute(Cwd, path).lexically_normal());
  }

  bool Ignores(const std::string& real) {
    if (const auto it = IgnoresCase.find(real); it != IgnoresCase.end()) return it->second;
    const std::filesystem::path path = PathFromText(real);
    bool ignores = false;
    if (PathExists(real))
      ignores = IsFolder(real) && ProbeIgnoresCase(real);
    else if (path.has_relative_path())
      ignores = Ignores(PathText(path.parent_path()));
    IgnoresCase.emplace(real, ignores);
    return ignores;
  }

  // A real folder (absolute, links resolved) as compared: each name folded
  // where the folder it lies in ignores case.
  const std::string& RealKey(const std::string& real) {
    if (const auto it = RealKeys.find(real); it != RealKeys.end()) return it->second;
    const std::filesystem::path path = PathFromText(real);
    std::string key;
    if (!path.has_relative_path() || !path.is_absolute()) {
#ifdef _WIN32
      key = CaseFolded(real);  // "C:\" and "c:\" are one drive
#else
      key = real;
#endif
    } else {
      const std::string parent = PathText(path.parent_path());
      key = RealKey(parent);
      if (key.empty() || key.back() != '/') key += '/';
      const std::string name = PathText(path.filename());
      key += Ignores(parent) ? CaseFolded(name) : name;
    }
    return RealKeys.emplace(real, std::move(key)).first->second;
  }

  // A file as the file system will write it: its real folder's key and its
  // name, folded where that folder ignores case.
  std::string KeyOf(const std::string& path) {
    const std::filesystem::path full = Absolute(Cwd, path);
    const std::filesystem::path name = full.filename();
    if (name.empty() || name == "." || name == "..") return PathText(full.lexically_normal());
    const std::string folder = PathText(full.parent_path());
    auto it = Folders.find(folder);
    if (it == Folders.end()) {
      std::error_code ec;
      std::filesystem::path real = std::filesystem::weakly_canonical(
          folder.empty() ? std::filesystem::path(".") : PathFromText(folder), ec);
      if (ec) real = PathFromText(folder).lexically_normal();
      std::string realText = PathText(real);
#ifdef _WIN32
      while (realText.size() > 1 && kPathSeparators.find(realText.back()) != std::string::npos &&
             PathFromText(realText).has_relative_path())
        realText.pop_back();
#else
      while (realText.size() > 1 && realText.back() == '/') realText.pop_back();
#endif
      std::string key = RealKey(realText);
      const bool ignores = Ignores(realText);
      it = Folders.emplace(folder, std::pair{std::move(key), ignores}).first;
    }
    std::string key = it->second.first;
    if (key.empty() || key.back() != '/') key += '/';
    const std::string nameText = PathText(name);
    key += it->second.second ? CaseFolded(nameText) : nameText;
    return key;
  }

  // The input that output would replace, or -1.
  std::ptrdiff_t ReplacedInput(const std::string& output, const std::string& key) {
    if (const auto it = InputKeys.find(key); it != InputKeys.end())
      return static_cast<std::ptrdiff_t>(it->second);
    if (!EntryExists(output)) return -1;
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
    std::error_code ec;
    if (IsLink(input))
      if (const auto target = std::filesystem::canonical(PathFromText(input), ec); !ec)
        s.InputKeys.emplace(s.KeyOf(PathText(target)), i);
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
  std::filesystem::path path =
      std::filesystem::absolute(dir.empty() ? std::filesystem::path(".") : PathFromText(dir));
  while (!PathExists(PathText(path))) {
    if (!path.has_relative_path()) return false;
    path = path.parent_path();
  }
  const std::string text = PathText(path);
  return IsFolder(text) && ProbeIgnoresCase(text);
}

std::string InFolder(std::string_view dir, std::string_view path) {
  const std::string_view name = LastComponent(path);
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir);
  if (!joined.empty() && kPathSeparators.find(joined.back()) == std::string_view::npos)
    joined += '/';
  joined.append(name);
  return joined;
}

void MakeOutputFolder(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path folder = PathFromText(dir);
  std::filesystem::create_directories(folder, ec);
  if (!ec && std::filesystem::is_directory(folder)) return;
  throw std::runtime_error("cannot create the output folder: " +
                           (ec ? ec.message() : std::string("not a folder")));
}

}  // namespace sprconv
