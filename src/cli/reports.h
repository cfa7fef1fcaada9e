// What the command-line tools tell the user: error lines made safe for a
// terminal, the messages of exceptions, the closing line and exit statuses,
// and a run on standard input and output told as a batch of one.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace sccli {

inline constexpr int kExitOk = 0;      // every file done
inline constexpr int kExitFailed = 1;  // at least one file failed
inline constexpr int kExitUsage = 2;   // bad command line

// "tool: file: message\n", file and message made safe for a terminal.
std::string ErrorLine(std::string_view tool, std::string_view file, std::string_view message);

// The text of an exception for a user: its message, with a hint to
// --max-pixels for an image above the pixel limit, and "out of memory" for
// a failed allocation.
std::string MessageOf(const std::exception& e);

// The closing line "converted N of M files" (without a newline).
std::string SummaryLine(std::size_t done, std::size_t total);
// The same with the files up to date and those that failed counted apart:
// "converted 2, 4 up to date, 0 failed of 6 files".
std::string SummaryLine(std::size_t converted, std::size_t upToDate, std::size_t failed,
                        std::size_t total);

// A run on "-": standard input to standard output, told as a batch of one
// file named "-". Refuses a terminal as standard input (the input should come
// through a pipe: what names it) and, with binaryOutput, as standard output;
// then runs convert, which writes the output. Any exception becomes the
// error line of "-". Unless quiet, the closing line follows. Returns the
// exit status.
int RunStandardStreams(std::string_view tool, std::string_view what, bool binaryOutput, bool quiet,
                       const std::function<void()>& convert);

// Makes the output folder (and the folders above it) before a batch; false
// once the reason is on standard error, naming the folder.
bool MakeOutputFolder(std::string_view tool, const std::filesystem::path& dir);

}  // namespace sccli
