// Which outputs a batch may write: never one of its inputs, never what
// another input of the batch writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "output/output_plan.h"

namespace sprconv {

// An input of a batch, as the claims need to know it.
struct TClaimInput {
  std::filesystem::path Path;
  // Listed in its folder as a regular file, not a link: nothing more is
  // looked up about it unless an output may be another name of it.
  bool ListedFile = false;
};

// The outputs of a batch, claimed for its inputs. Files are compared by what
// the file system will write: paths by their real folder (links resolved)
// and their name, case-folded where that folder ignores case (FAT, exFAT, a
// case-insensitive folder), so that one file spelt two ways is one file;
// and a file that is there by what it is (a hard link or a link to an
// input is that input). Whether a folder ignores case is found out once per
// folder (FolderIgnoresCase).
//
// Each input's plan is claimed whole, before anything is read, in input
// order: of two inputs that would write one file, or the same member files
// (two sheets of one name into one folder, whichever frames each would
// write), the first writes them and the later is refused whole, naming
// both, whatever order the inputs are then converted in. A planned file
// that is there is looked at then (one lstat); member files, known only
// once the input is read, by ClaimFiles before the input writes the first.
class TOutputClaims {
 public:
  // inputs: every input of the batch; plans[i]: what input i writes (Empty:
  // nothing of its own). An input that is not a regular file claims
  // nothing: it fails on its own when it is opened, and must not keep
  // another input from its output. Messages name the paths as given, or
  // relative to shownFrom when they lie in that folder (the window names
  // files as its list shows them).
  TOutputClaims(std::vector<TClaimInput> inputs, const std::vector<TOutputPlan>& plans,
                std::filesystem::path shownFrom = {});
  ~TOutputClaims();
  TOutputClaims(const TOutputClaims&) = delete;
  TOutputClaims& operator=(const TOutputClaims&) = delete;

  // Why input i may not write its plan: a file of it is one of the inputs,
  // which would be lost, or an earlier input writes it too (under this or
  // another spelling: the message names both); "" when it may.
  const std::string& PlannedConflict(std::size_t input) const;

  // The files input i is about to write, all of them before the first is
  // written: "" when every one may be, else why not. A member file of its
  // plan is refused when it is there as another name of an input (a hard
  // link, a link leading to one) or as a folder; a file outside its plan
  // is checked as a planned one is and claimed for the input. Thread-safe.
  std::string ClaimFiles(std::size_t input, std::span<const std::filesystem::path> files);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Whether names in the folder dir are found under another case: probed with
// a name that is there (looked up with its ASCII letters' case swapped), or
// with a short temporary file where none has a letter. A folder that is not
// there is answered for by the nearest folder above it that is.
bool FolderIgnoresCase(const std::filesystem::path& dir);

// Creates the output folder and its parents unless it is there; throws
// std::runtime_error "cannot create the output folder: reason" on failure.
void MakeOutputFolder(const std::filesystem::path& dir);

}  // namespace sprconv
