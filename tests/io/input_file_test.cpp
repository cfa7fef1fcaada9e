// TInputFile: nothing but regular files is read, and opening never waits,
// whatever a path leads to; reads at an offset, and whole reads with a cap.
#include "io/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

// Should opening wait for a writer after all, the alarm ends the test
// program instead of leaving it hanging.
class TNoHang {
 public:
  explicit TNoHang(unsigned seconds) { ::alarm(seconds); }
  ~TNoHang() { ::alarm(0); }
  TNoHang(const TNoHang&) = delete;
  TNoHang& operator=(const TNoHang&) = delete;
};

std::string OpenError(const fs::path& path) {
  try {
    sprconv::TInputFile file(path);
    return "opened";
  } catch (const sprconv::TInputError& e) {
    return e.what();
  }
}

TEST(InputFileTest, RefusesAllButRegularFilesAtOnce) {
  const TNoHang guard(30);
  sctest::TTempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.png");
  fs::create_symlink(dir / "fifo.png", dir / "link-to-fifo.png");
  fs::create_symlink("/dev/zero", dir / "link-to-zero.png");
  fs::create_directory_symlink(dir / "folder.png", dir / "link-to-folder.png");
  // A socket that nobody listens on: opening it by path fails in any case.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir / "socket.png").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    fs::path Path;
    std::string Message;
  } cases[] = {
      {dir / "fifo.png", "not a regular file (a FIFO)"},
      {dir / "link-to-fifo.png", "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a character device)"},
      {dir / "link-to-zero.png", "not a regular file (a character device)"},
      {dir / "socket.png", "not a regular file (a socket)"},
      {dir / "folder.png", "is a folder, not a file"},
      {dir / "link-to-folder.png", "is a folder, not a file"},
      {dir / "missing.png", "cannot open: No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenError(c.Path), c.Message) << c.Path;
  ::close(sock);
}

TEST(InputFileTest, ReadsRegularFilesAndLinksToThem) {
  sctest::TTempDir dir;
  const TBytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  sctest::WriteFile(dir / "file", bytes);
  fs::create_symlink(dir / "file", dir / "link");
  for (const char* name : {"file", "link"}) {
    SCOPED_TRACE(name);
    sprconv::TInputFile file(dir / name);
    EXPECT_TRUE(file.IsRegular());
    EXPECT_EQ(file.Size(), bytes.size());
    std::uint8_t part[4] = {};
    EXPECT_EQ(file.ReadAt(6, part, sizeof part), 3u);
    EXPECT_EQ(TBytes(part, part + 3), TBytes({7, 8, 9}));
    EXPECT_EQ(file.Read(part, 2), 2u);  // ReadAt left the position at 0
    EXPECT_EQ(TBytes(part, part + 2), TBytes({1, 2}));
    EXPECT_EQ(file.ReadAll(7), TBytes({3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(file.Read(part, sizeof part), 0u);
  }
}

// The cap holds for a file that is longer than it said it was (it grew) and
// for a pipe, which has no size: at most one byte more than the cap is read.
TEST(InputFileTest, ReadAllStopsAtItsCap) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "file", TBytes(100, 7));
  {
    sprconv::TInputFile file(dir / "file");
    EXPECT_EQ(file.ReadAll(100).size(), 100u);
  }
  {
    sprconv::TInputFile file(dir / "file");
    try {
      file.ReadAll(99);
      ADD_FAILURE() << "read past the cap";
    } catch (const sprconv::TInputTooLarge& e) {
      EXPECT_EQ(e.Limit(), 99u);
    }
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const TBytes data(5000, 1);
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  {
    // The writer stays open: reading more than 1001 bytes would wait.
    const TNoHang guard(30);
    sprconv::TInputFile pipe = sprconv::TInputFile::FromDescriptor(fds[0]);
    EXPECT_FALSE(pipe.IsRegular());
    EXPECT_EQ(pipe.Size(), 0u);
    EXPECT_THROW(pipe.ReadAll(1000), sprconv::TInputTooLarge);
  }
  ::close(fds[1]);
  std::uint8_t rest[8192];
  EXPECT_EQ(::read(fds[0], rest, sizeof rest), 5000 - 1001) << "the pipe was read past the cap";
  ::close(fds[0]);
}

// A look at a file's first bytes is read once and handed out again: the
// reads after it give the whole file in order, moved or not, and a second
// look gives the same bytes.
TEST(InputFileTest, PeekedBytesAreReadAgain) {
  sctest::TTempDir dir;
  TBytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  sctest::WriteFile(dir / "file", data);
  sprconv::TInputFile peeked(dir / "file");
  const std::span<const std::uint8_t> start = peeked.Peek(100);
  EXPECT_EQ(TBytes(start.begin(), start.end()), TBytes(data.begin(), data.begin() + 100));
  EXPECT_EQ(peeked.Peek(100).size(), 100u);
  sprconv::TInputFile file = std::move(peeked);
  std::uint8_t first[30];
  ASSERT_EQ(file.Read(first, sizeof first), sizeof first);
  EXPECT_EQ(TBytes(first, first + 30), TBytes(data.begin(), data.begin() + 30));
  EXPECT_EQ(file.ReadAll(1000), TBytes(data.begin() + 30, data.end()));

  // A file shorter than the look.
  sctest::WriteFile(dir / "short", {1, 2, 3});
  sprconv::TInputFile little(dir / "short");
  EXPECT_EQ(little.Peek(16).size(), 3u);
  EXPECT_EQ(little.ReadAll(10), (TBytes{1, 2, 3}));
}

}  // namespace
