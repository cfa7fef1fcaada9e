// What "Convert" will do, worked out off the window's thread before any
// file is converted: the inputs (the selected files, and the images of the
// selected folders as png2spr takes a folder; with --recursive those of the
// folders below too, mirrored below the output folder), the frame list, and
// the outputs already there that the batch would replace, by the plan of
// each input that the batch itself will follow.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_run.h"
#include "conversion/job_options.h"
#include "io/stop.h"

namespace sprconv {

// What the file list holds selected, by name, in its folder.
struct TBatchSelection {
  QString Folder;
  QStringList Files;
  QStringList Folders;
};

struct TBatchPlan {
  std::vector<TBatchFile> Files;
  // The job's options with what the plan adds: the frame list read. An
  // output folder given without a path from the root stays so: the batch
  // puts it in the selection's folder.
  TJobOptions Options;
  // The outputs that are there already and that the batch would write
  // over, in natural order: the files of each input's plan (PlanJob,
  // PlanJoin), and for a file a frame every file there that is named as
  // one of its frames (a cut may write each of them again). Those that
  // --update will leave as they are, and the inputs themselves (which the
  // batch refuses to replace), are not among them.
  std::vector<std::filesystem::path> Existing;
  // Why no batch can run, in png2spr's words; empty when it can.
  std::string Fault;
};

// Works out the plan of a batch with the job's options. A folder that
// cannot be listed, a selection without images, a frame list that cannot
// be read and --animate without the frames it shows give a Fault in
// png2spr's words.
TBatchPlan PlanBatch(const TBatchSelection& selection, const TJobOptions& options, bool recursive,
                     const TStopCheck& stopped);

}  // namespace sprconv
