/*
 * Builds the text the tools print and turns exceptions into error lines and exit statuses.
 * ErrorLine is the common path for failures: both the pipe run and the folder step catch
 * std::exception and print through it to standard error, so standard output carries only converted
 * data.
 */
#include "cli/reports.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "io/path_text.h"
#include "io/system.h"
#include "output/output_claims.h"
#include "text/option_texts.h"
#include "text/utf8_text.h"

namespace sccli {

std::string ErrorLine(std::string_view tool, std::string_view file, std::string_view message) {
  std::string line;
  // tool goes in unescaped, so pass a fixed program name, not user input.
  line.append(tool).append(": ").append(sprconv::EscapedText(file)).append(": ");
  line.append(sprconv::EscapedText(message)).append("\n");
  return line;
}

std::string MessageOf(const std::exception& e) {
  return sprconv::MessageOf(e);
}

std::string SummaryLine(std::size_t done, std::size_t total) {
  return "converted " + std::to_string(done) + " of " + std::to_string(total) + " files";
}

std::string SummaryLine(std::size_t converted, std::size_t upToDate, std::size_t failed,
                        std::size_t total) {
  return "converted " + std::to_string(converted) + ", " + std::to_string(upToDate) +
         " up to date, " + std::to_string(failed) + " failed of " + std::to_string(total) +
         " files";
}

int RunStandardStreams(std::string_view tool, std::string_view what, bool binaryOutput, bool quiet,
                       const std::function<void()>& convert) {
  bool done = false;
  try {
    // Both terminal checks come before convert, so a refused run has read and written nothing.
    if (sprconv::IsTerminal(sprconv::TStandardStream::Input))
      throw std::runtime_error("standard input is a terminal; give the " + std::string(what) +
                               " through a pipe");
    if (binaryOutput && sprconv::IsTerminal(sprconv::TStandardStream::Output))
      throw std::runtime_error("standard output is a terminal; redirect it");
    convert();
    // stdout is buffered, so a full disk may show only at this flush; unflushed, the run could
    // report success for lost output.
    if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
    done = true;
  } catch (const std::exception& e) {
    // Only std::exception is caught: convert must handle other thrown types itself, as spr2png
    // does with TStreamEnded.
    std::fputs(ErrorLine(tool, "-", MessageOf(e)).c_str(), stderr);
  }
  // quiet drops this line but not the error above; a failure gives "converted 0 of 1 files".
  if (!quiet) std::fprintf(stderr, "%s\n", SummaryLine(done ? 1 : 0, 1).c_str());
  return done ? kExitOk : kExitFailed;
}

bool MakeOutputFolder(std::string_view tool, const std::filesystem::path& dir) {
  try {
    sprconv::MakeOutputFolder(dir);
    return true;
  } catch (const std::exception& e) {
    std::fputs(ErrorLine(tool, sprconv::ShownPathText(dir), e.what()).c_str(), stderr);
    return false;
  }
}

}  // namespace sccli
