// One input into its output files: the job that png2spr (for files and for
// standard input) and the window run for every input, with one options
// record. One straight pass: read the image, plan its outputs, claim them,
// build each sprite and write it as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/job_options.h"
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
  std::string Path;  // "-" for the stream of TJobContext
  // Why the file was not written (the claims refused it); empty when it was.
  std::string Refusal;
  std::uint64_t Bytes = 0;  // written, or that would be in a dry run
  std::vector<TWrittenSprite> Sprites;
};

struct TJobReport {
  std::vector<TJobOutput> Outputs;
  // What the user should know of the input as a whole: the frame files of
  // an earlier cut that this run did not write (and left as they were).
  std::vector<std::string> Warnings;
  // Whether every output was written.
  bool Complete() const;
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

// The output file an input is known to write before it is read; "" when its
// outputs (a file a frame) are known only once it is cut. For TOutputClaims.
std::string PlannedOutput(const std::string& input, const TJobOptions& options);

// Converts the PNG file input (or "-" with standardInput, read from standard
// input, whose sprites are named options.Convert.SpriteName) with options.
// Throws for what fails the whole input: it cannot be read, decoded or
// converted, its planned output is refused (PlannedConflict), or a frame
// file is all it would write to a stream. A further output that the claims
// refuse is left out and reported in its TJobOutput; the others are written.
TJobReport RunJob(const std::string& input, const TJobOptions& options,
                  const TJobContext& context = {}, bool standardInput = false);

}  // namespace sprconv
