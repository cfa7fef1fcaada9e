// Faults while writing, through png2spr and ConvertFile: a full disk, a file
// size limit, a read-only folder, a read-only older output, an output path
// that is a folder, inputs that vanish before or while they are converted.
// In each case the file in question fails with a clear message, leaves no
// partial or temporary file, an older output stays byte for byte, and the
// other files of the batch are converted. The record png2spr keeps of what
// made a folder's files is written after them, whole or not at all; where
// it cannot be, the run is no less a success.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/convert_file.h"
#include "files.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

const TBytes kOlder = {'o', 'l', 'd', 'e', 'r', ' ', 's', 'p', 'r', 'i', 't', 'e'};

// Every run converts with these options: mode 64, alpha mask, no RLE, so
// that a uniform image makes a large sprite from a tiny PNG.
const std::vector<std::string> kOptions = {"-q", "-j", "1", "-m", "64", "--no-rle"};

constexpr const char* kRecord = ".sprite-converter.json";

sprconv::TConvertOptions ConvertOptions() {
  sprconv::TConvertOptions o;
  o.ColourMode = sprconv::cm64;
  o.RLE = false;
  return o;
}

TBytes Uniform(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
  return sctest::BuildRgbaPng(width, height, TBytes(std::size_t{width} * height * 4, shade));
}

// small.png makes a sprite of 56 bytes, big.png (256 x 256) one of 327704.
const TBytes kSmallPng = Uniform(2, 2, 0x40);
const TBytes kBigPng = Uniform(256, 256, 0xC0);

std::vector<std::string> WithOptions(std::vector<std::string> files) {
  std::vector<std::string> args = kOptions;
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// The error line png2spr printed for input, or "" when there is none.
std::string ErrorLineFor(const std::string& err, const std::string& input) {
  const std::string start = "png2spr: " + input + ": ";
  const std::size_t at = err.find(start);
  if (at == std::string::npos) return "";
  return err.substr(at, err.find('\n', at) - at);
}

void ExpectSprite(const fs::path& path, const TBytes& png) {
  ASSERT_TRUE(fs::is_regular_file(path)) << path;
  const TBytes written = sctest::ReadFile(path);
  const TBytes expected = sctest::LibrarySprite(png, ConvertOptions());
  EXPECT_EQ(written, expected) << path << ": " << sctest::DescribeDifference(written, expected);
}

// A file system mounted for one test and taken away after it; Mounted() is
// false when this process may not mount (not root, or no CAP_SYS_ADMIN).
class TMount {
 public:
  TMount(const fs::path& target, const char* type, const char* source, unsigned long flags,
         const char* data)
      : target_(target) {
    mounted_ = ::mount(source, target.c_str(), type, flags, data) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  TMount(const TMount&) = delete;
  TMount& operator=(const TMount&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path target_;
  bool mounted_ = false;
  std::string error_;
};

// A disk of 64 KiB: the small sprites fit, the big one does not.
TEST(WriteFault, FullDiskFailsTheFileThatDoesNotFitAndNothingElse) {
  sctest::TTempDir dir;
  fs::create_directory(dir / "disk");
  TMount disk(dir / "disk", "tmpfs", "tmpfs", 0, "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
  const fs::path d = dir / "disk";
  sctest::WriteFile(d / "a.png", kSmallPng);
  sctest::WriteFile(d / "big.png", kBigPng);
  sctest::WriteFile(d / "c.png", kSmallPng);
  sctest::WriteFile(d / "big.spr", kOlder);

  const sctest::TProcessResult run =
      sctest::RunProcess(PNG2SPR_EXE, WithOptions({"a.png", "big.png", "c.png"}), d);
  EXPECT_EQ(run.ExitCode, 1);
  const std::string line = ErrorLineFor(run.Err, "big.png");
  EXPECT_NE(line.find("big.spr"), std::string::npos) << run.Err;
  EXPECT_NE(line.find(std::strerror(ENOSPC)), std::string::npos) << run.Err;
  EXPECT_EQ(ErrorLineFor(run.Err, "a.png") + ErrorLineFor(run.Err, "c.png"), "") << run.Err;
  EXPECT_EQ(sctest::ReadFile(d / "big.spr"), kOlder);
  ExpectSprite(d / "a.spr", kSmallPng);
  ExpectSprite(d / "c.spr", kSmallPng);
  EXPECT_EQ(sctest::Joined(sctest::Listing(d)),
            ".sprite-converter.json a.png a.spr big.png big.spr c.png c.spr");

  // The library alone: the same error, the same clean folder.
  try {
    sprconv::ConvertFile(d / "big.png", ConvertOptions());
    ADD_FAILURE() << "converted onto a full disk";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
  }
  EXPECT_EQ(sctest::ReadFile(d / "big.spr"), kOlder);
  EXPECT_EQ(sctest::Joined(sctest::Listing(d)),
            ".sprite-converter.json a.png a.spr big.png big.spr c.png c.spr");
}

// The same fault anywhere: a file size limit makes writes past it fail
// (EFBIG), at whatever point of the file the limit falls.
TEST(WriteFault, FileSizeLimitFailsTheFileThatDoesNotFitAndNothingElse) {
  for (const std::uint64_t limit :
       {std::uint64_t{60}, std::uint64_t{4096}, std::uint64_t{65536}, std::uint64_t{327703}}) {
    SCOPED_TRACE("limit " + std::to_string(limit) + " bytes");
    sctest::TTempDir dir;
    sctest::WriteFile(dir / "a.png", kSmallPng);
    sctest::WriteFile(dir / "big.png", kBigPng);
    sctest::WriteFile(dir / "c.png", kSmallPng);
    sctest::WriteFile(dir / "big.spr", kOlder);
    const sctest::TProcessResult run =
        sctest::RunProcess(PNG2SPR_EXE, WithOptions({"a.png", "big.png", "c.png"}), dir.Path(),
                           {.FileSizeLimit = limit});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(ErrorLineFor(run.Err, "big.png").find(std::strerror(EFBIG)), std::string::npos)
        << run.Err;
    EXPECT_EQ(sctest::ReadFile(dir / "big.spr"), kOlder);
    ExpectSprite(dir / "a.spr", kSmallPng);
    ExpectSprite(dir / "c.spr", kSmallPng);
    // The record is over the smallest limit: it fails alone, and the
    // folder has none.
    const std::string record = limit > 60 ? ".sprite-converter.json " : "";
    EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())),
              record + "a.png a.spr big.png big.spr c.png c.spr");
  }
}

// Every output fits under a file size limit (as does what is said on
// standard error, which it holds to too), the record of what made them
// does not: the run succeeds, warning that the record (named with its
// folder) could not be written, why, and what --update will do: where the
// folder had no record, go by the times of the files; where it had one,
// which tells nothing true of the files written now, convert them again.
TEST(WriteFault, ARecordThatCannotBeWrittenFailsNoConversion) {
  sctest::TTempDir dir;
  // Each entry of the record names an input by its whole path: one is
  // under the limit, eight over it, whatever folder the test runs in.
  constexpr std::uint64_t kLimit = 600;
  const std::vector<std::string> options = {"-m", "64", "--no-rle"};
  std::vector<std::string> eight = options, listing;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "f" + std::to_string(i);
    sctest::WriteFile(dir / "out" / (name + ".png"), kSmallPng);
    eight.push_back("out/" + name + ".png");
    listing.insert(listing.end(), {name + ".png", name + ".spr"});
  }
  const auto warning = [](const std::string& then) {
    return "png2spr: warning: cannot write out/" + std::string(kRecord) + ": " +
           std::strerror(EFBIG) + "; --update will " + then + "\n";
  };
  sctest::TProcessResult run =
      sctest::RunProcess(PNG2SPR_EXE, eight, dir.Path(), {.FileSizeLimit = kLimit});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 8 of 8 files\n" + warning("go by the times of its files"));
  for (int i = 0; i < 8; ++i)
    ExpectSprite(dir / "out" / ("f" + std::to_string(i) + ".spr"), kSmallPng);
  EXPECT_EQ(sctest::Listing(dir / "out"), listing);

  std::vector<std::string> one = options;
  one.insert(one.end(), {"-q", "out/f0.png"});
  ASSERT_EQ(sctest::RunProcess(PNG2SPR_EXE, one, dir.Path(), {.FileSizeLimit = kLimit}).ExitCode,
            0);
  ASSERT_TRUE(fs::is_regular_file(dir / "out" / kRecord));
  run = sctest::RunProcess(PNG2SPR_EXE, eight, dir.Path(), {.FileSizeLimit = kLimit});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "converted 8 of 8 files\n" + warning("convert its inputs again"));
  std::vector<std::string> update = eight;
  update.insert(update.begin(), "--update");
  EXPECT_EQ(sctest::RunProcess(PNG2SPR_EXE, update, dir.Path()).Err,
            "converted 8, 0 up to date, 0 failed of 8 files\n");
}

// A folder that may not be written: read-only by its permissions, or, for
// root, who may write anywhere, a read-only bind mount.
TEST(WriteFault, ReadOnlyFolderFailsItsFilesAndNothingElse) {
  sctest::TTempDir dir;
  const fs::path ro = dir / "ro";
  fs::create_directories(ro);
  fs::create_directories(dir / "rw");
  sctest::WriteFile(ro / "a.png", kSmallPng);
  sctest::WriteFile(ro / "b.png", kSmallPng);
  sctest::WriteFile(ro / "b.spr", kOlder);
  sctest::WriteFile(dir / "rw" / "c.png", kSmallPng);

  std::string reason;
  std::optional<TMount> bind, readOnly;
  if (::geteuid() == 0) {
    bind.emplace(ro, nullptr, ro.c_str(), MS_BIND, nullptr);
    if (!bind->Mounted())
      GTEST_SKIP() << "running as root and cannot bind-mount: " << bind->Error();
    readOnly.emplace(ro, nullptr, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    if (!readOnly->Mounted()) GTEST_SKIP() << "cannot remount read-only: " << readOnly->Error();
    reason = std::strerror(EROFS);
  } else {
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    reason = std::strerror(EACCES);
  }

  const sctest::TProcessResult run = sctest::RunProcess(
      PNG2SPR_EXE, WithOptions({"ro/a.png", "ro/b.png", "rw/c.png"}), dir.Path());
  if (::geteuid() != 0) fs::permissions(ro, fs::perms::owner_all);
  EXPECT_EQ(run.ExitCode, 1);
  // Both name the output and the cause; a new output cannot be created and
  // the older one cannot be replaced.
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    const std::string line = ErrorLineFor(run.Err, "ro/" + std::string(name) + ".png");
    EXPECT_NE(line.find("ro/" + std::string(name) + ".spr"), std::string::npos) << run.Err;
    EXPECT_NE(line.find(reason), std::string::npos) << run.Err;
  }
  EXPECT_EQ(sctest::ReadFile(ro / "b.spr"), kOlder);
  EXPECT_EQ(sctest::Joined(sctest::Listing(ro)), "a.png b.png b.spr");
  ExpectSprite(dir / "rw" / "c.spr", kSmallPng);
  // ro gets no record (it cannot be written, which -q does not tell).
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir / "rw")), ".sprite-converter.json c.png c.spr");
}

// An older output without write permission is refused (root too) and kept
// as it was, permissions included; an output path that is a folder is
// refused and the folder stays as it was.
TEST(WriteFault, OutputsThatMayNotBeReplacedStayAsTheyWere) {
  sctest::TTempDir dir;
  for (const char* name : {"a.png", "locked.png", "folder.png", "c.png"})
    sctest::WriteFile(dir / name, kSmallPng);
  sctest::WriteFile(dir / "locked.spr", kOlder);
  fs::permissions(dir / "locked.spr",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(dir / "folder.spr");
  sctest::WriteFile(dir / "folder.spr" / "keep.txt", kOlder);

  const sctest::TProcessResult run = sctest::RunProcess(
      PNG2SPR_EXE, WithOptions({"a.png", "locked.png", "folder.png", "c.png"}), dir.Path());
  EXPECT_EQ(run.ExitCode, 1);
  const std::string locked = ErrorLineFor(run.Err, "locked.png");
  EXPECT_NE(locked.find("locked.spr"), std::string::npos) << run.Err;
  EXPECT_NE(locked.find(std::strerror(EACCES)), std::string::npos) << run.Err;
  const std::string folder = ErrorLineFor(run.Err, "folder.png");
  EXPECT_NE(folder.find("folder.spr"), std::string::npos) << run.Err;
  EXPECT_NE(folder.find(std::strerror(EISDIR)), std::string::npos) << run.Err;

  EXPECT_EQ(sctest::ReadFile(dir / "locked.spr"), kOlder);
  EXPECT_EQ(fs::status(dir / "locked.spr").permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir / "folder.spr")), "keep.txt");
  ExpectSprite(dir / "a.spr", kSmallPng);
  ExpectSprite(dir / "c.spr", kSmallPng);
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())),
            ".sprite-converter.json a.png a.spr c.png c.spr folder.png folder.spr locked.png "
            "locked.spr");
}

// Inputs listed, then gone before png2spr reads them: deleted, and a
// symbolic link whose target was deleted.
TEST(WriteFault, InputsThatVanishedBeforeConvertingFailAlone) {
  sctest::TTempDir dir;
  for (const char* name : {"a.png", "gone.png", "target.png", "c.png"})
    sctest::WriteFile(dir / name, kSmallPng);
  fs::create_symlink("target.png", dir / "link.png");
  const std::vector<std::string> listed = {"a.png", "gone.png", "link.png", "c.png"};
  fs::remove(dir / "gone.png");
  fs::remove(dir / "target.png");

  const sctest::TProcessResult run =
      sctest::RunProcess(PNG2SPR_EXE, WithOptions(listed), dir.Path());
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(ErrorLineFor(run.Err, "gone.png").find(std::strerror(ENOENT)), std::string::npos)
      << run.Err;
  EXPECT_NE(ErrorLineFor(run.Err, "link.png").find(std::strerror(ENOENT)), std::string::npos)
      << run.Err;
  ExpectSprite(dir / "a.spr", kSmallPng);
  ExpectSprite(dir / "c.spr", kSmallPng);
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())),
            ".sprite-converter.json a.png a.spr c.png c.spr link.png");

  try {
    sprconv::ConvertFile(dir / "gone.png", ConvertOptions());
    ADD_FAILURE() << "converted a file that is gone";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "gone.spr"));
}

// A folder listed by png2spr, and half of its files deleted while it works
// through them: each file is converted whole or fails for want of its
// input; nothing else is left.
TEST(WriteFault, InputsVanishingDuringTheBatch) {
  constexpr int kFiles = 300;
  sctest::TTempDir dir;
  fs::create_directory(dir / "in");
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back(std::string("f").append(std::to_string(1000 + i)).append(".png"));
    sctest::WriteFile(dir / "in" / names.back(), kSmallPng);
  }
  sctest::TProcess child(PNG2SPR_EXE, WithOptions({"in"}), dir.Path());
  // The first output shows that the folder has been listed; the files at
  // the end of the list go while the first ones are converted.
  for (int wait = 0; wait < 20000 && !fs::exists(dir / "in" / "f1000.spr"); ++wait) ::usleep(1000);
  for (int i = kFiles - 1; i >= 0; i -= 2) fs::remove(dir / "in" / names[std::size_t(i)]);
  const sctest::TProcessResult run = child.Wait();
  EXPECT_NE(run.ExitCode, 2) << run.Err;

  int converted = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    SCOPED_TRACE(name);
    const fs::path spr = dir / "in" / (name.substr(0, name.size() - 4) + ".spr");
    const std::string line = ErrorLineFor(run.Err, "in/" + name);
    if (fs::exists(spr)) {
      ++converted;
      EXPECT_EQ(line, "");
      ExpectSprite(spr, kSmallPng);
    } else {
      EXPECT_EQ(i % 2, 1) << "a file that stayed was not converted: " << line;
      // Deleted after the listing: it fails; deleted before: it was never listed.
      if (!line.empty()) {
        EXPECT_NE(line.find(std::strerror(ENOENT)), std::string::npos) << line;
      }
    }
  }
  EXPECT_GE(converted, kFiles / 2);
  for (const std::string& name : sctest::Listing(dir / "in"))
    EXPECT_TRUE(name.ends_with(".png") || name.ends_with(".spr") || name == kRecord)
        << "left behind: " << name;
}

}  // namespace
