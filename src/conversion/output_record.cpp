#include "conversion/output_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "io/input_file.h"
#include "io/path_text.h"
#include "io/system.h"
#include "output/output_file.h"
#include "text/utf8_text.h"
#include "version.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;
using TJson = nlohmann::json;

// A record larger than this, holding more values or nested deeper, is no
// record of ours (one holds a few values an output file, nested 6 deep):
// what a damaged or hostile file can cost is bounded.
constexpr std::uint64_t kMostRecordBytes = std::uint64_t{1} << 27;
constexpr std::size_t kMostRecordValues = std::size_t{1} << 23;
constexpr int kDeepestRecord = 16;

// Why a record file is not read as one.
class TNoRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Paths and names as the record holds them: UTF-8 whatever their bytes.
std::string Recorded(const fs::path& path) {
  return EscapedText(PathText(path));
}

// The plan's entry: its file, or its member files with N for a member.
std::pair<const char*, std::string> EntryOf(const TOutputPlan& plan) {
  if (plan.Members) return {"members", Recorded(plan.MemberFileName("N"))};
  return {"files", Recorded(plan.FileName())};
}

TJson SourcesOf(const TRecipe& recipe) {
  TJson sources = TJson::array();
  for (const TRecipe::TSource& source : recipe.Sources)
    sources.push_back(TJson::array({source.Path, source.Size, source.Time}));
  return sources;
}

// The record file of a folder, or an empty record: where there is none, or
// (ignored set to why) where what is there is no record.
TJson Load(const fs::path& folder, std::string& ignored) {
  const fs::path path = folder / std::string(kRecordName);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return TJson::object();
  try {
    TInputFile file(path);
    const std::vector<std::uint8_t> bytes = file.ReadAll(kMostRecordBytes);
    std::size_t values = 0;
    const TJson::parser_callback_t bounded = [&](int depth, TJson::parse_event_t, TJson&) {
      if (depth > kDeepestRecord) throw TNoRecord("nested too deeply");
      if (++values > kMostRecordValues) throw TNoRecord("too many values");
      return true;
    };
    TJson record = TJson::parse(bytes.begin(), bytes.end(), bounded, false);
    if (record.is_discarded()) throw TNoRecord("not valid JSON");
    if (!record.is_object()) throw TNoRecord("not a JSON object");
    return record;
  } catch (const std::bad_alloc&) {
    ignored = "too large";
  } catch (const std::exception& e) {
    ignored = e.what();
  }
  return TJson::object();
}

// The entry of the plan in a record, or null.
const TJson* Find(const TJson& record, const TOutputPlan& plan) {
  const auto [kind, key] = EntryOf(plan);
  const auto part = record.find(kind);
  if (part == record.end() || !part->is_object()) return nullptr;
  const auto entry = part->find(key);
  return entry == part->end() ? nullptr : &*entry;
}

template <typename T>
std::optional<T> Get(const TJson& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  } else {
    if (value.is_number_integer()) return value.get<std::int64_t>();
  }
  return std::nullopt;
}

// An output file's state; nothing when it is not there or is a link,
// which the run did not make (it writes files, which replace links).
std::optional<TFileState> OutputStateOf(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  return StateOf(path);
}

// The name a written file has in the record: its member's name ("3") for
// member files, else its file name.
std::optional<std::string> NameInRecord(const TOutputPlan& plan, const fs::path& file) {
  if (plan.Members) return plan.MemberNameOf(file.filename());
  return Recorded(file.filename());
}

// Whether the entry's files are the plan's and still as written.
bool FilesAsWritten(const TJson& files, const TOutputPlan& plan) {
  if (!files.is_array() || files.empty()) return false;
  for (const TJson& file : files) {
    if (!file.is_array() || file.size() != 3) return false;
    const auto name = Get<std::string>(file[0]);
    const auto size = Get<std::uint64_t>(file[1]);
    const auto time = Get<std::int64_t>(file[2]);
    if (!name || !size || !time) return false;
    fs::path path;
    if (plan.Members) {
      if (!IsMemberName(*name)) return false;
      path = plan.MemberFile(*name);
    } else {
      if (*name != Recorded(plan.FileName())) return false;
      path = plan.File();
    }
    const std::optional<TFileState> state = OutputStateOf(path);
    if (!state || !state->Regular || state->Size != *size || state->Time != *time) return false;
  }
  return true;
}

}  // namespace

TRecipe RecipeOf(std::span<const fs::path> inputs, const fs::path& frameList, std::string options,
                 const fs::path& cwd) {
  TRecipe recipe;
  recipe.Options = std::move(options);
  std::vector<fs::path> sources(inputs.begin(), inputs.end());
  if (!frameList.empty()) sources.push_back(frameList);
  for (const fs::path& source : sources) {
    const std::optional<TFileState> state = StateOf(source);
    if (!state || !state->Regular) {
      recipe.Unknown = true;
      continue;
    }
    const fs::path absolute = source.is_absolute() ? source : cwd / source;
    recipe.Sources.push_back({Recorded(absolute.lexically_normal()), state->Size, state->Time});
  }
  return recipe;
}

struct TOutputRecords::TState {
  struct TFolder {
    fs::path Path;
    std::optional<TJson> Record;  // as read, once --update asks
    std::optional<bool> Kept;     // whether it has a record file
    // Entries to set (an object) or to drop (null), by part and name.
    std::map<std::pair<std::string, std::string>, TJson> Changes;
  };
  std::mutex Mutex;
  std::map<std::string, std::string> Keys;  // folders as spelt -> their keys
  std::map<std::string, TFolder> Folders;   // by key
  // The record files ignored, each said once.
  std::map<std::string, std::string> Ignored;

  // The folder's record file, as Load reads it; why it is ignored noted.
  TJson LoadOf(const TFolder& folder) {
    std::string ignored;
    TJson record = Load(folder.Path, ignored);
    if (!ignored.empty())
      Ignored.try_emplace(PathText((folder.Path / std::string(kRecordName)).lexically_normal()),
                          std::move(ignored));
    return record;
  }
  std::vector<std::string> IgnoredMessages() const {
    std::vector<std::string> messages;
    for (const auto& [path, why] : Ignored)
      messages.push_back(path + " is ignored (" + why +
                         "): it is no record of what made the outputs");
    return messages;
  }

  TFolder& FolderOf(const fs::path& spelt) {
    const fs::path path = spelt.empty() ? fs::path(".") : spelt;
    const std::string text = PathText(path);
    auto key = Keys.find(text);
    if (key == Keys.end()) {
      std::error_code ec;
      fs::path real = fs::weakly_canonical(path, ec);
      if (ec) real = path.lexically_normal();
      key = Keys.emplace(text, PathText(real)).first;
    }
    TFolder& folder = Folders[key->second];
    if (folder.Path.empty()) folder.Path = path;
    return folder;
  }
};

TOutputRecords::TOutputRecords() : state_(std::make_unique<TState>()) {}
TOutputRecords::~TOutputRecords() = default;

TOutputRecords::TVerdict TOutputRecords::Check(const TOutputPlan& plan, const TRecipe& recipe) {
  const TJson* entry = nullptr;
  {
    std::lock_guard lock(state_->Mutex);
    TState::TFolder& folder = state_->FolderOf(plan.Folder);
    if (!folder.Record) folder.Record = state_->LoadOf(folder);
    entry = Find(*folder.Record, plan);
  }
  // The record read is not changed until Save, by when Check is done.
  if (entry == nullptr) return TVerdict::Unknown;
  if (!entry->is_object() || entry->contains("failed") || recipe.Unknown) return TVerdict::Stale;
  const auto version = entry->find("version");
  const auto options = entry->find("options");
  const auto sources = entry->find("sources");
  const auto files = entry->find("files");
  if (version == entry->end() || *version != kVersion || options == entry->end() ||
      *options != recipe.Options || sources == entry->end() || *sources != SourcesOf(recipe) ||
      files == entry->end() || !FilesAsWritten(*files, plan))
    return TVerdict::Stale;
  return TVerdict::UpToDate;
}

bool TOutputRecords::NewerThanSources(const TOutputPlan& plan, const TRecipe& recipe) {
  if (recipe.Unknown || recipe.Sources.empty()) return false;
  std::int64_t newest = recipe.Sources.front().Time;
  for (const TRecipe::TSource& source : recipe.Sources) newest = std::max(newest, source.Time);
  const auto newer = [&](const fs::path& file) {
    const std::optional<TFileState> state = OutputStateOf(file);
    return state && state->Regular && state->Time > newest;
  };
  if (plan.Whole) return newer(plan.File());
  bool any = false, all = true;
  ListFolder(plan.Folder.empty() ? fs::path(".") : plan.Folder, TEntryKind::File,
             [&](std::string_view name) {
               if (plan.MemberNameOf(fs::path(name))) {
                 any = true;
                 all = all && newer(plan.Folder / fs::path(name));
               }
               return false;
             });
  return any && all;
}

bool TOutputRecords::Kept(const fs::path& folder) {
  std::lock_guard lock(state_->Mutex);
  TState::TFolder& record = state_->FolderOf(folder);
  if (!record.Kept) {
    const std::optional<TFileState> state = StateOf(record.Path / std::string(kRecordName));
    record.Kept = state && state->Regular;
  }
  return *record.Kept;
}

void TOutputRecords::Made(const TOutputPlan& plan, const TRecipe& recipe,
                          std::span<const fs::path> files) {
  TJson written = TJson::array();
  for (const fs::path& file : files) {
    const std::optional<std::string> name = NameInRecord(plan, file);
    if (const std::optional<TFileState> state = StateOf(file); name && state && state->Regular)
      written.push_back(TJson::array({*name, state->Size, state->Time}));
  }
  TJson entry = {{"version", kVersion},
                 {"options", recipe.Options},
                 {"sources", SourcesOf(recipe)},
                 {"files", std::move(written)}};
  const auto [kind, key] = EntryOf(plan);
  std::lock_guard lock(state_->Mutex);
  state_->FolderOf(plan.Folder).Changes[{kind, key}] = std::move(entry);
}

void TOutputRecords::Failed(const TOutputPlan& plan) {
  const auto [kind, key] = EntryOf(plan);
  std::lock_guard lock(state_->Mutex);
  state_->FolderOf(plan.Folder).Changes[{kind, key}] = TJson{{"failed", true}};
}

std::vector<std::string> TOutputRecords::Ignored() {
  std::lock_guard lock(state_->Mutex);
  return state_->IgnoredMessages();
}

std::vector<std::string> TOutputRecords::Save(bool start) {
  std::vector<std::string> faults;
  std::lock_guard lock(state_->Mutex);
  for (auto& [key, folder] : state_->Folders) {
    if (folder.Changes.empty()) continue;
    if (!start && !folder.Kept.value_or(false)) continue;
    // Read again: another run may have written it meanwhile.
    TJson record = state_->LoadOf(folder);
    for (auto& [where, entry] : folder.Changes) {
      TJson& part = record[where.first];
      if (!part.is_object()) part = TJson::object();
      part[where.second] = std::move(entry);
    }
    folder.Changes.clear();
    try {
      TOutputFile file(folder.Path / std::string(kRecordName));
      file.Write(record.dump(1) + "\n");
      file.Commit();
    } catch (const std::exception& e) {
      faults.push_back(std::string(e.what()) + "; --update will convert its inputs again");
    }
  }
  std::vector<std::string> messages = state_->IgnoredMessages();
  messages.insert(messages.end(), faults.begin(), faults.end());
  return messages;
}

}  // namespace sprconv
