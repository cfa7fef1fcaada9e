/*
 * Admits threads through a ticket queue under one mutex. Acquire draws a ticket, waits until it is
 * served and its pixels fit, then returns a THold whose destruction gives them back and wakes the
 * waiters. A hold keeps a bare pointer, so the budget must outlive it.
 */
#include "io/pixel_budget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace sprconv {

TPixelBudget::THold::THold(THold&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), pixels_(other.pixels_) {}

TPixelBudget::THold& TPixelBudget::THold::operator=(THold&& other) noexcept {
  if (this != &other) {
    if (budget_ != nullptr) budget_->Release(pixels_);
    budget_ = std::exchange(other.budget_, nullptr);
    pixels_ = other.pixels_;
  }
  return *this;
}

TPixelBudget::THold::~THold() {
  if (budget_ != nullptr) budget_->Release(pixels_);
}

TPixelBudget::THold TPixelBudget::Acquire(std::uint64_t pixels, const TStopCheck& stopped) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  auto fits = [&] {
    // Subtracting from the capacity avoids overflow in a sum, and min stops the difference
    // wrapping when an oversized image is in: capacity 100 with 150 in use leaves 0.
    return ticket == serving_ && (inUse_ == 0 || pixels <= capacity_ - std::min(inUse_, capacity_));
  };
  while (!fits()) {
    // A stop is for the whole batch: those waiting behind stop too.
    if (stopped && stopped()) throw TStopped();
    changed_.wait_for(lock, std::chrono::milliseconds(50));
  }
  ++serving_;
  inUse_ += pixels;
  changed_.notify_all();  // the next ticket may fit as well
  return THold(this, pixels);
}

std::uint64_t TPixelBudget::InUse() const {
  std::lock_guard lock(mutex_);
  return inUse_;
}

void TPixelBudget::Release(std::uint64_t pixels) {
  {
    std::lock_guard lock(mutex_);
    inUse_ -= pixels;
  }
  changed_.notify_all();
}

}  // namespace sprconv
