// One input into its output files: the job that png2spr (for files and for
// standard input) and the window run for every input of a batch, with one
// options record and the input's plan. One straight pass: open the input,
// claim every file of the plan, build each sprite and write it as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/job_options.h"
#include "conversion/job_plan.h"
#include "io/pixel_budget.h"
#include "io/stop.h"
#include "output/output_claims.h"
#include "output/stream.h"
#include "sprite/sprite_types.h"

namespace sprconv {

// One sprite of an output file, as written.
struct TWrittenSprite {
  std::string Name;
  // Finished: after packing, PixelSize and MaskSize are the blocks' bytes.
  TSpriteLayout Layout;
  // What the file format forces on the sprite but the user surely did not
  // mean (SpriteWarnings).
  std::vector<std::string> Warnings;
};

// One output file of a job, in the order they were made.
struct TJobOutput {
  std::filesystem::path Path;  // "-" for the stream of TJobContext
  std::uint64_t Bytes = 0;     // written, or that would be in a dry run
  std::vector<TWrittenSprite> Sprites;
};

struct TJobReport {
  std::vector<TJobOutput> Outputs;
  // What the user should know of the input as a whole: the frame files of
  // an earlier cut that this run did not write (and left as they were).
  std::vector<std::string> Warnings;
};

// What a job takes from the batch it is part of; every part may be left out.
struct TJobContext {
  // The outputs of the batch; InputIndex is the input's place in them.
  TOutputClaims* Claims = nullptr;
  std::size_t InputIndex = 0;
  // Memory for the batch's images: the job holds its image's share while it
  // works.
  TPixelBudget* Budget = nullptr;
  // Asked between steps and before every write: TStopped is thrown, and a
  // file being written is abandoned (its temporary file removed).
  TStopCheck Stopped;
  // When set, the job's one output goes here instead of into a file.
  TStream* Stream = nullptr;
  // Whether each output's Sprites lists every sprite written (png2spr
  // --verbose); otherwise only those with warnings, so that the report of a
  // sheet of many frames stays small.
  bool ListSprites = true;
};

// Converts the plan's input (a PNG or GIF file, by what it holds; standard
// input, a PNG; a joined file's inputs) with options. Every file of the
// plan is claimed before the first is written, and every failure fails the
// whole job, before anything is replaced where it can be known (a file the
// claims refuse, an image that cannot be read or cut, a GIF without an
// image): what is thrown names the cause. A GIF gives one image a frame as
// it is shown, timed by its delays unless options.FramePolls are given: one
// file of them all. The frames of several inputs (a joined file) are timed
// and checked before any is built; one image is held at a time, and what
// fails in one of them is thrown as TConvertError naming it.
TJobReport RunJob(const TJobPlan& plan, const TJobOptions& options,
                  const TJobContext& context = {});
// The same for the plan of one input (PlanJob), and of a joined file
// (PlanJoin).
TJobReport RunJob(const std::filesystem::path& input, const TJobOptions& options,
                  const TJobContext& context = {});
TJobReport RunJoinJob(std::vector<std::filesystem::path> inputs, const TJobOptions& options,
                      const TJobContext& context = {});

}  // namespace sprconv
