// TReadAheadRows: the reader's rows, decoded on a thread of their own, the
// same bytes and the same failures at the same rows; left early, it stops.
#include "png/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "png_builder.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sctest::TBytes;

// What reading every row and then the end gives: the rows, and the message
// of the failure with the number of rows read before it (-1 for none).
struct TRead {
  std::vector<TBytes> Rows;
  std::string Failure;
};

template <typename TRows>
TRead ReadAll(sprconv::TPngRowReader& reader, TRows& rows) {
  TRead read;
  const auto rowBytes = static_cast<std::size_t>(reader.Width()) * 4;
  try {
    for (std::int32_t y = 0; y < reader.Height(); ++y) {
      const std::uint8_t* row = rows.NextRow();
      read.Rows.emplace_back(row, row + rowBytes);
    }
    rows.Finish();
  } catch (const sprconv::TPngError& e) {
    read.Failure = e.what();
  }
  return read;
}

// Both ways of reading the PNG's bytes; returns what the reader gave.
TRead ExpectSameAsTheReader(const TBytes& png) {
  sprconv::TPngRowReader plain(png);
  plain.Start();
  const TRead expected = ReadAll(plain, plain);
  sprconv::TPngRowReader reader(png);
  reader.Start();
  sprconv::TReadAheadRows ahead(reader);
  const TRead got = ReadAll(reader, ahead);
  EXPECT_EQ(got.Rows.size(), expected.Rows.size()) << "failure: " << got.Failure;
  for (std::size_t y = 0; y < std::min(got.Rows.size(), expected.Rows.size()); ++y)
    if (got.Rows[y] != expected.Rows[y]) {
      ADD_FAILURE() << "row " << y << " differs";
      break;
    }
  EXPECT_EQ(got.Failure, expected.Failure);
  return expected;
}

TBytes Gradient(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
  sctest::TPngRecipe recipe{.Width = width, .Height = height, .ColorType = 2};
  recipe.Interlaced = interlaced;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      recipe.Samples.insert(recipe.Samples.end(), {x & 0xFF, y & 0xFF, (x ^ y) & 0xFF});
  return sctest::BuildPng(recipe);
}

TBytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReadAheadRowsTest, GivesTheReadersRows) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(SC_PNGSUITE_DIR)) {
    if (entry.path().extension() != ".png" || entry.path().filename().string()[0] == 'x') continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    ExpectSameAsTheReader(FileBytes(entry.path()));
  }
  EXPECT_GT(files, 140);
  // Many batches of rows, round the ring more than once; a row wider than a
  // batch, one row a batch (three batches, and two for two rows); interlaced,
  // decoded whole at the first row.
  for (const auto& [width, height] :
       {std::pair{600u, 900u}, std::pair{70000u, 5u}, std::pair{70000u, 2u}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ExpectSameAsTheReader(Gradient(width, height));
  }
  ExpectSameAsTheReader(Gradient(300, 500, true));
}

TEST(ReadAheadRowsTest, FailsWhereTheReaderFails) {
  const TBytes whole = Gradient(64, 2000);
  // The image data cut at several places (some rows come first, then the
  // failure; an interlaced image fails at its first row), and damage after
  // the image data (every row, then Finish fails).
  const TBytes interlaced = Gradient(64, 200, true);
  for (const TBytes* png : {&whole, &interlaced}) {
    for (const std::size_t keep : {png->size() / 4, png->size() / 2, png->size() - 20}) {
      SCOPED_TRACE("cut after " + std::to_string(keep) + " of " + std::to_string(png->size()));
      const TRead read = ExpectSameAsTheReader(
          TBytes(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(keep)));
      EXPECT_EQ(read.Failure, "the file is truncated");
      EXPECT_EQ(read.Rows.empty(), png == &interlaced);
    }
  }
  TBytes badEnd = whole;
  badEnd.back() ^= 1;  // IEND's checksum
  EXPECT_EQ(ExpectSameAsTheReader(badEnd).Rows.size(), 2000u);
  sprconv::TPngRowReader reader(badEnd);
  reader.Start();
  sprconv::TReadAheadRows ahead(reader);
  EXPECT_THROW(ahead.Finish(), std::logic_error) << "Finish before the last row";
  for (std::int32_t y = 0; y < reader.Height(); ++y) ahead.NextRow();
  EXPECT_THROW(ahead.NextRow(), std::logic_error) << "a row past the last";
  EXPECT_THROW(ahead.Finish(), sprconv::TPngError);
}

TEST(ReadAheadRowsTest, StopsWhenLeftEarly) {
  const TBytes png = Gradient(512, 4000);
  for (const int rows : {0, 1, 300, 3999}) {
    SCOPED_TRACE(std::to_string(rows) + " rows read");
    sprconv::TPngRowReader reader(png);
    reader.Start();
    auto ahead = std::make_unique<sprconv::TReadAheadRows>(reader);
    for (int y = 0; y < rows; ++y) ahead->NextRow();
    ahead.reset();  // joins the decoder, which may be waiting for room or decoding
  }
}

}  // namespace
