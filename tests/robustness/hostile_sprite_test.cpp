// Hostile sprite files through the sprite reader and spr2png: sizes the file
// cannot hold, RLE blocks that claim more than their groups, pointers out of
// the file, chains that loop or lead into data, truncation at every block
// boundary. Each is refused with a message
// naming the fault, asks for no memory beyond what its bytes stand for, and
// leaves no PNG or temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "child_process.h"
#include "files.h"
#include "library_sprite.h"
#include "png_builder.h"
#include "reading/sprite_reader.h"
#include "sprite_files.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sctest::BuildSpriteFile;
using sctest::PutLong;
using sctest::RleBlock;
using sctest::TBytes;

// A sprite as png2spr writes it: 12 x 4, mode 32, alpha mask, both blocks
// packed.
TBytes PackedSprite() {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x < 6 ? 200 : 10), 80, 40,
                               static_cast<std::uint8_t>(x < 9 ? 255 : 0)});
  return sctest::LibrarySprite(sctest::BuildRgbaPng(12, 4, rgba), {}, "s");
}

struct THostileSprite {
  std::string Name;
  TBytes File;
  std::string Message;  // a part of the error's text
};

std::vector<THostileSprite> HostileSprites() {
  std::vector<THostileSprite> cases;
  auto add = [&cases](const std::string& name, const TBytes& file, const std::string& message) {
    cases.push_back({name, file, message});
  };
  add("claims-65535x65535", BuildSpriteFile({.Width = 65535, .Height = 65535}),
      "sprite of 65535x65535 pixels is larger than the limit of 134217728 pixels");

  // Within the pixel limit, but a quarter gigabyte of blocks in a file of a
  // few bytes.
  add("claims-16384x8192-unpacked",
      BuildSpriteFile({.Width = 16384, .Height = 8192, .Solid = true}),
      "pixel pointer 0xC at 0xC points past the end of the file");
  add("rle-claims-a-gigabyte",
      BuildSpriteFile({.Control = sprconv::sfPixelsRLE,
                       .Width = 16384,
                       .Height = 8192,
                       .Pixels = RleBlock(2, 131072u * 8192u, "81 FF FF"),
                       .Solid = true}),
      "more than the RLE groups in the 3 bytes from there to the end of the file can stand for");

  // A solid 4 x 2 sprite in mode 32 whose pixel block is packed.
  const auto packed = [](const TBytes& pixels) {
    return BuildSpriteFile({.Control = sprconv::sfPixelsRLE,
                            .Width = 4,
                            .Height = 2,
                            .Pixels = pixels,
                            .Solid = true});
  };
  add("rle-129-copies-past-the-length", packed(RleBlock(2, 16, "80 12 34")),
      "runs past the unpacked length");
  add("rle-literal-past-the-file", packed(RleBlock(2, 16, "07 12 34 56 78")),
      "runs past the end of the file");
  add("rle-run-past-the-length", packed(RleBlock(2, 16, "F0 12 34")),
      "runs past the unpacked length");
  add("rle-length-short-of-the-sprite", packed(RleBlock(2, 8, "FD 12 34")),
      "RLE block of 8 bytes unpacked, but a 4x2 sprite in mode 32 needs 16 bytes");
  add("rle-item-size-3", packed(RleBlock(3, 16, "F9 12 34 56")), "item size");

  const TBytes good = PackedSprite();
  // The good sprite with one header long changed.
  const auto changed = [&good](std::size_t at, std::uint32_t value) {
    TBytes bad = good;
    PutLong(bad, at, value);
    return bad;
  };
  add("pixel-pointer-past-the-end", changed(12, 0x7FFFFFF0), "points past the end of the file");
  add("mask-pointer-past-the-end", changed(16, 0x7FFFFFF0), "points past the end of the file");
  add("pixel-pointer-before-the-start", changed(12, 0x80000000),
      "points before the start of the file");
  add("chain-into-the-pixels", changed(20, 24), "sprite 2 of the chain (header at 0x2C)");
  add("chain-that-loops", changed(20, 0xFFFFFFEC), "the chain loops");

  // Truncated at every block boundary (inside the header, after it, after
  // the pixel block) and one byte short of the end.
  const std::size_t maskStart =
      16 + (std::uint32_t{good[16]} << 24 | std::uint32_t{good[17]} << 16 |
            std::uint32_t{good[18]} << 8 | good[19]);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{12}, std::size_t{23}})
    add("cut-at-" + std::to_string(cut), TBytes(good.begin(), good.begin() + std::ptrdiff_t(cut)),
        "shorter than the 24-byte sprite header");
  add("cut-at-24", TBytes(good.begin(), good.begin() + 24), "pixel pointer");
  for (const std::size_t cut : {maskStart - 1, maskStart})
    add("cut-at-" + std::to_string(cut), TBytes(good.begin(), good.begin() + std::ptrdiff_t(cut)),
        "mask pointer");
  add("cut-two-short", TBytes(good.begin(), good.end() - 2), "mask block at");
  return cases;
}

TEST(HostileSprite, ReadSpriteRefusesEachWithinItsMemory) {
  ASSERT_NO_THROW(sprconv::ReadSprite(PackedSprite())) << "the undamaged sprite";
  for (const THostileSprite& c : HostileSprites()) {
    SCOPED_TRACE(c.Name);
    sctest::ResetAllocationProbe();
    std::string message;
    try {
      const sprconv::TMemorySource source(c.File);
      for (const sprconv::TSpriteMember& m : sprconv::ReadSpriteChain(source))
        sprconv::ReadSpriteImage(source, m);
      ADD_FAILURE() << "decoded";
    } catch (const sprconv::TSpriteFormatError& e) {
      message = e.what();
    } catch (const sprconv::TSpriteLimitError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.Message), std::string::npos)
        << "message: " << message << "\nexpected a part: " << c.Message;
    EXPECT_LE(sctest::LargestAllocation(), (std::size_t{1} << 20) + 4 * c.File.size());
  }
}

// A bomb that is no lie: groups of a run of 128 items each, which the reader
// must expand. It asks for what the groups stand for, and no more.
TEST(HostileSprite, RleBlocksExpandToNoMoreThanTheirGroupsStandFor) {
  std::string groups;
  for (int i = 0; i < 1024 * 1024 / 128; ++i) groups += "81 E0 ";
  const TBytes file = BuildSpriteFile({.FormatWord = 0x0210,
                                       .Control = sprconv::sfPixelsRLE,
                                       .Width = 1024,
                                       .Height = 1024,
                                       .Pixels = RleBlock(1, 1024 * 1024, groups),
                                       .Solid = true});
  ASSERT_LT(file.size(), 20000u);
  sctest::ResetAllocationProbe();
  const sprconv::TSpriteImage sprite = sprconv::ReadSprite(file);
  EXPECT_EQ(sprite.Rgba.size(), std::size_t{1024} * 1024 * 4);
  // One unpacked byte a pixel here, and 4 bytes of RGBA for each.
  EXPECT_LE(sctest::LargestAllocation(), 128 * 4 * file.size());
}

// All of them given to spr2png at once: an error line each, in input order,
// and no PNG or temporary file.
TEST(HostileSprite, Spr2pngReportsEachAndWritesNothing) {
  sctest::TTempDir dir;
  const std::vector<THostileSprite> cases = HostileSprites();
  std::vector<std::string> args = {"-j", "2", "--force"};
  std::vector<std::string> names;
  for (const THostileSprite& c : cases) {
    sctest::WriteFile(dir / (c.Name + ".spr"), c.File);
    args.push_back(c.Name + ".spr");
    names.push_back(c.Name + ".spr");
  }
  std::sort(names.begin(), names.end());
  const sctest::TProcessResult run = sctest::RunProcess(SPR2PNG_EXE, args, dir.Path());
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  std::size_t at = 0;
  for (const THostileSprite& c : cases) {
    const std::string start = "spr2png: " + c.Name + ".spr: ";
    const std::size_t end = run.Err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "no line for " << c.Name << "\nstderr:\n" << run.Err;
    const std::string line = run.Err.substr(at, end - at);
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_NE(line.find(c.Message), std::string::npos) << line;
    at = end + 1;
  }
  EXPECT_EQ(run.Err.substr(at), "converted 0 of " + std::to_string(cases.size()) + " files\n");
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())), sctest::Joined(names));
}

}  // namespace
