// The memory budget that queues the large images of a batch.
#include "io/pixel_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// However the threads ask, no more than the capacity is held at once; an
// image larger than the capacity is let in alone; nobody waits for ever.
TEST(PixelBudgetTest, NeverHoldsMoreThanItsCapacity) {
  constexpr std::uint64_t kCapacity = 1000;
  sprconv::TPixelBudget budget(kCapacity);
  std::atomic<std::uint64_t> held{0};
  std::atomic<int> over{0}, notAlone{0};
  const std::vector<std::uint64_t> sizes = {1000, 10, 600, 500, 1500, 1, 999, 300, 300, 300, 2000};
  auto worker = [&](std::size_t first) {
    for (std::size_t k = 0; k < 40; ++k) {
      const std::uint64_t pixels = sizes[(first + k) % sizes.size()];
      const sprconv::TPixelBudget::THold hold = budget.Acquire(pixels);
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
  sprconv::TPixelBudget limit(kCapacity);
  auto first = limit.Acquire(kCapacity);
  std::atomic<bool> secondIn{false};
  std::jthread second([&] {
    const auto hold = limit.Acquire(kCapacity);
    secondIn = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondIn.load()) << "two images at the limit held at once";
  first = sprconv::TPixelBudget::THold();
  second.join();
  EXPECT_TRUE(secondIn.load());
}

// A stop lets those waiting go with TStopped instead of waiting for ever.
TEST(PixelBudgetTest, AStopEndsTheWait) {
  sprconv::TPixelBudget budget(10);
  const auto first = budget.Acquire(10);
  std::atomic<bool> stop{false};
  std::atomic<bool> stopped{false};
  std::jthread waiter([&] {
    try {
      budget.Acquire(10, [&] { return stop.load(); });
    } catch (const sprconv::TStopped&) {
      stopped = true;
    }
  });
  stop = true;
  waiter.join();
  EXPECT_TRUE(stopped.load());
}

}  // namespace
