// Which outputs a batch may write: never one of its inputs, never what
// another input of the batch writes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sprconv {

// The outputs of a batch, claimed for its inputs. Files are compared by what
// the file system will write: the same file by device and inode, however it
// is spelt (a link, another path, a hard link), and paths by their real
// folder (links resolved) and their name, case-folded where that folder
// ignores case (FAT, exFAT, a case-insensitive folder), so that one file
// spelt two ways is one file. Whether a folder ignores case is found out
// once per folder (FolderIgnoresCase). Thread-safe.
class TOutputClaims {
 public:
  // inputs: every input of the batch; planned[i]: the output that input i is
  // known to write before it is read, or "" when its outputs are known only
  // later (the files of a sheet's frames). Planned outputs are decided at
  // once, in input order: of two inputs with one output, the first writes it.
  // Messages name the paths as given, or relative to shownFrom when they lie
  // in that folder (the window names files as its list shows them).
  TOutputClaims(std::vector<std::string> inputs, const std::vector<std::string>& planned,
                std::string shownFrom = {});
  ~TOutputClaims();
  TOutputClaims(const TOutputClaims&) = delete;
  TOutputClaims& operator=(const TOutputClaims&) = delete;

  // Why input i may not write its planned output: it is one of the inputs,
  // which would be lost, or an earlier input writes it too (under this or
  // another spelling: the message names both); "" when it may.
  const std::string& PlannedConflict(std::size_t input) const;

  // A further output of input i, found while it is converted: "" when it may
  // be written, else why not (as PlannedConflict, against every input and
  // every output planned or claimed so far).
  std::string Claim(const std::string& output, std::size_t input);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Whether names in the folder dir are found under another case: probed with
// a name that is there (looked up with its ASCII letters' case swapped), or
// with a short temporary file where none has a letter. A folder that is not
// there is answered for by the nearest folder above it that is.
bool FolderIgnoresCase(const std::string& dir);

// The last component of path (what follows its last "/"), placed in dir.
std::string InFolder(std::string_view dir, std::string_view path);

// Creates the output folder and its parents unless it is there; throws
// std::runtime_error "cannot create the output folder: reason" on failure.
void MakeOutputFolder(const std::string& dir);

}  // namespace sprconv
