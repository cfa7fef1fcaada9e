// Outputs kept off the inputs of a batch and off each other, planned whole.
#include "output/output_claims.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exfat_folder.h"
#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The plan of one file, "folder/base.extension".
sprconv::TOutputPlan FilePlan(const fs::path& file) {
  sprconv::TOutputPlan plan;
  plan.Folder = file.parent_path();
  plan.Base = file.stem();
  plan.Extension = file.extension().string().substr(1);
  return plan;
}

// The plan of a sheet's frame files, "folder/base_N.spr".
sprconv::TOutputPlan FramesPlan(const fs::path& folder, const std::string& base) {
  sprconv::TOutputPlan plan;
  plan.Folder = folder;
  plan.Base = base;
  plan.Extension = "spr";
  plan.Whole = false;
  plan.Members = true;
  return plan;
}

std::vector<sprconv::TClaimInput> Inputs(const std::vector<std::string>& paths) {
  std::vector<sprconv::TClaimInput> inputs;
  for (const std::string& path : paths) inputs.push_back({path, false});
  return inputs;
}

std::vector<sprconv::TOutputPlan> FilePlans(const std::vector<std::string>& files) {
  std::vector<sprconv::TOutputPlan> plans;
  for (const std::string& file : files)
    plans.push_back(file.empty() ? sprconv::TOutputPlan{.Whole = false} : FilePlan(file));
  return plans;
}

std::string ClaimOne(sprconv::TOutputClaims& claims, std::size_t input, const fs::path& file) {
  const std::vector<fs::path> files = {file};
  return claims.ClaimFiles(input, files);
}

// An output is compared with every input of the run by the file it is, not
// by its spelling: by its folder and name when planned, by what the file
// there is before it is written; two inputs writing one output are caught
// as before.
TEST(OutputClaimsTest, PlannedOutputsFindInputsUnderAnyName) {
  sctest::TTempDir dir;
  for (const char* name : {"a.png", "a.spr", "b.png", "keep.spr", "c.png", "C.png", "e.png"})
    sctest::WriteFile(dir / name, {1});
  fs::create_hard_link(dir / "keep.spr", dir / "b.spr");
  fs::create_symlink(dir / "a.spr", dir / "link.spr");
  fs::create_directory_symlink(dir.Path(), dir / "alias");
  const std::string d = dir.Path().string() + "/";
  // e.PNG is not there: it claims no output, and e.png, after it, writes
  // theirs; nor does the folder alias, nor do two names of nothing.
  const std::vector<std::string> inputs = {
      d + "a.png", d + "alias/a.spr", d + "b.png", d + "keep.spr", d + "./c.png", d + "C.png",
      d + "e.PNG", d + "e.png",       d + "alias", d + "f.png",    d + "F.png"};
  const std::vector<std::string> outputs = {d + "a.spr", d + "link.spr", d + "b.spr", d + "new.spr",
                                            d + "c.spr", d + "c.spr",    d + "e.spr", d + "e.spr",
                                            d + "e.spr", d + "f.spr",    d + "f.spr"};
  ASSERT_EQ(inputs.size(), outputs.size());
  sprconv::TOutputClaims claims(Inputs(inputs), FilePlans(outputs));
  std::vector<std::string> conflicts;
  for (std::size_t i = 0; i < inputs.size(); ++i) conflicts.push_back(claims.PlannedConflict(i));
  EXPECT_EQ(conflicts[0], d + "a.spr would replace the input " + d + "alias/a.spr; not converted");
  // A link to an input, and another name of one, are found by what is there.
  EXPECT_EQ(conflicts[1],
            d + "link.spr would replace the input " + d + "alias/a.spr; not converted");
  EXPECT_EQ(conflicts[2], d + "b.spr would replace the input " + d + "keep.spr; not converted");
  EXPECT_EQ(conflicts[3], "");
  EXPECT_EQ(conflicts[4], "");
  EXPECT_EQ(conflicts[5], d + "c.spr is already the output of " + d + "./c.png; not converted");
  for (std::size_t i = 6; i < conflicts.size(); ++i) EXPECT_EQ(conflicts[i], "") << inputs[i];

  // A file outside an input's plan is claimed against the same writers.
  sprconv::TOutputClaims later(Inputs(inputs), FilePlans(outputs));
  EXPECT_EQ(ClaimOne(later, 6, d + "e.spr"),
            d + "e.spr is already the output of " + d + "e.png; not converted");
  EXPECT_EQ(ClaimOne(later, 10, d + "f.spr"), "");
  // The plan's own files are written as they were claimed.
  EXPECT_EQ(ClaimOne(later, 3, d + "new.spr"), "");
}

// The frame files of a sheet are claimed whole, before any is known: never
// an input, never the file or the frame files of another input, whichever
// frames each would write; files outside a plan are claimed once.
TEST(OutputClaimsTest, FrameFilesAreClaimedWhole) {
  sctest::TTempDir dir;
  const std::string d = dir.Path().string() + "/";
  for (const char* name :
       {"a/Idle.png", "b/Idle.png", "walk.png", "run.png", "jump.png", "Idle_3.gif", "c/x_2.spr"})
    sctest::WriteFile(dir / name, {1});
  const std::vector<std::string> inputs = {d + "a/Idle.png", d + "b/Idle.png", d + "Idle_3.gif",
                                           d + "walk.png",   d + "run.png",    d + "jump.png",
                                           d + "c/x_2.spr",  d + "x.png"};
  sctest::WriteFile(dir / "x.png", {1});
  std::vector<sprconv::TOutputPlan> plans = {
      FramesPlan(dir / "c", "Idle"),  FramesPlan(dir / "c", "Idle"), FilePlan(d + "c/Idle_3.spr"),
      FramesPlan(dir.Path(), "walk"), FilePlan(d + "run.spr"),       FilePlan(d + "jump.spr"),
      FilePlan(d + "c/x_2.png"),      FramesPlan(dir / "c", "x")};
  sprconv::TOutputClaims claims(Inputs(inputs), plans);
  EXPECT_EQ(claims.PlannedConflict(0), "");
  EXPECT_EQ(claims.PlannedConflict(1),
            d + "c/Idle_N.spr are already the outputs of " + d + "a/Idle.png; not converted");
  EXPECT_EQ(claims.PlannedConflict(2), d + "c/Idle_3.spr is one of " + d +
                                           "c/Idle_N.spr, already the outputs of " + d +
                                           "a/Idle.png; not converted");
  EXPECT_EQ(claims.PlannedConflict(7),
            d + "c/x_N.spr would replace the input " + d + "c/x_2.spr; not converted");

  // The frames of the plan, found once the sheet is cut: looked at before
  // the first is written.
  const std::vector<fs::path> frames = {d + "walk_0.spr", d + "walk_12.spr"};
  EXPECT_EQ(claims.ClaimFiles(3, frames), "");
  EXPECT_EQ(claims.ClaimFiles(3, frames), "");
  fs::create_directory(dir / "walk_12.spr");
  EXPECT_EQ(claims.ClaimFiles(3, frames), "cannot write " + d + "walk_12.spr: Is a directory");
  fs::create_hard_link(dir / "run.png", dir / "walk_0.spr");
  EXPECT_EQ(ClaimOne(claims, 3, d + "walk_0.spr"),
            d + "walk_0.spr would replace the input " + d + "run.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 5, d + "walk_0.spr"), d + "walk_0.spr is one of " + d +
                                                       "walk_N.spr, already the outputs of " + d +
                                                       "walk.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 3, d + "run.spr"),
            d + "run.spr is already the output of " + d + "run.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 4, d + "./walk.png"),
            d + "./walk.png would replace the input " + d + "walk.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 5, d + "jump.spr"), "");

  // The file of an earlier input takes the frame files of a later one.
  sprconv::TOutputClaims fileFirst(Inputs({d + "Idle_3.gif", d + "a/Idle.png"}),
                                   {FilePlan(d + "c/Idle_3.spr"), FramesPlan(dir / "c", "Idle")});
  EXPECT_EQ(fileFirst.PlannedConflict(1), d + "c/Idle_N.spr would include " + d +
                                              "c/Idle_3.spr, already the output of " + d +
                                              "Idle_3.gif; not converted");
}

// One file spelt two ways through a linked folder: the outputs are compared
// by the folder the system writes into, planned and claimed alike, and an
// input may not write its own output again under another spelling.
TEST(OutputClaimsTest, OneFileThroughALinkedFolderIsOneOutput) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "d/ball.png", {1});
  sctest::WriteFile(dir / "d/ball.PNG", {2});
  sctest::WriteFile(dir / "d/walk.png", {1});
  fs::create_directory_symlink(dir / "d", dir / "l");
  const std::string d = dir.Path().string() + "/d/", l = dir.Path().string() + "/l/";
  sprconv::TOutputClaims claims(Inputs({d + "ball.png", l + "ball.PNG", d + "walk.png"}),
                                FilePlans({d + "ball.spr", l + "ball.spr", ""}));
  EXPECT_EQ(claims.PlannedConflict(0), "");
  EXPECT_EQ(claims.PlannedConflict(1), l + "ball.spr is the same file as " + d +
                                           "ball.spr, already the output of " + d +
                                           "ball.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 0, l + "ball.spr"), l + "ball.spr is the same file as " + d +
                                                     "ball.spr, already the output of " + d +
                                                     "ball.png; not converted");
  EXPECT_EQ(ClaimOne(claims, 2, l + "walk.png"),
            l + "walk.png would replace the input " + d + "walk.png; not converted");

  sprconv::TOutputClaims frames(Inputs({d + "walk.png", l + "walk.png"}),
                                {FramesPlan(dir / "d", "walk"), FramesPlan(dir / "l", "walk")});
  EXPECT_EQ(frames.PlannedConflict(1), l + "walk_N.spr are the same files as " + d +
                                           "walk_N.spr, already the outputs of " + d +
                                           "walk.png; not converted");
  EXPECT_EQ(ClaimOne(frames, 0, d + "walk_0.spr"), "");
  EXPECT_EQ(ClaimOne(frames, 0, l + "walk_1.spr"), l + "walk_1.spr is the same file as " + d +
                                                       "walk_1.spr, already the output of " + d +
                                                       "walk.png; not converted");
}

// Where a folder ignores case, names differing in case alone are one file:
// two outputs, and an output and an input (which FUSE numbers anew for each
// spelling, so that the file's number does not tell).
TEST(OutputClaimsTest, NamesDifferingInCaseAreOneFileWhereTheFolderIgnoresCase) {
  sctest::TTempDir plain;
  EXPECT_FALSE(sprconv::FolderIgnoresCase(plain.Path()));
  sctest::WriteFile(plain / "Ball.spr", {1});
  sctest::WriteFile(plain / "BALL.SPR", {1});
  EXPECT_FALSE(sprconv::FolderIgnoresCase(plain.Path()));
  const std::string p = plain.Path().string() + "/";
  sprconv::TOutputClaims distinct(Inputs({p + "a.png", p + "A.png"}),
                                  FilePlans({p + "a.spr", p + "A.spr"}));
  EXPECT_EQ(distinct.PlannedConflict(1), "");

  sctest::TExfatFolder sd;
  if (!sd.Reason().empty()) GTEST_SKIP() << sd.Reason();
  EXPECT_TRUE(sprconv::FolderIgnoresCase(sd.Path()));
  // An empty folder is probed with a file of its own, which is gone after.
  fs::create_directory(sd / "new");
  EXPECT_TRUE(sprconv::FolderIgnoresCase(sd / "new"));
  EXPECT_EQ(sctest::Listing(sd / "new"), std::vector<std::string>{});
  EXPECT_TRUE(sprconv::FolderIgnoresCase(sd / "new/not/yet"));
  sctest::WriteFile(sd / "d1/Ball.png", {1});
  sctest::WriteFile(sd / "d2/ball.png", {1});
  sctest::WriteFile(sd / "B.SPR", {1});
  sctest::WriteFile(sd / "b.png", {1});
  sctest::WriteFile(sd / "w.png", {1});
  sctest::WriteFile(sd / "W.png", {1});
  const std::string s = sd.Path().string() + "/";
  sprconv::TOutputClaims claims(
      Inputs({s + "d1/Ball.png", s + "d2/ball.png", s + "b.png", s + "B.SPR", s + "w.png",
              s + "W.png"}),
      {FilePlan(s + "out/Ball.spr"), FilePlan(s + "OUT/ball.spr"), FilePlan(s + "b.spr"),
       FilePlan(s + "B.SPR.png"), FramesPlan(sd.Path(), "w"), FramesPlan(sd.Path(), "W")});
  EXPECT_EQ(claims.PlannedConflict(0), "");
  EXPECT_EQ(claims.PlannedConflict(1), s + "OUT/ball.spr is the same file as " + s +
                                           "out/Ball.spr, already the output of " + s +
                                           "d1/Ball.png; not converted");
  EXPECT_EQ(claims.PlannedConflict(2),
            s + "b.spr would replace the input " + s + "B.SPR; not converted");
  EXPECT_EQ(claims.PlannedConflict(3), "");
  EXPECT_EQ(claims.PlannedConflict(4), "");
  EXPECT_EQ(claims.PlannedConflict(5), s + "W_N.spr are the same files as " + s +
                                           "w_N.spr, already the outputs of " + s +
                                           "w.png; not converted");
}

}  // namespace
