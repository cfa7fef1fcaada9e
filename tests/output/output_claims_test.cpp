// Outputs kept off the inputs of a batch and off each other.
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

// An output is compared with every input of the run by the file it is, not
// by its spelling; two inputs writing one output are caught as before.
TEST(OutputClaimsTest, PlannedOutputsFindInputsUnderAnyName) {
  sctest::TTempDir dir;
  for (const char* name : {"a.png", "a.spr", "b.png", "keep.spr", "c.png", "C.png", "e.png"})
    sctest::WriteFile(dir / name, {1});
  fs::create_hard_link(dir / "keep.spr", dir / "b.spr");
  std::error_code ec;
  fs::create_symlink(dir / "a.spr", dir / "link.spr", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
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
  const sprconv::TOutputClaims claims(inputs, outputs);
  ASSERT_EQ(inputs.size(), outputs.size());
  std::vector<std::string> conflicts;
  for (std::size_t i = 0; i < inputs.size(); ++i) conflicts.push_back(claims.PlannedConflict(i));
  EXPECT_EQ(conflicts[0], d + "a.spr would replace the input " + d + "alias/a.spr; not converted");
  EXPECT_EQ(conflicts[1],
            d + "link.spr would replace the input " + d + "alias/a.spr; not converted");
  EXPECT_EQ(conflicts[2], d + "b.spr would replace the input " + d + "keep.spr; not converted");
  EXPECT_EQ(conflicts[3], "");
  EXPECT_EQ(conflicts[4], "");
  EXPECT_EQ(conflicts[5], d + "c.spr is already the output of " + d + "./c.png; not converted");
  for (std::size_t i = 6; i < conflicts.size(); ++i) EXPECT_EQ(conflicts[i], "") << inputs[i];

  // Outputs known later are claimed against the same writers.
  sprconv::TOutputClaims later(inputs, outputs);
  EXPECT_EQ(later.Claim(d + "e.spr", 6),
            d + "e.spr is already the output of " + d + "e.png; not written");
  EXPECT_EQ(later.Claim(d + "f.spr", 10), "");
}

// Outputs found while an input is converted (the files of frames): never an
// input, never a planned output of another input, never another input's
// claim; an input may claim its own planned output again.
TEST(OutputClaimsTest, FurtherOutputsAreClaimedOnce) {
  sctest::TTempDir dir;
  const std::string d = dir.Path().string() + "/";
  for (const char* name : {"walk.png", "run.png", "jump.png"}) sctest::WriteFile(dir / name, {1});
  sprconv::TOutputClaims claims({d + "walk.png", d + "run.png", d + "jump.png"},
                                {"", d + "run.spr", d + "jump.spr"});
  EXPECT_EQ(claims.Claim(d + "walk_0.spr", 0), "");
  EXPECT_EQ(claims.Claim(d + "walk_0.spr", 0), "");
  EXPECT_EQ(claims.Claim(d + "walk_0.spr", 2),
            d + "walk_0.spr is already the output of " + d + "walk.png; not written");
  EXPECT_EQ(claims.Claim(d + "run.spr", 0),
            d + "run.spr is already the output of " + d + "run.png; not written");
  EXPECT_EQ(claims.Claim(d + "./walk.png", 1),
            d + "./walk.png would replace the input " + d + "walk.png; not written");
  EXPECT_EQ(claims.Claim(d + "jump.spr", 2), "");
}

// One file spelt two ways through a linked folder: the outputs are compared
// by the folder the system writes into, planned and claimed alike, and an
// input may not write its own output again under another spelling.
TEST(OutputClaimsTest, OneFileThroughALinkedFolderIsOneOutput) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "d/ball.png", {1});
  sctest::WriteFile(dir / "d/ball.PNG", {2});
  sctest::WriteFile(dir / "d/walk.png", {1});
  std::error_code ec;
  fs::create_directory_symlink(dir / "d", dir / "l", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  const std::string d = dir.Path().string() + "/d/", l = dir.Path().string() + "/l/";
  const sprconv::TOutputClaims claims(
      {d + "ball.png", l + "ball.PNG", d + "walk.png", l + "walk.png"},
      {d + "ball.spr", l + "ball.spr", "", ""});
  EXPECT_EQ(claims.PlannedConflict(0), "");
  EXPECT_EQ(claims.PlannedConflict(1), l + "ball.spr is the same file as " + d +
                                           "ball.spr, already the output of " + d +
                                           "ball.png; not converted");
  sprconv::TOutputClaims frames({d + "walk.png", l + "walk.png"}, {"", ""});
  EXPECT_EQ(frames.Claim(d + "walk_0.spr", 0), "");
  EXPECT_EQ(frames.Claim(l + "walk_0.spr", 1), l + "walk_0.spr is the same file as " + d +
                                                   "walk_0.spr, already the output of " + d +
                                                   "walk.png; not written");
  EXPECT_EQ(frames.Claim(l + "walk_0.spr", 0), l + "walk_0.spr is the same file as " + d +
                                                   "walk_0.spr, already the output of " + d +
                                                   "walk.png; not written");
  EXPECT_EQ(frames.Claim(l + "walk.png", 0),
            l + "walk.png would replace the input " + d + "walk.png; not written");
  EXPECT_EQ(frames.Claim(dir.Path().string() + "/d/../l/walk_1.spr", 0), "");
  EXPECT_EQ(frames.Claim(d + "walk_1.spr", 1),
            d + "walk_1.spr is the same file as " + dir.Path().string() +
                "/d/../l/walk_1.spr, already the output of " + d + "walk.png; not written");
}

// Where a folder ignores case, names differing in case alone are one file:
// two outputs, and an output and an input (which FUSE numbers anew for each
// spelling, so that the file's number does not tell).
TEST(OutputClaimsTest, NamesDifferingInCaseAreOneFileWhereTheFolderIgnoresCase) {
  sctest::TTempDir plain;
#ifdef _WIN32
  // Windows' folders ignore case, as NTFS and FAT do.
  EXPECT_TRUE(sprconv::FolderIgnoresCase(plain.Path().string()));
  sctest::WriteFile(plain / "a.png", {1});
  sctest::WriteFile(plain / "b.png", {1});
  const std::string w = plain.Path().string() + "\\";
  const sprconv::TOutputClaims same({w + "a.png", w + "b.png"}, {w + "x.spr", w + "X.SPR"});
  EXPECT_NE(same.PlannedConflict(1).find("is the same file as"), std::string::npos)
      << same.PlannedConflict(1);
  GTEST_SKIP() << "no folder that tells case apart here";
#endif
  EXPECT_FALSE(sprconv::FolderIgnoresCase(plain.Path().string()));
  sctest::WriteFile(plain / "Ball.spr", {1});
  sctest::WriteFile(plain / "BALL.SPR", {1});
  EXPECT_FALSE(sprconv::FolderIgnoresCase(plain.Path().string()));
  const std::string p = plain.Path().string() + "/";
  sprconv::TOutputClaims distinct({p + "a.png", p + "A.png"}, {p + "a.spr", p + "A.spr"});
  EXPECT_EQ(distinct.PlannedConflict(1), "");

  sctest::TExfatFolder sd;
  if (!sd.Reason().empty()) GTEST_SKIP() << sd.Reason();
  EXPECT_TRUE(sprconv::FolderIgnoresCase(sd.Path().string()));
  // An empty folder is probed with a file of its own, which is gone after.
  fs::create_directory(sd / "new");
  EXPECT_TRUE(sprconv::FolderIgnoresCase((sd / "new").string()));
  EXPECT_EQ(sctest::Listing(sd / "new"), std::vector<std::string>{});
  EXPECT_TRUE(sprconv::FolderIgnoresCase((sd / "new/not/yet").string()));
  sctest::WriteFile(sd / "d1/Ball.png", {1});
  sctest::WriteFile(sd / "d2/ball.png", {1});
  sctest::WriteFile(sd / "B.SPR", {1});
  sctest::WriteFile(sd / "b.png", {1});
  const std::string s = sd.Path().string() + "/";
  const sprconv::TOutputClaims claims(
      {s + "d1/Ball.png", s + "d2/ball.png", s + "b.png", s + "B.SPR"},
      {s + "out/Ball.spr", s + "OUT/ball.spr", s + "b.spr", s + "B.SPR.png"});
  EXPECT_EQ(claims.PlannedConflict(0), "");
  EXPECT_EQ(claims.PlannedConflict(1), s + "OUT/ball.spr is the same file as " + s +
                                           "out/Ball.spr, already the output of " + s +
                                           "d1/Ball.png; not converted");
  EXPECT_EQ(claims.PlannedConflict(2),
            s + "b.spr would replace the input " + s + "B.SPR; not converted");
  EXPECT_EQ(claims.PlannedConflict(3), "");
}

}  // namespace
