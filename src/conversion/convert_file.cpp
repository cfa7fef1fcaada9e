#include "conversion/convert_file.h"

#include <utility>

#include "conversion/convert_error.h"
#include "conversion/job.h"
#include "text/labels.h"
#include "text/utf8_text.h"

namespace sprconv {

std::string BasePath(std::string_view fileName) {
  if (fileName.size() >= 4) {
    std::string tail(fileName.substr(fileName.size() - 4));
    for (char& c : tail)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (tail == ".PNG" || tail == ".GIF")
      return std::string(fileName.substr(0, fileName.size() - 4));
  }
  return std::string(fileName);
}

std::string OutputPathText(std::string_view fileName, const TConvertOptions& options) {
  std::string path = BasePath(fileName);
  path += options.UnderscoreSeparator ? '_' : '.';
  path += options.Binary ? "spr" : "asm";
  return path;
}

std::filesystem::path OutputPathFor(const std::filesystem::path& fileName,
                                    const TConvertOptions& options) {
  return OutputPathText(fileName.native(), options);
}

std::string SpriteNameFor(const std::filesystem::path& fileName, const TConvertOptions& options) {
  if (!options.SpriteName.empty()) {
    if (!options.Binary) {
      if (std::string fault = LabelNameFault(options.SpriteName); !fault.empty())
        throw TConvertError(fault);
    }
    return options.SpriteName;
  }
  const std::string base = BasePath(fileName.native());
  const std::size_t slash = base.find_last_of('/');
  return LabelNameFrom(LowerCase(slash == std::string::npos
                                     ? std::string_view(base)
                                     : std::string_view(base).substr(slash + 1)));
}

TConvertResult ConvertFile(const std::filesystem::path& fileName, const TConvertOptions& options) {
  TJobOptions job;
  job.Convert = options;
  TJobReport report = RunJob(fileName.native(), job);
  TJobOutput& output = report.Outputs.front();
  TConvertResult result;
  result.OutputPath = output.Path;
  result.SpriteName = std::move(output.Sprites.front().Name);
  result.Layout = output.Sprites.front().Layout;
  result.FileSize = output.Bytes;
  return result;
}

}  // namespace sprconv
