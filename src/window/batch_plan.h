// What "Convert" will do, worked out off the window's thread before any
// file is converted: the inputs (the selected files, and the images of the
// selected folders as png2spr takes a folder; with --recursive those of the
// folders below too, mirrored below the output folder), the frame list, and
// the outputs already there that the batch would replace.
#pragma once

#include <QString>
#include <QStringList>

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
  // The job's options with what the plan adds: the frame list read.
  TJobOptions Options;
  // The outputs that are there already and that the batch would write
  // over: planned files, and the files of frames NAME_N beside where a
  // sheet's frames go (a cut may write each of them again).
  std::vector<std::string> Existing;
  // Why no batch can run, in png2spr's words; empty when it can.
  std::string Fault;
  // Whether every input is a GIF (which brings frames and durations of
  // its own).
  bool AllGifs = false;
};

// Works out the plan of a batch; options are the job's (their OutputDir a
// path from the root already). Names of files whose folder has no images,
// or that cannot be listed, give a Fault in png2spr's words.
TBatchPlan PlanBatch(const TBatchSelection& selection, const TJobOptions& options, bool recursive,
                     const TStopCheck& stopped);

// The images a folder stands for, as png2spr -r takes it: the regular files
// directly in it with the ending of a kind the library reads (InputKinds),
// in natural order, then (with recursive) those of its folders, each
// folder's after its own files, links to folders not followed. below
// receives each file's folder below the one named ("" for its own, "a/b").
// False, with error set in png2spr's words, when a folder cannot be listed.
bool FolderImages(const std::filesystem::path& folder, bool recursive,
                  std::vector<std::filesystem::path>& files, std::vector<std::string>& below,
                  std::string& error, const TStopCheck& stopped = {});

}  // namespace sprconv
