// What made the outputs of a folder, for --update: one small record file in
// each output folder (kRecordName, hidden from the folder's listing), written
// whole (it appears whole or not at all). Every batch that writes outputs
// into a folder keeps its record (a dry run writes none), so that what a
// run wrote is never taken for what the record said; only --update reads
// it. An input's outputs are up to date when the record says they were made
// by this version of the program with the same options, from the same
// inputs and frame list (by path, size and time of change), and every one of
// them is still there as it was written. A folder that has a record
// rebuilds what it says nothing of; one that has none (outputs made by an
// older version, or by hand) goes by the times of the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_plan.h"

namespace sprconv {

inline constexpr std::string_view kRecordName = ".sprite-converter.json";

// What made an input's outputs: the options that shape them (OptionsLine)
// and the files they are made of (the inputs, a frame list), each by path,
// size and time of its last change.
struct TRecipe {
  struct TSource {
    std::string Path;  // absolute, as recorded
    std::uint64_t Size = 0;
    std::int64_t Time = 0;
    bool operator==(const TSource&) const = default;
  };
  std::string Options;
  std::vector<TSource> Sources;
  // A source could not be looked at: nothing can be up to date.
  bool Unknown = false;
};

// The recipe of the inputs and the frame list (none when empty) with the
// options line; relative paths are taken from the folder cwd.
TRecipe RecipeOf(std::span<const std::filesystem::path> inputs,
                 const std::filesystem::path& frameList, std::string options,
                 const std::filesystem::path& cwd);

// The records of the folders a batch writes into. Thread-safe.
class TOutputRecords {
 public:
  TOutputRecords();
  ~TOutputRecords();
  TOutputRecords(const TOutputRecords&) = delete;
  TOutputRecords& operator=(const TOutputRecords&) = delete;

  enum class TVerdict { UpToDate, Stale, Unknown };
  // Whether the plan's files were made by the recipe and are as they were
  // written (a file of the plan missing, a link or not a regular file is
  // stale; so is a plan the record says nothing of); Unknown when the
  // folder has no record (none, or one ignored), for the times to decide.
  TVerdict Check(const TOutputPlan& plan, const TRecipe& recipe);
  // The same by the times of the files alone: up to date when every file of
  // the plan (for member files: those there, at least one) is a regular
  // file, not a link, newer than every source.
  static bool NewerThanSources(const TOutputPlan& plan, const TRecipe& recipe);

  // After a job: the files it wrote from the recipe; or that it failed
  // after its files were claimed (any of them may be half its own: none is
  // up to date).
  void Made(const TOutputPlan& plan, const TRecipe& recipe,
            std::span<const std::filesystem::path> files);
  void Failed(const TOutputPlan& plan);

  // Writes the record of each folder whose outputs were made or failed: a
  // record is begun where files were made, or where an input failed beside
  // files of its plan (which the times would take for up to date); a
  // folder where inputs only failed, with nothing of theirs there, gets
  // none. What could not be written, one message a folder (the outputs are
  // written all the same: a later --update converts them again where a
  // record is, else goes by the times), after the Ignored messages. A
  // record file that is ignored is written anew.
  std::vector<std::string> Save();
  // The record files read that are ignored as no record (not a regular
  // file, not valid JSON, too large or nested too deeply, not a JSON
  // object): one message each. Their folders count as having no record.
  std::vector<std::string> Ignored();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace sprconv
