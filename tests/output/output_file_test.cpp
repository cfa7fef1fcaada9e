// The output file appears whole or not at all.
#include "output/output_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <system_error>

#include "exfat_folder.h"
#include "files.h"
#include "temp_dir.h"

namespace sprconv {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(OutputFileTest, AppearsOnlyOnCommit) {
  sctest::TTempDir dir;
  const fs::path target = dir / "a.spr";
  {
    TOutputFile file(target);
    file.Write(std::string_view("hello"));
    EXPECT_FALSE(fs::exists(target));
    file.Commit();
  }
  EXPECT_EQ(sctest::ReadFile(target), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(OutputFileTest, WithoutCommitTheOlderFileStaysAndNothingIsLeft) {
  sctest::TTempDir dir;
  const fs::path target = dir / "a.spr";
  sctest::WriteFile(target, {1, 2, 3});
  {
    TOutputFile file(target);
    // Larger than the buffer, so part of it reaches the temporary file.
    file.Write(std::vector<std::uint8_t>(3 << 20, 7));
  }
  EXPECT_EQ(sctest::ReadFile(target), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(OutputFileTest, LargeAndSmallWritesKeepTheirOrder) {
  sctest::TTempDir dir;
  std::vector<std::uint8_t> expected;
  TOutputFile file(dir / "a.spr");
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(i % 7 == 0 ? (1 << 20) + i : 3 + i),
                                    static_cast<std::uint8_t>(i));
    file.Write(block);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  file.Commit();
  EXPECT_EQ(file.BytesWritten(), expected.size());
  EXPECT_EQ(sctest::ReadFile(dir / "a.spr"), expected);
}

TEST(OutputFileTest, RefusesTargetsItMayNotWrite) {
  sctest::TTempDir dir;
  fs::create_directory(dir / "folder.spr");
  EXPECT_THROW(TOutputFile(dir / "folder.spr"), std::system_error);
  sctest::WriteFile(dir / "ro.spr", {1});
  fs::permissions(dir / "ro.spr",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_THROW(TOutputFile(dir / "ro.spr"), std::system_error);
  sctest::WriteFile(dir / "plain", {1});
  EXPECT_THROW(TOutputFile(dir / "plain" / "a.spr"), std::system_error);  // parent is a file
  EXPECT_THROW(TOutputFile(dir / "missing" / "a.spr"), std::system_error);
  EXPECT_EQ(EntriesIn(dir.Path()), 3u);
}

#ifndef _WIN32

TEST(OutputFileTest, NewFilesGetTheUsualPermissionsAndReplacedOnesKeepTheirs) {
  sctest::TTempDir dir;
  const mode_t mask = umask(022);
  {
    TOutputFile file(dir / "new.spr");
    file.Commit();
  }
  sctest::WriteFile(dir / "old.spr", {1});
  chmod((dir / "old.spr").c_str(), 0604);
  {
    TOutputFile file(dir / "old.spr");
    file.Commit();
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((dir / "new.spr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(stat((dir / "old.spr").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

#endif

TEST(OutputFileTest, NoReplaceNeverOverwrites) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.png", {1, 2});
  EXPECT_THROW(TOutputFile(dir / "a.png", false), std::system_error);
  // Appearing while the file is being written still does not replace it.
  TOutputFile file(dir / "b.png", false);
  file.Write(std::string_view("new"));
  sctest::WriteFile(dir / "b.png", {9});
  EXPECT_THROW(file.Commit(), std::system_error);
  EXPECT_EQ(sctest::ReadFile(dir / "b.png"), std::vector<std::uint8_t>{9});
  TOutputFile fresh(dir / "c.png", false);
  fresh.Write(std::string_view("ok"));
  fresh.Commit();
  EXPECT_EQ(sctest::ReadFile(dir / "c.png").size(), 2u);
}

// Where the file system has no hard links (exFAT, FAT: SD cards), a new file
// still appears whole and never replaces one that is there.
TEST(OutputFileTest, NoReplaceWorksWithoutHardLinks) {
  sctest::TExfatFolder sd;
  if (!sd.Reason().empty()) GTEST_SKIP() << sd.Reason();
  std::error_code ec;
  sctest::WriteFile(sd / "a.spr", {1});
  fs::create_hard_link(sd / "a.spr", sd / "b.spr", ec);
  ASSERT_TRUE(ec) << "exFAT made a hard link";
  EXPECT_THROW(TOutputFile(sd / "a.spr", false), std::system_error);
  TOutputFile fresh(sd / "A.spr.png", false);
  fresh.Write(std::string_view("new"));
  fresh.Commit();
  EXPECT_EQ(sctest::ReadText(sd / "A.spr.png"), "new");
  {
    TOutputFile late(sd / "b.png", false);
    late.Write(std::string_view("late"));
    sctest::WriteFile(sd / "b.png", {9});
    try {
      late.Commit();
      ADD_FAILURE() << "replaced b.png";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::file_exists) << e.what();
    }
  }
  EXPECT_EQ(sctest::ReadFile(sd / "b.png"), std::vector<std::uint8_t>{9});
  EXPECT_EQ(sctest::Listing(sd.Path()), (std::vector<std::string>{"A.spr.png", "a.spr", "b.png"}));
}

// A target that appears while the file is being written (another program
// writing the same output) is replaced as an older one would be, and nothing
// else is left in the folder either way.
TEST(OutputFileTest, ATargetThatAppearsMeanwhileIsReplaced) {
  sctest::TTempDir dir;
  TOutputFile file(dir / "a.spr");
  file.Write(std::vector<std::uint8_t>((1 << 20) + 5, 4));
  sctest::WriteFile(dir / "a.spr", {9});
  file.Commit();
  EXPECT_EQ(sctest::ReadFile(dir / "a.spr"), std::vector<std::uint8_t>((1 << 20) + 5, 4));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);

  TOutputFile refused(dir / "b.spr", false);
  refused.Write(std::string_view("new"));
  sctest::WriteFile(dir / "b.spr", {9});
  EXPECT_THROW(refused.Commit(), std::system_error);
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

// A replacement has no name while it is written, where the system allows
// unnamed files: a program killed then (kill -9) leaves nothing behind. Its
// name, given only at commit, is short whatever the target's length, so a
// target of 255 bytes, the longest name there is, can be replaced.
#ifndef _WIN32

TEST(OutputFileTest, ReplacementsAreUnnamedWhileWrittenAndNamedShortly) {
  sctest::TTempDir dir;
  const int probe = ::open(dir.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
  ::close(probe);
  const fs::path target = dir / (std::string(251, 'n') + ".spr");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "new" : "replaced");
    TOutputFile file(target);
    file.Write(std::vector<std::uint8_t>((3 << 20) + run, 5));
    EXPECT_EQ(EntriesIn(dir.Path()), std::size_t(run)) << "a name appeared before the commit";
    file.Commit();
    EXPECT_EQ(fs::file_size(target), std::uintmax_t((3 << 20) + run));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  }
}

// A replaced file keeps its permission bits but never its set-user-ID,
// set-group-ID or sticky bits: as root, a file anyone may write would
// otherwise become a set-user-ID program of root's.
TEST(OutputFileTest, ReplacedFilesLoseSetIdAndStickyBits) {
  sctest::TTempDir dir;
  for (const mode_t mode : {06777, 04755, 02750, 01666}) {
    SCOPED_TRACE(std::to_string(mode));
    sctest::WriteFile(dir / "x.spr", {1});
    ASSERT_EQ(chmod((dir / "x.spr").c_str(), mode), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "x.spr").c_str(), &st), 0);
    TOutputFile file(dir / "x.spr");
    file.Write(std::string_view("new"));
    file.Commit();
    ASSERT_EQ(stat((dir / "x.spr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777);
  }
}

#endif

}  // namespace
}  // namespace sprconv
