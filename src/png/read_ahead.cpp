#include "png/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sprconv {
namespace {

// A batch is about a quarter of a MiB of rows (one row when a row is larger):
// they stay in the cache between their decoding and their use. Three
// batches let the decoder fill one while the caller reads another; an image
// of fewer rows gets as many as its rows fill, so that the batches never hold
// more than the larger of 768 KiB and the image.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kBatches = 3;

}  // namespace

TReadAheadRows::TReadAheadRows(TPngRowReader& reader)
    : reader_(reader),
      rowBytes_(static_cast<std::size_t>(reader.Width()) * 4),
      batchRows_(static_cast<std::int32_t>(
          std::clamp<std::size_t>(kBatchBytes / std::max<std::size_t>(rowBytes_, 1), 1,
                                  static_cast<std::size_t>(std::max(reader.Height(), 1))))),
      batches_(std::min<std::size_t>(
          kBatches, (static_cast<std::size_t>(std::max(reader.Height(), 1)) + batchRows_ - 1) /
                        static_cast<std::size_t>(batchRows_))) {
  for (TBatch& batch : batches_)
    batch.Rows.resize(rowBytes_ * static_cast<std::size_t>(batchRows_));
  decoder_ = std::thread([this] { Decode(); });
}

TReadAheadRows::~TReadAheadRows() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  decoder_.join();
}

void TReadAheadRows::Decode() {
  const std::int32_t height = reader_.Height();
  std::size_t next = 0;
  for (std::int32_t y = 0; y < height;) {
    TBatch* batch = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !batches_[next].Full; });
      if (stop_) return;
      batch = &batches_[next];
    }
    // The batch is the decoder's until it is marked full.
    std::int32_t count = 0;
    std::exception_ptr failure;
    try {
      for (; count < batchRows_ && y < height; ++count, ++y) {
        if (stop_) return;
        std::memcpy(batch->Rows.data() + static_cast<std::size_t>(count) * rowBytes_,
                    reader_.NextRow(), rowBytes_);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      batch->Count = count;
      batch->Failure = failure;
      batch->Full = true;
      changed_.notify_all();
    }
    if (failure) return;
    next = (next + 1) % batches_.size();
  }
  std::exception_ptr failure;
  try {
    reader_.Finish();
  } catch (...) {
    failure = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  finishFailure_ = failure;
  finished_ = true;
  changed_.notify_all();
}

const std::uint8_t* TReadAheadRows::NextRow() {
  std::unique_lock lock(mutex_);
  if (holding_ && row_ == batches_[batch_].Count) {
    TBatch& done = batches_[batch_];
    if (done.Failure) std::rethrow_exception(done.Failure);
    // Read: the decoder may fill it again.
    done.Full = false;
    holding_ = false;
    batch_ = (batch_ + 1) % batches_.size();
    row_ = 0;
    changed_.notify_all();
  }
  if (handed_ == reader_.Height())
    throw std::logic_error("TReadAheadRows: more rows than the image has");
  if (!holding_) {
    changed_.wait(lock, [&] { return batches_[batch_].Full; });
    holding_ = true;
  }
  TBatch& batch = batches_[batch_];
  if (row_ == batch.Count) std::rethrow_exception(batch.Failure);  // failed at its first row
  ++handed_;
  return batch.Rows.data() + static_cast<std::size_t>(row_++) * rowBytes_;
}

void TReadAheadRows::Finish() {
  std::unique_lock lock(mutex_);
  if (handed_ != reader_.Height())
    throw std::logic_error("TReadAheadRows: Finish before the last row");
  changed_.wait(lock, [&] { return finished_; });
  if (finishFailure_) std::rethrow_exception(finishFailure_);
}

}  // namespace sprconv
