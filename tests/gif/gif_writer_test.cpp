// GIFs written with giflib's encoder and read back with the project's
// reader: exact colours up to 255 of them, alpha cut at 128, timing and
// looping, and the faults a caller can make.
#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "files.h"
#include "gif/gif_reader.h"
#include "temp_dir.h"

namespace sprconv {
namespace {

using sctest::TBytes;

struct TRead {
  std::vector<TBytes> Frames;
  std::vector<std::int32_t> Delays;
};

TRead ReadBack(const TBytes& gif) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "a.gif", gif);
  TGifReader reader(dir / "a.gif", kDefaultMaxPixels);
  TRead out;
  TBytes rgba;
  TGifReader::TFrameInfo info;
  while (reader.Next(rgba, info)) {
    out.Frames.push_back(rgba);
    out.Delays.push_back(info.Delay);
  }
  return out;
}

bool HasLoopExtension(const TBytes& gif) {
  const std::string text(gif.begin(), gif.end());
  return text.find("NETSCAPE2.0") != std::string::npos;
}

// Checks that back keeps every pixel's alpha; worst is the largest
// difference of a colour channel over the pixels that are not clear.
void CompareOpaque(const TBytes& rgba, const TBytes& back, int& worst) {
  ASSERT_EQ(back.size(), rgba.size());
  worst = 0;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(back[i + 3], rgba[i + 3]) << "pixel " << i / 4;
    if (rgba[i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c)
      worst =
          std::max(worst, std::abs(int(back[i + std::size_t(c)]) - int(rgba[i + std::size_t(c)])));
  }
}

TEST(GifWriter, FewColoursComeBackExactlyAndAlphaIsCutAt128) {
  const TBytes first = {1, 2, 3, 255, 250, 251, 252, 128, 9, 9, 9, 127, 0, 0, 0, 0};
  const TBytes second = {7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 8, 8, 8, 200};
  const TBytes gif = EncodeRgbaGif(2, 2, {first, second}, {10, 250});
  EXPECT_TRUE(HasLoopExtension(gif));
  const TRead read = ReadBack(gif);
  ASSERT_EQ(read.Frames.size(), 2u);
  EXPECT_EQ(sctest::Hex(read.Frames[0]),
            sctest::Hex(TBytes{1, 2, 3, 255, 250, 251, 252, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The frame before is cleared away: nothing of it shows through.
  EXPECT_EQ(sctest::Hex(read.Frames[1]),
            sctest::Hex(TBytes{7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 8, 8, 8, 255}));
  EXPECT_EQ(read.Delays, (std::vector<std::int32_t>{10, 250}));
  // One frame is a still picture: no loop.
  EXPECT_FALSE(HasLoopExtension(EncodeRgbaGif(2, 2, {first}, {0})));
}

TEST(GifWriter, ManyColoursAreReducedTo255) {
  // 64 x 8 pixels of 512 colours, one transparent column.
  const std::int32_t w = 64, h = 8;
  TBytes rgba;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const int i = y * w + x;
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>((i & 7) * 36),
                               static_cast<std::uint8_t>(((i >> 3) & 7) * 36),
                               static_cast<std::uint8_t>(((i >> 6) & 7) * 36),
                               static_cast<std::uint8_t>(x == 5 ? 0 : 255)});
    }
  const TRead read = ReadBack(EncodeRgbaGif(w, h, {rgba}, {0}));
  ASSERT_EQ(read.Frames.size(), 1u);
  const TBytes& back = read.Frames[0];
  ASSERT_EQ(back.size(), rgba.size());
  int worst = 0;
  ASSERT_NO_FATAL_FAILURE(CompareOpaque(rgba, back, worst));
  // Levels 36 apart, 512 of them into 255 entries: a pixel may take its
  // neighbour's level in one channel.
  EXPECT_LE(worst, 40);
}

// The colours of transparent pixels (a sprite keeps what it stores there)
// take no entries from the opaque ones: 256 opaque colours, levels 36 and
// 85 apart, with 3584 transparent pixels of random colours. Before, their
// colours were reduced with the others, and opaque pixels came back up to
// 41 levels off (13.7 on average).
TEST(GifWriter, TransparentPixelsTakeNoColoursFromOpaqueOnes) {
  const std::int32_t w = 64, h = 64;
  TBytes rgba;
  std::mt19937 random(1);
  for (std::int32_t i = 0; i < w * h; ++i) {
    const std::int32_t k = i % 256;
    if (i < 512)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>((k & 7) * 36),
                               static_cast<std::uint8_t>(((k >> 3) & 7) * 36),
                               static_cast<std::uint8_t>((k >> 6) * 85), 255});
    else
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                   static_cast<std::uint8_t>(random()), 0});
  }
  const TRead read = ReadBack(EncodeRgbaGif(w, h, {rgba}, {0}));
  ASSERT_EQ(read.Frames.size(), 1u);
  const TBytes& back = read.Frames[0];
  int worst = 0;
  ASSERT_NO_FATAL_FAILURE(CompareOpaque(rgba, back, worst));
  // 256 colours into 255 entries of 5 bits a channel: one pair shares one.
  EXPECT_LE(worst, 24);
}

TEST(GifWriter, RefusesWhatAGifCannotHold) {
  const auto sink = [](std::span<const std::uint8_t>) {};
  EXPECT_THROW(TGifWriter(0, 1, sink), TGifError);
  EXPECT_THROW(TGifWriter(65536, 1, sink), TGifError);
  TGifWriter writer(2, 1, sink);
  EXPECT_THROW(writer.Add(TBytes(4, 0), 0), std::invalid_argument);
  // What the sink throws comes through, from the first bytes on.
  try {
    TGifWriter failing(
        1, 1, [](std::span<const std::uint8_t>) { throw std::runtime_error("disk full"); });
    failing.Add(TBytes(4, 255), 0);
    failing.Finish();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
}

}  // namespace
}  // namespace sprconv
