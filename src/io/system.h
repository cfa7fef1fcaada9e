// The few things the tools ask of the operating system beyond files: whether
// a standard stream is a terminal, the stop signals, folder listings and
// name patterns. Everything that is not standard C++ stays behind these
// functions (and those of the input and output files), so that a port to
// another system touches only io/ and output/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprconv {

enum class TStandardStream { Input, Output, Error };

// A program's arguments as UTF-8 text on every system, and its standard
// streams set up for the tools: on Windows the arguments are read again as
// the system's wide text (the C runtime's narrow ones lose every character
// outside the code page), standard input and output carry bytes unchanged
// (no CRLF for LF), and the console shows UTF-8 and the progress line's
// control sequences. Elsewhere the arguments are taken as they are. Made
// once, first thing in main.
class TProgramArguments {
 public:
  TProgramArguments(int argc, char** argv);
  TProgramArguments(const TProgramArguments&) = delete;
  TProgramArguments& operator=(const TProgramArguments&) = delete;
  int Count() const { return static_cast<int>(pointers_.size()) - 1; }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;  // argv's form, ending in a null pointer
};

// Whether the stream is a terminal (not a file or a pipe).
bool IsTerminal(TStandardStream stream);

// This process's number, as the system counts processes.
std::uint64_t ProcessId();

// Catches the signals that ask a program to stop (SIGINT and SIGTERM; on
// Windows Ctrl+C and Ctrl+Break as SIGINT, and closing the console, logging
// off or shutting down as SIGTERM, for which the system waits a few seconds
// for the batch to stop) for as long as it lives, unless they were ignored when it was made (a
// batch started with nohup, or in the background of a shell without job control, stays deaf to
// them). A second signal ends the program at once. Caught() tells which signal came, 0 while none
// has; it may be asked from any thread. One at a time.
class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // The signal caught by the newest TStopSignals, 0 for none.
  static int Caught();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// What a folder entry is, links followed.
enum class TEntryKind { File, Folder, Other };

struct TFolderEntry {
  std::string Name;  // the system's bytes, as listed
  TEntryKind Kind = TEntryKind::Other;
};

// The entries of folder whose names do not start with ".", that are of the
// wanted kind, links followed (a link that leads nowhere is left out), and
// whose names accept takes (all when it is empty), in the listing's order.
// Empty when the folder cannot be listed. One pass over the listing: only
// links and entries of unknown kind, of names accepted, are looked at one by
// one, so a folder of thousands of files is listed in milliseconds.
std::vector<TFolderEntry> ListFolder(const std::filesystem::path& folder, TEntryKind wanted,
                                     const std::function<bool(std::string_view)>& accept = {});

// What a file is as far as rebuilding it goes: links followed.
struct TFileState {
  bool Regular = false;
  std::uint64_t Size = 0;
  // The time of its last change, in the system's own units (compared only
  // with times of the same system).
  std::int64_t Time = 0;
};
// The file's state; nothing when it is not there (or cannot be looked at).
std::optional<TFileState> StateOf(const std::filesystem::path& path);

// The paths a shell pattern ("art/*.png") matches, sorted; empty when it
// matches none. On Windows, whose shells leave patterns to the programs, "*"
// and "?" are matched here, in any component, letters in any case as the
// file system compares them, and names beginning with "." or hidden are
// matched only by a pattern that begins with ".".
std::vector<std::string> MatchPattern(const std::string& pattern);

}  // namespace sprconv
