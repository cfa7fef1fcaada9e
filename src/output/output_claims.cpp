#include "output/output_claims.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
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

namespace fs = std::filesystem;

// The text between a member's name and the end of a plan's file names.
std::string EndingOf(const TOutputPlan& plan) {
  return plan.Separator + plan.Extension;
}

}  // namespace

struct TOutputClaims::TState {
  // Who writes a file (or member files), as it was spelt when claimed.
  struct TWriter {
    std::size_t Input;
    std::string Shown;
  };
  // A folder as compared: its real folder's key, and whether it ignores
  // case.
  struct TFolder {
    std::string Key;
    bool IgnoresCase = false;
  };
  // What an input's plan claimed, for ClaimFiles: the keys of its file
  // and of its member files, as held by Files and Members; null for none.
  struct TClaimed {
    const std::string* File = nullptr;
    const std::string* Members = nullptr;
    const std::string* FileShown = nullptr;  // the file as the plan spells it
  };
  // What an input is, where it has been looked at.
  struct TIdentity {
    TFileId Id;
    std::optional<TFileId> Target;
  };

  std::mutex Mutex;
  fs::path Cwd;
  // The inputs as given, as text: a path is kept whole only while it is
  // looked at (a batch may have a hundred thousand).
  std::vector<std::string> Inputs;
  std::unordered_map<std::size_t, TIdentity> Identities;  // inputs named on their own
  fs::path ShownFrom;                                     // "" or a folder
  std::unordered_map<std::string, std::size_t> InputKeys;
  // Inputs named as a member file would be: their members' key.
  std::unordered_map<std::string, std::size_t> InputShapes;
  std::unordered_map<TFileId, std::size_t, TFileIdHash> InputIds;
  bool IdsKnown = false;
  std::unordered_map<std::string, TWriter> Files;    // whole files
  std::unordered_map<std::string, TWriter> Members;  // member files, by their key
  // Whole files named as a member file would be, by that members' key.
  std::unordered_map<std::string, TWriter> FileShapes;
  // The endings of every plan's member files: what a file's name is taken
  // apart by to see whether it is one.
  std::vector<std::string> Endings;
  std::vector<std::string> Conflicts;
  std::vector<TClaimed> Claimed;
  // Folders as spelt -> their keys; real folders -> their keys, and whether
  // they ignore case: each folder is resolved and probed once.
  std::unordered_map<std::string, TFolder> Folders;
  std::unordered_map<std::string, std::string> RealKeys;
  std::unordered_map<std::string, bool> IgnoresCase;

  // A path as the user is shown it: below ShownFrom from there, with one
  // separator throughout (ShownPathText).
  std::string Shown(const fs::path& path) const {
    if (!ShownFrom.empty()) {
      const auto [from, at] =
          std::mismatch(ShownFrom.begin(), ShownFrom.end(), path.begin(), path.end());
      if (from == ShownFrom.end() && at != path.end()) {
        fs::path rest;
        for (auto it = at; it != path.end(); ++it) rest /= *it;
        return ShownPathText(rest);
      }
    }
    return ShownPathText(path);
  }
  // Paths held as text are UTF-8 on Windows, not the code page that
  // fs::path's own conversion from std::string takes.
  std::string Shown(const std::string& text) const { return Shown(PathFromText(text)); }
  std::string ShownInput(std::size_t input) const { return Shown(Inputs[input]); }
  std::string Normal(const fs::path& path) const {
    return PathText((path.is_relative() && !Cwd.empty() ? Cwd / path : path).lexically_normal());
  }
  std::string Normal(const std::string& text) const { return Normal(PathFromText(text)); }

  bool Ignores(const std::string& real) {
    if (const auto it = IgnoresCase.find(real); it != IgnoresCase.end()) return it->second;
    const fs::path path = PathFromText(real);
    bool ignores = false;
    if (const TLook look = Look(path); look.Exists && (!look.Link || look.Target))
      ignores = look.Folder && ProbeIgnoresCase(path);
    else if (path.has_relative_path())
      ignores = Ignores(PathText(path.parent_path()));
    IgnoresCase.emplace(real, ignores);
    return ignores;
  }

  // A real folder (absolute, links resolved) as compared: each name folded
  // where the folder it lies in ignores case.
  const std::string& RealKey(const std::string& real) {
    if (const auto it = RealKeys.find(real); it != RealKeys.end()) return it->second;
    const fs::path path = PathFromText(real);
    std::string key;
    if (!path.has_relative_path() || !path.is_absolute()) {
      key = real;
    } else {
      const std::string parent = PathText(path.parent_path());
      key = RealKey(parent);
      if (key.empty() || key.back() != '/') key += '/';
      const std::string name = PathText(path.filename());
      key += Ignores(parent) ? CaseFolded(name) : name;
    }
    return RealKeys.emplace(real, std::move(key)).first->second;
  }

  const TFolder& FolderOf(const fs::path& spelt) {
    const std::string text = PathText(spelt);
    if (const auto it = Folders.find(text); it != Folders.end()) return it->second;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(spelt.empty() ? fs::path(".") : spelt, ec);
    if (ec) real = (spelt.empty() ? fs::path(".") : spelt).lexically_normal();
    std::string realText = PathText(real);
    // Without a separator at the end ("C:\\" keeps its own: it is the root).
    while (realText.size() > 1 && kPathSeparators.find(realText.back()) != std::string::npos &&
           PathFromText(realText).has_relative_path())
      realText.pop_back();
    TFolder folder;
    folder.Key = RealKey(realText);
    if (folder.Key.empty() || folder.Key.back() != '/') folder.Key += '/';
    folder.IgnoresCase = Ignores(realText);
    return Folders.emplace(text, std::move(folder)).first->second;
  }

  // A name in a folder as the file system will write it.
  static std::string Name(const TFolder& folder, const fs::path& name) {
    const std::string text = PathText(name);
    return folder.IgnoresCase ? CaseFolded(text) : text;
  }

  // A file as the file system will write it: its real folder's key and its
  // name, folded where that folder ignores case.
  std::string KeyOf(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return Normal(path);
    const TFolder& folder = FolderOf(path.parent_path());
    return folder.Key + Name(folder, name);
  }

  // Member files as the file system will write them: the folder's key, and
  // what comes before and after each member's name.
  std::string MembersKey(const TFolder& folder, const TOutputPlan& plan) const {
    fs::path prefix = plan.Base;
    prefix += plan.MemberJoin;
    return folder.Key + Name(folder, prefix) + '\0' + Name(folder, PathFromText(EndingOf(plan)));
  }

  // The key of the member files a file of this name (as compared) in the
  // folder would be one of, with the ending; "" when it is no member file.
  static std::string ShapeKey(const TFolder& folder, const std::string& name,
                              const std::string& ending) {
    const std::string end = folder.IgnoresCase ? CaseFolded(ending) : ending;
    if (name.size() <= end.size() || !name.ends_with(end)) return {};
    std::size_t digits = name.size() - end.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == 0 ||
        !IsMemberName(std::string_view(name).substr(digits, name.size() - end.size() - digits)))
      return {};
    return folder.Key + name.substr(0, digits) + '\0' + end;
  }

  // Every members' key a file of the folder and name could belong to.
  template <typename TTake>
  void ShapesOf(const TFolder& folder, const std::string& name, TTake&& take) const {
    for (const std::string& ending : Endings)
      if (std::string key = ShapeKey(folder, name, ending); !key.empty()) take(std::move(key));
  }

  std::string WrittenBy(const std::string& output, const TWriter& writer) const {
    const std::string by = "already the output of " + ShownInput(writer.Input);
    if (Normal(output) == Normal(writer.Shown)) return Shown(output) + " is " + by;
    return Shown(output) + " is the same file as " + Shown(writer.Shown) + ", " + by;
  }

  // Why a file of input may not be written by what the other claims say
  // (key: the file's key, folder and name: its folder and name as
  // compared); "" when it may.
  std::string FileConflict(const fs::path& file, const std::string& key, const TFolder& folder,
                           const std::string& name, std::size_t input) {
    if (const auto it = InputKeys.find(key); it != InputKeys.end())
      return Shown(file) + " would replace the input " + ShownInput(it->second);
    if (const auto it = Files.find(key); it != Files.end()) {
      // An input may claim its own file again, but not under another
      // spelling: it would replace what it has written.
      if (it->second.Input != input || Normal(it->second.Shown) != Normal(file))
        return WrittenBy(PathText(file), it->second);
    }
    std::string conflict;
    ShapesOf(folder, name, [&](const std::string& shape) {
      const auto it = Members.find(shape);
      if (conflict.empty() && it != Members.end() && it->second.Input != input)
        conflict = Shown(file) + " is one of " + Shown(it->second.Shown) +
                   ", already the outputs of " + ShownInput(it->second.Input);
    });
    return conflict;
  }

  // The inputs by what they are, once an output may be another name of
  // one of them.
  void KnowIds() {
    if (IdsKnown) return;
    for (std::size_t i = 0; i < Inputs.size(); ++i) {
      auto known = Identities.find(i);
      if (known == Identities.end()) {
        const TLook look = Look(PathFromText(Inputs[i]));
        if (!look.Exists) continue;
        known = Identities.emplace(i, TIdentity{look.Id, look.Target}).first;
      }
      InputIds.emplace(known->second.Id, i);
      if (known->second.Target) InputIds.emplace(*known->second.Target, i);
    }
    IdsKnown = true;
  }

  // The input that the file there at path is another name of, or -1: only
  // a link or a file of several names can be one that is not known by its
  // path already.
  std::ptrdiff_t InputThere(const TLook& look) {
    if (!look.Exists || (!look.Link && look.Links <= 1)) return -1;
    KnowIds();
    for (const std::optional<TFileId>& id : {std::optional<TFileId>(look.Id), look.Target})
      if (id)
        if (const auto it = InputIds.find(*id); it != InputIds.end())
          return static_cast<std::ptrdiff_t>(it->second);
    return -1;
  }
};

TOutputClaims::TOutputClaims(std::vector<TClaimInput> inputs, const std::vector<TOutputPlan>& plans,
                             fs::path shownFrom)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  if (plans.size() != inputs.size())
    throw std::invalid_argument("TOutputClaims: one plan per input");
  std::error_code ec;
  s.Cwd = fs::current_path(ec);
  s.Inputs.reserve(inputs.size());
  s.ShownFrom = std::move(shownFrom);
  if (!s.ShownFrom.empty() && !s.ShownFrom.has_filename()) s.ShownFrom = s.ShownFrom.parent_path();
  const std::size_t count = inputs.size();
  s.Conflicts.resize(count);
  s.Claimed.resize(count);
  for (const TOutputPlan& plan : plans)
    if (plan.Members && !plan.Empty() &&
        std::find(s.Endings.begin(), s.Endings.end(), EndingOf(plan)) == s.Endings.end())
      s.Endings.push_back(EndingOf(plan));

  // Every input first: none may be replaced, whichever comes first. Only an
  // input named on its own is looked at (whether it is a file, and a link);
  // one listed as a file is one.
  std::vector<bool> claims(count, false);
  s.InputKeys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TClaimInput& input = inputs[i];
    s.Inputs.push_back(PathText(input.Path));
    const fs::path name = input.Path.filename();
    if (!name.empty() && name != "." && name != "..") {
      const TState::TFolder& folder = s.FolderOf(input.Path.parent_path());
      const std::string compared = TState::Name(folder, name);
      s.InputKeys.emplace(folder.Key + compared, i);
      s.ShapesOf(folder, compared, [&](std::string key) { s.InputShapes.emplace(key, i); });
    } else {
      s.InputKeys.emplace(s.Normal(input.Path), i);
    }
    if (input.ListedFile) {
      claims[i] = true;
      continue;
    }
    const TLook look = Look(input.Path);
    claims[i] = look.Regular;
    if (look.Exists) s.Identities.emplace(i, TState::TIdentity{look.Id, look.Target});
    // An input through a link is also the file it leads to.
    if (look.Link)
      if (const fs::path target = fs::canonical(input.Path, ec); !ec)
        s.InputKeys.emplace(s.KeyOf(target), i);
  }

  // Then each plan whole, in input order.
  s.Files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TOutputPlan& plan = plans[i];
    if (plan.Empty()) continue;
    const TState::TFolder& folder = s.FolderOf(plan.Folder);
    std::string conflict;
    std::string fileKey, fileName, membersKey;
    if (plan.Whole) {
      fileName = TState::Name(folder, plan.FileName());
      fileKey = folder.Key + fileName;
      // An input that claims nothing still may not replace another.
      if (!claims[i]) {
        if (const auto it = s.InputKeys.find(fileKey); it != s.InputKeys.end())
          s.Conflicts[i] = s.Shown(plan.File()) + " would replace the input " +
                           s.ShownInput(it->second) + "; not converted";
        continue;
      }
      conflict = s.FileConflict(plan.File(), fileKey, folder, fileName, i);
      // What is there may be another name of an input (a hard link, a link
      // to one): looked at now, before any input is converted, while no
      // other output is being made in its folder.
      if (conflict.empty())
        if (const std::ptrdiff_t replaced = s.InputThere(Look(plan.File())); replaced >= 0)
          conflict = s.Shown(plan.File()) + " would replace the input " +
                     s.ShownInput(static_cast<std::size_t>(replaced));
    }
    if (!claims[i]) continue;
    if (plan.Members && conflict.empty()) {
      membersKey = s.MembersKey(folder, plan);
      const std::string shown = s.Shown(plan.MemberFile("N"));
      if (const auto it = s.InputShapes.find(membersKey); it != s.InputShapes.end()) {
        conflict = shown + " would replace the input " + s.ShownInput(it->second);
      } else if (const auto m = s.Members.find(membersKey); m != s.Members.end()) {
        const TState::TWriter& w = m->second;
        conflict = s.Normal(PathText(plan.MemberFile("N"))) == s.Normal(w.Shown)
                       ? shown + " are already the outputs of " + s.ShownInput(w.Input)
                       : shown + " are the same files as " + s.Shown(w.Shown) +
                             ", already the outputs of " + s.ShownInput(w.Input);
      } else if (const auto f = s.FileShapes.find(membersKey); f != s.FileShapes.end()) {
        conflict = shown + " would include " + s.Shown(f->second.Shown) +
                   ", already the output of " + s.ShownInput(f->second.Input);
      }
    }
    if (!conflict.empty()) {
      s.Conflicts[i] = conflict + "; not converted";
      continue;
    }
    if (plan.Whole) {
      const TState::TWriter writer{i, PathText(plan.File())};
      s.ShapesOf(folder, fileName, [&](std::string key) { s.FileShapes.emplace(key, writer); });
      const auto added = s.Files.emplace(std::move(fileKey), writer).first;
      s.Claimed[i].File = &added->first;
      s.Claimed[i].FileShown = &added->second.Shown;
    }
    if (plan.Members) {
      const TState::TWriter writer{i, PathText(plan.MemberFile("N"))};
      s.Claimed[i].Members = &s.Members.emplace(std::move(membersKey), writer).first->first;
    }
  }
}

TOutputClaims::~TOutputClaims() = default;

const std::string& TOutputClaims::PlannedConflict(std::size_t input) const {
  return state_->Conflicts.at(input);
}

std::string TOutputClaims::ClaimFiles(std::size_t input,
                                      std::span<const std::filesystem::path> files) {
  TState& s = *state_;
  // What an input's plan claimed is not changed once made, so it is read
  // before the lock is taken, as is what is there looked at: the threads of
  // a batch do not wait for each other's system calls. The plan's own file
  // has been looked at already; its member files are looked at now.
  const TState::TClaimed& claimed = s.Claimed.at(input);
  std::vector<std::optional<TLook>> looks(files.size());
  for (std::size_t k = 0; k < files.size(); ++k)
    if (claimed.FileShown == nullptr || PathText(files[k]) != *claimed.FileShown)
      looks[k] = Look(files[k]);
  std::lock_guard lock(s.Mutex);
  std::vector<std::pair<std::string, fs::path>> unplanned;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const fs::path& file = files[k];
    if (!looks[k]) continue;  // the plan's own file as it spells it
    const TState::TFolder& folder = s.FolderOf(file.parent_path());
    const std::string name = TState::Name(folder, file.filename());
    const std::string key = folder.Key + name;
    bool planned = false;
    if (claimed.File != nullptr && key == *claimed.File) {
      // An input may write its own file, but not under another spelling:
      // it would replace what it has written.
      planned = true;
      const TState::TWriter& writer = s.Files.at(key);
      if (s.Normal(writer.Shown) != s.Normal(file))
        return s.WrittenBy(PathText(file), writer) + "; not converted";
    }
    const bool whole = planned;
    if (!planned && claimed.Members != nullptr)
      s.ShapesOf(folder, name, [&](const std::string& shape) {
        if (shape == *claimed.Members) planned = true;
      });
    if (planned && !whole) {
      const TState::TWriter& writer = s.Members.at(*claimed.Members);
      const fs::path spelt = PathFromText(writer.Shown).parent_path() / file.filename();
      if (PathText(spelt) != PathText(file) && s.Normal(spelt) != s.Normal(file))
        return s.Shown(file) + " is the same file as " + s.Shown(spelt) +
               ", already the output of " + s.ShownInput(writer.Input) + "; not converted";
    }
    if (!planned) {
      if (std::string conflict = s.FileConflict(file, key, folder, name, input); !conflict.empty())
        return conflict + "; not converted";
      unplanned.emplace_back(key, file);
    }
    const TLook& look = *looks[k];
    // As the output file would refuse it, before anything is written.
    if (look.Folder)
      return std::system_error(EISDIR, std::generic_category(), "cannot write " + s.Shown(file))
          .what();
    if (const std::ptrdiff_t replaced = s.InputThere(look); replaced >= 0)
      return s.Shown(file) + " would replace the input " +
             s.ShownInput(static_cast<std::size_t>(replaced)) + "; not converted";
  }
  for (auto& [key, file] : unplanned) s.Files.emplace(key, TState::TWriter{input, PathText(file)});
  return {};
}

bool FolderIgnoresCase(const fs::path& dir) {
  fs::path path = fs::absolute(dir.empty() ? fs::path(".") : dir);
  TLook look = Look(path);
  while (!look.Exists || (look.Link && !look.Target)) {
    if (!path.has_relative_path()) return false;
    path = path.parent_path();
    look = Look(path);
  }
  return look.Folder && ProbeIgnoresCase(path);
}

void MakeOutputFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir)) return;
  throw std::runtime_error("cannot create the output folder: " +
                           (ec ? ec.message() : std::string("not a folder")));
}

}  // namespace sprconv
