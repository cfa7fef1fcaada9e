// Input files, opened so that nothing but a regular file is ever read and
// opening never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace sprconv {

// An input that cannot be opened or read. The message names the cause.
class TInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// More bytes than a reader asked for at most (TInputFile::ReadAll).
class TInputTooLarge : public TInputError {
 public:
  explicit TInputTooLarge(std::uint64_t limit);
  std::uint64_t Limit() const { return limit_; }

 private:
  std::uint64_t limit_;
};

// What tells one state of a file from another: which file it is (its
// device and number), its size, and the times of the last change of its data
// and of the file itself (which no one can set back: a file written again
// has a new one, whatever its data's time is set to). Zero where the system
// does not say.
struct TFileVersion {
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds
  std::int64_t Changed = 0;
  bool operator==(const TFileVersion&) const = default;
};

// A file open for reading. Opened by path, it is a regular file, links
// followed: the path is looked at before it is opened, opened without
// blocking (O_NONBLOCK) and what was opened is looked at again, so a FIFO, a
// device, a socket or a folder is refused at once, also behind a link or
// when swapped in between ("not a regular file", "is a folder, not a file").
// FromDescriptor and StandardInput are the exception: whatever the caller
// has opened, read in order as it comes.
class TInputFile {
 public:
  explicit TInputFile(const std::filesystem::path& path);
  // A descriptor that is open already (a pipe), not closed by this object.
  static TInputFile FromDescriptor(int fd);
  // Standard input, not closed by this object.
  static TInputFile StandardInput();

  ~TInputFile();
  TInputFile(TInputFile&& other) noexcept;
  TInputFile& operator=(TInputFile&& other) noexcept;
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // A regular file; only standard input may be anything else.
  bool IsRegular() const { return regular_; }
  // The size when the file was opened; 0 for what is not a regular file.
  std::uint64_t Size() const { return size_; }
  // The file's version when it was opened, and as it is now (asked of the
  // open file: a file renamed over its path since is not this one).
  const TFileVersion& Opened() const { return opened_; }
  TFileVersion Now() const;

  // The first bytes of the file, up to size of them (fewer at its end),
  // read once, before any other read, and handed out again by the reads
  // that follow: a look at what a file holds costs its reader no read.
  std::span<const std::uint8_t> Peek(std::size_t size);
  // One read from the current position: the bytes read, 0 at the end.
  std::size_t Read(void* out, std::size_t size);
  // Reads until size bytes are in or the end is reached: the bytes read.
  std::size_t ReadFully(void* out, std::size_t size);
  // Reads from offset without moving the position, until size bytes are in
  // or the end of the file: the bytes read.
  std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size);
  // The rest of the file from the current position. Throws TInputTooLarge,
  // having read at most limit + 1 bytes, when there is more than limit.
  std::vector<std::uint8_t> ReadAll(std::uint64_t limit);

 private:
  TInputFile(int fd, bool owned);
  void Close() noexcept;

  int fd_ = -1;
  bool owned_ = true;
  bool regular_ = false;
  std::uint64_t size_ = 0;
  TFileVersion opened_{};
  std::vector<std::uint8_t> peeked_;  // the first bytes, of which
  std::size_t handed_ = 0;            // so many have been read again
  bool started_ = false;              // read from: nothing more to peek
};

}  // namespace sprconv
