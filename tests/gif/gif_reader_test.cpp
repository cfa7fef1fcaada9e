// The GIF reader against a straightforward compositor written from the
// rules: giflib decodes the whole file at once (DGifSlurp), and each frame
// is drawn onto a copy of the whole screen, the whole screen saved for a
// frame to be restored.
#include "gif/gif_reader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "files.h"
#include "gif_builder.h"
#include "temp_dir.h"

namespace {

using sctest::TBytes;

struct TMemory {
  const TBytes* Bytes;
  std::size_t At = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int size) {
  auto& m = *static_cast<TMemory*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(size), m.Bytes->size() - m.At);
  std::memcpy(out, m.Bytes->data() + m.At, n);
  m.At += n;
  return static_cast<int>(n);
}

// Every frame of the file as shown: the screen transparent at first; a
// frame's pixels drawn where they fall on the screen, but for its
// transparent index; before the next frame, its rectangle cleared (disposal
// 2) or the whole screen as it was before it put back (disposal 3).
std::vector<TBytes> ReferenceFrames(const TBytes& file) {
  TMemory memory{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
  if (gif == nullptr || DGifSlurp(gif) == GIF_ERROR) throw std::runtime_error("giflib failed");
  const int w = gif->SWidth, h = gif->SHeight;
  TBytes screen(std::size_t(w) * std::size_t(h) * 4, 0), before;
  std::vector<TBytes> frames;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* colours = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    before = screen;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x, sy = d.Top + y;
        if (sx >= w || sy >= h) continue;
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        std::uint8_t* p = screen.data() + (std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4;
        const GifColorType& c = colours->Colors[index];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    frames.push_back(screen);
    if (control.DisposalMode == DISPOSE_PREVIOUS) screen = before;
    if (control.DisposalMode == DISPOSE_BACKGROUND)
      for (int y = d.Top; y < std::min(h, d.Top + d.Height); ++y)
        for (int x = d.Left; x < std::min(w, d.Left + d.Width); ++x)
          std::memset(screen.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4, 0, 4);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// A random GIF: frames of every disposal method, with and without a
// transparent index, interlaced or not, some reaching past the screen's
// right and bottom edges (giflib writes no such file: it is made on a
// larger screen, whose size is then cut).
TBytes RandomGif(std::mt19937& random, bool large) {
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int w = large ? 300 + below(100) : 1 + below(24);
  const int h = large ? 200 + below(100) : 1 + below(24);
  sctest::TGifRecipe recipe{.Width = w + 8, .Height = h + 8, .Palette = {}, .Frames = {}};
  const int colours = 1 << (1 + below(8));
  for (int i = 0; i < colours * 3; ++i)
    recipe.Palette.push_back(static_cast<std::uint8_t>(random()));
  const int count = 1 + below(large ? 4 : 9);
  for (int k = 0; k < count; ++k) {
    sctest::TGifFrame frame;
    frame.Left = below(w);
    frame.Top = below(h);
    frame.Width = 1 + below(w - frame.Left + 8);
    frame.Height = 1 + below(h - frame.Top + 8);
    // Frames no larger than the screen (the reader refuses larger ones).
    frame.Height = std::min(frame.Height, w * h);
    frame.Width = std::min(frame.Width, w * h / frame.Height);
    frame.Disposal = below(4);
    frame.Transparent = below(3) == 0 ? -1 : below(colours);
    frame.Interlaced = below(3) == 0;
    frame.Delay = below(20);
    const bool noise = below(2) == 0;
    for (int i = 0; i < frame.Width * frame.Height; ++i)
      frame.Indices.push_back(static_cast<std::uint8_t>(noise ? below(colours) : i / 7 % colours));
    recipe.Frames.push_back(std::move(frame));
  }
  TBytes file = sctest::BuildGif(recipe);
  file[6] = static_cast<std::uint8_t>(w), file[7] = static_cast<std::uint8_t>(w >> 8);
  file[8] = static_cast<std::uint8_t>(h), file[9] = static_cast<std::uint8_t>(h >> 8);
  return file;
}

TEST(GifReaderTest, FramesAreShownAsAStraightforwardCompositorShowsThem) {
  sctest::TTempDir dir;
  std::mt19937 random(35);
  for (int round = 0; round < 200; ++round) {
    // Now and then a file larger than the reader reads at a time (64 KiB).
    const TBytes file = RandomGif(random, round % 20 == 0);
    const std::vector<TBytes> expected = ReferenceFrames(file);
    const auto path = dir / "anim.gif";
    sctest::WriteFile(path, file);
    sprconv::TGifReader reader(path, std::uint64_t{1} << 30);
    std::vector<std::uint8_t> screen;
    sprconv::TGifReader::TFrameInfo info;
    std::size_t frame = 0;
    for (; reader.Next(screen, info); ++frame) {
      ASSERT_LT(frame, expected.size()) << "round " << round;
      ASSERT_TRUE(screen == expected[frame])
          << "round " << round << ", frame " << frame << " of " << expected.size() << " ("
          << file.size() << " bytes): " << sctest::DescribeDifference(screen, expected[frame]);
    }
    EXPECT_EQ(frame, expected.size()) << "round " << round;
  }
}

TEST(GifReaderTest, TheScreenOfTheLastFrameMustBeHandedBack) {
  sctest::TTempDir dir;
  std::mt19937 random(1);
  TBytes file;
  do file = RandomGif(random, false);
  while (ReferenceFrames(file).size() < 2);
  const auto path = dir / "anim.gif";
  sctest::WriteFile(path, file);
  sprconv::TGifReader reader(path, std::uint64_t{1} << 30);
  std::vector<std::uint8_t> screen, other;
  sprconv::TGifReader::TFrameInfo info;
  ASSERT_TRUE(reader.Next(screen, info));
  other = screen;
  EXPECT_THROW(reader.Next(other, info), std::logic_error);
  std::vector<std::uint8_t> moved = std::move(screen);
  EXPECT_TRUE(reader.Next(moved, info));
}

// A frame wholly off the screen (to its right or below it) changes nothing,
// and a restore after it puts back nothing; the frames around it show as
// they would without it.
TEST(GifReaderTest, AFrameWhollyOffTheScreenChangesNothing) {
  sctest::TTempDir dir;
  // Made on a 12 x 6 screen, then cut to 4 x 3.
  sctest::TGifRecipe recipe{
      .Width = 12, .Height = 6, .Palette = {0, 0, 0, 255, 0, 0}, .Frames = {}};
  const auto frame = [](std::int32_t left, std::int32_t top, int disposal, std::uint8_t index) {
    sctest::TGifFrame f;
    f.Left = left, f.Top = top, f.Width = 2, f.Height = 2, f.Disposal = disposal;
    f.Indices.assign(4, index);
    return f;
  };
  recipe.Frames = {frame(0, 0, 1, 1), frame(6, 0, 3, 0), frame(0, 4, 3, 0), frame(5, 4, 2, 0),
                   frame(2, 1, 1, 1)};
  TBytes file = sctest::BuildGif(recipe);
  file[6] = 4, file[7] = 0, file[8] = 3, file[9] = 0;
  const std::vector<TBytes> expected = ReferenceFrames(file);
  ASSERT_EQ(expected.size(), 5u);
  const auto path = dir / "off.gif";
  sctest::WriteFile(path, file);
  sprconv::TGifReader reader(path, std::uint64_t{1} << 30);
  std::vector<std::uint8_t> screen;
  sprconv::TGifReader::TFrameInfo info;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    ASSERT_TRUE(reader.Next(screen, info)) << "frame " << k;
    ASSERT_TRUE(screen == expected[k])
        << "frame " << k << ": " << sctest::DescribeDifference(screen, expected[k]);
  }
  EXPECT_FALSE(reader.Next(screen, info));
}

}  // namespace
