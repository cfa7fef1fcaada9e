// Run-length packing of a data block into an RLE block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "conversion/block_memory.h"

namespace sprconv {

// Packs the first `length` bytes of buffer, items of itemSize (1, 2 or 4)
// bytes, into an RLE block at the start of buffer when rle is on and the block
// comes out shorter than the data. Returns true and sets length to the block's
// length when it packed; otherwise returns false and leaves buffer and length
// as they were.
bool CompressRLE(std::span<std::uint8_t> buffer, std::int32_t itemSize, std::int32_t& length,
                 bool rle);

// A data block made piece by piece (row by row) and packed as it comes: the
// same bytes as the whole data put through CompressRLE, without ever holding
// the data unpacked where it packs. The pieces are written into a buffer of a
// few hundred KiB and packed from there into block, which takes the RLE
// block's bytes as they are made: its memory is what the finished block
// holds (plus pages the system maps in whole). Only when the groups reach
// the data's length, so that packing cannot pay, is what was packed unpacked
// into a block of the data's length and the rest written into it as it
// stands; the packed block's memory goes back as it is read. Without rle (or
// for data too short to pack) the pieces are written straight into block.
class TRLEWriter {
 public:
  // What a writer packs at a time: enough to make the work per piece
  // negligible, little enough to stay in the processor's caches.
  static constexpr std::size_t kPackedAtATime = std::size_t{256} << 10;

  // length: the data's whole length, a multiple of itemSize (1, 2 or 4).
  // packedAtATime: the buffer's size (tests make it small).
  TRLEWriter(TBlock& block, std::int32_t itemSize, std::size_t length, bool rle,
             std::size_t packedAtATime = kPackedAtATime);
  ~TRLEWriter();
  TRLEWriter(const TRLEWriter&) = delete;
  TRLEWriter& operator=(const TRLEWriter&) = delete;

  // Where the next size bytes of the data are to be written (all of them,
  // before the next call). Throws std::logic_error past the length.
  std::uint8_t* Next(std::size_t size);
  // After the last piece: true when block holds an RLE block, false when it
  // holds the data as it stands; block's size and length are those bytes.
  // Throws std::logic_error when fewer bytes than the length were written.
  bool Finish(std::int32_t& length);

 private:
  void PackStaged(bool last);
  template <std::size_t S>
  std::size_t PackInto(bool last, bool& full);
  void Unpack();

  TBlock& block_;
  std::int32_t itemSize_;
  std::size_t length_;
  bool packing_;
  std::size_t written_ = 0;   // data bytes handed out so far
  std::size_t out_ = 0;       // packing: the block's bytes so far (the header's 8 first);
                              // else the data bytes in block
  std::size_t consumed_ = 0;  // packing: data bytes the groups so far stand for
  // Packing: the data not yet packed, ending with the last piece.
  std::unique_ptr<std::uint8_t[]> staged_;
  std::size_t stagedBytes_ = 0, stagedCapacity_ = 0;
};

}  // namespace sprconv
