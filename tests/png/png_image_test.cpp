// TPngImage: the image as 8-bit RGBA, the same interlaced or not, and the
// refusal of every damaged or oversized file.
#include "png/png_image.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "files.h"
#include "png_builder.h"
#include "temp_dir.h"
#include "unprivileged.h"

// No single allocation in this program may exceed 1 GiB (allocation_probe):
// an image that is refused for its size must be refused before its pixel
// memory is requested, and a decoder that allocates first fails with
// bad_alloc instead of quietly taking gigabytes.
namespace {

using sctest::Be32;
using sctest::BuildPng;
using sctest::Chunk;
using sctest::ChunkClaiming;
using sctest::FromHex;
using sctest::Hex;
using sctest::IhdrData;
using sctest::kPngSignature;
using sctest::PngFile;
using sctest::TBytes;
using sctest::TPngRecipe;

TBytes WithCrcFlipped(TBytes chunk) {
  chunk.back() ^= 0x01;
  return chunk;
}

// A valid 2 x 2 truecolour image, 8 bits.
TBytes Idat2x2() {
  return Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(2, 6, 0x40)));
}
TBytes Ihdr2x2() {
  return Chunk("IHDR", IhdrData(2, 2, 8, 2));
}

TBytes Load(const TBytes& png) {
  sprconv::TPngImage image;
  image.LoadFromMemory(png);
  const auto p = image.Pixels();
  return {p.begin(), p.end()};
}

// --- Interlacing -----------------------------------------------------------

TEST(PngImageTest, InterlacedImagesGiveTheSameValues) {
  struct TKind {
    std::uint8_t ColorType, Depth;
    std::int64_t Gamma;
  };
  const TKind kinds[] = {{0, 1, -1}, {0, 2, -1},     {0, 4, -1},     {0, 8, -1}, {0, 16, -1},
                         {2, 8, -1}, {2, 8, 100000}, {2, 16, 25000}, {6, 8, -1}, {6, 16, 100000},
                         {3, 4, -1}, {4, 8, -1},     {4, 16, -1}};
  // Sizes smaller than, equal to and not a multiple of the 8 x 8 pass grid.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1}, {3, 2}, {8, 8}, {13, 11}, {1, 17}};
  std::mt19937 random(20240611);
  const sctest::TTempDir dir;
  for (const TKind& k : kinds) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE("colour type " + std::to_string(k.ColorType) + ", depth " +
                   std::to_string(k.Depth) + ", " + std::to_string(w) + " x " + std::to_string(h));
      const int channels = k.ColorType == 2 ? 3 : k.ColorType == 6 ? 4 : k.ColorType == 4 ? 2 : 1;
      const std::uint32_t limit = k.ColorType == 3 ? 16 : (1u << k.Depth);
      std::vector<std::uint32_t> samples(std::size_t{w} * h * static_cast<std::size_t>(channels));
      for (auto& s : samples) s = static_cast<std::uint32_t>(random() % limit);
      TPngRecipe recipe = {.Width = w,
                           .Height = h,
                           .ColorType = k.ColorType,
                           .BitDepth = k.Depth,
                           .Samples = samples,
                           .Gamma = k.Gamma};
      if (k.ColorType == 3)
        for (int i = 0; i < 16 * 3; ++i) recipe.Palette.push_back(static_cast<std::uint8_t>(i * 5));
      sprconv::TPngImage plain, interlaced;
      ASSERT_NO_THROW(plain.LoadFromMemory(BuildPng(recipe)));
      recipe.Interlaced = true;
      ASSERT_NO_THROW(interlaced.LoadFromMemory(BuildPng(recipe)));
      EXPECT_TRUE(interlaced.Interlaced());
      const TBytes a(plain.Pixels().begin(), plain.Pixels().end());
      const TBytes b(interlaced.Pixels().begin(), interlaced.Pixels().end());
      EXPECT_EQ(a, b) << sctest::DescribeDifference(a, b);
      // The row reader gives the same rows, interlaced or not.
      for (const bool interlace : {false, true}) {
        recipe.Interlaced = interlace;
        sctest::WriteFile(dir / "image.png", BuildPng(recipe));
        sprconv::TPngRowReader reader(dir / "image.png");
        reader.Start();
        TBytes rows;
        for (std::int32_t y = 0; y < reader.Height(); ++y) {
          const std::uint8_t* row = reader.NextRow();
          rows.insert(rows.end(), row, row + std::size_t{w} * 4);
        }
        reader.Finish();
        EXPECT_EQ(rows, a) << "row reader: " << sctest::DescribeDifference(rows, a);
      }
    }
  }
}

// --- Files that must be refused ---------------------------------------------

struct TBadCase {
  std::string Name;
  TBytes Png;
};

// Loading into an object that holds an image: the failure throws TPngError
// and leaves the object empty.
void ExpectRefused(const TBadCase& c) {
  SCOPED_TRACE(c.Name);
  sprconv::TPngImage image;
  image.LoadFromMemory(BuildPng({.Width = 1, .ColorType = 0, .Samples = {7}}));
  ASSERT_FALSE(image.Empty());
  EXPECT_THROW(image.LoadFromMemory(c.Png), sprconv::TPngError);
  EXPECT_TRUE(image.Empty());
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
}

TEST(PngImageTest, DamagedFilesAreRefused) {
  const TBytes ihdr = Ihdr2x2();
  const TBytes idat = Idat2x2();
  const TBytes iend = Chunk("IEND", {});
  const TBytes gama = Chunk("gAMA", Be32(100000));
  const TBytes text = Chunk("tEXt", {'a', 0, 'b'});
  ASSERT_NO_THROW(Load(PngFile({ihdr, gama, idat, text, iend}))) << "the undamaged file";

  TBytes badSignature = PngFile({ihdr, idat, iend});
  badSignature[1] = 'p';
  const std::string hello = "hello, this is not a PNG file at all";
  const TBadCase cases[] = {
      {"empty", {}},
      {"text", TBytes(hello.begin(), hello.end())},
      {"signature only", kPngSignature},
      {"bad signature", badSignature},
      {"bad CRC in IHDR", PngFile({WithCrcFlipped(ihdr), idat, iend})},
      {"bad CRC in gAMA", PngFile({ihdr, WithCrcFlipped(gama), idat, iend})},
      {"bad CRC in IDAT", PngFile({ihdr, WithCrcFlipped(idat), iend})},
      {"bad CRC in tEXt after IDAT", PngFile({ihdr, idat, WithCrcFlipped(text), iend})},
      {"bad CRC in IEND", PngFile({ihdr, idat, WithCrcFlipped(iend)})},
      {"no IEND", PngFile({ihdr, idat})},
      {"no IDAT", PngFile({ihdr, iend})},
      {"no IHDR", PngFile({idat, iend})},
      {"IDAT not zlib", PngFile({ihdr, Chunk("IDAT", TBytes(20, 0x55)), iend})},
      {"IDAT too short for the image",
       PngFile({ihdr, Chunk("IDAT", sctest::Zlib(TBytes(9, 0))), iend})},
      {"unknown filter type",
       PngFile(
           {ihdr, Chunk("IDAT", sctest::Zlib({9, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6})), iend})},
      {"width 0", PngFile({Chunk("IHDR", IhdrData(0, 2, 8, 2)), idat, iend})},
      {"height 0", PngFile({Chunk("IHDR", IhdrData(2, 0, 8, 2)), idat, iend})},
      {"width above 2^31 - 1",
       PngFile({Chunk("IHDR", IhdrData(0x80000000u, 1, 8, 2)), idat, iend})},
      {"colour type 5", PngFile({Chunk("IHDR", IhdrData(2, 2, 8, 5)), idat, iend})},
      {"truecolour of 4 bits", PngFile({Chunk("IHDR", IhdrData(2, 2, 4, 2)), idat, iend})},
      {"bit depth 3", PngFile({Chunk("IHDR", IhdrData(2, 2, 3, 0)), idat, iend})},
      {"interlace method 2", PngFile({Chunk("IHDR", IhdrData(2, 2, 8, 2, 2)), idat, iend})},
      {"palette image without PLTE", PngFile({Chunk("IHDR", IhdrData(2, 2, 8, 3)),
                                              Chunk("IDAT", sctest::Zlib(TBytes(6, 0))), iend})},
      {"IHDR of 12 bytes", PngFile({Chunk("IHDR", TBytes(12, 1)), idat, iend})},
      // Chunks claiming far more data than the file holds.
      {"ancillary chunk of 2^31 - 1 bytes",
       PngFile({ihdr, ChunkClaiming(0x7FFFFFFF, "tEXt", {'a', 0, 'b'}), idat, iend})},
      {"IDAT of 2^31 - 1 bytes", PngFile({ihdr, ChunkClaiming(0x7FFFFFFF, "IDAT", TBytes(8, 0))})},
      {"chunk length above 2^31 - 1",
       PngFile({ihdr, ChunkClaiming(0xFFFFFFFF, "tEXt", {'a', 0, 'b'}), idat, iend})},
      {"ancillary chunk of 2^31 - 1 bytes after IDAT",
       PngFile({ihdr, idat, ChunkClaiming(0x7FFFFFFF, "tEXt", {'a', 0, 'b'})})},
      {"IEND of 2^31 - 1 bytes", PngFile({ihdr, idat, ChunkClaiming(0x7FFFFFFF, "IEND", {})})},
  };
  for (const TBadCase& c : cases) ExpectRefused(c);
}

TEST(PngImageTest, TruncatedFilesAreRefused) {
  const std::vector<TBytes> chunks = {
      Chunk("IHDR", IhdrData(3, 2, 8, 6)), Chunk("gAMA", Be32(45455)),
      Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(2, 12, 0x33))),
      Chunk("tEXt", {'k', 0, 'v', 'v'}), Chunk("IEND", {})};
  const TBytes whole = PngFile(chunks);
  ASSERT_NO_THROW(Load(whole)) << "the whole file";

  // Every chunk boundary, and points inside each chunk: inside its length,
  // right after its type, inside its data and inside its checksum.
  std::vector<std::size_t> cuts = {0, 1, 7};
  std::size_t start = kPngSignature.size();
  for (const TBytes& c : chunks) {
    cuts.insert(cuts.end(), {start, start + 2, start + 8, start + 8 + (c.size() - 12) / 2,
                             start + c.size() - 4, start + c.size() - 1});
    start += c.size();
  }
  ASSERT_EQ(start, whole.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Cuts inside IEND's checksum too (99 and 102: right after the chunk type,
  // or one byte short): the decoder alone would accept those.
  for (std::size_t cut : cuts) {
    if (cut >= whole.size()) continue;
    ExpectRefused(
        {"cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes",
         TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))});
  }
}

// Damage after the image data is named as such, whichever way the file is
// read, interlaced or not (an interlaced image is decoded whole before the
// chunks after it are read).
TEST(PngImageTest, DamageAfterTheImageDataIsNamed) {
  const sctest::TTempDir dir;
  const TBytes iend = Chunk("IEND", {});
  for (const bool interlaced : {false, true}) {
    const TBytes whole = BuildPng({.Width = 9,
                                   .Height = 9,
                                   .ColorType = 2,
                                   .Interlaced = interlaced,
                                   .Samples = std::vector<std::uint32_t>(9 * 9 * 3, 0x5A)});
    ASSERT_EQ(TBytes(whole.end() - 12, whole.end()), iend);
    const TBytes body(whole.begin(), whole.end() - 12);  // up to the image data's end
    const auto file = [&](std::initializer_list<TBytes> after) {
      TBytes bytes = body;
      for (const TBytes& chunk : after) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
      return bytes;
    };
    const std::string crcBad = "damaged file: a chunk checksum does not match";
    const struct {
      const char* Name;
      TBytes Png;
      std::string Message;
    } cases[] = {
        {"bad CRC in tEXt after IDAT", file({WithCrcFlipped(Chunk("tEXt", {'a', 0, 'b'})), iend}),
         crcBad},
        {"bad CRC in IEND", file({WithCrcFlipped(iend)}), crcBad},
        {"unknown critical chunk after IDAT", file({Chunk("QUXX", {1, 2}), iend}),
         "damaged or unsupported PNG: unknown critical chunk"},
        {"cut inside IEND's checksum", TBytes(whole.begin(), whole.end() - 2),
         "the file is truncated"},
        {"no IEND", body, "the file is truncated"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (interlaced ? ", interlaced" : ""));
      sctest::WriteFile(dir / "damaged.png", c.Png);
      const std::pair<const char*, std::function<void()>> ways[] = {
          {"memory", [&] { sprconv::TPngImage().LoadFromMemory(c.Png); }},
          {"file", [&] { sprconv::TPngImage().LoadFromFile(dir / "damaged.png"); }},
          {"rows",
           [&] {
             sprconv::TPngRowReader reader(dir / "damaged.png");
             reader.Start();
             for (std::int32_t y = 0; y < reader.Height(); ++y) reader.NextRow();
             reader.Finish();
           }},
      };
      for (const auto& [way, read] : ways) {
        SCOPED_TRACE(way);
        try {
          read();
          ADD_FAILURE() << "read";
        } catch (const sprconv::TPngError& e) {
          EXPECT_EQ(e.what(), c.Message);
        }
      }
    }
  }
}

// The header alone decides: the image is refused before its memory is
// requested (see the allocation limit at the top of this file).
// Images whose decoded row would exceed 4 GiB (2^30 x 1 of colour type 6,
// 2^31 - 1 x 1 of colour type 2) are refused as too large, not as damaged.
TEST(PngImageTest, OversizedImagesAreRefusedBeforeAllocating) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {100000, 100000}, {1, (1u << 29) + 1}, {(1u << 29) + 1, 1},
      {1u << 30, 1},    {0x7FFFFFFF, 1},     {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& [w, h] : sizes) {
    for (const std::uint8_t colorType : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{6}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", colour type " +
                   std::to_string(colorType));
      const TBytes png = PngFile({Chunk("IHDR", IhdrData(w, h, 8, colorType)),
                                  Chunk("IDAT", sctest::Zlib(TBytes(64, 0))), Chunk("IEND", {})});
      ASSERT_LT(png.size(), 200u);
      sprconv::TPngImage image;
      try {
        image.LoadFromMemory(png);
        ADD_FAILURE() << "loaded";
      } catch (const sprconv::TPngError& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with("Image too large")) << e.what();
      }
      EXPECT_TRUE(image.Empty());
    }
  }
  // The limit above is in force.
  EXPECT_THROW(static_cast<void>(std::vector<std::uint8_t>(sctest::kAllocationCeiling + 1)),
               std::bad_alloc);
}

// The limit is the caller's: an image of exactly the limit loads, one of a
// pixel more is refused with its numbers, whichever way it is read. Without
// a limit given, it is 2^27 pixels.
TEST(PngImageTest, PixelLimitIsTheCallers) {
  sctest::TTempDir dir;
  const TBytes png = BuildPng(
      {.Width = 20, .Height = 10, .ColorType = 0, .Samples = std::vector<std::uint32_t>(200, 9)});
  sctest::WriteFile(dir / "g.png", png);
  using TLoad = std::function<void(std::uint64_t)>;
  const std::pair<const char*, TLoad> loads[] = {
      {"memory", [&](std::uint64_t limit) { sprconv::TPngImage().LoadFromMemory(png, limit); }},
      {"file",
       [&](std::uint64_t limit) { sprconv::TPngImage().LoadFromFile(dir / "g.png", limit); }},
      {"rows", [&](std::uint64_t limit) { sprconv::TPngRowReader(dir / "g.png", limit); }},
      {"rows from memory", [&](std::uint64_t limit) { sprconv::TPngRowReader(png, limit); }},
  };
  for (const auto& [way, load] : loads) {
    SCOPED_TRACE(way);
    EXPECT_NO_THROW(load(200));
    try {
      load(199);
      ADD_FAILURE() << "loaded";
    } catch (const sprconv::TPngTooLarge& e) {
      EXPECT_STREQ(e.what(), "Image too large: 20 x 10 pixels, more than the limit of 199 pixels");
      EXPECT_EQ(e.Width(), 20u);
      EXPECT_EQ(e.Height(), 10u);
      EXPECT_EQ(e.Limit(), 199u);
    }
  }
  const auto claim = [](std::uint32_t w, std::uint32_t h) {
    return PngFile({Chunk("IHDR", IhdrData(w, h, 1, 0)), Chunk("IDAT", sctest::Zlib(TBytes(64, 0))),
                    Chunk("IEND", {})});
  };
  sprconv::TPngImage image;
  try {
    image.LoadFromMemory(claim(16384, 8193));
    ADD_FAILURE() << "loaded 16384 x 8193";
  } catch (const sprconv::TPngTooLarge& e) {
    EXPECT_EQ(e.Limit(), std::uint64_t{1} << 27);
  }
  try {
    image.LoadFromMemory(claim(16384, 8192));  // the limit exactly: too short, not too large
    ADD_FAILURE() << "loaded 16384 x 8192";
  } catch (const sprconv::TPngError& e) {
    EXPECT_FALSE(std::string_view(e.what()).starts_with("Image too large")) << e.what();
  }
}

// A file longer than any encoding of its image needs (MostPngFileBytes) is
// refused from its size, before it is read: a 1 x 1 image followed by a
// sparse gigabyte. Bytes in memory are held to the same bound.
TEST(PngImageTest, FilesLongerThanTheirImageCanUseAreRefusedUnread) {
  sctest::TTempDir dir;
  const TBytes png = BuildPng({.Width = 1, .ColorType = 0, .Samples = {7}});
  sctest::WriteFile(dir / "long.png", png);
  const std::uint64_t most = sprconv::MostPngFileBytes(1, 1, 8, 0);
  ASSERT_LT(most, std::uint64_t{1} << 30);
  std::filesystem::resize_file(dir / "long.png", std::uint64_t{1} << 30);
  const std::string message =
      "file of 1073741824 bytes holds more than an image of 1 x 1 pixels can use";
  sctest::ResetAllocationProbe();
  try {
    sprconv::TPngImage().LoadFromFile(dir / "long.png");
    ADD_FAILURE() << "loaded";
  } catch (const sprconv::TPngError& e) {
    EXPECT_EQ(e.what(), message);
  }
  try {
    sprconv::TPngRowReader reader(dir / "long.png");
    ADD_FAILURE() << "opened";
  } catch (const sprconv::TPngError& e) {
    EXPECT_EQ(e.what(), message);
  }
  EXPECT_LT(sctest::LargestAllocation(), std::size_t{1} << 20);
  // Up to the bound the file is read; what follows IEND is not looked at.
  std::filesystem::resize_file(dir / "long.png", most);
  EXPECT_NO_THROW(sprconv::TPngImage().LoadFromFile(dir / "long.png"));

  TBytes bytes = png;
  bytes.resize(most + 1);
  try {
    sprconv::TPngImage().LoadFromMemory(bytes);
    ADD_FAILURE() << "loaded from memory";
  } catch (const sprconv::TPngError& e) {
    EXPECT_EQ(e.what(), "file of " + std::to_string(most + 1) +
                            " bytes holds more than an image of 1 x 1 pixels can use");
  }
  EXPECT_NO_THROW(sprconv::TPngImage().LoadFromMemory(std::span(bytes).first(most)));
}

// From a pipe the signature is checked as soon as its 8 bytes are in, and
// no more is read than the header's image can use: a pipe that goes on and
// on with chunks the decoder skips ends with a refusal, not with the memory
// or time of whatever is sent.
#ifndef _WIN32  // (TInputFile's Windows side reads pipes with the same loop)
TEST(PngImageTest, PipesAreReadOnlyAsFarAsTheirImageCanUse) {
  ::alarm(60);  // a reader waiting for more would end the program, not hang it
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "GIF89a\0\0", 8), 8);  // the writer stays open
  try {
    sprconv::TPngRowReader reader(sprconv::TInputFile::FromDescriptor(fds[0]));
    ADD_FAILURE() << "opened";
  } catch (const sprconv::TPngError& e) {
    EXPECT_STREQ(e.what(), "not a PNG file");
  }
  ::close(fds[0]);
  ::close(fds[1]);

  ASSERT_EQ(::pipe(fds), 0);
  const TBytes start = PngFile({Chunk("IHDR", IhdrData(1, 1, 8, 0))});
  const TBytes skipped = Chunk("quXx", TBytes(std::size_t{1} << 20, 'x'));
  std::uint64_t sent = 0;
  std::thread feeder([&] {
    if (::write(fds[1], start.data(), start.size()) != static_cast<ssize_t>(start.size())) return;
    for (;;) {
      const ssize_t n = ::write(fds[1], skipped.data(), skipped.size());
      if (n <= 0) return;  // the reader is gone: EPIPE
      sent += static_cast<std::uint64_t>(n);
    }
  });
  const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  try {
    sprconv::TPngRowReader reader(sprconv::TInputFile::FromDescriptor(fds[0]));
    reader.Start();
    reader.NextRow();
    reader.Finish();
    ADD_FAILURE() << "read to the end";
  } catch (const sprconv::TPngError& e) {
    EXPECT_STREQ(e.what(), "more data than an image of 1 x 1 pixels can use");
  }
  ::close(fds[0]);
  feeder.join();
  ::signal(SIGPIPE, oldPipe);
  ::close(fds[1]);
  ::alarm(0);
  // What was read, and what the pipe and a write in progress hold besides.
  EXPECT_LE(sent, sprconv::MostPngFileBytes(1, 1, 8, 0) + (std::uint64_t{2} << 20));
}
#endif

// --- Files on disk -----------------------------------------------------------

TEST(PngImageTest, LoadsFilesAndRefusesWhatCannotBeRead) {
  sctest::TTempDir dir;
  const TBytes good = BuildPng({.Width = 2, .ColorType = 2, .Samples = {1, 2, 3, 4, 5, 6}});
  sctest::WriteFile(dir / "good.png", good);
  sprconv::TPngImage image;
  ASSERT_NO_THROW(image.LoadFromFile(dir / "good.png"));
  EXPECT_EQ(Hex(TBytes(image.Pixels().begin(), image.Pixels().end())),
            Hex(FromHex("01 02 03 FF  04 05 06 FF")));

  std::filesystem::create_directory(dir / "folder.png");
  sctest::WriteFile(dir / "broken.png", TBytes(good.begin(), good.end() - 5));
  for (const char* name : {"missing.png", "folder.png", "broken.png"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_THROW(image.LoadFromMemory(good));
    EXPECT_THROW(image.LoadFromFile(dir / name), sprconv::TPngError);
    EXPECT_TRUE(image.Empty());
  }
}

#ifndef _WIN32  // no permission bits there
// Root reads any file: the check runs as nobody.
TEST(PngImageTest, RefusesAFileWithoutReadPermission) {
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "locked.png", BuildPng({.Width = 1, .ColorType = 0, .Samples = {7}}));
  std::filesystem::permissions(dir / "locked.png", std::filesystem::perms::none);
  const std::string failure = sctest::AsUnprivileged(dir.Path(), [&]() -> std::string {
    sprconv::TPngImage image;
    try {
      image.LoadFromFile(dir / "locked.png");
      return "the file was read";
    } catch (const sprconv::TPngError&) {
    }
    return image.Empty() ? "" : "the image is not empty after the failure";
  });
  EXPECT_EQ(failure, "");
}
#endif

}  // namespace
