// Decoding a PNG file on a thread of its own, a few rows ahead of the rows'
// user.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "png/png_image.h"

namespace sprconv {

// The rows of a reader, decoded on a thread of their own into a few batches
// of rows ahead of the caller: what the caller does with a row overlaps the
// decoding of the next ones, so that on two cores the faster of the two
// costs next to nothing. The rows come in order, as the reader gives them;
// a failure comes at the row where decoding failed.
class TReadAheadRows {
 public:
  // reader after its Start: it must outlive this object and is used by no
  // one else meanwhile. Decoding starts at once.
  explicit TReadAheadRows(TPngRowReader& reader);
  // Stops the decoding at its next row and waits for it (an interlaced image
  // is decoded whole at its first row).
  ~TReadAheadRows();
  TReadAheadRows(const TReadAheadRows&) = delete;
  TReadAheadRows& operator=(const TReadAheadRows&) = delete;

  // The next row, Width x 4 bytes, valid until the next call. Throws what
  // decoding it threw; no row follows a failure.
  const std::uint8_t* NextRow();
  // After the last row: the reader's Finish (done on the decoding thread);
  // throws what it threw. std::logic_error before the last row.
  void Finish();

 private:
  struct TBatch {
    std::vector<std::uint8_t> Rows;
    std::int32_t Count = 0;  // rows in it, when full
    bool Full = false;
    std::exception_ptr Failure;  // after its Count rows
  };

  void Decode();

  TPngRowReader& reader_;
  std::size_t rowBytes_;
  std::int32_t batchRows_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TBatch> batches_;
  std::atomic<bool> stop_{false};
  bool finished_ = false;
  std::exception_ptr finishFailure_;
  // The caller's place: the batch being read, the row in it, and the rows
  // handed out.
  std::size_t batch_ = 0;
  std::int32_t row_ = 0;
  bool holding_ = false;  // whether the caller is reading the batch
  std::int32_t handed_ = 0;
  std::thread decoder_;
};

}  // namespace sprconv
