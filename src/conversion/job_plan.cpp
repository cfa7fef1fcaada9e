/*
 * Turns input paths and options into job plans without opening any file: folder, base name,
 * separator and extension on one side, the sprites' name on the other. The plans for an input and
 * for a joined file take both from the same two helpers, so a sprite's default name follows its
 * file's base. Standard input skips them, having no path to name anything after.
 */
#include "conversion/job_plan.h"

#include <utility>

#include "conversion/convert_error.h"
#include "io/path_text.h"
#include "text/labels.h"

namespace sprconv {
namespace {

// The outputs named base in folder, as the options write them.
TOutputPlan OutputsOf(std::filesystem::path folder, std::filesystem::path base,
                      const TConvertOptions& options) {
  TOutputPlan plan;
  plan.Folder = std::move(folder);
  plan.Base = std::move(base);
  plan.Separator = options.UnderscoreSeparator ? '_' : '.';
  plan.Extension = options.Binary ? "spr" : "asm";
  return plan;
}

std::string NameFrom(const std::filesystem::path& base, const TConvertOptions& options) {
  if (!options.SpriteName.empty()) {
    // Only assembler output needs a valid label; for a binary sprite the typed name passes through
    // unchanged.
    if (!options.Binary) {
      if (std::string fault = LabelNameFault(options.SpriteName); !fault.empty())
        throw TConvertError(fault);
    }
    return options.SpriteName;
  }
  return LabelNameFrom(LowerCase(PathText(base)));
}

}  // namespace

namespace {

// The length of text without the ending of a format read, when it has one
// after at least one character.
std::size_t WithoutReadEnding(std::string_view text) {
  for (const std::string_view ending : ReadEndings()) {
    // Keeps the subtraction below from wrapping round, and leaves a file called just ".png" its
    // whole name.
    if (text.size() <= ending.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < ending.size() && same; ++k) {
      char c = text[text.size() - ending.size() + k];
      // Folds ASCII capitals of the text only, so the endings compared with must be in lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == ending[k];
    }
    if (same) return text.size() - ending.size();
  }
  return text.size();
}

}  // namespace

std::filesystem::path OutputBase(const std::filesystem::path& input) {
  std::filesystem::path name = input.filename();
  const std::string text = PathText(name);
  // Only a known ending goes: "walk.01.PNG" gives "walk.01", while "walk.01" stays whole instead
  // of losing ".01".
  if (WithoutReadEnding(text) != text.size()) return name.replace_extension();
  return name;
}

std::string SpriteNameOfFrame(std::string_view frameName) {
  if (frameName.empty()) return {};
  return LabelNameFrom(LowerCase(frameName.substr(0, WithoutReadEnding(frameName))));
}

bool FormatShapesOutputs(const TJobOptions& options) {
  return options.FileAFrame();
}

bool OwnTimingOf(const TJobOptions& options, const TInputFormat* format) {
  return format != nullptr && format->OwnTiming && options.Join.empty() &&
         options.FramePolls.empty();
}

TJobPlan PlanJob(const std::filesystem::path& input, const TJobOptions& options,
                 const TInputFormat* format, const std::filesystem::path& subfolder) {
  TJobPlan plan;
  plan.Inputs = {input};
  if (FormatShapesOutputs(options)) plan.Format = format;
  std::filesystem::path folder = input.parent_path();
  if (!options.OutputDir.empty())
    folder = subfolder.empty()
                 ? std::filesystem::path(options.OutputDir)
                 : (std::filesystem::path(options.OutputDir) / subfolder).lexically_normal();
  plan.Outputs = OutputsOf(std::move(folder), OutputBase(input), options.Convert);
  // A GIF is an animation of one file however it is cut.
  if (options.FileAFrame() && !OwnTimingOf(options, format)) {
    plan.Outputs.Whole = false;
    plan.Outputs.Members = true;
  }
  // Read from the plan because the base was moved into it; a bad typed label throws here, before
  // any plan is returned.
  plan.SpriteName = NameFrom(plan.Outputs.Base, options.Convert);
  return plan;
}

TJobPlan PlanJoin(std::vector<std::filesystem::path> inputs, const TJobOptions& options) {
  TJobPlan plan;
  std::filesystem::path folder = options.OutputDir;
  // Must come before the inputs are moved into the plan, which leaves none to take a folder from.
  if (folder.empty() && !inputs.empty()) folder = inputs.front().parent_path();
  plan.Inputs = std::move(inputs);
  plan.Outputs = OutputsOf(std::move(folder), options.Join, options.Convert);
  plan.SpriteName = NameFrom(plan.Outputs.Base, options.Convert);
  return plan;
}

TJobPlan PlanStandardInput(const TJobOptions& options) {
  TJobPlan plan;
  plan.StandardInput = true;
  plan.Outputs.Whole = false;
  // Taken as typed, with no label check; an empty name stays empty.
  plan.SpriteName = options.Convert.SpriteName;
  return plan;
}

std::filesystem::path OutputPathFor(const std::filesystem::path& input,
                                    const TConvertOptions& options) {
  return OutputsOf(input.parent_path(), OutputBase(input), options).File();
}

std::string SpriteNameFor(const std::filesystem::path& input, const TConvertOptions& options) {
  return NameFrom(OutputBase(input), options);
}

}  // namespace sprconv
