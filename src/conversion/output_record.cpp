#include "conversion/output_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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

// A string as a JSON text holds it. The record's strings are valid UTF-8
// (paths and names through Recorded, the options line through
// EscapedText), so only quotes, backslashes and control characters change.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// [NAME,SIZE,TIME], as the record holds a file.
void AppendFile(std::string& out, std::string_view name, std::uint64_t size, std::int64_t time) {
  out += '[';
  AppendQuoted(out, name);
  out += ',';
  out += std::to_string(size);
  out += ',';
  out += std::to_string(time);
  out += ']';
}

TJson SourcesOf(const TRecipe& recipe) {
  TJson sources = TJson::array();
  for (const TRecipe::TSource& source : recipe.Sources)
    sources.push_back(TJson::array({source.Path, source.Size, source.Time}));
  return sources;
}

// The record file of a folder; nothing where there is none, or (ignored set
// to why) where what is there is no record.
std::optional<TJson> Load(const fs::path& folder, std::string& ignored) {
  const fs::path path = folder / std::string(kRecordName);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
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
  return std::nullopt;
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

// The maker the record names for the files: the program's version and the
// revision of what it writes for the same options, raised whenever one
// version comes to write other bytes (2: identical blocks shared), so that
// --update converts again what an earlier build wrote.
constexpr std::string_view kMadeBy = SC_VERSION_TEXT "+2";

// An output file's state; nothing when it is not there or is a link,
// which the run did not make (it writes files, which replace links).
std::optional<TFileState> OutputStateOf(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  return StateOf(path);
}

// Whether a file is where the plan writes its whole file: one the times
// could take for its output.
bool WholeFileThere(const TOutputPlan& plan) {
  std::error_code ec;
  return plan.Whole && fs::exists(fs::symlink_status(plan.File(), ec));
}

// Whether a file in folder is a member file of one of plans: the folder
// listed once, its names sorted, each plan's looked for by their prefix.
bool AnyMemberThere(const fs::path& folder, const std::vector<TOutputPlan>& plans) {
  using TText = fs::path::string_type;
  std::vector<TText> names;
  ListFolder(folder.empty() ? fs::path(".") : folder, TEntryKind::File, [&](std::string_view name) {
    names.push_back(PathFromText(name).native());
    return false;
  });
  std::sort(names.begin(), names.end());
  for (const TOutputPlan& plan : plans) {
    TText prefix = plan.Base.native();
    prefix += static_cast<fs::path::value_type>(plan.MemberJoin);
    for (auto it = std::lower_bound(names.begin(), names.end(), prefix);
         it != names.end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
      if (plan.MemberNameOf(fs::path(*it))) return true;
  }
  return false;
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
  // Valid UTF-8 whatever the names in it, as the record holds text.
  recipe.Options = EscapedText(options);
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
    // The record as read, once --update asks (Read); nothing where the
    // folder has none.
    bool Read = false;
    std::optional<TJson> Record;
    // The entries to set in the record's two parts, as the JSON members
    // they are ("NAME":{...},), a later one of a name over an earlier:
    // one text each rather than a tree of values an input, so that a batch
    // of many inputs leaves no allocation of its own between theirs (which
    // would keep the allocator handing memory back to the system and
    // taking it again for every input).
    std::string Files, Members;
    bool Changed() const { return !Files.empty() || !Members.empty(); }
    void Note(std::string_view part, const std::string& name, std::string_view entry) {
      std::string& text = part == "members" ? Members : Files;
      AppendQuoted(text, name);
      text += ':';
      text += entry;
      text += ',';
    }
    // Whether the changes begin a record where the folder has none: they
    // say what made files, or that an input failed where files of its plan
    // are (the times would vouch for them).
    bool Begins = false;
    // The failed plans of member files, where that is not known yet: the
    // folder is listed once, by Save, if it comes to ask.
    std::vector<TOutputPlan> FailedMembers;
  };
  std::mutex Mutex;
  std::map<std::string, std::string> Keys;  // folders as spelt -> their keys
  std::map<std::string, TFolder> Folders;   // by key
  // The record files ignored, each said once.
  std::map<std::string, std::string> Ignored;

  // The folder's record file, as Load reads it; why it is ignored noted.
  std::optional<TJson> LoadOf(const TFolder& folder) {
    std::string ignored;
    std::optional<TJson> record = Load(folder.Path, ignored);
    if (!ignored.empty())
      Ignored.try_emplace(ShownPathText((folder.Path / kRecordName).lexically_normal()),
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
    if (!folder.Read) {
      folder.Record = state_->LoadOf(folder);
      folder.Read = true;
    }
    if (!folder.Record) return TVerdict::Unknown;
    entry = Find(*folder.Record, plan);
  }
  // The record read is not changed until Save, by when Check is done.
  // A record that says nothing of the plan cannot vouch for its files,
  // whatever their times: they may have been written before the record
  // was begun, with other options, or by hand.
  if (entry == nullptr) return TVerdict::Stale;
  if (!entry->is_object() || entry->contains("failed") || recipe.Unknown) return TVerdict::Stale;
  const auto version = entry->find("version");
  const auto options = entry->find("options");
  const auto sources = entry->find("sources");
  const auto files = entry->find("files");
  if (version == entry->end() || *version != kMadeBy || options == entry->end() ||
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
               if (plan.MemberNameOf(PathFromText(name))) {
                 any = true;
                 all = all && newer(plan.Folder / PathFromText(name));
               }
               return false;
             });
  return any && all;
}

void TOutputRecords::Made(const TOutputPlan& plan, const TRecipe& recipe,
                          std::span<const fs::path> files) {
  // {"files":[...],"options":...,"sources":[...],"version":...}, its
  // members in the order the record's reader keeps them.
  std::string entry = "{\"files\":[";
  bool first = true;
  for (const fs::path& file : files) {
    const std::optional<std::string> name = NameInRecord(plan, file);
    if (const std::optional<TFileState> state = StateOf(file); name && state && state->Regular) {
      if (!std::exchange(first, false)) entry += ',';
      AppendFile(entry, *name, state->Size, state->Time);
    }
  }
  entry += "],\"options\":";
  AppendQuoted(entry, recipe.Options);
  entry += ",\"sources\":[";
  first = true;
  for (const TRecipe::TSource& source : recipe.Sources) {
    if (!std::exchange(first, false)) entry += ',';
    AppendFile(entry, source.Path, source.Size, source.Time);
  }
  entry += "],\"version\":";
  AppendQuoted(entry, kMadeBy);
  entry += '}';
  const auto [kind, key] = EntryOf(plan);
  std::lock_guard lock(state_->Mutex);
  TState::TFolder& folder = state_->FolderOf(plan.Folder);
  folder.Note(kind, key, entry);
  folder.Begins = true;
}

void TOutputRecords::Failed(const TOutputPlan& plan) {
  const auto [kind, key] = EntryOf(plan);
  const bool fileThere = WholeFileThere(plan);
  std::lock_guard lock(state_->Mutex);
  TState::TFolder& folder = state_->FolderOf(plan.Folder);
  folder.Note(kind, key, "{\"failed\":true}");
  folder.Begins = folder.Begins || fileThere;
  if (!folder.Begins && plan.Members) folder.FailedMembers.push_back(plan);
}

std::vector<std::string> TOutputRecords::Ignored() {
  std::lock_guard lock(state_->Mutex);
  return state_->IgnoredMessages();
}

std::vector<std::string> TOutputRecords::Save() {
  std::vector<std::string> faults;
  std::lock_guard lock(state_->Mutex);
  for (auto& [key, folder] : state_->Folders) {
    if (!folder.Changed()) continue;
    const fs::path path = folder.Path / std::string(kRecordName);
    std::error_code ec;
    if (!folder.Begins && !fs::exists(fs::symlink_status(path, ec))) {
      folder.Begins =
          !folder.FailedMembers.empty() && AnyMemberThere(folder.Path, folder.FailedMembers);
      folder.FailedMembers.clear();
      if (!folder.Begins) {
        folder.Files.clear();
        folder.Members.clear();
        continue;
      }
    }
    // Read again: another run may have written it meanwhile.
    std::optional<TJson> read = state_->LoadOf(folder);
    // Where it cannot be written, a record that is there says nothing true
    // of the files written now (their times changed): --update converts
    // them again; where none is, it goes by the times.
    const char* then = read ? "; --update will convert its inputs again"
                            : "; --update will go by the times of its files";
    const std::pair<const char*, std::string*> parts[] = {{"files", &folder.Files},
                                                          {"members", &folder.Members}};
    try {
      std::string text;
      if (!read) {
        // Nothing to merge with: the entries noted as they are (a name is
        // never noted twice by one batch, whose claims give each file to
        // one input).
        text = "{";
        for (const auto& [name, noted] : parts) {
          if (noted->empty()) continue;
          if (text.size() > 1) text += ',';
          AppendQuoted(text, name);
          text += ":{";
          text.append(*noted, 0, noted->size() - 1);
          text += '}';
        }
        text += '}';
      } else {
        TJson& record = *read;
        for (const auto& [name, noted] : parts) {
          if (noted->empty()) continue;
          // The entries noted, less the last comma, as one object, over
          // those of the same names read.
          noted->back() = '}';
          TJson changes = TJson::parse("{" + *noted);
          TJson& part = record[name];
          if (!part.is_object()) part = TJson::object();
          for (auto& item : changes.items()) part[item.key()] = std::move(item.value());
        }
        text = record.dump();
      }
      text += '\n';
      TOutputFile file(path);
      file.Write(text);
      file.Hide();
      file.Commit();
    } catch (const std::exception& e) {
      faults.push_back(std::string(e.what()) + then);
    }
    for (const auto& [name, text] : parts) std::string().swap(*text);
  }
  std::vector<std::string> messages = state_->IgnoredMessages();
  messages.insert(messages.end(), faults.begin(), faults.end());
  return messages;
}

}  // namespace sprconv
