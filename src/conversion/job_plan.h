// What a job will do, decided before its input is read: every file it
// writes (its output plan) and the name of its sprites. The one place that
// names outputs: the job, the claims, --update, the stale-frame warning and
// both front ends take their paths from here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/input_images.h"
#include "conversion/job_options.h"
#include "output/output_plan.h"

namespace sprconv {

struct TJobPlan {
  // The input, or a joined file's inputs in their order; none for standard
  // input.
  std::vector<std::filesystem::path> Inputs;
  bool StandardInput = false;
  // What it writes: one file, or a file a frame (members named by the
  // frames' places); Empty for standard output.
  TOutputPlan Outputs;
  // The sprites' name; a frame's adds _N.
  std::string SpriteName;
  // The input's format when the plan had to look at it (it changes the
  // outputs: FormatShapesOutputs), else null.
  const TInputFormat* Format = nullptr;
};

// The name an input's outputs are made of: its file name without its
// ending when that is the ending of a format read (".png", ".gif", in any
// letter case, after at least one character).
std::filesystem::path OutputBase(const std::filesystem::path& input);

// Whether an input's format changes the files it writes: a sheet cut into a
// file a frame from a PNG is one animation from a GIF, which has its own
// timing.
bool FormatShapesOutputs(const TJobOptions& options);
// Whether an input of the format is an animation timed by its own durations
// (a GIF): unless durations are given, and not as part of a joined file.
bool OwnTimingOf(const TJobOptions& options, const TInputFormat* format);

// The plan of an input: its outputs beside it, or in the options' OutputDir
// (within which subfolder, the folder it lies in below a folder named,
// is mirrored); a file a frame for a sheet's frames that are not chained
// (FileAFrame). format: as FormatOfFile tells it, needed only where
// FormatShapesOutputs (else taken as the first format, PNG). Throws
// TConvertError for a typed sprite name that is no assembler label.
TJobPlan PlanJob(const std::filesystem::path& input, const TJobOptions& options,
                 const TInputFormat* format = nullptr, const std::filesystem::path& subfolder = {});
// The plan of a joined file (options.Join): NAME.spr (NAME_spr, NAME.asm) in
// OutputDir, else beside the first input.
TJobPlan PlanJoin(std::vector<std::filesystem::path> inputs, const TJobOptions& options);
// Standard input into standard output: no file. Its sprite is named
// options.Convert.SpriteName.
TJobPlan PlanStandardInput(const TJobOptions& options);

// The sprite name a frame list gives a frame of that name: the name
// without the ending of a format read (".png", in any letter case, after at
// least one character), lower-cased and made a label as a file's name is
// ("Hero/Walk 01.png" gives "hero_walk_01"); empty for a frame without a
// name.
std::string SpriteNameOfFrame(std::string_view frameName);

// The file ConvertFile writes for the input: beside it, base, "." or "_",
// then "spr" or "asm".
std::filesystem::path OutputPathFor(const std::filesystem::path& input,
                                    const TConvertOptions& options);
// The options' SpriteName as typed, or else the input's OutputBase,
// lower-cased (full Unicode lower-casing) and made a label (LabelNameFrom).
// For assembler output a typed name that is no valid label
// (IsValidLabelName) is refused with TConvertError: the assembler would read
// the rest of the line as something else.
std::string SpriteNameFor(const std::filesystem::path& input, const TConvertOptions& options);

}  // namespace sprconv
