// A batch: the inputs of a run, converted with one options record. The core
// that png2spr and the window share: every input's outputs are planned and
// claimed in input order before any is converted (so that what each input
// writes never depends on how many are converted at once, or in which
// order they end), the images share one pixel budget, every batch that
// writes records what made its outputs in their folders (--update alone
// asks those records), and each input's outcome is told in the same
// words by both front ends. The front ends bring the threads and show the
// outcomes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/job.h"
#include "conversion/job_options.h"
#include "io/input_list.h"
#include "io/stop.h"

namespace sprconv {

// The inputs a run names, as png2spr takes them: folders stand for the
// images in them (ExpandInputs with the endings of the formats read).
std::vector<TListedInput> ExpandImageInputs(const std::vector<std::string>& inputs,
                                            std::string& error, bool recursive = false);

// What became of one input, or of a joined file.
struct TInputOutcome {
  enum class TStatus { Converted, UpToDate, Failed };
  TStatus Status = TStatus::Failed;
  // What was written (or would be in a dry run).
  TJobReport Report;
  // Why it failed, as a user reads it.
  std::string Error;
  // What a user is told of it, each line as png2spr prints it after
  // "png2spr: FILE: ": the failure, or (with warnings) those of its sprites
  // and of the input ("warning: ...").
  std::vector<std::string> Messages(bool warnings = true) const;
};

class TBatch {
 public:
  // folder: an output folder given without a path from the root lies in
  // it, and messages name the files in it relative to it (the window's
  // folder); empty: the working folder, and paths as given. With the
  // options' NaturalOrder the inputs are taken in natural order.
  TBatch(std::vector<TListedInput> inputs, TJobOptions options, std::filesystem::path folder = {});
  ~TBatch();
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

  const TJobOptions& Options() const { return options_; }

  // What --animate lacks for these inputs (AnimateFault), those that are
  // not animations of their own bringing what others says; the inputs'
  // first bytes are looked at where that decides it.
  std::optional<std::string> AnimateFault(TAnimateInputs others) const;

  // Makes the output folder and the folders above it, unless there or a dry
  // run. Throws std::runtime_error "DIR: cannot create the output folder:
  // reason".
  void MakeOutputFolder() const;

  // Plans every input and claims its outputs, in input order. Once, before
  // the first Run; it looks at each folder and at some files, long enough
  // to keep it off a window's event thread. Throws for what fails the
  // whole batch.
  void Prepare();

  // What the user should know of the run as a whole, found by Prepare: the
  // inputs of a join given out of natural order (the first such pair), and
  // assembler outputs whose labels would be the same though their names
  // are not.
  const std::vector<std::string>& Warnings() const;

  // The units of work: one an input, or one for a joined file.
  std::size_t Count() const;
  // A unit as the user knows it: its input, or the joined file.
  std::string Label(std::size_t unit) const;
  // For lines about what it wrote: its input, or "FIRST and N more" for a
  // joined file.
  std::string Name(std::size_t unit) const;

  // Converts a unit (after Prepare), on any thread: its outcome, failed or
  // not. Throws TStopped only, when stopped says so before the unit is done:
  // then it is abandoned: the file being written never appears, those of a
  // sheet's frames written before it stay, and its record says it failed.
  // listSprites: whether the report lists every sprite written, not only
  // those with warnings.
  TInputOutcome Run(std::size_t unit, const TStopCheck& stopped = {}, bool listSprites = false);

  // After the last Run (also after one stopped): writes the record of what
  // each output folder's files were made from (for --update), unless it is
  // a dry run. What could not be written, and the record files ignored as
  // damaged, for warnings: never a failure of the inputs converted.
  std::vector<std::string> Finish();

 private:
  struct TState;
  std::vector<TListedInput> inputs_;
  TJobOptions options_;
  std::filesystem::path folder_;
  std::unique_ptr<TState> state_;
};

}  // namespace sprconv
