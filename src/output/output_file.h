// An output file that appears whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "output/stream.h"

namespace sprconv {

// Writes into a temporary file in the target's folder and renames it over the
// target only in Commit, once every byte is on disk.
//
// Where the system allows it, the temporary file has no name at all
// (O_TMPFILE) while it is written, so nothing is left behind even if the
// process is killed: Commit links a new target in under its own name (one
// change to the folder instead of two; batches of many files into one folder
// wait on each other for those), and gives a replacement a short temporary
// name only to rename it over the target at once. Elsewhere the temporary
// file is named from the start. Temporary names are short (".sc-" and 8
// letters or digits), whatever the length of the target's name.
//
// With replace false, Commit fails when the target exists instead of
// replacing it, also where the file system has no hard links (FAT, exFAT). Destroyed without Commit
// (an error passed through), it removes the temporary file, so an older output of the same name
// stays exactly as it was. An existing target that may not be written (no write permission) is
// refused when the file is opened, as is a target that is a folder. On success a replaced file
// keeps its permission bits, less the set-user-ID, set-group-ID and sticky bits.
class TOutputFile final : public TStream {
 public:
  explicit TOutputFile(std::filesystem::path target, bool replace = true);
  ~TOutputFile() override;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  using TStream::Write;
  void Write(const void* data, std::size_t size) override;
  // Flushes, closes and renames the temporary file over the target.
  void Commit();
  // Before Commit: the file is one that a folder's listing leaves out by
  // default (a record the program keeps beside the user's files). Where
  // files are hidden by their names, as here, the target's name begins
  // with a dot and nothing more is done; a system that hides files by an
  // attribute gives the file that attribute before it takes the target's
  // name, so that it never appears unhidden.
  void Hide();

  const std::filesystem::path& Target() const { return target_; }
  std::uint64_t BytesWritten() const { return written_; }

 private:
  void Flush();
  void WriteAll(const std::uint8_t* data, std::size_t size);
  void Discard() noexcept;
  void CommitUnnamed();
  void CommitNew();
  std::filesystem::path Folder() const;
  std::string TempName() const;

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  bool replace_ = true;
  bool unnamed_ = false;    // fd_ is an O_TMPFILE file, temp_ is empty
  bool replacing_ = false;  // unnamed_, and the target existed when it was opened
  bool committed_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace sprconv
