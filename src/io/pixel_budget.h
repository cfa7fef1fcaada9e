// The memory for images across the threads of a batch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "io/stop.h"

namespace sprconv {

// At most Capacity pixels (the pixel limit: one image at the limit) are held
// at once. A file takes its image's share once its header is read and gives
// it back when it is done. Files are let in in the order they ask, so a large
// image waits for room and the files after it wait behind it; one larger than
// the capacity is let in alone.
class TPixelBudget {
 public:
  explicit TPixelBudget(std::uint64_t capacity) : capacity_(capacity) {}

  class THold {
   public:
    THold() = default;
    THold(THold&& other) noexcept;
    THold& operator=(THold&& other) noexcept;
    ~THold();

   private:
    friend class TPixelBudget;
    THold(TPixelBudget* budget, std::uint64_t pixels) : budget_(budget), pixels_(pixels) {}
    TPixelBudget* budget_ = nullptr;
    std::uint64_t pixels_ = 0;
  };

  // Waits until the pixels fit; throws TStopped when stopped() turns true
  // meanwhile (it is asked now and then: a signal wakes no waiting thread).
  THold Acquire(std::uint64_t pixels, const TStopCheck& stopped = {});
  std::uint64_t InUse() const;
  std::uint64_t Capacity() const { return capacity_; }

 private:
  void Release(std::uint64_t pixels);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t capacity_;
  std::uint64_t inUse_ = 0;
  std::uint64_t nextTicket_ = 0;  // handed to the next caller of Acquire
  std::uint64_t serving_ = 0;     // the ticket whose turn it is
};

}  // namespace sprconv
