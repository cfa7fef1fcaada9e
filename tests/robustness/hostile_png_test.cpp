// Hostile PNG files through ConvertFile and png2spr: sizes that cannot be
// allocated, zlib bombs, truncation, damaged checksums and absurd chunk
// lengths. Each is refused with a message naming the cause, asks for no
// memory beyond what its bytes justify, and leaves no output or temporary
// file behind (an older output stays as it was).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include "child_process.h"
#include "conversion/convert_file.h"
#include "files.h"
#include "png/png_image.h"
#include "png_builder.h"
#include "temp_dir.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sctest::Be32;
using sctest::Chunk;
using sctest::ChunkClaiming;
using sctest::kPngSignature;
using sctest::PngFile;
using sctest::TBytes;

// The IHDR chunk of an 8-bit image.
TBytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t colorType) {
  return Chunk("IHDR", sctest::IhdrData(width, height, 8, colorType));
}

// A zlib stream of mebibytes MiB of zero bytes: one compressed MiB (raw
// deflate blocks that refer to nothing before them, ending byte-aligned)
// repeated, then an empty final block and the Adler-32 of the whole. Some
// 1000 bytes a MiB, built in no time.
TBytes ZlibOfZeros(std::uint32_t mebibytes) {
  const TBytes zeros(std::size_t{1} << 20, 0);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_RLE);
  TBytes piece(deflateBound(&z, static_cast<uLong>(zeros.size())) + 16);
  z.next_in = const_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = piece.data();
  z.avail_out = static_cast<uInt>(piece.size());
  deflate(&z, Z_FULL_FLUSH);
  piece.resize(piece.size() - z.avail_out);
  deflateEnd(&z);

  TBytes out = {0x78, 0xDA};
  for (std::uint32_t i = 0; i < mebibytes; ++i) out.insert(out.end(), piece.begin(), piece.end());
  out.insert(out.end(), {0x03, 0x00});
  // Adler-32 of n zero bytes: the sum A stays 1, B adds 1 n times.
  const std::uint64_t n = std::uint64_t{mebibytes} << 20;
  const TBytes adler = Be32(static_cast<std::uint32_t>((n % 65521) << 16 | 1));
  out.insert(out.end(), adler.begin(), adler.end());
  return out;
}

// What a failed conversion may ask for at most: the file (read into a
// growing buffer) and a mebibyte of bookkeeping, never the image's claim.
std::size_t AllowedFor(const TBytes& file) {
  return (std::size_t{1} << 20) + 4 * file.size();
}

struct THostile {
  std::string Name;  // also the file name, without ".png"
  TBytes Png;
  std::string Message;  // the start of the error's text
};

// A small image with several chunks before and after its two IDAT chunks.
std::vector<TBytes> SampleChunks() {
  const TBytes idat = sctest::Zlib(sctest::FilteredRows(8, 16, 0x80));
  const std::size_t half = idat.size() / 2;
  return {Ihdr(16, 8, 0),
          Chunk("gAMA", Be32(45455)),
          Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}),
          Chunk("IDAT", TBytes(idat.begin(), idat.begin() + static_cast<std::ptrdiff_t>(half))),
          Chunk("IDAT", TBytes(idat.begin() + static_cast<std::ptrdiff_t>(half), idat.end())),
          Chunk("tEXt", {'E', 'n', 'd', 0, 'y'}),
          Chunk("IEND", {})};
}

std::vector<THostile> HostileFiles() {
  const TBytes tinyIdat = Chunk("IDAT", sctest::Zlib(TBytes(64, 0)));
  const TBytes iend = Chunk("IEND", {});
  std::vector<THostile> cases = {
      {"claims-100000x100000", PngFile({Ihdr(100000, 100000, 6), tinyIdat, iend}),
       "Image too large: 100000 x 100000 pixels"},
      {"bomb-4GiB-claims-30000x30000",
       PngFile({Ihdr(30000, 30000, 0), Chunk("IDAT", ZlibOfZeros(4096)), iend}),
       "Image too large: 30000 x 30000 pixels"},
      // Products that wrap around in 32-bit arithmetic: 2^32 pixels, 2^32
      // bytes of RGBA, 2^32 + 4 pixels.
      {"claims-65536x65536", PngFile({Ihdr(65536, 65536, 2), tinyIdat, iend}),
       "Image too large: 65536 x 65536 pixels"},
      {"claims-32768x32768", PngFile({Ihdr(32768, 32768, 6), tinyIdat, iend}),
       "Image too large: 32768 x 32768 pixels"},
      {"claims-1073741825x4", PngFile({Ihdr(0x40000001, 4, 0), tinyIdat, iend}),
       "Image too large: 1073741825 x 4 pixels"},
      {"claims-2147483647x2147483647", PngFile({Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 6), tinyIdat, iend}),
       "Image too large: 2147483647 x 2147483647 pixels"},
      {"empty", {}, "not a PNG file"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG file"},
      {"bad-iend-checksum", {}, "damaged file: a chunk checksum does not match"},
      {"text-claims-2GiB", {}, "the file is truncated"},
      {"idat-claims-2GiB", {}, "the file is truncated"},
      {"chunk-length-4GiB", {}, "damaged or unsupported PNG"},
      {"ihdr-claims-2GiB", {}, "damaged or unsupported PNG"},
  };
  const std::vector<TBytes> sample = SampleChunks();
  const TBytes whole = PngFile(sample);
  for (THostile& c : cases) {
    if (c.Name == "bad-iend-checksum") {
      c.Png = whole;
      c.Png.back() ^= 0x01;
    } else if (c.Name == "text-claims-2GiB") {
      c.Png = PngFile({sample[0], ChunkClaiming(0x7FFFFFFF, "tEXt", {'a', 0, 'b'}), sample[3],
                       sample[4], iend});
    } else if (c.Name == "idat-claims-2GiB") {
      c.Png = PngFile({sample[0], ChunkClaiming(0x7FFFFFFF, "IDAT", {1, 2, 3, 4})});
    } else if (c.Name == "chunk-length-4GiB") {
      c.Png = PngFile({sample[0], ChunkClaiming(0xFFFFFFFF, "tEXt", {'a', 0, 'b'}), sample[3],
                       sample[4], iend});
    } else if (c.Name == "ihdr-claims-2GiB") {
      const TBytes ihdr = sample[0];
      c.Png = PngFile({ChunkClaiming(0x7FFFFFFF, "IHDR", TBytes(ihdr.begin() + 8, ihdr.end() - 4)),
                       sample[3], sample[4], iend});
    }
  }
  // Truncated at every chunk boundary: after the signature, after each
  // chunk but the last.
  std::size_t cut = kPngSignature.size();
  for (std::size_t i = 0; i + 1 < sample.size(); ++i) {
    cases.push_back({"cut-at-" + std::to_string(cut),
                     TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                     "the file is truncated"});
    cut += sample[i].size();
  }
  cases.push_back({"cut-at-" + std::to_string(cut) + "-before-IEND",
                   TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                   "the file is truncated"});
  return cases;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// ConvertFile on each file, beside an older output that must stay as it was.
TEST(HostilePng, RefusedWithTheirMessageWithinTheirMemoryLeavingNoFile) {
  const TBytes older = {'o', 'l', 'd', 'e', 'r'};
  sctest::TTempDir dir;
  for (const THostile& c : HostileFiles()) {
    SCOPED_TRACE(c.Name);
    const fs::path png = dir / (c.Name + ".png");
    const fs::path spr = dir / (c.Name + ".spr");
    sctest::WriteFile(png, c.Png);
    sctest::WriteFile(spr, older);
    sprconv::TConvertOptions options;
    options.ColourMode = sprconv::cm64;
    sctest::ResetAllocationProbe();
    try {
      sprconv::ConvertFile(png, options);
      ADD_FAILURE() << "converted";
    } catch (const std::exception& e) {
      EXPECT_TRUE(StartsWith(e.what(), c.Message))
          << "message: " << e.what() << "\nexpected: " << c.Message << "...";
    }
    EXPECT_LE(sctest::LargestAllocation(), AllowedFor(c.Png))
        << "for a file of " << c.Png.size() << " bytes";
    EXPECT_EQ(sctest::ReadFile(spr), older);
    EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())),
              sctest::Joined({c.Name + ".png", c.Name + ".spr"}));
    fs::remove(png);
    fs::remove(spr);
  }
}

// The same files given to png2spr at once: one error line each, in input
// order, and nothing written.
TEST(HostilePng, Png2sprReportsEachAndWritesNothing) {
  sctest::TTempDir dir;
  const std::vector<THostile> cases = HostileFiles();
  std::vector<std::string> args = {"-j", "2", "-m", "16", "-k", "bitmask"};
  std::vector<std::string> expected;
  std::string lines;
  for (const THostile& c : cases) {
    sctest::WriteFile(dir / (c.Name + ".png"), c.Png);
    args.push_back(c.Name + ".png");
    expected.push_back(c.Name + ".png");
    lines += "png2spr: " + c.Name + ".png: " + c.Message + "\n";
  }
  std::sort(expected.begin(), expected.end());
  const sctest::TProcessResult run = sctest::RunProcess(PNG2SPR_EXE, args, dir.Path());
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  // Each line starts as expected; the rest of a line is the detail.
  std::size_t at = 0;
  for (const THostile& c : cases) {
    const std::string start = "png2spr: " + c.Name + ".png: " + c.Message;
    const std::size_t found = run.Err.find(start, at);
    EXPECT_EQ(found, at) << "expected a line starting with: " << start << "\nstderr:\n" << run.Err;
    if (found == std::string::npos) break;
    at = run.Err.find('\n', found) + 1;
  }
  EXPECT_EQ(run.Err.substr(at), "converted 0 of " + std::to_string(cases.size()) + " files\n");
  EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())), sctest::Joined(expected));
}

// Sizes below the decoder's pixel limit, claimed by files whose image data
// could never inflate to them (deflate packs at most about 1032 bytes into
// one): refused before the image's memory is asked for, whether the file
// is loaded whole or converted row by row into the sprite's blocks.
TEST(HostilePng, TooLittleDataForTheClaimedSizeFailsBeforeAllocating) {
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{23000, 23000}, {16384, 32768}};
  sctest::TTempDir dir;
  for (const auto& [width, height] : sizes) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(name);
    const TBytes png = PngFile(
        {Ihdr(width, height, 6), Chunk("IDAT", sctest::Zlib(TBytes(4096, 0))), Chunk("IEND", {})});
    sctest::WriteFile(dir / (name + ".png"), png);
    sprconv::TConvertOptions options;
    options.ColourMode = sprconv::cm64;
    options.MaskMode = sprconv::mmSolid;

    sctest::ResetAllocationProbe();
    EXPECT_ANY_THROW(sprconv::ConvertFile(dir / (name + ".png"), options));
    EXPECT_LE(sctest::LargestAllocation(), AllowedFor(png)) << "converting row by row";
    sctest::ResetAllocationProbe();
    sprconv::TPngImage image;
    EXPECT_ANY_THROW(image.LoadFromFile(dir / (name + ".png")));
    EXPECT_LE(sctest::LargestAllocation(), AllowedFor(png)) << "loading whole";
    EXPECT_EQ(sctest::Joined(sctest::Listing(dir.Path())), name + ".png");
    fs::remove(dir / (name + ".png"));
  }
}

// Files that hold more than their image needs (a bomb after the image data,
// ancillary chunks beyond the decoder's chunk limit) give the sprite of the
// plain image, inflating and keeping no more than the image needs.
TEST(HostilePng, ExcessDataBesideTheImageIsNeitherInflatedNorKept) {
  const TBytes iend = Chunk("IEND", {});
  const TBytes ihdr = Ihdr(64, 64, 0);
  const TBytes plainIdat = Chunk("IDAT", sctest::Zlib(sctest::FilteredRows(64, 64, 0)));
  TBytes bigText(std::size_t{17} << 20, 'x');
  bigText[0] = 'k';
  bigText[1] = 0;
  const std::pair<std::string, TBytes> cases[] = {
      {"bomb of 4 GiB behind a 64x64 image",
       PngFile({ihdr, Chunk("IDAT", ZlibOfZeros(4096)), iend})},
      {"tEXt of 17 MiB", PngFile({ihdr, Chunk("tEXt", bigText), plainIdat, iend})},
      {"unknown ancillary chunk of 17 MiB",
       PngFile({ihdr, Chunk("quXx", bigText), plainIdat, iend})},
  };
  sctest::TTempDir dir;
  sctest::WriteFile(dir / "plain.png", PngFile({ihdr, plainIdat, iend}));
  sprconv::TConvertOptions options;
  const sprconv::TConvertResult plain = sprconv::ConvertFile(dir / "plain.png", options);
  const TBytes expected = sctest::ReadFile(plain.OutputPath);
  for (const auto& [name, png] : cases) {
    SCOPED_TRACE(name);
    sctest::WriteFile(dir / "excess.png", png);
    sctest::ResetAllocationProbe();
    ASSERT_NO_THROW(sprconv::ConvertFile(dir / "excess.png", options));
    EXPECT_LE(sctest::LargestAllocation(), AllowedFor(png));
    const TBytes written = sctest::ReadFile(dir / "excess.spr");
    EXPECT_EQ(written, expected) << sctest::DescribeDifference(written, expected);
  }
}

}  // namespace
