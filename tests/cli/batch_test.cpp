// What both command-line tools share: error lines made safe for a terminal,
// the memory budget that queues large images, and outputs kept off inputs.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Error lines are made safe for a terminal, file name and message alike.
TEST(BatchTest, ErrorLineEscapesFileAndMessage) {
  EXPECT_EQ(sccli::ErrorLine("png2spr", "x\n.png", "cannot open x\n.png"),
            "png2spr: x\\n.png: cannot open x\\n.png\n");
}

// However the threads ask, no more than the capacity is held at once; an
// image larger than the capacity is let in alone; nobody waits for ever.
TEST(BatchTest, PixelBudgetNeverHoldsMoreThanItsCapacity) {
  constexpr std::uint64_t kCapacity = 1000;
  sccli::TPixelBudget budget(kCapacity);
  std::atomic<std::uint64_t> held{0};
  std::atomic<int> over{0}, notAlone{0};
  const std::vector<std::uint64_t> sizes = {1000, 10, 600, 500, 1500, 1, 999, 300, 300, 300, 2000};
  auto worker = [&](std::size_t first) {
    for (std::size_t k = 0; k < 40; ++k) {
      const std::uint64_t pixels = sizes[(first + k) % sizes.size()];
      const sccli::TPixelBudget::THold hold = budget.Acquire(pixels);
      const std::uint64_t now = held += pixels;
      if (pixels <= kCapacity && now > kCapacity) ++over;
      if (pixels > kCapacity && now != pixels) ++notAlone;
      std::this_thread::yield();
      held -= pixels;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 4; ++t) threads.emplace_back(worker, t * 3);
  }
  EXPECT_EQ(over.load(), 0) << "more than the capacity held at once";
  EXPECT_EQ(notAlone.load(), 0) << "an image above the capacity held beside others";
  EXPECT_EQ(budget.InUse(), 0u);

  // Two images at the limit: the second waits until the first is done.
  sccli::TPixelBudget limit(kCapacity);
  auto first = limit.Acquire(kCapacity);
  std::atomic<bool> secondIn{false};
  std::jthread second([&] {
    const auto hold = limit.Acquire(kCapacity);
    secondIn = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondIn.load()) << "two images at the limit held at once";
  first = sccli::TPixelBudget::THold();
  second.join();
  EXPECT_TRUE(secondIn.load());
}

// An output is compared with every input of the run by the file it is, not
// by its spelling; two inputs writing one output are caught as before.
TEST(BatchTest, OutputConflictsFindInputsUnderAnyName) {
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
  const std::vector<std::string> conflicts = sccli::OutputConflicts(inputs, outputs);
  ASSERT_EQ(conflicts.size(), outputs.size());
  EXPECT_EQ(conflicts[0], d + "a.spr would replace the input " + d + "alias/a.spr; not converted");
  EXPECT_EQ(conflicts[1],
            d + "link.spr would replace the input " + d + "alias/a.spr; not converted");
  EXPECT_EQ(conflicts[2], d + "b.spr would replace the input " + d + "keep.spr; not converted");
  EXPECT_EQ(conflicts[3], "");
  EXPECT_EQ(conflicts[4], "");
  EXPECT_EQ(conflicts[5], d + "c.spr is already the output of " + d + "./c.png; not converted");
  for (std::size_t i = 6; i < conflicts.size(); ++i) EXPECT_EQ(conflicts[i], "") << inputs[i];

  // Outputs known later are claimed against the same writers.
  sccli::TOutputClaims claims(inputs, outputs);
  EXPECT_EQ(claims.Claim(d + "e.spr", d + "e.PNG"),
            d + "e.spr is already the output of " + d + "e.png; not written");
  EXPECT_EQ(claims.Claim(d + "f.spr", d + "F.png"), "");
}

}  // namespace
