/*
 * Runs the file as a one-input job whose other settings stay at their defaults, then moves the
 * first sprite of the first output into the result.
 */
#include "conversion/convert_file.h"

#include <utility>

#include "conversion/job.h"

namespace sprconv {

TConvertResult ConvertFile(const std::filesystem::path& fileName, const TConvertOptions& options) {
  TJobOptions job;
  job.Convert = options;
  TJobReport report = RunJob(fileName, job);
  TJobOutput& output = report.Outputs.front();
  TConvertResult result;
  result.OutputPath = std::move(output.Path);
  result.SpriteName = std::move(output.Sprites.front().Name);
  result.Layout = output.Sprites.front().Layout;
  result.FileSize = output.Bytes;
  return result;
}

}  // namespace sprconv
